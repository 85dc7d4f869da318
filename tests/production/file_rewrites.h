// Files written in several encodings, broken, and rewritten in every way an exporting
// program, a copy tool or a clock can rewrite them: for the tests of what is kept of a file
// between requests.
#pragma once

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>

#include "test_support.h"

namespace file_rewrites {

namespace fs = std::filesystem;

enum class TEncoding { Utf8, Utf8WithBom, Utf16, Windows1250 };

// The first ATenths of the bytes, or nothing: never cut inside the XML declaration, on which
// Wine's XmlLite ends the process with a failed assertion.
inline std::string Cut(const std::string& ABytes, int ATenths) {
  if (ATenths == 0) return "";
  const size_t Declaration = std::min(ABytes.find('>'), ABytes.size()) + 2;
  return ABytes.substr(0, std::max(ABytes.size() * static_cast<size_t>(ATenths) / 10, Declaration));
}

// The text, written in UTF-8, in AEncoding; only the letters above leave ASCII.
inline std::string Encoded(const std::string& AText, TEncoding AEncoding) {
  struct TLetter {
    const char* Utf8;
    char Cp1250;
    char16_t Unit;
  };
  const TLetter Special[] = {{"č", '\xE8', u'č'}, {"ř", '\xF8', u'ř'}, {"Š", '\x8A', u'Š'}, {"ž", '\x9E', u'ž'}};
  std::string Out = AEncoding == TEncoding::Utf8WithBom ? "\xEF\xBB\xBF" : AEncoding == TEncoding::Utf16 ? "\xFF\xFE" : "";
  for (size_t At = 0; At < AText.size();) {
    const TLetter* Found = nullptr;
    for (const TLetter& Letter : Special) {
      if (AText.compare(At, std::char_traits<char>::length(Letter.Utf8), Letter.Utf8) == 0) Found = &Letter;
    }
    const size_t Length = Found ? std::char_traits<char>::length(Found->Utf8) : 1;
    const char16_t Unit = Found ? Found->Unit : static_cast<unsigned char>(AText[At]);
    switch (AEncoding) {
      case TEncoding::Utf8:
      case TEncoding::Utf8WithBom: Out.append(AText, At, Length); break;
      case TEncoding::Windows1250: Out += Found ? Found->Cp1250 : AText[At]; break;
      case TEncoding::Utf16:
        Out += static_cast<char>(Unit & 0xFF);
        Out += static_cast<char>(Unit >> 8);
        break;
    }
    At += Length;
  }
  return Out;
}

inline const char* Declaration(TEncoding AEncoding) {
  switch (AEncoding) {
    case TEncoding::Utf16: return "<?xml version=\"1.0\" encoding=\"UTF-16\"?>\n";
    case TEncoding::Windows1250: return "<?xml version=\"1.0\" encoding=\"windows-1250\"?>\n";
    default: return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n";
  }
}

// A maker of files (TMaker) answers Make(), new bytes, and Pick(N), a number below N.

enum class TRewrite {
  None,
  InPlaceTimeBack,  // the same size, the same file, its modification time put back
  InPlaceSameTick,  // the same size, the same file, at once
  Renamed,          // a new file renamed over the old
  Truncated,        // cut short in place
  Grown,            // written anew in place, longer
};

// The same bytes with their digits changed, past the declaration: other ids and barcodes at
// the same size (in UTF-16 the low byte of a digit's unit is its code).
template <typename TMaker>
std::string DigitsChanged(std::string ABytes, TMaker& AMaker) {
  const size_t Start = ABytes.find('>');
  for (size_t At = Start == std::string::npos ? 0 : Start; At < ABytes.size(); ++At) {
    if (ABytes[At] >= '0' && ABytes[At] <= '9' && AMaker.Pick(4) == 0) ABytes[At] = static_cast<char>('0' + AMaker.Pick(10));
  }
  return ABytes;
}

inline void WriteInPlace(const fs::path& APath, const std::string& ABytes, bool ATruncate) {
  std::fstream Out(APath, std::ios::in | std::ios::out | std::ios::binary | (ATruncate ? std::ios::trunc : std::ios::openmode()));
  Out.write(ABytes.data(), static_cast<std::streamsize>(ABytes.size()));
}

// Rewrites the file at APath, whose bytes are ABytes, and answers its new bytes.
template <typename TMaker>
std::string Rewrite(const fs::path& APath, const std::string& ABytes, TRewrite AWay, TMaker& AMaker) {
  switch (AWay) {
    case TRewrite::None: return ABytes;
    case TRewrite::InPlaceTimeBack: {
      const fs::file_time_type Time = fs::last_write_time(APath);
      const std::string New = DigitsChanged(ABytes, AMaker);
      WriteInPlace(APath, New, false);
      fs::last_write_time(APath, Time);
      return New;
    }
    case TRewrite::InPlaceSameTick: {
      const std::string New = DigitsChanged(ABytes, AMaker);
      WriteInPlace(APath, New, false);
      return New;
    }
    case TRewrite::Renamed: {
      const std::string New = AMaker.Make();
      WriteFileBytes(APath.string() + ".new", New);
      fs::rename(APath.string() + ".new", APath);
      return New;
    }
    case TRewrite::Truncated: {
      const std::string New = Cut(ABytes, AMaker.Pick(10));
      fs::resize_file(APath, New.size());
      return New;
    }
    case TRewrite::Grown: {
      std::string New = AMaker.Make();
      while (New.size() <= ABytes.size()) New += AMaker.Make();  // a longer file, broken as it may be
      WriteInPlace(APath, New, true);
      return New;
    }
  }
  return ABytes;
}

}  // namespace file_rewrites
