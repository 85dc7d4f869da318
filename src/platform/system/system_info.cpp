/*
 * Answers questions about the host, user and paths through POSIX calls and /proc, mostly with
 * empty text on failure.
 */
#include "platform/system/system_info.h"

#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <vector>

std::string GetComputerNameText() {
  char Buffer[1024] = {};
  // The byte held back stays zero, so a cut name is still terminated.
  if (gethostname(Buffer, sizeof(Buffer) - 1) != 0) return {};
  return Buffer;
}

std::string GetUserNameText() {
  long Suggested = sysconf(_SC_GETPW_R_SIZE_MAX);
  // sysconf may give -1 for no fixed limit; 16384 bytes are used then.
  std::vector<char> Buffer(Suggested > 0 ? static_cast<size_t>(Suggested) : 16384);
  passwd Entry{};
  passwd* Found = nullptr;
  if (getpwuid_r(geteuid(), &Entry, Buffer.data(), Buffer.size(), &Found) != 0 || !Found) return {};
  return Found->pw_name ? Found->pw_name : "";
}

std::string GetWindowsDirText() { return {}; }

std::string GetExecutablePath() {
  std::vector<char> Buffer(4096);
  const ssize_t Length = readlink("/proc/self/exe", Buffer.data(), Buffer.size());
  // A path that fills the whole buffer may have been cut: better none than a wrong one.
  if (Length <= 0 || static_cast<size_t>(Length) >= Buffer.size()) return {};
  return std::string(Buffer.data(), static_cast<size_t>(Length));
}

std::string GetTempDirText() {
  const char* TmpDir = std::getenv("TMPDIR");
  // An empty TMPDIR counts as unset.
  return TmpDir && *TmpDir ? TmpDir : "/tmp";
}

// False also when the directory exists or its parent is missing.
bool CreateSingleDirectory(const std::string& APath) { return mkdir(APath.c_str(), 0777) == 0; }
