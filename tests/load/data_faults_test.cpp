// Production data that changes, vanishes or was never sound, while the server answers.
#include <atomic>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iostream>
#include <thread>
#include <vector>

#include "load_fixture.h"

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// Writes only the look-up page and leaves the server stopped, because each test first lays out its
// own data and then calls StartServer itself.
class DataFaults : public LoadServer {
 protected:
  void SetUp() override { Folder.Write("web/index.htm", LookupPage); }
};

// ---------------------------------------------------------------------------------------
// Files rewritten under running requests

struct TChurnedFile {
  std::string Name;
  std::string Content;
};

// The three ways an exporting program may rewrite a file.
enum class TRewrite { RenamedOver, TruncatedInPlace, DeletedAndWrittenAnew };

// Each way ends with AContent whole under APath, so a test may compare answers with the known
// content once the rewriting is over.
void RewriteFile(const fs::path& APath, const std::string& AContent, TRewrite AWay) {
  switch (AWay) {
    case TRewrite::RenamedOver:
      // The new bytes are written under a second name first. On POSIX the rename then swaps the
      // name in one step, so an open finds either the old file or the new one, both whole.
      WriteFileBytes(APath.string() + ".new", AContent);
      fs::rename(APath.string() + ".new", APath);
      break;
    case TRewrite::TruncatedInPlace: {
      std::ofstream Out(APath, std::ios::binary | std::ios::trunc);
      const size_t Half = AContent.size() / 2;
      // The flush hands the first half to the system before the pause; without it a small file
      // would look empty rather than half written. For the 1,048,576 bytes of blob.xml a reader
      // can meet a file of 524,288 bytes. An odd size rounds down here and the second write takes
      // the extra byte.
      Out.write(AContent.data(), static_cast<std::streamsize>(Half)).flush();
      std::this_thread::sleep_for(100us);
      Out.write(AContent.data() + Half, static_cast<std::streamsize>(AContent.size() - Half));
      break;
    }
    case TRewrite::DeletedAndWrittenAnew:
      // During the pause the name does not exist, which is why a 404 counts as a proper answer in
      // Classify.
      fs::remove(APath);
      std::this_thread::sleep_for(100us);
      WriteFileBytes(APath, AContent);
      break;
  }
}

// Atomic because three reader threads count into the same object; each download adds one to
// exactly one counter.
struct TOutcomes {
  std::atomic<int> Complete = 0;    // 200 or 404 with the whole body announced
  std::atomic<int> Incomplete = 0;  // closed before the whole body, or before any head
  std::atomic<int> Other = 0;       // any other status line
  std::atomic<int> Hung = 0;        // nothing within the time a client waits
};

// The order of the tests matters. A download that timed out may also lack a status line or part of
// its body, so Hung is decided first. A closed answer that promised 1,048,576 bytes and brought
// 524,288 is Incomplete, whatever its status. Without a Content-Length the promised length is 0,
// so such an answer counts as whole once its head has come.
void Classify(const TDownload& AAnswer, TOutcomes& AOutcomes) {
  const bool Known = AAnswer.StatusLine == "HTTP/1.1 200 OK" || AAnswer.StatusLine == "HTTP/1.1 404 Not Found";
  if (!AAnswer.Closed) {
    ++AOutcomes.Hung;
  } else if (AAnswer.StatusLine.empty() || AAnswer.BodyBytes < AAnswer.ContentLength) {
    ++AOutcomes.Incomplete;
  } else if (!Known) {
    ++AOutcomes.Other;
  } else {
    ++AOutcomes.Complete;
  }
}

struct TChurn {
  std::string Name;
  TRewrite Way;
  // A file cut short in place while it is being sent cannot keep the length already
  // promised: that answer ends early. A renamed or deleted file stays whole for a reader
  // that has it open.
  bool MayCutAnswersShort;
};

// GoogleTest finds this by argument-dependent lookup and prints the case's name instead of the raw
// bytes of the struct.
void PrintTo(const TChurn& AChurn, std::ostream* AStream) { *AStream << AChurn.Name; }

class ChangingData : public DataFaults, public ::testing::WithParamInterface<TChurn> {};

TEST_P(ChangingData, RequestsDuringRewritesGet200Or404AndNeverHang) {
  WriteProductionData(Folder, "data");
  // The blob must stay last: the final check compares its answer with Files.back().
  const std::vector<TChurnedFile> Files = {{"data/production/partsfinder.xml", PartsFinderXml()},
                                           {"data/production/batches/B1.xml", BatchXml()},
                                           {"data/blob.xml", std::string(1 << 20, 'b')}};
  for (const TChurnedFile& File : Files) Folder.Write(File.Name, File.Content);
  StartServer();

  std::atomic<bool> Stop = false;
  // A plain int is enough: only the writer thread changes it, and the test reads it after joining
  // that thread.
  int Rounds = 0;
  std::thread Writer([&Stop, &Rounds, &Files, this] {
    // Stop is looked at between rounds only, so a round once begun rewrites all three files to
    // their end and leaves them whole for the checks after the join.
    for (; !Stop; ++Rounds) {
      for (const TChurnedFile& File : Files) RewriteFile(Folder.Path() / File.Name, File.Content, GetParam().Way);
    }
  });
  const std::vector<std::string> Targets = {"/index.htm?PartBC=BC2", "/production/partscheme.png?PartBC=BC2",
                                            "/XMLDATA/production/partsfinder.xml", "/XMLDATA/blob.xml",
                                            "/production/partscheme.png?BatchNumber=B1&MatID=1&PartID=3"};
  TOutcomes Outcomes;
  std::vector<std::thread> Readers;
  for (int Reader = 0; Reader < 3; ++Reader) {
    Readers.emplace_back([&Stop, &Targets, &Outcomes, Reader, Port = Port] {
      // Each reader starts at a different target and wraps round the five: reader 2 asks for 2, 3,
      // 4, 0, 1 and so on. The readers thus tend to hit different files at the same time.
      for (size_t I = static_cast<size_t>(Reader); !Stop; ++I) Classify(Download(Port, Targets[I % Targets.size()]), Outcomes);
    });
  }
  std::this_thread::sleep_for(2s);
  // Must be set before the joins, as neither kind of thread ends without it. A reader still
  // finishes and counts the download it is in.
  Stop = true;
  for (std::thread& Reader : Readers) Reader.join();
  Writer.join();
  std::cout << "[ figures  ] " << GetParam().Name << ": " << Rounds << " rounds of rewrites; answers: "
            << Outcomes.Complete << " complete, " << Outcomes.Incomplete << " ended early, " << Outcomes.Other
            << " other, " << Outcomes.Hung << " hung" << std::endl;

  // These two lower bounds keep the test from passing when hardly any rewriting took place or no
  // request was answered.
  EXPECT_GT(Rounds, 3);
  EXPECT_GT(Outcomes.Complete, 0);
  EXPECT_EQ(Outcomes.Other, 0);
  EXPECT_EQ(Outcomes.Hung, 0);
  if (!GetParam().MayCutAnswersShort) {
    EXPECT_EQ(Outcomes.Incomplete, 0);
  }
  // Once the files stand still, every answer is whole and current.
  EXPECT_EQ(HttpGet(Port, "/index.htm?PartBC=BC2").Body, FoundPage);
  EXPECT_EQ(HttpGet(Port, "/XMLDATA/blob.xml").Body, Files.back().Content);
  EXPECT_EQ(HttpGet(Port, "/production/partscheme.png?PartBC=BC2").StatusLine, "HTTP/1.1 200 OK");
}

// The last argument turns the case name into the end of the test name, so names must be unique and
// hold only letters and digits.
INSTANTIATE_TEST_SUITE_P(Load, ChangingData,
                         ::testing::Values(TChurn{"RenamedOver", TRewrite::RenamedOver, false},
                                           TChurn{"TruncatedInPlace", TRewrite::TruncatedInPlace, true},
                                           TChurn{"DeletedAndWrittenAnew", TRewrite::DeletedAndWrittenAnew, false}),
                         [](const ::testing::TestParamInfo<TChurn>& AInfo) { return AInfo.param.Name; });

// ---------------------------------------------------------------------------------------
// Data that was never sound

std::string Nested(const std::string& AName, int ADepth) {
  std::string Open, Close;
  for (int I = 0; I < ADepth; ++I) {
    Open += "<" + AName + ">";
    Close += "</" + AName + ">";
  }
  return Open + Close;
}

// Deep enough to exhaust a usual thread stack if a reader recursed once per level, yet only 1.3 MB
// of text for PART, at 13 characters a level.
constexpr int DeepNesting = 100000;

// One kind of unsound data with the answers expected for it. The statuses leave out "HTTP/1.1 ",
// which the test puts in front.
struct TBrokenData {
  std::string Name;
  std::string DataFolder;
  std::function<void(const TTempDir&)> Write;
  std::string Page;                // the look-up page for the barcode BC2
  std::string PictureByIdsStatus;  // the picture asked for by ids, past the index
  std::string IndexStatus;         // the index file itself under /XMLDATA/
};

void PrintTo(const TBrokenData& AData, std::ostream* AStream) { *AStream << AData.Name; }


class BrokenData : public DataFaults, public ::testing::WithParamInterface<TBrokenData> {};

// All four requests go to the same server, so one that brought it down would fail those after it.
// The picture by barcode needs both the index and the batch file, hence 404 in every case here.
TEST_P(BrokenData, AnswersNotFoundAndKeepsServing) {
  GetParam().Write(Folder);
  StartServer(GetParam().DataFolder);
  EXPECT_EQ(HttpGet(Port, "/index.htm?PartBC=BC2").Body, GetParam().Page);
  EXPECT_EQ(HttpGet(Port, "/production/partscheme.png?PartBC=BC2").StatusLine, "HTTP/1.1 404 Not Found");
  EXPECT_EQ(HttpGet(Port, "/production/partscheme.png?BatchNumber=B1&MatID=1&PartID=2").StatusLine,
            "HTTP/1.1 " + GetParam().PictureByIdsStatus);
  EXPECT_EQ(HttpGet(Port, "/XMLDATA/production/partsfinder.xml").StatusLine, "HTTP/1.1 " + GetParam().IndexStatus);
}

INSTANTIATE_TEST_SUITE_P(
    Load, BrokenData,
    ::testing::Values(
        TBrokenData{"DataDirectoryMissing", "nowhere", [](const TTempDir&) {}, EmptyPage, "404 Not Found",
                    "404 Not Found"},
        TBrokenData{"EmptyIndexFile", "data",
                    [](const TTempDir& AFolder) {
                      // An empty file still exists, so it is served as it is with 200, while the
                      // look-up finds no part in it.
                      AFolder.Write("data/production/partsfinder.xml", "");
                      AFolder.Write("data/production/batches/B1.xml", "");
                    },
                    EmptyPage, "404 Not Found", "200 OK"},
        // The wanted part comes after the nesting: a reader that went on past it would find it.
        TBrokenData{"IndexNestedDeep", "data",
                    [](const TTempDir& AFolder) {
                      AFolder.Write("data/production/partsfinder.xml",
                                    "<PARTSFINDER><PRODBATCH NUMBER=\"B1\"><MAT ID=\"1\"><PART ID=\"1\" BC=\"BC1\">" +
                                        Nested("PART", DeepNesting) +
                                        "</PART><PART ID=\"2\" BC=\"BC2\"/></MAT></PRODBATCH></PARTSFINDER>");
                      // The batch file is sound here, so the picture asked for by ids succeeds
                      // although the index yields nothing.
                      AFolder.Write("data/production/batches/B1.xml", BatchXml());
                    },
                    EmptyPage, "200 OK", "200 OK"},
        TBrokenData{"BatchFileNestedDeep", "data",
                    [](const TTempDir& AFolder) {
                      AFolder.Write("data/production/partsfinder.xml", PartsFinderXml());
                      // Part 2 stands complete behind the nesting, so the 404 shows that reading
                      // gave up rather than that the part was absent. The sound index still fills
                      // the look-up page.
                      AFolder.Write("data/production/batches/B1.xml",
                                    "<PRODBATCH><MAT ID=\"1\"><NOTE>" + Nested("MAT", DeepNesting) +
                                        "</NOTE><PARTS><PART ID=\"2\"><RESULTX>800</RESULTX><RESULTY>400</RESULTY>"
                                        "</PART></PARTS></MAT></PRODBATCH>");
                    },
                    FoundPage, "404 Not Found", "200 OK"}),
    [](const ::testing::TestParamInfo<TBrokenData>& AInfo) { return AInfo.param.Name; });

}  // namespace
