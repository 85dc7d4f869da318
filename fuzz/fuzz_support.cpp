/*
 * Gives fuzz targets a scratch folder, file writing, input splitting and two linked XML samples. A
 * failed check prints its place and condition and then aborts, which skips static destructors, so
 * the scratch folder stays on disk after a crash. The folder is made on the first call of
 * FuzzDir() and shared by later calls.
 */
#include "fuzz_support.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "platform/text/unicode_text.h"

namespace {

class TScratchDir {
 public:
  TScratchDir() {
    const char* Temp = std::getenv("TMPDIR");
    // mkdtemp overwrites the six X characters in place, so the pattern has to be a writable
    // string; afterwards it holds the real folder name.
    std::string Pattern = std::string(Temp && *Temp ? Temp : "/tmp") + "/zivazu-fuzz-XXXXXX";
    if (!mkdtemp(Pattern.data())) {
      std::perror("mkdtemp");
      std::abort();
    }
    FPath = Pattern + "/";
  }
  ~TScratchDir() {
    // The error_code overload keeps a failed removal from throwing out of a destructor.
    std::error_code Ignored;
    std::filesystem::remove_all(FPath, Ignored);
  }
  const std::string& Path() const { return FPath; }

 private:
  std::string FPath;
};

}  // namespace

void FuzzCheckFailed(const char* ACondition, const char* AFile, int ALine) {
  std::fprintf(stderr, "%s:%d: check failed: %s\n", AFile, ALine, ACondition);
  std::abort();
}

const std::string& FuzzDir() {
  static const TScratchDir Dir;
  return Dir.Path();
}

void WriteFuzzFile(const std::string& APath, std::string_view AContent) {
  std::filesystem::create_directories(std::filesystem::path(APath).parent_path());
  std::ofstream Stream(APath, std::ios::binary | std::ios::trunc);
  Stream.write(AContent.data(), static_cast<std::streamsize>(AContent.size()));
  // Closing flushes the buffer, so the check below also catches a write that fails this late.
  Stream.close();
  FUZZ_CHECK(Stream.good());
}

// Both views point into AData, which must outlive them. "a\nb\nc" gives "a" and "b\nc"; "a" and
// "a\n" both give "a" and an empty rest.
std::pair<std::string_view, std::string_view> SplitFirstLine(std::string_view AData) {
  const size_t End = AData.find('\n');
  if (End == std::string_view::npos) return {AData, {}};
  return {AData.substr(0, End), AData.substr(End + 1)};
}

std::vector<std::string> SplitAt(std::string_view AText, char ASeparator) {
  std::vector<std::string> Pieces;
  size_t Start = 0;
  for (size_t End; (End = AText.find(ASeparator, Start)) != std::string_view::npos; Start = End + 1) {
    Pieces.emplace_back(AText.substr(Start, End - Start));
  }
  // What follows the last separator is added even when empty: "a;;b" gives "a", "", "b", and "a;"
  // gives "a", "".
  Pieces.emplace_back(AText.substr(Start));
  return Pieces;
}

bool IsValidUtf8(std::string_view AText) { return SanitizeUtf8(AText) == AText; }

const std::string_view FuzzPartsIndex = R"(<?xml version="1.0" encoding="UTF-8"?>
<PARTSFINDER>
  <PRODBATCH NUMBER="B1">
    <MAT ID="1"><PART ID="1" BC="A17"/><PART ID="2" BC="A18"/><!-- gap --><PART ID="5" BC="A21"/></MAT>
    <mat ID="2"><part ID="1" BC="B01"/></mat>
  </PRODBATCH>
  <PRODBATCH NUMBER="B2"><MAT ID="1"><PART ID="7" BC="C07"/></MAT></PRODBATCH>
</PARTSFINDER>
)";

// Part 2 of material 1 occurs twice, and the sizes include 0, 1e3 and 12.5x; tag case varies and
// one edge text is CDATA.
const std::string_view FuzzBatchFile = R"(<?xml version="1.0" encoding="UTF-8"?>
<BATCH>
  <MAT ID="1">
    <HAVEORIENTATION>1</HAVEORIENTATION>
    <PARTS>
      <PART ID="1"><RESULTX>600</RESULTX><RESULTY>400.5</RESULTY><LEFTEDGES>ABS 2 mm; Oak</LEFTEDGES>
        <TOPEDGESTH>2</TOPEDGESTH><ORIENTATIONXYN>x</ORIENTATIONXYN></PART>
      <PART ID="2"><RESULTX>0</RESULTX><RESULTY>10</RESULTY></PART>
      <PART ID="2"><RESULTX>1e3</RESULTX><RESULTY>250</RESULTY><RIGHTEDGES><![CDATA[PVC;0.8]]></RIGHTEDGES></PART>
    </PARTS>
  </MAT>
  <mat ID="2"><Parts><part ID="1"><RESULTX>12.5x</RESULTX><RESULTY>7</RESULTY></part></Parts></mat>
</BATCH>
)";
