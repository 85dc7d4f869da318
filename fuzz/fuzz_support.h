// Helpers shared by the fuzz targets: a scratch folder per process, input splitting, and a
// check that turns a broken promise of the code into a crash libFuzzer keeps.
#pragma once

#include <string>
#include <string_view>
#include <utility>
#include <vector>

[[noreturn]] void FuzzCheckFailed(const char* ACondition, const char* AFile, int ALine);
#define FUZZ_CHECK(ACondition) ((ACondition) ? (void)0 : FuzzCheckFailed(#ACondition, __FILE__, __LINE__))

// A folder of this process's own under the temporary directory, ending in "/", removed
// when the process ends normally.
const std::string& FuzzDir();
// Writes AContent to APath, creating the folders on the way.
void WriteFuzzFile(const std::string& APath, std::string_view AContent);

// The input up to its first LF, and what follows it.
std::pair<std::string_view, std::string_view> SplitFirstLine(std::string_view AData);
// The pieces between the separators; "" gives one empty piece.
std::vector<std::string> SplitAt(std::string_view AText, char ASeparator);
bool IsValidUtf8(std::string_view AText);

// A small parts finder index: batch B1 with materials 1 (parts 1, 2, a comment, 5) and 2,
// and batch B2; barcodes A17, A18, A21, B01 and C07.
extern const std::string_view FuzzPartsIndex;
// A batch file B1 that holds parts of the index above.
extern const std::string_view FuzzBatchFile;
