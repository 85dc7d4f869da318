// The helpers of test_support.h written once for every system: temporary folders, files,
// fixtures, the HTTP client over a TClientConnection, and waiting. test_support_linux.cpp
// and test_support_windows.cpp hold the processes and sockets.
#include "test_support.h"

#include <unistd.h>

#include <algorithm>
#include <fstream>
#include <random>
#include <sstream>
#include <stdexcept>
#include <thread>

namespace fs = std::filesystem;

TTempDir::TTempDir() {
  std::random_device Random;
  // The process id keeps test programs running side by side apart, and the random number the
  // folders of one program.
  FPath = fs::temp_directory_path() / ("zivazu-test-" + std::to_string(getpid()) + "-" + std::to_string(Random()));
  fs::create_directories(FPath);
}

TTempDir::~TTempDir() {
  std::error_code Ignored;
  // Rights come first, because entries cannot be removed from a folder its owner may not write to.
  // Both calls take an error code, since an exception leaving a destructor would end the program.
  fs::permissions(FPath, fs::perms::owner_all, fs::perm_options::add, Ignored);
  fs::remove_all(FPath, Ignored);
}

fs::path TTempDir::Write(const std::string& AName, std::string_view AContent) const {
  const fs::path Target = FPath / AName;
  fs::create_directories(Target.parent_path());
  WriteFileBytes(Target, AContent);
  return Target;
}

// A file that cannot be opened gives "", just as an empty one does, so a caller that must tell
// them apart has to check for the file itself.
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
  // Without the blank line that ends the head, the reply goes back empty with Complete false, even
  // if some headers had arrived.
  if (HeadEnd == std::string::npos) return Reply;
  std::istringstream Head(ARaw.substr(0, HeadEnd));
  std::string Line;
  std::getline(Head, Line);
  if (!Line.empty() && Line.back() == '\r') Line.pop_back();
  Reply.StatusLine = Line;
  while (std::getline(Head, Line)) {
    // getline cuts at the line feed and leaves the carriage return. The last header line has none,
    // because the search above cut it off together with the blank line.
    if (!Line.empty() && Line.back() == '\r') Line.pop_back();
    const size_t Colon = Line.find(':');
    if (Colon == std::string::npos) continue;
    std::string Name = Line.substr(0, Colon);
    // The parameter is unsigned because tolower is undefined for negative values other than EOF,
    // which a plain char may hold.
    std::transform(Name.begin(), Name.end(), Name.begin(), [](unsigned char C) { return std::tolower(C); });
    size_t ValueStart = Line.find_first_not_of(' ', Colon + 1);
    // "Content-Length: 12" is stored as "content-length" with the value "12". A header that comes
    // twice keeps its last value.
    Reply.Headers[Name] = ValueStart == std::string::npos ? "" : Line.substr(ValueStart);
  }
  // Skips the four bytes of the blank line's break. The body is kept as received, so a chunked one
  // still has its chunk sizes in it.
  Reply.Body = ARaw.substr(HeadEnd + 4);
  Reply.Complete = true;
  return Reply;
}

std::string NativePath(std::string APath) {
  for (size_t I = 0; I < APath.size(); ++I) {
    // Together with the loop's own step this passes over both slashes. With a backslash as
    // separator "a//b/c" becomes "a//b\c": only the pair is kept, and what follows it is still
    // converted.
    if (APath.compare(I, 2, "//") == 0) {
      ++I;  // a comment of a settings line stays one
    } else if (APath[I] == '/') {
      APath[I] = static_cast<char>(fs::path::preferred_separator);
    }
  }
  return APath;
}

std::string HttpGetRequest(const std::string& ATarget) {
  // Asking the server to close gives the reader its end: Download reads until the connection
  // closes or nothing comes in time.
  return "GET " + ATarget + " HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\n\r\n";
}

THttpReply HttpGet(uint16_t APort, const std::string& ATarget) {
  return ParseHttpReply(HttpExchange(APort, HttpGetRequest(ATarget)));
}

TDownload Download(uint16_t APort, const std::string& ATarget, int ATimeoutMs) {
  TClientConnection Connection(APort);
  Connection.Send(HttpGetRequest(ATarget));
  TDownload Result;
  std::string Head;
  for (;;) {
    const std::string Piece = Connection.ReadSome(ATimeoutMs);
    // An empty piece means either a timeout or a close; Closed() tells them apart after the loop.
    if (Piece.empty()) break;
    // A status line that is set marks the head as done, so from then on pieces are only counted
    // and a large body takes no memory.
    if (!Result.StatusLine.empty()) {
      Result.BodyBytes += Piece.size();
      continue;
    }
    Head += Piece;
    // The blank line may be split between two pieces, so the search runs over all that was
    // gathered so far.
    if (Head.find("\r\n\r\n") == std::string::npos) continue;
    THttpReply Reply = ParseHttpReply(Head);
    Result.StatusLine = Reply.StatusLine;
    const std::string& Length = Reply.Headers["content-length"];
    // Looking up a missing header gives an empty string, which stoull would throw on, so it counts
    // as 0.
    Result.ContentLength = Length.empty() ? 0 : std::stoull(Length);
    // The piece that completed the head may already carry the start of the body; the branch above
    // counts later pieces only.
    Result.BodyBytes = Reply.Body.size();
    Head.clear();
  }
  Result.Closed = Connection.Closed();
  return Result;
}

namespace {

TSlowRead ReadSlowlyUntil(TClientConnection& AClient, size_t AChunk, std::chrono::milliseconds AInterval,
                          std::chrono::steady_clock::time_point ADeadline, const std::atomic<bool>* AStop) {
  using namespace std::chrono_literals;
  TSlowRead Result;
  // Each caller uses one of the two ends: the timed one passes no flag, and the one with a flag
  // passes the latest possible time as deadline.
  auto Over = [&] { return (AStop && *AStop) || std::chrono::steady_clock::now() >= ADeadline; };
  while (!Over()) {
    size_t Taken = 0;
    while (Taken < AChunk) {
      // One read may bring less than asked, so reading goes on until the chunk is full or a second
      // passes without data. Asking just for the rest keeps a round from taking more than AChunk.
      const std::string Piece = AClient.ReadSome(1000, AChunk - Taken);
      if (Piece.empty()) break;
      Taken += Piece.size();
    }
    // Counted before the check for a close, so the bytes that came just before it are included.
    Result.Bytes += Taken;
    Result.Closed = AClient.Closed();
    if (Result.Closed) break;
    // In short steps, so that a stop is seen soon.
    const auto Next = std::chrono::steady_clock::now() + AInterval;
    for (auto Now = std::chrono::steady_clock::now(); Now < Next && !Over(); Now = std::chrono::steady_clock::now()) {
      // An interval of 250 ms is slept as about 100, 100 and 50 ms. The type is named because the
      // two arguments of min may be different duration types.
      std::this_thread::sleep_for(std::min<std::chrono::steady_clock::duration>(Next - Now, 100ms));
    }
  }
  return Result;
}

}  // namespace

TSlowRead ReadSlowly(TClientConnection& AClient, size_t AChunk, std::chrono::milliseconds AInterval,
                     std::chrono::milliseconds ATimeout) {
  return ReadSlowlyUntil(AClient, AChunk, AInterval, std::chrono::steady_clock::now() + ATimeout, nullptr);
}

TSlowRead ReadSlowly(TClientConnection& AClient, size_t AChunk, std::chrono::milliseconds AInterval,
                     const std::atomic<bool>& AStop) {
  return ReadSlowlyUntil(AClient, AChunk, AInterval, std::chrono::steady_clock::time_point::max(), &AStop);
}

uint16_t PortOf(const std::string& AAddress) {
  const size_t Colon = AAddress.rfind(':');
  if (Colon == std::string::npos) return 0;
  try {
    return static_cast<uint16_t>(std::stoul(AAddress.substr(Colon + 1)));
  } catch (...) {
    return 0;
  }
}

uint16_t LoopbackPortOf(const std::string& ALine) {
  return ALine.rfind("http://127.0.0.1:", 0) == 0 ? PortOf(ALine) : 0;
}

bool WaitUntil(const std::function<bool()>& ACondition, std::chrono::milliseconds ATimeout) {
  const auto Deadline = std::chrono::steady_clock::now() + ATimeout;
  while (!ACondition()) {
    // Asked once more after the deadline, as the condition may have come true since the loop last
    // asked.
    if (std::chrono::steady_clock::now() >= Deadline) return ACondition();
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return true;
}

std::string THeadlessCopy::ErrorFileText() const { return ReadFileBytes(FErrorFile); }

std::string THeadlessCopy::OutputLine(int ATimeoutMs) {
  const auto Deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(ATimeoutMs);
  // A line left over from an earlier read is answered at once, without reading or waiting.
  while (FOutText.find('\n') == std::string::npos) {
    const auto Left = std::chrono::duration_cast<std::chrono::milliseconds>(Deadline - std::chrono::steady_clock::now());
    // Each read gets only what is left of the one deadline, so output that trickles in without a
    // line break cannot stretch the wait.
    if (Left.count() <= 0 || !ReadOutput(FOutText, static_cast<int>(Left.count()))) break;
  }
  const size_t End = FOutText.find('\n');
  // A line still without its break stays in FOutText, and a later call can complete it.
  if (End == std::string::npos) return "";
  std::string Line = FOutText.substr(0, End);
  // Only this line and its break are removed; whatever was read after it waits for the next call.
  FOutText.erase(0, End + 1);
  if (!Line.empty() && Line.back() == '\r') Line.pop_back();
  return Line;
}
