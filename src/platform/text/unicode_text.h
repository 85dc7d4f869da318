// Unicode text helpers on ICU. Every text inside the program is UTF-8 in std::string;
// these functions stand in for the platform's case mapping, its locale-aware comparison
// and its code-page conversions. None of them throws on bad input: invalid bytes decode
// to U+FFFD, and characters a target encoding cannot hold are substituted.
#pragma once

#include <string>
#include <string_view>
#include <vector>

// Full Unicode case mapping of UTF-8 text ("ß" upper-cases to "SS").
std::string UpperCase(std::string_view AText);
std::string LowerCase(std::string_view AText);

// The case-insensitive comparison standing in for the platform's locale-aware one:
// true when both texts are equal after full case folding.
bool SameText(std::string_view A, std::string_view B);

// UTF-8 with every invalid byte sequence replaced by U+FFFD.
std::string SanitizeUtf8(std::string_view ABytes);

// The host's default (ANSI) code page is Windows-1250 here.
std::string AnsiToUtf8(std::string_view ABytes);
// Characters Windows-1250 cannot hold become "?", unless ICU maps them to a close character.
std::string Utf8ToAnsi(std::string_view AText);

// ISO-8859-1, used for response texts: "?" for every character it cannot hold.
std::string Utf8ToLatin1(std::string_view AText);
// Appends Utf8ToLatin1(AText) to ALatin1 without a copy of the whole text: ASCII is copied
// as it stands and the rest converted a piece at a time, each piece ending before an ASCII
// byte, where no character and no invalid sequence can go on. The bytes are those of one
// conversion of the whole text; AText may be megabytes.
void AppendUtf8AsLatin1(std::string_view AText, std::string& ALatin1);

std::string Utf16ToUtf8(std::string_view ABytes, bool ABigEndian);
std::string Utf8ToUtf16(std::string_view AText, bool ABigEndian);

// The byte-order-mark rule of pages and settings files: EF BB BF selects UTF-8,
// FF FE UTF-16 little-endian, FE FF UTF-16 big-endian; anything else is the ANSI code page.
enum class TTextEncoding { Ansi, Utf8, Utf16LE, Utf16BE };

struct TDecodedText {
  TTextEncoding Encoding = TTextEncoding::Ansi;
  std::string Text;  // UTF-8, the mark not included
};

TDecodedText DecodeWithByteOrderMark(std::string_view ABytes);
// The mark of the encoding (none for ANSI) followed by the text in that encoding.
std::string EncodeWithByteOrderMark(std::string_view AText, TTextEncoding AEncoding);

// Splits at CR LF, lone CR and lone LF; the breaks are not kept. A NUL character ends
// the text. A text ending in a line break gives no empty last line; "" gives no lines.
std::vector<std::string> SplitLines(std::string_view AText);

// Number of code points of UTF-8 text.
size_t CodePointCount(std::string_view AText);
// The code points of UTF-8 text, each as its own UTF-8 string (never splits a sequence).
std::vector<std::string> SplitCodePoints(std::string_view AText);
