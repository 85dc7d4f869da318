// The text helpers on Windows' own NLS: code pages through MultiByteToWideChar and
// WideCharToMultiByte (the ANSI code page is the system's, GetACP()), case mapping through
// LCMapStringEx. Unlike ICU, LCMapStringEx maps one character to one character, so "ß"
// stays "ß" in upper case.
#include "platform/text/unicode_text.h"

#include <windows.h>

#include "platform/text/wide_text.h"

namespace {

std::wstring Decode(std::string_view ABytes, UINT ACodePage) {
  if (ABytes.empty()) return {};
  const int Length = static_cast<int>(ABytes.size());
  const int Needed = MultiByteToWideChar(ACodePage, 0, ABytes.data(), Length, nullptr, 0);
  if (Needed <= 0) return {};
  std::wstring Result(static_cast<size_t>(Needed), L'\0');
  MultiByteToWideChar(ACodePage, 0, ABytes.data(), Length, Result.data(), Needed);
  return Result;
}

// Characters the code page cannot hold become its default character, "?" for the ANSI
// and Latin-1 pages; no "best fit" ("½" does not become "1"). UTF-8 takes no flags.
std::string Encode(std::wstring_view AText, UINT ACodePage) {
  if (AText.empty()) return {};
  const int Length = static_cast<int>(AText.size());
  const DWORD Flags = ACodePage == CP_UTF8 ? 0 : WC_NO_BEST_FIT_CHARS;
  const int Needed = WideCharToMultiByte(ACodePage, Flags, AText.data(), Length, nullptr, 0, nullptr, nullptr);
  if (Needed <= 0) return {};
  std::string Result(static_cast<size_t>(Needed), '\0');
  WideCharToMultiByte(ACodePage, Flags, AText.data(), Length, Result.data(), Needed, nullptr, nullptr);
  return Result;
}

std::string MapCase(std::string_view AText, DWORD AFlags) {
  const std::wstring Text = WideFromUtf8(AText);
  if (Text.empty()) return {};
  const int Length = static_cast<int>(Text.size());
  const int Needed = LCMapStringEx(LOCALE_NAME_INVARIANT, AFlags, Text.data(), Length, nullptr, 0, nullptr, nullptr, 0);
  if (Needed <= 0) return SanitizeUtf8(AText);
  std::wstring Result(static_cast<size_t>(Needed), L'\0');
  LCMapStringEx(LOCALE_NAME_INVARIANT, AFlags, Text.data(), Length, Result.data(), Needed, nullptr, nullptr, 0);
  return Utf8FromWide(Result);
}

// UTF-16 bytes in either order as wide characters; an odd last byte is dropped.
std::wstring WideFromUtf16Bytes(std::string_view ABytes, bool ABigEndian) {
  std::wstring Result(ABytes.size() / 2, L'\0');
  for (size_t I = 0; I < Result.size(); ++I) {
    const auto First = static_cast<unsigned char>(ABytes[2 * I]);
    const auto Second = static_cast<unsigned char>(ABytes[2 * I + 1]);
    Result[I] = static_cast<wchar_t>(ABigEndian ? (First << 8 | Second) : (Second << 8 | First));
  }
  return Result;
}

}  // namespace

std::wstring WideFromUtf8(std::string_view AText) { return Decode(AText, CP_UTF8); }

std::string Utf8FromWide(std::wstring_view AText) { return Encode(AText, CP_UTF8); }

std::string UpperCase(std::string_view AText) { return MapCase(AText, LCMAP_UPPERCASE | LCMAP_LINGUISTIC_CASING); }

std::string LowerCase(std::string_view AText) { return MapCase(AText, LCMAP_LOWERCASE | LCMAP_LINGUISTIC_CASING); }

bool SameText(std::string_view A, std::string_view B) {
  const std::wstring WideA = WideFromUtf8(A);
  const std::wstring WideB = WideFromUtf8(B);
  return CompareStringOrdinal(WideA.data(), static_cast<int>(WideA.size()), WideB.data(),
                              static_cast<int>(WideB.size()), TRUE) == CSTR_EQUAL;
}

std::string SanitizeUtf8(std::string_view ABytes) { return Utf8FromWide(WideFromUtf8(ABytes)); }

std::string AnsiToUtf8(std::string_view ABytes) { return Utf8FromWide(Decode(ABytes, GetACP())); }

std::string Utf8ToAnsi(std::string_view AText) { return Encode(WideFromUtf8(AText), GetACP()); }

std::string Utf8ToLatin1(std::string_view AText) { return Encode(WideFromUtf8(AText), 28591); }

std::string Utf16ToUtf8(std::string_view ABytes, bool ABigEndian) {
  return Utf8FromWide(WideFromUtf16Bytes(ABytes, ABigEndian));
}

std::string Utf8ToUtf16(std::string_view AText, bool ABigEndian) {
  const std::wstring Wide = WideFromUtf8(AText);
  std::string Result;
  Result.reserve(Wide.size() * 2);
  for (const wchar_t Unit : Wide) {
    const auto High = static_cast<char>(Unit >> 8);
    const auto Low = static_cast<char>(Unit & 0xFF);
    Result += ABigEndian ? High : Low;
    Result += ABigEndian ? Low : High;
  }
  return Result;
}

size_t CodePointCount(std::string_view AText) { return SplitCodePoints(AText).size(); }

std::vector<std::string> SplitCodePoints(std::string_view AText) {
  // Through UTF-16, so that an invalid sequence counts as the U+FFFD the system makes of it.
  const std::wstring Wide = WideFromUtf8(AText);
  std::vector<std::string> Result;
  for (size_t I = 0; I < Wide.size(); ++I) {
    const bool Pair = IS_HIGH_SURROGATE(Wide[I]) && I + 1 < Wide.size() && IS_LOW_SURROGATE(Wide[I + 1]);
    Result.push_back(Utf8FromWide(std::wstring_view(Wide).substr(I, Pair ? 2 : 1)));
    if (Pair) ++I;
  }
  return Result;
}
