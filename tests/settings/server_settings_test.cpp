/*
 * Follows the server's settings from their parts to the whole: path helpers, reading the start of
 * a file, strict number conversion, then the search for the XML data directory and the server's
 * own ini file. The later tests build a temporary installation and ask one reader, the search
 * FindXMLDataDir, or ResolveServerSettings, which puts everything together. A value in the
 * server's own file beats the search. In the search a shared installation comes before the local
 * folders and the local brnr.ini, and XMLData/ beside the executable is the last resort.
 */
#include "settings/server_settings.h"

#include <gtest/gtest.h>
#ifndef _WIN32
#include <sys/stat.h>
#endif

#include <filesystem>
#include <utility>
#include <vector>

#include "installation.h"
#include "platform/files/system_files.h"
#include "platform/text/path_functions.h"
#include "test_support.h"

namespace fs = std::filesystem;

TEST(PathFunctions, TrailingDelimiterAndExtensions) {
  EXPECT_EQ(AddTrailingPathDelimiter(""), "");
  EXPECT_EQ(AddTrailingPathDelimiter(NativePath("/a/b")), NativePath("/a/b/"));
  EXPECT_EQ(AddTrailingPathDelimiter(NativePath("/a/b/")), NativePath("/a/b/"));
  // The other system's separator is no separator here (on Windows a final "/" does not count).
  const std::string Other = PathDelimiter == '/' ? "\\" : "/";
  EXPECT_EQ(AddTrailingPathDelimiter("data" + Other), "data" + Other + PathDelimiter);

  EXPECT_EQ(StripFileExt("noext"), "noext");
  EXPECT_EQ(StripFileExt("a.tar.gz"), "a.tar");
  EXPECT_EQ(StripFileExt("/opt/my.app/zivazu"), "/opt/my");  // the whole path counts here

  struct TCase {
    const char* Exe;
    const char* Ini;
  };
  // In the second row the last dot belongs to a folder. StripFileExt on the whole path would cut
  // there and lead to /opt/my.ini, so SettingsFileNameOf has to look for the extension in the file
  // name alone.
  const TCase Cases[] = {
      {"/opt/zivazu/zivazu", "/opt/zivazu/zivazu.ini"},
      {"/opt/my.app/zivazu", "/opt/my.app/zivazu.ini"},
      {"/opt/calc/server.exe", "/opt/calc/server.ini"},
      {"/opt/calc/server.v2.bin", "/opt/calc/server.v2.ini"},
  };
  for (const TCase& Case : Cases) {
    SCOPED_TRACE(Case.Exe);
    EXPECT_EQ(SettingsFileNameOf(NativePath(Case.Exe)), NativePath(Case.Ini));
  }
}

TEST(PathFunctions, DirectoryPresentAcceptsVisibleFoldersAndFiles) {
  TTempDir Dir;
  fs::create_directories(Dir.Path() / "Visible");
  fs::create_directories(Dir.Path() / ".Hidden");
  Dir.Write("plain-file", "x");
  struct TCase {
    std::string Path;
    bool Present;
  };
  // Despite the function's name a plain file counts as present. A name with a leading dot counts
  // as hidden, and an empty path as absent.
  const TCase Cases[] = {
      {Dir.Dir() + "Visible", true},   {Dir.Dir() + "Visible/", true}, {Dir.Dir() + "plain-file", true},
      {Dir.Dir() + ".Hidden", false},  {Dir.Dir() + ".Hidden/", false}, {Dir.Dir() + "missing", false},
      {"", false},
  };
  for (const TCase& Case : Cases) {
    SCOPED_TRACE(Case.Path);
    EXPECT_EQ(DirectoryPresent(Case.Path), Case.Present);
  }
}

// The directory settings end in the separator; what stands at such a path where a directory
// is expected is named, with or without the separator.
TEST(PathFunctions, DirectoryReadProblemNamesWhatStandsThere) {
  TTempDir Dir;
  Dir.Write("sub/notes.txt", "a file");
  // An empty text means a directory that can be read. A path that leads through a file is told as
  // missing, since nothing can stand below a file.
  std::vector<std::pair<std::string, std::string>> Cases = {
      {"sub", ""},
      {"missing", "missing"},
      {"missing/deeper", "missing"},
      {"sub/notes.txt/deeper", "missing"},
      {"sub/notes.txt", "not a directory but a file"},
  };
#ifndef _WIN32
  ASSERT_EQ(::mkfifo((Dir.Dir() + "pipe").c_str(), 0600), 0);
  Cases.emplace_back("pipe", "not a directory but a named pipe");
  // With a final separator the system expects a directory and finds none, so the separator has to
  // come off before the device can be recognized.
  EXPECT_EQ(DirectoryReadProblem("/dev/null/"), "not a directory but a device");
#endif
  for (const auto& [Name, Problem] : Cases) {
    for (const std::string& Separator : {std::string(), std::string(1, PathDelimiter)}) {
      const std::string Path = Dir.Dir() + NativePath(Name) + Separator;
      SCOPED_TRACE(Path);
      EXPECT_EQ(DirectoryReadProblem(Path), Problem);
    }
  }
}

// A settings file is read from its start up to a limit, never from a named pipe, and says
// how large it is.
TEST(SettingsFiles, ReadFileStartReadsAtMostTheLimit) {
  TTempDir Dir;
  Dir.Write("a.ini", "[Server]");
  fs::create_directories(Dir.Path() / "folder");
  // Marker values: a failed read must leave both outputs as they were.
  std::string Bytes = "untouched";
  uint64_t Size = 7;
  std::vector<std::string> Unread = {"folder", "missing.ini"};
#ifndef _WIN32
  ASSERT_EQ(::mkfifo((Dir.Dir() + "pipe").c_str(), 0600), 0);
  Unread.push_back("pipe");  // without a writer, opening it for reading would wait for one
#endif
  for (const std::string& Name : Unread) {
    SCOPED_TRACE(Name);
    EXPECT_FALSE(ReadFileStart(Dir.Dir() + Name, 100, Bytes, Size));
    EXPECT_EQ(Bytes, "untouched");
    EXPECT_EQ(Size, 7u);
  }
  // Size is that of the whole file, 8 bytes, although 3 were read; comparing the two tells a
  // caller that text was left out.
  ASSERT_TRUE(ReadFileStart(Dir.Dir() + "a.ini", 3, Bytes, Size));
  EXPECT_EQ(Bytes, "[Se");
  EXPECT_EQ(Size, 8u);
  ASSERT_TRUE(ReadFileStart(Dir.Dir() + "a.ini", 100, Bytes, Size));
  EXPECT_EQ(Bytes, "[Server]");
}

TEST(PortSetting, StrictConversion) {
  struct TCase {
    const char* Text;
    std::optional<int32_t> Value;
  };
  // Leading spaces and one sign may come before the digits, and $, x or 0x marks them as
  // hexadecimal: -$10 is -16. Tabs, trailing blanks and a second sign are refused. The result must
  // fit 32 signed bits, so $80000000, which is 2147483648, gives nothing instead of wrapping to a
  // negative number.
  const TCase Cases[] = {
      {"8080", 8080},          {"  8080", 8080},       {"+8080", 8080},         {"-1", -1},
      {"$1F90", 0x1F90},       {"x1f90", 0x1F90},      {"X1F90", 0x1F90},       {"0x1F90", 0x1F90},
      {"0X1f90", 0x1F90},      {"-$10", -16},          {"2147483647", INT32_MAX}, {"-2147483648", INT32_MIN},
      {"", std::nullopt},      {"   ", std::nullopt},  {"abc", std::nullopt},   {"8080 ", std::nullopt},
      {"80 80", std::nullopt}, {"\t8080", std::nullopt}, {"+-1", std::nullopt}, {"--1", std::nullopt},
      {"$", std::nullopt},     {"0x", std::nullopt},   {"$-1", std::nullopt},   {"1e3", std::nullopt},
      {"2147483648", std::nullopt}, {"-2147483649", std::nullopt}, {"$80000000", std::nullopt},
      {"99999999999999999999999", std::nullopt},
  };
  for (const TCase& Case : Cases) {
    SCOPED_TRACE(std::string("\"") + Case.Text + "\"");
    EXPECT_EQ(StrToIntStrict(Case.Text), Case.Value);
  }
}

TEST(PortSetting, LowSixteenBitsOrTheDefault) {
  EXPECT_EQ(PortFromSetting("8080"), 8080);
  EXPECT_EQ(PortFromSetting(" 8080"), 8080);
  // A number that converts is cut to its low 16 bits: 70000 - 65536 = 4464, and -1 becomes 65535.
  // Text that does not convert falls back to 3000, so 0 stays 0.
  EXPECT_EQ(PortFromSetting("70000"), 4464);
  EXPECT_EQ(PortFromSetting("-1"), 65535);
  EXPECT_EQ(PortFromSetting("0"), 0);
  EXPECT_EQ(PortFromSetting("abc"), 3000);
  EXPECT_EQ(PortFromSetting(""), 3000);
}

TEST(ServerDirectories, NothingThereGivesTheDefaults) {
  TInstallation Install;
  const TServerSettings Settings = ResolveServerSettings(Install.Env);
  EXPECT_EQ(Settings.WWWRootDir, Install.Env.AppDir + NativePath("WWWRoot/"));
  EXPECT_EQ(Settings.XMLDataDir, Install.Env.AppDir + NativePath("XMLData/"));
  EXPECT_EQ(Settings.DefaultPort, 3000);
  EXPECT_EQ(Settings.BindingIP, "");
}

TEST(ServerDirectories, LocalDemodataOrDataFolder) {
  struct TCase {
    const char* Name;
    std::vector<std::string> Folders;
    std::string Expected;  // relative to AppDir
  };
  // Export/XMLData/ is appended to the folder found without being looked for: the rows never
  // create it. With both folders present Demodata wins, whatever the order they were made in.
  const TCase Cases[] = {
      {"Demodata", {"Demodata"}, "Demodata/Export/XMLData/"},
      {"Data", {"Data"}, "Data/Export/XMLData/"},
      {"Demodata before Data", {"Data", "Demodata"}, "Demodata/Export/XMLData/"},
      {"a hidden folder does not count", {".Demodata"}, "XMLData/"},
  };
  for (const TCase& Case : Cases) {
    SCOPED_TRACE(Case.Name);
    TInstallation Install;
    for (const std::string& Folder : Case.Folders) Install.Folder(Folder);
    EXPECT_EQ(FindXMLDataDir(Install.Env), Install.Env.AppDir + NativePath(Case.Expected));
  }
}

TEST(ServerDirectories, SharedInstallationWinsOverTheLocalFile) {
  TInstallation Install;
  // An empty file is enough to mark the shared installation. The local file and Demodata are set
  // up as well, so that there is something for it to win over.
  Install.Write("Shared/brnr.exe", "");
  Install.Write("brnr.ini", "[Common]\r\nXMLDataDir=/local/xml\r\n");
  Install.Folder("Demodata");
  // No shared brnr.ini exists yet, so the Shared folder itself is the data directory; the DataDir
  // of the file written next takes its place.
  EXPECT_EQ(FindXMLDataDir(Install.Env), Install.Env.AppDir + NativePath("Shared/Export/XMLData/"));

  Install.Write("Shared/brnr.ini", NativePath("[Common]\r\nDataDir=/srv/brnr\r\n"));
  EXPECT_EQ(FindXMLDataDir(Install.Env), NativePath("/srv/brnr/Export/XMLData/"));
}

TEST(ServerDirectories, SharedExecutableMustBeAFile) {
  TInstallation Install;
  // A folder by the executable's name does not mark a shared installation, so the settings beside
  // it are not used either.
  Install.Folder("Shared/brnr.exe");
  Install.Write("Shared/brnr.ini", NativePath("[Common]\r\nDataDir=/srv/brnr\r\n"));
  EXPECT_EQ(ReadSharedConfigDirs(Install.Env), "");
  EXPECT_EQ(FindXMLDataDir(Install.Env), Install.Env.AppDir + NativePath("XMLData/"));
}

// The same rules read the shared and the local file; run each row through both.
TEST(ServerDirectories, KeysOfTheCalculationProgramSettings) {
  struct TCase {
    const char* Name;
    std::string Ini;
    std::string Expected;
  };
  // The keys go from special to general: XMLDataDir is taken as it is, ExportDir gets XMLData/
  // appended, and DataDir or else DBDataDir gets Export/XMLData/. Each key is sought in the
  // computer's group and then in Common before the next key is tried. That is why XMLDataDir of
  // Common beats the computer's own DataDir in the second row, and DataDir of Common its own
  // DBDataDir in the third.
  const TCase Cases[] = {
      // The files are in the ANSI code page: "D\xEDlna" is "Dílna", "D\xCDLNA" is "DÍLNA".
      {"computer's own group wins key by key",
       "[Common]\r\nDataDir=/c/data\r\nExportDir=/c/export\r\n[D\xCDLNA-pc]\r\nExportDir=/own/export\r\n",
       "/own/export/XMLData/"},
      {"a key missing in the computer's group comes from Common",
       "[D\xEDlna-PC]\r\nDataDir=/own/data\r\n[Common]\r\nDataDir=/c/data\r\nXMLDataDir=/c/xml\r\n", "/c/xml/"},
      {"DBDataDir of the computer loses to DataDir of Common",
       "[D\xEDlna-PC]\r\nDBDataDir=/own/db\r\n[Common]\r\nDataDir=/c/data/\r\n", "/c/data/Export/XMLData/"},
      {"DBDataDir when no DataDir", "[Common]\r\nDBDataDir=/c/db\r\n", "/c/db/Export/XMLData/"},
      {"explicit XMLDataDir wins", "[Common]\r\nDataDir=/c/data\r\nXMLDataDir=/xml\r\n[Dílna-PC]\r\nExportDir=/e\r\n",
       "/xml/"},
      {"relative paths and variables stay as written", "[Common]\r\nDataDir=data\r\nExportDir=$HOME/exp/\r\n",
       "$HOME/exp/XMLData/"},
      {"a comment after the value is cut", "[Common]\r\nDataDir=/c/data // the server\r\n",
       "/c/data/Export/XMLData/"},
  };
  for (const TCase& Case : Cases) {
    SCOPED_TRACE(Case.Name);
    TInstallation Local;
    Local.Write("brnr.ini", NativePath(Case.Ini));
    EXPECT_EQ(ReadLocalConfigDirs(Local.Env), NativePath(Case.Expected));

    TInstallation Shared;
    // Without the executable the shared file would not be read at all.
    Shared.Write("Shared/brnr.exe", "");
    Shared.Write("Shared/brnr.ini", NativePath(Case.Ini));
    EXPECT_EQ(ReadSharedConfigDirs(Shared.Env), NativePath(Case.Expected));
  }
}

// A local file that names no data directory is passed over whole, even its XMLDataDir.
TEST(ServerDirectories, LocalFileWithoutDataDirectoryYieldsNothing) {
  TInstallation Install;
  Install.Write("brnr.ini", NativePath("[Common]\r\nExportDir=/e\r\nXMLDataDir=/xml\r\n"));
  EXPECT_EQ(ReadLocalConfigDirs(Install.Env), "");
  EXPECT_EQ(FindXMLDataDir(Install.Env), Install.Env.AppDir + NativePath("XMLData/"));

  // The Data folder now supplies the missing data directory, and with that the file's other keys
  // take effect: XMLDataDir gives /xml/.
  Install.Folder("Data");
  EXPECT_EQ(FindXMLDataDir(Install.Env), NativePath("/xml/"));
}

// Unlike the local file, the shared one needs no DataDir, because the Shared folder stands in for
// it; ExportDir then applies as usual.
TEST(ServerDirectories, SharedFileWithoutDataDirectoryUsesTheSharedFolder) {
  TInstallation Install;
  Install.Write("Shared/brnr.exe", "");
  Install.Write("Shared/brnr.ini", NativePath("[Common]\r\nExportDir=/e\r\n"));
  EXPECT_EQ(ReadSharedConfigDirs(Install.Env), NativePath("/e/XMLData/"));
}

TEST(ServerSettingsFile, ServerGroupOverridesPortAddressAndDirectories) {
  TInstallation Install;
  Install.Folder("Demodata");
  // The group is written in lower case and must match anyway; WWWRootDir lacks its final separator
  // and must get one. Demodata is there to lose against XMLDataDir.
  Install.Write("zivazu.ini",
                NativePath("[server]\r\nPort=8080\r\nIP=127.0.0.1\r\nWWWRootDir=/srv/www\r\nXMLDataDir=/srv/xml/\r\n"));
  const TServerSettings Settings = ResolveServerSettings(Install.Env);
  EXPECT_EQ(Settings.DefaultPort, 8080);
  EXPECT_EQ(Settings.BindingIP, "127.0.0.1");
  EXPECT_EQ(Settings.WWWRootDir, NativePath("/srv/www/"));
  EXPECT_EQ(Settings.XMLDataDir, NativePath("/srv/xml/"));
}

TEST(ServerSettingsFile, LookupCacheSwitchAndLimit) {
  struct TCase {
    const char* Ini;
    bool On;
    size_t MaxParts;
  };
  // The limit may be hexadecimal, so $10 is 16. Zero, a negative number or text that is no number
  // keeps the default of 2000000. Turning the cache off still leaves the limit read.
  const TCase Cases[] = {
      {"", true, 2000000},
      {"LookupCache=off\r\n", false, 2000000},
      {"LookupCache=No\r\nLookupCacheMaxParts=5000\r\n", false, 5000},
      {"LookupCache=on\r\nLookupCacheMaxParts=$10\r\n", true, 16},
      {"LookupCacheMaxParts=0\r\n", true, 2000000},
      {"LookupCacheMaxParts=-4\r\n", true, 2000000},
      {"LookupCacheMaxParts=many\r\n", true, 2000000},
  };
  for (const TCase& Case : Cases) {
    SCOPED_TRACE(Case.Ini);
    TInstallation Install;
    Install.Write("zivazu.ini", std::string("[Server]\r\n") + Case.Ini);
    const TServerSettings Settings = ResolveServerSettings(Install.Env);
    EXPECT_EQ(Settings.LookupCache, Case.On);
    EXPECT_EQ(Settings.LookupCacheMaxParts, Case.MaxParts);
  }
}

TEST(ServerSettingsFile, UnusableValuesKeepTheDefaults) {
  struct TCase {
    const char* Name;
    std::string Ini;
    uint16_t Port;
  };
  // The blank before = becomes part of the key, so Port itself is not found. Empty values count as
  // not given. The last row is no fallback: 70000 converts and is then cut.
  const TCase Cases[] = {
      {"space before = hides the key", "[Server]\r\nPort = 8080\r\n", 3000},
      {"not a number", "[Server]\r\nPort=abc\r\n", 3000},
      {"empty", "[Server]\r\nPort=\r\nIP=\r\nWWWRootDir=\r\n", 3000},
      {"other group", "[Common]\r\nPort=8080\r\n", 3000},
      {"low sixteen bits", "[Server]\r\nPort=70000\r\n", 4464},
  };
  for (const TCase& Case : Cases) {
    SCOPED_TRACE(Case.Name);
    TInstallation Install;
    Install.Write("zivazu.ini", Case.Ini);
    const TServerSettings Settings = ResolveServerSettings(Install.Env);
    EXPECT_EQ(Settings.DefaultPort, Case.Port);
    EXPECT_EQ(Settings.BindingIP, "");
    EXPECT_EQ(Settings.WWWRootDir, Install.Env.AppDir + NativePath("WWWRoot/"));
    EXPECT_EQ(Settings.XMLDataDir, Install.Env.AppDir + NativePath("XMLData/"));
  }
}

TEST(ServerSettingsFile, NamedAfterTheExecutableWithItsExtensionReplaced) {
  TInstallation Install;
  fs::create_directories(Install.Dir.Path() / "my.app");
  Install.Env.AppDir = Install.Dir.Dir() + NativePath("my.app/");
  Install.Env.AppExeName = Install.Env.AppDir + "server.bin";
  Install.Write("my.app/server.ini", "[Server]\r\nPort=4321\r\n");
  // A decoy: cutting the path at the folder's dot would lead here and give port 1111.
  Install.Write("my.ini", "[Server]\r\nPort=1111\r\n");
  EXPECT_EQ(ResolveServerSettings(Install.Env).DefaultPort, 4321);
}
