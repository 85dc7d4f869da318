// The parts of the text helpers that need no conversion library of their own: byte-order
// marks and line splitting, on top of the conversions of unicode_text_icu.cpp (ICU) or
// unicode_text_windows.cpp (the system's NLS).
#include "platform/text/unicode_text.h"

#include <algorithm>

TDecodedText DecodeWithByteOrderMark(std::string_view ABytes) {
  auto StartsWith = [&](std::string_view AMark) { return ABytes.substr(0, AMark.size()) == AMark; };
  if (StartsWith("\xEF\xBB\xBF")) return {TTextEncoding::Utf8, SanitizeUtf8(ABytes.substr(3))};
  if (StartsWith("\xFF\xFE")) return {TTextEncoding::Utf16LE, Utf16ToUtf8(ABytes.substr(2), false)};
  if (StartsWith("\xFE\xFF")) return {TTextEncoding::Utf16BE, Utf16ToUtf8(ABytes.substr(2), true)};
  return {TTextEncoding::Ansi, AnsiToUtf8(ABytes)};
}

std::string EncodeWithByteOrderMark(std::string_view AText, TTextEncoding AEncoding) {
  switch (AEncoding) {
    case TTextEncoding::Utf8:
      return "\xEF\xBB\xBF" + SanitizeUtf8(AText);
    case TTextEncoding::Utf16LE:
      return "\xFF\xFE" + Utf8ToUtf16(AText, false);
    case TTextEncoding::Utf16BE:
      return "\xFE\xFF" + Utf8ToUtf16(AText, true);
    case TTextEncoding::Ansi:
      break;
  }
  return Utf8ToAnsi(AText);
}

namespace {

bool IsAsciiByte(char AByte) { return static_cast<unsigned char>(AByte) < 0x80; }

}  // namespace

void AppendUtf8AsLatin1(std::string_view AText, std::string& ALatin1) {
  // Pieces of about this size keep the conversion's own copies small.
  constexpr size_t PieceSize = 64 * 1024;
  while (!AText.empty()) {
    const auto FirstOther = std::find_if_not(AText.begin(), AText.end(), IsAsciiByte);
    ALatin1.append(AText.begin(), FirstOther);
    AText.remove_prefix(static_cast<size_t>(FirstOther - AText.begin()));
    if (AText.empty()) return;
    const auto Limit = AText.begin() + static_cast<std::ptrdiff_t>(std::min(PieceSize, AText.size()));
    const auto PieceEnd = std::find_if(Limit, AText.end(), IsAsciiByte);
    const size_t Length = static_cast<size_t>(PieceEnd - AText.begin());
    ALatin1 += Utf8ToLatin1(AText.substr(0, Length));
    AText.remove_prefix(Length);
  }
}

std::vector<std::string> SplitLines(std::string_view AText) {
  const size_t Nul = AText.find('\0');
  if (Nul != std::string_view::npos) AText = AText.substr(0, Nul);
  std::vector<std::string> Lines;
  // A settings file may hold a MB of line breaks: room for all lines at once spares the
  // copies of a growing list.
  Lines.reserve(static_cast<size_t>(std::count(AText.begin(), AText.end(), '\n') +
                                    std::count(AText.begin(), AText.end(), '\r')) + 1);
  // A plain scan: find_first_of looks each character up in the set of breaks, several
  // times slower on a page of short lines.
  size_t Start = 0;
  while (Start < AText.size()) {
    size_t Break = Start;
    while (Break < AText.size() && AText[Break] != '\r' && AText[Break] != '\n') ++Break;
    Lines.emplace_back(AText.substr(Start, Break - Start));
    if (Break == AText.size()) break;
    Start = Break + 1;
    if (AText[Break] == '\r' && Start < AText.size() && AText[Start] == '\n') ++Start;
  }
  return Lines;
}
