#include "platform/text/unicode_text.h"

#include <unicode/locid.h>
#include <unicode/ucnv.h>
#include <unicode/unistr.h>
#include <unicode/utf8.h>

#include <algorithm>
#include <array>
#include <memory>

#include "platform/text/ascii_case.h"

namespace {

icu::UnicodeString FromUtf8(std::string_view AText) {
  // ICU turns invalid sequences into U+FFFD.
  return icu::UnicodeString::fromUTF8(icu::StringPiece(AText.data(), static_cast<int32_t>(AText.size())));
}

std::string ToUtf8(const icu::UnicodeString& AText) {
  std::string Result;
  AText.toUTF8String(Result);
  return Result;
}

struct TConverterCloser {
  void operator()(UConverter* AConverter) const { ucnv_close(AConverter); }
};
using TConverter = std::unique_ptr<UConverter, TConverterCloser>;

// A converter of its own for every call: converters keep state and must not be shared
// between threads.
TConverter OpenConverter(const char* AName, bool AQuestionMarkForUnmappable) {
  UErrorCode Status = U_ZERO_ERROR;
  TConverter Converter(ucnv_open(AName, &Status));
  if (U_FAILURE(Status)) return nullptr;
  if (AQuestionMarkForUnmappable) {
    Status = U_ZERO_ERROR;
    ucnv_setSubstChars(Converter.get(), "?", 1, &Status);
  }
  return Converter;
}

std::string Decode(std::string_view ABytes, const char* ACodePage) {
  TConverter Converter = OpenConverter(ACodePage, false);
  if (!Converter) return SanitizeUtf8(ABytes);
  UErrorCode Status = U_ZERO_ERROR;
  icu::UnicodeString Text(ABytes.data(), static_cast<int32_t>(ABytes.size()), Converter.get(), Status);
  if (U_FAILURE(Status)) return SanitizeUtf8(ABytes);
  return ToUtf8(Text);
}

// The UTF-8 of each byte from 0x80 on in a single-byte code page, decoded once: such a code
// page decodes every byte by itself, and ASCII as ASCII. Ok false: some byte cannot be
// decoded alone, and texts are decoded whole.
struct TSingleByteTable {
  bool Ok = false;
  std::array<std::string, 128> Utf8;
};

TSingleByteTable SingleByteTableOf(const char* ACodePage) {
  TSingleByteTable Table;
  TConverter Converter = OpenConverter(ACodePage, false);
  if (!Converter) return Table;
  for (int Byte = 0x80; Byte <= 0xFF; ++Byte) {
    const char Char = static_cast<char>(Byte);
    UErrorCode Status = U_ZERO_ERROR;
    const icu::UnicodeString Text(&Char, 1, Converter.get(), Status);
    if (U_FAILURE(Status)) return Table;
    Table.Utf8[static_cast<size_t>(Byte - 0x80)] = ToUtf8(Text);
  }
  Table.Ok = true;
  return Table;
}

std::string DecodeSingleByte(std::string_view ABytes, const char* ACodePage, const TSingleByteTable& ATable) {
  if (!ATable.Ok) return Decode(ABytes, ACodePage);
  std::string Result;
  Result.reserve(ABytes.size() + ABytes.size() / 8);
  for (const char Char : ABytes) {
    const auto Byte = static_cast<unsigned char>(Char);
    if (Byte < 0x80) {
      Result += Char;
    } else {
      Result += ATable.Utf8[Byte - 0x80];
    }
  }
  return Result;
}

std::string Encode(std::string_view AText, const char* ACodePage, bool AQuestionMark) {
  TConverter Converter = OpenConverter(ACodePage, AQuestionMark);
  if (!Converter) return std::string(AText);
  const icu::UnicodeString Text = FromUtf8(AText);
  UErrorCode Status = U_ZERO_ERROR;
  const int32_t Needed = Text.extract(nullptr, 0, Converter.get(), Status);
  std::string Result(static_cast<size_t>(Needed), '\0');
  Status = U_ZERO_ERROR;
  Text.extract(Result.data(), Needed, Converter.get(), Status);
  return Result;
}

bool IsAsciiByte(char AChar) { return static_cast<unsigned char>(AChar) < 0x80; }

// A single-byte code page writes ASCII as ASCII, and no character's bytes in UTF-8 hold an
// ASCII byte: only the runs of other characters go through the converter, so that a page
// of mostly ASCII costs little more than a copy.
std::string EncodeSingleByte(std::string_view AText, const char* ACodePage) {
  TConverter Converter = OpenConverter(ACodePage, true);
  if (!Converter) return std::string(AText);
  std::string Result;
  Result.reserve(AText.size());
  size_t At = 0;
  while (At < AText.size()) {
    size_t End = At;
    while (End < AText.size() && IsAsciiByte(AText[End])) ++End;
    Result.append(AText, At, End - At);
    for (At = End; End < AText.size() && !IsAsciiByte(AText[End]);) ++End;
    if (End == At) continue;
    const icu::UnicodeString Run = FromUtf8(AText.substr(At, End - At));
    UErrorCode Status = U_ZERO_ERROR;
    const int32_t Needed = Run.extract(nullptr, 0, Converter.get(), Status);
    const size_t Before = Result.size();
    Result.resize(Before + static_cast<size_t>(Needed));
    Status = U_ZERO_ERROR;
    Run.extract(Result.data() + Before, Needed, Converter.get(), Status);
    At = End;
  }
  return Result;
}

// ASCII text keeps to ASCII under the full case mapping and folding, and there they only
// exchange a-z and A-Z: such text needs no round trip through ICU. Settings files and
// request parameters are mostly ASCII, and are compared line by line.
bool IsAscii(std::string_view AText) {
  return std::all_of(AText.begin(), AText.end(), [](char AChar) { return static_cast<unsigned char>(AChar) < 0x80; });
}

}  // namespace

std::string UpperCase(std::string_view AText) {
  if (IsAscii(AText)) return AsciiUpperCase(AText);
  return ToUtf8(FromUtf8(AText).toUpper(icu::Locale::getRoot()));
}

std::string LowerCase(std::string_view AText) { return ToUtf8(FromUtf8(AText).toLower(icu::Locale::getRoot())); }

bool SameText(std::string_view A, std::string_view B) {
  if (IsAscii(A) && IsAscii(B)) {
    return std::equal(A.begin(), A.end(), B.begin(), B.end(),
                      [](char AOne, char ATwo) { return AsciiUpper(AOne) == AsciiUpper(ATwo); });
  }
  return FromUtf8(A).foldCase() == FromUtf8(B).foldCase();
}

std::string SanitizeUtf8(std::string_view ABytes) {
  // Fast path: most texts are valid already.
  int32_t Offset = 0;
  const int32_t Length = static_cast<int32_t>(ABytes.size());
  bool Valid = true;
  while (Offset < Length) {
    UChar32 Char;
    U8_NEXT(ABytes.data(), Offset, Length, Char);
    if (Char < 0) {
      Valid = false;
      break;
    }
  }
  return Valid ? std::string(ABytes) : ToUtf8(FromUtf8(ABytes));
}

std::string AnsiToUtf8(std::string_view ABytes) {
  static const TSingleByteTable Table = SingleByteTableOf("windows-1250");
  return DecodeSingleByte(ABytes, "windows-1250", Table);
}

// ICU's own substitute for this code page is the control character SUB (0x1A); the
// system's conversion writes "?", which stays readable in a settings file or a page.
std::string Utf8ToAnsi(std::string_view AText) { return EncodeSingleByte(AText, "windows-1250"); }

std::string Utf8ToLatin1(std::string_view AText) { return EncodeSingleByte(AText, "ISO-8859-1"); }

std::string Utf16ToUtf8(std::string_view ABytes, bool ABigEndian) {
  return Decode(ABytes, ABigEndian ? "UTF-16BE" : "UTF-16LE");
}

std::string Utf8ToUtf16(std::string_view AText, bool ABigEndian) {
  return Encode(AText, ABigEndian ? "UTF-16BE" : "UTF-16LE", false);
}

size_t CodePointCount(std::string_view AText) { return SplitCodePoints(AText).size(); }

std::vector<std::string> SplitCodePoints(std::string_view AText) {
  std::vector<std::string> Result;
  int32_t Offset = 0;
  const int32_t Length = static_cast<int32_t>(AText.size());
  while (Offset < Length) {
    const int32_t Start = Offset;
    UChar32 Char;
    U8_NEXT(AText.data(), Offset, Length, Char);
    if (Char < 0) {
      Result.emplace_back("\xEF\xBF\xBD");  // an invalid sequence counts as one U+FFFD
    } else {
      Result.emplace_back(AText.substr(static_cast<size_t>(Start), static_cast<size_t>(Offset - Start)));
    }
  }
  return Result;
}
