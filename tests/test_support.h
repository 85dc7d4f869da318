// Helpers shared by the test programs: temporary folders, files, and a raw HTTP client.
#pragma once

#include <cstdint>
#include <filesystem>
#include <map>
#include <string>
#include <string_view>

// A fresh folder under the system's temporary directory, removed with everything in it.
class TTempDir {
 public:
  TTempDir();
  ~TTempDir();
  TTempDir(const TTempDir&) = delete;
  TTempDir& operator=(const TTempDir&) = delete;
  const std::filesystem::path& Path() const { return FPath; }
  // The folder's path with a trailing "/", as the program's directory settings hold it.
  std::string Dir() const { return FPath.string() + "/"; }
  // Writes AContent to the relative path AName, creating folders on the way; answers the path.
  std::filesystem::path Write(const std::string& AName, std::string_view AContent) const;

 private:
  std::filesystem::path FPath;
};

std::string ReadFileBytes(const std::filesystem::path& APath);
void WriteFileBytes(const std::filesystem::path& APath, std::string_view AContent);
std::string FixturePath(const std::string& ARelative);

// Sends ARequest as it stands to 127.0.0.1:APort and answers everything the server sent
// until it closed the connection (or ATimeoutMs passed without data).
std::string HttpExchange(uint16_t APort, std::string_view ARequest, int ATimeoutMs = 5000);

struct THttpReply {
  std::string StatusLine;
  std::map<std::string, std::string> Headers;  // names lower-cased
  std::string Body;
  bool Complete = false;  // a status line and headers were received
};
THttpReply ParseHttpReply(const std::string& ARaw);
// A GET of ATarget with "Connection: close", parsed.
THttpReply HttpGet(uint16_t APort, const std::string& ATarget);
