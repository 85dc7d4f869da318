// The router as a plain function from a request to a response, without sockets: what it
// answers at once, and what it leaves to a worker because it looks parts up, draws, or
// shows the request back.
#include "http/request_router_testing.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <stdexcept>
#include <thread>

#include "http/file_responder_testing.h"
#include "serving_config.h"
#include "test_support.h"

namespace {

class RequestRouter : public ::testing::Test {
 protected:
  void SetUp() override {
    Web.Write("plain.htm", "no placeholders");
    Web.Write("lookup.htm", "part <%brnr=PartID%>");
    // This page has no placeholder either, so it is its 307200 bytes that put it among the
    // deferred documents.
    Web.Write("large.htm", std::string(300 * 1024, 'x'));
    Web.Write("logo.png", "png bytes");
    // The bar code A17 leads to batch 7, MAT 1, PART 2, and the batch file below gives that part
    // its RESULTX of 8.
    Data.Write("production/partsfinder.xml",
               "<PARTSFINDER><PRODBATCH NUMBER=\"7\"><MAT ID=\"1\"><PART ID=\"2\" BC=\"A17\"/></MAT></PRODBATCH>"
               "</PARTSFINDER>");
    Data.Write("production/batches/7.xml", "<BATCH><MAT ID=\"1\"><PARTS><PART ID=\"2\"><RESULTX>8</RESULTX>"
                                           "<RESULTY>4</RESULTY></PART></PARTS></MAT></BATCH>");
  }

  TIdHTTPRequestInfo Request(const std::string& ADocument, std::vector<std::string> AParams = {}) const {
    TIdHTTPRequestInfo Result;
    Result.Command = "GET";
    Result.Document = ADocument;
    Result.Params.Lines = std::move(AParams);
    return Result;
  }

  TTempDir Web, Data;
  const TRequestRouter Router{{Web.Dir(), Data.Dir(), [](const TPartSchemeParams& APart) {
                                 return "picture " + std::to_string(static_cast<int>(APart.X));
                               }, {}, {}, {}, {}, {}}};
};

TEST_F(RequestRouter, AnswersFilesAtOnceAndDefersWhatItBuilds) {
  struct TCase {
    const char* Document;
    bool Quick;
    int Status;
    const char* Body;
  };
  const TCase Cases[] = {
      {"/plain.htm", true, 200, "no placeholders"},
      {"/logo.png", true, 200, "png bytes"},
      {"/missing.htm", false, 404, nullptr},  // the page may be megabytes
      {"/lookup.htm", false, 200, "part 2\r\n"},
      {"/large.htm", false, 200, nullptr},
      {"/production/partscheme.png", false, 200, "picture 8"},
  };
  for (const TCase& Case : Cases) {
    SCOPED_TRACE(Case.Document);
    TIdHTTPRequestInfo RoutedRequest = Request(Case.Document, {"PartBC=A17"});
    TIdHTTPResponseInfo RoutedResponse;
    const TWorkerStep Rest = Router.Route(RoutedRequest, RoutedResponse);
    EXPECT_EQ(!Rest, Case.Quick);
    if (Rest) {
      EXPECT_EQ(RoutedResponse.ContentStream, nullptr);
      EXPECT_EQ(RoutedResponse.ContentText, "");
      EXPECT_EQ(RoutedRequest.Params.Lines, std::vector<std::string>{"PartBC=A17"}) << "no look-up was made";
      Rest(RoutedResponse);
    }
    EXPECT_EQ(RoutedResponse.ResponseNo, Case.Status);
    if (Case.Body) {
      EXPECT_EQ(AnswerBody(RoutedResponse), Case.Body);
    }
    TIdHTTPRequestInfo WholeRequest = Request(Case.Document, {"PartBC=A17"});
    TIdHTTPResponseInfo WholeResponse;
    AnswerAtOnce(Router, WholeRequest, WholeResponse);
    EXPECT_EQ(AnswerBody(WholeResponse), AnswerBody(RoutedResponse));
    EXPECT_EQ(WholeResponse.ResponseNo, RoutedResponse.ResponseNo);
  }
}

// A picture that fails is the not-found page, as a part that cannot be read is; the
// journal is told why.
TEST_F(RequestRouter, APictureThatFailsIsNotFoundAndToldWhy) {
  std::vector<std::string> Lines;
  const TRequestRouter Failing{{Web.Dir(), Data.Dir(),
                                [](const TPartSchemeParams&) -> std::string { throw std::runtime_error("no font"); },
                                [&Lines](const std::string& ALine) { Lines.push_back(ALine); }, {}, {}, {}, {}}};
  TIdHTTPRequestInfo Picture = Request("/production/partscheme.png", {"PartBC=A17"});
  Picture.URI = "/production/partscheme.png";
  TIdHTTPResponseInfo Response;
  AnswerAtOnce(Failing, Picture, Response);
  EXPECT_EQ(Response.ResponseNo, 404);
  ASSERT_EQ(Lines.size(), 1u);
  EXPECT_EQ(Lines[0], "part picture for /production/partscheme.png failed: no font");
}

// A large page is read on the worker: one that shrank after it was opened cannot be read
// whole there, and the answer is the not-found page, never a part of the page.
TEST_F(RequestRouter, ALargePageThatCannotBeReadAfterAllIsNotFound) {
  TIdHTTPRequestInfo Page = Request("/large.htm");
  TIdHTTPResponseInfo Response;
  const TWorkerStep Rest = Router.Route(Page, Response);
  ASSERT_TRUE(Rest);
  std::filesystem::resize_file(Web.Path() / "large.htm", 1000);
  Rest(Response);
  EXPECT_EQ(Response.ResponseNo, 404);
  EXPECT_NE(AnswerBody(Response).find("Document: /large.htm"), std::string::npos) << AnswerBody(Response);
}

// The observer the router is given hears of the index readings of both routes that look
// parts up: a page's placeholders and the picture.
TEST_F(RequestRouter, IndexReadingsOfPagesAndPicturesAreToldToItsObserver) {
  std::vector<std::string> Told;
  const TRequestRouter Observed{{Web.Dir(), Data.Dir(),
                                 [](const TPartSchemeParams&) { return std::string("picture"); }, {}, {}, {},
                                 [&Told](const TIndexReading& AReading) { Told.push_back(AReading.Path); }, {}}};
  const std::string Index = Data.Dir() + NativePath("production/partsfinder.xml");
  for (const char* Document : {"/lookup.htm", "/production/partscheme.png"}) {
    SCOPED_TRACE(Document);
    Told.clear();
    TIdHTTPRequestInfo Info = Request(Document, {"PartBC=A17"});
    TIdHTTPResponseInfo Response;
    AnswerAtOnce(Observed, Info, Response);
    EXPECT_EQ(Response.ResponseNo, 200);
    EXPECT_EQ(Told, std::vector<std::string>{Index});
  }
}

// A code as a barcode reader sends it, with a blank or a line end around it, Code 39's
// stars or a symbology prefix, finds the part its clean code names: the page shows the
// clean code and the part, and the picture draws it. A code that truly holds such
// characters is found as it is, and one found neither way is shown as scanned.
TEST_F(RequestRouter, ScannedCodesFindThePartOfTheirCleanCode) {
  Web.Write("scan.htm", "<%brnr=PartBC%>|<%brnr=BatchNumber%>|<%brnr=MatID%>|<%brnr=PartID%>|<%brnr=PART.RESULTX%>");
  Data.Write("production/partsfinder.xml",
             "<PARTSFINDER><PRODBATCH NUMBER=\"7\"><MAT ID=\"1\"><PART ID=\"2\" BC=\"A17\"/>"
             "<PART ID=\"3\" BC=\"*B5*\"/><PART ID=\"4\" BC=\"B5\"/><PART ID=\" 5\" BC=\"C9\"/>"
             "<PART ID=\"5\" BC=\"C10\"/></MAT></PRODBATCH></PARTSFINDER>");
  std::string Batch = "<BATCH><MAT ID=\"1\"><PARTS>";
  for (const auto& [Id, X] : {std::pair{"2", "8"}, {"3", "30"}, {"4", "40"}, {" 5", "55"}, {"5", "50"}}) {
    Batch += std::string("<PART ID=\"") + Id + "\"><RESULTX>" + X + "</RESULTX><RESULTY>4</RESULTY></PART>";
  }
  Data.Write("production/batches/7.xml", Batch + "</PARTS></MAT></BATCH>");
  struct TCase {
    std::vector<std::string> Params;
    const char* Page;     // the page's one line
    const char* Picture;  // nullptr: not found
  };
  const TCase Cases[] = {
      {{"PartBC=A17"}, "A17|7|1|2|8", "picture 8"},
      {{"PartBC= A17"}, "A17|7|1|2|8", "picture 8"},
      {{"PartBC=A17 "}, "A17|7|1|2|8", "picture 8"},
      {{"PartBC=A17\r"}, "A17|7|1|2|8", "picture 8"},
      {{"PartBC=A17\r\n"}, "A17|7|1|2|8", "picture 8"},
      {{"PartBC=A17\t"}, "A17|7|1|2|8", "picture 8"},
      {{"PartBC=*A17*"}, "A17|7|1|2|8", "picture 8"},
      {{"PartBC=]C0A17"}, "A17|7|1|2|8", "picture 8"},
      {{"PartBC=*B5*"}, "*B5*|7|1|3|30", "picture 30"},  // the exact code first
      {{"PartBC=]C0B5"}, "B5|7|1|4|40", "picture 40"},
      {{"PartBC= A99 "}, " A99 ||||", nullptr},
      {{"BatchNumber= 7", "MatID=1\r", "PartID=*2*"}, "A17|7|1|2|8", "picture 8"},
      {{"BatchNumber=7", "MatID=1", "PartID= 5"}, "C9|7|1| 5|55", "picture 55"},
      {{"BatchNumber=7", "MatID=1", "PartID=5\t"}, "C10|7|1|5|50", "picture 50"},
      {{"BatchNumber=7", "MatID=1", "PartID=6 "}, "|7|1|6 |", nullptr},
  };
  for (const TCase& Case : Cases) {
    SCOPED_TRACE(testing::PrintToString(Case.Params));
    TIdHTTPRequestInfo Page = Request("/scan.htm", Case.Params);
    TIdHTTPResponseInfo PageResponse;
    AnswerAtOnce(Router, Page, PageResponse);
    EXPECT_EQ(AnswerBody(PageResponse), std::string(Case.Page) + "\r\n");
    TIdHTTPRequestInfo Picture = Request("/production/partscheme.png", Case.Params);
    TIdHTTPResponseInfo PictureResponse;
    AnswerAtOnce(Router, Picture, PictureResponse);
    EXPECT_EQ(PictureResponse.ResponseNo, Case.Picture ? 200 : 404);
    if (Case.Picture) {
      EXPECT_EQ(AnswerBody(PictureResponse), Case.Picture);
    }
  }
}

}  // namespace

// The computer's own authority at its fixed address, in any letter case, answered at once;
// a file of that name in the web root wins, and without an authority the address is a
// document like any other.
TEST_F(RequestRouter, TheAuthorityCertificateStandsAtItsAddressUnlessAFileIsThere) {
  const std::string Pem = "-----BEGIN CERTIFICATE-----\nMIIB\n-----END CERTIFICATE-----\n";
  const TRequestRouter WithAuthority{{Web.Dir(), Data.Dir(), {}, {}, Pem, {}, {}, {}}};
  for (const char* Document : {"/zivazu-ca.crt", "/ZIVAZU-CA.CRT"}) {
    SCOPED_TRACE(Document);
    TIdHTTPRequestInfo Info = Request(Document);
    TIdHTTPResponseInfo Response;
    EXPECT_FALSE(WithAuthority.Route(Info, Response));
    EXPECT_EQ(Response.ResponseNo, 200);
    EXPECT_EQ(AnswerBody(Response), Pem);
    EXPECT_EQ(Response.ContentTypeHeader(), "application/x-x509-ca-cert");
  }
  {
    TIdHTTPRequestInfo Info = Request("/zivazu-ca.crt");
    TIdHTTPResponseInfo Response;
    AnswerAtOnce(Router, Info, Response);  // no authority
    EXPECT_EQ(Response.ResponseNo, 404);
  }
  Web.Write("zivazu-ca.crt", "the operator's own file");
  TIdHTTPRequestInfo Info = Request("/zivazu-ca.crt");
  TIdHTTPResponseInfo Response;
  AnswerAtOnce(WithAuthority, Info, Response);
  EXPECT_EQ(AnswerBody(Response), "the operator's own file");
}

// A page kept in memory between requests answers only while its file is the one read: a
// page rewritten in place (its times put back), renamed over, grown, given a placeholder
// or removed is answered as it is now, and so is one rewritten twice at once.
TEST_F(RequestRouter, AKeptPageIsAnsweredAsItsFileIsNow) {
  namespace fs = std::filesystem;
  using namespace std::chrono_literals;
  const std::chrono::nanoseconds Margin = PageTrustMargin;
  PageTrustMargin = 50ms;
  const fs::path Page = Web.Path() / "page.htm";
  auto Rewrite = [&](const std::string& AText) {
    const fs::file_time_type Written = fs::exists(Page) ? fs::last_write_time(Page) : fs::file_time_type::clock::now();
    std::ofstream(Page, std::ios::binary) << AText;
    fs::last_write_time(Page, Written);
  };
  auto Answer = [&] {
    TIdHTTPRequestInfo RoutedRequest = Request("/page.htm", {"PartBC=A17"});
    TIdHTTPResponseInfo RoutedResponse;
    if (const TWorkerStep Rest = Router.Route(RoutedRequest, RoutedResponse)) Rest(RoutedResponse);
    return RoutedResponse.ResponseNo == 404 ? std::string("<404>") : AnswerBody(RoutedResponse);
  };
  struct TCase {
    const char* Name;
    std::function<void()> Change;
    std::string Expected;
  };
  const std::vector<TCase> Cases = {
      {"rewritten in place, same size, time put back", [&] { Rewrite("page two"); }, "page two"},
      {"renamed over",
       [&] {
         Web.Write("page.new", "renamed over");
         fs::rename(Web.Path() / "page.new", Page);
       },
       "renamed over"},
      {"grown", [&] { std::ofstream(Page, std::ios::app) << " and more"; }, "page one and more"},
      {"given a placeholder", [&] { Rewrite("part <%brnr=PartID%>"); }, "part 2\r\n"},
      {"removed", [&] { fs::remove(Page); }, "<404>"},
      {"rewritten twice at once",
       [&] {
         Rewrite("page AAA");
         EXPECT_EQ(Answer(), "page AAA");
         Rewrite("page BBB");
       },
       "page BBB"},
  };
  for (const TCase& Case : Cases) {
    SCOPED_TRACE(Case.Name);
    fs::remove(Page);
    Web.Write("page.htm", "page one");
    std::this_thread::sleep_for(2 * PageTrustMargin);  // older than the margin: kept once read
    ASSERT_EQ(Answer(), "page one");
    {
      TIdHTTPRequestInfo First = Request("/page.htm"), Second = Request("/page.htm");
      TIdHTTPResponseInfo FirstResponse, SecondResponse;
      ASSERT_FALSE(Router.Route(First, FirstResponse));
      ASSERT_FALSE(Router.Route(Second, SecondResponse));
#ifdef __linux__
      // Kept: both answers show the same bytes in memory.
      ASSERT_EQ(FirstResponse.ContentStream->Bytes(), SecondResponse.ContentStream->Bytes());
#endif
    }
    Case.Change();
    for (int Call = 0; Call < 2; ++Call) EXPECT_EQ(Answer(), Case.Expected) << "call " << Call;
  }
  PageTrustMargin = Margin;
}
