// How a request's body is framed: only "chunked", alone, is a transfer coding the server
// reads, and a chunked body must end its lines with CR LF. Anything else is refused with
// 400 at once, whatever body length the request also names.
#include "load_fixture.h"

namespace {

using namespace std::chrono_literals;

class StrictFraming : public LoadServer {
 protected:
  void SetUp() override {
    Folder.Write("web/form.htm", "a=<%brnr=a%>");
    StartServer();
  }

  static std::string FormPost(const std::string& AFraming, const std::string& ABody) {
    return "POST /form.htm HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Type: application/x-www-form-urlencoded\r\n" +
           AFraming + "\r\n" + ABody;
  }
};

TEST_F(StrictFraming, ATransferEncodingOtherThanChunkedIsRefused) {
  struct TCase {
    const char* Name;
    std::string Request;
    const char* Status;
  };
  const TCase Cases[] = {
      {"chunked", FormPost("Transfer-Encoding: chunked\r\n", "3\r\na=1\r\n0\r\n\r\n"), "HTTP/1.1 200 OK"},
      {"chunked in capitals", FormPost("Transfer-Encoding: CHUNKED\r\n", "3\r\na=1\r\n0\r\n\r\n"), "HTTP/1.1 200 OK"},
      {"length only", FormPost("Content-Length: 3\r\n", "a=1"), "HTTP/1.1 200 OK"},
      {"unknown coding beside a length", FormPost("Transfer-Encoding: xchunked\r\nContent-Length: 3\r\n", "a=1"),
       "HTTP/1.1 400 Bad Request"},
      {"compressed, then chunked", FormPost("Transfer-Encoding: gzip, chunked\r\n", "3\r\na=1\r\n0\r\n\r\n"),
       "HTTP/1.1 400 Bad Request"},
      {"chunked, then compressed", FormPost("Transfer-Encoding: chunked, gzip\r\n", "3\r\na=1\r\n0\r\n\r\n"),
       "HTTP/1.1 400 Bad Request"},
      {"identity", FormPost("Transfer-Encoding: identity\r\nContent-Length: 3\r\n", "a=1"),
       "HTTP/1.1 400 Bad Request"},
  };
  for (const TCase& Case : Cases) {
    SCOPED_TRACE(Case.Name);
    const THttpReply Reply = ParseHttpReply(HttpExchange(Port, Case.Request));
    EXPECT_EQ(Reply.StatusLine, Case.Status);
    if (Reply.StatusLine == "HTTP/1.1 200 OK") {
      EXPECT_EQ(Reply.Body, "a=1\r\n");
    }
  }
}

// The client keeps the connection open: the answer must not wait for the head timeout
// (10 seconds), nor for more bytes that will never end a line properly.
TEST_F(StrictFraming, AChunkedBodyWithBareLineFeedsIsRefusedAtOnce) {
  const char* Bodies[] = {"3\na=1\n0\n\n", "3\r\na=1\r\n0\n\n", "3;x=y\na=1"};
  for (const char* Body : Bodies) {
    SCOPED_TRACE(Body);
    TClientConnection Client(Port);
    const auto Start = std::chrono::steady_clock::now();
    Client.Send(FormPost("Transfer-Encoding: chunked\r\n", Body));
    const std::string Head = Client.ReadSome(5000);
    EXPECT_EQ(ParseHttpReply(Head).StatusLine, "HTTP/1.1 400 Bad Request") << Head;
    EXPECT_LT(std::chrono::steady_clock::now() - Start, 5s);
  }
}

}  // namespace
