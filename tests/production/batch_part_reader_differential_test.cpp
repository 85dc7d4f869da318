// The batch file read as a stream against the reading it replaced, which parsed the whole
// file into a tree and walked it: the same answer, the same record and the same texts for
// every part asked of a set of files, broken ones among them.
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "platform/files/file_open_testing.h"
#include "platform/text/ascii_case.h"
#include "platform/text/unicode_text.h"
#include "platform/xml/xml_document.h"
#include "production/batch_part_reader.h"
#include "test_support.h"

namespace {

// --- the tree reading, as it was ---------------------------------------------------------

bool TreeValue(const TXmlNode& AElement, std::string_view AName, std::string& AText) {
  // Clearing first makes a missing child an empty value and a success. False is left for a child
  // that is there but holds more than a single text, such as <RESULTX><B>1</B></RESULTX>.
  AText.clear();
  if (const TXmlNode Child = AElement.ChildElement(AName)) return Child.SingleText(AText);
  return true;
}

// The three outcomes steer the search in TreeFind: Counts ends it with an answer, DoesNotCount
// lets it go on to the next candidate, and Invalid ends it with nothing found.
enum class TTreeRead { Counts, DoesNotCount, Invalid };

// Reads every value before it looks at the sizes, so a part with an unreadable value is Invalid
// even when its size is 0. The edge texts go straight into ARecord, and a part that does not count
// leaves them there until the next call overwrites them.
TTreeRead TreePart(const TXmlNode& AMat, const TXmlNode& APart, TPartSchemeParams& ARecord) {
  std::string XText, YText, HaveOrientation, Orientation;
  const std::pair<std::string_view, std::string*> PartValues[] = {
      {"RESULTX", &XText},
      {"RESULTY", &YText},
      {"LEFTEDGES", &ARecord.EdgeLeft},
      {"RIGHTEDGES", &ARecord.EdgeRight},
      {"TOPEDGES", &ARecord.EdgeTop},
      {"BOTTOMEDGES", &ARecord.EdgeBottom},
      {"LEFTEDGESTH", &ARecord.EdgeThLeft},
      {"RIGHTEDGESTH", &ARecord.EdgeThRight},
      {"TOPEDGESTH", &ARecord.EdgeThTop},
      {"BOTTOMEDGESTH", &ARecord.EdgeThBottom},
      {"ORIENTATIONXYN", &Orientation},
  };
  for (const auto& [Name, Target] : PartValues) {
    if (!TreeValue(APart, Name, *Target)) return TTreeRead::Invalid;
  }
  // The orientation flag belongs to the material, not to the part: a HAVEORIENTATION inside a
  // PART, as in part 1 of material 3, has no effect on the record.
  if (!TreeValue(AMat, "HAVEORIENTATION", HaveOrientation)) return TTreeRead::Invalid;
  ARecord.X = DimensionToNumber(XText);
  ARecord.Y = DimensionToNumber(YText);
  // Only the first character decides: 10 gives true, and the word "true" gives false.
  ARecord.MatHaveOrientation = !HaveOrientation.empty() && HaveOrientation[0] == '1';
  if (Orientation.empty()) {
    ARecord.PaternOrientation.assign(1, 'N');
  } else {
    // The first code point may be several bytes long in UTF-8, so it is kept as a string. Only a
    // single byte is upper-cased: y becomes Y, ? stays, and a longer character is left as written.
    // An empty value has already become N above.
    ARecord.PaternOrientation = SplitCodePoints(Orientation).front();
    if (ARecord.PaternOrientation.size() == 1) ARecord.PaternOrientation[0] = AsciiUpper(ARecord.PaternOrientation[0]);
  }
  return ARecord.X > 0 && ARecord.Y > 0 ? TTreeRead::Counts : TTreeRead::DoesNotCount;
}

// Returns the first match from AFrom on, AFrom itself included. To go on, a caller must therefore
// pass the next sibling of the last hit; passing the hit again would return it forever. A null AID
// accepts any element of that name, and an empty node comes back when the siblings run out.
TXmlNode TreeContainer(TXmlNode AFrom, std::string_view AUpperName, const std::string* AID) {
  for (; AFrom; AFrom = AFrom.NextSibling()) {
    if (AFrom.Kind() != TXmlNodeKind::Element || !XmlNameIs(AFrom.Name(), AUpperName)) continue;
    // The element name is matched in any letter case, but the attribute name and its value are
    // exact. An element without ID gives nullopt, which equals no text, so <MAT id="1"> is passed
    // over.
    if (AID == nullptr || AFrom.Attribute("ID") == *AID) return AFrom;
  }
  return TXmlNode();
}

// Record, Mat and Part mean something only when Found is true. Mat and Part keep the elements the
// record came from, so that further texts can be asked of the same ones.
struct TTreeAnswer {
  bool Found = false;
  TPartSchemeParams Record;
  TXmlNode Mat, Part;
};

// Takes the first part in document order that counts, going through the parts of a PARTS, then
// further PARTS, then further materials with the same ID. For material 3, part 1 the part of 0 x
// 10 is passed over and the one of 20 x 10 in the second PARTS is the answer.
TTreeAnswer TreeFind(const TXmlDocument& ADocument, const std::string& AMatID, const std::string& APartID) {
  TTreeAnswer Answer;
  if (!ADocument.Root()) return Answer;
  for (TXmlNode Mat = TreeContainer(ADocument.Root().FirstChild(), "MAT", &AMatID); Mat;
       Mat = TreeContainer(Mat.NextSibling(), "MAT", &AMatID)) {
    TTreeRead Read = TTreeRead::DoesNotCount;
    // Declared outside both loops because it has to hold the chosen part after they end. The break
    // leaves it there, and the outer loop stops because Read has changed.
    TXmlNode Part;
    for (TXmlNode Parts = TreeContainer(Mat.FirstChild(), "PARTS", nullptr); Parts && Read == TTreeRead::DoesNotCount;
         Parts = TreeContainer(Parts.NextSibling(), "PARTS", nullptr)) {
      for (Part = TreeContainer(Parts.FirstChild(), "PART", &APartID); Part;
           Part = TreeContainer(Part.NextSibling(), "PART", &APartID)) {
        Read = TreePart(Mat, Part, Answer.Record);
        if (Read != TTreeRead::DoesNotCount) break;
      }
    }
    if (Read == TTreeRead::DoesNotCount) continue;
    // An unreadable value ends the whole search, even if a later material with the same ID has a
    // good part. In material 4 the <X/> in HAVEORIENTATION spoils the first MAT, so the 7 x 7 part
    // of the second is not reached. A new answer is returned so that the half-filled record is
    // dropped.
    if (Read == TTreeRead::Invalid) return TTreeAnswer();
    Answer.Found = true;
    Answer.Mat = Mat;
    Answer.Part = Part;
    return Answer;
  }
  return TTreeAnswer();
}

// A missing child and one without a single text both give an empty string. The NAME made of a
// CDATA section followed by b is such a case: it has two nodes.
std::string TreeText(const TXmlNode& AParent, std::string_view AName) {
  std::string Text;
  const TXmlNode Child = AParent.ChildElement(AName);
  if (!Child || !Child.SingleText(Text)) return {};
  return Text;
}

// --- the files and the questions ---------------------------------------------------------

// UTF-8 text of the Basic Multilingual Plane as UTF-16, little-endian.
std::string Utf16LeOf(std::string_view AText) {
  std::string Bytes;
  for (size_t I = 0; I < AText.size();) {
    const unsigned char Lead = static_cast<unsigned char>(AText[I]);
    const int Length = Lead < 0x80 ? 1 : Lead < 0xE0 ? 2 : 3;
    // The lead byte keeps its payload bits and each following byte adds six. For ž, the bytes C5
    // BE give 5, then 5 * 64 + 62 = 382, which is 17E in hex, and is stored as 7E 01. The
    // following bytes are read without a check, so the text must not end inside a character.
    uint32_t Unit = Length == 1 ? Lead : Length == 2 ? Lead & 0x1F : Lead & 0x0F;
    for (int K = 1; K < Length; ++K) Unit = Unit << 6 | (static_cast<unsigned char>(AText[I + K]) & 0x3F);
    Bytes.push_back(static_cast<char>(Unit & 0xFF));
    Bytes.push_back(static_cast<char>(Unit >> 8));
    I += static_cast<size_t>(Length);
  }
  return Bytes;
}

// The first MAT has id in lower case, so part 5 of material 1 comes from the later mat, whose
// HAVEORIENTATION follows its parts: a stream cannot complete the record at the end of the part.
// Material 6 counts only in its second MAT, and in material 7 the broken duplicate comes after a
// part that already counts. Blanks and line breaks inside values are test data, so reindenting
// this text changes the cases.
const char* const Rich = R"(<?xml version="1.0" encoding="UTF-8"?>
<BATCH><NAME>Zakázka 7</NAME><CUSTOMER><B>x</B></CUSTOMER>
  <MAT id="1"><HAVEORIENTATION>1</HAVEORIENTATION><PARTS>
    <PART ID="5"><RESULTX>9</RESULTX><RESULTY>9</RESULTY><LEFTEDGES>WRONG MAT</LEFTEDGES></PART>
  </PARTS></MAT>
  <!-- materials in any letter case -->
  <mat ID="1"><NAME>Dub</NAME>
    <Parts>
      <part ID="5">
        <RESULTX>1200.5</RESULTX><RESULTY>600</RESULTY><NAME>Bok</NAME>
        <LEFTEDGES>  ABS 2 mm  </LEFTEDGES><RIGHTEDGES>PVC</RIGHTEDGES>
        <TOPEDGES>Dub; ABS</TOPEDGES><BOTTOMEDGES/>
        <LEFTEDGESTH>2</LEFTEDGESTH><RIGHTEDGESTH>1 &amp; 2</RIGHTEDGESTH>
        <TOPEDGESTH><![CDATA[0,5]]></TOPEDGESTH><BOTTOMEDGESTH></BOTTOMEDGESTH>
        <ORIENTATIONXYN>y</ORIENTATIONXYN><NAME>second name</NAME>
      </part>
      <PART ID="6"><RESULTX> 600,5</RESULTX><RESULTY>12.5x</RESULTY><ORIENTATIONXYN>?</ORIENTATIONXYN>
        <BOTTOMEDGES>  
 </BOTTOMEDGES><TOPEDGESTH xml:space="preserve">  </TOPEDGESTH><LEFTEDGES> <![CDATA[ a ]]> </LEFTEDGES></PART>
      <PART ID="9"><RESULTX>0</RESULTX><RESULTY>5</RESULTY></PART>
      <PART ID="9"><RESULTX>3</RESULTX><RESULTY>5</RESULTY><NAME><![CDATA[a]]>b</NAME></PART>
    </Parts>
    <HAVEORIENTATION>10</HAVEORIENTATION><NAME>later</NAME>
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
  <MAT ID="4"><PARTS><PART ID="1"><RESULTX>0</RESULTX><RESULTY>1</RESULTY></PART>
    <PART ID="1"><RESULTX>2</RESULTX><RESULTY>1</RESULTY></PART></PARTS>
    <HAVEORIENTATION><X/></HAVEORIENTATION></MAT>
  <MAT ID="4"><PARTS><PART ID="1"><RESULTX>7</RESULTX><RESULTY>7</RESULTY></PART></PARTS></MAT>
  <MAT ID="5"><HAVEORIENTATION>1<?pi?></HAVEORIENTATION><PARTS><PART ID="1"><RESULTX>1</RESULTX><RESULTY>1</RESULTY></PART></PARTS></MAT>
  <MAT ID="6"><PARTS><PART ID="1"><RESULTX>0</RESULTX><RESULTY>1</RESULTY></PART></PARTS><HAVEORIENTATION>1</HAVEORIENTATION></MAT>
  <MAT ID="6"><PARTS><PART ID="1"><RESULTX>4</RESULTX><RESULTY>1</RESULTY></PART></PARTS><HAVEORIENTATION>1</HAVEORIENTATION></MAT>
  <MAT ID="7"><PARTS><PART ID="1"><RESULTX>1</RESULTX><RESULTY>1</RESULTY></PART><PART ID="1"><RESULTX>1<X/></RESULTX></PART></PARTS></MAT>
  <MAT ID="7"><NAME>unread</NAME></MAT>
  <NAME>root's second</NAME><LATE>after the materials</LATE>
</BATCH>
)";

// Builds a readable part of 1 x 1 followed by ADepth elements nested in each other. Counting BATCH
// as the first level, the deepest N is at level ADepth + 4, so 204 for a depth of 200.
std::string Nested(int ADepth) {
  std::string Open, Close;
  for (int I = 0; I < ADepth; ++I) {
    Open += "<N>";
    Close += "</N>";
  }
  return "<BATCH><MAT ID=\"1\"><PARTS><PART ID=\"1\"><RESULTX>1</RESULTX><RESULTY>1</RESULTY>" + Open + Close +
         "</PART></PARTS></MAT></BATCH>";
}

std::vector<std::pair<std::string, std::string>> Files() {
  // In "a second root" the parts all stand before the fault, yet the tree does not load, so the
  // stream may not answer from what it has read up to then. The names show up in the traces, and
  // four of them are looked up again at the end of the test.
  std::vector<std::pair<std::string, std::string>> Result = {
      {"rich", Rich},
      {"empty root", "<BATCH/>"},
      {"not XML", "MAT ID=1"},
      {"nothing", ""},
      {"zeros", std::string(64, '\0')},
      {"a second root", std::string(Rich) + "<MAT/>"},
      {"nested deep but within the limit", Nested(200)},
      {"nested too deep", Nested(400)},
      {"UTF-16", std::string("\xFF\xFE", 2) + Utf16LeOf("<BATCH><MAT ID=\"1\"><PARTS><PART ID=\"5\"><RESULTX>1</RESULTX>"
                                                        "<RESULTY>2</RESULTY><NAME>žluť</NAME></PART></PARTS></MAT></BATCH>")},
      {"Windows-1250", "<?xml version=\"1.0\" encoding=\"windows-1250\"?><BATCH><NAME>\x9Elu\x9D</NAME><MAT ID=\"1\">"
                       "<PARTS><PART ID=\"5\"><RESULTX>1</RESULTX><RESULTY>2</RESULTY><LEFTEDGES>\x8A\xE1</LEFTEDGES>"
                       "</PART></PARTS></MAT></BATCH>"},
  };
  // The rich file broken off at many places: in tags, values, comments and between them.
  const std::string Whole = Rich;
  // The cuts fall after 1, 98, 195 bytes and so on, and stay below the full size, so the whole
  // file is not repeated. They count bytes, not characters, and can therefore split a UTF-8
  // character.
  for (size_t Cut = 1; Cut < Whole.size(); Cut += 97) Result.emplace_back("cut at " + std::to_string(Cut), Whole.substr(0, Cut));
  return Result;
}

// The lists are asked at the level of the batch, the material and the part. MISSING is a child in
// none of the files, and MAT and PARTS are elements with children, so both readings also have to
// agree on what they give when there is no single text.
const TPartTextNames Names = {{"NAME", "CUSTOMER", "LATE", "MAT", "MISSING"},
                              {"NAME", "HAVEORIENTATION", "PARTS", "MISSING"},
                              {"NAME", "RESULTX", "LEFTEDGES", "TOPEDGESTH", "MISSING"}};

// Puts an answer into one line, so that a single comparison covers the record and the texts and a
// failure shows both in full. When nothing is found the record is left out, since whatever a
// failed search left in it is not part of the answer.
std::string Describe(bool AFound, const TPartSchemeParams& ARecord, const std::vector<std::string>& ATexts) {
  if (!AFound) return "not found";
  std::string Text = std::to_string(ARecord.X) + " x " + std::to_string(ARecord.Y) + " [" + ARecord.EdgeLeft + "|" +
                     ARecord.EdgeRight + "|" + ARecord.EdgeTop + "|" + ARecord.EdgeBottom + "] [" +
                     ARecord.EdgeThLeft + "|" + ARecord.EdgeThRight + "|" + ARecord.EdgeThTop + "|" +
                     ARecord.EdgeThBottom + "] grain " + (ARecord.MatHaveOrientation ? "1" : "0") + " pattern " +
                     ARecord.PaternOrientation;
  for (const std::string& Shown : ATexts) Text += " {" + Shown + "}";
  return Text;
}

}  // namespace

TEST(BatchPartStream, AnswersAsTheTreeReadingDid) {
  TTempDir Dir;
  Dir.Write("production/partsfinder.xml", "<PARTSFINDER/>");
  std::set<std::string> FilesWithParts;
  for (const auto& [Name, Content] : Files()) {
    // D.xml is overwritten for each file, and its name has to match the "D" given to Find below.
    // The tree is loaded once for each file and then serves all 63 pairs of material and part;
    // material 9 is in none of the files.
    Dir.Write("production/batches/D.xml", Content);
    TXmlDocument Document;
    const bool Loaded = Document.Load(OpenRegularFile(Dir.Dir() + NativePath("production/batches/D.xml")));
    for (const char* MatID : {"1", "3", "4", "5", "6", "7", "9"}) {
      for (const char* PartID : {"1", "2", "3", "4", "5", "6", "7", "8", "9"}) {
        SCOPED_TRACE(Name + ", material " + MatID + ", part " + PartID);
        // A file that does not load as a tree holds no parts at all. The stream has to say the
        // same, even for a part that stands whole before the fault.
        const TTreeAnswer Tree = Loaded ? TreeFind(Document, MatID, PartID) : TTreeAnswer();
        std::vector<std::string> TreeTexts;
        if (Tree.Found) {
          for (const std::string& Text : Names.Batch) TreeTexts.push_back(TreeText(Document.Root(), Text));
          for (const std::string& Text : Names.Material) TreeTexts.push_back(TreeText(Tree.Mat, Text));
          for (const std::string& Text : Names.Part) TreeTexts.push_back(TreeText(Tree.Part, Text));
        }
        // The lookups and the reader are made anew for each question, so nothing remembered from
        // an earlier question or an earlier D.xml can supply the answer.
        TPartsFinderLookups Index(Dir.Dir());
        TBatchPart Stream;
        const bool StreamFound = Stream.Find(Index, {"D", MatID, PartID, ""}, Names);
        std::vector<std::string> StreamTexts;
        if (StreamFound) {
          // The texts are collected in the same order as from the tree, batch, material, part,
          // because Describe joins them by position.
          for (const std::string& Text : Names.Batch) StreamTexts.push_back(Stream.ChildText(TBatchPart::TLevel::Batch, Text));
          for (const std::string& Text : Names.Material)
            StreamTexts.push_back(Stream.ChildText(TBatchPart::TLevel::Material, Text));
          for (const std::string& Text : Names.Part) StreamTexts.push_back(Stream.ChildText(TBatchPart::TLevel::Part, Text));
        }
        EXPECT_EQ(Describe(StreamFound, Stream.Record(), StreamTexts), Describe(Tree.Found, Tree.Record, TreeTexts));
        // Goes by the tree's answer, the reference here; the comparison above already covers the
        // stream.
        if (Tree.Found) FilesWithParts.insert(Name);
      }
    }
  }
  // The files hold parts to find, not only faults. (Wine's XmlLite also finds parts in some
  // files broken off: it closes the elements still open at the end as if their end tags
  // were there.)
  for (const char* Name : {"rich", "nested deep but within the limit", "UTF-16", "Windows-1250"}) {
    // Two readings that found nothing anywhere would agree in every comparison above, so each of
    // these files must have given at least one part.
    EXPECT_TRUE(FilesWithParts.count(Name)) << Name;
  }
}
