// The helpers of test_support.h that need no system calls of their own: temporary folders,
// files, fixtures and the parsing of HTTP replies. test_support.cpp (POSIX) and
// test_support_windows.cpp hold the processes and sockets.
#include "test_support.h"

#include <unistd.h>

#include <algorithm>
#include <fstream>
#include <random>
#include <sstream>
#include <stdexcept>

namespace fs = std::filesystem;

TTempDir::TTempDir() {
  std::random_device Random;
  // The process id and a random number keep the folders of test programs that run at the same time
  // apart.
  FPath = fs::temp_directory_path() / ("zivazu-test-" + std::to_string(getpid()) + "-" + std::to_string(Random()));
  fs::create_directories(FPath);
}

TTempDir::~TTempDir() {
  std::error_code Ignored;
  // Gives the owner's rights on the folder back first, as without them remove_all could not list
  // or empty it. Both calls report into Ignored instead of throwing from a destructor.
  fs::permissions(FPath, fs::perms::owner_all, fs::perm_options::add, Ignored);
  fs::remove_all(FPath, Ignored);
}

fs::path TTempDir::Write(const std::string& AName, std::string_view AContent) const {
  const fs::path Target = FPath / AName;
  // AName may name folders: for "a/b.txt" the folder "a" is made first, since opening a stream
  // creates none.
  fs::create_directories(Target.parent_path());
  WriteFileBytes(Target, AContent);
  return Target;
}

// Binary mode keeps line ends as they are. A file that cannot be opened reads as an empty string.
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

THttpReply ParseHttpReply(const std::string& ARaw) {
  THttpReply Reply;
  const size_t HeadEnd = ARaw.find("\r\n\r\n");
  // Without the empty line that ends the headers the reply stays blank, with Complete false.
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
    // Lower-cased names let a test look a header up however the server spells it; a repeated
    // header keeps its last value.
    std::transform(Name.begin(), Name.end(), Name.begin(), [](unsigned char C) { return std::tolower(C); });
    size_t ValueStart = Line.find_first_not_of(' ', Colon + 1);
    Reply.Headers[Name] = ValueStart == std::string::npos ? "" : Line.substr(ValueStart);
  }
  Reply.Body = ARaw.substr(HeadEnd + 4);
  Reply.Complete = true;
  return Reply;
}

std::string NativePath(std::string APath) {
  for (size_t I = 0; I < APath.size(); ++I) {
    // Steps over both slashes, one here and one in the loop: on Windows "x//a/b" becomes "x//a\b".
    if (APath.compare(I, 2, "//") == 0) {
      ++I;  // a comment of a settings line stays one
    } else if (APath[I] == '/') {
      APath[I] = static_cast<char>(fs::path::preferred_separator);
    }
  }
  return APath;
}

// "Connection: close" asks the server to close after its answer, which ends the reading in
// HttpExchange before the timeout.
THttpReply HttpGet(uint16_t APort, const std::string& ATarget) {
  return ParseHttpReply(
      HttpExchange(APort, "GET " + ATarget + " HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\n\r\n"));
}

std::string THeadlessCopy::ErrorFileText() const { return ReadFileBytes(FErrorFile); }
