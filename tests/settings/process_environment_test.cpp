/*
 * Checks how a process environment is filled: the version fields from a version record, the paths
 * from an executable name and a temporary folder. ReadVersionInfo is fed the program's own record,
 * a null one and hand-built ones from RecordWith. ReadApplicationPaths uses the VerInternalName it
 * finds in the environment, so the version step has to come first. The last test runs
 * InitializeProcessEnvironment, which fills one environment shared by the whole process, once; it
 * therefore has to be the first in its process to do so.
 */
#include "settings/process_environment.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

#include "platform/process/system_info.h"
#include "platform/resources/string_table.h"
#include "platform/resources/version_record.h"
#include "test_support.h"

namespace fs = std::filesystem;

namespace {

// Path of the string table for translation 0x0405, 0x04E2: both numbers as four hexadecimal digits
// in upper case, language first. The final backslash lets a key be appended directly.
constexpr const char* CzechTable = "\\StringFileInfo\\040504E2\\";

// Takes the translations and the table's path separately, so that a case can hold a table which no
// translation names. AStrings comes by value because its texts are moved out.
TVersionRecord RecordWith(std::vector<TVersionTranslation> ATranslations, const std::string& APrefix,
                          std::map<std::string, std::string> AStrings) {
  TVersionRecord Record;
  // Each 32-bit word packs two version parts, the first in the upper 16 bits: 2 and 7, then 13 and
  // 65535, read as 2.7.13.65535. The last part is the largest that 16 bits hold, so a signed
  // reading would show up as -1.
  Record.FixedInfo = TFixedFileInfo{(2u << 16) | 7u, (13u << 16) | 65535u, 0, 0};
  Record.Translations = std::move(ATranslations);
  for (auto& [Key, Value] : AStrings) Record.Strings[APrefix + Key] = std::move(Value);
  return Record;
}

}  // namespace

TEST(VersionInfo, ExecutableRecordGivesTheProgramsValues) {
  TProcessEnvironment Env;
  ReadVersionInfo(&ExecutableVersionRecord(), Env);
  EXPECT_EQ(Env.VerMajor, 1);
  EXPECT_EQ(Env.VerMinor, 0);
  EXPECT_EQ(Env.VerRelease, 0);
  EXPECT_EQ(Env.VerBuild, 1002);
  EXPECT_EQ(Env.VerText, "1.0.0.1002");
  EXPECT_EQ(Env.VerLongText, "1.0.0  (build 1002)");
  EXPECT_EQ(Env.VerLanguageID, 0x0405);
  EXPECT_EQ(Env.VerLanguageName, "česky");
  EXPECT_EQ(Env.VerFileDescription, "Brennor Web Server");
  EXPECT_EQ(Env.VerProductName, "Brennor Web Server");
  EXPECT_EQ(Env.VerInternalName, "ZIVAZU");
  EXPECT_EQ(Env.VerProductVersion, "1.0");
  EXPECT_EQ(Env.VerComments, "Speciální webový server k programu Brennor");
  // The record's key is "OriginalFilename"; string keys match without regard to case.
  EXPECT_EQ(Env.VerOriginalFileName, "ZIVAZU");
  // The wording of these two is left open; they just have to be filled in.
  EXPECT_FALSE(Env.VerCompanyName.empty());
  EXPECT_FALSE(Env.VerLegalCopyright.empty());
  EXPECT_EQ(Env.VerCompanyWeb, "");
  EXPECT_EQ(Env.VerProductWeb, "");
}

TEST(VersionInfo, NoRecordGivesZerosAndEmptyTexts) {
  TProcessEnvironment Env;
  ReadVersionInfo(nullptr, Env);
  EXPECT_EQ(Env.VerText, "0.0.0.0");
  EXPECT_EQ(Env.VerLongText, "0.0.0  (build 0)");
  EXPECT_EQ(Env.VerLanguageID, 0);
  EXPECT_EQ(Env.VerFileDescription, "");
  EXPECT_EQ(Env.VerProductName, "");
  EXPECT_EQ(Env.VerInternalName, "");
  // The language name comes from the string table, not from the version record.
  EXPECT_EQ(Env.VerLanguageName, "česky");
}

TEST(VersionInfo, RecordsLackingParts) {
  struct TCase {
    const char* Name;
    TVersionRecord Record;
    std::string Description, Product, Internal;
    int LanguageID;
  };
  // The description stands in for a missing product name, while a missing internal name stays
  // empty, as in the last row.
  const TCase Cases[] = {
      {"without ProductName the description stands in",
       RecordWith({{0x0405, 0x04E2}}, CzechTable, {{"FileDescription", "Popis"}, {"InternalName", "INT"}}), "Popis",
       "Popis", "INT", 0x0405},
      {"without translation table the code is 00000000",
       RecordWith({}, "\\StringFileInfo\\00000000\\",
                  {{"FileDescription", "Neutral"}, {"ProductName", "Produkt"}, {"InternalName", "N"}}),
       "Neutral", "Produkt", "N", 0},
      {"without translation table a language table is not consulted",
       RecordWith({}, CzechTable, {{"FileDescription", "Czech"}}), "", "", "", 0},
      {"only the first translation counts",
       [] {
         TVersionRecord Record = RecordWith({{0x0409, 0x04B0}, {0x0405, 0x04E2}}, "\\StringFileInfo\\040904B0\\",
                                            {{"FileDescription", "English"}, {"InternalName", "EN"}});
         // The second translation gets a description too; a reader that went on past the first
         // would answer Czech instead of English.
         Record.Strings[std::string(CzechTable) + "FileDescription"] = "Czech";
         return Record;
       }(),
       "English", "English", "EN", 0x0409},
      {"hexadecimal code in upper case",
       RecordWith({{0x0c0a, 0x04b0}}, "\\StringFileInfo\\0C0A04B0\\", {{"FileDescription", "Spanish"}}), "Spanish",
       "Spanish", "", 0x0C0A},
  };
  for (const TCase& Case : Cases) {
    SCOPED_TRACE(Case.Name);
    TProcessEnvironment Env;
    ReadVersionInfo(&Case.Record, Env);
    EXPECT_EQ(Env.VerFileDescription, Case.Description);
    EXPECT_EQ(Env.VerProductName, Case.Product);
    EXPECT_EQ(Env.VerInternalName, Case.Internal);
    EXPECT_EQ(Env.VerLanguageID, Case.LanguageID);
    // The numbers come from FixedInfo, so missing strings or translations leave them as they are.
    EXPECT_EQ(Env.VerText, "2.7.13.65535");
  }
}

TEST(VersionInfo, RecordWithoutFixedInformationStillReadsItsStrings) {
  TVersionRecord Record = RecordWith({{0x0405, 0x04E2}}, CzechTable, {{"Comments", "Poznámka"}});
  Record.FixedInfo.reset();
  TProcessEnvironment Env;
  ReadVersionInfo(&Record, Env);
  EXPECT_EQ(Env.VerText, "0.0.0.0");
  EXPECT_EQ(Env.VerComments, "Poznámka");
}

TEST(StringTable, ShellTextsAndUnknownIds) {
  EXPECT_EQ(LoadResString(IdServerStarted), "Server spuštěn");
  EXPECT_EQ(LoadResString(IdNoNetworkAdapter), "Žádný vhodný síťový adapter");
  // Ids without a text give an empty string rather than a failure.
  EXPECT_EQ(LoadResString(65058 - 1), "");
  EXPECT_EQ(LoadResString(65066), "");
}

TEST(ApplicationPaths, DirectoriesFromTheExecutableAndTheTempFolder) {
  TTempDir Temp;
  TProcessEnvironment Env;
  // Names the subfolder made in the temp folder, so it must be set before the call.
  Env.VerInternalName = "ZIVAZU";
  ReadApplicationPaths(NativePath("/opt/my.app/bin/zivazu"), Temp.Path().string(), Env);
  EXPECT_EQ(Env.AppExeName, NativePath("/opt/my.app/bin/zivazu"));
  EXPECT_EQ(Env.AppDir, NativePath("/opt/my.app/bin/"));
  EXPECT_EQ(Env.AppDataDir, Env.AppDir);
  EXPECT_EQ(Env.WindowsDir, GetWindowsDirText());
  EXPECT_EQ(Env.AppTempDir, Temp.Dir() + NativePath("ZIVAZU/"));
  EXPECT_TRUE(fs::is_directory(Temp.Path() / "ZIVAZU"));

  // A trailing "/" on the temp folder is not doubled; an existing folder is left as it is.
  Temp.Write("ZIVAZU/keep.txt", "kept");
  // The mode is set to the owner's rights alone, so a second call that reset it would be noticed
  // below.
  fs::permissions(Temp.Path() / "ZIVAZU", fs::perms::owner_all);
  TProcessEnvironment Again;
  Again.VerInternalName = "ZIVAZU";
  ReadApplicationPaths(NativePath("/x/zivazu"), Temp.Dir(), Again);
  EXPECT_EQ(Again.AppTempDir, Temp.Dir() + NativePath("ZIVAZU/"));
  EXPECT_EQ(ReadFileBytes(Temp.Path() / "ZIVAZU/keep.txt"), "kept");
  if (SystemHasPermissionBits()) {
    EXPECT_EQ(fs::status(Temp.Path() / "ZIVAZU").permissions(), fs::perms::owner_all);
  }
}

// With no name for a subfolder the temp folder itself serves, and nothing is created in it.
TEST(ApplicationPaths, EmptyInternalNameUsesTheTempFolderItself) {
  TTempDir Temp;
  TProcessEnvironment Env;
  ReadApplicationPaths(NativePath("/x/zivazu"), Temp.Path().string(), Env);
  EXPECT_EQ(Env.AppTempDir, Temp.Dir());
  EXPECT_TRUE(fs::is_empty(Temp.Path()));
}

TEST(ForceDirectoryPath, CreatesEveryMissingLevel) {
  TTempDir Temp;
  ForceDirectoryPath(Temp.Dir() + NativePath("a/b/c/"));
  EXPECT_TRUE(fs::is_directory(Temp.Path() / "a/b/c"));
  // No final separator this time: y must still be created, beside the folder a that exists
  // already.
  ForceDirectoryPath(Temp.Dir() + NativePath("a/x/y"));
  EXPECT_TRUE(fs::is_directory(Temp.Path() / "a/x/y"));
  // A file in the way makes the creation fail, silently.
  Temp.Write("file", "data");
  ForceDirectoryPath(Temp.Dir() + NativePath("file/sub/"));
  EXPECT_EQ(ReadFileBytes(Temp.Path() / "file"), "data");
  EXPECT_FALSE(fs::exists(Temp.Path() / "file/sub"));
}

TEST(ProcessEnvironment, InitializedOnceFromTheRunningProcess) {
  TTempDir Temp;
  {
    // The override covers the first call alone. If the later call filled the environment again, it
    // would take the ordinary temp folder and the last check would fail.
    TTempDirOverride Override(Temp.Path().string());
    InitializeProcessEnvironment();
  }

  const TProcessEnvironment& Env = ProcessEnvironment();
  const fs::path Exe = RunningExecutablePath();
  EXPECT_EQ(Env.AppExeName, Exe.string());
  EXPECT_EQ(Env.AppDir, NativePath(Exe.parent_path().string() + "/"));
  EXPECT_FALSE(Env.ComputerName.empty());
  EXPECT_FALSE(Env.UserName.empty());
  EXPECT_EQ(Env.VerText, "1.0.0.1002");
  EXPECT_EQ(Env.AppTempDir, Temp.Dir() + NativePath("ZIVAZU/"));
  EXPECT_TRUE(fs::is_directory(Temp.Path() / "ZIVAZU"));

  // A second call changes nothing.
  InitializeProcessEnvironment();
  EXPECT_EQ(ProcessEnvironment().AppTempDir, Temp.Dir() + NativePath("ZIVAZU/"));
}
