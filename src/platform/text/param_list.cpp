#include "platform/text/param_list.h"

#include <algorithm>

#include "platform/text/ascii_case.h"
#include "platform/text/unicode_text.h"

namespace {

bool IsAscii(std::string_view AText) {
  return std::all_of(AText.begin(), AText.end(), [](char AChar) { return static_cast<unsigned char>(AChar) < 0x80; });
}

// A name in ASCII, as requests and settings write them, is compared without the full case
// folding while the line's name is ASCII too, where folding only exchanges a-z and A-Z: a
// page asks for a dozen names, each against every line. Folding maps each character by
// itself, and ASCII to ASCII, so the first ASCII character that differs in more than case
// tells the names apart.
bool SameName(std::string_view ALineName, std::string_view AName, bool ANameIsAscii) {
  if (!ANameIsAscii) return SameText(ALineName, AName);
  size_t At = 0;
  for (; At < ALineName.size() && At < AName.size(); ++At) {
    if (static_cast<unsigned char>(ALineName[At]) >= 0x80) return SameText(ALineName, AName);
    if (AsciiUpper(ALineName[At]) != AsciiUpper(AName[At])) return false;
  }
  if (ALineName.size() == AName.size()) return true;
  // The line's name goes on beyond the name: in ASCII, it is longer.
  if (!IsAscii(ALineName.substr(At))) return SameText(ALineName, AName);
  return false;
}

}  // namespace

int TParamList::IndexOfName(std::string_view AName) const {
  const bool NameIsAscii = IsAscii(AName);
  for (size_t I = 0; I < Lines.size(); ++I) {
    const std::string_view Line = Lines[I];
    const size_t Equals = Line.find('=');
    if (Equals != std::string_view::npos && SameName(Line.substr(0, Equals), AName, NameIsAscii)) {
      return static_cast<int>(I);
    }
  }
  return -1;
}

std::string TParamList::Value(std::string_view AName) const {
  const int Index = IndexOfName(AName);
  if (Index < 0) return {};
  const std::string& Line = Lines[static_cast<size_t>(Index)];
  return Line.substr(Line.find('=') + 1);
}

void TParamList::SetValue(std::string_view AName, std::string_view AValue) {
  const int Index = IndexOfName(AName);
  if (AValue.empty()) {
    if (Index >= 0) Lines.erase(Lines.begin() + Index);
    return;
  }
  std::string Line = std::string(AName) + "=" + std::string(AValue);
  if (Index >= 0) {
    Lines[static_cast<size_t>(Index)] = std::move(Line);
  } else {
    Lines.push_back(std::move(Line));
  }
}
