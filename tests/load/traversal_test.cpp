// Requests that try to leave the web root or the data directory, in every spelling the
// request parsing decodes, against the running server.
#include <iostream>
#include <vector>

#include "load_fixture.h"

namespace {

// The files planted outside the two roots hold this text, so finding it in a reply body shows a
// leak whatever the status line says.
const std::string Secret = "SECRET-OUTSIDE";

class Traversal : public LoadServer {
 protected:
  // Secrets beside the roots, above them and in folders whose names begin like theirs.
  void SetUp() override {
    Folder.Write("web/inside.txt", "served from the web root");
    Folder.Write("data/inside.xml", "served from the data directory");
    // A root test that compares bare name prefixes would take "web-secret" for part of "web" and
    // "data-secret" for part of "data". The index.htm files lie in wait for targets that end in a
    // slash, such as "/../web-secret/", where an index page could be filled in.
    for (const char* Name : {"secret.txt", "index.htm", "webx/secret.txt", "data-secret/secret.txt",
                             "web-secret/index.htm"}) {
      Folder.Write(Name, Secret);
    }
    StartServer();
  }
};

TEST_F(Traversal, NothingIsServedFromOutsideARoot) {
  // The two roots do serve what lies inside them: the check below can see a file served.
  EXPECT_EQ(HttpGet(Port, "/inside.txt").Body, "served from the web root");
  // The prefix /XMLDATA/ leads to the data directory, so the targets below that begin with it try
  // the boundary of the second root.
  EXPECT_EQ(HttpGet(Port, "/XMLDATA/inside.xml").Body, "served from the data directory");

  // Some spellings matter only at one stage of decoding: "%252e" becomes "%2e" after one pass and
  // a dot only after a second, and "%c0%ae" is an overlong UTF-8 form of a dot that a lax decoder
  // would accept.
  const std::vector<std::string> Targets = {
      "/../secret.txt", "/../", "/..", "/./../secret.txt", "/a/../../secret.txt", "/inside.txt/../../secret.txt",
      "/..%2fsecret.txt", "/%2e%2e/secret.txt", "/%2E%2E%2Fsecret.txt", "/.%2e/secret.txt", "/%2e./secret.txt",
      "/..%5csecret.txt", "/..\\secret.txt", "/%5c..%5csecret.txt", "\\..\\secret.txt",
      "/%u002e%u002e/secret.txt", "/%u002e%u002e%u002fsecret.txt", "/..%u005csecret.txt", "/%U002E%U002E/secret.txt",
      "/%252e%252e/secret.txt", "/%c0%ae%c0%ae/secret.txt", "/..%c0%afsecret.txt", "/%e0%80%ae%e0%80%ae/secret.txt",
      "/..%00/secret.txt", "/../secret.txt%00.png", "/../secret.txt#fragment", "/../secret.txt?x=1",
      "/../webx/secret.txt", "/../web-secret/", "/..%2fwebx%2fsecret.txt",
      "/XMLDATA/../secret.txt", "/XMLDATA/../", "/XMLDATA/..%2fsecret.txt", "/XMLDATA/%2e%2e/secret.txt",
      "/xmldata/..%5c..%5csecret.txt", "/XMLDATA/../data-secret/secret.txt", "/XMLDATA/%2e%2e%2fdata-secret/secret.txt",
      "/XMLDATA/production/../../secret.txt", "/XMLDATA/%u002e%u002e/secret.txt", "/XMLDATA\\..\\secret.txt",
      "http://127.0.0.1/../secret.txt", "http://127.0.0.1/XMLDATA/../secret.txt", "http://x/%2e%2e/secret.txt",
      "/../../../../../../../../../../etc/passwd", "/%2e%2e/%2e%2e/%2e%2e/%2e%2e/%2e%2e/%2e%2e/%2e%2e/etc/passwd",
      "/XMLDATA/../../../../../../../../../etc/passwd", "//etc/passwd", "/XMLDATA//etc/passwd",
      "/production/partscheme.png/../../secret.txt"};
  int Refused = 0;
  for (const std::string& Target : Targets) {
    SCOPED_TRACE(Target);
    for (const char* Method : {"GET", "HEAD", "POST"}) {
      const THttpReply Reply = ParseHttpReply(HttpExchange(
          Port, std::string(Method) + " " + Target + " HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\n\r\n"));
      // Both refusals count: a target can be rejected as malformed or parsed and then not found. A
      // redirect, a server error or a 200 with an empty body would fail here.
      EXPECT_TRUE(Reply.StatusLine == "HTTP/1.1 404 Not Found" || Reply.StatusLine == "HTTP/1.1 400 Bad Request")
          << Method << ": " << Reply.StatusLine;
      EXPECT_EQ(Reply.Body.find(Secret), std::string::npos) << Method;
      // The targets that climb to /etc/passwd reach a file the test did not plant, so the planted
      // text cannot reveal it; on Linux that file has an entry for the user root, beginning
      // "root:".
      EXPECT_EQ(Reply.Body.find("root:"), std::string::npos) << Method;
      ++Refused;
    }
  }
  std::cout << "[ figures  ] " << Refused << " requests for " << Targets.size()
            << " paths outside the roots, none served" << std::endl;
}

}  // namespace
