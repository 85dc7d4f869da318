// Start at log-on: the XDG autostart entry of the program. The desktop starts every
// entry of the user's autostart folder when the user logs on.
#pragma once

#include <string>

#include "app/shell/shell_logic.h"

// $XDG_CONFIG_HOME/autostart/ZIVAZU.desktop; ~/.config stands in for an unset or
// relative XDG_CONFIG_HOME.
std::string AutostartEntryPath();

// True when the file is a desktop entry, not hidden, with a non-empty Exec line. The
// program named there is not compared with this one.
bool AutostartEntryRegistered(const std::string& AEntryPath);

// Writes the entry that starts AExeName, replacing an earlier one at once (a temporary
// file in the same folder is renamed into place), and creates the folder if needed.
bool WriteAutostartEntry(const std::string& AEntryPath, const std::string& AExeName);

// Deletes that one file; a file that is not there is no failure.
bool RemoveAutostartEntry(const std::string& AEntryPath);

// The executable path as one quoted argument of an Exec line: inside double quotes a
// backslash goes before '"', '`', '$' and '\', and '%' is written "%%". Then the general
// escaping of desktop entry values applies, which doubles every backslash again and
// writes control characters as \n, \t and \r.
std::string DesktopEntryExecArgument(const std::string& AExeName);

// The registration of the shell, kept in the entry at AutostartEntryPath().
class TXdgAutostart : public IAutostartRegistration {
 public:
  bool Registered() const override;
  void Register(const std::string& AExeName) override;
  void Unregister() override;
};
