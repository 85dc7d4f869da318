// The report of what reading the settings found: why a value fell back, and lines the
// store passes over although they were probably meant to set something.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "installation.h"
#include "settings/server_settings.h"
#include "test_support.h"

namespace fs = std::filesystem;

namespace {

// Joins the warnings, one line for each, and drops the plain notes such as that of a missing
// brnr.ini. The tests count the line ends to count the warnings.
std::string Warnings(const TSettingsReport& AReport) {
  std::string Text;
  for (const TSettingsNote& Note : AReport.Notes) {
    if (Note.Warning) Text += Note.Text + "\n";
  }
  return Text;
}

// Reads the installation with and without a report: the values must be the same.
TServerSettings ResolveBothWays(const TProcessEnvironment& AEnv, TSettingsReport& AReport) {
  // The report goes to the second call alone, so its notes appear once. The checks are EXPECT,
  // because ASSERT returns without a value and cannot stand in a function that returns one.
  const TServerSettings Plain = ResolveServerSettings(AEnv);
  const TServerSettings Reported = ResolveServerSettings(AEnv, &AReport);
  EXPECT_EQ(Reported.DefaultPort, Plain.DefaultPort);
  EXPECT_EQ(Reported.BindingIP, Plain.BindingIP);
  EXPECT_EQ(Reported.WWWRootDir, Plain.WWWRootDir);
  EXPECT_EQ(Reported.XMLDataDir, Plain.XMLDataDir);
  EXPECT_EQ(Reported.RequestLog, Plain.RequestLog);
  return Reported;
}

}  // namespace

TEST(SettingsNotes, EachFallbackAndOverlookedLineIsWarnedOnce) {
  struct TCase {
    const char* ServerIni;
    const char* BrnrIni;  // nullptr: none
    const char* Warning;  // the one warning expected ("" for none), after the file name
    uint16_t Port;
  };
  // The bad ports fall in two ways: 70000 and -1 convert and keep their low 16 bits (70000 - 65536
  // = 4464), whereas 99999999999 does not fit 32 bits and gives the default 3000. Overlooked lines
  // are named by line number, with a suggestion when the name is close to a known one. The rows
  // with a brnr.ini have a server file without faults, so that a warning can come from brnr.ini
  // alone.
  const TCase Cases[] = {
      {"[Server]\r\nPort=8o8o\r\n", nullptr, "Port \"8o8o\" is not a number: port 3000 is used", 3000},
      {"[Server]\r\nPort = 8080\r\n", nullptr,
       "line 2: \"Port = 8080\" has spaces around \"=\": the key read is \"Port \", not Port, and the line is not used",
       3000},
      {"[Server]\r\nPort=70000\r\n", nullptr, "Port 70000 is out of range (0 to 65535): its low 16 bits give port 4464",
       4464},
      {"[Server]\r\nPort=-1\r\n", nullptr, "Port -1 is out of range (0 to 65535): its low 16 bits give port 65535",
       65535},
      {"[Server]\r\nPort=99999999999\r\n", nullptr, "Port \"99999999999\" is out of range: port 3000 is used", 3000},
      {"[Server]\r\nPort=\r\n", nullptr, "Port is empty: port 3000 is used", 3000},
      {"[Sever]\r\nPort=8080\r\n", nullptr, "line 1: group [Sever] is not read (did you mean [Server]?)", 3000},
      {"[Logging]\r\nLevel=1\r\n", nullptr, "line 1: group [Logging] is not read", 3000},
      {"Port=8080\r\n[Server]\r\n", nullptr, "line 1: \"Port=8080\" stands before any group and is not read", 3000},
      {"[Server]\r\nPrt=8080\r\n", nullptr, "line 2: key \"Prt\" in [Server] is not read (did you mean Port?)", 3000},
      {"[Server]\r\nPort 8080\r\n", nullptr, "line 2: \"Port 8080\" has no \"=\" and is not read", 3000},
      {"[Server]\r\nPort=8080\r\nport=9090\r\n", nullptr,
       "line 3: \"port=9090\" is not used: port is given in line 2 already, and the first one counts", 8080},
      {"[Server]\r\nXMLDataDir= /srv/xml\r\n", nullptr, "the value of XMLDataDir starts with a blank, which is kept",
       3000},
      {"[Server]\r\nWWWRootDir=www\r\n", nullptr,
       "WWWRootDir \"www\" is a relative path: it is taken from the working directory", 3000},
      {"[Server]\r\nRequestLog=maybe\r\n", nullptr,
       "RequestLog \"maybe\" is neither on nor off: the request log stays on", 3000},
      {"[Server]\r\nPort=8080\r\n", "[Comon]\r\nXMLDataDir=/srv/xml\r\n",
       "brnr.ini line 1: group [Comon] is not read (did you mean [Common]?)", 8080},
      {"[Server]\r\nPort=8080\r\n", "[Common]\r\nDataDir = /srv/data\r\n",
       "brnr.ini line 2: \"DataDir = /srv/data\" has spaces around \"=\"", 8080},
      // Fine as they stand: a leading space before a number, another computer's group,
      // keys of the calculation program's own, comments.
      {"[Server]\r\nPort= 8080 // the shop floor\r\nIP=127.0.0.1\r\nRequestLog=off\r\n", nullptr, "", 8080},
      {"[Server]\r\nPort=$1F90\r\n", "[other-pc]\r\nDataDir=/x\r\n[Common]\r\nLanguage=cs\r\n", "", 8080},
  };
  for (const TCase& Case : Cases) {
    SCOPED_TRACE(Case.ServerIni);
    TInstallation Installation;
    Installation.Dir.Write("zivazu.ini", Case.ServerIni);
    // Left out, the file gives a plain note, which Warnings drops, so it does not add to the one
    // warning a row expects.
    if (Case.BrnrIni) Installation.Dir.Write("brnr.ini", Case.BrnrIni);
    TSettingsReport Report;
    const TServerSettings Settings = ResolveBothWays(Installation.Env, Report);
    EXPECT_EQ(Settings.DefaultPort, Case.Port);
    const std::string Found = Warnings(Report);
    if (*Case.Warning == '\0') {
      EXPECT_EQ(Found, "");
    } else {
      // One line end means one warning: a line with blanks around = must not be reported a second
      // time as an unknown key. The text is then searched for, not compared, because the file's
      // path stands before it and a row may hold just its beginning.
      EXPECT_EQ(std::count(Found.begin(), Found.end(), '\n'), 1) << Found;
      EXPECT_NE(Found.find(Case.Warning), std::string::npos) << Found;
    }
  }
}

// The settings text ends at a NUL character, a file without a byte-order mark is ANSI text,
// and only the first MB of a file is read: each keeps the values it gives, and is told of
// when it costs the file some of its text.
TEST(SettingsNotes, TextTheStoreDoesNotReadIsWarned) {
  using namespace std::string_literals;
  const std::string Settings = "[Server]\r\nPort=8080\r\n";
  // As long as the whole limit, so anything put after it lies beyond the part that is read.
  const std::string Padding(SettingsFileReadLimit, '\n');  // empty lines, read as nothing
  struct TCase {
    const char* Name;
    std::string Bytes;
    std::string Warning;  // after the file's path; "" for none
    uint16_t Port;
    std::string IP;
  };
  const TCase Cases[] = {
      {"NUL before the IP line", Settings + "\0IP=127.0.0.1\r\n"s,
       " line 3: a NUL character ends the settings text here; nothing after it is read", 8080, ""},
      {"NUL inside a value", "[Server]\r\nPort=80\0" "80\r\n"s,
       " line 2: a NUL character ends the settings text here; nothing after it is read", 80, ""},
      {"NUL after a lone CR", "[Server]\rPort=8080\r\0IP=127.0.0.1"s,
       " line 3: a NUL character ends the settings text here; nothing after it is read", 8080, ""},
      {"zeros padding the end", Settings + "\0\0\r\n\0"s, "", 8080, ""},
      {"UTF-16 little-endian without a mark", Utf8ToUtf16(Settings + "IP=127.0.0.1\r\n", false),
       " looks like UTF-16 little-endian text without a byte-order mark: it is read as ANSI text, which ends at its "
       "first NUL byte (line 1), and nothing after that is read; save it as UTF-8, or as UTF-16 with a byte-order mark",
       3000, ""},
      {"UTF-16 big-endian without a mark", Utf8ToUtf16(Settings, true),
       " looks like UTF-16 big-endian text without a byte-order mark: it is read as ANSI text, which ends at its "
       "first NUL byte (line 1), and nothing after that is read; save it as UTF-8, or as UTF-16 with a byte-order mark",
       3000, ""},
      {"UTF-16 with its mark", EncodeWithByteOrderMark(Settings + "// Dílna č. 2\r\n", TTextEncoding::Utf16LE), "",
       8080, ""},
      {"ANSI text with Czech letters", Utf8ToAnsi(Settings + "// Dílna č. 2, řezání\r\n"), "", 8080, ""},
      {"IP beyond the first MB", Settings + Padding + "IP=127.0.0.1\r\n",
       ": only the first 1048576 of its " + std::to_string(Settings.size() + Padding.size() + 14) +
           " bytes are read (a settings file holds a few dozen lines); the rest is ignored",
       8080, ""},
      {"IP ending at the first MB", Settings + Padding.substr(Settings.size() + 14) + "IP=127.0.0.1\r\n", "", 8080,
       "127.0.0.1"},
  };
  for (const TCase& Case : Cases) {
    SCOPED_TRACE(Case.Name);
    TInstallation Installation;
    Installation.Dir.Write("zivazu.ini", Case.Bytes);
    TSettingsReport Report;
    const TServerSettings Settings = ResolveBothWays(Installation.Env, Report);
    EXPECT_EQ(Settings.DefaultPort, Case.Port);
    EXPECT_EQ(Settings.BindingIP, Case.IP);
    // Compared whole, with path, warning and line end, which also shows that there is no second
    // warning.
    EXPECT_EQ(Warnings(Report), Case.Warning.empty() ? "" : Installation.Env.AppDir + "zivazu.ini" + Case.Warning + "\n");
  }
}

// A file full of lines that are not read is told of by its first notes and a count of the
// rest; the values after them are still read.
TEST(SettingsNotes, ManyOverlookedLinesAreCountedAfterTheFirst) {
  TInstallation Installation;
  std::string Settings = "[Server]\r\n";
  for (int I = 1; I <= 100; ++I) Settings += "Key" + std::to_string(I) + "=x\r\n";
  Installation.Dir.Write("zivazu.ini", Settings + "Port=8080\r\n");
  TSettingsReport Report;
  EXPECT_EQ(ResolveBothWays(Installation.Env, Report).DefaultPort, 8080);
  std::vector<std::string> Told;
  for (const TSettingsNote& Note : Report.Notes) {
    if (Note.Warning) Told.push_back(Note.Text);
  }
  const std::string File = Installation.Env.AppDir + "zivazu.ini";
  // One note for each line up to the limit, then one that counts the rest. It is an ASSERT because
  // the checks below index into the list. The test needs a limit below 100; otherwise nothing
  // would be left to count.
  ASSERT_EQ(Told.size(), static_cast<size_t>(MaxLineNotesPerFile) + 1);
  EXPECT_EQ(Told.front(), File + " line 2: key \"Key1\" in [Server] is not read");
  EXPECT_EQ(Told[MaxLineNotesPerFile - 1], File + " line " + std::to_string(MaxLineNotesPerFile + 1) + ": key \"Key" +
                                               std::to_string(MaxLineNotesPerFile) + "\" in [Server] is not read");
  EXPECT_EQ(Told.back(), File + ": " + std::to_string(100 - MaxLineNotesPerFile) +
                             " more lines with notes like the ones above are not listed");
}

TEST(SettingsNotes, FilesReadMissingOrUnreadable) {
  TInstallation Installation;
  fs::create_directories(Installation.Dir.Path() / "zivazu.ini");  // a folder in the file's place
  TSettingsReport Report;
  const TServerSettings Settings = ResolveBothWays(Installation.Env, Report);
  EXPECT_EQ(Settings.DefaultPort, 3000);
  // The notes come in the order brnr.ini, zivazu.ini. A missing file is told without a warning;
  // one that is there but cannot be read is warned of, as the values it may hold are not used.
  ASSERT_EQ(Report.Notes.size(), 2u);
  EXPECT_FALSE(Report.Notes[0].Warning);
  EXPECT_EQ(Report.Notes[0].Text, "settings file " + Installation.Env.AppDir + "brnr.ini is missing: read as empty");
  EXPECT_TRUE(Report.Notes[1].Warning);
  EXPECT_EQ(Report.Notes[1].Text, "settings file " + Installation.Env.AppDir +
                                      "zivazu.ini cannot be read (not a regular file): read as empty, so its values "
                                      "fall back to their defaults");
}

TEST(SettingsNotes, WhereEachDirectoryCameFrom) {
  struct TCase {
    const char* ServerIni;
    const char* BrnrIni;
    bool Demodata;
    const char* XMLSource;  // "@" stands for AppDir
    const char* WWWSource;
  };
  // A source is named by file, group and key, and it is the key that decides: in the fourth row
  // ExportDir of the computer's group, not DataDir of Common. That group is written [dílna-pc],
  // but the report gives the computer's name as the environment has it.
  const TCase Cases[] = {
      {"", nullptr, false, "default: no data directory found", "default"},
      {"", nullptr, true, "default: the folder @Demodata/", "default"},
      {"", "[Common]\r\nDataDir=/srv/data\r\n", false, "@brnr.ini [Common] DataDir", "default"},
      // With a byte-order mark the file is UTF-8; the computer's group matches in any case.
      {"", "\xEF\xBB\xBF[Common]\r\nDataDir=/srv/data\r\n[dílna-pc]\r\nExportDir=/srv/export\r\n", false,
       "@brnr.ini [Dílna-PC] ExportDir", "default"},
      {"[Server]\r\nXMLDataDir=/srv/xml\r\nWWWRootDir=/srv/www\r\n", "[Common]\r\nDataDir=/srv/data\r\n", false,
       "@zivazu.ini [Server] XMLDataDir", "@zivazu.ini [Server] WWWRootDir"},
  };
  for (const TCase& Case : Cases) {
    SCOPED_TRACE(Case.XMLSource);
    TInstallation Installation;
    // Written even when empty, so the server's file exists in every row; brnr.ini exists just
    // where a row gives it.
    Installation.Dir.Write("zivazu.ini", Case.ServerIni);
    if (Case.BrnrIni) Installation.Dir.Write("brnr.ini", Case.BrnrIni);
    if (Case.Demodata) fs::create_directories(Installation.Dir.Path() / "Demodata");
    TSettingsReport Report;
    ResolveBothWays(Installation.Env, Report);
    auto Expected = [&](const char* ACase) {
      std::string ASource = NativePath(ACase);
      // The separators are converted before AppDir goes in, which has its final form already. A
      // source without @, such as the plain default, passes unchanged.
      if (const size_t At = ASource.find('@'); At != std::string::npos) ASource.replace(At, 1, Installation.Env.AppDir);
      return ASource;
    };
    EXPECT_EQ(Report.XMLDataDirSource, Expected(Case.XMLSource));
    EXPECT_EQ(Report.WWWRootDirSource, Expected(Case.WWWSource));
  }
}

TEST(SettingsNotes, NearMissesOfNames) {
  // The names accepted here are one small slip away: a letter dropped, or two neighbours swapped
  // as in COMMNO. Case is ignored, so common is Common itself and no miss; group names match in
  // any case, and such a name needs no suggestion.
  EXPECT_TRUE(IsNearMiss("Comon", "Common"));
  EXPECT_TRUE(IsNearMiss("COMMNO", "Common"));
  EXPECT_TRUE(IsNearMiss("Servr", "Server"));
  EXPECT_FALSE(IsNearMiss("common", "Common"));  // the same name
  EXPECT_FALSE(IsNearMiss("workshop-pc", "Common"));
  EXPECT_FALSE(IsNearMiss("IP", "XY"));  // too short to tell
}
