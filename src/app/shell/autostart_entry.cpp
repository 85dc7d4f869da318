#include "app/shell/autostart_entry.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "settings/ini_store.h"

namespace fs = std::filesystem;

namespace {

constexpr const char* EntryGroup = "Desktop Entry";

std::string ConfigHome() {
  const char* ConfigHome = std::getenv("XDG_CONFIG_HOME");
  if (ConfigHome && *ConfigHome == '/') return ConfigHome;
  const char* Home = std::getenv("HOME");
  return std::string(Home ? Home : "") + "/.config";
}

std::string QuoteExecArgument(const std::string& AText) {
  std::string Quoted = "\"";
  for (const char Ch : AText) {
    if (Ch == '"' || Ch == '`' || Ch == '$' || Ch == '\\') Quoted += '\\';
    Quoted += Ch;
    if (Ch == '%') Quoted += '%';
  }
  return Quoted + "\"";
}

std::string EscapeEntryValue(const std::string& AText) {
  std::string Escaped;
  for (const char Ch : AText) {
    switch (Ch) {
      case '\\': Escaped += "\\\\"; break;
      case '\n': Escaped += "\\n"; break;
      case '\t': Escaped += "\\t"; break;
      case '\r': Escaped += "\\r"; break;
      default: Escaped += Ch;
    }
  }
  return Escaped;
}

}  // namespace

std::string AutostartEntryPath() { return ConfigHome() + "/autostart/ZIVAZU.desktop"; }

bool AutostartEntryRegistered(const std::string& AEntryPath) {
  TINI Entry;
  if (!Entry.LoadFromFile(AEntryPath) || !Entry.FindGroup(EntryGroup)) return false;
  return Entry.ReadValue(EntryGroup, "Hidden") != "true" && !Entry.ReadValue(EntryGroup, "Exec").empty();
}

std::string DesktopEntryExecArgument(const std::string& AExeName) {
  return EscapeEntryValue(QuoteExecArgument(AExeName));
}

bool WriteAutostartEntry(const std::string& AEntryPath, const std::string& AExeName) {
  std::error_code Error;
  fs::create_directories(fs::path(AEntryPath).parent_path(), Error);
  const std::string Content = "[Desktop Entry]\nType=Application\nName=Brennor Web Server\nExec=" +
                              DesktopEntryExecArgument(AExeName) + "\n";
  // Written beside the entry and renamed over it, so the desktop never reads half an entry.
  const std::string NewPath = AEntryPath + ".new";
  {
    std::ofstream File(NewPath, std::ios::binary | std::ios::trunc);
    if (!File) return false;
    File.write(Content.data(), static_cast<std::streamsize>(Content.size()));
    File.close();
    if (!File) {
      fs::remove(NewPath, Error);
      return false;
    }
  }
  fs::rename(NewPath, AEntryPath, Error);
  if (!Error) return true;
  fs::remove(NewPath, Error);
  return false;
}

bool RemoveAutostartEntry(const std::string& AEntryPath) {
  std::error_code Error;
  fs::remove(AEntryPath, Error);
  return !Error;
}

bool TXdgAutostart::Registered() const { return AutostartEntryRegistered(AutostartEntryPath()); }

void TXdgAutostart::Register(const std::string& AExeName) { WriteAutostartEntry(AutostartEntryPath(), AExeName); }

void TXdgAutostart::Unregister() { RemoveAutostartEntry(AutostartEntryPath()); }
