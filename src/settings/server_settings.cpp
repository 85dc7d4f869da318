/*
 * Settles the server's directories, port, address and switches by layering settings files over
 * defaults. ResolveServerSettings sets the default web root, lets FindXMLDataDir try the shared
 * installation, the local file and a fixed default in that order, and runs LoadServerSettings last
 * so that its non-empty directory entries win. Each file goes through LoadSettingsFile, which
 * fills a TINI and, when a report is given, checks the same decoded lines against the rules for
 * that file. The report also carries where both directories came from.
 */
#include "settings/server_settings.h"

#include <charconv>
#include <cstdint>

#include "platform/files/system_files.h"
#include "platform/text/path_functions.h"
#include "platform/text/unicode_text.h"
#include "settings/https_settings.h"
#include "settings/ini_store.h"
#include "settings/station_settings.h"

namespace {

// Equals the initial DefaultPort of TServerSettings, which stands when LoadServerSettings fails
// before it reaches the port; change both together.
constexpr uint16_t FallbackPort = 3000;

// A value and, for the report, where it was found ("" when it was not).
struct TFound {
  std::string Value, Origin;
};

// The key from the computer's own group, else from group "Common".
TFound ReadMachineEntry(const TINI& AIni, const TProcessEnvironment& AEnv, const std::string& AKey,
                        const std::string& AFileName) {
  // An empty value counts as absent, so "DataDir=" in the computer's own group falls through to
  // "Common".
  if (std::string Own = AIni.ReadValue(AEnv.ComputerName, AKey); !Own.empty()) {
    return {Own, AFileName + " [" + AEnv.ComputerName + "] " + AKey};
  }
  if (std::string Common = AIni.ReadValue("Common", AKey); !Common.empty()) {
    return {Common, AFileName + " [Common] " + AKey};
  }
  return {};
}

TFound ReadDataDir(const TINI& AIni, const TProcessEnvironment& AEnv, const std::string& AFileName) {
  const TFound DataDir = ReadMachineEntry(AIni, AEnv, "DataDir", AFileName);
  // DBDataDir is asked for only when DataDir is empty in both groups, so a DataDir in "Common"
  // wins over a DBDataDir in the computer's own group.
  return DataDir.Value.empty() ? ReadMachineEntry(AIni, AEnv, "DBDataDir", AFileName) : DataDir;
}

std::string ValueOr(const std::string& AValue, const std::string& ADefault) {
  return AddTrailingPathDelimiter(AValue.empty() ? ADefault : AValue);
}

// From a data directory on: export directory, then the XML data directory. AOrigin tells
// where the data directory came from and becomes that of the most specific key found.
std::string XMLDataDirBelow(const TINI& AIni, const TProcessEnvironment& AEnv, const std::string& ADataDir,
                            const std::string& AFileName, std::string& AOrigin) {
  const TFound Export = ReadMachineEntry(AIni, AEnv, "ExportDir", AFileName);
  const TFound XMLData = ReadMachineEntry(AIni, AEnv, "XMLDataDir", AFileName);
  if (!Export.Value.empty()) AOrigin = Export.Origin;
  // Tested after ExportDir because an XMLDataDir value replaces the whole path, whatever the
  // export directory is.
  if (!XMLData.Value.empty()) AOrigin = XMLData.Origin;
  // ADataDir must already end in the separator, as the folder name is appended directly. With "/"
  // as separator, "/srv/" and neither key given lead to "/srv/Export/XMLData/"; ExportDir "/x"
  // leads to "/x/XMLData/".
  const std::string ExportDir = ValueOr(Export.Value, ADataDir + "Export" + PathDelimiter);
  return ValueOr(XMLData.Value, ExportDir + "XMLData" + PathDelimiter);
}

std::string LocalDefaultDataDir(const TProcessEnvironment& AEnv) {
  // "Demodata" wins when both folders exist.
  if (DirectoryPresent(AEnv.AppDir + "Demodata")) return AEnv.AppDir + "Demodata" + PathDelimiter;
  if (DirectoryPresent(AEnv.AppDir + "Data")) return AEnv.AppDir + "Data" + PathDelimiter;
  return {};
}

void ReportUnreadFile(const std::string& AFileName, TSettingsReport& AReport) {
  const std::string Problem = FileReadProblem(AFileName);
  // A missing file gets a plain notice and other trouble a warning, since there a file exists
  // whose values go unused.
  if (Problem == "missing") {
    AReport.Inform("settings file " + AFileName + " is missing: read as empty");
  } else {
    AReport.Warn("settings file " + AFileName + " cannot be read (" + (Problem.empty() ? "read failed" : Problem) +
                 "): read as empty, so its values fall back to their defaults");
  }
}

// Loads a settings file into AIni as the store loads a file, from its first
// SettingsFileReadLimit bytes; with a report, also says whether the file was read, and what
// its text and lines hold that the reading passes over. The bytes are read and decoded once
// for both.
void LoadSettingsFile(TINI& AIni, const std::string& AFileName, const TSettingsFileRules& ARules,
                      TSettingsReport* AReport) {
  std::string Bytes;
  uint64_t FileSize = 0;
  // On failure AIni stays as it was passed in. The callers here pass a new one, so every lookup
  // then falls back to its default.
  if (!ReadFileStart(AFileName, SettingsFileReadLimit, Bytes, FileSize)) {
    if (AReport) ReportUnreadFile(AFileName, *AReport);
    return;
  }
  const TDecodedText Text = DecodeWithByteOrderMark(Bytes);
  const std::vector<std::string> Lines = SplitLines(Text.Text);
  AIni.AssignFromStrings(Lines);
  if (!AReport) return;
  AReport->Inform("settings file " + AFileName + " read");
  CheckSettingsText(Bytes, FileSize, Text, ARules, *AReport);
  CheckSettingsLines(Lines, ARules, *AReport);
}

TSettingsFileRules CalculationSettingsRules(const TProcessEnvironment& AEnv, const std::string& AFileName) {
  TSettingsFileRules Rules;
  Rules.FileName = AFileName;
  // The computer name is read but kept out of GroupsToMatch: on PC-01, a group [PC-02] is one edit
  // away and would be reported as a misspelling.
  Rules.ReadGroups = {AEnv.ComputerName, "Common"};
  Rules.Keys = {"DataDir", "DBDataDir", "ExportDir", "XMLDataDir"};
  // The calculation program keeps settings of its own and groups of other computers here.
  Rules.GroupsToMatch = {"Common"};
  return Rules;
}

TSettingsFileRules ServerSettingsRules(const std::string& AFileName) {
  TSettingsFileRules Rules;
  Rules.FileName = AFileName;
  Rules.ReadGroups = {"Server", StationsGroup};
  Rules.Keys = {"Port",     "IP",      "WWWRootDir",  "XMLDataDir",         "RequestLog", "HTTPSPort",
                "CertificateFile", "KeyFile", "LookupCache", "LookupCacheMaxParts"};
  Rules.GroupsToMatch = {"Server", StationsGroup};
  // The line checker skips the entries of these groups, so station lines are not compared with
  // Keys.
  Rules.OpenKeyGroups = {StationsGroup};
  Rules.OtherGroupsUnused = true;
  Rules.OtherKeysUnused = true;
  // A leading blank in these values draws no note from the line checker; StrToIntStrict skips
  // leading spaces in Port and LookupCacheMaxParts.
  Rules.NumericKeys = {"Port", "HTTPSPort", "LookupCacheMaxParts"};
  return Rules;
}

// The notes on a Port value: why it fell back to 3000, or how an out-of-range number was cut.
void ReportPort(const std::string& AFileName, const std::string& AText, bool AKeyGiven, uint16_t APort,
                TSettingsReport& AReport) {
  // An absent key is the normal way to get the fallback and stays silent; "Port=" without a value
  // is reported.
  if (!AKeyGiven) return;
  const std::string Port = AFileName + ": Port";
  if (AText.empty()) {
    AReport.Warn(Port + " is empty: port " + std::to_string(FallbackPort) + " is used");
    return;
  }
  const std::optional<int32_t> Value = StrToIntStrict(AText);
  if (!Value) {
    // Only picks the wording: "99999999999" is "out of range", "80a" is "not a number".
    const bool Digits = AText.find_first_not_of(" +-0123456789") == std::string::npos &&
                        AText.find_first_of("0123456789") != std::string::npos;
    AReport.Warn(Port + " \"" + AText + "\" is " + (Digits ? "out of range" : "not a number") + ": port " +
                 std::to_string(FallbackPort) + " is used");
  } else if (*Value < 0 || *Value > 65535) {
    AReport.Warn(Port + " " + AText + " is out of range (0 to 65535): its low 16 bits give port " +
                 std::to_string(APort));
  }
}

void ReportRequestLog(const std::string& AFileName, const std::string& AText, TSettingsReport& AReport) {
  const std::string Value = UpperCase(AText);
  // Empty text and the known words for on and off return quietly. What remains, such as "maybe",
  // is text that RequestLogFromSetting takes as on.
  if (Value.empty() || !RequestLogFromSetting(AText) || Value == "1" || Value == "ON" || Value == "YES" ||
      Value == "TRUE")
    return;
  AReport.Warn(AFileName + ": RequestLog \"" + AText + "\" is neither on nor off: the request log stays on");
}

void ReportDirectoryValue(const std::string& AFileName, const std::string& AKey, const std::string& AValue,
                          TSettingsReport& AReport) {
  // A value starting with a blank is told of by the line check already.
  if (!AValue.empty() && !IsAbsolutePath(AValue) && AValue.front() != ' ' && AValue.front() != '\t') {
    AReport.Warn(AFileName + ": " + AKey + " \"" + AValue +
                 "\" is a relative path: it is taken from the working directory");
  }
}

}  // namespace

std::string DefaultWWWRootDir(const TProcessEnvironment& AEnv) { return AEnv.AppDir + "WWWRoot" + PathDelimiter; }

std::string FindXMLDataDir(const TProcessEnvironment& AEnv, TSettingsReport* AReport) {
  // An empty string means "nothing found" and passes the search on. ReadSharedConfigDirs has a
  // default for each level, so the local file is consulted only when the shared executable is
  // absent or reading the shared settings threw.
  if (std::string Shared = ReadSharedConfigDirs(AEnv, AReport); !Shared.empty()) return Shared;
  if (std::string Local = ReadLocalConfigDirs(AEnv, AReport); !Local.empty()) return Local;
  if (AReport) AReport->XMLDataDirSource = "default: no data directory found";
  return AEnv.AppDir + "XMLData" + PathDelimiter;
}

std::string ReadSharedConfigDirs(const TProcessEnvironment& AEnv, TSettingsReport* AReport) {
  // The executable, not the settings file, marks a shared installation.
  if (!FileExists(AEnv.AppDir + "Shared" + PathDelimiter + "brnr.exe")) return {};
  try {
    const std::string FileName = AEnv.AppDir + "Shared" + PathDelimiter + "brnr.ini";
    TINI Ini;
    LoadSettingsFile(Ini, FileName, CalculationSettingsRules(AEnv, FileName), AReport);  // missing: read as empty
    const TFound DataDir = ReadDataDir(Ini, AEnv, FileName);
    // A starting value: XMLDataDirBelow overwrites it when ExportDir or XMLDataDir is given, so
    // the report names the key that decided.
    std::string Origin = DataDir.Value.empty() ? "default of a shared installation" : DataDir.Origin;
    const std::string XMLDataDir =
        XMLDataDirBelow(Ini, AEnv, ValueOr(DataDir.Value, AEnv.AppDir + "Shared" + PathDelimiter), FileName, Origin);
    if (AReport) AReport->XMLDataDirSource = Origin;
    return XMLDataDir;
  } catch (...) {
    return {};
  }
}

std::string ReadLocalConfigDirs(const TProcessEnvironment& AEnv, TSettingsReport* AReport) {
  try {
    const std::string FileName = AEnv.AppDir + "brnr.ini";
    TINI Ini;
    LoadSettingsFile(Ini, FileName, CalculationSettingsRules(AEnv, FileName), AReport);
    const TFound Found = ReadDataDir(Ini, AEnv, FileName);
    std::string DataDir = Found.Value, Origin = Found.Origin;
    // The folders beside the server are probed only when the file names no data directory.
    if (DataDir.empty()) {
      DataDir = LocalDefaultDataDir(AEnv);
      Origin = "default: the folder " + DataDir;
    }
    // Ends before ExportDir and XMLDataDir are looked up: without a data directory they have no
    // effect, and FindXMLDataDir goes on to its own default.
    if (DataDir.empty()) return {};
    const std::string XMLDataDir = XMLDataDirBelow(Ini, AEnv, AddTrailingPathDelimiter(DataDir), FileName, Origin);
    if (AReport) AReport->XMLDataDirSource = Origin;
    return XMLDataDir;
  } catch (...) {
    return {};
  }
}

// ASettings must arrive with its defaults filled in. The address and both directories are replaced
// only by non-empty values, while the port, the two switches and the parts limit are assigned even
// when their keys are absent.
void LoadServerSettings(const TProcessEnvironment& AEnv, TServerSettings& ASettings, TSettingsReport* AReport) {
  try {
    const std::string FileName = SettingsFileNameOf(AEnv.AppExeName);
    TINI Ini;
    LoadSettingsFile(Ini, FileName, ServerSettingsRules(FileName), AReport);
    const std::string PortText = Ini.ReadValue("Server", "Port");
    ASettings.DefaultPort = PortFromSetting(PortText);
    if (AReport) {
      // PortText is empty both for a missing key and for one without a value, so presence is
      // looked up in the group itself.
      const TINI::TValueList* Group = Ini.FindGroup("Server");
      ReportPort(FileName, PortText, Group && Group->IndexOfName("Port") >= 0, ASettings.DefaultPort, *AReport);
    }
    if (std::string IP = Ini.ReadValue("Server", "IP"); !IP.empty()) ASettings.BindingIP = IP;
    if (std::string Dir = Ini.ReadValue("Server", "WWWRootDir"); !Dir.empty()) {
      ASettings.WWWRootDir = AddTrailingPathDelimiter(Dir);
      if (AReport) {
        AReport->WWWRootDirSource = FileName + " [Server] WWWRootDir";
        ReportDirectoryValue(FileName, "WWWRootDir", Dir, *AReport);
      }
    }
    if (std::string Dir = Ini.ReadValue("Server", "XMLDataDir"); !Dir.empty()) {
      ASettings.XMLDataDir = AddTrailingPathDelimiter(Dir);
      if (AReport) {
        // Replaces the source FindXMLDataDir noted, since this entry now decides the directory.
        AReport->XMLDataDirSource = FileName + " [Server] XMLDataDir";
        ReportDirectoryValue(FileName, "XMLDataDir", Dir, *AReport);
      }
    }
    ASettings.RequestLog = RequestLogFromSetting(Ini.ReadValue("Server", "RequestLog"));
    if (AReport) ReportRequestLog(FileName, Ini.ReadValue("Server", "RequestLog"), *AReport);
    // The same words as the request log's switch.
    ASettings.LookupCache = RequestLogFromSetting(Ini.ReadValue("Server", "LookupCache"));
    const std::string MaxParts = Ini.ReadValue("Server", "LookupCacheMaxParts");
    ASettings.LookupCacheMaxParts = LookupCacheMaxPartsFromSetting(MaxParts);
    // value_or(0) joins unconvertible text with zero and negative numbers, the same cases in which
    // LookupCacheMaxPartsFromSetting returns the default. Keep the two conditions in step.
    if (AReport && !MaxParts.empty() && StrToIntStrict(MaxParts).value_or(0) <= 0) {
      AReport->Warn(FileName + ": LookupCacheMaxParts \"" + MaxParts + "\" is no number of parts: " +
                    std::to_string(ASettings.LookupCacheMaxParts) + " is used");
    }
    // Both readers take the Ini already loaded, so the file is not read again for them.
    LoadHttpsSettings(Ini, FileName, ASettings, AReport);
    LoadStationSettings(Ini, FileName, ASettings.Stations, AReport);
  } catch (...) {
    // What was applied before the failure stays in effect.
  }
}

TServerSettings ResolveServerSettings(const TProcessEnvironment& AEnv, TSettingsReport* AReport) {
  TServerSettings Settings;
  Settings.WWWRootDir = DefaultWWWRootDir(AEnv);
  if (AReport) AReport->WWWRootDirSource = "default";
  // Has to run before LoadServerSettings; afterwards it would overwrite an XMLDataDir from the
  // server's own file.
  Settings.XMLDataDir = FindXMLDataDir(AEnv, AReport);
  LoadServerSettings(AEnv, Settings, AReport);
  return Settings;
}

bool RequestLogFromSetting(const std::string& AText) {
  const std::string Value = UpperCase(AText);
  // Listing only the words for off makes every other text, an empty one included, mean on.
  // LookupCache relies on this too.
  return !(Value == "0" || Value == "OFF" || Value == "NO" || Value == "FALSE");
}

std::optional<int32_t> StrToIntStrict(std::string_view AText) {
  while (!AText.empty() && AText.front() == ' ') AText.remove_prefix(1);
  bool Negative = false;
  // The sign is taken before the base prefix, so "-$10" gives -16.
  if (!AText.empty() && (AText.front() == '+' || AText.front() == '-')) {
    Negative = AText.front() == '-';
    AText.remove_prefix(1);
  }
  int Base = 10;
  // "$1F", "x1F" and "0x1F" all give 31. Without this branch, "0x1F" would be parsed as decimal
  // and rejected at the "x".
  if (AText.starts_with("0x") || AText.starts_with("0X")) {
    AText.remove_prefix(2);
    Base = 16;
  } else if (!AText.empty() && (AText.front() == '$' || AText.front() == 'x' || AText.front() == 'X')) {
    AText.remove_prefix(1);
    Base = 16;
  }
  // An unsigned target: from_chars then takes digits only, no second sign.
  uint64_t Magnitude = 0;
  const char* End = AText.data() + AText.size();
  const auto [Stop, Error] = std::from_chars(AText.data(), End, Magnitude, Base);
  // Rejects text with no digits left, such as "-" or "$", and anything after the digits, so "80a"
  // and "80 " both fail.
  if (AText.empty() || Error != std::errc() || Stop != End) return std::nullopt;
  // Lets 2147483648 through because its negative is a valid int32_t; the positive one is refused
  // below. The bound also keeps the cast to int64_t exact.
  if (Magnitude > (uint64_t{1} << 31)) return std::nullopt;
  const int64_t Value = Negative ? -static_cast<int64_t>(Magnitude) : static_cast<int64_t>(Magnitude);
  if (Value > INT32_MAX) return std::nullopt;
  return static_cast<int32_t>(Value);
}

size_t LookupCacheMaxPartsFromSetting(std::string_view AText) {
  const std::optional<int32_t> Value = StrToIntStrict(AText);
  // Takes the default from a fresh TServerSettings, so the number is kept in one place: "500"
  // gives 500, while "0" and "many" give 2000000.
  return Value && *Value > 0 ? static_cast<size_t>(*Value) : TServerSettings().LookupCacheMaxParts;
}

uint16_t PortFromSetting(std::string_view AText) {
  const std::optional<int32_t> Value = StrToIntStrict(AText);
  // Going through uint32_t makes a negative number wrap in a defined way: 70000 gives 4464 and -1
  // gives 65535. Only a failed conversion yields FallbackPort; "0" stays 0.
  return Value ? static_cast<uint16_t>(static_cast<uint32_t>(*Value) & 0xFFFFu) : FallbackPort;
}
