// Files that only the user the program runs as may read: its own certificates' private
// keys and the folder that holds them.
#pragma once

#include <string>
#include <string_view>

// The folder the program keeps data of its own in, with a trailing separator; empty when
// the system names none. Linux: the service's state directory ($STATE_DIRECTORY, set by
// the unit's StateDirectory=), else $XDG_DATA_HOME/zivazu/, else ~/.local/share/zivazu/ -
// or, for a user whose home does not exist (the service's), /var/lib/zivazu/ when it exists.
// Windows: the machine-wide folder (below) for the service, and for every process that
// may read it (an administrator's); else the user's %LOCALAPPDATA%\ZIVAZU\.
std::string ProgramDataDir();

#ifdef _WIN32
// %LOCALAPPDATA%\ZIVAZU\ and %ProgramData%\ZIVAZU\; empty when the system names none.
std::string UserDataDir();
std::string MachineDataDir();
// From now on ProgramDataDir() is MachineDataDir(): the service's run.
void UseMachineDataDir();
// Creates MachineDataDir(), or closes the one that exists, to all but the system, the
// administrators and the service account, for itself and what it holds.
bool MakeMachineDataDir();
#endif

// Creates ADir and the folders above it that are missing; folders it creates are open to
// their owner alone. True when ADir exists as a folder afterwards.
bool MakePrivateDirectories(const std::string& ADir);

// Replaces (or creates) AFileName with ABytes, readable and writable by its owner alone,
// the way ReplaceFileContent does: the old file stays whole until the new one is written.
// On Windows the file takes the rights of its folder, which under %LOCALAPPDATA% are the
// user's own.
bool WritePrivateFile(const std::string& AFileName, std::string_view ABytes);

// What opens APath (a file or a folder) to others than its owner, such as "mode 0644";
// empty when only its owner may reach it, or when it cannot be looked at. On Windows:
// an entry of its access list that grants anything to everyone, to every signed-in user,
// to the local users or to anonymous callers.
std::string WiderThanOwnerOnly(const std::string& APath);
