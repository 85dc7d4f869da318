// Many requests in a row, one answer far larger than the server could hold, and large
// forms shown back: the server's descriptors and memory stay where they were.
#include <sys/resource.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <stdexcept>
#include <thread>
#include <vector>

#include "load_fixture.h"

namespace {

using namespace std::chrono_literals;

// The figures /proc gives about the server.
// A "kB" figure of /proc/<pid>/status, such as "VmRSS" or "VmHWM"; -1 when unreadable.
long StatusKb(const THeadlessServer& AServer, const std::string& AField) {
  std::ifstream Status("/proc/" + std::to_string(AServer.Id()) + "/status");
  std::string Name;
  long Value = 0;
  std::string Unit;
  while (Status >> Name) {
    if (Name == AField + ":" && Status >> Value >> Unit) return Value;
    Status.ignore(1 << 16, '\n');
  }
  return -1;
}

// Starts VmHWM afresh from the current resident size.
void ResetPeakResident(const THeadlessServer& AServer) {
  std::ofstream("/proc/" + std::to_string(AServer.Id()) + "/clear_refs") << "5";
}

// Caps the server's address space (RLIMIT_AS) while it runs.
void LimitAddressSpace(const THeadlessServer& AServer, uint64_t ABytes) {
  const rlimit Limit{ABytes, ABytes};
  if (prlimit(static_cast<pid_t>(AServer.Id()), RLIMIT_AS, &Limit, nullptr) != 0) throw std::runtime_error("prlimit failed");
}

class Endurance : public LoadServer {
 protected:
  void SetUp() override {
    Folder.Write("web/index.htm", LookupPage);
    Folder.Write("web/style.css", "body { color: black; }\n");
    WriteProductionData(Folder, "data");
    StartServer();
  }

  // The count once the connection just answered has been closed on the server's side too.
  int RestingFileCount() {
    std::this_thread::sleep_for(200ms);
    return Server->OpenFileCount();
  }
};

struct TRoute {
  std::string Target;
  std::string StatusLine;
  std::string Body;  // empty: not compared
};

// Every route of the server: page with a look-up, data file, style sheet, not-found page;
// the picture, which costs most, every hundredth request.
TRoute RouteOfRequest(int AIndex) {
  if (AIndex % 100 == 99) return {"/production/partscheme.png?PartBC=BC3", "HTTP/1.1 200 OK", ""};
  switch (AIndex % 4) {
    case 0: return {"/index.htm?PartBC=BC2", "HTTP/1.1 200 OK", FoundPage};
    case 1: return {"/XMLDATA/production/partsfinder.xml", "HTTP/1.1 200 OK", PartsFinderXml()};
    case 2: return {"/style.css", "HTTP/1.1 200 OK", "body { color: black; }\n"};
    default: return {"/missing.htm?n=" + std::to_string(AIndex), "HTTP/1.1 404 Not Found", ""};
  }
}

// Bounds, after 2,000 requests have brought every route, worker thread and allocator arena
// into use:
// - descriptors: at rest exactly as many as then. Sampled between two requests, at most two
//   more: the client has its whole answer once the server shut its side down, and the
//   server may not yet have closed that socket and the file it sent. A descriptor lost per
//   request would add 18,000.
// - resident memory: a request frees what it allocates; what stays is allocator caching,
//   bounded by a few requests' working sets (the picture's bitmaps are under 2 MB). 16 MB is
//   far above that and below what a leak of a kilobyte a request would add (18 MB). Under
//   AddressSanitizer freed blocks wait in a quarantine of up to 256 MB; there LeakSanitizer,
//   run when the server stops, is the leak check instead.
constexpr int WarmUpRequests = 2000, TotalRequests = 20000;
constexpr int FilesOfTheLastAnswer = 2;
constexpr long ResidentGrowthLimitKb = UnderSanitizer ? 512 * 1024 : 16 * 1024;

TEST_F(Endurance, TwentyThousandRequestsInARowKeepDescriptorsAndMemoryFlat) {
  int Wrong = 0, RestFiles = 0, MostFiles = 0;
  long RestResidentKb = 0;
  std::string FirstWrong;
  for (int I = 0; I < TotalRequests; ++I) {
    if (I == WarmUpRequests) {
      RestFiles = RestingFileCount();
      RestResidentKb = StatusKb(*Server, "VmRSS");
    }
    if (I > WarmUpRequests && I % 1000 == 0) MostFiles = std::max(MostFiles, Server->OpenFileCount());
    const TRoute Route = RouteOfRequest(I);
    const THttpReply Reply = HttpGet(Port, Route.Target);
    if (Reply.StatusLine != Route.StatusLine || (!Route.Body.empty() && Reply.Body != Route.Body)) {
      if (Wrong++ == 0) FirstWrong = Route.Target + " gave '" + Reply.StatusLine + "'";
    }
  }
  EXPECT_EQ(Wrong, 0) << "first: " << FirstWrong;
  EXPECT_LE(MostFiles, RestFiles + FilesOfTheLastAnswer);
  EXPECT_TRUE(WaitUntil([&] { return Server->OpenFileCount() <= RestFiles; }, 2s))
      << Server->OpenFileCount() << " descriptors open at rest, " << RestFiles << " before";
  const long EndResidentKb = StatusKb(*Server, "VmRSS");
  std::cout << "[ figures  ] " << TotalRequests << " requests, " << Wrong << " wrong; descriptors " << RestFiles
            << " at rest, at most " << MostFiles << "; resident " << RestResidentKb << " kB after " << WarmUpRequests
            << ", " << EndResidentKb << " kB after " << TotalRequests << std::endl;
  EXPECT_LE(EndResidentKb - RestResidentKb, ResidentGrowthLimitKb)
      << "resident " << RestResidentKb << " kB after " << WarmUpRequests << " requests, " << EndResidentKb
      << " kB after " << TotalRequests;
}

// Room for a few more threads and their allocator arenas, and not for the file even once.
constexpr uint64_t FileSize = 2ull << 30, AddressSpaceHeadroom = 1ull << 30;
static_assert(AddressSpaceHeadroom < FileSize);

// The file is sparse: it takes no disk space, yet every byte of it is read and sent.
TEST_F(Endurance, AFileLargerThanTheServerMayHoldIsSentInFullFromLittleMemory) {
  const std::filesystem::path Big = Folder.Path() / "data" / "big.bin";
  WriteFileBytes(Big, "");
  std::filesystem::resize_file(Big, FileSize);

  const long RestResidentKb = StatusKb(*Server, "VmRSS");
  // Sanitizers reserve terabytes of address space for their shadow memory: no limit there.
  if (!UnderSanitizer) {
    LimitAddressSpace(*Server, static_cast<uint64_t>(StatusKb(*Server, "VmSize")) * 1024 + AddressSpaceHeadroom);
  }
  ResetPeakResident(*Server);

  const TDownload Answer = Download(Port, "/XMLDATA/big.bin", 30000);
  EXPECT_EQ(Answer.StatusLine, "HTTP/1.1 200 OK");
  EXPECT_EQ(Answer.ContentLength, FileSize);
  EXPECT_EQ(Answer.BodyBytes, FileSize);
  EXPECT_TRUE(Answer.Closed);
  const long PeakResidentKb = StatusKb(*Server, "VmHWM");
  std::cout << "[ figures  ] " << Answer.BodyBytes << " bytes sent; resident " << RestResidentKb
            << " kB before, peak " << PeakResidentKb << " kB while sending" << std::endl;
  EXPECT_LE(PeakResidentKb - RestResidentKb, 64 * 1024)
      << "resident " << RestResidentKb << " kB before, peak " << PeakResidentKb << " kB while sending";
  EXPECT_EQ(HttpGet(Port, "/index.htm?PartBC=BC2").Body, FoundPage);
}

// Five clients at once (the connection limit) post a form of a megabyte, all quotes, to a
// page that does not exist; the not-found page shows it back twice, as ten megabytes.
// - while they are answered, each connection holds its page and the form in a few copies:
//   the page and six forms per client (93 MB) is far below what a page in three encodings
//   took (186 MB over the rest), and above what one page and the form's copies take (74 MB);
// - once they are gone, the memory goes back to the system, to within a few small
//   requests' working sets; kept, 20 to 40 MB stayed over the rest for good.
//   AddressSanitizer's quarantine and the thread sanitizer's allocator keep freed memory by
//   design.
TEST_F(Endurance, LargeFormsShownBackLeaveNoMemoryBehind) {
  if (UnderSanitizer) GTEST_SKIP() << "the sanitizers' allocators keep freed memory";
  constexpr int Clients = 5;
  const std::string Form = "f=" + std::string(1024 * 1024 - 2, '"');
  const std::string Request = "POST /missing.htm HTTP/1.1\r\nHost: h\r\nContent-Type: application/x-www-form-urlencoded\r\n"
                              "Content-Length: " + std::to_string(Form.size()) + "\r\n\r\n" + Form;
  for (int I = 0; I < 200; ++I) HttpGet(Port, RouteOfRequest(I).Target);
  const long RestResidentKb = StatusKb(*Server, "VmRSS");
  ResetPeakResident(*Server);

  std::vector<std::string> Answers(Clients);
  std::vector<std::thread> Posters;
  for (int I = 0; I < Clients; ++I) {
    Posters.emplace_back([&, I] {
      TClientConnection Client(Port);
      Client.Send(Request);
      Answers[I] = Client.ReadAll(30000);
    });
  }
  for (std::thread& Poster : Posters) Poster.join();
  const long PeakResidentKb = StatusKb(*Server, "VmHWM");
  uint64_t PageBytes = 0;
  for (const std::string& Answer : Answers) {
    const THttpReply Reply = ParseHttpReply(Answer);
    EXPECT_EQ(Reply.StatusLine, "HTTP/1.1 404 Not Found");
    EXPECT_GT(Reply.Body.size(), 12 * Form.size() - 100);
    PageBytes = std::max<uint64_t>(PageBytes, Reply.Body.size());
  }
  const long HeldLimitKb = static_cast<long>(Clients * (PageBytes + 6 * Form.size()) / 1024);
  EXPECT_LE(PeakResidentKb - RestResidentKb, HeldLimitKb)
      << "resident " << RestResidentKb << " kB at rest, peak " << PeakResidentKb << " kB";

  constexpr long LeftLimitKb = 8 * 1024;
  long LeftResidentKb = 0;
  const bool Returned = WaitUntil(
      [&] {
        LeftResidentKb = StatusKb(*Server, "VmRSS");
        return LeftResidentKb - RestResidentKb <= LeftLimitKb;
      },
      10s);
  std::cout << "[ figures  ] " << Clients << " forms of " << Form.size() << " bytes, pages of " << PageBytes
            << " bytes; resident " << RestResidentKb << " kB at rest, peak " << PeakResidentKb << " kB, "
            << LeftResidentKb << " kB after" << std::endl;
  EXPECT_TRUE(Returned) << "resident " << RestResidentKb << " kB at rest, " << LeftResidentKb
                        << " kB 10 s after the forms";
}

}  // namespace
