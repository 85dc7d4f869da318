#include "platform/text/unicode_text.h"

#include <unicode/locid.h>
#include <unicode/ucnv.h>
#include <unicode/unistr.h>
#include <unicode/utf8.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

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

bool IsAsciiByte(char AChar) { return static_cast<unsigned char>(AChar) < 0x80; }

// Where the run of ASCII bytes from AAt on ends, read eight bytes at a time where it can:
// pages are mostly ASCII.
size_t AsciiRunEnd(std::string_view AText, size_t AAt) {
  constexpr uint64_t HighBits = 0x8080808080808080u;
  while (AAt + sizeof(uint64_t) <= AText.size()) {
    uint64_t Bytes;
    std::memcpy(&Bytes, AText.data() + AAt, sizeof Bytes);
    if ((Bytes & HighBits) != 0) break;
    AAt += sizeof Bytes;
  }
  while (AAt < AText.size() && IsAsciiByte(AText[AAt])) ++AAt;
  return AAt;
}

std::string DecodeSingleByte(std::string_view ABytes, const char* ACodePage, const TSingleByteTable& ATable) {
  if (!ATable.Ok) return Decode(ABytes, ACodePage);
  std::string Result;
  Result.reserve(ABytes.size() + ABytes.size() / 8);
  size_t At = 0;
  while (At < ABytes.size()) {
    // ASCII stays ASCII: its runs are copied whole.
    const size_t End = AsciiRunEnd(ABytes, At);
    Result.append(ABytes, At, End - At);
    if (End == ABytes.size()) break;
    Result += ATable.Utf8[static_cast<unsigned char>(ABytes[End]) - 0x80];
    At = End + 1;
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

// What a single-byte code page's converter writes for each character of the ranges most
// text outside ASCII is written in (the Latin, Greek and Cyrillic letters, the punctuation
// and the signs), asked once, one character at a time: such a converter writes each
// character by itself, as one byte, "?" where it cannot hold it, or nothing for a
// character that is to be ignored (a joiner, a mark of direction).
struct TSingleByteEncoding {
  struct TRange {
    UChar32 First, Last;
    std::vector<int16_t> Written;  // by code point - First: the byte, or NoByte
  };
  static constexpr int16_t NoByte = -1;
  bool Ok = false;  // false: some character came out otherwise, and texts go through the converter
  TRange Ranges[2] = {{0x80, 0x7FF, {}}, {0x2000, 0x22FF, {}}};
};

TSingleByteEncoding SingleByteEncodingOf(const char* ACodePage) {
  TSingleByteEncoding Table;
  TConverter Converter = OpenConverter(ACodePage, true);
  if (!Converter) return Table;
  for (TSingleByteEncoding::TRange& Range : Table.Ranges) {
    for (UChar32 Char = Range.First; Char <= Range.Last; ++Char) {
      const icu::UnicodeString Text(Char);
      char Bytes[4];
      UErrorCode Status = U_ZERO_ERROR;
      const int32_t Length = Text.extract(Bytes, sizeof Bytes, Converter.get(), Status);
      if (U_FAILURE(Status) || Length > 1) return Table;
      Range.Written.push_back(Length == 0 ? TSingleByteEncoding::NoByte
                                          : static_cast<int16_t>(static_cast<unsigned char>(Bytes[0])));
    }
  }
  Table.Ok = true;
  return Table;
}

// Appends the run of characters outside ASCII from ATable, when the run is well-formed
// UTF-8 and the table holds every character of it; false, with AOutput as it was,
// otherwise.
bool AppendFromTable(std::string_view ARun, const TSingleByteEncoding& ATable, std::string& AOutput) {
  if (!ATable.Ok) return false;
  const size_t Before = AOutput.size();
  int32_t Offset = 0;
  const int32_t Length = static_cast<int32_t>(ARun.size());
  while (Offset < Length) {
    UChar32 Char;
    U8_NEXT(ARun.data(), Offset, Length, Char);
    const TSingleByteEncoding::TRange* Range = nullptr;
    for (const TSingleByteEncoding::TRange& Each : ATable.Ranges) {
      if (Char >= Each.First && Char <= Each.Last) Range = &Each;
    }
    if (Range == nullptr) {  // also an ill-formed sequence, which reads as a negative
      AOutput.resize(Before);
      return false;
    }
    const int16_t Written = Range->Written[static_cast<size_t>(Char - Range->First)];
    if (Written != TSingleByteEncoding::NoByte) AOutput += static_cast<char>(Written);
  }
  return true;
}

// A single-byte code page writes ASCII as ASCII, and no character's bytes in UTF-8 hold an
// ASCII byte: only the runs of other characters are converted, from the table where it
// holds them, so that a page of mostly ASCII costs little more than a copy. Other runs (a
// sequence that is not UTF-8, a character beyond the table) go through the converter, run
// by run.
std::string EncodeSingleByte(std::string_view AText, const char* ACodePage, const TSingleByteEncoding& ATable) {
  TConverter Converter;
  std::string Result;
  Result.reserve(AText.size());
  size_t At = 0;
  while (At < AText.size()) {
    size_t End = AsciiRunEnd(AText, At);
    Result.append(AText, At, End - At);
    for (At = End; End < AText.size() && !IsAsciiByte(AText[End]);) ++End;
    if (End == At) continue;
    const std::string_view Run = AText.substr(At, End - At);
    At = End;
    if (AppendFromTable(Run, ATable, Result)) continue;
    if (!Converter) Converter = OpenConverter(ACodePage, true);
    if (!Converter) return std::string(AText);
    const icu::UnicodeString Text = FromUtf8(Run);
    UErrorCode Status = U_ZERO_ERROR;
    const int32_t Needed = Text.extract(nullptr, 0, Converter.get(), Status);
    const size_t Before = Result.size();
    Result.resize(Before + static_cast<size_t>(Needed));
    Status = U_ZERO_ERROR;
    Text.extract(Result.data() + Before, Needed, Converter.get(), Status);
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
std::string Utf8ToAnsi(std::string_view AText) {
  static const TSingleByteEncoding Table = SingleByteEncodingOf("windows-1250");
  return EncodeSingleByte(AText, "windows-1250", Table);
}

std::string Utf8ToLatin1(std::string_view AText) {
  static const TSingleByteEncoding Table = SingleByteEncodingOf("ISO-8859-1");
  return EncodeSingleByte(AText, "ISO-8859-1", Table);
}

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
