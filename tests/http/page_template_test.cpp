/*
 * Runs ExpandTemplate over small pages and compares the rewritten lines, the number of
 * placeholders it reports and how often it went to the data files. A placeholder takes its value
 * from the request's parameter lines first. Failing that, the index is searched by barcode or by
 * batch, material and part ids, and what it finds is added to the same request, where later
 * placeholders read it. Names beginning with PART., MAT. or BATCH. go on to the batch file of the
 * part. TPageLookups counts these reads over its lifetime, so every expansion here gets a new one.
 */
#include "http/page_template.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "http/html_escape.h"
#include "platform/text/unicode_text.h"
#include "test_support.h"

namespace {

// Neighbours follow the order of listing, not the numbers: in B7 the part after 2 is 5. The second
// batch holds markup characters in its values, so they must be unescaped on reading and escaped
// again in the page: barcode "Q" with its quotes leads to batch Q&amp;A. That batch gets no file
// of its own, which the NoBatchFile case relies on.
const char* const Index = R"(<PARTSFINDER>
  <PRODBATCH NUMBER="B7"><MAT ID="3">
    <PART ID="1" BC="A17"/><PART ID="2" BC="A18"/><PART ID="5" BC="A21"/>
  </MAT></PRODBATCH>
  <PRODBATCH NUMBER="Q&amp;A"><MAT ID="&lt;1&gt;"><PART ID="'x'" BC="&quot;Q&quot;"/></MAT></PRODBATCH>
  <PRODBATCH NUMBER="W1"><MAT ID="2"><PART ID="1" BC="W-1"/></MAT></PRODBATCH>
</PARTSFINDER>)";

// The batch file of B7: further elements beside those the picture reads.
const char* const BatchB7 = R"(<?xml version="1.0" encoding="UTF-8"?>
<PRODBATCH NUMBER="B7">
  <NAME>Kuchyň &amp; spíž</NAME>
  <CUSTOMER><NAME>Novák</NAME></CUSTOMER>
  <MAT ID="3">
    <NAME>Dub 18 mm</NAME>
    <HAVEORIENTATION>1</HAVEORIENTATION>
    <PARTS>
      <PART ID="1"><NAME>Bok</NAME><RESULTX>720</RESULTX><RESULTY>560</RESULTY></PART>
      <PART ID="2">
        <NAME>Dvířka</NAME><NAME>second</NAME>
        <RESULTX> 1200.50</RESULTX><RESULTY>600</RESULTY>
        <NOTE><LINE>a</LINE></NOTE><EMPTY/><CDATA><![CDATA[<i>]]></CDATA>
      </PART>
      <PART ID="5"><NAME>not drawn</NAME><RESULTX>0</RESULTX><RESULTY>1</RESULTY></PART>
      <PART ID="5"><NAME>drawn</NAME><RESULTX>10</RESULTX><RESULTY>1</RESULTY></PART>
    </PARTS>
  </MAT>
</PRODBATCH>
)";

// Written in Windows-1250 below.
const char* const BatchW1 = R"(<?xml version="1.0" encoding="windows-1250"?>
<PRODBATCH><NAME>Šatní skříň</NAME><MAT ID="2"><NAME>Antracit Hladký</NAME><PARTS>
  <PART ID="1"><NAME>Šuplík čelo</NAME><RESULTX>996</RESULTX><RESULTY>196</RESULTY></PART>
</PARTS></MAT></PRODBATCH>
)";

// One expansion and its expected outcome. The cases fill the fields by position, so a new field
// belongs at the end, with a default if the present cases are to stay as they are.
struct TCase {
  const char* Name;
  std::vector<std::string> Params;
  std::vector<std::string> Lines;
  std::vector<std::string> Expected;
  // The value ExpandTemplate returns: placeholders replaced, including those that become empty.
  // "[<%brnr=%>][<%brnr=Nothing%>]" counts 2, while an opening without its closing "%>" stays in
  // the text and counts 0.
  int Count;
  int BatchFileReads = 0;  // pages without part fields never look for a batch file
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of TCase.
// Without it a failing case would be printed as raw bytes.
void PrintTo(const TCase& ACase, std::ostream* AStream) { *AStream << ACase.Name; }

// GoogleTest builds a new fixture for each case, so the files are written afresh and no case sees
// what another left behind.
class PageTemplate : public testing::TestWithParam<TCase> {
 protected:
  void SetUp() override {
    FDir.Write("production/partsfinder.xml", Index);
    FDir.Write("production/batches/B7.xml", BatchB7);
    // Converted so that the bytes agree with the encoding named in the XML declaration; the
    // Windows1250BatchFile case then expects UTF-8 text back.
    FDir.Write("production/batches/W1.xml", Utf8ToAnsi(BatchW1));
  }
  TTempDir FDir;
};

TEST_P(PageTemplate, ExpandsLines) {
  const TCase& Case = GetParam();
  TIdHTTPRequestInfo Request;
  Request.Params.Lines = Case.Params;
  // A copy, because the expansion rewrites the lines in place and the test parameter is const.
  std::vector<std::string> Lines = Case.Lines;
  TPageLookups Lookups(FDir.Dir());
  EXPECT_EQ(ExpandTemplate(Lines, Request, Lookups), Case.Count);
  EXPECT_EQ(Lines, Case.Expected);
  // A look for a batch file counts even when it finds nothing: the NotFound and NoBatchFile cases
  // both expect 1. A part field already given as a parameter expects 0.
  EXPECT_EQ(Lookups.BatchFileReads(), Case.BatchFileReads);
}

// Placeholders that show request parameters; no look-up can find anything for them.
INSTANTIATE_TEST_SUITE_P(Placeholders, PageTemplate, testing::Values(
    TCase{"NoPlaceholder", {"PartID=7"}, {"<p>plain</p>", "", "<%brnr"}, {"<p>plain</p>", "", "<%brnr"}, 0},
    TCase{"NameCaseAndBlanks", {"PartID=7", "BatchNumber=B7", "MatID=3"},
          {"<%brnr= partid %>|<%brnr=PARTID%>|<%brnr=PartID%>|<%brnr= \t PartID\t %>"}, {"7|7|7|7"}, 4},
    TCase{"OpeningIsCaseSensitive", {"PartID=7"}, {"<%BRNR=PartID%>"}, {"<%BRNR=PartID%>"}, 0},
    TCase{"UnclosedStaysAndEndsTheLine", {"X=1", "Y=2"}, {"<%brnr=PartID", "a<%brnr=X%>b<%brnr=Y", "<%brnr=X%>"},
          {"<%brnr=PartID", "a1b<%brnr=Y", "1"}, 2},
    TCase{"SeveralOnOneLine", {"X=1", "Y=2"}, {"a<%brnr=X%>b<%brnr=Y%>c"}, {"a1b2c"}, 2},
    TCase{"ValuesAreEscaped", {"Lang=<b>\"Tom's\" & co</b>"}, {"<%brnr=Lang%>"},
          {"&lt;b&gt;&quot;Tom&#39;s&quot; &amp; co&lt;/b&gt;"}, 1},
    TCase{"EmptyAndUnknownNames", {"X=1"}, {"[<%brnr=%>][<%brnr=Nothing%>]"}, {"[][]"}, 2},
    TCase{"NameRunsToTheFirstClose", {"X=1"}, {"<%brnr=X<%brnr=X%>%>"}, {"%>"}, 1},
    TCase{"TextAroundIsKept", {"X=1"}, {"%> <%brnr=X%> %>"}, {"%> 1 %>"}, 1}),
    [](const testing::TestParamInfo<TCase>& AInfo) { return std::string(AInfo.param.Name); });

// Placeholders that look the part up in the index.
INSTANTIATE_TEST_SUITE_P(LookUps, PageTemplate, testing::Values(
    TCase{"ByBarcode", {"PartBC=A18"}, {"Part <%brnr=PartID%> of batch <%brnr=BatchNumber%>"},
          {"Part 2 of batch B7"}, 2},
    TCase{"NeighboursByBarcode", {"PartBC=A18"}, {"<%brnr=PrevPartID%>-<%brnr=NextPartID%> in <%brnr=MatID%>"},
          {"1-5 in 3"}, 3},
    TCase{"NextPartAlone", {"PartBC=A17"}, {"<%brnr=NextPartID%>"}, {"2"}, 1},
    TCase{"GivenValuesAreKept", {"PartBC=A18", "BatchNumber=B99"}, {"<%brnr=MatID%> <%brnr=BatchNumber%>"},
          {"3 B99"}, 2},
    TCase{"FirstPartByIDs", {"BatchNumber=B7", "MatID=3"},
          {"<%brnr=PartID%> <%brnr=PartBC%> [<%brnr=PrevPartID%>] <%brnr=NextPartID%>"}, {"1 A17 [] 2"}, 4},
    TCase{"LastPartByIDs", {"BatchNumber=B7", "MatID=3", "PartID=5"},
          {"<%brnr=PartBC%> <%brnr=PrevPartID%> [<%brnr=NextPartID%>]"}, {"A21 2 []"}, 3},
    TCase{"MaterialMissing", {"BatchNumber=B7"}, {"<%brnr=BatchNumber%>/<%brnr=PartID%>/<%brnr=PartBC%>"},
          {"B7//"}, 3},
    TCase{"NotListed", {"PartBC=ZZ"}, {"<%brnr=PartBC%>:<%brnr=BatchNumber%>"}, {"ZZ:"}, 2},
    TCase{"IndexValuesAreEscaped", {"PartBC=\"Q\""}, {"<%brnr=BatchNumber%> <%brnr=MatID%> <%brnr=PartID%>"},
          {"Q&amp;A &lt;1&gt; &#39;x&#39;"}, 3}),
    [](const testing::TestParamInfo<TCase>& AInfo) { return std::string(AInfo.param.Name); });

// Placeholders for further elements of the part, its material and its batch file.
INSTANTIATE_TEST_SUITE_P(PartFields, PageTemplate, testing::Values(
    TCase{"FoundByBarcode", {"PartBC=A18"}, {"<%brnr=PART.NAME%>|<%brnr=MAT.NAME%>|<%brnr=BATCH.NAME%>"},
          {"Dvířka|Dub 18 mm|Kuchyň &amp; spíž"}, 3, 1},
    TCase{"DimensionsAsWritten", {"PartBC=A18"}, {"<%brnr=PART.RESULTX%> x <%brnr= part.resulty %>"},
          {" 1200.50 x 600"}, 2, 1},
    TCase{"FoundByIdsFillsTheIdsFirst", {"BatchNumber=B7", "MatID=3"}, {"<%brnr=PART.NAME%> <%brnr=PartID%>"},
          {"Bok 1"}, 2, 1},
    TCase{"GivenIdsNeedNoIndex", {"BatchNumber=B7", "MatID=3", "PartID=2"}, {"<%brnr=MAT.HAVEORIENTATION%>"},
          {"1"}, 1, 1},
    TCase{"ThePartThePictureDraws", {"PartBC=A21"}, {"<%brnr=PART.NAME%>"}, {"drawn"}, 1, 1},
    TCase{"NotFound", {"PartBC=ZZ"}, {"[<%brnr=PART.NAME%>][<%brnr=MAT.NAME%>][<%brnr=BATCH.NAME%>]"},
          {"[][][]"}, 3, 1},
    TCase{"NoBatchFile", {"PartBC=\"Q\""}, {"[<%brnr=PART.NAME%>]<%brnr=PartID%>"}, {"[]&#39;x&#39;"}, 2, 1},
    TCase{"ParameterWins", {"PartBC=A18", "Part.Name=<given>"}, {"<%brnr=PART.NAME%>|<%brnr=MAT.NAME%>"},
          {"&lt;given&gt;|Dub 18 mm"}, 2, 1},
    TCase{"GivenParameterNeedsNoBatchFile", {"PartBC=A18", "PART.NAME=given"}, {"<%brnr=PART.NAME%>"},
          {"given"}, 1, 0},
    TCase{"MissingOrEmptyElement", {"PartBC=A18"},
          {"[<%brnr=PART.NOSUCH%>][<%brnr=PART.EMPTY%>][<%brnr=PART.%>][<%brnr=MAT.NOSUCH%>]"}, {"[][][][]"}, 4, 1},
    TCase{"ElementWithChildElements", {"PartBC=A18"}, {"[<%brnr=PART.NOTE%>][<%brnr=BATCH.CUSTOMER%>]"},
          {"[][]"}, 2, 1},
    TCase{"FirstElementOfTheNameCDataEscaped", {"PartBC=A18"}, {"<%brnr=PART.NAME%> <%brnr=PART.CDATA%>"},
          {"Dvířka &lt;i&gt;"}, 2, 1},
    TCase{"Windows1250BatchFile", {"PartBC=W-1"}, {"<%brnr=PART.NAME%>|<%brnr=MAT.NAME%>|<%brnr=BATCH.NAME%>"},
          {"Šuplík čelo|Antracit Hladký|Šatní skříň"}, 3, 1},
    TCase{"OtherDottedNamesAreParameters", {"PartBC=A18", "X.NAME=1"}, {"[<%brnr=X.NAME%>][<%brnr=PARTNAME%>]"},
          {"[1][]"}, 2, 0}),
    [](const testing::TestParamInfo<TCase>& AInfo) { return std::string(AInfo.param.Name); });

}  // namespace

// One placeholder is enough to store the whole result of a look-up. A17 is part 1 in the index,
// yet the given PartID=99 stays, and NextPartID becomes 2, the neighbour of the part found by
// barcode rather than of 99.
TEST(PageTemplateParams, LookedUpValuesStayInTheRequest) {
  TTempDir Dir;
  Dir.Write("production/partsfinder.xml", Index);
  TIdHTTPRequestInfo Request;
  Request.Params.Lines = {"PartBC=A17", "PartID=99"};
  std::vector<std::string> Lines = {"<%brnr=MatID%>"};
  TPageLookups Lookups(Dir.Dir());
  EXPECT_EQ(ExpandTemplate(Lines, Request, Lookups), 1);
  // Written in this order, each only where still empty; no line for the missing previous part.
  const std::vector<std::string> Expected = {"PartBC=A17", "PartID=99", "BatchNumber=B7", "MatID=3", "NextPartID=2"};
  // Compares the order as well as the content, so a change in the order of writing fails here.
  EXPECT_EQ(Request.Params.Lines, Expected);
}

// The folder is left empty, so the look-up has no index to read. That must not fail the page: the
// barcode still shows and the other two placeholders become empty, though they count towards the
// 3.
TEST(PageTemplateParams, MissingIndexShowsOnlyWhatTheRequestGave) {
  TTempDir Dir;
  TIdHTTPRequestInfo Request;
  Request.Params.Lines = {"PartBC=A17"};
  std::vector<std::string> Lines = {"<%brnr=PartBC%>|<%brnr=PartID%>|<%brnr=NextPartID%>"};
  TPageLookups Lookups(Dir.Dir());
  EXPECT_EQ(ExpandTemplate(Lines, Request, Lookups), 3);
  EXPECT_EQ(Lines[0], "A17||");
  // A look-up without a result adds no lines, not even empty ones such as "PartID=".
  EXPECT_EQ(Request.Params.Lines, std::vector<std::string>{"PartBC=A17"});
}

// The last letter, č, takes two bytes in UTF-8 and must pass through unchanged.
TEST(HtmlEscaping, EscapesTheFiveMarkupCharactersOnly) {
  EXPECT_EQ(HtmlEscape("<a href=\"x\">'&'</a> č"), "&lt;a href=&quot;x&quot;&gt;&#39;&amp;&#39;&lt;/a&gt; č");
  EXPECT_EQ(HtmlEscape(""), "");
}

// The demo page of the web root on the demo data: whether the part is found or not, its
// placeholders open the index once, and the batch file is looked for at most once. A part
// reached by its ids that lacks a neighbour makes the page ask the index by the barcode
// just filled in, a second question, which reads only up to the first part listed with
// that barcode.
TEST(PageLookups, DemoPageAsksTheIndexOnce) {
  const std::string Page = ReadFileBytes(FixturePath("../../www/index.htm"));
  const std::string DataDir = NativePath(FixturePath("../../demodata/Export/XMLData/"));
  struct TCase {
    const char* Query;
    int IndexReads;
    int BatchFileReads;
    const char* Shows;  // a text the expanded page holds
  };
  const TCase Cases[] = {
      {"PartBC=2401701002", 1, 1, "Dvířka horní"},
      {"PartBC=2401701001", 1, 1, "Bok skříňky levý"},  // no previous part
      {"PartBC=2402102002", 1, 1, "Šuplík bok"},        // no next part, Windows-1250 batch file
      {"PartBC=9999999999", 1, 1, "9999999999"},
      {"BatchNumber=24017&MatID=1&PartID=3", 1, 1, "Lišta soklová"},
      {"BatchNumber=24017&MatID=1&PartID=99", 1, 1, "99"},
      {"BatchNumber=24017&MatID=1&PartID=6", 2, 1, "2401701006"},  // no next part
  };
  for (const TCase& Case : Cases) {
    SCOPED_TRACE(Case.Query);
    TIdHTTPRequestInfo Request;
    // Cuts the query at each "&". The last piece ends at the length of the text, which puts Start
    // one past it and stops the loop: with 34 characters, "PartID=3" runs from 26 to 34 and the
    // next Start is 35.
    for (size_t Start = 0, End; Start <= std::strlen(Case.Query); Start = End + 1) {
      End = std::string_view(Case.Query).find('&', Start);
      if (End == std::string_view::npos) End = std::strlen(Case.Query);
      Request.Params.Lines.emplace_back(Case.Query + Start, End - Start);
    }
    // Decoded again for each case, since the previous expansion has replaced the placeholders in
    // its own lines.
    std::vector<std::string> Lines = SplitLines(DecodeWithByteOrderMark(Page).Text);
    TPageLookups Lookups(DataDir);
    EXPECT_GT(ExpandTemplate(Lines, Request, Lookups), 0);
    std::string Expanded;
    for (const std::string& Line : Lines) Expanded += Line + "\n";
    EXPECT_NE(Expanded.find(Case.Shows), std::string::npos);
    // PartID=6 finds its barcode by the ids but has no next part, so the barcode is asked as well,
    // making 2. PartID=99 is not listed and yields no barcode to ask with, so it stays at 1.
    EXPECT_EQ(Lookups.Index().IndexReads(), Case.IndexReads);
    EXPECT_EQ(Lookups.BatchFileReads(), Case.BatchFileReads);
  }
}
