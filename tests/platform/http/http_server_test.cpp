// The HTTP server component over real sockets: methods, response framing, limits,
// connection handling, binding and stopping.
#include "platform/http/http_server.h"
#include "platform/files/file_open_testing.h"
#include "platform/network/error_condition.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>
#include <stdexcept>
#include <system_error>
#include <thread>

#include "platform/http/answer_on_worker.h"
#include "test_support.h"

namespace {

using namespace std::chrono_literals;

// An answer sent straight from an open file, as the web root's files are.
class TFileBody : public TContentStream {
 public:
  explicit TFileBody(const std::string& APath) : FFile(OpenRegularFile(APath)) {}
  uint64_t Size() const override { return FFile.Size(); }
  size_t ReadAt(uint64_t AOffset, char* ABuffer, size_t ACapacity) const override {
    // A negative result becomes 0 before the cast, because -1 turned into size_t would claim an
    // enormous number of bytes in the buffer.
    return static_cast<size_t>(std::max<int64_t>(FFile.ReadAt(AOffset, ABuffer, ACapacity), 0));
  }
  int FileDescriptor() const override { return static_cast<int>(FFile.NativeHandle()); }

 private:
  TOpenedFile FFile;
};

// Googletest builds a new fixture for each test, so limits and handlers set on Server do not carry
// over. A test sets them first and then calls Start.
class HttpServer : public ::testing::Test {
 protected:
  // Port 0 lets the system pick a free port, so tests do not collide with other programs.
  // Activation writes the chosen port back into Bindings, which is why it is read only afterwards.
  // Bindings that a test has already filled are kept.
  uint16_t Start() {
    if (Server.Bindings.empty()) Server.Bindings = {{"127.0.0.1", 0}};
    Server.SetActive(true);
    return Server.Bindings.front().Port;
  }

  // Atomic because handlers run on the server's threads while the test reads it. Declared before
  // Server, it is destroyed after it, so a handler still counting during the server's shutdown has
  // a live counter.
  std::atomic<int> Calls = 0;
  TIdHTTPServer Server;
};

TEST_F(HttpServer, OnlyGetHeadAndPostReachTheHandler) {
  Server.OnRoute = AnswerOnWorker([this](TIdHTTPRequestInfo& ARequest, TIdHTTPResponseInfo& AResponse) {
    ++Calls;
    AResponse.ContentText = "handled " + ARequest.Command;
  });
  const uint16_t Port = Start();
  const std::string Empty200 =
      "HTTP/1.1 200 OK\r\nConnection: close\r\nContent-Type: text/html; charset=ISO-8859-1\r\nContent-Length: 0\r\n\r\n";
  for (const char* Method : {"PUT", "DELETE", "OPTIONS", "PATCH", "BREW"}) {
    SCOPED_TRACE(Method);
    EXPECT_EQ(HttpExchange(Port, std::string(Method) + " /a.htm HTTP/1.1\r\nHost: h\r\nContent-Length: 0\r\n\r\n"),
              Empty200);
  }
  EXPECT_EQ(Calls, 0);
  EXPECT_EQ(ParseHttpReply(HttpExchange(Port, "post /a.htm HTTP/1.1\r\nHost: h\r\n\r\n")).Body, "handled POST");
  EXPECT_EQ(ParseHttpReply(HttpExchange(Port, "GET /a.htm HTTP/1.0\r\n\r\n")).Body, "handled GET");
  EXPECT_EQ(Calls, 2);
}

// The route runs once per request, on the connection loop; what it leaves runs on a worker
// with the same request, which is not routed again.
TEST_F(HttpServer, EachRequestIsRoutedOnceAndItsRestRunsOnAWorker) {
  std::atomic<int> Routes = 0;
  std::atomic<bool> RestOnLoop = false;
  std::thread::id LoopThread;
  Server.OnRoute = [&](TIdHTTPRequestInfo& ARequest, TIdHTTPResponseInfo& AResponse) -> TWorkerStep {
    ++Routes;
    LoopThread = std::this_thread::get_id();
    if (ARequest.Document == "/now") {
      AResponse.ContentText = "now";
      return {};
    }
    return [&](TIdHTTPResponseInfo& ALater) {
      RestOnLoop = std::this_thread::get_id() == LoopThread;
      ALater.ContentText = "later " + ARequest.Document;
    };
  };
  const uint16_t Port = Start();
  EXPECT_EQ(HttpGet(Port, "/now").Body, "now");
  EXPECT_EQ(HttpGet(Port, "/later").Body, "later /later");
  EXPECT_EQ(Routes, 2);
  EXPECT_FALSE(RestOnLoop);
}

TEST_F(HttpServer, ResponseBodyIsTheTextInLatin1ElseTheStream) {
  Server.ServerSoftware = "  Name 1.0  ";
  Server.OnRoute = AnswerOnWorker([](TIdHTTPRequestInfo& ARequest, TIdHTTPResponseInfo& AResponse) {
    AResponse.ContentStream = std::make_unique<TMemoryContentStream>(std::string("stream\0bytes", 12));
    if (ARequest.Document == "/text") AResponse.ContentText = "Příliš žluťoučký kůň";
    AResponse.ResponseNo = 202;
  });
  const uint16_t Port = Start();
  EXPECT_EQ(HttpExchange(Port, "GET /text HTTP/1.1\r\nHost: h\r\n\r\n"),
            "HTTP/1.1 202 Accepted\r\nConnection: close\r\nContent-Type: text/html; charset=ISO-8859-1\r\n"
            "Content-Length: 20\r\nServer: Name 1.0\r\n\r\nP?\xEDli? ?lu?ou?k\xFD k??");
  THttpReply Reply = HttpGet(Port, "/stream");
  EXPECT_EQ(Reply.Body, std::string("stream\0bytes", 12));
  EXPECT_EQ(Reply.Headers["content-length"], "12");
}

TEST_F(HttpServer, ExceptionFromTheHandlerGives500WithItsMessage) {
  Server.OnRoute = AnswerOnWorker([](TIdHTTPRequestInfo&, TIdHTTPResponseInfo& AResponse) {
    AResponse.ContentText = "half done";
    throw std::runtime_error("Index is broken");
  });
  const uint16_t Port = Start();
  EXPECT_EQ(HttpExchange(Port, "GET / HTTP/1.1\r\nHost: h\r\n\r\n"),
            "HTTP/1.1 500 Internal Server Error\r\nConnection: close\r\nContent-Type: text/plain; charset=ISO-8859-1\r\n"
            "Content-Length: 15\r\n\r\nIndex is broken");
}

TEST_F(HttpServer, MalformedOrOversizedRequestsAreRefused) {
  Server.OnRoute = AnswerOnWorker([this](TIdHTTPRequestInfo&, TIdHTTPResponseInfo&) { ++Calls; });
  const uint16_t Port = Start();
  struct TCase {
    const char* Name;
    std::string Request;
    const char* Status;
  };
  const TCase Cases[] = {
      {"garbage", "NONSENSE\r\n\r\n", "HTTP/1.1 400 Bad Request"},
      {"space in target", "GET /a b HTTP/1.1\r\nHost: h\r\n\r\n", "HTTP/1.1 400 Bad Request"},
      {"head over 16 KB", "GET / HTTP/1.1\r\nHost: h\r\nX-Fill: " + std::string(17000, 'x') + "\r\n\r\n",
       "HTTP/1.1 431 Request Header Fields Too Large"},
      {"form body over 1 MB",
       "POST / HTTP/1.1\r\nHost: h\r\nContent-Type: application/x-www-form-urlencoded\r\nContent-Length: 1048577\r\n\r\n"
       "a=1",
       "HTTP/1.1 413 Payload Too Large"},
  };
  for (const TCase& Case : Cases) {
    SCOPED_TRACE(Case.Name);
    THttpReply Reply = ParseHttpReply(HttpExchange(Port, Case.Request));
    EXPECT_EQ(Reply.StatusLine, Case.Status);
    EXPECT_EQ(Reply.Headers["connection"], "close");
  }
  EXPECT_EQ(Calls, 0);
}

TEST_F(HttpServer, FormBodyUpToTheLimitIsReadIncludingAfterExpectContinue) {
  std::string FormParams;
  Server.OnRoute = AnswerOnWorker([&FormParams](TIdHTTPRequestInfo& ARequest, TIdHTTPResponseInfo& AResponse) {
    FormParams = ARequest.FormParams;
    AResponse.ContentText = ARequest.Params.Value("b");
  });
  const uint16_t Port = Start();
  const std::string Body = "a=" + std::string(1048576 - 6, 'x') + "&b=2";
  EXPECT_EQ(ParseHttpReply(HttpExchange(Port, "POST / HTTP/1.1\r\nHost: h\r\n"
                                              "Content-Type: application/x-www-form-urlencoded\r\nContent-Length: " +
                                                  std::to_string(Body.size()) + "\r\n\r\n" + Body))
                .Body,
            "2");
  EXPECT_EQ(FormParams, Body);

  TClientConnection Client(Port);
  Client.Send(
      "POST / HTTP/1.1\r\nHost: h\r\nContent-Type: application/x-www-form-urlencoded\r\nContent-Length: 7\r\n"
      "Expect: 100-continue\r\n\r\n");
  EXPECT_EQ(Client.ReadSome(), "HTTP/1.1 100 Continue\r\n\r\n");
  Client.Send("a=1&b=3");
  EXPECT_EQ(ParseHttpReply(Client.ReadAll()).Body, "3");
  EXPECT_EQ(FormParams, "a=1&b=3");
}

TEST_F(HttpServer, AnAnswerSurvivesABodyTheServerDidNotRead) {
  Server.OnRoute = AnswerOnWorker([](TIdHTTPRequestInfo&, TIdHTTPResponseInfo& AResponse) { AResponse.ContentText = "answer"; });
  const uint16_t Port = Start();
  const std::string Body(300000, 'u');
  for (const char* Method : {"POST", "PUT"}) {
    SCOPED_TRACE(Method);
    THttpReply Reply = ParseHttpReply(HttpExchange(
        Port, std::string(Method) + " /upload HTTP/1.1\r\nHost: h\r\nContent-Type: application/octet-stream\r\n"
                                    "Content-Length: " + std::to_string(Body.size()) + "\r\n\r\n" + Body));
    EXPECT_EQ(Reply.StatusLine, "HTTP/1.1 200 OK");
    EXPECT_EQ(Reply.Body, std::string(Method) == "POST" ? "answer" : "");
  }
}

// A connection holds its place from its first bytes on: the five begin their requests.
TEST_F(HttpServer, ASixthConnectionIsClosedAtOnceUntilTheFiveEnd) {
  Server.MaxConnections = 5;
  Server.OnRoute = AnswerOnWorker([](TIdHTTPRequestInfo& ARequest, TIdHTTPResponseInfo& AResponse) {
    AResponse.ContentText = "served " + ARequest.Document;
  });
  const uint16_t Port = Start();
  std::vector<std::unique_ptr<TClientConnection>> Five;
  for (int I = 0; I < 5; ++I) {
    Five.push_back(std::make_unique<TClientConnection>(Port));
    Five.back()->Send("GET /held" + std::to_string(I) + " HTTP/1.1\r\n");
  }

  TClientConnection Sixth(Port);
  Sixth.Send("GET /sixth HTTP/1.1\r\nHost: h\r\n\r\n");
  EXPECT_EQ(Sixth.ReadAll(2000), "");
  EXPECT_TRUE(Sixth.Closed());

  // The five are served as usual.
  Five[0]->Send("Host: h\r\n\r\n");
  EXPECT_EQ(ParseHttpReply(Five[0]->ReadAll()).Body, "served /held0");
  Five.clear();

  // Their connections end on the server's side a moment after the clients close them.
  std::string Body;
  WaitUntil([&] { return !(Body = HttpGet(Port, "/again").Body).empty(); }, 5s);
  EXPECT_EQ(Body, "served /again");
}

// Browsers open connections in advance and may never use them; on Linux the system keeps
// such a connection until its first bytes arrive, so it takes no place from a request.
TEST_F(HttpServer, ConnectionsThatSayNothingYetTakeNoPlace) {
#ifdef _WIN32
  GTEST_SKIP() << "Windows hands every connection over at once";
#endif
  Server.MaxConnections = 5;
  Server.OnRoute = AnswerOnWorker([](TIdHTTPRequestInfo&, TIdHTTPResponseInfo& AResponse) { AResponse.ContentText = "ok"; });
  const uint16_t Port = Start();
  std::vector<std::unique_ptr<TClientConnection>> Unused;
  for (int I = 0; I < 5; ++I) Unused.push_back(std::make_unique<TClientConnection>(Port));

  EXPECT_EQ(HttpGet(Port, "/").Body, "ok");

  // One that speaks late is served all the same.
  Unused[0]->Send("GET / HTTP/1.1\r\nHost: h\r\n\r\n");
  EXPECT_EQ(ParseHttpReply(Unused[0]->ReadAll()).Body, "ok");
}

// Reads one answer only as far as its Content-Length, as a client does that reconnects
// before the server has closed.
std::string ReadAnswerBody(TClientConnection& AClient) {
  std::string Raw;
  for (;;) {
    const std::string Piece = AClient.ReadSome(5000);
    // Nothing came within five seconds or the server closed early. The empty result differs from
    // the expected "ok", so the caller counts a failure.
    if (Piece.empty()) return "";
    Raw += Piece;
    THttpReply Reply = ParseHttpReply(Raw);
    // The order of the two tests matters: std::stoul throws on an empty string, so the length is
    // looked up only once the reply parses as complete. Later pieces are appended to Raw and the
    // whole is parsed again.
    if (Reply.Complete && Reply.Body.size() >= std::stoul(Reply.Headers["content-length"])) return Reply.Body;
  }
}

TEST_F(HttpServer, ClientsThatReconnectAtOnceAreAlwaysServed) {
  Server.MaxConnections = 5;
  Server.OnRoute = AnswerOnWorker([](TIdHTTPRequestInfo&, TIdHTTPResponseInfo& AResponse) { AResponse.ContentText = "ok"; });
  const uint16_t Port = Start();
  std::atomic<int> Failures = 0;
  std::vector<std::thread> Clients;
  for (int I = 0; I < 5; ++I) {
    Clients.emplace_back([&] {
      for (int Request = 0; Request < 200; ++Request) {
        TClientConnection Client(Port);
        Client.Send("GET / HTTP/1.1\r\nHost: h\r\nConnection: close\r\n\r\n");
        if (ReadAnswerBody(Client) != "ok") ++Failures;
      }
    });
  }
  for (std::thread& Client : Clients) Client.join();
  EXPECT_EQ(Failures, 0);
}

TEST_F(HttpServer, ARequestHeadNotCompleteInTimeEndsTheConnection) {
  Server.RequestTimeout = 300ms;
  Server.MaxConnections = 1;
  Server.OnRoute = AnswerOnWorker([](TIdHTTPRequestInfo&, TIdHTTPResponseInfo& AResponse) { AResponse.ContentText = "ok"; });
  const uint16_t Port = Start();
  {
    TClientConnection Slow(Port);
    Slow.Send("GET / HTTP/1.1\r\nHost: h\r\n");
    EXPECT_EQ(Slow.ReadAll(5000), "");
    EXPECT_TRUE(Slow.Closed());
  }
  // Its place is free again.
  std::string Body;
  WaitUntil([&] { return !(Body = HttpGet(Port, "/").Body).empty(); }, 5s);
  EXPECT_EQ(Body, "ok");
}

TEST_F(HttpServer, StoppingEndsOpenConnectionsAndRestoresTheConfiguredBindings) {
  Server.RequestTimeout = 60s;
  Server.MaxConnections = 1;
  Server.OnRoute = AnswerOnWorker([](TIdHTTPRequestInfo&, TIdHTTPResponseInfo& AResponse) { AResponse.ContentText = "ok"; });
  const uint16_t Port = Start();
  ASSERT_NE(Port, 0);
  TClientConnection Idle(Port);
  Idle.Send("GET / HTTP/1.1\r\n");
  // The connection loop takes the connection in (on Linux once its first bytes are there)
  // and keeps reading its head; no worker sees it, as it holds no whole request. Once it is
  // in, it holds the one place, and a further connection is closed unanswered.
  ASSERT_TRUE(WaitUntil(
      [&] {
        TClientConnection Probe(Port);
        Probe.Send("GET / HTTP/1.1\r\nHost: h\r\n\r\n");
        return Probe.ReadAll(1000).empty() && Probe.Closed();
      },
      5s));

  Server.SetActive(false);
  EXPECT_FALSE(Server.Active());
  EXPECT_EQ(Idle.ReadAll(1000), "");
  EXPECT_TRUE(Idle.Closed());
  ASSERT_EQ(Server.Bindings.size(), 1u);
  EXPECT_EQ(Server.Bindings[0].IP, "127.0.0.1");
  EXPECT_EQ(Server.Bindings[0].Port, 0);
  EXPECT_THROW(TClientConnection Refused(Port), std::runtime_error);

  Server.SetActive(false);  // already stopped: nothing happens
  const uint16_t Again = Start();
  EXPECT_EQ(HttpGet(Again, "/").Body, "ok");
}

TEST_F(HttpServer, StopGivesAnswersInFlightTheGraceTimeAndNoMore) {
  // The slow handler outlives the test's assertions; what it uses, it owns.
  const auto Release = std::make_shared<std::atomic<bool>>(false);
  const auto AtWork = std::make_shared<TLatch>(2);
  Server.StopGrace = 1s;
  Server.OnRoute = AnswerOnWorker([Release, AtWork](TIdHTTPRequestInfo& ARequest, TIdHTTPResponseInfo& AResponse) {
    AtWork->CountDown();
    const auto Work = ARequest.Document == "/slow" ? 20s : 300ms;
    const auto Until = std::chrono::steady_clock::now() + Work;
    while (!*Release && std::chrono::steady_clock::now() < Until) std::this_thread::sleep_for(10ms);
    AResponse.ContentText = "done " + ARequest.Document;
  });
  const uint16_t Port = Start();
  TClientConnection Slow(Port), Brief(Port);
  Slow.Send("GET /slow HTTP/1.1\r\nHost: h\r\n\r\n");
  Brief.Send("GET /brief HTTP/1.1\r\nHost: h\r\n\r\n");
  ASSERT_TRUE(AtWork->WaitFor(10s)) << "the two handlers did not both begin";

  const auto Stopping = std::chrono::steady_clock::now();
  Server.SetActive(false);
  EXPECT_LT(std::chrono::steady_clock::now() - Stopping, 10s) << "the stop waited for the slow handler";
  EXPECT_TRUE(Server.LeftHandlersRunning());
  EXPECT_EQ(ParseHttpReply(Brief.ReadAll()).Body, "done /brief");
  EXPECT_EQ(Slow.ReadAll(1000), "");
  EXPECT_TRUE(Slow.Closed());
  *Release = true;
}

// After the turn of the loop that logged a request, the server says so (a log writes the
// lines it held then), and once more when it has stopped.
TEST_F(HttpServer, EachRequestIsLoggedOnceWhenItsConnectionEnds) {
  std::mutex Mutex;
  std::vector<TRequestLogEntry> Entries;
  std::vector<size_t> LoggedAtTurnEnds;
  Server.OnRequestDone = [&](const TRequestLogEntry& AEntry) {
    std::lock_guard Lock(Mutex);
    Entries.push_back(AEntry);
  };
  Server.OnRequestsDone = [&] {
    std::lock_guard Lock(Mutex);
    LoggedAtTurnEnds.push_back(Entries.size());
  };
  Server.OnRoute = AnswerOnWorker([](TIdHTTPRequestInfo&, TIdHTTPResponseInfo& AResponse) { AResponse.ContentText = "ok"; });
  // The client may have its answer before the server has logged it; the next request waits
  // for the end of the turn that logged this one, so each lands in a turn of its own.
  const auto TurnEndedAfter = [&](size_t ALogged) {
    return WaitUntil(
        [&] {
          std::lock_guard Lock(Mutex);
          return !LoggedAtTurnEnds.empty() && LoggedAtTurnEnds.back() == ALogged;
        },
        5s);
  };
  const uint16_t Port = Start();
  const std::string Answer = HttpExchange(Port, "get /a%20b?c=1 HTTP/1.1\r\nHost: h\r\n\r\n");
  EXPECT_TRUE(TurnEndedAfter(1));
  HttpExchange(Port, "NONSENSE\r\n\r\n");
  EXPECT_TRUE(TurnEndedAfter(2));
  { TClientConnection Silent(Port); }  // no request: nothing to log
  HttpExchange(Port, "HEAD /h HTTP/1.1\r\nHost: h\r\n\r\n");
  EXPECT_TRUE(TurnEndedAfter(3));
  Server.SetActive(false);

  std::lock_guard Lock(Mutex);
  ASSERT_EQ(Entries.size(), 3u);
  EXPECT_EQ(Entries[0].Method, "get");
  EXPECT_EQ(Entries[0].Target, "/a%20b?c=1");
  EXPECT_EQ(Entries[0].Status, 200);
  EXPECT_EQ(Entries[0].BytesSent, Answer.size());
  EXPECT_EQ(Entries[0].ClientAddress, "127.0.0.1");
  EXPECT_NE(Entries[0].ClientPort, 0);
  EXPECT_GE(Entries[0].DurationMs, 0);
  EXPECT_EQ(Entries[1].Method, "");
  EXPECT_EQ(Entries[1].Status, 400);
  EXPECT_EQ(Entries[2].Method, "HEAD");
  EXPECT_EQ(Entries[2].Status, 200);
  // Each turn's end after the one that logged a request, and the stop's.
  EXPECT_EQ(LoggedAtTurnEnds, (std::vector<size_t>{1, 2, 3, 3}));
}

TEST_F(HttpServer, WithoutBindingsListensOnEveryAddressOnOnePort) {
  std::vector<TIdSocketHandle> SeenAfterBind;
  Server.OnAfterBind = [&] { SeenAfterBind = Server.Bindings; };
  Server.OnRoute = AnswerOnWorker([](TIdHTTPRequestInfo&, TIdHTTPResponseInfo& AResponse) { AResponse.ContentText = "ok"; });
  Server.SetActive(true);
  ASSERT_FALSE(Server.Bindings.empty());
  EXPECT_EQ(Server.Bindings[0].IP, "0.0.0.0");
  EXPECT_NE(Server.Bindings[0].Port, 0);
  if (Server.Bindings.size() > 1) {
    EXPECT_EQ(Server.Bindings[1].IP, "::");
    EXPECT_EQ(Server.Bindings[1].Port, Server.Bindings[0].Port);
  }
  EXPECT_EQ(SeenAfterBind.size(), Server.Bindings.size());
  EXPECT_EQ(HttpGet(Server.Bindings[0].Port, "/").Body, "ok");
}

TEST_F(HttpServer, ATakenPortFailsTheStartWithTheReason) {
  const uint16_t Port = Start();
  TIdHTTPServer Second;
  bool AfterBindCalled = false;
  Second.OnAfterBind = [&] { AfterBindCalled = true; };
  Second.Bindings = {{"127.0.0.1", Port}};
  // A plain try block is used because both the code and the text of the exception are examined.
  // The message has to name the address and port, so that whoever reads it knows which binding
  // failed.
  try {
    Second.SetActive(true);
    ADD_FAILURE() << "started on a taken port";
  } catch (const std::system_error& AError) {
    EXPECT_EQ(ConditionOf(AError.code()), std::errc::address_in_use);
    EXPECT_NE(std::string(AError.what()).find("127.0.0.1:" + std::to_string(Port)), std::string::npos) << AError.what();
  }
  EXPECT_FALSE(Second.Active());
  // The callback belongs to a successful bind only. The failed start also leaves the configured
  // port in place, so the same server can be started again later.
  EXPECT_FALSE(AfterBindCalled);
  EXPECT_EQ(Second.Bindings[0].Port, Port);

  // An address that cannot be used fails with the same exception type as a taken port, so a caller
  // needs only one handler.
  Second.Bindings = {{"not an address", 0}};
  EXPECT_THROW(Second.SetActive(true), std::system_error);
  EXPECT_FALSE(Second.Active());
}

}  // namespace

namespace {

// 3145728 bytes, enough that an answer is still being sent when a client leaves early or reads
// slowly.
const std::string BigBody(3 * 1024 * 1024, 'x');

// Answers "/file" from a 3 MB file and "/text" with 3 MB of text.
class LargeAnswers : public HttpServer {
 protected:
  void SetUp() override {
    const std::string Path = Folder.Write("big.bin", BigBody).string();
    Server.OnRoute = AnswerOnWorker([Path](TIdHTTPRequestInfo& ARequest, TIdHTTPResponseInfo& AResponse) {
      if (ARequest.Document == "/text") {
        AResponse.ContentText = BigBody;
      } else {
        AResponse.ContentStream = std::make_unique<TFileBody>(Path);
      }
    });
  }

  static std::string Request(const std::string& ATarget) { return "GET " + ATarget + " HTTP/1.1\r\nHost: h\r\n\r\n"; }

  TTempDir Folder;
};

// A phone that moves on while a picture is arriving: its connection ends with an orderly
// close or with a reset, after the first bytes, while the server still has most to send.
TEST_F(LargeAnswers, ClientsThatLeaveMidAnswerLeaveTheServerServing) {
  std::vector<std::string> Warnings;
  Server.OnWarning = [&Warnings](const std::string& ALine) { Warnings.push_back(ALine); };
  const uint16_t Port = Start();
  for (const char* Target : {"/file", "/text"}) {
    for (const bool Reset : {false, true}) {
      SCOPED_TRACE(std::string(Target) + (Reset ? ", reset" : ", closed"));
      for (int I = 0; I < 20; ++I) {
        TClientConnection Client(Port, 4096);
        Client.Send(Request(Target));
        // At most one byte is taken, the "H" of "HTTP/1.1". It proves that the answer has begun,
        // so the client leaves in the middle of it and not before.
        ASSERT_EQ(Client.ReadSome(5000, 1), "H");
        // Without the reset, the client object closes the connection when it goes out of scope at
        // the end of the round.
        if (Reset) Client.Reset();
      }
      // Twenty broken answers have gone before; a complete one now shows that they cost the server
      // neither its places nor its ability to send.
      const THttpReply Reply = ParseHttpReply(HttpExchange(Port, Request(Target), 10000));
      EXPECT_EQ(Reply.StatusLine, "HTTP/1.1 200 OK");
      // Comparing to a bool keeps a failure from printing both 3 MB strings; the size is reported
      // instead.
      EXPECT_EQ(Reply.Body == BigBody, true) << Reply.Body.size() << " bytes";
    }
  }
  EXPECT_TRUE(Warnings.empty());  // leaving is no fault of the server's: nothing to warn of
}

// The request log names the client however its connection ended, also where the system
// no longer knows the peer when the line is written: after the client's reset, or after a
// close that had to wait for bytes sent beyond the request.
TEST_F(LargeAnswers, TheRequestLogNamesTheClientHoweverItsConnectionEnded) {
  std::mutex Mutex;
  std::vector<TRequestLogEntry> Entries;
  Server.OnRequestDone = [&](const TRequestLogEntry& AEntry) {
    std::lock_guard Lock(Mutex);
    Entries.push_back(AEntry);
  };
  const uint16_t Port = Start();
  struct TCase {
    const char* Name;
    std::function<void()> Run;
  };
  const TCase Cases[] = {
      {"a request followed by more bytes",
       [Port] { HttpExchange(Port, "GET /text HTTP/1.1\r\nHost: h\r\n\r\nand more bytes"); }},
      {"a client that leaves mid-answer",
       [Port] {
         TClientConnection Client(Port, 4096);
         Client.Send(Request("/file"));
         Client.ReadSome(5000, 1);
         Client.Reset();
       }},
  };
  for (const TCase& Case : Cases) {
    SCOPED_TRACE(Case.Name);
    for (int I = 0; I < 10; ++I) {
      const size_t Before = [&] {
        std::lock_guard Lock(Mutex);
        return Entries.size();
      }();
      Case.Run();
      ASSERT_TRUE(WaitUntil(
          [&] {
            std::lock_guard Lock(Mutex);
            return Entries.size() > Before;
          },
          5s));
      std::lock_guard Lock(Mutex);
      EXPECT_EQ(Entries.back().ClientAddress, "127.0.0.1");
      EXPECT_NE(Entries.back().ClientPort, 0);
    }
  }
}

// An answer must leave faster than a floor: a reader that takes a trickle gives its place
// back after the first window of grace and one window more; a reader well above the floor
// gets the whole answer, however long it takes. Here the floor is 64 KB/s over windows of
// a second, so the same shape runs in seconds.
TEST_F(LargeAnswers, AnAnswerThatLeavesBelowTheFloorIsCutOffAndTheClientNamed) {
  // 65536 bytes per second. The first reader takes 512 bytes at most 20 times a second, 10240 in
  // all, less than a sixth of the floor.
  Server.MinSendRate = 64 * 1024;
  Server.SendRateWindow = 1s;
  std::mutex Lock;
  std::vector<std::string> Warnings;
  Server.OnWarning = [&](const std::string& ALine) {
    std::lock_guard Guard(Lock);
    Warnings.push_back(ALine);
  };
  const uint16_t Port = Start();

  TClientConnection Trickle(Port, 4096);
  Trickle.Send(Request("/file"));
  const auto Started = std::chrono::steady_clock::now();
  // At this pace the whole file would take about five minutes, so within ten seconds the
  // connection can end only by being cut off.
  const auto [TrickleBytes, TrickleCut] = ReadSlowly(Trickle, 512, 50ms, 10s);  // 10 KB/s
  EXPECT_TRUE(TrickleCut) << "a reader far below the floor kept its place";
  EXPECT_LT(TrickleBytes, BigBody.size());
  // Graced for one window, cut at the end of the next: well before the write timeout.
  EXPECT_LT(std::chrono::steady_clock::now() - Started, 5s);

  // Twenty times the floor: 1.25 MB/s, in pieces of 64 KB every 50 ms.
  TClientConnection Steady(Port, 4096);
  Steady.Send(Request("/file"));
  // The body is 48 pieces of 64 KB, which at 50 ms each take at least 2.4 seconds. The answer thus
  // spans more than two windows, and the rate is judged beyond the first window of grace.
  const auto [SteadyBytes, SteadyClosed] = ReadSlowly(Steady, 64 * 1024, 50ms, 20s);
  EXPECT_TRUE(SteadyClosed);
  EXPECT_GT(SteadyBytes, BigBody.size());  // the head and the whole body

  std::lock_guard Guard(Lock);
  // Exactly one warning: the trickling reader is named together with its request, and the steady
  // one has caused none.
  ASSERT_EQ(Warnings.size(), 1u);
  EXPECT_NE(Warnings[0].find("client 127.0.0.1:"), std::string::npos) << Warnings[0];
  EXPECT_NE(Warnings[0].find("GET /file"), std::string::npos) << Warnings[0];
}

}  // namespace
