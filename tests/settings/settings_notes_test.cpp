// The report of what reading the settings found: why a value fell back, and lines the
// store passes over although they were probably meant to set something.
#include <gtest/gtest.h>

#include <filesystem>

#include "settings/server_settings.h"
#include "test_support.h"

namespace fs = std::filesystem;

namespace {

struct TInstallation {
  TTempDir Dir;
  TProcessEnvironment Env;

  TInstallation() {
    Env.ComputerName = "Dílna-PC";
    Env.AppDir = Dir.Dir();
    Env.AppExeName = Env.AppDir + "zivazu";
  }
};

std::string Warnings(const TSettingsReport& AReport) {
  std::string Text;
  for (const TSettingsNote& Note : AReport.Notes) {
    if (Note.Warning) Text += Note.Text + "\n";
  }
  return Text;
}

// Reads the installation with and without a report: the values must be the same.
TServerSettings ResolveBothWays(const TProcessEnvironment& AEnv, TSettingsReport& AReport) {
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
    if (Case.BrnrIni) Installation.Dir.Write("brnr.ini", Case.BrnrIni);
    TSettingsReport Report;
    const TServerSettings Settings = ResolveBothWays(Installation.Env, Report);
    EXPECT_EQ(Settings.DefaultPort, Case.Port);
    const std::string Found = Warnings(Report);
    if (*Case.Warning == '\0') {
      EXPECT_EQ(Found, "");
    } else {
      EXPECT_EQ(std::count(Found.begin(), Found.end(), '\n'), 1) << Found;
      EXPECT_NE(Found.find(Case.Warning), std::string::npos) << Found;
    }
  }
}

TEST(SettingsNotes, FilesReadMissingOrUnreadable) {
  TInstallation Installation;
  fs::create_directories(Installation.Dir.Path() / "zivazu.ini");  // a folder in the file's place
  TSettingsReport Report;
  const TServerSettings Settings = ResolveBothWays(Installation.Env, Report);
  EXPECT_EQ(Settings.DefaultPort, 3000);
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
    Installation.Dir.Write("zivazu.ini", Case.ServerIni);
    if (Case.BrnrIni) Installation.Dir.Write("brnr.ini", Case.BrnrIni);
    if (Case.Demodata) fs::create_directories(Installation.Dir.Path() / "Demodata");
    TSettingsReport Report;
    ResolveBothWays(Installation.Env, Report);
    auto Expected = [&](const char* ACase) {
      std::string ASource = NativePath(ACase);
      if (const size_t At = ASource.find('@'); At != std::string::npos) ASource.replace(At, 1, Installation.Env.AppDir);
      return ASource;
    };
    EXPECT_EQ(Report.XMLDataDirSource, Expected(Case.XMLSource));
    EXPECT_EQ(Report.WWWRootDirSource, Expected(Case.WWWSource));
  }
}

TEST(SettingsNotes, NearMissesOfNames) {
  EXPECT_TRUE(IsNearMiss("Comon", "Common"));
  EXPECT_TRUE(IsNearMiss("COMMNO", "Common"));
  EXPECT_TRUE(IsNearMiss("Servr", "Server"));
  EXPECT_FALSE(IsNearMiss("common", "Common"));  // the same name
  EXPECT_FALSE(IsNearMiss("workshop-pc", "Common"));
  EXPECT_FALSE(IsNearMiss("IP", "XY"));  // too short to tell
}
