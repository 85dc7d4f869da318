#include "platform/text/unicode_text.h"

#include <gtest/gtest.h>

#include "test_support.h"

TEST(UnicodeText, CaseMappingIsFullUnicode) {
  EXPECT_EQ(UpperCase("příliš žluťoučký"), "PŘÍLIŠ ŽLUŤOUČKÝ");
  // Windows maps one character to one: "ß" has no single upper-case letter there.
  EXPECT_EQ(UpperCase("straße"), RunningOnWindows() ? "STRAßE" : "STRASSE");
  EXPECT_EQ(LowerCase("/Production/PartScheme.PNG"), "/production/partscheme.png");
  EXPECT_TRUE(SameText("Čáp", "čÁP"));
  EXPECT_FALSE(SameText("Port ", "Port"));
}

TEST(UnicodeText, InvalidBytesBecomeReplacementCharacter) {
  EXPECT_EQ(SanitizeUtf8("a\xC3(b"), "a\xEF\xBF\xBD(b");
  EXPECT_EQ(UpperCase("a\xFF"), "A\xEF\xBF\xBD");
  EXPECT_EQ(SplitCodePoints("aš\xFF").size(), 3u);
}

TEST(UnicodeText, Windows1250RoundTripAndSubstitution) {
  EXPECT_EQ(AnsiToUtf8("\x9A\x9D\xE8"), "šťč");
  EXPECT_EQ(Utf8ToAnsi("šťč"), "\x9A\x9D\xE8");
  EXPECT_EQ(Utf8ToAnsi("a\xE6\x97\xA5" "b"), "a?b") << "a CJK character has no place in the code page";
  // Windows substitutes each UTF-16 unit, so the emoji (a surrogate pair) gives two.
  EXPECT_EQ(Utf8ToAnsi("\xC2\xBD\xF0\x9F\x98\x80"), RunningOnWindows() ? "???" : "??")
      << "nor a fraction or an emoji";
  EXPECT_EQ(Utf8ToLatin1("é€<"), "\xE9?<");
  // Runs of ASCII between the letters, an invalid byte, a NUL, letters at both ends.
  EXPECT_EQ(Utf8ToAnsi(std::string("ž: Díl \xFF č.\0 5 ň", 20)), std::string("\x9E: D\xEDl ? \xE8.\0 5 \xF2", 16));
}

TEST(UnicodeText, ByteOrderMarkSelectsEncoding) {
  struct TCase {
    const char* Name;
    std::string Bytes;
    TTextEncoding Encoding;
  };
  const TCase Cases[] = {
      {"utf8", "\xEF\xBB\xBF\xC5\xA1", TTextEncoding::Utf8},
      {"utf16le", std::string("\xFF\xFE\x61\x01", 4), TTextEncoding::Utf16LE},
      {"utf16be", std::string("\xFE\xFF\x01\x61", 4), TTextEncoding::Utf16BE},
      {"ansi", "\x9A", TTextEncoding::Ansi},
  };
  for (const TCase& Case : Cases) {
    SCOPED_TRACE(Case.Name);
    const TDecodedText Decoded = DecodeWithByteOrderMark(Case.Bytes);
    EXPECT_EQ(Decoded.Encoding, Case.Encoding);
    EXPECT_EQ(Decoded.Text, "š");
    EXPECT_EQ(EncodeWithByteOrderMark(Decoded.Text, Decoded.Encoding), Case.Bytes);
  }
}

TEST(UnicodeText, SplitLinesAtEveryKindOfBreakAndStopsAtNul) {
  const std::vector<std::string> Expected = {"a", "b", "", "c", "d"};
  EXPECT_EQ(SplitLines("a\r\nb\r\rc\nd\n"), Expected);
  EXPECT_EQ(SplitLines(std::string("x\ny\0z\nw", 7)), (std::vector<std::string>{"x", "y"}));
  EXPECT_TRUE(SplitLines("").empty());
}
