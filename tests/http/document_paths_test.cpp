// From a requested document to a file path, and from a path to its extension.
#include <gtest/gtest.h>

#include "http/file_responder.h"
#include "http/request_router.h"
#include "test_support.h"

namespace {

TEST(DefaultDocument, AppendsTheDefaultPageOnlyAfterAFinalSlash) {
  EXPECT_EQ(DefaultDocument(""), "/index.htm");
  EXPECT_EQ(DefaultDocument("/"), "/index.htm");
  EXPECT_EQ(DefaultDocument("/docs/"), "/docs/index.htm");
  EXPECT_EQ(DefaultDocument("/docs"), "/docs");
  EXPECT_EQ(DefaultDocument("*"), "*");
}

// The root is written in the system's separator; the document keeps "/".
TEST(MapDocumentPath, RemovesOneLeadingSlashAndChangesNothingElse) {
  const std::string Root = NativePath("/srv/web/");
  EXPECT_EQ(MapDocumentPath(Root, "/img/logo.png"), Root + "img/logo.png");
  EXPECT_EQ(MapDocumentPath(NativePath("/srv/web"), "/img/logo.png"), Root + "img/logo.png");
  EXPECT_EQ(MapDocumentPath(Root, "//a.htm"), Root + "/a.htm");
  EXPECT_EQ(MapDocumentPath(Root, "/ A b.HTM "), Root + " A b.HTM ");
  EXPECT_EQ(MapDocumentPath(Root, "/docs\\a.htm"), Root + "docs/a.htm");
}

TEST(PathInsideRoot, ResolvesDotSegmentsBeforeComparing) {
  struct TCase {
    const char* Path;
    bool Inside;
  };
  const TCase Cases[] = {
      {"/srv/web/index.htm", true},
      {"/srv/web/docs/../index.htm", true},
      {"/srv/web/./a/./b.htm", true},
      {"/srv/web//etc/passwd", true},  // a doubled slash stays below the root
      {"/srv/web/../secret.txt", false},
      {"/srv/web/docs/../../secret.txt", false},
      {"/srv/webx/index.htm", false},  // a sibling whose name starts like the root
      {"/srv/web/..", false},
      {"/srv/web/docs/..", false},  // the root itself names no file
      {"/srv/web/", false},
  };
  for (const TCase& Case : Cases) {
    SCOPED_TRACE(Case.Path);
    EXPECT_EQ(PathInsideRoot(Case.Path, "/srv/web/"), Case.Inside);
  }
  EXPECT_FALSE(PathInsideRoot(std::string("/srv/web/a.htm\0.png", 19), "/srv/web/"));
  EXPECT_FALSE(PathInsideRoot("index.htm", ""));
  EXPECT_TRUE(PathInsideRoot("web/a/../b.htm", "web/"));
  EXPECT_FALSE(PathInsideRoot("web/../b.htm", "web/"));
}

TEST(UpperFileExt, TakesTheTextAfterTheLastDotOfTheLastComponent) {
  struct TCase {
    const char* Path;
    const char* Ext;
  };
  const TCase Cases[] = {
      {"/w/page.htm", "HTM"},   {"/w/LOGO.Png", "PNG"},  {"/w/archive.tar.gz", "GZ"},
      {"/w/README", ""},        {"/w/name.", ""},        {"/w.d/README", ""},
      {"/w/a:b", ""},           {"/w/.profile", "PROFILE"},
      // Windows maps letter by letter: "ß" has no upper case letter of its own.
      {"/w/straße.ß", RunningOnWindows() ? "ß" : "SS"},
  };
  for (const TCase& Case : Cases) {
    SCOPED_TRACE(Case.Path);
    EXPECT_EQ(UpperFileExt(Case.Path), Case.Ext);
  }
}

}  // namespace
