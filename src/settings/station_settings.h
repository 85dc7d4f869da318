// The stations of the workshop, group "Stations" of the server's own settings file: one line
// per station, its number and its name ("1=Pila"), in the order of the route. Without
// stations nothing is recorded and the pages are as they were.
#pragma once

#include <string>
#include <vector>

#include "settings/ini_store.h"
#include "settings/settings_notes.h"

struct TStation {
  int Number = 0;
  std::string Name;  // UTF-8, as the settings text gives it
};

struct TStationSettings {
  std::vector<TStation> Stations;  // by number, the order of the route
  int KeepDays = 365;              // scans older than this are removed
  // The scans' database file; empty: "scans.sqlite" in the program's data folder.
  std::string DatabaseFile;

  bool Enabled() const { return !Stations.empty(); }
  // The station a request names, by its number or its name (letter case ignored); null
  // for an unknown one.
  const TStation* Find(const std::string& ANumberOrName) const;
};

// The group's name and the key of the days scans are kept, as the settings file writes them.
inline constexpr const char* StationsGroup = "Stations";
inline constexpr const char* KeepDaysKey = "KeepDays";
inline constexpr const char* DatabaseKey = "Database";

// Fills AStations from group "Stations" of AIni (read from AFileName). A line that names no
// usable station (its key no number from 1 to 999, an empty name, a name given twice) is
// left out with a warning, as is a KeepDays value that is no number of days.
void LoadStationSettings(const TINI& AIni, const std::string& AFileName, TStationSettings& AStations,
                         TSettingsReport* AReport);

// "1 Pila, 2 Olepovačka" for the start report.
std::string StationListText(const TStationSettings& AStations);
