// The event log's escaping: a line stays one line, a Windows path reads as the user typed
// it, and a reader gets the original text back.
#include "app/event_log.h"

#include <gtest/gtest.h>

#include <cctype>
#include <string>

namespace {

// How a reader of the log undoes the escaping: "\x" and two hex digits are one byte, every
// other character stands for itself.
std::string Unescape(const std::string& ALine) {
  std::string Text;
  for (size_t I = 0; I < ALine.size(); ++I) {
    if (ALine.compare(I, 2, "\\x") == 0 && I + 3 < ALine.size() && std::isxdigit(static_cast<unsigned char>(ALine[I + 2])) &&
        std::isxdigit(static_cast<unsigned char>(ALine[I + 3]))) {
      Text += static_cast<char>(std::stoi(ALine.substr(I + 2, 2), nullptr, 16));
      I += 3;
    } else {
      Text += ALine[I];
    }
  }
  return Text;
}

}  // namespace

TEST(EventLogEscape, PathsStayReadableAndEveryTextComesBack) {
  struct TCase {
    std::string Text, Written;
  };
  const TCase Cases[] = {
      {R"(C:\Program Files\zivazu\WWWRoot\)", R"(C:\Program Files\zivazu\WWWRoot\)"},
      {R"(\\server\share\xml\data\)", R"(\\server\share\xml\data\)"},  // "\xm" reads as no escape
      {"/srv/zivazu/web/", "/srv/zivazu/web/"},
      {"a\nb\tc\x7F", R"(a\x0Ab\x09c\x7F)"},
      {R"(D:\x1F\export)", R"(D:\x5Cx1F\export)"},  // a folder named like an escape
      {R"(ends in \x4)", R"(ends in \x4)"},
      {"čeština \\", "čeština \\"},
  };
  for (const TCase& Case : Cases) {
    SCOPED_TRACE(Case.Text);
    const std::string Written = EscapeForLog(Case.Text);
    EXPECT_EQ(Written, Case.Written);
    EXPECT_EQ(Written.find_first_of("\r\n"), std::string::npos);
    EXPECT_EQ(Unescape(Written), Case.Text);
  }
}
