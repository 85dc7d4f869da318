#include "settings/server_settings.h"

#include <charconv>
#include <cstdint>

#include "settings/ini_store.h"
#include "platform/text/path_functions.h"

namespace {

constexpr uint16_t FallbackPort = 3000;

// The key from the computer's own group, else from group "Common".
std::string ReadMachineValue(const TINI& AIni, const TProcessEnvironment& AEnv, const std::string& AKey) {
  const std::string Own = AIni.ReadValue(AEnv.ComputerName, AKey);
  return Own.empty() ? AIni.ReadValue("Common", AKey) : Own;
}

std::string ReadDataDir(const TINI& AIni, const TProcessEnvironment& AEnv) {
  const std::string DataDir = ReadMachineValue(AIni, AEnv, "DataDir");
  return DataDir.empty() ? ReadMachineValue(AIni, AEnv, "DBDataDir") : DataDir;
}

std::string ValueOr(const std::string& AValue, const std::string& ADefault) {
  return AddTrailingPathDelimiter(AValue.empty() ? ADefault : AValue);
}

// From a data directory on: export directory, then the XML data directory.
std::string XMLDataDirBelow(const TINI& AIni, const TProcessEnvironment& AEnv, const std::string& ADataDir) {
  const std::string ExportDir = ValueOr(ReadMachineValue(AIni, AEnv, "ExportDir"), ADataDir + "Export" + PathDelimiter);
  return ValueOr(ReadMachineValue(AIni, AEnv, "XMLDataDir"), ExportDir + "XMLData" + PathDelimiter);
}

std::string LocalDefaultDataDir(const TProcessEnvironment& AEnv) {
  if (DirectoryPresent(AEnv.AppDir + "Demodata")) return AEnv.AppDir + "Demodata" + PathDelimiter;
  if (DirectoryPresent(AEnv.AppDir + "Data")) return AEnv.AppDir + "Data" + PathDelimiter;
  return {};
}

}  // namespace

std::string DefaultWWWRootDir(const TProcessEnvironment& AEnv) { return AEnv.AppDir + "WWWRoot" + PathDelimiter; }

std::string FindXMLDataDir(const TProcessEnvironment& AEnv) {
  if (std::string Shared = ReadSharedConfigDirs(AEnv); !Shared.empty()) return Shared;
  if (std::string Local = ReadLocalConfigDirs(AEnv); !Local.empty()) return Local;
  return AEnv.AppDir + "XMLData" + PathDelimiter;
}

std::string ReadSharedConfigDirs(const TProcessEnvironment& AEnv) {
  if (!FileExists(AEnv.AppDir + "Shared" + PathDelimiter + "brnr.exe")) return {};
  try {
    TINI Ini;
    Ini.LoadFromFile(AEnv.AppDir + "Shared" + PathDelimiter + "brnr.ini");  // a missing file reads as an empty one
    const std::string DataDir = ValueOr(ReadDataDir(Ini, AEnv), AEnv.AppDir + "Shared" + PathDelimiter);
    return XMLDataDirBelow(Ini, AEnv, DataDir);
  } catch (...) {
    return {};
  }
}

std::string ReadLocalConfigDirs(const TProcessEnvironment& AEnv) {
  try {
    TINI Ini;
    Ini.LoadFromFile(AEnv.AppDir + "brnr.ini");
    std::string DataDir = ReadDataDir(Ini, AEnv);
    if (DataDir.empty()) DataDir = LocalDefaultDataDir(AEnv);
    if (DataDir.empty()) return {};
    return XMLDataDirBelow(Ini, AEnv, AddTrailingPathDelimiter(DataDir));
  } catch (...) {
    return {};
  }
}

void LoadServerSettings(const TProcessEnvironment& AEnv, TServerSettings& ASettings) {
  try {
    TINI Ini;
    Ini.LoadFromFile(SettingsFileNameOf(AEnv.AppExeName));
    ASettings.DefaultPort = PortFromSetting(Ini.ReadValue("Server", "Port"));
    if (std::string IP = Ini.ReadValue("Server", "IP"); !IP.empty()) ASettings.BindingIP = IP;
    if (std::string Dir = Ini.ReadValue("Server", "WWWRootDir"); !Dir.empty()) {
      ASettings.WWWRootDir = AddTrailingPathDelimiter(Dir);
    }
    if (std::string Dir = Ini.ReadValue("Server", "XMLDataDir"); !Dir.empty()) {
      ASettings.XMLDataDir = AddTrailingPathDelimiter(Dir);
    }
  } catch (...) {
    // What was applied before the failure stays in effect.
  }
}

TServerSettings ResolveServerSettings(const TProcessEnvironment& AEnv) {
  TServerSettings Settings;
  Settings.WWWRootDir = DefaultWWWRootDir(AEnv);
  Settings.XMLDataDir = FindXMLDataDir(AEnv);
  LoadServerSettings(AEnv, Settings);
  return Settings;
}

std::optional<int32_t> StrToIntStrict(std::string_view AText) {
  while (!AText.empty() && AText.front() == ' ') AText.remove_prefix(1);
  bool Negative = false;
  if (!AText.empty() && (AText.front() == '+' || AText.front() == '-')) {
    Negative = AText.front() == '-';
    AText.remove_prefix(1);
  }
  int Base = 10;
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
  if (AText.empty() || Error != std::errc() || Stop != End) return std::nullopt;
  if (Magnitude > (uint64_t{1} << 31)) return std::nullopt;
  const int64_t Value = Negative ? -static_cast<int64_t>(Magnitude) : static_cast<int64_t>(Magnitude);
  if (Value > INT32_MAX) return std::nullopt;
  return static_cast<int32_t>(Value);
}

uint16_t PortFromSetting(std::string_view AText) {
  const std::optional<int32_t> Value = StrToIntStrict(AText);
  return Value ? static_cast<uint16_t>(static_cast<uint32_t>(*Value) & 0xFFFFu) : FallbackPort;
}
