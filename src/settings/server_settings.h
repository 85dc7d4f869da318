// Where the server's files come from and where it listens: settled once at start-up from
// the calculation program's settings files and the server's own settings file.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "settings/process_environment.h"
#include "settings/settings_notes.h"
#include "settings/station_settings.h"

struct TServerSettings {
  std::string WWWRootDir, XMLDataDir;  // both end in the path separator
  uint16_t DefaultPort = 3000;
  std::string BindingIP;   // empty: no binding, listen on all addresses
  bool RequestLog = true;  // headless mode logs one line per request
  // The parts finder index is kept between requests, unless off; an index of more parts
  // than LookupCacheMaxParts is read at every question, as when it is off.
  bool LookupCache = true;
  size_t LookupCacheMaxParts = 2000000;
  // HTTPS beside HTTP: none without a usable HTTPSPort (0: a free port). Without
  // CertificateFile and KeyFile, the computer's own authority signs the certificate.
  std::optional<uint16_t> HTTPSPort;
  std::string CertificateFile, KeyFile;
  // Group "Stations": none, and nothing is recorded.
  TStationSettings Stations;
};

// How much of a settings file is read: its first MB. The files hold a few dozen lines; the
// bytes beyond are ignored (and reported), so that no file holds up the start.
constexpr size_t SettingsFileReadLimit = size_t{1} << 20;

// In each operation below that takes one, AReport (where given) collects what the reading
// found; see TSettingsReport.

// AppDir + "WWWRoot" + separator.
std::string DefaultWWWRootDir(const TProcessEnvironment& AEnv);
// The XML data directory of the shared installation, else of the local settings file,
// else AppDir + "XMLData" + separator; never empty.
std::string FindXMLDataDir(const TProcessEnvironment& AEnv, TSettingsReport* AReport = nullptr);
// The XML data directory from "Shared/brnr.ini" when "Shared/brnr.exe" exists; "" otherwise.
std::string ReadSharedConfigDirs(const TProcessEnvironment& AEnv, TSettingsReport* AReport = nullptr);
// The XML data directory from the "brnr.ini" beside the server, or "" when neither the file
// nor a "Demodata" or "Data" folder gives a data directory.
std::string ReadLocalConfigDirs(const TProcessEnvironment& AEnv, TSettingsReport* AReport = nullptr);
// Applies group "Server" of the server's own settings file: port, listening address and
// overrides of both directories.
void LoadServerSettings(const TProcessEnvironment& AEnv, TServerSettings& ASettings,
                        TSettingsReport* AReport = nullptr);
// WWWRootDir := DefaultWWWRootDir, XMLDataDir := FindXMLDataDir, then LoadServerSettings.
TServerSettings ResolveServerSettings(const TProcessEnvironment& AEnv, TSettingsReport* AReport = nullptr);

// The strict integer conversion of a settings value: leading spaces, an optional sign,
// decimal digits or hexadecimal after "$", "x" or "0x" (either case), nothing after the
// digits, within the signed 32-bit range. nullopt for anything else.
std::optional<int32_t> StrToIntStrict(std::string_view AText);
// "[Server] RequestLog": off for 0, off, no or false (any letter case), on otherwise; a
// value that is none of these nor 1, on, yes or true is reported by LoadServerSettings.
bool RequestLogFromSetting(const std::string& AText);
// "[Server] LookupCacheMaxParts": a number of parts from 1 on, else the default 2000000.
size_t LookupCacheMaxPartsFromSetting(std::string_view AText);
// The low 16 bits of the converted value, or 3000 when the conversion fails.
uint16_t PortFromSetting(std::string_view AText);
