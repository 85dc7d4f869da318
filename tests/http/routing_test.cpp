// Requests over a real socket: which file, picture or not-found page answers a document,
// with which headers and bytes.
#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <future>

#include "served_core.h"

namespace {

// Each test fills the web root and the data directory, starts the core and compares what comes
// back from its port. HttpGet is used where the parsed status, headers or body are enough,
// HttpExchange where the exact bytes matter. Some tests write files after the start, so the server
// has to read them as they are at each request. This constant is the fixed beginning of the
// not-found page; what follows it depends on the request.
const std::string NotFoundHead =
    "<html><head><title>Brennor WebServer - Error 404</title></head><body style=\"font-family: monospace\">"
    "Error 404. Document not found.<br />Command: ";

// Builds the complete reply with its headers in the order they are sent, so a missing, added or
// moved header fails the comparison. An empty content type leaves that header out. The length
// counts bytes, so the body must be passed in the encoding it is sent in: "bytes of README" gives
// Content-Length: 15.
std::string ExpectedReply(const std::string& AStatus, const std::string& AContentType, const std::string& ABody) {
  std::string Reply = "HTTP/1.1 " + AStatus + "\r\nConnection: close\r\n";
  if (!AContentType.empty()) Reply += "Content-Type: " + AContentType + "\r\n";
  return Reply + "Content-Length: " + std::to_string(ABody.size()) + "\r\nServer: Test Server 1.0\r\n\r\n" + ABody;
}

class Routing : public ServedCore {
 protected:
  void SetUp() override {
    ServedCore::SetUp();
    // The space and the tab around the name are expected to be trimmed: ExpectedReply has the bare
    // "Test Server 1.0".
    Core.HTTPSrv.ServerSoftware = " Test Server 1.0\t";
    Web.Write("index.htm", "web index");
    Web.Write("docs/index.htm", "docs index");
    // This file tells the two roots apart: "/XMLDATA" is this web file, while "/XMLDATA/" is the
    // index of the data directory.
    Web.Write("XMLDATA", "web file named XMLDATA");
    Data.Write("index.htm", "data index");
    Data.Write("production/partsfinder.xml", "<PARTSFINDER/>");
  }
};

TEST_F(Routing, DocumentsMapToTheirRoot) {
  struct TCase {
    const char* Target;
    const char* Status;
    const char* Body;  // nullptr: the not-found page
  };
  // The index files have different texts, so the body shows which root answered. A closing slash
  // stands for index.htm, and %64 is decoded to "d" before the file is looked for. The data prefix
  // counts in any letter case but needs the slash after it, and the data files cannot be reached
  // without it.
  const TCase Cases[] = {
      {"/", "HTTP/1.1 200 OK", "web index"},
      {"http://127.0.0.1", "HTTP/1.1 200 OK", "web index"},  // no path at all
      {"/docs/", "HTTP/1.1 200 OK", "docs index"},
      {"/%64ocs/index.htm", "HTTP/1.1 200 OK", "docs index"},
      {"/docs", "HTTP/1.1 404 Not Found", nullptr},  // a folder is no file
      {"/XMLDATA/", "HTTP/1.1 200 OK", "data index"},
      {"/xmldata/production/partsfinder.xml", "HTTP/1.1 200 OK", "<PARTSFINDER/>"},
      {"/XmlData/production/../index.htm", "HTTP/1.1 200 OK", "data index"},
      {"/XMLDATA", "HTTP/1.1 200 OK", "web file named XMLDATA"},
      {"/production/partsfinder.xml", "HTTP/1.1 404 Not Found", nullptr},
      {"/XMLDATA/production/partscheme.png", "HTTP/1.1 404 Not Found", nullptr},
      {"*", "HTTP/1.1 404 Not Found", nullptr},
  };
  const uint16_t Port = Start();
  for (const TCase& Case : Cases) {
    SCOPED_TRACE(Case.Target);
    THttpReply Reply = HttpGet(Port, Case.Target);
    EXPECT_EQ(Reply.StatusLine, Case.Status);
    if (Case.Body) {
      EXPECT_EQ(Reply.Body, Case.Body);
    } else {
      // Only the beginning is compared, since the rest of the page repeats the request and differs
      // from case to case.
      EXPECT_EQ(Reply.Body.rfind(NotFoundHead, 0), 0u) << Reply.Body;
    }
  }
}

TEST_F(Routing, PictureRouteAnswersOnlyWhereNoFileDoes) {
  Data.Write("production/partsfinder.xml",
             "<PARTSFINDER><PRODBATCH NUMBER=\"7\"><MAT ID=\"1\"><PART ID=\"2\" BC=\"A17\"/></MAT></PRODBATCH></PARTSFINDER>");
  Data.Write("production/batches/7.xml",
             "<BATCH><MAT ID=\"1\"><PARTS><PART ID=\"2\"><RESULTX>800</RESULTX><RESULTY>400</RESULTY>"
             "<TOPEDGES>ABS 2</TOPEDGES></PART></PARTS></MAT></BATCH>");
  // The counter is atomic because the picture may be drawn on another thread than the one that
  // reads the count.
  std::atomic<int> Calls = 0;
  Core.RenderPicture = [&Calls](const TPartSchemeParams& APart) {
    ++Calls;
    return "picture of " + APart.EdgeTop;
  };
  const uint16_t Port = Start();

  // The path matches in mixed letter case, and "ABS 2" in the body has come from TOPEDGES in the
  // batch file.
  THttpReply Reply = HttpGet(Port, "/Production/PartScheme.PNG?PartBC=A17");
  EXPECT_EQ(Reply.StatusLine, "HTTP/1.1 200 OK");
  EXPECT_EQ(Reply.Body, "picture of ABS 2");
  EXPECT_EQ(Reply.Headers["content-type"], "image/png; charset=ISO-8859-1");

  // The part cannot be found: no picture, the not-found page follows.
  EXPECT_EQ(HttpGet(Port, "/production/partscheme.png?PartBC=none").StatusLine, "HTTP/1.1 404 Not Found");
  // Under the data prefix the picture is never asked for.
  EXPECT_EQ(HttpGet(Port, "/XMLDATA/production/partscheme.png?PartBC=A17").StatusLine, "HTTP/1.1 404 Not Found");
  // Three requests have been made but only the first has drawn: neither the unknown bar code nor
  // the data prefix reached the drawing function.
  EXPECT_EQ(Calls, 1);

  Web.Write("production/partscheme.png", "stored picture");
  Reply = HttpGet(Port, "/production/partscheme.png?PartBC=A17");
  EXPECT_EQ(Reply.Body, "stored picture");
  EXPECT_EQ(Calls, 1);
}

TEST_F(Routing, NotFoundPageEchoesTheRequestEscaped) {
  const uint16_t Port = Start();
  const std::string Raw = HttpExchange(Port,
                                       "GET /missing/?a=1&b=x+y&s=<script>alert('x')</script> HTTP/1.1\r\n"
                                       "Host: h.test\r\nUser-Agent: agent \"q\"\r\nConnection: close\r\n\r\n");
  // The same query is shown twice. Params has it split and decoded, a line for each, so "x+y"
  // becomes "x y"; QueryParams keeps it as sent, so "x+y" stays. Both are escaped for HTML, which
  // turns the "&" between the parameters into "&amp;". Document has index.htm added, URI has not.
  const std::string Body = NotFoundHead +
                           "GET<br />Host: h.test<br />URI: /missing/<br />UserAgent: agent &quot;q&quot;"
                           "<br />Document: /missing/index.htm"
                           "<br />Params: a=1\r\nb=x y\r\ns=&lt;script&gt;alert(&#39;x&#39;)&lt;/script&gt;\r\n"
                           "<br />FormParams: <br />QueryParams: a=1&amp;b=x+y&amp;s=&lt;script&gt;alert(&#39;x&#39;)"
                           "&lt;/script&gt;</body></html>";
  EXPECT_EQ(Raw, ExpectedReply("404 Not Found", "text/html; charset=ISO-8859-1", Body));
}

TEST_F(Routing, NotFoundPageOfAFormPostIsSentInLatin1) {
  const uint16_t Port = Start();
  const std::string Raw = HttpExchange(Port,
                                       "POST /%C5%BDidle.htm?q=%E1 HTTP/1.1\r\nHost: h\r\n"
                                       "Content-Type: application/x-www-form-urlencoded\r\nContent-Length: 12\r\n\r\n"
                                       "f=1&g=%C3%A1");
  // "Ž" has no ISO-8859-1 byte, "á" has; a lone byte %E1 is no UTF-8 and shows as "?".
  const std::string Body = NotFoundHead +
                           "POST<br />Host: h<br />URI: /%C5%BDidle.htm<br />UserAgent: "
                           "<br />Document: /?idle.htm<br />Params: f=1\r\ng=\xE1\r\nq=?\r\n"
                           "<br />FormParams: f=1&amp;g=%C3%A1<br />QueryParams: q=%E1</body></html>";
  EXPECT_EQ(Raw, ExpectedReply("404 Not Found", "text/html; charset=ISO-8859-1", Body));
}

// The page that shows a large form back is made on a worker: while it waits to be made, the
// loop goes on and serves a file asked for after the form was routed.
TEST_F(Routing, NotFoundPageOfALargeFormLeavesTheLoopFree) {
  Web.Write("style.css", "body {}");
  std::promise<void> Routed, Release;
  std::shared_future<void> Released = Release.get_future().share();
  // The router's own route, with its worker step for the form held until the file is in.
  const auto Starting = Core.HTTPSrv.OnStarting;
  Core.HTTPSrv.OnStarting = [&] {
    Starting();
    Core.HTTPSrv.OnRoute = [&Routed, Released, Route = Core.HTTPSrv.OnRoute](TIdHTTPRequestInfo& ARequest,
                                                                           TIdHTTPResponseInfo& AResponse) {
      TWorkerStep Step = Route(ARequest, AResponse);
      if (ARequest.Document != "/form.htm") return Step;
      Routed.set_value();
      if (!Step) return Step;  // answered on the loop: nothing to hold
      return TWorkerStep([Step, Released](TIdHTTPResponseInfo& ALater) {
        Released.wait();
        Step(ALater);
      });
    };
  };
  const uint16_t Port = Start();
  const std::string Form = "f=" + std::string(1024 * 1024 - 2, '"');
  TClientConnection Poster(Port);
  Poster.Send("POST /form.htm HTTP/1.1\r\nHost: h\r\nContent-Type: application/x-www-form-urlencoded\r\n"
              "Content-Length: " + std::to_string(Form.size()) + "\r\n\r\n" + Form);
  Routed.get_future().wait();

  EXPECT_EQ(HttpGet(Port, "/style.css").Body, "body {}");
  EXPECT_EQ(Poster.ReadSome(100), "") << "the page was made and sent before the file";
  Release.set_value();
  THttpReply Reply = ParseHttpReply(Poster.ReadAll(20000));
  EXPECT_EQ(Reply.StatusLine, "HTTP/1.1 404 Not Found");
  EXPECT_EQ(Reply.Body.size(), Reply.Body.find("<br />QueryParams: </body></html>") + 33);
  EXPECT_EQ(Reply.Headers["content-length"], std::to_string(Reply.Body.size()));
  EXPECT_GT(Reply.Body.size(), 12 * Form.size() - 100) << "the form shown back twice, every quote as &quot;";
}

TEST_F(Routing, ContentTypeFollowsTheExtension) {
  struct TCase {
    const char* Name;
    const char* ContentType;  // "" : no header
  };
  // The extension is matched in any letter case, and only the listed spellings count: "jpg" has a
  // type, "jpeg" has none.
  const TCase Cases[] = {
      {"logo.png", "image; charset=ISO-8859-1"},  {"LOGO.PNG", "image; charset=ISO-8859-1"},
      {"photo.jpg", "image; charset=ISO-8859-1"}, {"favicon.ico", "image; charset=ISO-8859-1"},
      {"style.css", "text/css; charset=ISO-8859-1"}, {"photo.jpeg", ""}, {"anim.gif", ""}, {"page.htm", ""},
      {"page.html", ""}, {"data.xml", ""}, {"README", ""}, {"empty.css", "text/css; charset=ISO-8859-1"},
  };
  const uint16_t Port = Start();
  for (const TCase& Case : Cases) {
    SCOPED_TRACE(Case.Name);
    // The empty file shows that no content is still a 200 reply, with its type and Content-Length:
    // 0.
    const std::string Content = std::string(Case.Name) == "empty.css" ? "" : std::string("bytes of ") + Case.Name;
    Web.Write(Case.Name, Content);
    EXPECT_EQ(HttpExchange(Port, "GET /" + std::string(Case.Name) + " HTTP/1.0\r\n\r\n"),
              ExpectedReply("200 OK", Case.ContentType, Content));
  }
}

TEST_F(Routing, PagesWithoutPlaceholdersAreSentByteForByte) {
  // The UTF-16 page holds zero bytes, so its length is given; without it the string would end at
  // the first of them, right after "<".
  const std::string Pages[] = {
      "\xEF\xBB\xBFline 1\nline 2\r\nno final break \xC5\xBD",
      // Windows-1250 text with a byte the code page leaves undefined (0x81).
      "<p>\x8A\x81\xE8</p>\r\r\n",
      std::string("\xFF\xFE<\0p\0>\0\n\0", 8),
      // Opening texts that are no placeholder keep the page as stored.
      "<%BRNR=PartID%>\n<%brnr=Unclosed\n",
  };
  const uint16_t Port = Start();
  for (size_t I = 0; I < std::size(Pages); ++I) {
    SCOPED_TRACE(I);
    Web.Write("page.htm", Pages[I]);
    // The request carries a PartID, so a placeholder wrongly recognized would show up as a changed
    // body.
    EXPECT_EQ(HttpGet(Port, "/page.htm?PartID=7").Body, Pages[I]);
  }
  // Only .htm pages are expanded.
  Web.Write("page.html", "<%brnr=PartID%>\n");
  EXPECT_EQ(HttpGet(Port, "/page.html?PartID=7").Body, "<%brnr=PartID%>\n");
}

TEST_F(Routing, ExpandedPagesKeepTheirEncodingWithCrLfAfterEveryLine) {
  struct TCase {
    const char* Name;
    std::string Stored;
    std::string Sent;
  };
  // A line feed, a lone carriage return and a pair each become one pair, and a last line without a
  // break gets one. In the first case the sent text is split into two literals because "c" is a
  // hexadecimal digit and would be read as part of the \x8A escape. The UTF-16 strings contain
  // zero bytes and so need their lengths: 32 bytes stored, 16 sent.
  const TCase Cases[] = {
      {"Windows-1250", "\x8A<%brnr=Lang%>\nb", "\x8A" "cs\r\nb\r\n"},
      {"UTF-8 with mark", "\xEF\xBB\xBFŠ<%brnr=Lang%>\rb\r\n", "\xEF\xBB\xBFŠcs\r\nb\r\n"},
      {"UTF-16 big-endian", std::string("\xFE\xFF\0<\0%\0b\0r\0n\0r\0=\0L\0a\0n\0g\0%\0>\0\n\0x", 32),
       std::string("\xFE\xFF\0c\0s\0\r\0\n\0x\0\r\0\n", 16)},
  };
  const uint16_t Port = Start();
  for (const TCase& Case : Cases) {
    SCOPED_TRACE(Case.Name);
    Web.Write("page.htm", Case.Stored);
    EXPECT_EQ(HttpGet(Port, "/page.htm?Lang=cs").Body, Case.Sent);
  }
}

TEST_F(Routing, NoDocumentLeadsOutOfItsRoot) {
  TTempDir Outside;
  Outside.Write("secret.txt", "secret");
  // The relative targets climb one level above a root and come down again by this bare folder
  // name.
  const std::string Sibling = Outside.Path().filename().string();
  const std::string SecretPath = (Outside.Path() / "secret.txt").string();
  // The climb is written plainly, percent-encoded, with backslashes and in the %u form, from both
  // roots. Two targets give the absolute path after the first slash; substr(1) drops its own slash
  // where %2F takes its place. In the last one a zero byte must not end the name early and serve
  // index.htm.
  const std::string Targets[] = {
      "/../" + Sibling + "/secret.txt",
      "/%2E%2E/" + Sibling + "/secret.txt",
      "/..%2F" + Sibling + "%2Fsecret.txt",
      "/..%5C" + Sibling + "%5Csecret.txt",
      "/..\\" + Sibling + "\\secret.txt",
      "/%u002E%u002E/" + Sibling + "/secret.txt",
      "/docs/../../" + Sibling + "/secret.txt",
      "/XMLDATA/../" + Sibling + "/secret.txt",
      "/XMLDATA/..%5C" + Sibling + "%5Csecret.txt",
      "/" + SecretPath,
      "/%2F" + SecretPath.substr(1),
      "/index.htm%00.png",
  };
  const uint16_t Port = Start();
  for (const std::string& Target : Targets) {
    SCOPED_TRACE(Target);
    const THttpReply Reply = HttpGet(Port, Target);
    EXPECT_EQ(Reply.StatusLine, "HTTP/1.1 404 Not Found");
    EXPECT_NE(Reply.Body, "secret");
  }
  // Dot segments that stay inside are resolved, not refused.
  EXPECT_EQ(HttpGet(Port, "/docs/../index.htm").Body, "web index");
}

TEST_F(Routing, HeadAnswersWithTheHeadOfTheSameGet) {
  Web.Write("logo.png", std::string(300000, 'p'));
  const uint16_t Port = Start();
  for (const std::string Target : {"/logo.png", "/index.htm"}) {
    SCOPED_TRACE(Target);
    const std::string Get = HttpExchange(Port, "GET " + Target + " HTTP/1.1\r\nHost: h\r\n\r\n");
    const std::string Head = HttpExchange(Port, "HEAD " + Target + " HTTP/1.1\r\nHost: h\r\n\r\n");
    ASSERT_NE(Get.find("\r\n\r\n"), std::string::npos);
    // The 4 keeps the blank line that ends the head. All before it must be equal, including the
    // Content-Length of a body that HEAD does not send.
    EXPECT_EQ(Head, Get.substr(0, Get.find("\r\n\r\n") + 4));
  }
  // The not-found page names the command, so its length is that of the HEAD page.
  THttpReply Reply = ParseHttpReply(HttpExchange(Port, "HEAD /missing.htm HTTP/1.1\r\nHost: h\r\n\r\n"));
  EXPECT_EQ(Reply.StatusLine, "HTTP/1.1 404 Not Found");
  EXPECT_EQ(Reply.Body, "");
  const THttpReply Get = ParseHttpReply(HttpExchange(Port, "GET /missing.htm HTTP/1.1\r\nHost: h\r\n\r\n"));
  // The page repeats the command, and "HEAD" is one letter longer than "GET".
  EXPECT_EQ(Reply.Headers["content-length"], std::to_string(Get.Body.size() + 1));
}

TEST_F(Routing, LargeFilesArriveWhole) {
  std::string Content;
  // Counting numbers make the content differ from place to place, so a block lost, repeated or out
  // of order is noticed.
  for (int I = 0; Content.size() < 1500000; ++I) Content += std::to_string(I) + ",";
  Data.Write("big.bin", Content);
  THttpReply Reply = Get("/XMLDATA/big.bin");
  EXPECT_EQ(Reply.Headers["content-length"], std::to_string(Content.size()));
  // Compared inside EXPECT_TRUE so that a failure does not print both texts of 1.5 MB.
  EXPECT_TRUE(Reply.Body == Content);
}

}  // namespace
