// The index kept between requests against a fresh reading of the file as it stands: random
// indexes (broken and in several encodings among them), rewritten between the questions in
// every way an exporting program, a copy tool or a clock can rewrite them.
#include "production/parts_finder_keeping.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <atomic>
#include <fstream>
#include <latch>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "production/parts_finder_index.h"
#include "production/parts_finder_table.h"
#include "file_rewrites.h"
#include "test_support.h"

namespace {

namespace fs = std::filesystem;
using namespace file_rewrites;

// ---------------------------------------------------------------------------------------
// Random indexes

// The values of the index: few, so that first matches and duplicates are common, with
// letters that every encoding below writes differently.
const char* const Values[] = {"1", "2", "3", "07", "7", "A1", "Ač", "řŠ", "ž"};

struct TQuestion {
  bool ByBarcode;
  std::string Barcode, BatchNumber, MatID, PartID;
};

class TIndexMaker {
 public:
  explicit TIndexMaker(unsigned ASeed) : FRandom(ASeed) {}

  // A new index as bytes; about one in six is broken somewhere.
  std::string Make() {
    FListed.clear();
    const auto Encoding = static_cast<TEncoding>(Pick(4));
    std::string Text = Declaration(Encoding);
    Text += "<PARTSFINDER>\n";
    for (int Batch = Pick(5); Batch > 0; --Batch) AddBatch(Text);
    Text += "</PARTSFINDER>\n";
    std::string Bytes = Encoded(Text, Encoding);
    if (Pick(6) == 0) Break(Bytes);
    return Bytes;
  }

  // A question about a part the last index made lists (mostly), or about anything.
  TQuestion Question() {
    TQuestion Asked{Pick(2) == 0, Value(), Value(), Value(), Pick(3) == 0 ? "" : Value()};
    if (!FListed.empty() && Pick(5) != 0) {
      const TQuestion& Listed = FListed[Pick(static_cast<int>(FListed.size()))];
      Asked.Barcode = Listed.Barcode;
      Asked.BatchNumber = Listed.BatchNumber;
      Asked.MatID = Listed.MatID;
      if (Pick(4) != 0) Asked.PartID = Listed.PartID;
    }
    return Asked;
  }
  int Pick(int ACount) { return std::uniform_int_distribution<int>(0, ACount - 1)(FRandom); }

 private:
  std::string Value() { return Pick(12) == 0 ? "ZZ" : Values[Pick(std::size(Values))]; }

  // An attribute: usually there, sometimes missing, written in lower case, empty or with an
  // entity that decodes to a letter of the values. AValue: the value as read.
  std::string Attribute(const char* AName, std::string& AValue) {
    AValue = Value();
    switch (Pick(12)) {
      case 0: return "";
      case 1: return std::string(" ") + static_cast<char>(std::tolower(AName[0])) + (AName + 1) + "=\"" + AValue + "\"";
      case 2: AValue.clear(); return std::string(" ") + AName + "=\"\"";
      case 3: AValue = "č" + AValue; return std::string(" ") + AName + "=\"&#x10D;" + AValue.substr(2) + "\"";
      default: return std::string(" ") + AName + "=\"" + AValue + "\"";
    }
  }

  std::string Name(const char* AName, const char* ALower, const char* AOther) {
    switch (Pick(10)) {
      case 0: return ALower;
      case 1: return AOther;
      default: return AName;
    }
  }

  void AddBatch(std::string& AText) {
    const std::string Batch = Pick(8) == 0 ? "x:PRODBATCH xmlns:x=\"urn:x\"" : Name("PRODBATCH", "prodbatch", "OTHER");
    AText += "<" + Batch + Attribute("NUMBER", FBatchNumber) + ">\n";
    for (int Material = Pick(4); Material > 0; --Material) AddMaterial(AText);
    if (Pick(6) == 0) AText += "<PART ID=\"1\" BC=\"" + Value() + "\"/>\n";  // not inside a material
    AText += "</" + Batch.substr(0, Batch.find(' ')) + ">\n";
  }

  void AddMaterial(std::string& AText) {
    const std::string Material = Name("MAT", "Mat", "MATX");
    AText += "  <" + Material + Attribute("ID", FMatID) + ">\n";
    for (int Child = Pick(7); Child > 0; --Child) AddChild(AText);
    AText += "  </" + Material + ">\n";
  }

  void AddChild(std::string& AText) {
    switch (Pick(14)) {
      case 0: AText += "    <!-- between -->\n"; return;
      case 1: AText += "    <?pi data?>\n"; return;
      case 2: AText += "    loose text\n"; return;
      case 3: AText += "    <NOTE/>\n"; return;
      case 4: AText += "    <![CDATA[x]]>\n"; return;
      case 5: AText += "    <PART" + Part() + "><DETAIL><PART ID=\"9\" BC=\"" + Value() + "\"/></DETAIL></PART>\n";
        return;
      default: AText += "    <" + Name("PART", "part", "x:PART xmlns:x=\"urn:x\"") + Part() + "/>\n";
    }
  }

  // The attributes of a part, which is listed for the questions.
  std::string Part() {
    TQuestion Listed{false, "", FBatchNumber, FMatID, ""};
    std::string Text = Attribute("ID", Listed.PartID);
    Text += Attribute("BC", Listed.Barcode);
    FListed.push_back(Listed);
    return Text;
  }

  // Broken as a file can be: cut off, a stray "<", or no XML at all.
  void Break(std::string& ABytes) {
    switch (Pick(3)) {
      case 0: ABytes = Cut(ABytes, 1 + Pick(9)); return;
      case 1: ABytes.insert(ABytes.size() / 2, "<"); return;
      default: ABytes = "not an index\n";
    }
  }

  std::mt19937 FRandom;
  std::string FBatchNumber, FMatID;
  std::vector<TQuestion> FListed;
};

// ---------------------------------------------------------------------------------------
// Questions and their answers

std::string Answer(TPartsFinderLookups& ALookups, const TQuestion& AQuestion) {
  const TPartsFinderResult Found = AQuestion.ByBarcode
                                       ? ALookups.FindPartByBarcode(AQuestion.Barcode)
                                       : ALookups.FindPartByIDs(AQuestion.BatchNumber, AQuestion.MatID, AQuestion.PartID);
  return std::string(Found.Found ? "found" : "none") + " [" + Found.BatchNumber + "] [" + Found.MatID + "] [" +
         Found.PartID + "] [" + Found.Barcode + "] [" + Found.PrevPartID + "] [" + Found.NextPartID + "]";
}

struct TKeepingCase {
  const char* Name;
  TKeptIndexOptions Options;
};

class KeptIndex : public testing::TestWithParam<TKeepingCase> {};

// Every answer equals a fresh reading of the bytes the file holds at that moment, written to
// a folder of their own where nothing is kept. Each request asks one to three questions.
TEST_P(KeptIndex, AnswersAsAFreshReadingOfTheFileAsItStands) {
  // A file cut short stays broken until it is written anew: rarer than the others.
  const TRewrite Ways[] = {TRewrite::None,           TRewrite::None,    TRewrite::InPlaceTimeBack,
                           TRewrite::InPlaceTimeBack, TRewrite::InPlaceSameTick, TRewrite::InPlaceSameTick,
                           TRewrite::Renamed,        TRewrite::Renamed, TRewrite::Truncated,
                           TRewrite::Grown};
  int Questions = 0, Readings = 0, Found = 0;
  for (unsigned Seed = 1; Seed <= 40; ++Seed) {
    SCOPED_TRACE("seed " + std::to_string(Seed));
    TIndexMaker Maker(Seed);
    TTempDir Data, Fresh;
    const fs::path Index = Data.Write("production/partsfinder.xml", "");
    std::string Bytes = Maker.Make();
    WriteFileBytes(Index, Bytes);
    TPartsFinderKeeping Keeping(Data.Dir(), GetParam().Options);
    for (int Step = 0; Step < 30; ++Step) {
      const TRewrite Way = Ways[Maker.Pick(std::size(Ways))];
      Bytes = Rewrite(Index, Bytes, Way, Maker);
      Fresh.Write("production/partsfinder.xml", Bytes);
      SCOPED_TRACE("step " + std::to_string(Step) + ", rewrite " + std::to_string(static_cast<int>(Way)));
      for (int Request = 1 + Maker.Pick(2); Request > 0; --Request) {
        TPartsFinderLookups Lookups(Data.Dir(), [&Readings](const TIndexReading&) { ++Readings; });
        for (int Asked = 1 + Maker.Pick(3); Asked > 0; --Asked) {
          const TQuestion Question = Maker.Question();
          TPartsFinderLookups Reading(Fresh.Dir());
          const std::string Expected = Answer(Reading, Question);
          Found += Expected.starts_with("found");
          ASSERT_EQ(Answer(Lookups, Question), Expected) << "asked " << Question.Barcode << "/"
                                                                          << Question.BatchNumber << "/" << Question.MatID
                                                                          << "/" << Question.PartID;
          ++Questions;
        }
      }
    }
  }
  // The table answered most questions: otherwise this test would only compare two readings.
  EXPECT_LT(Readings, Questions * 3 / 4) << Questions << " questions";
  // And many questions find parts, with their neighbours.
  EXPECT_GT(Found, Questions / 10) << Questions << " questions";
}

INSTANTIATE_TEST_SUITE_P(
    Times, KeptIndex,
    testing::Values(TKeepingCase{"AsTheSystemTellsThem", {}},
                    // Every rewrite of a second keeps the file's times: only the clock rule
                    // and the digest tell the rewrites apart.
                    TKeepingCase{"InSecondSteps", {DefaultKeptIndexMaxParts, 1000000000, true}},
                    // As on Windows, on such a file system: the digest alone tells them.
                    TKeepingCase{"NeverTrusted", {DefaultKeptIndexMaxParts, 1000000000, false}}),
    [](const testing::TestParamInfo<TKeepingCase>& AInfo) { return std::string(AInfo.param.Name); });

std::string ManyParts(int ACount, const std::string& ABatchNumber = "B1") {
  std::string Text = "<PARTSFINDER><PRODBATCH NUMBER=\"" + ABatchNumber + "\"><MAT ID=\"1\">";
  for (int Part = 1; Part <= ACount; ++Part) {
    Text += "<PART ID=\"" + std::to_string(Part) + "\" BC=\"BC" + std::to_string(Part) + "\"/>";
  }
  return Text + "</MAT></PRODBATCH></PARTSFINDER>";
}

// An index beyond the limit is read at every question, as when nothing is kept, and its
// answers stay right; one within it is kept, at the promised bytes per part at most.
TEST(KeptIndexLimit, KeepsUpToTheLimitAndReadsLargerIndexesAsToday) {
  TTempDir Data;
  Data.Write("production/partsfinder.xml", ManyParts(1000));
  TPartsFinderKeeping Keeping(Data.Dir(), {999, 1, true});
  for (int Request = 0; Request < 3; ++Request) {
    int Readings = 0;
    TPartsFinderLookups Lookups(Data.Dir(), [&Readings](const TIndexReading&) { ++Readings; });
    EXPECT_EQ(Lookups.FindPartByBarcode("BC1000").PrevPartID, "999");
    EXPECT_EQ(Readings, 1);
  }
  EXPECT_EQ(Keeping.Keeper().KeptTable(), nullptr);

  TTempDir Other;
  Other.Write("production/partsfinder.xml", ManyParts(1000));
  TPartsFinderKeeping Larger(Other.Dir(), {1000, 1, true});
  TPartsFinderLookups First(Other.Dir());
  EXPECT_EQ(First.FindPartByIDs("B1", "1", "").NextPartID, "2");
  const std::shared_ptr<const TPartsFinderTable> Table = Larger.Keeper().KeptTable();
  ASSERT_NE(Table, nullptr);
  EXPECT_EQ(Table->PartCount(), 1000u);
  EXPECT_LE(Table->MemoryBytes(), 64u * 1000 + 4096);
}

// Questions asked at once about a file just replaced: one of them reads it, the others wait
// for its table, and every one answers as the new file does.
TEST(KeptIndexAtOnce, OneQuestionReadsTheNewFileAndTheOthersTakeItsTable) {
  TTempDir Data;
  const fs::path Index = Data.Write("production/partsfinder.xml", ManyParts(20000));
  TPartsFinderKeeping Keeping(Data.Dir());
  EXPECT_EQ(TPartsFinderLookups(Data.Dir()).FindPartByBarcode("BC20000").BatchNumber, "B1");
  WriteFileBytes(Index.string() + ".new", ManyParts(20000, "B2"));
  fs::rename(Index.string() + ".new", Index);
  constexpr int Askers = 8;
  std::atomic<int> Readings{0};
  std::latch Start(Askers);
  std::vector<std::string> Answers(Askers);
  std::vector<std::thread> Threads;
  for (int Asker = 0; Asker < Askers; ++Asker) {
    Threads.emplace_back([&, Asker] {
      TPartsFinderLookups Lookups(Data.Dir(), [&Readings](const TIndexReading&) { ++Readings; });
      Start.arrive_and_wait();
      Answers[Asker] = Lookups.FindPartByBarcode("BC20000").BatchNumber;
    });
  }
  for (std::thread& Thread : Threads) Thread.join();
  EXPECT_EQ(Readings, 1);
  for (const std::string& Answer : Answers) EXPECT_EQ(Answer, "B2");
}

// A file rewritten under the same identity (its times seen in steps of a second, and in
// place with its time put back): the next question reads it anew and keeps its table, which
// answers the questions after it.
TEST(KeptIndexSameIdentity, TheRewrittenFileIsReadOnceAndKeptAgain) {
  TTempDir Data;
  const fs::path Index = Data.Write("production/partsfinder.xml", ManyParts(10, "B1"));
  TPartsFinderKeeping Keeping(Data.Dir(), {DefaultKeptIndexMaxParts, 1000000000, false});
  EXPECT_EQ(TPartsFinderLookups(Data.Dir()).FindPartByBarcode("BC10").BatchNumber, "B1");
  const fs::file_time_type Time = fs::last_write_time(Index);
  WriteInPlace(Index, ManyParts(10, "B2"), false);
  fs::last_write_time(Index, Time);
  int Readings = 0;
  for (int Request = 0; Request < 3; ++Request) {
    TPartsFinderLookups Lookups(Data.Dir(), [&Readings](const TIndexReading&) { ++Readings; });
    EXPECT_EQ(Lookups.FindPartByBarcode("BC10").BatchNumber, "B2");
  }
  EXPECT_EQ(Readings, 1);
}

}  // namespace
