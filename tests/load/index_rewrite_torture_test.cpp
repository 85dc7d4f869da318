// The parts finder index, or a batch file, rewritten every few milliseconds while five
// clients look a part up: no answer may come from a state of the file older than the one
// the client's request found, whichever way the file is rewritten.
#include <atomic>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <string>
#include <thread>
#include <vector>

#include "load_fixture.h"

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

constexpr int Clients = 5;
constexpr int PartsPerMaterial = 50;
constexpr int Materials = 200;  // 10,000 parts: a reading takes a few milliseconds

// The index of one state of the file: the batch number of every part names the state, in a
// fixed width, so that every state has the same size. The last part is asked for.
std::string IndexOfState(int AState) {
  char Number[16];
  std::snprintf(Number, sizeof Number, "S%07d", AState);
  std::string Text = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<PARTSFINDER>\n<PRODBATCH NUMBER=\"";
  Text += Number;
  Text += "\">\n";
  for (int Material = 1; Material <= Materials; ++Material) {
    Text += "<MAT ID=\"" + std::to_string(Material) + "\">\n";
    for (int Part = 1; Part <= PartsPerMaterial; ++Part) {
      Text += "<PART ID=\"" + std::to_string(Part) + "\" BC=\"M" + std::to_string(Material) + "P" +
              std::to_string(Part) + "\"/>\n";
    }
    Text += "</MAT>\n";
  }
  return Text + "</PRODBATCH>\n</PARTSFINDER>\n";
}

const std::string AskedBarcode = "M" + std::to_string(Materials) + "P" + std::to_string(PartsPerMaterial);

constexpr int BatchParts = 3000;  // some 300 KB: a reading takes a few milliseconds

// The batch file of one state: the name of every part names the state, in a fixed width.
// The last part is asked for.
std::string BatchOfState(int AState) {
  char Number[16];
  std::snprintf(Number, sizeof Number, "S%07d", AState);
  std::string Text = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<BATCH>\n<MAT ID=\"1\"><HAVEORIENTATION>1</HAVEORIENTATION><PARTS>\n";
  for (int Part = 1; Part <= BatchParts; ++Part) {
    Text += "<PART ID=\"" + std::to_string(Part) + "\"><RESULTX>600</RESULTX><RESULTY>300</RESULTY><NAME>";
    Text += Number;
    Text += "</NAME></PART>\n";
  }
  return Text + "</PARTS></MAT>\n</BATCH>\n";
}

// The ways a state is written: renamed over; in place at the same size, with the
// modification time put back or at once; cut to nothing and written again in place.
enum class TWay { RenamedOver, InPlaceTimeBack, InPlace, TruncatedAndWritten };

void WriteState(const fs::path& AIndex, const std::string& ABytes, TWay AWay) {
  switch (AWay) {
    case TWay::RenamedOver:
      WriteFileBytes(AIndex.string() + ".new", ABytes);
      fs::rename(AIndex.string() + ".new", AIndex);
      return;
    case TWay::InPlaceTimeBack:
    case TWay::InPlace: {
      const fs::file_time_type Time = fs::last_write_time(AIndex);
      {
        std::fstream Out(AIndex, std::ios::in | std::ios::out | std::ios::binary);
        Out.write(ABytes.data(), static_cast<std::streamsize>(ABytes.size()));
      }
      if (AWay == TWay::InPlaceTimeBack) fs::last_write_time(AIndex, Time);
      return;
    }
    case TWay::TruncatedAndWritten: {
      std::ofstream Out(AIndex, std::ios::binary | std::ios::trunc);
      Out.write(ABytes.data(), static_cast<std::streamsize>(ABytes.size()));
      return;
    }
  }
}

// The state a page names after AMarker, -1 when it names none (the file was being written
// or was empty).
int StateOf(const std::string& ABody, const std::string& AMarker) {
  const size_t At = ABody.find(AMarker + "S");
  if (At == std::string::npos) return -1;
  return std::stoi(ABody.substr(At + AMarker.size() + 1, 7));
}

class IndexRewrites : public LoadServer {
 protected:
  // AFile rewritten state after state (AStateBytes) while the clients ask AUrl: each answer
  // names the state after AMarker and holds AExpected.
  void AskWhileRewriting(const fs::path& AFile, std::string (*AStateBytes)(int), const std::string& AUrl,
                         const std::string& AMarker, const std::string& AExpected) {
    // The state written completely last; a client notes it before it asks.
    std::atomic<int> Written{0};
    std::atomic<bool> Stop{false};
    std::atomic<int> Answers{0}, Unnamed{0}, Older{0}, Failed{0};
    std::thread Writer([&] {
      const TWay Ways[] = {TWay::RenamedOver, TWay::InPlaceTimeBack, TWay::InPlace, TWay::TruncatedAndWritten};
      for (int State = 1; !Stop; ++State) {
        WriteState(AFile, AStateBytes(State), Ways[State % std::size(Ways)]);
        Written = State;
        std::this_thread::sleep_for(std::chrono::milliseconds(2 + State % 4));
      }
    });
    std::vector<std::thread> Askers;
    for (int Client = 0; Client < Clients; ++Client) {
      Askers.emplace_back([&] {
        while (!Stop) {
          const int Before = Written;
          const THttpReply Reply = HttpGet(Port, AUrl);
          if (Reply.StatusLine.find(" 200 ") == std::string::npos) {
            ++Failed;
            continue;
          }
          const int State = StateOf(Reply.Body, AMarker);
          if (State < 0) {
            ++Unnamed;
            continue;
          }
          ++Answers;
          if (State < Before) {
            ++Older;
            std::cerr << "state " << State << " answered after state " << Before << " was written\n";
          } else if (Reply.Body.find(AExpected) == std::string::npos) {
            ++Failed;
            std::cerr << "a wrong answer: " << Reply.Body << "\n";
          }
        }
      });
    }
    std::this_thread::sleep_for(3s);
    Stop = true;
    for (std::thread& Asker : Askers) Asker.join();
    Writer.join();
    std::cout << Answers << " answers naming a state, " << Unnamed << " while the file was being written, "
              << Written << " states written\n";
    EXPECT_EQ(Older, 0);
    EXPECT_EQ(Failed, 0);
    // Enough answers, and enough states, that the rewrites met requests under way (a few
    // hundred of each here, a fifth of that under the sanitizers).
    EXPECT_GT(Answers, 50);
    EXPECT_GT(Written, 50);
  }
};

TEST_F(IndexRewrites, NoAnswerComesFromAnOlderStateOfTheFile) {
  Folder.Write("web/index.htm", "batch=<%brnr=BatchNumber%> part=<%brnr=PartID%> prev=<%brnr=PrevPartID%>");
  const fs::path Index = Folder.Write("data/production/partsfinder.xml", IndexOfState(0));
  StartServer();
  AskWhileRewriting(Index, IndexOfState, "/index.htm?PartBC=" + AskedBarcode, "batch=", "part=50 prev=49");
}

// The index stays; the part's batch file is rewritten, and the page shows a text of the part.
TEST_F(IndexRewrites, NoPartRecordComesFromAnOlderStateOfTheBatchFile) {
  Folder.Write("web/index.htm", "part=<%brnr=PartID%> name=<%brnr=PART.NAME%>");
  Folder.Write("data/production/partsfinder.xml",
               "<PARTSFINDER><PRODBATCH NUMBER=\"B\"><MAT ID=\"1\"><PART ID=\"" + std::to_string(BatchParts) +
                   "\" BC=\"LAST\"/></MAT></PRODBATCH></PARTSFINDER>");
  const fs::path Batch = Folder.Write("data/production/batches/B.xml", BatchOfState(0));
  StartServer();
  AskWhileRewriting(Batch, BatchOfState, "/index.htm?PartBC=LAST", "name=", "part=" + std::to_string(BatchParts) + " ");
}

}  // namespace
