// Clients that leave while their answer is on its way, and readers too slow for it: the
// server goes on serving everyone else.
#include <atomic>
#include <thread>
#include <vector>

#include "load_fixture.h"

namespace {

using namespace std::chrono_literals;

const size_t BigSize = 3 * 1024 * 1024;
const size_t PhotoSize = 150 * 1024;

// A form of 1 MB of quotation marks for a page that does not exist: the not-found page
// shows it twice, every mark as a character reference, some 12 MB.
std::string PostLargeFormToMissingPage() {
  const std::string Form = "a=" + std::string(1024 * 1024 - 2, '"');
  return "POST /nothing.htm HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Type: application/x-www-form-urlencoded\r\n"
         "Content-Length: " + std::to_string(Form.size()) + "\r\n\r\n" + Form;
}

class LeavingClients : public LoadServer {
 protected:
  void SetUp() override {
    Folder.Write("web/index.htm", LookupPage);
    Folder.Write("web/big.bin", std::string(BigSize, 'b'));
    Folder.Write("web/photo.bin", std::string(PhotoSize, 'p'));
    WriteProductionData(Folder, "data");
    Folder.Write("data/export.xml", "<export>" + std::string(BigSize, 'x') + "</export>");
    StartServer();
  }
};

// A phone that moves on while a file is arriving: its connection ends with an orderly close
// or a reset after the first bytes, while the server still has most of the answer to send.
TEST_F(LeavingClients, ClientsThatLeaveAfterTheFirstBytesLeaveTheServerServing) {
  struct TCase {
    const char* Name;
    std::string Request;
  };
  std::vector<TCase> Cases = {
      {"3 MB file", HttpGetRequest("/big.bin")},
      {"XML data file", HttpGetRequest("/XMLDATA/export.xml")},
      {"part picture", HttpGetRequest("/production/partscheme.png?PartBC=BC2")},
  };
  // Open: under Wine a client's 1 MB send to the server does not complete (see the
  // connection limit tests).
  if (!RunningOnWindows()) Cases.push_back({"not-found page of a 1 MB form", PostLargeFormToMissingPage()});
  for (const TCase& Case : Cases) {
    // A sanitizer build takes seconds for each 12 MB not-found page: fewer of them there.
    const int Times = UnderSanitizer && Case.Request.starts_with("POST") ? 5 : 20;
    for (const bool Reset : {false, true}) {
      SCOPED_TRACE(std::string(Case.Name) + (Reset ? ", reset" : ", closed"));
      for (int I = 0; I < Times; ++I) {
        TClientConnection Client(Port, 4096);
        Client.Send(Case.Request);
        ASSERT_EQ(Client.ReadSome(30000, 1), "H");
        if (Reset) Client.Reset();
      }
      ASSERT_TRUE(Server->Running()) << Server->ErrorOutput();
      EXPECT_EQ(HttpGet(Port, "/index.htm?PartBC=BC2").Body, FoundPage);
    }
  }
  const TDownload Whole = Download(Port, "/big.bin");
  EXPECT_EQ(Whole.StatusLine, "HTTP/1.1 200 OK");
  EXPECT_EQ(Whole.BodyBytes, BigSize);
}

// An answer that leaves slower than the floor gives its place back within the window after
// its grace, and the journal names the client; a phone on a poor network, reading 8 KB a
// second, still gets its 150 KB picture whole.
TEST_F(LeavingClients, AReaderBelowTheFloorIsCutWhileAPhoneOnPoorWifiGetsItsPicture) {
  std::atomic<bool> Stop = false;
  size_t PhoneBytes = 0;
  bool PhoneClosed = false;
  std::thread Phone([&] {
    TClientConnection Client(Port, 8192);
    Client.Send(HttpGetRequest("/photo.bin"));
    PhoneBytes = ReadSlowly(Client, 8192, 1000ms, Stop).Bytes;
    PhoneClosed = Client.Closed();
  });
  const auto Started = std::chrono::steady_clock::now();
  std::thread Trickle([&] {
    TClientConnection Client(Port, 4096);
    Client.Send(HttpGetRequest("/big.bin"));
    ReadSlowly(Client, 32, 5000ms, Stop);
  });
  const bool Cut =
      WaitUntil([&] { return Server->ErrorOutput().find(" too slow: ") != std::string::npos; }, 40s);
  const auto CutAfter = std::chrono::steady_clock::now() - Started;
  Phone.join();  // the phone ends by itself, once its picture is in
  Stop = true;
  Trickle.join();

  EXPECT_TRUE(Cut) << Server->ErrorOutput();
  // A grace of 10 s, then one window of 10 s.
  EXPECT_LE(CutAfter, 30s);
  const std::string Journal = Server->ErrorOutput();
  EXPECT_NE(Journal.find("client 127.0.0.1:"), std::string::npos) << Journal;
  EXPECT_NE(Journal.find("GET /big.bin"), std::string::npos) << Journal;
  EXPECT_TRUE(PhoneClosed);
  EXPECT_GT(PhoneBytes, PhotoSize);  // the head and the whole body
  EXPECT_EQ(Journal.find("GET /photo.bin left"), std::string::npos) << Journal;
}

// A reader far below the floor, with the receive buffer the system gives it: the server
// hands the system little of a 3 MB file at a time (rather than all of it at once, to be
// queued for the client long after the server let go), so the connection stays the
// server's, one of its five, until the floor cuts it with the warning and a reset. A phone
// reading 8 KB a second with the same buffers still gets its picture whole.
TEST_F(LeavingClients, AReaderBelowTheFloorIsCutThoughTheSystemWouldQueueTheWholeFile) {
  if (RunningOnWindows()) GTEST_SKIP() << "Winsock has no limit of the bytes a connection queues unsent";
  const int Rest = Server->OpenSocketCount();
  if (Rest < 0) GTEST_SKIP() << "the system names no sockets of another process here";
  std::atomic<bool> Stop = false;
  TClientConnection Client(Port);
  Client.Send(HttpGetRequest("/big.bin"));
  const auto Started = std::chrono::steady_clock::now();
  std::thread Trickle([&] { ReadSlowly(Client, 32, 5000ms, Stop); });
  std::this_thread::sleep_for(3s);  // long enough for the system to take the whole file
  EXPECT_EQ(Server->OpenSocketCount() - Rest, 1) << "the server let go of an answer the client has not taken";
  size_t PhoneBytes = 0;
  std::thread Phone([&] {
    TClientConnection Phone(Port);
    Phone.Send(HttpGetRequest("/photo.bin"));
    PhoneBytes = ReadSlowly(Phone, 8192, 1000ms, Stop).Bytes;
  });
  const bool Cut =
      WaitUntil([&] { return Server->ErrorOutput().find(" too slow: ") != std::string::npos; }, 40s);
  const auto CutAfter = std::chrono::steady_clock::now() - Started;
  Phone.join();  // the phone ends by itself, once its picture is in
  Stop = true;
  Trickle.join();

  EXPECT_GT(PhoneBytes, PhotoSize);  // the head and the whole body

  EXPECT_TRUE(Cut) << Server->ErrorOutput();
  EXPECT_LE(CutAfter, 30s);  // a grace of 10 s, then one window of 10 s
  const std::string Journal = Server->ErrorOutput();
  EXPECT_NE(Journal.find("client 127.0.0.1:"), std::string::npos) << Journal;
  EXPECT_NE(Journal.find("GET /big.bin"), std::string::npos) << Journal;
  EXPECT_EQ(Journal.find("GET /photo.bin left"), std::string::npos) << Journal;
  // What had reached the client before the cut ends with the reset, far short of the file.
  const std::string Left = Client.ReadAll(5000);
  EXPECT_TRUE(Client.ResetByServer());
  EXPECT_LT(Left.size(), BigSize / 2);
}

}  // namespace
