// The part records of batch files kept between requests against a fresh reading of the
// file as it stands: random batch files (broken and in several encodings among them),
// rewritten between the questions in every way the index's test rewrites the index.
#include <gtest/gtest.h>

#include <iostream>
#include <random>
#include <string>
#include <vector>

#include "file_rewrites.h"
#include "production/batch_part_reader.h"
#include "production/batch_parts_keeper.h"
#include "production/parts_finder_keeping.h"
#include "test_support.h"

namespace {

namespace fs = std::filesystem;
using namespace file_rewrites;

// Few values, so that first matches and duplicates are common; digits, which a rewrite in
// place changes, and letters that every encoding writes differently.
const char* const Values[] = {"0", "12", "7.5", "-3", "ABS 2", "č1", "řŠ", "ž", ""};

class TBatchMaker {
 public:
  explicit TBatchMaker(unsigned ASeed) : FRandom(ASeed) {}

  // A new batch file as bytes; about one in six is broken somewhere.
  std::string Make() {
    FListed.clear();
    const auto Encoding = static_cast<TEncoding>(Pick(4));
    std::string Text = Declaration(Encoding);
    Text += "<BATCH>" + Child("NAME");
    for (int Material = Pick(4); Material > 0; --Material) AddMaterial(Text);
    Text += Child("NAME") + "</BATCH>\n";
    std::string Bytes = Encoded(Text, Encoding);
    if (Pick(6) == 0) Break(Bytes);
    return Bytes;
  }
  int Pick(int ACount) { return std::uniform_int_distribution<int>(0, ACount - 1)(FRandom); }
  std::string Id() { return std::to_string(1 + Pick(3)); }
  // The material and part ids of the parts the last file made holds.
  const std::vector<std::pair<std::string, std::string>>& Listed() const { return FListed; }

 private:
  std::string Value() { return Values[Pick(std::size(Values))]; }

  // A value element: mostly a text, sometimes empty, missing, or no value at all.
  std::string Child(const char* AName) {
    switch (Pick(24)) {
      case 0: return "";
      case 1: return std::string("<") + AName + "/>";
      case 2: return std::string("<") + AName + "><B>1</B></" + AName + ">";
      case 3: return std::string("<") + AName + "><![CDATA[" + Value() + "]]></" + AName + ">";
      default: return std::string("<") + AName + ">" + Value() + "</" + AName + ">";
    }
  }
  std::string Dimension(const char* AName) {
    return Pick(8) == 0 ? Child(AName) : std::string("<") + AName + ">" + std::to_string(250 + Pick(3) * 250) + "</" + AName + ">";
  }

  void AddMaterial(std::string& AText) {
    const bool GrainFirst = Pick(2) == 0;
    FMatID = Id();
    const std::string Element = Pick(8) == 0 ? "mat" : "MAT";  // names in any letter case
    AText += "<" + Element + " ID=\"" + FMatID + "\">" + Child("NAME");
    const std::string Grain = Pick(4) == 0 ? Child("HAVEORIENTATION") : "<HAVEORIENTATION>" + Id() + "</HAVEORIENTATION>";
    if (GrainFirst) AText += Grain;
    for (int Parts = 1 + Pick(2); Parts > 0; --Parts) {
      AText += "<PARTS>";
      for (int Part = Pick(5); Part > 0; --Part) AddPart(AText);
      AText += "</PARTS>";
    }
    if (!GrainFirst) AText += Grain;
    AText += "</" + Element + ">\n";
  }

  void AddPart(std::string& AText) {
    FListed.emplace_back(FMatID, Id());
    AText += "<PART ID=\"" + FListed.back().second + "\">" + Dimension("RESULTX") + Dimension("RESULTY") + Child("LEFTEDGES") +
             Child("TOPEDGESTH") + Child("NAME");
    const char* const Orientations[] = {"x", "Y", "n", "ž", ""};
    if (Pick(2) == 0) AText += std::string("<ORIENTATIONXYN>") + Orientations[Pick(5)] + "</ORIENTATIONXYN>";
    AText += "</PART>\n";
  }

  // Broken as a file can be: cut off, a stray "<", or no XML at all.
  void Break(std::string& ABytes) {
    switch (Pick(3)) {
      case 0: ABytes = Cut(ABytes, 1 + Pick(9)); return;
      case 1: ABytes.insert(ABytes.size() / 2, "<"); return;
      default: ABytes = "not a batch\n";
    }
  }

  std::mt19937 FRandom;
  std::string FMatID;
  std::vector<std::pair<std::string, std::string>> FListed;
};

// Two pages, which show different texts of the part.
const TPartTextNames PageNames[] = {
    {{"NAME"}, {"NAME", "HAVEORIENTATION"}, {"NAME", "LEFTEDGES"}},
    {{}, {}, {"TOPEDGESTH"}},
};

// AWellFormed counts the readings of the file that found it well-formed.
std::string Answer(const std::string& ADataDir, const TPartRef& ARef, const TPartTextNames& ANames, int& AWellFormed) {
  TPartsFinderLookups Index(ADataDir);
  TBatchPart Part([&AWellFormed](const TBatchFileReading& AReading) {
    AWellFormed += AReading.Outcome == TBatchFileReading::TOutcome::Read;
  });
  if (!Part.Find(Index, ARef, ANames)) return "not found";
  const TPartSchemeParams& Record = Part.Record();
  std::string Text = std::to_string(Record.X) + " x " + std::to_string(Record.Y) + " [" + Record.EdgeLeft + "] [" +
                     Record.EdgeThTop + "] grain " + (Record.MatHaveOrientation ? "1" : "0") + " pattern " +
                     Record.PaternOrientation;
  const std::pair<TBatchPart::TLevel, const std::vector<std::string>*> Levels[] = {
      {TBatchPart::TLevel::Batch, &ANames.Batch},
      {TBatchPart::TLevel::Material, &ANames.Material},
      {TBatchPart::TLevel::Part, &ANames.Part}};
  for (const auto& [Level, Names] : Levels) {
    for (const std::string& Name : *Names) Text += " {" + Part.ChildText(Level, Name) + "}";
  }
  return Text;
}

struct TKeepingCase {
  const char* Name;
  TKeptIndexOptions Options;
  bool RoomForAll = true;  // the limit holds every answer of a seed
};

class KeptBatchParts : public testing::TestWithParam<TKeepingCase> {};

// Every answer equals a fresh reading of the bytes the file holds at that moment, written to
// a folder of their own where nothing is kept. Two batch files, either rewritten between
// the requests; each request asks one to four questions.
TEST_P(KeptBatchParts, AnswersAsAFreshReadingOfTheFileAsItStands) {
  // Half the steps leave both files as they are.
  const TRewrite Ways[] = {TRewrite::None,           TRewrite::None,    TRewrite::None,
                           TRewrite::None,           TRewrite::None,    TRewrite::None,
                           TRewrite::None,           TRewrite::None,    TRewrite::None,
                           TRewrite::None,           TRewrite::None,    TRewrite::InPlaceTimeBack,
                           TRewrite::InPlaceTimeBack, TRewrite::InPlaceSameTick, TRewrite::InPlaceSameTick,
                           TRewrite::Renamed,        TRewrite::Renamed, TRewrite::Truncated,
                           TRewrite::Grown};
  const char* const Batches[] = {"D", "E"};
  // Questions about a file well-formed as it stands, and the readings of such files.
  int Questions = 0, WellFormed = 0, Readings = 0, Found = 0;
  for (unsigned Seed = 1; Seed <= 40; ++Seed) {
    SCOPED_TRACE("seed " + std::to_string(Seed));
    TBatchMaker Maker(Seed);
    TTempDir Data, Fresh;
    Data.Write("production/partsfinder.xml", "<PARTSFINDER/>");
    std::vector<fs::path> Paths;
    std::vector<std::string> Bytes;
    // Most questions ask again about a few parts, as a workshop's scanners do.
    std::vector<TPartRef> Favourites;
    for (const char* Batch : Batches) {
      Bytes.push_back(Maker.Make());
      Paths.push_back(Data.Write(std::string("production/batches/") + Batch + ".xml", Bytes.back()));
      for (int Count = 0; Count < 2 && !Maker.Listed().empty(); ++Count) {
        const auto& [MatID, PartID] = Maker.Listed()[Maker.Pick(static_cast<int>(Maker.Listed().size()))];
        Favourites.push_back({Batch, MatID, PartID, ""});
      }
    }
    TPartsFinderKeeping Keeping(Data.Dir(), GetParam().Options);
    for (int Step = 0; Step < 40; ++Step) {
      const int File = Maker.Pick(2);
      const TRewrite Way = Ways[Maker.Pick(std::size(Ways))];
      Bytes[File] = Rewrite(Paths[File], Bytes[File], Way, Maker);
      for (int Batch = 0; Batch < 2; ++Batch) {
        Fresh.Write(std::string("production/batches/") + Batches[Batch] + ".xml", Bytes[Batch]);
      }
      SCOPED_TRACE("step " + std::to_string(Step) + ", file " + Batches[File] + ", rewrite " +
                   std::to_string(static_cast<int>(Way)));
      for (int Asked = 1 + Maker.Pick(4); Asked > 0; --Asked) {
        TPartRef Ref{Batches[Maker.Pick(2)], Maker.Id(), Maker.Id(), ""};
        if (!Favourites.empty() && Maker.Pick(5) != 0) Ref = Favourites[Maker.Pick(static_cast<int>(Favourites.size()))];
        const TPartTextNames& Names = PageNames[Maker.Pick(2)];
        const std::string Expected = Answer(Fresh.Dir(), Ref, Names, WellFormed);
        Found += Expected != "not found";
        ASSERT_EQ(Answer(Data.Dir(), Ref, Names, Readings), Expected)
            << "asked " << Ref.BatchNumber << "/" << Ref.MatID << "/" << Ref.PartID;
        ++Questions;
      }
    }
  }
  // Kept answers answered most questions about well-formed files (a broken file is read
  // at every question): otherwise this test would only compare two readings.
  std::cout << Questions << " questions, " << WellFormed << " about well-formed files, which read " << Readings
            << " times; " << Found << " parts found\n";
  if (GetParam().RoomForAll) {
    EXPECT_LT(Readings, WellFormed * 2 / 3);
  }
  EXPECT_GT(Found, Questions / 10) << Questions << " questions";
}

INSTANTIATE_TEST_SUITE_P(
    Times, KeptBatchParts,
    testing::Values(TKeepingCase{"AsTheSystemTellsThem", {}},
                    // Every rewrite of a second keeps the file's times: only the clock rule
                    // and the digest tell the rewrites apart.
                    TKeepingCase{"InSecondSteps", {DefaultKeptIndexMaxParts, 1000000000, true}},
                    // As on Windows, on such a file system: the digest alone tells them.
                    TKeepingCase{"NeverTrusted", {DefaultKeptIndexMaxParts, 1000000000, false}},
                    // Room for a few answers only: most are dropped and read again.
                    TKeepingCase{"SmallLimit", {DefaultKeptIndexMaxParts, 1, true, 3000}, false}),
    [](const testing::TestParamInfo<TKeepingCase>& AInfo) { return std::string(AInfo.param.Name); });

// Many parts asked of one file: the kept answers stay within the limit, and the parts
// asked lately are those kept.
TEST(KeptBatchPartsLimit, KeepsTheAnswersUsedLatelyWithinTheLimit) {
  TTempDir Data;
  Data.Write("production/partsfinder.xml", "<PARTSFINDER/>");
  std::string Text = "<BATCH><MAT ID=\"1\"><PARTS>";
  for (int Part = 1; Part <= 200; ++Part) {
    Text += "<PART ID=\"" + std::to_string(Part) + "\"><RESULTX>10</RESULTX><RESULTY>" + std::to_string(Part) +
            "</RESULTY></PART>";
  }
  Data.Write("production/batches/D.xml", Text + "</PARTS></MAT></BATCH>");
  constexpr size_t Limit = 20000;
  TPartsFinderKeeping Keeping(Data.Dir(), {DefaultKeptIndexMaxParts, 1, true, Limit});
  int Readings = 0;
  for (int Part = 1; Part <= 200; ++Part) Answer(Data.Dir(), {"D", "1", std::to_string(Part), ""}, {}, Readings);
  EXPECT_EQ(Readings, 200);
  EXPECT_LE(Keeping.Keeper().Batches().KeptBytes(), Limit);
  EXPECT_GT(Keeping.Keeper().Batches().KeptBytes(), Limit / 2);
  // The last part asked is kept, the first long dropped.
  EXPECT_EQ(Answer(Data.Dir(), {"D", "1", "200", ""}, {}, Readings).substr(0, 20), "10.000000 x 200.0000");
  EXPECT_EQ(Readings, 200);
  Answer(Data.Dir(), {"D", "1", "1", ""}, {}, Readings);
  EXPECT_EQ(Readings, 201);
}

}  // namespace
