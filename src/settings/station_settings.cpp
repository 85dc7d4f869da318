/*
 * Turns the lines of group [Stations] into stations sorted by number, the days scans are kept and
 * the scans' database file. LoadStationSettings walks the raw lines instead of asking for keys,
 * since the station numbers in use are not known beforehand. Each line that passes joins the list,
 * and later lines are checked against that list, for the name through TStationSettings::Find. A
 * refused station line costs only itself: the rest are still read.
 */
#include "settings/station_settings.h"

#include <algorithm>
#include <charconv>

#include "platform/text/unicode_text.h"
#include "settings/server_settings.h"

namespace {

// Tied to the limit of three digits in StationNumber: a larger maximum needs that check raised
// too.
constexpr int MaxStationNumber = 999;
constexpr int MaxKeepDays = 36500;

// A station number is plain decimal digits: "1", not "$1" or " 1".
std::optional<int> StationNumber(const std::string& AKey) {
  // Three digits at most cannot overflow an int, so the result of from_chars needs no check.
  // Leading zeros pass: "007" is station 7, while "000" gives 0 and is refused below.
  if (AKey.empty() || AKey.size() > 3 || AKey.find_first_not_of("0123456789") != std::string::npos) return std::nullopt;
  int Number = 0;
  std::from_chars(AKey.data(), AKey.data() + AKey.size(), Number);
  if (Number < 1 || Number > MaxStationNumber) return std::nullopt;
  return Number;
}

// The report is optional: with null the same lines are refused, but silently.
void Warn(TSettingsReport* AReport, const std::string& AText) {
  if (AReport) AReport->Warn(AText);
}

void LoadKeepDays(const std::string& AText, const std::string& AFileName, TStationSettings& AStations,
                  TSettingsReport* AReport) {
  const std::optional<int32_t> Days = StrToIntStrict(AText);
  // A value out of range leaves KeepDays as it was, so "0" keeps the default of 365 days, which
  // the warning then states.
  if (Days && *Days >= 1 && *Days <= MaxKeepDays) {
    AStations.KeepDays = *Days;
    return;
  }
  Warn(AReport, AFileName + ": [Stations] KeepDays \"" + AText + "\" is no number of days from 1 to " +
                    std::to_string(MaxKeepDays) + ": scans are kept " + std::to_string(AStations.KeepDays) + " days");
}

}  // namespace

const TStation* TStationSettings::Find(const std::string& ANumberOrName) const {
  if (ANumberOrName.empty()) return nullptr;
  // Text that reads as a station number is looked up by number alone: "12" finds station 12 or
  // nothing. "1000" is no station number and is compared with the names.
  if (const std::optional<int> Number = StationNumber(ANumberOrName)) {
    for (const TStation& Station : Stations)
      if (Station.Number == *Number) return &Station;
    return nullptr;
  }
  const std::string Wanted = UpperCase(ANumberOrName);
  for (const TStation& Station : Stations)
    if (UpperCase(Station.Name) == Wanted) return &Station;
  return nullptr;
}

void LoadStationSettings(const TINI& AIni, const std::string& AFileName, TStationSettings& AStations,
                         TSettingsReport* AReport) {
  // Without the group the caller gets the defaults and an empty list, for which Enabled() is
  // false.
  AStations = {};
  const TINI::TValueList* Group = AIni.FindGroup(StationsGroup);
  if (!Group) return;
  const std::string Where = AFileName + ": [Stations] ";
  bool KeepDaysRead = false, DatabaseRead = false;
  for (const std::string& Line : Group->Lines) {
    const size_t Equals = Line.find('=');
    if (Equals == std::string::npos) continue;  // told by the line check
    // The first "=" divides the line, so "1=Pila=A" names station 1 "Pila=A". Nothing is trimmed:
    // the key of "1 =Pila" is "1 " and is refused as a number.
    const std::string Key = Line.substr(0, Equals), Name = Line.substr(Equals + 1);
    if (UpperCase(Key) == UpperCase(KeepDaysKey)) {
      if (!KeepDaysRead) LoadKeepDays(Name, AFileName, AStations, AReport);
      // Set even when the value was refused: "KeepDays=x" followed by "KeepDays=30" stays at 365.
      KeepDaysRead = true;  // the first line counts, as for every key
      continue;
    }
    if (UpperCase(Key) == UpperCase(DatabaseKey)) {
      if (!DatabaseRead) AStations.DatabaseFile = Name;
      DatabaseRead = true;
      continue;
    }
    const std::optional<int> Number = StationNumber(Key);
    if (!Number) {
      Warn(AReport, Where + "\"" + Line + "\" is not read: a station's key is its number, from 1 to " +
                        std::to_string(MaxStationNumber));
      continue;
    }
    if (Name.empty()) {
      Warn(AReport, Where + "station " + Key + " has no name and is left out");
      continue;
    }
    // Parsed numbers are compared, not keys, so "01" clashes with "1".
    const bool NumberTaken = std::any_of(AStations.Stations.begin(), AStations.Stations.end(),
                                         [&](const TStation& S) { return S.Number == *Number; });
    if (NumberTaken) {
      Warn(AReport, Where + "station " + std::to_string(*Number) + " is given twice: the first line counts");
      continue;
    }
    if (AStations.Find(Name)) {
      Warn(AReport, Where + "the name \"" + Name + "\" of station " + Key +
                        " is another station's already (letter case ignored): station " + Key + " is left out");
      continue;
    }
    AStations.Stations.push_back({*Number, Name});
  }
  // The lines may come in any order, but the list is the route, and batch_progress.cpp matches
  // stations by their position in it.
  std::sort(AStations.Stations.begin(), AStations.Stations.end(),
            [](const TStation& A, const TStation& B) { return A.Number < B.Number; });
}

std::string StationListText(const TStationSettings& AStations) {
  std::string Text;
  for (const TStation& Station : AStations.Stations) {
    if (!Text.empty()) Text += ", ";
    Text += std::to_string(Station.Number) + " " + Station.Name;
  }
  return Text;
}
