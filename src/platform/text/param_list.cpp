#include "platform/text/param_list.h"

#include <algorithm>

#include "platform/text/ascii_case.h"
#include "platform/text/unicode_text.h"

namespace {

bool IsAscii(std::string_view AText) {
  return std::all_of(AText.begin(), AText.end(), [](char AChar) { return static_cast<unsigned char>(AChar) < 0x80; });
}

// Names in ASCII, as requests and settings write them, are compared without the full case
// folding, which for ASCII only exchanges a-z and A-Z: a page asks for a dozen names, each
// against every line.
bool SameName(std::string_view ALineName, std::string_view AName, bool ANameIsAscii) {
  if (ANameIsAscii && IsAscii(ALineName)) {
    return std::equal(ALineName.begin(), ALineName.end(), AName.begin(), AName.end(),
                      [](char AOne, char ATwo) { return AsciiUpper(AOne) == AsciiUpper(ATwo); });
  }
  return SameText(ALineName, AName);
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
