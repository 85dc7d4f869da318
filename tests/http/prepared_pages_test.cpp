// Pages kept prepared between requests: the answer is always that of the page as the
// request reads it. Random pages of every encoding, broken ones among them, rewritten
// between the requests in every way a file is rewritten, are answered byte for byte as a
// server answers that prepares every page anew; and the kept pages themselves: the same
// bytes reuse what was prepared, other bytes never do.
#include "http/prepared_pages.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "http/request_router_testing.h"
#include "platform/text/unicode_text.h"
#include "serving_config.h"
#include "test_support.h"

namespace {

namespace fs = std::filesystem;

// The pieces a random page is made of, besides a NUL, which ends a page's text: text in and
// outside ASCII, every kind of placeholder (and broken ones), line breaks of every kind.
const char* const Pieces[] = {
    "<p>Díl ",        "žluťoučký kůň", " – „úpěl“ … ", "plain text ",     "\r\n",
    "\n",             "\r",            "<%brnr=PartID%>", "<%brnr= partbc %>", "<%brnr=BatchNumber%>",
    "<%brnr=MatID%>", "<%brnr=PrevPartID%>|<%brnr=NextPartID%>", "<%brnr=PART.NAME%>", "<%brnr=MAT.NAME%>",
    "<%brnr=BATCH.NAME%>", "<%brnr=PART.RESULTX%>", "<%brnr=Lang%>", "<%brnr=PartID",  "%>",
    "<%brnr=%>",      "<%brnr=<%brnr=PartID%>%>", "&<>\"'",
};

enum class TEncoding { Ansi, Utf8, Utf16LE, Utf16BE, Raw };

std::string RandomPage(std::mt19937& ARandom) {
  std::string Text;
  const int Count = static_cast<int>(ARandom() % 40);
  for (int I = 0; I < Count; ++I) {
    const size_t Piece = ARandom() % (std::size(Pieces) + 1);
    Text += Piece < std::size(Pieces) ? std::string(Pieces[Piece]) : std::string("\0", 1);
  }
  switch (static_cast<TEncoding>(ARandom() % 5)) {
    case TEncoding::Ansi: return Utf8ToAnsi(Text);
    case TEncoding::Utf8: return "\xEF\xBB\xBF" + Text;
    case TEncoding::Utf16LE: return "\xFF\xFE" + Utf8ToUtf16(Text, false);
    case TEncoding::Utf16BE: return "\xFE\xFF" + Utf8ToUtf16(Text, true);
    case TEncoding::Raw: break;
  }
  // Bytes that are no text of any encoding: a broken sequence, a lone half of UTF-16.
  return Text + "\xC3\x28\xFF\x81" + "<%brnr=PartID%>\xE2\x82";
}

// The ways a page is rewritten between two requests.
enum class TWay { Kept, SameBytes, InPlaceTimeBack, RenamedOver, Truncated, Grown, Other };

void Rewrite(const fs::path& APage, TWay AWay, std::mt19937& ARandom) {
  std::string Bytes;
  {
    std::ifstream In(APage, std::ios::binary);
    Bytes.assign(std::istreambuf_iterator<char>(In), {});
  }
  const fs::file_time_type Time = fs::last_write_time(APage);
  switch (AWay) {
    case TWay::Kept:
      return;
    case TWay::SameBytes:
      break;
    case TWay::InPlaceTimeBack:
      // A few bytes changed, the size and the modification time kept.
      for (int I = 0; I < 3 && !Bytes.empty(); ++I) Bytes[ARandom() % Bytes.size()] = "0aŽ<%>\r\n"[ARandom() % 9];
      break;
    case TWay::RenamedOver:
    case TWay::Other:
      Bytes = RandomPage(ARandom);
      break;
    case TWay::Truncated:
      Bytes.resize(Bytes.empty() ? 0 : ARandom() % Bytes.size());
      break;
    case TWay::Grown:
      Bytes += RandomPage(ARandom);
      break;
  }
  if (AWay == TWay::RenamedOver) {
    {
      std::ofstream Out(APage.string() + ".new", std::ios::binary);
      Out << Bytes;
    }
    fs::rename(APage.string() + ".new", APage);
    return;
  }
  {
    std::fstream Out(APage, std::ios::in | std::ios::out | std::ios::binary);
    Out.write(Bytes.data(), static_cast<std::streamsize>(Bytes.size()));
  }
  fs::resize_file(APage, Bytes.size());
  if (AWay == TWay::InPlaceTimeBack || AWay == TWay::SameBytes) fs::last_write_time(APage, Time);
}

class PreparedPages : public ::testing::Test {
 protected:
  void SetUp() override {
    Data.Write("production/partsfinder.xml",
               "<PARTSFINDER><PRODBATCH NUMBER=\"B7\"><MAT ID=\"3\"><PART ID=\"1\" BC=\"A17\"/>"
               "<PART ID=\"2\" BC=\"A18\"/><PART ID=\"5\" BC=\"A&amp;21\"/></MAT></PRODBATCH></PARTSFINDER>");
    Data.Write("production/batches/B7.xml",
               "<?xml version=\"1.0\" encoding=\"UTF-8\"?><BATCH><NAME>Kuchyň</NAME><MAT ID=\"3\"><NAME>Dub</NAME>"
               "<PARTS><PART ID=\"2\"><NAME>Dvířka &amp; víko</NAME><RESULTX>716</RESULTX><RESULTY>396</RESULTY>"
               "</PART></PARTS></MAT></BATCH>");
  }

  TServingConfig Config(std::shared_ptr<TPreparedPages> AKept) const {
    TServingConfig Result;
    Result.WWWRootDir = Web.Dir();
    Result.XMLDataDir = Data.Dir();
    Result.PreparedPages = std::move(AKept);
    return Result;
  }

  TTempDir Web, Data;
};

TEST_F(PreparedPages, AnswerAsPagesPreparedAtEveryRequestWhateverTheRewrites) {
  // Few places and small pages, so that pages are also dropped, and some too large to keep.
  const auto Kept = std::make_shared<TPreparedPages>(3, 300);
  const TRequestRouter KeepingRouter(Config(Kept));
  const TRequestRouter FreshRouter(Config(nullptr));
  const std::vector<std::vector<std::string>> Questions = {
      {"PartBC=A18"}, {"PartBC= A18\t"}, {"PartBC=A&21"}, {"BatchNumber=B7", "MatID=3", "PartID="},
      {"PartBC=none"}, {"PartBC=A18", "PART.NAME=<given>", "Lang=cs"}, {},
  };
  std::mt19937 Random(20270104);
  std::vector<fs::path> Pages;
  for (const char* Name : {"a.htm", "b.htm", "c.htm", "d.htm", "e.htm"}) Pages.push_back(Web.Write(Name, RandomPage(Random)));
  const TWay Ways[] = {TWay::Kept,      TWay::SameBytes, TWay::InPlaceTimeBack, TWay::RenamedOver,
                       TWay::Truncated, TWay::Grown,     TWay::Other};
  int Expanded = 0;
  for (int Step = 0; Step < 3000; ++Step) {
    const size_t Page = Random() % Pages.size();
    const TWay Way = Ways[Random() % std::size(Ways)];
    Rewrite(Pages[Page], Way, Random);
    const std::vector<std::string>& Params = Questions[Random() % Questions.size()];
    TIdHTTPRequestInfo KeepingRequest, FreshRequest;
    KeepingRequest.Command = FreshRequest.Command = "GET";
    KeepingRequest.Document = FreshRequest.Document = "/" + Pages[Page].filename().string();
    KeepingRequest.Params.Lines = FreshRequest.Params.Lines = Params;
    TIdHTTPResponseInfo KeepingResponse, FreshResponse;
    AnswerAtOnce(KeepingRouter, KeepingRequest, KeepingResponse);
    AnswerAtOnce(FreshRouter, FreshRequest, FreshResponse);
    SCOPED_TRACE("step " + std::to_string(Step) + ", " + KeepingRequest.Document + ", way " +
                 std::to_string(static_cast<int>(Way)));
    ASSERT_EQ(KeepingResponse.ResponseNo, FreshResponse.ResponseNo);
    ASSERT_EQ(AnswerBody(KeepingResponse), AnswerBody(FreshResponse));
    ASSERT_EQ(KeepingRequest.Params.Lines, FreshRequest.Params.Lines);
    if (KeepingRequest.Params.Lines != Params) ++Expanded;
  }
  // The pages were kept, and the questions looked parts up.
  EXPECT_EQ(Kept->KeptCount(), 3u);
  EXPECT_GT(Expanded, 500);
}

// What is kept: the bytes of a page tell whether its preparation is used again.
TEST_F(PreparedPages, KeepThePreparationOfTheSameBytesOnly) {
  TPreparedPages Kept(2, 64);
  TIdHTTPRequestInfo Request;
  Request.Params.Lines = {"PartID=7"};
  auto Expanded = [&Request](const TPreparedPage& APage) {
    TPageLookups Lookups("");
    return APage.Template.ExpandedText(Request, Lookups);
  };
  const auto First = Kept.PageOf("/a.htm", "part <%brnr=PartID%>");
  EXPECT_EQ(Kept.PageOf("/a.htm", "part <%brnr=PartID%>"), First);
  // The same size, other bytes: prepared anew, and kept in its place.
  const auto Changed = Kept.PageOf("/a.htm", "work <%brnr=PartID%>");
  EXPECT_NE(Changed, First);
  EXPECT_EQ(Expanded(*Changed), "work 7\r\n");
  EXPECT_EQ(Kept.PageOf("/a.htm", "work <%brnr=PartID%>"), Changed);
  // The same bytes under another name are another page's.
  const auto OtherName = Kept.PageOf("/b.htm", "work <%brnr=PartID%>");
  EXPECT_NE(OtherName, Changed);
  // A page too large is prepared, and not kept.
  const std::string Large = "<%brnr=PartID%>" + std::string(64, ' ');
  EXPECT_NE(Kept.PageOf("/large.htm", Large), Kept.PageOf("/large.htm", Large));
  EXPECT_EQ(Kept.KeptCount(), 2u);
  // The page used least recently gives its place.
  EXPECT_EQ(Kept.PageOf("/a.htm", "work <%brnr=PartID%>"), Changed);
  Kept.PageOf("/c.htm", "c");
  EXPECT_EQ(Kept.PageOf("/a.htm", "work <%brnr=PartID%>"), Changed);
  EXPECT_NE(Kept.PageOf("/b.htm", "work <%brnr=PartID%>"), OtherName);
}

}  // namespace
