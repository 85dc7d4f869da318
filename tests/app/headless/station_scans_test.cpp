// The stations' scans in the running headless server: a scan the page confirmed is on disk,
// whatever ends the process right after.
#include <gtest/gtest.h>

#include <atomic>
#include <mutex>
#include <thread>

#include "stations/scan_store.h"
#include "test_support.h"

namespace {

// The id of the scan a page confirmed (its data-scan attribute); 0 when it confirmed none.
// Read without std::regex, which compiles through a locale cache that threads share unlocked.
int64_t ScanIdOf(const std::string& APage) {
  const std::string Mark = "data-scan=\"";
  const size_t At = APage.find(Mark);
  if (At == std::string::npos) return 0;
  size_t End = At + Mark.size();
  while (End < APage.size() && APage[End] >= '0' && APage[End] <= '9') ++End;
  if (End == At + Mark.size() || End >= APage.size() || APage[End] != '"') return 0;
  return std::stoll(APage.substr(At + Mark.size(), End - At - Mark.size()));
}

}  // namespace

TEST(StationScans, AKilledServerLosesNoScanThePageConfirmed) {
  TTempDir Folder;
  TProgramDataFolder Data(Folder);
  Folder.Write("WWWRoot/index.htm", "<%brnr=STATION.STATE%>\r\n");
  Folder.Write("XMLData/production/partsfinder.xml", "<PARTSFINDER></PARTSFINDER>");
  THeadlessCopy Copy(Folder,
                     "[Server]\r\nPort=0\r\nIP=127.0.0.1\r\nRequestLog=off\r\nXMLDataDir=" + Folder.Dir() +
                         "XMLData\r\n[Stations]\r\n1=Pila\r\n");
  const uint16_t Port = LoopbackPortOf(Copy.OutputLine());
  ASSERT_NE(Port, 0);

  // Three scanners send scans of codes in no batch, each code once; every scan the page
  // confirmed is kept with its id.
  std::mutex Lock;
  std::vector<std::pair<int64_t, std::string>> Confirmed;
  std::atomic<bool> Stop{false};
  std::vector<std::thread> Scanners;
  for (int Scanner = 0; Scanner < 3; ++Scanner) {
    Scanners.emplace_back([&, Scanner] {
      for (int I = 0; !Stop; ++I) {
        std::string Code = "K" + std::to_string(Scanner);
        Code += "-" + std::to_string(I);
        THttpReply Reply;
        try {
          Reply = HttpGet(Port, "/index.htm?Station=1&Scan=f" + Code + "&PartBC=" + Code);
        } catch (const std::exception&) {
          continue;  // refused: the server is full, or gone
        }
        if (!Reply.Complete) continue;
        const int64_t Id = ScanIdOf(Reply.Body);
        if (Id == 0) continue;
        const std::lock_guard<std::mutex> Guard(Lock);
        Confirmed.emplace_back(Id, Code);
      }
    });
  }
  WaitUntil(
      [&] {
        const std::lock_guard<std::mutex> Guard(Lock);
        return Confirmed.size() >= 60;
      },
      std::chrono::seconds(10));
  Copy.Kill();  // SIGKILL: no stop, no clean close of the database
  Stop = true;
  for (std::thread& Scanner : Scanners) Scanner.join();
  ASSERT_GE(Confirmed.size(), 60u);

  TScanStore Store(Data.File("scans.sqlite").string());
  for (const auto& [Id, Code] : Confirmed) {
    SCOPED_TRACE(Code);
    TScan Scan;
    std::string Error;
    ASSERT_TRUE(Store.ScanById(Id, Scan, Error)) << Error;
    EXPECT_EQ(Scan.Code, Code);
    EXPECT_FALSE(Scan.Found);
    EXPECT_EQ(Scan.Client, "127.0.0.1");  // the connection's own address
  }
}

TEST(StationScans, ADatabaseThatCannotBeOpenedIsAWarningAtStartAndTheServerServes) {
  TTempDir Folder;
  TProgramDataFolder Data(Folder);
  Folder.Write("WWWRoot/index.htm", "<%brnr=STATION.STATE%>part <%brnr=PartID%>\r\n");
  Folder.Write("XMLData/production/partsfinder.xml",
               "<PARTSFINDER><PRODBATCH NUMBER=\"7\"><MAT ID=\"1\"><PART ID=\"2\" BC=\"A2\"/></MAT></PRODBATCH>"
               "</PARTSFINDER>");
  // A path through a file: no folder can be made there.
  const std::string Database = Folder.Write("file", "x").string() + "/scans.sqlite";
  THeadlessCopy Copy(Folder, "[Server]\r\nPort=0\r\nIP=127.0.0.1\r\nXMLDataDir=" + Folder.Dir() +
                                 "XMLData\r\n[Stations]\r\n1=Pila\r\nDatabase=" + Database + "\r\n");
  const uint16_t Port = LoopbackPortOf(Copy.OutputLine());
  ASSERT_NE(Port, 0);
  const THttpReply Reply = HttpGet(Port, "/index.htm?Station=1&Scan=f1&PartBC=A2");
  EXPECT_EQ(Reply.StatusLine, "HTTP/1.1 200 OK");
  EXPECT_NE(Reply.Body.find("Sken nebyl zaznamen"), std::string::npos) << Reply.Body;
  EXPECT_NE(Reply.Body.find("part 2"), std::string::npos) << Reply.Body;
  Copy.RequestStop();
  EXPECT_EQ(Copy.WaitForExit(10000), 0);
  std::string Errors;
  while (Copy.ReadError(Errors, 2000)) {
  }
  EXPECT_NE(Errors.find("scans database " + Database + " cannot be used ("), std::string::npos) << Errors;
  EXPECT_NE(Errors.find("pages are served, scans are not recorded until it can be written"), std::string::npos);
  EXPECT_NE(Errors.find("scan of \"A2\" at station 1 Pila from 127.0.0.1 not recorded"), std::string::npos) << Errors;
}
