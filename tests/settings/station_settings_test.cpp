/*
 * Checks how the [Stations] group of an ini file turns into station settings, and how a station is
 * then looked up in them. The first test writes the bytes of each case to a file, resolves the
 * settings from it, and compares the listed stations, the days kept, the database file and the
 * warnings. The second fills the settings in memory and asks for stations by number or name, so it
 * needs no file.
 */
#include "settings/station_settings.h"

#include <gtest/gtest.h>

#include "settings/server_settings.h"
#include "test_support.h"

namespace {

// A settings file without a byte-order mark is Windows-1250 text.
const std::string Utf8Bom = "\xEF\xBB\xBF";

// Notes that are no warnings are passed over, so a case that expects none still holds when the
// report has other notes.
std::vector<std::string> Warnings(const TSettingsReport& AReport) {
  std::vector<std::string> Texts;
  for (const TSettingsNote& Note : AReport.Notes)
    if (Note.Warning) Texts.push_back(Note.Text);
  return Texts;
}

TServerSettings Resolve(const std::string& AIniBytes, TSettingsReport& AReport) {
  // Being static, the folder lives until the test program ends. Write replaces the whole file, so
  // nothing of an earlier case is left to be read.
  static TTempDir Dir;  // one folder, rewritten per case
  Dir.Write("zivazu.ini", AIniBytes);
  TProcessEnvironment Env;
  Env.ComputerName = "dilna";
  Env.AppDir = Dir.Dir();
  Env.AppExeName = Env.AppDir + "zivazu";
  return ResolveServerSettings(Env, &AReport);
}

}  // namespace

TEST(StationSettings, StationsInRouteOrderOrAWarningForEachLineLeftOut) {
  struct TCase {
    const char* Name;
    std::string Ini;
    std::string Stations;  // as StationListText writes them
    int KeepDays;
    std::string Warning;  // "": no warning at all
  };
  // Names with letters outside ASCII need Utf8Bom in front; without it a byte such as \xE8 is read
  // as Windows-1250 and gives č. The UTF-16 text holds zero bytes, so its length is given: 2 for
  // the mark, 24 for the group line and 12 for "1=Pila" make 38. Its literal is split before the 1
  // because \01 would be a single octal escape.
  const TCase Cases[] = {
      {"no group: no stations", "[Server]\r\nPort=3000\r\n", "", 365, ""},
      {"an empty group", "[Stations]\r\n", "", 365, ""},
      {"in the order of their numbers", Utf8Bom + "[Stations]\r\n3=Vrtání\r\n1=Pila\r\n2=Olepovačka\r\n",
       "1 Pila, 2 Olepovačka, 3 Vrtání", 365, ""},
      {"Windows-1250 text", "[Stations]\r\n2=Olepova\xE8ka\r\n", "2 Olepovačka", 365, ""},
      {"UTF-16 with its mark", std::string("\xFF\xFE[\0S\0t\0a\0t\0i\0o\0n\0s\0]\0\r\0\n\0" "1\0=\0P\0i\0l\0a\0", 38),
       "1 Pila", 365, ""},
      {"days kept", "[Stations]\r\n1=Pila\r\nKeepDays=30\r\n", "1 Pila", 30, ""},
      {"days that are no number", "[Stations]\r\n1=Pila\r\nKeepDays=rok\r\n", "1 Pila", 365,
       "KeepDays \"rok\" is no number of days from 1 to 36500: scans are kept 365 days"},
      {"no days at all", "[Stations]\r\n1=Pila\r\nKeepDays=0\r\n", "1 Pila", 365, "KeepDays \"0\""},
      {"a key that is no number", Utf8Bom + "[Stations]\r\nPila=1\r\n2=Vrtání\r\n", "2 Vrtání", 365,
       "\"Pila=1\" is not read: a station's key is its number, from 1 to 999"},
      {"spaces around =", "[Stations]\r\n1 = Pila\r\n", "", 365, "\"1 = Pila\" is not read"},
      {"number 0", "[Stations]\r\n0=Sklad\r\n", "", 365, "\"0=Sklad\" is not read"},
      {"no name", Utf8Bom + "[Stations]\r\n1=\r\n2=Vrtání\r\n", "2 Vrtání", 365, "station 1 has no name and is left out"},
      {"a number twice", Utf8Bom + "[Stations]\r\n1=Pila\r\n01=Formátka\r\n", "1 Pila", 365,
       "station 1 is given twice: the first line counts"},
      {"a name twice", "[Stations]\r\n1=Pila\r\n2=PILA\r\n", "1 Pila", 365, "station 2 is left out"},
      {"the database named", "[Stations]\r\n1=Pila\r\nDatabase=/srv/scans.sqlite\r\n", "1 Pila", 365, ""},
      {"a misspelt group", "[Station]\r\n1=Pila\r\n", "", 365, "group [Station] is not read (did you mean [Stations]?)"},
  };
  for (const TCase& Case : Cases) {
    SCOPED_TRACE(Case.Name);
    TSettingsReport Report;
    const TServerSettings Settings = Resolve(Case.Ini, Report);
    EXPECT_EQ(StationListText(Settings.Stations), Case.Stations);
    // A group whose only line is left out, such as "0=Sklad", leaves the stations disabled, just
    // as no group does.
    EXPECT_EQ(Settings.Stations.Enabled(), !Case.Stations.empty());
    EXPECT_EQ(Settings.Stations.KeepDays, Case.KeepDays);
    EXPECT_EQ(Settings.Stations.DatabaseFile, Case.Ini.find("Database=") != std::string::npos ? "/srv/scans.sqlite" : "");
    const std::vector<std::string> Found = Warnings(Report);
    if (Case.Warning.empty()) {
      // The message is built only when the check fails, and then Found has a first element.
      EXPECT_TRUE(Found.empty()) << Found.front();
    } else {
      // This must stop the test on failure, because front() below needs an element.
      ASSERT_EQ(Found.size(), 1u);
      EXPECT_NE(Found.front().find(Case.Warning), std::string::npos) << Found.front();
    }
  }
}

TEST(StationSettings, AStationIsFoundByItsNumberOrItsNameInAnyLetterCase) {
  TStationSettings Stations;
  Stations.Stations = {{1, "Pila"}, {2, "Olepovačka"}, {12, "Vrtání"}};
  struct TCase {
    const char* Asked;
    int Number;  // 0: none
  } const Cases[] = {{"1", 1}, {"12", 12}, {"pila", 1}, {"OLEPOVAČKA", 2}, {"vrtÁní", 12},
                     {"3", 0}, {"Pila ", 0}, {"", 0}, {"01", 1}, {"-1", 0}};
  for (const TCase& Case : Cases) {
    SCOPED_TRACE(Case.Asked);
    // A number is compared by value, so "01" finds station 1, while a name must match whole: "Pila
    // " with its trailing space finds none. Letter case is ignored beyond ASCII too, as
    // "OLEPOVAČKA" shows.
    const TStation* Found = Stations.Find(Case.Asked);
    EXPECT_EQ(Found ? Found->Number : 0, Case.Number);
  }
}
