// Connections that hold the server's places: five at a time, and clients too slow to ever
// finish their request.
#include <atomic>
#include <thread>
#include <vector>

#include "load_fixture.h"

namespace {

using namespace std::chrono_literals;

const std::string PageRequest = HttpGetRequest("/index.htm?PartBC=BC2");

class ConnectionLimits : public LoadServer {
 protected:
  void SetUp() override {
    Folder.Write("web/index.htm", LookupPage);
    WriteProductionData(Folder, "data");
    StartServer();
  }
};

TEST_F(ConnectionLimits, FiveHeldConnectionsTurnASixthAwayUntilTheyEnd) {
  // Each of the five has begun its request: from its first bytes on a connection is held.
  const size_t LineEnd = PageRequest.find("\r\n") + 2;
  std::vector<std::unique_ptr<TClientConnection>> Five;
  for (int I = 0; I < 5; ++I) {
    Five.push_back(std::make_unique<TClientConnection>(Port));
    Five.back()->Send(PageRequest.substr(0, LineEnd));
  }

  TClientConnection Sixth(Port);
  Sixth.Send(PageRequest);
  EXPECT_EQ(Sixth.ReadAll(5000), "");
  EXPECT_TRUE(Sixth.Closed()) << "the sixth connection was kept waiting instead of being closed";

  // The held ones are served as usual when they finish asking.
  Five.back()->Send(PageRequest.substr(LineEnd));
  EXPECT_EQ(ParseHttpReply(Five.back()->ReadAll()).Body, FoundPage);
  Five.clear();

  EXPECT_TRUE(WaitUntil([&] { return HttpGet(Port, "/index.htm?PartBC=BC2").Body == FoundPage; }, 5s));
}

// Each asks with a 1 MB form of quotation marks for a page that does not exist: the
// not-found page shows the form twice, every mark as a character reference, some 12 MB.
std::unique_ptr<TClientConnection> AskAndNeverRead(uint16_t APort) {
  const std::string Form = "a=" + std::string(1024 * 1024 - 2, '"');
  auto Client = std::make_unique<TClientConnection>(APort);
  Client->Send("POST /nothing.htm HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Type: application/x-www-form-urlencoded\r\n"
               "Content-Length: " + std::to_string(Form.size()) + "\r\n\r\n" + Form);
  return Client;
}

// A client that asks as AskAndNeverRead does and then takes its answer slowly, a few KB a
// second, above the floor under which the server cuts an answer off, until it goes.
class TSlowReader {
 public:
  explicit TSlowReader(uint16_t APort)
      : FClient(AskAndNeverRead(APort)), FThread([this] { ReadSlowly(*FClient, 4096, 500ms, FStop); }) {}
  ~TSlowReader() {
    FStop = true;
    FThread.join();
  }

 private:
  std::unique_ptr<TClientConnection> FClient;
  std::atomic<bool> FStop = false;
  std::thread FThread;
};

// A connection holds its place until its answer has left, however long that takes while
// the client keeps taking it.
TEST_F(ConnectionLimits, SixSlowReadersHoldAtMostFiveConnections) {
  // Open: under Wine the client's 1 MB send of AskAndNeverRead never completes, so the test
  // would hang; the cause (socket buffers, or the server's reading there) is not found yet.
  if (RunningOnWindows()) GTEST_SKIP() << "hangs under Wine in the client's 1 MB send; not yet understood";
  const int Rest = Server->OpenSocketCount();
  if (Rest < 0) GTEST_SKIP() << "the system names no sockets of another process here";
  std::vector<std::unique_ptr<TSlowReader>> Six;
  for (int I = 0; I < 6; ++I) Six.push_back(std::make_unique<TSlowReader>(Port));
  ASSERT_TRUE(WaitUntil([&] { return Server->OpenSocketCount() - Rest >= 5; }, 30s));  // slow under sanitizers
  std::this_thread::sleep_for(500ms);  // time for a sixth to be taken in, were it wrongly admitted
  EXPECT_EQ(Server->OpenSocketCount() - Rest, 5);

  TClientConnection Next(Port);
  Next.Send(PageRequest);
  EXPECT_EQ(Next.ReadAll(5000), "");
  EXPECT_TRUE(Next.Closed()) << "a connection beyond the five was kept waiting";
  EXPECT_EQ(Server->OpenSocketCount() - Rest, 5);

  Six.clear();
  EXPECT_TRUE(WaitUntil([&] { return HttpGet(Port, "/index.htm?PartBC=BC2").Body == FoundPage; }, 5s));
  EXPECT_TRUE(WaitUntil([&] { return Server->OpenSocketCount() == Rest; }, 5s));
}

// Answers that cannot leave (clients that never read) and a request still arriving do
// not keep a stopped server alive.
// Four clients that never read hold answers the server cannot finish: a stop gives them its
// grace of 2 s and ends, rather than waiting for the send floor (20 s) or the write timeout
// (60 s) to cut them. The bound lies between the two, far from either.
TEST_F(ConnectionLimits, SigtermEndsABusyServerAfterItsGraceNotAfterItsClients) {
  // Open: under Wine the client's 1 MB send of AskAndNeverRead never completes, so the test
  // would hang; the cause (socket buffers, or the server's reading there) is not found yet.
  if (RunningOnWindows()) GTEST_SKIP() << "hangs under Wine in the client's 1 MB send; not yet understood";
  const int Rest = Server->OpenSocketCount();
  if (Rest < 0) GTEST_SKIP() << "the system names no sockets of another process here";
  std::vector<std::unique_ptr<TClientConnection>> Stuck;
  for (int I = 0; I < 4; ++I) Stuck.push_back(AskAndNeverRead(Port));
  TClientConnection Arriving(Port);
  Arriving.Send("GET /index.htm HTTP/1.1\r\n");
  ASSERT_TRUE(WaitUntil([&] { return Server->OpenSocketCount() - Rest >= 5; }, 30s));  // slow under sanitizers

  const auto Start = std::chrono::steady_clock::now();
  EXPECT_EQ(Server->Stop(), 0) << Server->ErrorOutput();
  EXPECT_LT(std::chrono::steady_clock::now() - Start, 10s) << "the stop waited for the clients";
  Server.reset();
}

struct TTrickleResult {
  std::string Received;
  bool Closed = false;
  size_t BytesSent = 0;
  std::chrono::milliseconds After{0};
};

// Sends a request one byte a second, watching for the server to close in between.
TTrickleResult TrickleRequest(uint16_t APort) {
  TTrickleResult Result;
  const auto Start = std::chrono::steady_clock::now();
  TClientConnection Client(APort);
  while (Result.BytesSent < PageRequest.size() && !Client.Closed()) {
    Client.Send(PageRequest.substr(Result.BytesSent++, 1));
    Result.Received += Client.ReadSome(1000);
  }
  Result.Closed = Client.Closed();
  Result.After = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - Start);
  return Result;
}

// The headless server gives a request head 10 seconds; the request above needs over 70.
TEST_F(ConnectionLimits, SlowClientsAreDroppedAfterTheHeadTimeoutWhileOthersAreServed) {
  constexpr int SlowClients = 3, BriskClients = 2;
  std::vector<TTrickleResult> Slow(SlowClients);
  std::atomic<int> SlowOpen = SlowClients, Served = 0, Failed = 0;
  std::vector<std::thread> Threads;
  for (TTrickleResult& Result : Slow) {
    Threads.emplace_back([&Result, &SlowOpen, Port = Port] {
      Result = TrickleRequest(Port);
      --SlowOpen;
    });
  }
  for (int I = 0; I < BriskClients; ++I) {
    Threads.emplace_back([&SlowOpen, &Served, &Failed, Port = Port] {
      while (SlowOpen > 0) {
        if (HttpGet(Port, "/index.htm?PartBC=BC2").Body == FoundPage) {
          ++Served;
        } else {
          ++Failed;
        }
        std::this_thread::sleep_for(50ms);
      }
    });
  }
  for (std::thread& Thread : Threads) Thread.join();

  for (const TTrickleResult& Result : Slow) {
    EXPECT_TRUE(Result.Closed);
    EXPECT_EQ(Result.Received, "") << "a request never completed got an answer";
    EXPECT_LT(Result.BytesSent, PageRequest.size());
    EXPECT_GE(Result.After, 9s) << "dropped before the request-head timeout";
    EXPECT_LE(Result.After, 30s);
  }
  EXPECT_EQ(Failed, 0);
  EXPECT_GT(Served, 2 * BriskClients);
  EXPECT_EQ(HttpGet(Port, "/index.htm?PartBC=BC2").Body, FoundPage);
}

}  // namespace
