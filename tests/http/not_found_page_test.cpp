// The not-found page as sent: the same bytes as the page written out in full, escaped, and
// converted to ISO-8859-1 at once, also for values of hundreds of kilobytes whose
// characters and broken sequences fall across the pieces the conversion goes in.
#include "http/not_found_page.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "http/html_escape.h"
#include "platform/text/unicode_text.h"

namespace {

// The page by its rule, in one text, converted as a whole.
std::string PageByTheRule(const TIdHTTPRequestInfo& ARequest) {
  std::string Params;
  for (const std::string& Line : ARequest.Params.Lines) Params += HtmlEscape(Line) + "\r\n";
  return Utf8ToLatin1(
      "<html><head><title>Brennor WebServer - Error 404</title></head><body style=\"font-family: monospace\">"
      "Error 404. Document not found.<br />Command: " + HtmlEscape(ARequest.Command) +
      "<br />Host: " + HtmlEscape(ARequest.Host) + "<br />URI: " + HtmlEscape(ARequest.URI) +
      "<br />UserAgent: " + HtmlEscape(ARequest.UserAgent) + "<br />Document: " + HtmlEscape(ARequest.Document) +
      "<br />Params: " + Params + "<br />FormParams: " + HtmlEscape(ARequest.FormParams) +
      "<br />QueryParams: " + HtmlEscape(ARequest.QueryParams) + "</body></html>");
}

std::string Repeated(std::string_view APiece, size_t ATimes) {
  std::string Text;
  for (size_t I = 0; I < ATimes; ++I) Text += APiece;
  return Text;
}

TEST(NotFoundPage, IsThePageOfTheRuleInLatin1) {
  // é and č (one with a Latin-1 byte, one without), an emoji (a surrogate pair in UTF-16),
  // broken sequences, and every character that is escaped.
  const std::string Mixed = "\xC3\xA9\xC4\x8D\xF0\x9F\x98\x80\xE9\xC3\xED\xA0\x80\xC0\xAF\xF4\x90\x80\x80&<>\"'x";
  struct TCase {
    const char* Name;
    TIdHTTPRequestInfo Request;
  };
  TCase Cases[] = {
      {"nothing but the command", {"GET", "/index.htm", "", "", "", "", "", {}}},
      {"every field with escapes and non-ASCII",
       {"POST", "/\xC5\xBD" "idle/index.htm", "/%C5%BDidle/", "q=%E1&s=<b>", "f=" + Mixed, "h\xC3\xA9<", "a \"q\" " + Mixed,
        {{"f=" + Mixed, "g", "", "q=\xC3\xA1"}}}},
      // A form of a megabyte whose runs of other characters cross the pieces the conversion
      // goes in, and one run with no ASCII at all across several pieces.
      {"a large form",
       {"POST", "/missing.htm", "/missing.htm", "", "f=" + Repeated(Mixed, 40000), "h", "",
        {{"f=" + Repeated(Mixed, 40000), "g=" + Repeated("\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80\xE9", 30000)}}}},
      {"values that end in broken sequences",
       {"GET", "/a\xC3", "/a%C3", "x=\xE2\x82", "\xF0\x9F", "\xC3", "\xE2", {{"\xC3", "b=\xF0\x9F\x98"}}}},
  };
  for (const TCase& Case : Cases) {
    SCOPED_TRACE(Case.Name);
    const std::string Page = NotFoundPage(Case.Request);
    const std::string Expected = PageByTheRule(Case.Request);
    ASSERT_EQ(Page.size(), Expected.size());
    EXPECT_TRUE(Page == Expected) << "first difference at byte "
                                  << std::mismatch(Page.begin(), Page.end(), Expected.begin()).first - Page.begin();
  }
}

}  // namespace
