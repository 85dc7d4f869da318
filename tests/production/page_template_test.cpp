/*
 * Runs ExpandTemplate on lines of a page template and checks three results: the lines rewritten in
 * place, the returned count, and the parameters left in the request. A placeholder takes its value
 * from the request first; values still missing are looked up in an index file below the folder
 * passed in, by barcode or by batch and material ids. Two tables of rows share one fixture and one
 * test body, and the later tests check what a look-up leaves in the request and the escaping by
 * itself.
 */
#include "http/page_template.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "http/html_escape.h"
#include "test_support.h"

namespace {

// The ids 1, 2, 5 leave a gap, so a neighbour can only be right by its place in the list: after
// part 2 comes 5, not 3. The second batch holds markup characters as entities, which are decoded
// on reading and must be escaped again on the page.
const char* const Index = R"(<PARTSFINDER>
  <PRODBATCH NUMBER="B7"><MAT ID="3">
    <PART ID="1" BC="A17"/><PART ID="2" BC="A18"/><PART ID="5" BC="A21"/>
  </MAT></PRODBATCH>
  <PRODBATCH NUMBER="Q&amp;A"><MAT ID="&lt;1&gt;"><PART ID="'x'" BC="&quot;Q&quot;"/></MAT></PRODBATCH>
</PARTSFINDER>)";

struct TCase {
  const char* Name;
  std::vector<std::string> Params;
  std::vector<std::string> Lines;
  std::vector<std::string> Expected;
  // Placeholders replaced, counting those replaced by nothing: "[<%brnr=%>][<%brnr=Nothing%>]"
  // gives 2. An unclosed one is left as it stands and not counted.
  int Count;
};

// GoogleTest finds this through the namespace of TCase, so the two must stay together; without it
// a failing row would be shown as raw bytes.
void PrintTo(const TCase& ACase, std::ostream* AStream) { *AStream << ACase.Name; }

// GoogleTest builds a new fixture for each row, so no row sees the folder of another.
class PageTemplate : public testing::TestWithParam<TCase> {
 protected:
  void SetUp() override { FDir.Write("production/partsfinder.xml", Index); }
  TTempDir FDir;
};

TEST_P(PageTemplate, ExpandsLines) {
  const TCase& Case = GetParam();
  TIdHTTPRequestInfo Request;
  Request.Params.Lines = Case.Params;
  // A copy, because the expansion writes into the lines and the row is const.
  std::vector<std::string> Lines = Case.Lines;
  EXPECT_EQ(ExpandTemplate(Lines, Request, FDir.Dir()), Case.Count);
  EXPECT_EQ(Lines, Case.Expected);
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

}  // namespace

// The single placeholder asks for the material, yet the look-up fills in the other empty values
// too. The given PartID=99 stays although barcode A17 belongs to part 1, and NextPartID=2 is still
// the neighbour of the part found by barcode.
TEST(PageTemplateParams, LookedUpValuesStayInTheRequest) {
  TTempDir Dir;
  Dir.Write("production/partsfinder.xml", Index);
  TIdHTTPRequestInfo Request;
  Request.Params.Lines = {"PartBC=A17", "PartID=99"};
  std::vector<std::string> Lines = {"<%brnr=MatID%>"};
  EXPECT_EQ(ExpandTemplate(Lines, Request, Dir.Dir()), 1);
  // Written in this order, each only where still empty; no line for the missing previous part.
  const std::vector<std::string> Expected = {"PartBC=A17", "PartID=99", "BatchNumber=B7", "MatID=3", "NextPartID=2"};
  EXPECT_EQ(Request.Params.Lines, Expected);
}

// Without an index file the placeholders with no value become empty but still count, hence 3, and
// the failed look-up adds no line to the request.
TEST(PageTemplateParams, MissingIndexShowsOnlyWhatTheRequestGave) {
  TTempDir Dir;
  TIdHTTPRequestInfo Request;
  Request.Params.Lines = {"PartBC=A17"};
  std::vector<std::string> Lines = {"<%brnr=PartBC%>|<%brnr=PartID%>|<%brnr=NextPartID%>"};
  EXPECT_EQ(ExpandTemplate(Lines, Request, Dir.Dir()), 3);
  EXPECT_EQ(Lines[0], "A17||");
  EXPECT_EQ(Request.Params.Lines, std::vector<std::string>{"PartBC=A17"});
}

TEST(HtmlEscaping, EscapesTheFiveMarkupCharactersOnly) {
  // An ampersand produced by the escaping must not be escaped again: "<" gives "&lt;", not
  // "&amp;lt;". The slash and the non-ASCII letter pass unchanged.
  EXPECT_EQ(HtmlEscape("<a href=\"x\">'&'</a> č"), "&lt;a href=&quot;x&quot;&gt;&#39;&amp;&#39;&lt;/a&gt; č");
  EXPECT_EQ(HtmlEscape(""), "");
}
