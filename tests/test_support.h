// Helpers shared by the test programs: temporary folders, files, and a raw HTTP client.
#pragma once

#include <cstdint>
#include <filesystem>
#include <map>
#include <string>
#include <string_view>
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

// Copies the built executable into AFolder beside a zivazu.ini holding ASettings (none when
// ASettings is empty) and starts
// the copy with AArguments, its standard output and error going to AOutFd and AErrFd, with
// AEnvironment ("NAME=value") added to this process's environment. Answers the process id;
// throws when it cannot start.
int StartHeadlessCopy(const TTempDir& AFolder, std::string_view ASettings, int AOutFd, int AErrFd,
                      const std::vector<std::string>& AArguments = {"--headless"},
                      const std::vector<std::string>& AEnvironment = {});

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

// Whether the tests run as a Windows program, and whether under Wine.
bool RunningOnWindows();
bool RunningUnderWine();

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
  explicit TClientConnection(uint16_t APort);
  ~TClientConnection();
  TClientConnection(const TClientConnection&) = delete;
  TClientConnection& operator=(const TClientConnection&) = delete;
  void Send(std::string_view AData);
  // Everything received until the server closed the connection, or until ATimeoutMs
  // passed without data (then Closed() stays false).
  std::string ReadAll(int ATimeoutMs = 5000);
  // What one read brings within ATimeoutMs ("" when nothing came or the server closed).
  std::string ReadSome(int ATimeoutMs = 5000);
  bool Closed() const { return FClosed; }

 private:
  int FSocket = -1;
  bool FClosed = false;
};

struct THttpReply {
  std::string StatusLine;
  std::map<std::string, std::string> Headers;  // names lower-cased
  std::string Body;
  bool Complete = false;  // a status line and headers were received
};
THttpReply ParseHttpReply(const std::string& ARaw);
// A GET of ATarget with "Connection: close", parsed.
THttpReply HttpGet(uint16_t APort, const std::string& ATarget);
