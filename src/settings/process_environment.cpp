/*
 * Gathers the machine's names, the executable's version record and the directories derived from
 * its path into one process-wide TProcessEnvironment. InitializeProcessEnvironment fills it in two
 * steps whose order matters: ReadSystemInfo stores the names and, through ReadVersionInfo, the
 * version values; ReadApplicationPaths then builds the temporary directory from VerInternalName.
 * ProcessEnvironment returns a reference to that same object with no lock or check, so readers
 * must wait until initialization has returned.
 */
#include "settings/process_environment.h"

#include <cstdio>
#include <mutex>

#include "platform/process/system_info.h"
#include "platform/resources/string_table.h"
#include "platform/resources/version_record.h"
#include "platform/text/path_functions.h"

namespace {

TProcessEnvironment GEnvironment;

// The mask bounds the result to four digits, which fit Buffer with the terminator: 1033 gives
// "0409".
std::string FourHexDigits(unsigned AValue) {
  char Buffer[8];
  std::snprintf(Buffer, sizeof(Buffer), "%04X", AValue & 0xFFFFu);
  return Buffer;
}

void SetVersionNumbers(const TFixedFileInfo* AFixed, TProcessEnvironment& AEnv) {
  if (AFixed) {
    // Each 32-bit word packs two 16-bit numbers, the higher one first: FileVersionMS 0x00020005
    // gives major 2 and minor 5.
    AEnv.VerMajor = static_cast<int>(AFixed->FileVersionMS >> 16);
    AEnv.VerMinor = static_cast<int>(AFixed->FileVersionMS & 0xFFFF);
    AEnv.VerRelease = static_cast<int>(AFixed->FileVersionLS >> 16);
    AEnv.VerBuild = static_cast<int>(AFixed->FileVersionLS & 0xFFFF);
  }
  // Built even without fixed information, which then reads 0.0.0.0.
  const std::string Head =
      std::to_string(AEnv.VerMajor) + "." + std::to_string(AEnv.VerMinor) + "." + std::to_string(AEnv.VerRelease);
  AEnv.VerText = Head + "." + std::to_string(AEnv.VerBuild);
  AEnv.VerLongText = Head + "  (build " + std::to_string(AEnv.VerBuild) + ")";
}

// The language of the first translation, and the string-table code of that translation
// ("00000000" when the record has no translation table).
std::string ReadTranslation(const TVersionRecord* ARecord, TProcessEnvironment& AEnv) {
  const std::vector<TVersionTranslation>* Translations = ARecord ? VerQueryTranslations(*ARecord) : nullptr;
  if (!Translations) {
    AEnv.VerLanguageID = 0;
    return "00000000";
  }
  const TVersionTranslation& First = Translations->front();
  AEnv.VerLanguageID = First.Language;
  // Language 0x0409 with code page 1252 gives "040904E4", the name of the group ReadVersionStrings
  // looks in.
  return FourHexDigits(First.Language) + FourHexDigits(First.CodePage);
}

void ReadVersionStrings(const TVersionRecord* ARecord, const std::string& ACode, TProcessEnvironment& AEnv) {
  const std::string Prefix = "\\StringFileInfo\\" + ACode + "\\";
  // Leaves the target alone when the key is absent. The result tells presence, not content: a
  // ProductName that is present but empty does not take the fallback below.
  auto Read = [&](const char* AKey, std::string& ATarget) {
    const std::string* Value = ARecord ? VerQueryString(*ARecord, Prefix + AKey) : nullptr;
    if (Value) ATarget = *Value;
    return Value != nullptr;
  };
  Read("LegalCopyright", AEnv.VerLegalCopyright);
  Read("CompanyName", AEnv.VerCompanyName);
  Read("CompanyWeb", AEnv.VerCompanyWeb);
  Read("FileDescription", AEnv.VerFileDescription);
  Read("OriginalFileName", AEnv.VerOriginalFileName);
  // Needs FileDescription to have been read already.
  if (!Read("ProductName", AEnv.VerProductName)) AEnv.VerProductName = AEnv.VerFileDescription;
  Read("ProductWeb", AEnv.VerProductWeb);
  Read("InternalName", AEnv.VerInternalName);
  Read("ProductVersion", AEnv.VerProductVersion);
  Read("Comments", AEnv.VerComments);
}

}  // namespace

void InitializeProcessEnvironment() {
  static std::once_flag Once;
  // Concurrent first callers wait here until the values are complete. If a step throws, the flag
  // stays unset and the next call runs both again.
  std::call_once(Once, [] {
    ReadSystemInfo(GEnvironment);
    ReadApplicationPaths(GetExecutablePath(), GetTempDirText(), GEnvironment);
  });
}

const TProcessEnvironment& ProcessEnvironment() { return GEnvironment; }

void ReadSystemInfo(TProcessEnvironment& AEnv) {
  AEnv.ComputerName = GetComputerNameText();
  AEnv.UserName = GetUserNameText();
  ReadVersionInfo(&ExecutableVersionRecord(), AEnv);
}

void ReadVersionInfo(const TVersionRecord* ARecord, TProcessEnvironment& AEnv) {
  try {
    // The numbers come first, so a throw from a later lookup still leaves VerText and VerLongText
    // built.
    SetVersionNumbers(ARecord ? VerQueryFixedInfo(*ARecord) : nullptr, AEnv);
    AEnv.VerLanguageName = LoadResString(IdLanguageName);
    ReadVersionStrings(ARecord, ReadTranslation(ARecord, AEnv), AEnv);
  } catch (...) {
    // Whatever was read so far stays; the rest keeps its initial value.
  }
}

void ReadApplicationPaths(const std::string& AExeName, const std::string& ATempDir, TProcessEnvironment& AEnv) {
  AEnv.AppExeName = AExeName;
  AEnv.AppDir = ExtractFilePath(AExeName);
  AEnv.AppDataDir = AEnv.AppDir;
  AEnv.WindowsDir = GetWindowsDirText();
  AEnv.AppTempDir = AddTrailingPathDelimiter(AddTrailingPathDelimiter(ATempDir) + AEnv.VerInternalName);
  ForceDirectoryPath(AEnv.AppTempDir);
}

void ForceDirectoryPath(const std::string& APath) {
  std::string Accumulated;
  size_t Start = 0;
  while (Start < APath.size()) {
    const size_t Slash = APath.find(PathDelimiter, Start);
    // Keeping the delimiter with its piece makes Accumulated a growing prefix of APath: with "/"
    // as delimiter, "/tmp/app/" creates "/", "/tmp/" and "/tmp/app/" in turn.
    const size_t End = Slash == std::string::npos ? APath.size() : Slash + 1;
    Accumulated.append(APath, Start, End - Start);
    Start = End;
    CreateSingleDirectory(Accumulated);  // an existing directory or a refusal is no reason to stop
  }
}
