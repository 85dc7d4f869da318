/*
 * Checks how one part's sizes, edges and orientation are read from a batch XML file. Each fixture
 * test starts with a batch file and a barcode index in a temporary data folder, asks through Read
 * by ids or by barcode, and then compares the record that Read filled. Tests that need other
 * contents write further files, or overwrite the batch file, before asking. The last test leaves
 * files aside and checks the text-to-number conversion directly.
 */
#include "production/batch_part_reader.h"

#include <gtest/gtest.h>

#include <string>

#include "platform/text/path_functions.h"
#include "test_support.h"

namespace {

// Material 1 holds the readable parts and material 3 mostly parts that must fail, each for one
// reason. Containers match in any letter case (mat, Parts, part), but the ID attribute and value
// elements such as RESULTX must be spelled exactly. Changing a value here can make a failure case
// fail for another reason than the one it names.
const char* const BatchFile = R"(<?xml version="1.0" encoding="UTF-8"?>
<BATCH>
  <MAT id="1"><HAVEORIENTATION>1</HAVEORIENTATION><PARTS>
    <PART ID="5"><RESULTX>9</RESULTX><RESULTY>9</RESULTY><LEFTEDGES>WRONG MAT</LEFTEDGES></PART>
  </PARTS></MAT>
  <!-- materials in any letter case -->
  <mat ID="1">
    <HAVEORIENTATION>10</HAVEORIENTATION>
    <Parts>
      <part ID="5">
        <RESULTX>1200.5</RESULTX><RESULTY>600</RESULTY>
        <LEFTEDGES>  ABS 2 mm  </LEFTEDGES><RIGHTEDGES>PVC</RIGHTEDGES>
        <TOPEDGES>Dub; ABS</TOPEDGES><BOTTOMEDGES/>
        <LEFTEDGESTH>2</LEFTEDGESTH><RIGHTEDGESTH>1</RIGHTEDGESTH>
        <TOPEDGESTH><![CDATA[0,5]]></TOPEDGESTH><BOTTOMEDGESTH></BOTTOMEDGESTH>
        <ORIENTATIONXYN>y</ORIENTATIONXYN>
      </part>
      <PART ID="6"><RESULTX> 600,5</RESULTX><RESULTY>12.5x</RESULTY><ORIENTATIONXYN>?</ORIENTATIONXYN></PART>
    </Parts>
  </mat>
  <MAT ID="3">
    <HAVEORIENTATION>true</HAVEORIENTATION>
    <PARTS><PART ID="1"><RESULTX>0</RESULTX><RESULTY>10</RESULTY><LEFTEDGES>FIRST</LEFTEDGES></PART></PARTS>
    <PARTS>
      <PART ID="1"><RESULTX>20</RESULTX><RESULTY>10</RESULTY><LEFTEDGES>SECOND</LEFTEDGES>
        <HAVEORIENTATION>1</HAVEORIENTATION></PART>
      <PART ID="2"><RESULTX>100</RESULTX></PART>
      <PART ID="3"><RESULTX><B>1</B></RESULTX><RESULTY>5</RESULTY></PART>
      <PART ID="4"><RESULTx>1</RESULTx><RESULTY>5</RESULTY></PART>
      <PART ID="7"><RESULTX>5</RESULTX><RESULTY>5</RESULTY><ORIENTATIONXYN>x<!-- c --></ORIENTATIONXYN></PART>
      <PART ID="8"><RESULTX>-5</RESULTX><RESULTY>5</RESULTY></PART>
    </PARTS>
  </MAT>
</BATCH>
)";

// BC5 and BC6 lead to the batch file above; BCX leads to a batch for which no file is written.
const char* const Index = R"(<PARTSFINDER><PRODBATCH NUMBER="B7"><MAT ID="1">
  <PART ID="5" BC="BC5"/><PART ID="6" BC="BC6"/></MAT></PRODBATCH>
  <PRODBATCH NUMBER="NOFILE"><MAT ID="1"><PART ID="1" BC="BCX"/></MAT></PRODBATCH></PARTSFINDER>)";

TPartRef Ids(const std::string& ABatch, const std::string& AMat, const std::string& APart,
             const std::string& ABarcode = "") {
  return {ABatch, AMat, APart, ABarcode};
}
TPartRef Barcode(const std::string& ABarcode) { return {"", "", "", ABarcode}; }

class BatchPartReader : public testing::Test {
 protected:
  void SetUp() override {
    FDir.Write("production/batches/B7.xml", BatchFile);
    FDir.Write("production/partsfinder.xml", Index);
  }
  bool Read(const TPartRef& ARef) { return ReadPartSchemeParams(FDir.Dir(), &ARef, FRecord); }

  TTempDir FDir;
  // Kept across the Read calls of one test, so its fields say something about a reading only after
  // that Read answered true.
  TPartSchemeParams FRecord;
};

}  // namespace

// The first MAT carries "id", not "ID": its part 5 must not be the one read.
TEST_F(BatchPartReader, ReadsThePartNamedByItsIds) {
  // With all three ids given, the unlisted barcode does not matter.
  ASSERT_TRUE(Read(Ids("B7", "1", "5", "NOT-LISTED")));
  EXPECT_FLOAT_EQ(FRecord.X, 1200.5f);
  EXPECT_FLOAT_EQ(FRecord.Y, 600.0f);
  // Edge texts are kept as written, outer spaces included. A CDATA section gives its text, and an
  // empty element gives an empty string.
  EXPECT_EQ(FRecord.EdgeLeft, "  ABS 2 mm  ");
  EXPECT_EQ(FRecord.EdgeRight, "PVC");
  EXPECT_EQ(FRecord.EdgeTop, "Dub; ABS");
  EXPECT_EQ(FRecord.EdgeBottom, "");
  EXPECT_EQ(FRecord.EdgeThLeft, "2");
  EXPECT_EQ(FRecord.EdgeThRight, "1");
  EXPECT_EQ(FRecord.EdgeThTop, "0,5");
  EXPECT_EQ(FRecord.EdgeThBottom, "");
  EXPECT_TRUE(FRecord.MatHaveOrientation);
  EXPECT_EQ(FRecord.PaternOrientation, "Y");
}

TEST_F(BatchPartReader, BarcodeReplacesIncompleteIds) {
  // The part id is empty, so the barcode supplies all the ids, and the wrong batch and material do
  // no harm.
  ASSERT_TRUE(Read(Ids("WRONG", "9", "", "BC6")));
  EXPECT_FLOAT_EQ(FRecord.X, 600.0f);  // " 600,5": the digits before ","
  EXPECT_FLOAT_EQ(FRecord.Y, 125.0f);  // "12.5x": digits run together
  EXPECT_EQ(FRecord.PaternOrientation, "?");
  EXPECT_EQ(FRecord.EdgeLeft, "");
  EXPECT_TRUE(Read(Barcode("BC5")));
  EXPECT_EQ(FRecord.EdgeRight, "PVC");
}

TEST_F(BatchPartReader, LaterPartWithTheSameIdCountsWhenTheFirstHasNoSize) {
  // The first part 1 has RESULTX 0, so the search goes on into the second PARTS element and takes
  // the part with 20.
  ASSERT_TRUE(Read(Ids("B7", "3", "1")));
  EXPECT_FLOAT_EQ(FRecord.X, 20.0f);
  EXPECT_EQ(FRecord.EdgeLeft, "SECOND");
  EXPECT_FALSE(FRecord.MatHaveOrientation);  // the material's "true"; the part's own element is not read
  EXPECT_EQ(FRecord.PaternOrientation, "N");
}

TEST_F(BatchPartReader, FailuresAnswerFalse) {
  struct TCase {
    const char* Name;
    TPartRef Ref;
  };
  // Part 7 exists only under material 3, so asking for it in material 1 finds nothing. In material
  // 3 its sizes are good, and the comment inside ORIENTATIONXYN alone makes it fail. The
  // conversion itself accepts a minus sign, so the refusal of -5 belongs to the reader.
  const TCase Cases[] = {
      {"barcode not listed", Barcode("NOPE")},
      {"nothing given", TPartRef()},
      {"batch file missing", Barcode("BCX")},
      {"no such part", Ids("B7", "1", "7")},
      {"ids compared exactly", Ids("B7", "1", "05")},
      {"dimension missing", Ids("B7", "3", "2")},
      {"dimension holding an element", Ids("B7", "3", "3")},
      {"dimension element named in another case", Ids("B7", "3", "4")},
      {"value with a comment", Ids("B7", "3", "7")},
      {"negative dimension", Ids("B7", "3", "8")},
  };
  for (const TCase& Case : Cases) {
    SCOPED_TRACE(Case.Name);
    EXPECT_FALSE(Read(Case.Ref));
  }
  EXPECT_FALSE(ReadPartSchemeParams(FDir.Dir(), nullptr, FRecord));
}

TEST_F(BatchPartReader, BatchNumberMustNameAFileInTheBatchesFolder) {
  // Each of these names a file that exists; the batch number is refused all the same.
  const std::string Part = "<R><MAT ID=\"1\"><PARTS><PART ID=\"1\"><RESULTX>1</RESULTX><RESULTY>1</RESULTY></PART></PARTS></MAT></R>";
  FDir.Write("production/batches/sub/B1.xml", Part);
  FDir.Write("production/outside.xml", Part);
  if (PathDelimiter == '/') {  // on Windows no file can have these names
    FDir.Write("production/batches/a:b.xml", Part);
    FDir.Write("production/batches/a\\b.xml", Part);
  }
  // The batch number ".." with ".xml" added gives this name.
  FDir.Write("production/batches/...xml", Part);
  FDir.Write("production/batches/ok.xml", Part);
  const char* const Refused[] = {"sub/B1", "../outside", "a:b", "a\\b", ".."};
  for (const char* Batch : Refused) {
    SCOPED_TRACE(Batch);
    EXPECT_FALSE(Read(Ids(Batch, "1", "1")));
  }
  // Cut at the NUL, the path would name ok.xml.
  EXPECT_FALSE(Read(Ids(std::string("ok.xml\0", 7), "1", "1")));
  EXPECT_TRUE(Read(Ids("ok", "1", "1")));
}

TEST_F(BatchPartReader, MalformedBatchFileAnswersFalse) {
  // The added element is a second root, which XML forbids. Part 5 stands well before it, so
  // finding the part is not enough: the rest of the file must be well-formed too.
  FDir.Write("production/batches/B7.xml", std::string(BatchFile) + "<MAT/>");
  EXPECT_FALSE(Read(Ids("B7", "1", "5")));
}

TEST_F(BatchPartReader, OrientationsAndGrainFlags) {
  struct TCase {
    const char* Orientation;  // nullptr: no ORIENTATIONXYN element
    const char* HaveOrientation;
    const char* ExpectedPattern;
    bool ExpectedGrain;
  };
  // The pattern is the first character of the text, with x, y and n made capital; a missing or
  // empty element gives N. "žluť" gives the whole two-byte "ž", not its first byte. The grain flag
  // is set when the text begins with 1: "10" and "1x" set it, " 1", "01" and "true" do not.
  const TCase Cases[] = {
      {"x", "1", "X", true},     {"Xy", "10", "X", true}, {"?", "0", "?", false},  {"", "true", "N", false},
      {nullptr, "", "N", false}, {"y", " 1", "Y", false}, {"žluť", "1x", "ž", true}, {"n", "01", "N", false},
  };
  for (const TCase& Case : Cases) {
    SCOPED_TRACE(std::string(Case.Orientation ? Case.Orientation : "(none)") + " / " + Case.HaveOrientation);
    const std::string Orientation =
        Case.Orientation ? std::string("<ORIENTATIONXYN>") + Case.Orientation + "</ORIENTATIONXYN>" : "";
    FDir.Write("production/batches/O.xml", std::string("<R><MAT ID=\"1\"><HAVEORIENTATION>") +
                                               Case.HaveOrientation + "</HAVEORIENTATION><PARTS><PART ID=\"1\">" +
                                               "<RESULTX>1</RESULTX><RESULTY>1</RESULTY>" + Orientation +
                                               "</PART></PARTS></MAT></R>");
    // Stops the test on a failed reading, as the record could still hold the previous case's
    // values.
    ASSERT_TRUE(Read(Ids("O", "1", "1")));
    EXPECT_EQ(FRecord.PaternOrientation, Case.ExpectedPattern);
    EXPECT_EQ(FRecord.MatHaveOrientation, Case.ExpectedGrain);
  }
}

TEST(DimensionText, ReadAsNumberWhateverItHolds) {
  struct TCase {
    const char* Text;
    float Expected;
  };
  // Text that is a number as a whole, leading spaces allowed, keeps its sign, fraction and
  // exponent. Other text falls back to its digits: "12.5x" gives 125, "1e3x" gives 13, and "-5;"
  // loses its sign. A comma ends the digits, so "600,5" gives 600. Numbers out of range give 0;
  // 1e39 is already too large for a float, though a double could hold it.
  const TCase Cases[] = {
      {"1200.5", 1200.5f}, {"600", 600}, {"-3", -3},   {"+7", 7},     {"1e3", 1000}, {"2.5E-1", 0.25f},
      {"  42", 42},        {".5", 0.5f}, {"1.", 1},    {"", 0},       {"   ", 0},    {"0", 0},
      {"600,5", 600},      {"12.5x", 125}, {"-5;", 5}, {"12 ", 12},   {"\t12", 0},   {"1e3x", 13},
      {"abc", 0},          {"1e", 1},    {"--5", 0},   {"1e39", 0},   {"1e400", 0},  {"1e-400", 0},
  };
  for (const TCase& Case : Cases) {
    SCOPED_TRACE(Case.Text);
    EXPECT_FLOAT_EQ(DimensionToNumber(Case.Text), Case.Expected);
  }
}
