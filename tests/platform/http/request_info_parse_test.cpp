// How the server turns a request head and body into the request record.
#include <gtest/gtest.h>

#include "platform/http/http_request_info_parse.h"

namespace {

struct TDecodeCase {
  const char* Name;
  std::string Encoded;
  std::string Decoded;
};

TEST(DecodeRequestText, DecodesBytesAndCodeUnitsAsUtf8) {
  const TDecodeCase Cases[] = {
      {"plain text stays", "/a/b.htm", "/a/b.htm"},
      {"plus stays plus", "a+b", "a+b"},
      {"byte escapes in either case", "%41%6a%6A", "Ajj"},
      {"UTF-8 byte escapes join into one character", "%C5%BD%C3%A1", "Žá"},
      {"raw UTF-8 bytes pass", "\xC5\xBD", "Ž"},
      {"code unit escape", "%u017D", "Ž"},
      {"upper-case U is no code unit escape", "%U00E1", "%U00E1"},
      {"surrogate pair joins", "%uD83D%uDE00", "\xF0\x9F\x98\x80"},
      {"lone high surrogate", "%uD83Dx", "\xEF\xBF\xBDx"},
      {"lone low surrogate", "%uDE00", "\xEF\xBF\xBD"},
      {"high surrogate before a byte escape", "%uD83D%41", "\xEF\xBF\xBD" "A"},
      {"invalid UTF-8 byte", "a%FFb", "a\xEF\xBF\xBD" "b"},
      {"byte escape next to a code unit", "%C3%u00E1%A1", "\xEF\xBF\xBD" "á" "\xEF\xBF\xBD"},
      {"percent without digits stands for itself", "100%", "100%"},
      {"percent with one digit", "%4", "%4"},
      {"percent with non-hex digits", "%zz%u12G4", "%zz%u12G4"},
      {"NUL byte is kept", "a%00b", std::string("a\0b", 3)},
  };
  for (const TDecodeCase& Case : Cases) {
    SCOPED_TRACE(Case.Name);
    EXPECT_EQ(DecodeRequestText(Case.Encoded), Case.Decoded);
  }
}

struct TTargetCase {
  const char* Name;
  const char* Target;
  const char* URI;
  const char* Query;
  std::string Document;
  const char* Host;
};

TEST(SplitRequestTarget, SplitsPathQueryAndAbsoluteForm) {
  const TTargetCase Cases[] = {
      {"origin form", "/a/b.htm?x=1&y=2", "/a/b.htm", "x=1&y=2", "/a/b.htm", ""},
      {"only the first question mark splits", "/a?b?c", "/a", "b?c", "/a", ""},
      {"query stays raw", "/a?x=%41+b", "/a", "x=%41+b", "/a", ""},
      {"URI stays raw, document decodes", "/%C5%BD.htm", "/%C5%BD.htm", "", "/Ž.htm", ""},
      {"fragment cut from the document only", "/a.htm#top", "/a.htm#top", "", "/a.htm", ""},
      {"backslash becomes slash", "/docs\\a.htm", "/docs\\a.htm", "", "/docs/a.htm", ""},
      {"encoded backslash stays a backslash", "/docs%5Ca.htm", "/docs%5Ca.htm", "", "/docs\\a.htm", ""},
      {"plus stays in the document", "/a+b.htm", "/a+b.htm", "", "/a+b.htm", ""},
      {"asterisk", "*", "*", "", "*", ""},
      {"absolute form gives its path", "http://example.test:8080/x/y.htm?q=1", "http://example.test:8080/x/y.htm", "q=1",
       "/x/y.htm", "example.test:8080"},
      {"absolute form without path", "http://example.test", "http://example.test", "", "", "example.test"},
      {"absolute form with user info", "http://user@host.test/a", "http://user@host.test/a", "", "/a", "host.test"},
      {"scheme-like text inside a path is no absolute form", "/go?to=http://x/", "/go", "to=http://x/", "/go", ""},
  };
  for (const TTargetCase& Case : Cases) {
    SCOPED_TRACE(Case.Name);
    const TRequestTarget Target = SplitRequestTarget(Case.Target);
    EXPECT_EQ(Target.URI, Case.URI);
    EXPECT_EQ(Target.QueryParams, Case.Query);
    EXPECT_EQ(Target.Document, Case.Document);
    EXPECT_EQ(Target.Host, Case.Host);
  }
}

TEST(DecodeParamLines, SplitsAtAmpersandThenDecodesEachPiece) {
  using TLines = std::vector<std::string>;
  EXPECT_EQ(DecodeParamLines("a=1&b=x+y"), (TLines{"a=1", "b=x y"}));
  // An encoded "&" or "=" is data, not structure; "+" is a space only before decoding.
  EXPECT_EQ(DecodeParamLines("q=a%26b%3Dc&p=%2B"), (TLines{"q=a&b=c", "p=+"}));
  EXPECT_EQ(DecodeParamLines("flag&n=%u017D"), (TLines{"flag", "n=Ž"}));
  EXPECT_EQ(DecodeParamLines("&a=1&&b=2&"), (TLines{"a=1", "b=2"}));
  EXPECT_EQ(DecodeParamLines(""), TLines{});
}

TEST(IsFormContentType, MatchesTheMediaTypeOnly) {
  EXPECT_TRUE(IsFormContentType("application/x-www-form-urlencoded"));
  EXPECT_TRUE(IsFormContentType("Application/X-WWW-Form-Urlencoded; charset=UTF-8"));
  EXPECT_FALSE(IsFormContentType("multipart/form-data; boundary=x"));
  EXPECT_FALSE(IsFormContentType("application/x-www-form-urlencodedx"));
  EXPECT_FALSE(IsFormContentType(""));
}

TEST(FillRequestInfo, FormPostPutsBodyParamsBeforeQueryParams) {
  TIdHTTPRequestInfo Info;
  FillRequestInfo({"post", "/p.htm?PartBC=A%2017", "127.0.0.1:3000", "tester/1", "application/x-www-form-urlencoded"},
                  "Lang=cs&Name=J+N", Info);
  EXPECT_EQ(Info.Command, "POST");
  EXPECT_EQ(Info.Document, "/p.htm");
  EXPECT_EQ(Info.URI, "/p.htm");
  EXPECT_EQ(Info.QueryParams, "PartBC=A%2017");
  EXPECT_EQ(Info.FormParams, "Lang=cs&Name=J+N");
  EXPECT_EQ(Info.Host, "127.0.0.1:3000");
  EXPECT_EQ(Info.UserAgent, "tester/1");
  EXPECT_EQ(Info.Params.Lines, (std::vector<std::string>{"Lang=cs", "Name=J N", "PartBC=A 17"}));
}

TEST(FillRequestInfo, BodyOfAnotherContentTypeIsIgnored) {
  TIdHTTPRequestInfo Info;
  FillRequestInfo({"POST", "/p.htm?a=1", "h", "", "text/plain"}, "b=2", Info);
  EXPECT_EQ(Info.FormParams, "");
  EXPECT_EQ(Info.Params.Lines, std::vector<std::string>{"a=1"});
}

TEST(FillRequestInfo, HostComesFromAnAbsoluteTargetOnlyWithoutHostHeader) {
  TIdHTTPRequestInfo Info;
  FillRequestInfo({"GET", "http://named.test/a.htm", "", "", ""}, "", Info);
  EXPECT_EQ(Info.Host, "named.test");
  EXPECT_EQ(Info.Document, "/a.htm");
  FillRequestInfo({"GET", "http://named.test/a.htm", "header.test", "", ""}, "", Info);
  EXPECT_EQ(Info.Host, "header.test");
}

}  // namespace
