// The Linux side of test_support.h: processes, descriptors and sockets.
#include "test_support.h"

#include <cerrno>

#include <arpa/inet.h>
#include <ifaddrs.h>
#include <net/if.h>
#include <netinet/in.h>
#include <poll.h>
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <stdexcept>

// Starts a copy of the program as a child process with its output in pipes or a file, and gives
// tests what they need around it: TCP exchanges over loopback, port probes, file permissions and a
// temporary TMPDIR. The child's life runs through THeadlessCopy::Running(), which alone reaps it
// and sets FEnded and FExitCode; waiting, killing and the signal guards rest on that flag. Start()
// stores the read ends of the pipes in FOut and FErr, which ReadWithin() drains. Starting and
// connecting throw on failure, while reads and probes answer with false, -1 or an empty result.
extern char** environ;

namespace fs = std::filesystem;

THeadlessCopy::THeadlessCopy(const TTempDir& AFolder, std::string_view ASettings,
                             const std::vector<std::string>& AArguments, TErrorOutput AErrorOutput)
    : FErrorFile((AFolder.Path() / "stderr.txt").string()) {
  const fs::path Exe = AFolder.Path() / "zivazu";
  // A copy of an earlier start in the same folder may still count as running for a moment
  // after it was reaped (the file is then busy for writing): the new copy is renamed over it.
  const fs::path Fresh = AFolder.Path() / "zivazu.new";
  fs::copy_file(fs::path(ZIVAZU_BIN_DIR) / "zivazu", Fresh, fs::copy_options::overwrite_existing);
  fs::rename(Fresh, Exe);
  // With empty settings nothing is written, so a zivazu.ini already in the folder stays in force.
  if (!ASettings.empty()) AFolder.Write("zivazu.ini", ASettings);
  Start(Exe.string(), AArguments, AErrorOutput);
}

void THeadlessCopy::Start(const std::string& AExe, const std::vector<std::string>& AArguments,
                          TErrorOutput AErrorOutput) {
  int Out[2], Err[2];
  // O_CLOEXEC keeps these descriptors out of the child; the duplicates made below as 1 and 2 do
  // not carry the flag and survive the exec.
  if (pipe2(Out, O_CLOEXEC) != 0) throw std::runtime_error("pipe failed");
  if (AErrorOutput == TErrorOutput::File) {
    // No pipe in this mode: the -1 ends up in FErr and makes ReadError() return false at once.
    // O_TRUNC gives each start an empty file.
    Err[0] = -1;
    Err[1] = open(FErrorFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  } else if (pipe2(Err, O_CLOEXEC) != 0) {
    Err[0] = Err[1] = -1;
  }
  FOut = Out[0];
  FErr = Err[0];
  if (Err[1] < 0) {
    close(Out[1]);
    throw std::runtime_error("cannot open standard error");
  }
  // The journal is announced by its device and inode; otherwise a JOURNAL_STREAM of the test
  // run itself must not reach the copy.
  std::string Journal = "JOURNAL_STREAM=";
  struct stat Status;
  // fstat on the pipe's write end yields the same pair the child sees on its descriptor 2. Device
  // 13 and inode 4711 give "JOURNAL_STREAM=13:4711"; in the other modes the value stays empty.
  if (AErrorOutput == TErrorOutput::Journal && fstat(Err[1], &Status) == 0) {
    Journal += std::to_string(Status.st_dev) + ":" + std::to_string(Status.st_ino);
  }
  posix_spawn_file_actions_t Actions;
  posix_spawn_file_actions_init(&Actions);
  posix_spawn_file_actions_adddup2(&Actions, Out[1], 1);
  posix_spawn_file_actions_adddup2(&Actions, Err[1], 2);
  // Argv and Envp only borrow pointers, so AExe, AArguments and Journal must stay unchanged until
  // posix_spawn has returned.
  std::vector<char*> Argv{const_cast<char*>(AExe.c_str())};
  for (const std::string& Argument : AArguments) Argv.push_back(const_cast<char*>(Argument.c_str()));
  Argv.push_back(nullptr);
  std::vector<char*> Envp;
  for (char** Entry = environ; *Entry; ++Entry) {
    // An inherited entry is dropped here, which leaves the one appended below as the only
    // JOURNAL_STREAM.
    if (std::string_view(*Entry).rfind("JOURNAL_STREAM=", 0) != 0) Envp.push_back(*Entry);
  }
  Envp.push_back(Journal.data());
  Envp.push_back(nullptr);
  pid_t Pid = -1;
  const int Result = posix_spawn(&Pid, AExe.c_str(), &Actions, nullptr, Argv.data(), Envp.data());
  posix_spawn_file_actions_destroy(&Actions);
  // The parent must give up its write ends, or the pipes would never report their end after the
  // child has gone.
  close(Out[1]);
  close(Err[1]);
  if (Result != 0) throw std::runtime_error("cannot start " + AExe);
  FProcess = Pid;
}

THeadlessCopy::~THeadlessCopy() {
  // Before the pipes are closed, so that the child is dead and reaped and leaves no zombie.
  Kill();
  close(static_cast<int>(FOut));
  if (FErr >= 0) close(static_cast<int>(FErr));
}

namespace {

// Waits once and reads once, so a call adds at most 4096 bytes to AText and callers repeat it to
// collect more. False stands for a timeout, the end of the pipe and an error alike.
bool ReadWithin(intptr_t AFd, std::string& AText, int ATimeoutMs) {
  if (AFd < 0) return false;
  pollfd Poll{static_cast<int>(AFd), POLLIN, 0};
  char Buffer[4096];
  if (poll(&Poll, 1, ATimeoutMs) <= 0) return false;
  const ssize_t Count = read(static_cast<int>(AFd), Buffer, sizeof Buffer);
  if (Count <= 0) return false;
  AText.append(Buffer, static_cast<size_t>(Count));
  return true;
}

}  // namespace

bool THeadlessCopy::ReadOutput(std::string& AText, int ATimeoutMs) { return ReadWithin(FOut, AText, ATimeoutMs); }
bool THeadlessCopy::ReadError(std::string& AText, int ATimeoutMs) { return ReadWithin(FErr, AText, ATimeoutMs); }

bool THeadlessCopy::Running() {
  if (FEnded) return false;
  int Status = 0;
  // With WNOHANG, waitpid gives 0 while the child runs and its id once it has ended. That second
  // answer also reaps it and comes only once, hence FEnded above.
  if (waitpid(static_cast<pid_t>(FProcess), &Status, WNOHANG) != static_cast<pid_t>(FProcess)) return true;
  FEnded = true;
  // A normal exit with 3 gives 3; an end by a signal follows the shell's convention, so SIGTERM
  // (15) gives 143 and SIGKILL (9) gives 137.
  FExitCode = WIFEXITED(Status) ? WEXITSTATUS(Status) : WIFSIGNALED(Status) ? 128 + WTERMSIG(Status) : -1;
  return false;
}

std::string THeadlessCopy::RequestStop() {
  // Once the child is reaped its id may belong to another process. A child that has ended but is
  // not yet reaped still holds the id, so the signal then does nothing.
  if (!FEnded) kill(static_cast<pid_t>(FProcess), SIGTERM);
  return "SIGTERM";
}

void THeadlessCopy::Kill() {
  if (FEnded) return;
  kill(static_cast<pid_t>(FProcess), SIGKILL);
  // SIGKILL takes effect a little later; the wait lets Running() reap the child and record the
  // exit code.
  WaitForExit(60000);
}

int THeadlessCopy::WaitForExit(int ATimeoutMs) {
  // Running() does the reaping inside the wait, so FExitCode is set by the time it is read. A wait
  // that runs out gives -1.
  return WaitUntil([this] { return !Running(); }, std::chrono::milliseconds(ATimeoutMs)) ? FExitCode : -1;
}

unsigned long THeadlessCopy::Id() const { return static_cast<unsigned long>(FProcess); }

int THeadlessCopy::OpenHandleCount() const {
  int Count = 0;
  std::error_code Error;
  // Each entry of the folder is one open descriptor of the child. The iterator's own descriptor
  // belongs to the test program and is not counted. Once the child is reaped the folder is gone
  // and the result is -1.
  for (fs::directory_iterator It("/proc/" + std::to_string(FProcess) + "/fd", Error), End; !Error && It != End;
       It.increment(Error)) {
    ++Count;
  }
  return Error ? -1 : Count;
}

int THeadlessCopy::OpenSocketCount() const {
  int Count = 0;
  std::error_code Error;
  for (fs::directory_iterator It("/proc/" + std::to_string(FProcess) + "/fd", Error), End; !Error && It != End;
       It.increment(Error)) {
    std::error_code LinkError;
    const fs::path Target = fs::read_symlink(It->path(), LinkError);
    // The link of a socket reads like "socket:[12345]", whatever its family. A descriptor closed
    // between the listing and this look has no link any more and is passed over.
    if (!LinkError && Target.string().starts_with("socket:")) ++Count;
  }
  return Error ? -1 : Count;
}

bool THeadlessCopy::SystemHasJournal() { return true; }

std::string HttpExchange(uint16_t APort, std::string_view ARequest, int ATimeoutMs) {
  TClientConnection Connection(APort);
  Connection.Send(ARequest);
  // The reply is complete when the server closes; if it keeps the connection open, this returns
  // after ATimeoutMs of silence.
  return Connection.ReadAll(ATimeoutMs);
}

TClientConnection::TClientConnection(uint16_t APort, int AReceiveBuffer) {
  FSocket = socket(AF_INET, SOCK_STREAM, 0);
  if (FSocket < 0) throw std::runtime_error("socket failed");
  // Before connecting: the window the client offers is fixed then.
  if (AReceiveBuffer > 0) setsockopt(FSocket, SOL_SOCKET, SO_RCVBUF, &AReceiveBuffer, sizeof AReceiveBuffer);
  sockaddr_in Address{};
  Address.sin_family = AF_INET;
  Address.sin_port = htons(APort);
  Address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (connect(FSocket, reinterpret_cast<sockaddr*>(&Address), sizeof Address) != 0) {
    // The destructor does not run for a constructor that throws, so the socket is closed here.
    close(FSocket);
    throw std::runtime_error("connect failed");
  }
}

TClientConnection::~TClientConnection() {
  if (FSocket >= 0) close(FSocket);
}

void TClientConnection::Reset() {
  // Lingering for zero seconds makes close() drop unsent data and send a reset instead of an
  // orderly end.
  const linger Now{1, 0};
  setsockopt(FSocket, SOL_SOCKET, SO_LINGER, &Now, sizeof Now);
  close(FSocket);
  // Keeps the destructor from closing a number that may by then belong to another descriptor.
  FSocket = -1;
}

void TClientConnection::Send(std::string_view AData) {
  size_t Sent = 0;
  while (Sent < AData.size()) {
    // send() may take only part of the data, so the loop goes on from Sent. Without MSG_NOSIGNAL,
    // a peer that has closed would end the test program with SIGPIPE.
    const ssize_t Count = send(FSocket, AData.data() + Sent, AData.size() - Sent, MSG_NOSIGNAL);
    if (Count <= 0) break;
    Sent += static_cast<size_t>(Count);
  }
}

std::string TClientConnection::ReadAll(int ATimeoutMs) {
  std::string Reply;
  char Buffer[65536];
  pollfd Poll{FSocket, POLLIN, 0};
  // The time limit starts again for each piece, so it bounds the silence and not the whole reply.
  // On a timeout FClosed is left alone, which tells it from a close.
  while (poll(&Poll, 1, ATimeoutMs) > 0) {
    const ssize_t Count = recv(FSocket, Buffer, sizeof Buffer, 0);
    if (Count <= 0) {
      FClosed = true;
      FReset = Count < 0 && errno == ECONNRESET;
      break;
    }
    Reply.append(Buffer, static_cast<size_t>(Count));
  }
  return Reply;
}

std::string TClientConnection::ReadSome(int ATimeoutMs, size_t AMaxBytes) {
  char Buffer[65536];
  pollfd Poll{FSocket, POLLIN, 0};
  if (poll(&Poll, 1, ATimeoutMs) <= 0) return {};
  // With AMaxBytes at 10 and 25 bytes waiting, 15 stay in the socket for the next call.
  const ssize_t Count = recv(FSocket, Buffer, std::min(sizeof Buffer, AMaxBytes), 0);
  if (Count <= 0) {
    FClosed = true;
    FReset = Count < 0 && errno == ECONNRESET;
    return {};
  }
  return std::string(Buffer, static_cast<size_t>(Count));
}

TTempDirOverride::TTempDirOverride(const std::string& APath) {
  const char* Old = std::getenv("TMPDIR");
  FHadValue = Old != nullptr;
  // Copied before setenv, which may invalidate the pointer from getenv. FHadValue keeps an empty
  // value apart from a missing one.
  if (Old) FOldValue = Old;
  setenv("TMPDIR", APath.c_str(), 1);
}

TTempDirOverride::~TTempDirOverride() { FHadValue ? setenv("TMPDIR", FOldValue.c_str(), 1) : unsetenv("TMPDIR"); }

std::string RunningExecutablePath() { return fs::canonical("/proc/self/exe").string(); }

bool SystemHasPermissionBits() { return true; }

bool MakeOwnerOnly(const std::filesystem::path& APath) {
  namespace fs = std::filesystem;
  std::error_code Error;
  const bool Folder = fs::is_directory(APath, Error);
  // Replaces the bits: 0700 for a folder, which needs execute to be entered, and 0600 for a file.
  // This call sets Error anew, so a missing path still ends in false.
  fs::permissions(APath, Folder ? fs::perms::owner_all : fs::perms::owner_read | fs::perms::owner_write, Error);
  return !Error;
}

bool OpenToEveryone(const std::filesystem::path& APath) {
  namespace fs = std::filesystem;
  std::error_code Error;
  const bool Folder = fs::is_directory(APath, Error);
  fs::perms Added = fs::perms::group_read | fs::perms::others_read;
  if (Folder) Added |= fs::perms::group_exec | fs::perms::others_exec;
  // Adds to the bits already there: a file at 0600 becomes 0644, a folder at 0700 becomes 0755.
  fs::permissions(APath, Added, fs::perm_options::add, Error);
  return !Error;
}

std::error_code SystemErrorCode(std::errc ACondition) {
  // On Linux the values of std::errc are the errno numbers themselves, so a cast is enough.
  return std::error_code(static_cast<int>(ACondition), std::system_category());
}

bool RunningOnWindows() { return false; }
bool RunningUnderWine() { return false; }

namespace {

sockaddr_in LoopbackAddress(uint16_t APort) {
  sockaddr_in Address{};
  Address.sin_family = AF_INET;
  Address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  Address.sin_port = htons(APort);
  return Address;
}

}  // namespace

uint16_t FreePort() {
  const int Socket = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in Address = LoopbackAddress(0);
  socklen_t Length = sizeof Address;
  bind(Socket, reinterpret_cast<sockaddr*>(&Address), sizeof Address);
  // Binding to port 0 lets the kernel choose; getsockname reads the choice back. The port is free
  // again on return, so nothing reserves it for the caller.
  getsockname(Socket, reinterpret_cast<sockaddr*>(&Address), &Length);
  close(Socket);
  return ntohs(Address.sin_port);
}

bool CanBind(uint16_t APort) {
  const int Socket = socket(AF_INET, SOCK_STREAM, 0);
  // SO_REUSEADDR is not set, so a port with connections still in TIME_WAIT counts as taken too.
  sockaddr_in Address = LoopbackAddress(APort);
  const bool Bound = bind(Socket, reinterpret_cast<sockaddr*>(&Address), sizeof Address) == 0;
  close(Socket);
  return Bound;
}

bool Connects(const std::string& AAddress, uint16_t APort) {
  const int Socket = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in Address = LoopbackAddress(APort);
  // Replaces the loopback address; only the family and port are kept from the helper.
  inet_pton(AF_INET, AAddress.c_str(), &Address.sin_addr);
  const bool Connected = connect(Socket, reinterpret_cast<sockaddr*>(&Address), sizeof Address) == 0;
  close(Socket);
  return Connected;
}

TTakenPort::TTakenPort() {
  const int Socket = socket(AF_INET, SOCK_STREAM, 0);
  FSocket = Socket;
  sockaddr_in Address = LoopbackAddress(0);
  socklen_t Length = sizeof Address;
  // Listening without ever accepting is enough to keep the port occupied until the destructor
  // closes the socket.
  if (bind(Socket, reinterpret_cast<sockaddr*>(&Address), sizeof Address) != 0 || listen(Socket, 1) != 0) {
    close(Socket);
    throw std::runtime_error("cannot listen");
  }
  getsockname(Socket, reinterpret_cast<sockaddr*>(&Address), &Length);
  Port = ntohs(Address.sin_port);
}

TTakenPort::~TTakenPort() { close(static_cast<int>(FSocket)); }

std::vector<std::string> MachineIPv4Addresses() {
  std::vector<std::string> Addresses;
  ifaddrs* List = nullptr;
  if (getifaddrs(&List) != 0) return Addresses;
  for (const ifaddrs* Entry = List; Entry; Entry = Entry->ifa_next) {
    // An interface without an address has a null ifa_addr, so that test must come first.
    if (!Entry->ifa_addr || Entry->ifa_addr->sa_family != AF_INET || !(Entry->ifa_flags & IFF_UP)) continue;
    char Text[INET_ADDRSTRLEN];
    inet_ntop(AF_INET, &reinterpret_cast<const sockaddr_in*>(Entry->ifa_addr)->sin_addr, Text, sizeof Text);
    if (std::string(Text).rfind("127.", 0) != 0) Addresses.push_back(Text);
  }
  freeifaddrs(List);
  return Addresses;
}
