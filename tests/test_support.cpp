#include "test_support.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <spawn.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <fstream>
#include <random>
#include <sstream>
#include <stdexcept>

extern char** environ;

namespace fs = std::filesystem;

TTempDir::TTempDir() {
  std::random_device Random;
  FPath = fs::temp_directory_path() / ("zivazu-test-" + std::to_string(getpid()) + "-" + std::to_string(Random()));
  fs::create_directories(FPath);
}

TTempDir::~TTempDir() {
  std::error_code Ignored;
  fs::permissions(FPath, fs::perms::owner_all, fs::perm_options::add, Ignored);
  fs::remove_all(FPath, Ignored);
}

fs::path TTempDir::Write(const std::string& AName, std::string_view AContent) const {
  const fs::path Target = FPath / AName;
  fs::create_directories(Target.parent_path());
  WriteFileBytes(Target, AContent);
  return Target;
}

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

std::string ReadFileBytes(const fs::path& APath) {
  std::ifstream Stream(APath, std::ios::binary);
  std::ostringstream Content;
  Content << Stream.rdbuf();
  return Content.str();
}

void WriteFileBytes(const fs::path& APath, std::string_view AContent) {
  std::ofstream Stream(APath, std::ios::binary | std::ios::trunc);
  Stream.write(AContent.data(), static_cast<std::streamsize>(AContent.size()));
  if (!Stream) throw std::runtime_error("cannot write " + APath.string());
}

std::string FixturePath(const std::string& ARelative) { return std::string(ZIVAZU_FIXTURES_DIR) + "/" + ARelative; }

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

THttpReply ParseHttpReply(const std::string& ARaw) {
  THttpReply Reply;
  const size_t HeadEnd = ARaw.find("\r\n\r\n");
  if (HeadEnd == std::string::npos) return Reply;
  std::istringstream Head(ARaw.substr(0, HeadEnd));
  std::string Line;
  std::getline(Head, Line);
  if (!Line.empty() && Line.back() == '\r') Line.pop_back();
  Reply.StatusLine = Line;
  while (std::getline(Head, Line)) {
    if (!Line.empty() && Line.back() == '\r') Line.pop_back();
    const size_t Colon = Line.find(':');
    if (Colon == std::string::npos) continue;
    std::string Name = Line.substr(0, Colon);
    std::transform(Name.begin(), Name.end(), Name.begin(), [](unsigned char C) { return std::tolower(C); });
    size_t ValueStart = Line.find_first_not_of(' ', Colon + 1);
    Reply.Headers[Name] = ValueStart == std::string::npos ? "" : Line.substr(ValueStart);
  }
  Reply.Body = ARaw.substr(HeadEnd + 4);
  Reply.Complete = true;
  return Reply;
}

THttpReply HttpGet(uint16_t APort, const std::string& ATarget) {
  return ParseHttpReply(
      HttpExchange(APort, "GET " + ATarget + " HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\n\r\n"));
}
