// Upper case for ASCII letters only, whatever the locale: for names of the protocol and of
// the files (methods, media types, extensions, element names), which are ASCII by rule, and
// as the fast path before the full Unicode case mapping where text is mostly ASCII.
#pragma once

#include <string>
#include <string_view>

inline char AsciiUpper(char AChar) {
  return AChar >= 'a' && AChar <= 'z' ? static_cast<char>(AChar - 'a' + 'A') : AChar;
}

inline std::string AsciiUpperCase(std::string_view AText) {
  std::string Result(AText);
  for (char& Char : Result) Char = AsciiUpper(Char);
  return Result;
}
