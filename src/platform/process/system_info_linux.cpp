/*
 * Asks the kernel, the C library and the environment about the host, the user, the executable and
 * the network, afresh on each call. Nothing is kept between calls.
 */
#include "platform/process/system_info.h"

#include <arpa/inet.h>
#include <ifaddrs.h>
#include <net/if.h>
#include <netinet/in.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <vector>

std::string GetComputerNameText() {
  char Buffer[1024] = {};
  // One byte less than the buffer is offered, so the zero from the initialiser still ends a name
  // that was cut.
  if (gethostname(Buffer, sizeof(Buffer) - 1) != 0) return {};
  return Buffer;
}

std::string GetUserNameText() {
  long Suggested = sysconf(_SC_GETPW_R_SIZE_MAX);
  // sysconf answers -1 when it has no limit to suggest; 16384 bytes are used then.
  std::vector<char> Buffer(Suggested > 0 ? static_cast<size_t>(Suggested) : 16384);
  passwd Entry{};
  passwd* Found = nullptr;
  // A user without an entry gives result 0 with Found null, so both are tested. The name points
  // into Buffer, which must live until the text is copied.
  if (getpwuid_r(geteuid(), &Entry, Buffer.data(), Buffer.size(), &Found) != 0 || !Found) return {};
  return Found->pw_name ? Found->pw_name : "";
}

std::string GetWindowsDirText() { return {}; }

std::string GetExecutablePath() {
  std::vector<char> Buffer(4096);
  // readlink writes no terminating zero; only Length tells where the path ends.
  const ssize_t Length = readlink("/proc/self/exe", Buffer.data(), Buffer.size());
  // A path that fills the whole buffer may have been cut: better none than a wrong one.
  if (Length <= 0 || static_cast<size_t>(Length) >= Buffer.size()) return {};
  return std::string(Buffer.data(), static_cast<size_t>(Length));
}

std::string GetTempDirText() {
  const char* TmpDir = std::getenv("TMPDIR");
  return TmpDir && *TmpDir ? TmpDir : "/tmp";
}

// The process's umask narrows the mode: with 022 the directory gets 0755.
bool CreateSingleDirectory(const std::string& APath) { return mkdir(APath.c_str(), 0777) == 0; }

std::vector<std::string> GetLocalIPv4Addresses() {
  std::vector<std::string> Addresses;
  ifaddrs* List = nullptr;
  if (getifaddrs(&List) != 0) return Addresses;
  for (const ifaddrs* Entry = List; Entry; Entry = Entry->ifa_next) {
    // An interface may be listed without an address, and one with several addresses has an entry
    // for each.
    if (!Entry->ifa_addr || Entry->ifa_addr->sa_family != AF_INET) continue;
    if (!(Entry->ifa_flags & IFF_UP) || (Entry->ifa_flags & IFF_LOOPBACK)) continue;
    // 127.0.0.0/8 is loopback on whichever interface it stands.
    if ((ntohl(reinterpret_cast<const sockaddr_in*>(Entry->ifa_addr)->sin_addr.s_addr) >> 24) == 127) continue;
    char Text[INET_ADDRSTRLEN];
    const auto* Address = reinterpret_cast<const sockaddr_in*>(Entry->ifa_addr);
    if (!inet_ntop(AF_INET, &Address->sin_addr, Text, sizeof Text)) continue;
    if (std::find(Addresses.begin(), Addresses.end(), Text) == Addresses.end()) Addresses.emplace_back(Text);
  }
  freeifaddrs(List);
  return Addresses;
}

long CurrentProcessId() { return static_cast<long>(getpid()); }
