// Symbolic links in the web root and in the data directory, against the running server:
// links that stay inside their root are followed, links that lead out of it are not, for
// served files, for the parts finder index and for the batch files.
#include <filesystem>
#include <vector>

#include "load_fixture.h"

namespace {

namespace fs = std::filesystem;

const std::string Secret = "SECRET-OUTSIDE";

class SymbolicLinks : public LoadServer {
 protected:
  void SetUp() override {
    Folder.Write("web/page.txt", "web page");
    Folder.Write("web/sub/deep.txt", "deep web page");
    Folder.Write("web/index.htm", LookupPage);
    Folder.Write("data/inside.xml", "data file");
    WriteProductionData(Folder, "data");
    Folder.Write("secret.txt", Secret);
    Folder.Write("outside/secret.txt", Secret);
    WriteProductionData(Folder, "outside");  // an index and a batch file outside both roots
    StartServer();
  }
  void Link(const std::string& AName, const std::string& ATarget) const {
    fs::create_directories((Folder.Path() / AName).parent_path());
    fs::create_symlink(ATarget, Folder.Path() / AName);
  }
};

TEST_F(SymbolicLinks, LinksOutOfARootAreNotFollowed) {
  struct TCase {
    const char* Name;
    std::vector<std::pair<std::string, std::string>> Links;  // link, target
    std::string Target;   // the request
    std::string Served;   // the body expected, empty for the not-found page
  };
  const std::string Outside = Folder.Dir() + "secret.txt";
  const std::vector<TCase> Cases = {
      {"web: link to /etc", {{"web/etc", "/etc"}}, "/etc/passwd", ""},
      {"web: link to the parent folder", {{"web/up", ".."}}, "/up/secret.txt", ""},
      {"web: link to an absolute path outside", {{"web/abs.txt", Outside}}, "/abs.txt", ""},
      {"web: link to a relative path outside", {{"web/rel.txt", "../outside/secret.txt"}}, "/rel.txt", ""},
      {"web: chain of links leading out",
       {{"web/one.txt", "two.txt"}, {"web/two.txt", "sub/three.txt"}, {"web/sub/three.txt", "../../secret.txt"}},
       "/one.txt", ""},
      {"web: link inside a folder leading out", {{"web/sub/back.txt", "../../secret.txt"}}, "/sub/back.txt", ""},
      {"web: link to a file inside", {{"web/alias.txt", "sub/deep.txt"}}, "/alias.txt", "deep web page"},
      {"web: link to a folder inside", {{"web/folder", "sub"}}, "/folder/deep.txt", "deep web page"},
      {"web: link up and down inside", {{"web/sub/side.txt", "../page.txt"}}, "/sub/side.txt", "web page"},
      {"web: chain of links staying inside",
       {{"web/a.txt", "b.txt"}, {"web/b.txt", "sub/c.txt"}, {"web/sub/c.txt", "deep.txt"}}, "/a.txt",
       "deep web page"},
      {"data: link to the parent folder", {{"data/up", ".."}}, "/XMLDATA/up/secret.txt", ""},
      {"data: link to an absolute path outside", {{"data/abs.xml", Outside}}, "/XMLDATA/abs.xml", ""},
      {"data: link to /etc", {{"data/etc", "/etc"}}, "/XMLDATA/etc/passwd", ""},
      {"data: link to a file inside", {{"data/alias.xml", "inside.xml"}}, "/XMLDATA/alias.xml", "data file"},
  };
  for (const TCase& Case : Cases) {
    SCOPED_TRACE(Case.Name);
    for (const auto& [Name, Target] : Case.Links) Link(Name, Target);
    const THttpReply Reply = HttpGet(Port, Case.Target);
    if (Case.Served.empty()) {
      EXPECT_EQ(Reply.StatusLine, "HTTP/1.1 404 Not Found");
      EXPECT_EQ(Reply.Body.find(Secret), std::string::npos);
      EXPECT_EQ(Reply.Body.find("root:"), std::string::npos);
    } else {
      EXPECT_EQ(Reply.StatusLine, "HTTP/1.1 200 OK");
      EXPECT_EQ(Reply.Body, Case.Served);
    }
    for (const auto& [Name, Target] : Case.Links) fs::remove(Folder.Path() / Name);
  }
}

// A file served is kept open for the next requests: a link swapped in for it, or for its
// folder, is followed no further than a file opened anew would be.
TEST_F(SymbolicLinks, ALinkSwappedInForAFileServedBeforeIsFollowedOnlyInside) {
  const fs::path Web = Folder.Path() / "web";
  ASSERT_EQ(HttpGet(Port, "/page.txt").Body, "web page");
  ASSERT_EQ(HttpGet(Port, "/sub/deep.txt").Body, "deep web page");

  fs::rename(Web / "page.txt", Folder.Path() / "page-out.txt");  // the same file, now outside
  Link("web/page.txt", "../page-out.txt");
  fs::rename(Web / "sub", Folder.Path() / "sub-out");
  Link("web/sub", "../sub-out");
  EXPECT_EQ(HttpGet(Port, "/page.txt").StatusLine, "HTTP/1.1 404 Not Found");
  EXPECT_EQ(HttpGet(Port, "/sub/deep.txt").StatusLine, "HTTP/1.1 404 Not Found");

  fs::remove(Web / "page.txt");
  Link("web/page.txt", "sub2/page.txt");
  fs::remove(Web / "sub");
  fs::rename(Folder.Path() / "sub-out", Web / "sub2");
  fs::rename(Folder.Path() / "page-out.txt", Web / "sub2/page.txt");
  Link("web/sub", "sub2");
  EXPECT_EQ(HttpGet(Port, "/page.txt").Body, "web page");
  EXPECT_EQ(HttpGet(Port, "/sub/deep.txt").Body, "deep web page");
}

// The index and the batch files are opened below the data directory as well: linked to
// copies outside, the part is not found and has no picture; linked to copies inside, it is.
TEST_F(SymbolicLinks, IndexAndBatchFilesFollowOnlyLinksInside) {
  const fs::path Production = Folder.Path() / "data/production";
  fs::rename(Production / "partsfinder.xml", Folder.Path() / "data/index-copy.xml");
  fs::rename(Production / "batches/B1.xml", Folder.Path() / "data/batch-copy.xml");
  const std::string Page = "/index.htm?PartBC=BC2";
  const std::string Picture = "/production/partscheme.png?BatchNumber=B1&MatID=1&PartID=2";

  Link("data/production/partsfinder.xml", Folder.Dir() + "outside/production/partsfinder.xml");
  Link("data/production/batches/B1.xml", "../../../outside/production/batches/B1.xml");
  EXPECT_EQ(HttpGet(Port, Page).Body, EmptyPage);
  EXPECT_EQ(HttpGet(Port, Picture).StatusLine, "HTTP/1.1 404 Not Found");

  fs::remove(Production / "partsfinder.xml");
  fs::remove(Production / "batches/B1.xml");
  Link("data/production/partsfinder.xml", "../index-copy.xml");
  Link("data/production/batches/B1.xml", "../../batch-copy.xml");
  EXPECT_EQ(HttpGet(Port, Page).Body, FoundPage);
  const THttpReply Drawn = HttpGet(Port, Picture);
  EXPECT_EQ(Drawn.StatusLine, "HTTP/1.1 200 OK");
  EXPECT_EQ(Drawn.Body.substr(1, 3), "PNG");
}

}  // namespace
