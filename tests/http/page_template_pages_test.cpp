// Pages with placeholders served over a real socket: the part is looked up in the index of
// the data directory and the page comes back in its own encoding.
#include <gtest/gtest.h>

#include "platform/text/unicode_text.h"
#include "served_core.h"

namespace {

class TemplatePages : public ServedCore {
 protected:
  void SetUp() override {
    ServedCore::SetUp();
    Data.Write("production/partsfinder.xml",
               Utf8ToAnsi("<?xml version=\"1.0\" encoding=\"windows-1250\"?>\n"
                          "<PARTSFINDER><PRODBATCH NUMBER=\"B7\"><MAT ID=\"3\">\n"
                          "  <PART ID=\"1\" BC=\"A17\"/><PART ID=\"2\" BC=\"ŘEZ-š\"/><PART ID=\"5\" BC=\"A&amp;21\"/>\n"
                          "</MAT></PRODBATCH></PARTSFINDER>\n"));
  }
};

}  // namespace

TEST_F(TemplatePages, BarcodePageIsFilledFromTheIndex) {
  Web.Write("part.htm",
            "\xEF\xBB\xBF<p>Díl <%brnr=PartID%> dávky <%brnr=BatchNumber%></p>\n"
            "<p><%brnr=PrevPartID%>|<%brnr=NextPartID%>|<%brnr=PartBC%></p>");
  const THttpReply Reply = Get("/part.htm?PartBC=%C5%98EZ-%C5%A1");
  EXPECT_EQ(Reply.StatusLine, "HTTP/1.1 200 OK");
  EXPECT_EQ(Reply.Headers.count("content-type"), 0u);
  EXPECT_EQ(Reply.Body, "\xEF\xBB\xBF<p>Díl 2 dávky B7</p>\r\n<p>1|5|ŘEZ-š</p>\r\n");
}

TEST_F(TemplatePages, IdsPageInTheDefaultCodePage) {
  Web.Write("ids.htm", Utf8ToAnsi("Dílec <%brnr=PartBC%> (další <%brnr=NextPartID%>)\nkonec"));
  const THttpReply Reply = Get("/ids.htm?BatchNumber=B7&MatID=3&PartID=5");
  EXPECT_EQ(Reply.StatusLine, "HTTP/1.1 200 OK");
  EXPECT_EQ(Reply.Body, Utf8ToAnsi("Dílec A&amp;21 (další )\r\nkonec\r\n"));
}

TEST_F(TemplatePages, PartNotListedLeavesPlaceholdersEmpty) {
  Web.Write("part.htm", "[<%brnr=PartID%>][<%brnr=PartBC%>]");
  EXPECT_EQ(Get("/part.htm?PartBC=%3Cb%3E").Body, "[][&lt;b&gt;]\r\n");
}

// Elements of the part's batch file in a Windows-1250 page: read from a UTF-8 file and
// written back in the page's code page; a page without them is answered as it always was.
TEST_F(TemplatePages, PartFieldsFromTheBatchFileInTheDefaultCodePage) {
  Data.Write("production/batches/B7.xml",
             "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
             "<PRODBATCH><NAME>Kuchyň</NAME><MAT ID=\"3\"><NAME>Dub</NAME><PARTS>\n"
             "<PART ID=\"2\"><NAME>Dvířka &amp; víko</NAME><RESULTX>716</RESULTX><RESULTY>396.5</RESULTY></PART>\n"
             "</PARTS></MAT></PRODBATCH>\n");
  Web.Write("part.htm", Utf8ToAnsi("<p><%brnr=PART.RESULTX%> × <%brnr=PART.RESULTY%> mm</p>\n"
                                   "<p><%brnr=PART.NAME%>, <%brnr=MAT.NAME%>, <%brnr=BATCH.NAME%></p>"));
  Web.Write("plain.htm", Utf8ToAnsi("<p>Díl <%brnr=PartID%> (<%brnr=PrevPartID%>|<%brnr=NextPartID%>)</p>"));
  const THttpReply Reply = Get("/part.htm?PartBC=%C5%98EZ-%C5%A1");
  EXPECT_EQ(Reply.StatusLine, "HTTP/1.1 200 OK");
  EXPECT_EQ(Reply.Body, Utf8ToAnsi("<p>716 × 396.5 mm</p>\r\n<p>Dvířka &amp; víko, Dub, Kuchyň</p>\r\n"));
  EXPECT_EQ(Get("/plain.htm?PartBC=%C5%98EZ-%C5%A1").Body, Utf8ToAnsi("<p>Díl 2 (1|5)</p>\r\n"));
}
