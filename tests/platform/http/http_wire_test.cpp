// Reading a request from bytes already received, through the steps a connection takes.
#include <gtest/gtest.h>

#include <string>

#include "platform/http/http_wire_testing.h"

namespace {

// Stops short of the blank line that ends a head, so each case adds its own length or transfer
// header and then "\r\n\r\n".
const std::string FormHead =
    "POST /p.htm?q=2 HTTP/1.1\r\nHost: h\r\nContent-Type: application/x-www-form-urlencoded\r\n";

TEST(ReadRequestFromBytes, FillsTheRequestRecordAsAConnectionDoes) {
  TIdHTTPRequestInfo Request;
  const TRequestReadResult Read = ReadRequestFromBytes(
      "get /a%20b.htm?PartBC=A+1 HTTP/1.1\r\nHost: shop.test\r\nUser-Agent: scanner\r\n\r\n", Request);
  ASSERT_TRUE(Read.Complete);
  // The method was sent as "get" and comes out in capitals. URI keeps its escapes but loses the
  // query, while Document has %20 decoded to a space.
  EXPECT_EQ(Request.Command, "GET");
  EXPECT_EQ(Request.URI, "/a%20b.htm");
  EXPECT_EQ(Request.Document, "/a b.htm");
  EXPECT_EQ(Request.Host, "shop.test");
  EXPECT_EQ(Request.UserAgent, "scanner");
  EXPECT_EQ(Request.Params.Lines, std::vector<std::string>{"PartBC=A 1"});
}

TEST(ReadRequestFromBytes, TellsABrowsersGuessAheadByEitherHeader) {
  // The last case sends both headers: Sec-Purpose wins over Purpose, and its value is kept whole,
  // ";prerender" included.
  const std::pair<const char*, const char*> Cases[] = {
      {"", ""},
      {"Sec-Purpose: prefetch\r\n", "prefetch"},
      {"Purpose: prefetch\r\n", "prefetch"},
      {"Sec-Purpose: prefetch;prerender\r\nPurpose: x\r\n", "prefetch;prerender"},
  };
  for (const auto& [Header, Purpose] : Cases) {
    SCOPED_TRACE(Header);
    TIdHTTPRequestInfo Request;
    // Each non-empty Header brings its own line end, so the final "\r\n" closes the head with or
    // without one.
    ASSERT_TRUE(ReadRequestFromBytes("GET /index.htm HTTP/1.1\r\nHost: h\r\n" + std::string(Header) + "\r\n", Request)
                    .Complete);
    EXPECT_EQ(Request.Purpose, Purpose);
  }
}

TEST(ReadRequestFromBytes, ReadsFormBodiesOnlyAndLeavesOtherBodiesUnread) {
  struct TCase {
    const char* Name;
    std::string Bytes;
    std::string FormParams;
    std::vector<std::string> Params;
  };
  // FormParams holds the body as sent, with chunk framing removed (3 + 4 bytes give "a=1&b=2"),
  // while Params holds decoded fields, %41 becoming A, the body's before the query's q=2. The
  // text/plain body looks like a form, yet adds nothing, and the request still counts as complete.
  const TCase Cases[] = {
      {"form with a length", FormHead + "Content-Length: 9\r\n\r\na=1&b=%41", "a=1&b=%41", {"a=1", "b=A", "q=2"}},
      {"chunked form", FormHead + "Transfer-Encoding: chunked\r\n\r\n3\r\na=1\r\n4\r\n&b=2\r\n0\r\n\r\n", "a=1&b=2",
       {"a=1", "b=2", "q=2"}},
      {"other body", "POST /p.htm?q=2 HTTP/1.1\r\nContent-Type: text/plain\r\nContent-Length: 3\r\n\r\na=1", "",
       {"q=2"}},
  };
  for (const TCase& Case : Cases) {
    SCOPED_TRACE(Case.Name);
    TIdHTTPRequestInfo Request;
    ASSERT_TRUE(ReadRequestFromBytes(Case.Bytes, Request).Complete);
    EXPECT_EQ(Request.FormParams, Case.FormParams);
    EXPECT_EQ(Request.Params.Lines, Case.Params);
  }
}

TEST(ReadRequestFromBytes, AnswersWhatTheServerSendsForARequestItCannotRead) {
  struct TCase {
    const char* Name;
    std::string Bytes;
    int Status;
  };
  // Status 0 means there is nothing to answer. The 413 comes from the declared length, 1048576 +
  // 1: only three body bytes follow, which under an allowed length gives 400, as in the last case.
  const TCase Cases[] = {
      {"nothing sent", "", 0},
      {"garbage", "NONSENSE\r\n\r\n", 400},
      {"head cut short", "GET / HTTP/1.1\r\nHost: h\r\n", 400},
      {"head over 16 KB", "GET / HTTP/1.1\r\nX-Fill: " + std::string(17000, 'x') + "\r\n\r\n", 431},
      {"form body over 1 MB", FormHead + "Content-Length: 1048577\r\n\r\na=1", 413},
      {"form body cut short", FormHead + "Content-Length: 10\r\n\r\na=1", 400},
  };
  for (const TCase& Case : Cases) {
    SCOPED_TRACE(Case.Name);
    TIdHTTPRequestInfo Request;
    const TRequestReadResult Read = ReadRequestFromBytes(Case.Bytes, Request);
    // Checked apart from the status, because empty input reports no error and still is no request.
    EXPECT_FALSE(Read.Complete);
    EXPECT_EQ(Read.ErrorStatus, Case.Status);
  }
}

}  // namespace
