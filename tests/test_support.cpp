#include "test_support.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <spawn.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <stdexcept>

extern char** environ;

namespace fs = std::filesystem;

int StartHeadlessCopy(const TTempDir& AFolder, std::string_view ASettings, int AOutFd, int AErrFd,
                      const std::vector<std::string>& AArguments, const std::vector<std::string>& AEnvironment) {
  const fs::path Exe = AFolder.Path() / "zivazu";
  fs::copy_file(fs::path(ZIVAZU_BIN_DIR) / "zivazu", Exe);
  if (!ASettings.empty()) AFolder.Write("zivazu.ini", ASettings);
  posix_spawn_file_actions_t Actions;
  posix_spawn_file_actions_init(&Actions);
  posix_spawn_file_actions_adddup2(&Actions, AOutFd, 1);
  posix_spawn_file_actions_adddup2(&Actions, AErrFd, 2);
  const std::string Path = Exe.string();
  std::vector<char*> Argv{const_cast<char*>(Path.c_str())};
  for (const std::string& Argument : AArguments) Argv.push_back(const_cast<char*>(Argument.c_str()));
  Argv.push_back(nullptr);
  std::vector<char*> Envp;
  // An added entry replaces one of the same name.
  auto Replaced = [&](std::string_view AEntry) {
    return std::any_of(AEnvironment.begin(), AEnvironment.end(), [&](const std::string& AAdded) {
      return AEntry.substr(0, AEntry.find('=') + 1) == AAdded.substr(0, AAdded.find('=') + 1);
    });
  };
  for (char** Entry = environ; *Entry; ++Entry) {
    if (!Replaced(*Entry)) Envp.push_back(*Entry);
  }
  for (const std::string& Entry : AEnvironment) Envp.push_back(const_cast<char*>(Entry.c_str()));
  Envp.push_back(nullptr);
  pid_t Pid = -1;
  const int Result = posix_spawn(&Pid, Path.c_str(), &Actions, nullptr, Argv.data(), Envp.data());
  posix_spawn_file_actions_destroy(&Actions);
  if (Result != 0) throw std::runtime_error("cannot start " + Path);
  return Pid;
}

std::string HttpExchange(uint16_t APort, std::string_view ARequest, int ATimeoutMs) {
  TClientConnection Connection(APort);
  Connection.Send(ARequest);
  return Connection.ReadAll(ATimeoutMs);
}

TClientConnection::TClientConnection(uint16_t APort) {
  FSocket = socket(AF_INET, SOCK_STREAM, 0);
  if (FSocket < 0) throw std::runtime_error("socket failed");
  sockaddr_in Address{};
  Address.sin_family = AF_INET;
  Address.sin_port = htons(APort);
  Address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (connect(FSocket, reinterpret_cast<sockaddr*>(&Address), sizeof Address) != 0) {
    close(FSocket);
    throw std::runtime_error("connect failed");
  }
}

TClientConnection::~TClientConnection() { close(FSocket); }

void TClientConnection::Send(std::string_view AData) {
  size_t Sent = 0;
  while (Sent < AData.size()) {
    const ssize_t Count = send(FSocket, AData.data() + Sent, AData.size() - Sent, MSG_NOSIGNAL);
    if (Count <= 0) break;
    Sent += static_cast<size_t>(Count);
  }
}

std::string TClientConnection::ReadAll(int ATimeoutMs) {
  std::string Reply;
  char Buffer[65536];
  pollfd Poll{FSocket, POLLIN, 0};
  while (poll(&Poll, 1, ATimeoutMs) > 0) {
    const ssize_t Count = recv(FSocket, Buffer, sizeof Buffer, 0);
    if (Count <= 0) {
      FClosed = true;
      break;
    }
    Reply.append(Buffer, static_cast<size_t>(Count));
  }
  return Reply;
}

std::string TClientConnection::ReadSome(int ATimeoutMs) {
  char Buffer[65536];
  pollfd Poll{FSocket, POLLIN, 0};
  if (poll(&Poll, 1, ATimeoutMs) <= 0) return {};
  const ssize_t Count = recv(FSocket, Buffer, sizeof Buffer, 0);
  if (Count <= 0) {
    FClosed = true;
    return {};
  }
  return std::string(Buffer, static_cast<size_t>(Count));
}

TTempDirOverride::TTempDirOverride(const std::string& APath) {
  const char* Old = std::getenv("TMPDIR");
  FHadValue = Old != nullptr;
  if (Old) FOldValue = Old;
  setenv("TMPDIR", APath.c_str(), 1);
}

TTempDirOverride::~TTempDirOverride() { FHadValue ? setenv("TMPDIR", FOldValue.c_str(), 1) : unsetenv("TMPDIR"); }

std::string RunningExecutablePath() { return fs::canonical("/proc/self/exe").string(); }

bool SystemHasPermissionBits() { return true; }

bool RunningOnWindows() { return false; }
bool RunningUnderWine() { return false; }
