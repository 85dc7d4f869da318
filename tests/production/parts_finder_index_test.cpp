#include "production/parts_finder_index.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "platform/text/unicode_text.h"
#include "test_support.h"

namespace {

const char* const Index = R"(<?xml version="1.0" encoding="UTF-8"?>
<!-- written by the calculation program -->
<PARTSFINDER>
  <PRODBATCH NUMBER="B7">
    <MAT ID="3">
      <PART ID="1" BC="A17"/>
      <PART ID="2" BC="A18"/>
      <PART ID="5" BC="A21"/>
    </MAT>
    <MAT ID="4">
      <PART ID="1" BC="C1"/>
      <!-- a comment separates -->
      <PART ID="2" BC="C2"/>
      <NOTE/>
      <PART ID="3" BC="C3"/>
      <?pi data?>
      <PART ID="4" BC="C4"/>
      loose text
      <PART ID="5" BC="C5"><DETAIL><PART ID="55" BC="DEEP"/></DETAIL></PART>
      <PART ID="6" BC="C6"/>
      <![CDATA[x]]>
      <PART ID="7" BC="C&amp;7"/>
    </MAT>
  </PRODBATCH>
  <prodbatch NUMBER="b8">
    <Mat ID="03">
      <part ID="1" BC="LOW1"/>
      <part ID="2" bc="LOWBC"/>
      <x:PART xmlns:x="urn:x" ID="3" BC="NS1"/>
      <PART ID="4" BC="A18"/>
    </Mat>
  </prodbatch>
  <OTHER><MAT ID="3"><PART ID="1" BC="HIDDEN"/></MAT></OTHER>
  <PRODBATCH NUMBER="B7">
    <MAT ID="3"><PART ID="8" BC="LATER8"/></MAT>
    <MAT ID="9"><PART ID="1" BC="LATER"/><PART ID="2" BC="LATER2"/></MAT>
  </PRODBATCH>
</PARTSFINDER>
)";

// A look-up's answer: found, then the values the question yields, in their reading order.
struct TAnswer {
  bool Found = false;
  std::vector<std::string> Outputs;
  bool operator==(const TAnswer&) const = default;
};

void PrintTo(const TAnswer& AAnswer, std::ostream* AStream) {
  *AStream << (AAnswer.Found ? "found" : "not found");
  for (const std::string& Output : AAnswer.Outputs) *AStream << " [" << Output << "]";
}

// A value the question does not yield shows as one more output, so that every row of the
// tables below also checks that it stayed empty.
void AddIfSet(std::vector<std::string>& AOutputs, const char* AName, const std::string& AValue) {
  if (!AValue.empty()) AOutputs.push_back(std::string(AName) + "=" + AValue);
}

TAnswer ByBarcodeAnswer(const TPartsFinderResult& AResult) {
  TAnswer Answer{AResult.Found,
                 {AResult.BatchNumber, AResult.MatID, AResult.PartID, AResult.PrevPartID, AResult.NextPartID}};
  AddIfSet(Answer.Outputs, "Barcode", AResult.Barcode);
  return Answer;
}

// Values: part id, barcode, previous, next.
TAnswer ByIDsAnswer(const TPartsFinderResult& AResult) {
  TAnswer Answer{AResult.Found, {AResult.PartID, AResult.Barcode, AResult.PrevPartID, AResult.NextPartID}};
  AddIfSet(Answer.Outputs, "BatchNumber", AResult.BatchNumber);
  AddIfSet(Answer.Outputs, "MatID", AResult.MatID);
  return Answer;
}

TAnswer ByBarcode(const std::string& ADir, const std::string& ABarcode) {
  return ByBarcodeAnswer(TPartsFinderLookups(ADir).FindPartByBarcode(ABarcode));
}

TAnswer ByIDs(const std::string& ADir, const std::string& ABatch, const std::string& AMat, const std::string& APart) {
  return ByIDsAnswer(TPartsFinderLookups(ADir).FindPartByIDs(ABatch, AMat, APart));
}

TAnswer ByBarcode(TPartsFinderLookups& ALookups, const std::string& ABarcode) {
  return ByBarcodeAnswer(ALookups.FindPartByBarcode(ABarcode));
}

TAnswer ByIDs(TPartsFinderLookups& ALookups, const std::string& ABatch, const std::string& AMat,
              const std::string& APart) {
  return ByIDsAnswer(ALookups.FindPartByIDs(ABatch, AMat, APart));
}

const TAnswer NotFound5{false, {"", "", "", "", ""}};

class PartsFinderIndex : public testing::Test {
 protected:
  void SetUp() override { FDir.Write("production/partsfinder.xml", Index); }
  TTempDir FDir;
};

}  // namespace

TEST_F(PartsFinderIndex, FindsByBarcodeWithNeighbours) {
  struct TCase {
    const char* Barcode;
    TAnswer Expected;
  };
  const TCase Cases[] = {
      {"A18", {true, {"B7", "3", "2", "1", "5"}}},  // listed twice: the first wins
      {"A17", {true, {"B7", "3", "1", "", "2"}}},
      {"A21", {true, {"B7", "3", "5", "2", ""}}},
      {"C2", {true, {"B7", "4", "2", "", ""}}},  // comment before, element after
      {"C3", {true, {"B7", "4", "3", "", ""}}},  // element before, PI after
      {"C4", {true, {"B7", "4", "4", "", ""}}},  // PI before, text after
      {"C5", {true, {"B7", "4", "5", "", "6"}}},  // text before; its own children do not count
      {"C6", {true, {"B7", "4", "6", "5", ""}}},  // CDATA after
      {"C&7", {true, {"B7", "4", "7", "", ""}}},
      {"LOW1", {true, {"b8", "03", "1", "", "2"}}},  // element names in any letter case
      {"LATER8", {true, {"B7", "3", "8", "", ""}}},
      {"DEEP", NotFound5},    // below the part level
      {"HIDDEN", NotFound5},  // under an element that is not a batch
      {"NS1", NotFound5},     // namespace prefix: not a PART
      {"LOWBC", NotFound5},   // a "bc" attribute is not read
      {"a18", NotFound5},
      {" A18", NotFound5},
      {"A1", NotFound5},
      {"", NotFound5},
  };
  for (const TCase& Case : Cases) {
    SCOPED_TRACE(Case.Barcode);
    EXPECT_EQ(ByBarcode(FDir.Dir(), Case.Barcode), Case.Expected);
  }
}

TEST_F(PartsFinderIndex, FindsByIDs) {
  struct TCase {
    const char* Name;
    const char* Batch;
    const char* Mat;
    const char* Part;
    TAnswer Expected;
  };
  const TCase Cases[] = {
      {"first part of the material", "B7", "3", "", {true, {"1", "A17", "", "2"}}},
      {"part in the middle", "B7", "3", "2", {true, {"2", "A18", "1", "5"}}},
      {"last part", "B7", "3", "5", {true, {"5", "A21", "2", ""}}},
      {"later batch of the same number", "B7", "9", "2", {true, {"2", "LATER2", "1", ""}}},
      {"later material of the same id", "B7", "3", "8", {true, {"8", "LATER8", "", ""}}},
      {"neighbour that is not a PART", "b8", "03", "4", {true, {"4", "A18", "", ""}}},
      {"part with children", "B7", "4", "5", {true, {"5", "C5", "", "6"}}},
      {"ids compared exactly", "B7", "03", "", {false, {"", "", "", ""}}},
      {"numbers are not read as numbers", "B7", "3", "01", {false, {"", "", "", ""}}},
      {"batch number case", "b7", "3", "", {false, {"", "", "", ""}}},
      {"empty batch number", "", "3", "1", {false, {"", "", "", ""}}},
      {"empty material id", "B7", "", "1", {false, {"", "", "", ""}}},
      {"part of another material", "B7", "3", "7", {false, {"", "", "", ""}}},
  };
  for (const TCase& Case : Cases) {
    SCOPED_TRACE(Case.Name);
    EXPECT_EQ(ByIDs(FDir.Dir(), Case.Batch, Case.Mat, Case.Part), Case.Expected);
  }
}

TEST(PartsFinderIndexAttributes, MissingAttributeEmptiesItAndEverythingReadAfterIt) {
  TTempDir Dir;
  Dir.Write("production/partsfinder.xml", R"(<R>
  <PRODBATCH><MAT ID="1"><PART ID="1" BC="NONUMBER"/></MAT></PRODBATCH>
  <PRODBATCH NUMBER="N">
    <MAT><PART ID="1" BC="NOMATID"/></MAT>
    <MAT ID="2"><PART BC="NOID"/><PART ID="3" BC="PREVNOID"/><PART ID="4" BC="NEXTNOID"/><PART BC="Z"/></MAT>
    <MAT ID="5"><PART ID="1"/><PART ID="2" BC="B2"/></MAT>
  </PRODBATCH>
</R>)");
  EXPECT_EQ(ByBarcode(Dir.Dir(), "NONUMBER"), (TAnswer{true, {"", "", "", "", ""}}));
  EXPECT_EQ(ByBarcode(Dir.Dir(), "NOMATID"), (TAnswer{true, {"N", "", "", "", ""}}));
  EXPECT_EQ(ByBarcode(Dir.Dir(), "NOID"), (TAnswer{true, {"N", "2", "", "", ""}}));
  EXPECT_EQ(ByBarcode(Dir.Dir(), "PREVNOID"), (TAnswer{true, {"N", "2", "3", "", ""}}));
  EXPECT_EQ(ByBarcode(Dir.Dir(), "NEXTNOID"), (TAnswer{true, {"N", "2", "4", "3", ""}}));
  EXPECT_EQ(ByIDs(Dir.Dir(), "N", "2", ""), (TAnswer{true, {"", "", "", ""}}));
  EXPECT_EQ(ByIDs(Dir.Dir(), "N", "5", ""), (TAnswer{true, {"1", "", "", ""}}));  // no BC: neighbours not read
  EXPECT_EQ(ByIDs(Dir.Dir(), "N", "5", "2"), (TAnswer{true, {"2", "B2", "1", ""}}));
}

TEST(PartsFinderIndexFiles, MissingOrMalformedIndexFindsNothing) {
  struct TCase {
    const char* Name;
    const char* Content;  // nullptr: no index file
  };
  const TCase Cases[] = {
      {"missing", nullptr},
      {"broken after the match", "<R><PRODBATCH NUMBER=\"B\"><MAT ID=\"1\"><PART ID=\"1\" BC=\"A\"/></MAT></PRODBATCH>"},
      {"second root after the match", "<R><PRODBATCH NUMBER=\"B\"><MAT ID=\"1\"><PART ID=\"1\" BC=\"A\"/></MAT></PRODBATCH></R><R/>"},
      {"not xml", "PART ID=1 BC=A"},
  };
  for (const TCase& Case : Cases) {
    SCOPED_TRACE(Case.Name);
    // Wine's XmlLite closes the elements still open at the end of a file, as if the end
    // tags were there, and reports no error.
    if (RunningUnderWine() && std::string_view(Case.Name) == "broken after the match") continue;
    TTempDir Dir;
    if (Case.Content != nullptr) Dir.Write("production/partsfinder.xml", Case.Content);
    EXPECT_EQ(ByBarcode(Dir.Dir(), "A"), NotFound5);
    EXPECT_EQ(ByIDs(Dir.Dir(), "B", "1", ""), (TAnswer{false, {"", "", "", ""}}));
  }
}

// The observer is told each reading with the path as the system writes it ("\\" on Windows),
// the form the event log shows the user, and what the reading met: a file broken after its
// root element began is not well-formed, one without a root element is no XML document at
// all. Reading the whole index without a question meets the same.
TEST(PartsFinderIndexFiles, EachReadingIsToldWhatItMet) {
  using TOutcome = TIndexReading::TOutcome;
  const std::string Good = "<R><PRODBATCH NUMBER=\"B\"><MAT ID=\"1\"><PART ID=\"1\" BC=\"A\"/></MAT></PRODBATCH></R>";
  struct TCase {
    const char* Name;
    std::optional<std::string> Content;  // none: no index file
    TOutcome Outcome;
    uintmax_t SparseSize = 0;  // grown to this size with zeros that take no disk space
  };
  const TCase Cases[] = {
      {"missing", std::nullopt, TOutcome::NotOpened},
      {"well-formed", Good, TOutcome::Read},
      {"cut short", Good.substr(0, Good.size() - 12), TOutcome::NotWellFormed},
      {"an end tag that does not match", "<R><PRODBATCH NUMBER=\"B\"></MAT></R>", TOutcome::NotWellFormed},
      {"a second root", Good + "<R/>", TOutcome::NotWellFormed},
      {"empty", "", TOutcome::NotAnIndex},
      {"not xml", "PART ID=1 BC=A", TOutcome::NotAnIndex},
      {"zeros", std::string(4096, '\0'), TOutcome::NotAnIndex},
      {"2 GB of zeros, sparse", "", TOutcome::NotAnIndex, uintmax_t{2} << 30},
  };
  for (const TCase& Case : Cases) {
    SCOPED_TRACE(Case.Name);
    // Wine's XmlLite closes the elements still open at the end of a file, as if the end
    // tags were there; a sparse file of 2 GB is the Linux reader's case.
    if (RunningUnderWine() && std::string_view(Case.Name) == "cut short") continue;
    if (RunningOnWindows() && Case.SparseSize != 0) continue;
    TTempDir Dir;
    if (Case.Content) {
      const std::filesystem::path Index = Dir.Write("production/partsfinder.xml", *Case.Content);
      if (Case.SparseSize != 0) std::filesystem::resize_file(Index, Case.SparseSize);
    }
    std::vector<TIndexReading> Told;
    TPartsFinderLookups Observed(Dir.Dir(), [&Told](const TIndexReading& AReading) { Told.push_back(AReading); });
    EXPECT_EQ(ByBarcode(Observed, "A").Found, Case.Outcome == TOutcome::Read);
    // Only the look-ups the observer was given to tell it.
    EXPECT_EQ(ByBarcode(Dir.Dir(), "A").Found, Case.Outcome == TOutcome::Read);
    ASSERT_EQ(Told.size(), 1u);
    const TIndexReading& Reading = Told.front();
    EXPECT_EQ(Reading.Path, Dir.Dir() + NativePath("production/partsfinder.xml"));
    EXPECT_EQ(Reading.Outcome, Case.Outcome);
    EXPECT_EQ(Reading.Size, Case.SparseSize != 0 ? Case.SparseSize : Case.Content.value_or("").size());
    const bool Broken = Case.Outcome == TOutcome::NotWellFormed || Case.Outcome == TOutcome::NotAnIndex;
    EXPECT_EQ(Reading.Fault.empty(), !Broken) << Reading.Fault;
    // libxml2 names the line where it met the fault.
    if (!RunningOnWindows() && Case.Outcome == TOutcome::NotWellFormed) {
      EXPECT_EQ(Reading.Fault.rfind("line 1: ", 0), 0u) << Reading.Fault;
    }

    const TIndexReading Whole = ReadWholeIndex(Dir.Dir());
    EXPECT_EQ(Whole.Path, Reading.Path);
    EXPECT_EQ(Whole.Outcome, Reading.Outcome);
    EXPECT_EQ(Whole.Fault, Reading.Fault);
    EXPECT_EQ(Whole.Size, Reading.Size);
    EXPECT_EQ(Whole.ModifiedTime, Reading.ModifiedTime);
  }
}

TEST(PartsFinderIndexFiles, Windows1250IndexAnswersInUtf8) {
  TTempDir Dir;
  const std::string Utf8Index =
      "<?xml version=\"1.0\" encoding=\"windows-1250\"?>\r\n"
      "<PARTSFINDER><PRODBATCH NUMBER=\"Dávka 1\"><MAT ID=\"Dub č.2\">"
      "<PART ID=\"1\" BC=\"ŘEZ-š1\"/><PART ID=\"2\" BC=\"ŘEZ-ž2\"/>"
      "</MAT></PRODBATCH></PARTSFINDER>";
  Dir.Write("production/partsfinder.xml", Utf8ToAnsi(Utf8Index));
  EXPECT_EQ(ByBarcode(Dir.Dir(), "ŘEZ-ž2"), (TAnswer{true, {"Dávka 1", "Dub č.2", "2", "1", ""}}));
  EXPECT_EQ(ByIDs(Dir.Dir(), "Dávka 1", "Dub č.2", ""), (TAnswer{true, {"1", "ŘEZ-š1", "", "2"}}));
  EXPECT_EQ(ByBarcode(Dir.Dir(), Utf8ToAnsi("ŘEZ-ž2")), NotFound5);  // the raw bytes are not the text
}

TEST_F(PartsFinderIndex, ConcurrentLookupsAgree) {
  std::vector<std::thread> Threads;
  std::vector<int> Wrong(4, 0);
  for (int T = 0; T < 4; ++T) {
    Threads.emplace_back([&, T] {
      for (int I = 0; I < 25; ++I) {
        const bool Even = (I + T) % 2 == 0;
        const TAnswer Answer = Even ? ByBarcode(FDir.Dir(), "A18") : ByIDs(FDir.Dir(), "B7", "9", "");
        const TAnswer Expected =
            Even ? TAnswer{true, {"B7", "3", "2", "1", "5"}} : TAnswer{true, {"1", "LATER", "", "2"}};
        if (!(Answer == Expected)) ++Wrong[T];
      }
    });
  }
  for (std::thread& Thread : Threads) Thread.join();
  EXPECT_EQ(Wrong, std::vector<int>(4, 0));
}

// The look-ups of one request give every answer a look-up of its own gives; a question
// asked again opens no file, and only the first question reads the index in full.
TEST_F(PartsFinderIndex, LookupsOfOneRequestAnswerAsSingleLookUps) {
  struct TQuestion {
    const char* Barcode;  // nullptr: by the ids
    const char* Batch;
    const char* Mat;
    const char* Part;
  };
  struct TCase {
    const char* Name;
    std::vector<TQuestion> Questions;
    int IndexReads;
  };
  auto Barcode = [](const char* ABarcode) { return TQuestion{ABarcode, "", "", ""}; };
  const TQuestion A18 = Barcode("A18"), Unknown = Barcode("ZZ"), FirstOfB7 = {nullptr, "B7", "3", ""};
  const TCase Cases[] = {
      {"a barcode asked again", {A18, A18, A18}, 1},
      {"an unknown barcode asked again", {Unknown, Unknown, Unknown}, 1},
      {"ids asked again", {FirstOfB7, FirstOfB7}, 1},
      {"an empty barcode asks nothing", {Barcode(""), {nullptr, "", "3", ""}}, 0},
      // The part found by its ids has a barcode listed earlier for another part: the
      // barcode look-up answers with that earlier part, as a look-up of its own does.
      {"ids, then their barcode listed earlier", {{nullptr, "b8", "03", "4"}, A18}, 2},
      {"ids, then their own barcode", {FirstOfB7, Barcode("A17"), Barcode("A17")}, 2},
      {"different questions in turn", {A18, Unknown, FirstOfB7, A18, Barcode("LATER2"), Unknown}, 4},
  };
  for (const TCase& Case : Cases) {
    SCOPED_TRACE(Case.Name);
    TPartsFinderLookups Lookups(FDir.Dir());
    for (const TQuestion& Question : Case.Questions) {
      if (Question.Barcode != nullptr) {
        SCOPED_TRACE(Question.Barcode);
        EXPECT_EQ(ByBarcode(Lookups, Question.Barcode), ByBarcode(FDir.Dir(), Question.Barcode));
      } else {
        SCOPED_TRACE(std::string(Question.Batch) + "/" + Question.Mat + "/" + Question.Part);
        EXPECT_EQ(ByIDs(Lookups, Question.Batch, Question.Mat, Question.Part),
                  ByIDs(FDir.Dir(), Question.Batch, Question.Mat, Question.Part));
      }
    }
    EXPECT_EQ(Lookups.IndexReads(), Case.IndexReads);
  }
}

// A file broken after the part is not well-formed: every question of the request is
// answered "not found", and the file is read once.
TEST(PartsFinderLookupsFiles, BrokenIndexAnswersEveryQuestionFromOneRead) {
  const std::string Parts =
      "<R><PRODBATCH NUMBER=\"B\"><MAT ID=\"1\"><PART ID=\"1\" BC=\"A\"/><PART ID=\"2\" BC=\"C\"/></MAT>";
  const struct {
    const char* Name;
    std::string Content;
  } Cases[] = {{"end tags missing", Parts}, {"second root", Parts + "</PRODBATCH></R><R/>"}};
  for (const auto& Case : Cases) {
    SCOPED_TRACE(Case.Name);
    // Wine's XmlLite closes the elements still open at the end of a file, as if the end
    // tags were there, and reports no error.
    if (RunningUnderWine() && std::string_view(Case.Name) == "end tags missing") continue;
    TTempDir Dir;
    Dir.Write("production/partsfinder.xml", Case.Content);
    TPartsFinderLookups Lookups(Dir.Dir());
    EXPECT_EQ(ByBarcode(Lookups, "A"), NotFound5);
    EXPECT_EQ(ByIDs(Lookups, "B", "1", "2"), (TAnswer{false, {"", "", "", ""}}));
    EXPECT_EQ(ByBarcode(Lookups, "C"), NotFound5);
    EXPECT_EQ(Lookups.IndexReads(), 1);
  }
}
