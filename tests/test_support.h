// Helpers shared by the test programs: temporary folders, files, a raw HTTP client, and
// waiting for what another thread or process does.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

// A fresh folder under the system's temporary directory, removed with everything in it.
class TTempDir {
 public:
  TTempDir();
  ~TTempDir();
  TTempDir(const TTempDir&) = delete;
  TTempDir& operator=(const TTempDir&) = delete;
  const std::filesystem::path& Path() const { return FPath; }
  // The folder's path with a trailing separator, as the program's directory settings hold it.
  std::string Dir() const { return FPath.string() + static_cast<char>(std::filesystem::path::preferred_separator); }
  // Writes AContent to the relative path AName, creating folders on the way; answers the path.
  std::filesystem::path Write(const std::string& AName, std::string_view AContent) const;

 private:
  std::filesystem::path FPath;
};

// Sets an environment variable (or removes it, for nullptr) while the object lives.
class TEnvironmentVariable {
 public:
  TEnvironmentVariable(const char* AName, const char* AValue) : FName(AName) {
    if (const char* Old = std::getenv(AName)) FOld = Old;
    FHad = std::getenv(AName) != nullptr;
    Set(AValue);
  }
  // Sets AValue, or with std::nullopt removes the variable.
  TEnvironmentVariable(const char* AName, const std::optional<std::string>& AValue)
      : TEnvironmentVariable(AName, AValue ? AValue->c_str() : nullptr) {}
  ~TEnvironmentVariable() { Set(FHad ? FOld.c_str() : nullptr); }
  TEnvironmentVariable(const TEnvironmentVariable&) = delete;
  TEnvironmentVariable& operator=(const TEnvironmentVariable&) = delete;

 private:
  void Set(const char* AValue) {
#ifdef _WIN32
    _putenv_s(FName.c_str(), AValue ? AValue : "");
#else
    if (AValue) {
      setenv(FName.c_str(), AValue, 1);
    } else {
      unsetenv(FName.c_str());
    }
#endif
  }
  std::string FName, FOld;
  bool FHad = false;
};

// The program's data folder below AFolder/data, as the system names it to the program.
class TProgramDataFolder {
 public:
  explicit TProgramDataFolder(const TTempDir& AFolder)
      : FRoot(AFolder.Path() / "data"),
#ifdef _WIN32
        FVariable("LOCALAPPDATA", FRoot.string().c_str()),
        FDir(FRoot / "ZIVAZU"),
#else
        FVariable("XDG_DATA_HOME", FRoot.string().c_str()),
        FState("STATE_DIRECTORY", nullptr),
        FDir(FRoot / "zivazu"),
#endif
        FCreated(std::filesystem::create_directories(FRoot)) {
  }
  std::filesystem::path File(const std::string& AName) const { return FDir / AName; }
  const std::filesystem::path& Dir() const { return FDir; }

 private:
  std::filesystem::path FRoot;
  TEnvironmentVariable FVariable;
#ifndef _WIN32
  TEnvironmentVariable FState;
#endif
  std::filesystem::path FDir;
  bool FCreated;
};

// Where a started copy's standard error goes.
enum class TErrorOutput {
  Pipe,     // a pipe, read with ReadError
  Journal,  // the same pipe, announced as the journal where the system has one (JOURNAL_STREAM)
  File,     // the file "stderr.txt" in the copy's folder, read with ErrorFileText
};

// A copy of the built executable in AFolder beside a zivazu.ini holding ASettings (none when
// ASettings is empty), started with AArguments; its standard output goes to a pipe. The
// same interface on every system: process ids, descriptors and handles stay inside.
// Throws when it cannot start; a copy still running when the object goes is killed.
class THeadlessCopy {
 public:
  THeadlessCopy(const TTempDir& AFolder, std::string_view ASettings,
                const std::vector<std::string>& AArguments = {"--headless"},
                TErrorOutput AErrorOutput = TErrorOutput::Pipe);
  ~THeadlessCopy();
  THeadlessCopy(const THeadlessCopy&) = delete;
  THeadlessCopy& operator=(const THeadlessCopy&) = delete;

  // Appends what one read of standard output (standard error) brings within ATimeoutMs;
  // false at its end or when nothing came in time.
  bool ReadOutput(std::string& AText, int ATimeoutMs);
  bool ReadError(std::string& AText, int ATimeoutMs);
  // The next line of standard output, without its line break; "" when none came within
  // ATimeoutMs. (Not to be mixed with ReadOutput, which reads past it.)
  std::string OutputLine(int ATimeoutMs = 10000);
  std::string ErrorFileText() const;

  bool Running();
  // Asks the copy to end the way the system asks a console program: SIGTERM on Linux,
  // Ctrl+Break on Windows (Ctrl+C under Wine, which sends no other console event).
  // Answers how the program names what it received.
  std::string RequestStop();
  void Kill();
  // The exit code once the copy ended within ATimeoutMs; 128 + signal when a signal ended
  // it; -1 when it did not end in time.
  int WaitForExit(int ATimeoutMs);
  // The system's process id.
  unsigned long Id() const;
  // Handles (Windows) or descriptors (Linux) the running copy holds; -1 when unknown.
  int OpenHandleCount() const;
  // Its TCP sockets: listeners and connections; -1 when unknown.
  int OpenSocketCount() const;

  // Whether standard error can be the journal on this system.
  static bool SystemHasJournal();

 private:
  void Start(const std::string& AExe, const std::vector<std::string>& AArguments, TErrorOutput AErrorOutput);
  std::string FErrorFile;
  std::string FOutText;  // what OutputLine read beyond its line
  // A process id (Linux) or handle (Windows), and the reading ends of the two pipes.
  intptr_t FProcess = -1;
  intptr_t FOut = -1, FErr = -1;
  bool FEnded = false;
  int FExitCode = -1;
};

// Sets the variable the system takes its temporary directory from (TMPDIR; on Windows TMP)
// to APath for the object's lifetime.
class TTempDirOverride {
 public:
  explicit TTempDirOverride(const std::string& APath);
  ~TTempDirOverride();
  TTempDirOverride(const TTempDirOverride&) = delete;
  TTempDirOverride& operator=(const TTempDirOverride&) = delete;

 private:
  bool FHadValue = false;
  std::string FOldValue;
};

// Whether files carry POSIX permission bits (not on Windows, where std::filesystem makes
// them up from the read-only attribute).
bool SystemHasPermissionBits();

// A file or folder reachable by its owner alone (Linux: the owner's permission bits; Windows:
// an access list of the running user's alone, nothing inherited), or also readable by
// everyone (Linux: read, and for a folder search, for group and others; Windows: an entry
// for everyone besides). False when it cannot be set.
bool MakeOwnerOnly(const std::filesystem::path& APath);
bool OpenToEveryone(const std::filesystem::path& APath);

// Whether the tests run as a Windows program, and whether under Wine.
bool RunningOnWindows();
bool RunningUnderWine();

// The code the system's socket calls report for ACondition, in the system category (on
// Windows the WSAE... codes; operation_not_permitted is ERROR_ACCESS_DENIED there).
std::error_code SystemErrorCode(std::errc ACondition);

// The running test program's full path, as the system names it.
std::string RunningExecutablePath();
// A path written with "/" in the system's separator ("/a/b" stays on Linux, is "\\a\\b" on
// Windows); "//", a comment in a settings line, stays.
std::string NativePath(std::string APath);

std::string ReadFileBytes(const std::filesystem::path& APath);
void WriteFileBytes(const std::filesystem::path& APath, std::string_view AContent);
std::string FixturePath(const std::string& ARelative);

// Sends ARequest as it stands to 127.0.0.1:APort and answers everything the server sent
// until it closed the connection (or ATimeoutMs passed without data).
std::string HttpExchange(uint16_t APort, std::string_view ARequest, int ATimeoutMs = 5000);

// A raw client connection to 127.0.0.1:APort, closed with the object.
class TClientConnection {
 public:
  // AReceiveBuffer: the size asked of the system for the client's receive buffer (0: the
  // system's default); a small one makes a slow reader hold the server's answer back soon.
  explicit TClientConnection(uint16_t APort, int AReceiveBuffer = 0);
  ~TClientConnection();
  TClientConnection(const TClientConnection&) = delete;
  TClientConnection& operator=(const TClientConnection&) = delete;
  void Send(std::string_view AData);
  // Everything received until the server closed the connection, or until ATimeoutMs
  // passed without data (then Closed() stays false).
  std::string ReadAll(int ATimeoutMs = 5000);
  // What one read of at most AMaxBytes brings within ATimeoutMs ("" when nothing came or
  // the server closed).
  std::string ReadSome(int ATimeoutMs = 5000, size_t AMaxBytes = 65536);
  // Ends the connection with a reset instead of an orderly close, as a client that crashes.
  void Reset();
  bool Closed() const { return FClosed; }
  // The server ended the connection with a reset (its last bytes may be lost), not a close.
  bool ResetByServer() const { return FReset; }

 private:
  int FSocket = -1;
  bool FClosed = false;
  bool FReset = false;
};

// A port of 127.0.0.1 no one listens on at the moment; whether APort can be bound there;
// whether a connection to AAddress:APort is accepted.
uint16_t FreePort();
bool CanBind(uint16_t APort);
bool Connects(const std::string& AAddress, uint16_t APort);

// A listening socket on a free port of 127.0.0.1, closed with the object.
class TTakenPort {
 public:
  TTakenPort();
  ~TTakenPort();
  TTakenPort(const TTakenPort&) = delete;
  TTakenPort& operator=(const TTakenPort&) = delete;
  uint16_t Port = 0;

 private:
  intptr_t FSocket = -1;
};

// The machine's IPv4 addresses of interfaces that are up, outside 127.0.0.0/8.
std::vector<std::string> MachineIPv4Addresses();

struct THttpReply {
  std::string StatusLine;
  std::map<std::string, std::string> Headers;  // names lower-cased
  std::string Body;
  bool Complete = false;  // a status line and headers were received
};
THttpReply ParseHttpReply(const std::string& ARaw);
// The request HttpGet and Download send: a GET of ATarget with "Connection: close".
std::string HttpGetRequest(const std::string& ATarget);
// A GET of ATarget, parsed.
THttpReply HttpGet(uint16_t APort, const std::string& ATarget);

// A GET whose body is counted, not kept.
struct TDownload {
  std::string StatusLine;  // empty: no whole head came
  uint64_t ContentLength = 0;
  uint64_t BodyBytes = 0;
  bool Closed = false;  // the server closed the connection (not a timeout)
};
TDownload Download(uint16_t APort, const std::string& ATarget, int ATimeoutMs = 10000);

// What a slow reader took: the bytes, and whether the server closed the connection.
struct TSlowRead {
  size_t Bytes = 0;
  bool Closed = false;
};
// Takes up to AChunk bytes every AInterval, as a client on a poor network does, until the
// server closes the connection, or ATimeout has passed, or AStop is set.
TSlowRead ReadSlowly(TClientConnection& AClient, size_t AChunk, std::chrono::milliseconds AInterval,
                     std::chrono::milliseconds ATimeout);
TSlowRead ReadSlowly(TClientConnection& AClient, size_t AChunk, std::chrono::milliseconds AInterval,
                     const std::atomic<bool>& AStop);

// The port of an address "scheme://host:port"; 0 when it names none.
uint16_t PortOf(const std::string& AAddress);
// The port of the line "http://127.0.0.1:port" a copy listening on 127.0.0.1 begins its
// standard output with; 0 for any other line.
uint16_t LoopbackPortOf(const std::string& ALine);

// Asks ACondition every 20 ms until it holds or ATimeout has passed; answers its last value.
bool WaitUntil(const std::function<bool()>& ACondition, std::chrono::milliseconds ATimeout);

// Counts down to an event that other threads report: the test waits for it rather than for
// a time that is usually enough. Shared with a thread that may outlive the test through a
// std::shared_ptr.
class TLatch {
 public:
  explicit TLatch(int ACount) : FLeft(ACount) {}
  void CountDown() {
    std::lock_guard Lock(FMutex);
    if (--FLeft <= 0) FReached.notify_all();
  }
  // Whether the count reached zero within ATimeout.
  bool WaitFor(std::chrono::milliseconds ATimeout) {
    std::unique_lock Lock(FMutex);
    return FReached.wait_for(Lock, ATimeout, [this] { return FLeft <= 0; });
  }

 private:
  std::mutex FMutex;
  std::condition_variable FReached;
  int FLeft;
};
