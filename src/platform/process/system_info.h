// Facts about the machine and the running executable, as the process environment needs
// them. Every function answers the empty text when the system cannot tell.
#pragma once

#include <string>
#include <vector>

// The host name (gethostname).
std::string GetComputerNameText();
// The login name of the effective user, from its passwd entry.
std::string GetUserNameText();
// Linux has no Windows directory: always empty.
std::string GetWindowsDirText();
// The full path of the running executable (/proc/self/exe).
std::string GetExecutablePath();
// The user's temporary directory: $TMPDIR when set and not empty, else "/tmp".
std::string GetTempDirText();
// Creates one directory (its parent must exist); false when it could not, also when it
// exists already.
bool CreateSingleDirectory(const std::string& APath);
// The IPv4 addresses of the machine's network interfaces that are up, loopback excepted,
// in the order the system lists them, each once.
std::vector<std::string> GetLocalIPv4Addresses();
// The id of this process.
long CurrentProcessId();
