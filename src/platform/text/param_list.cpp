#include "platform/text/param_list.h"

#include "platform/text/unicode_text.h"

namespace {

std::string_view NameOfLine(std::string_view ALine) {
  const size_t Equals = ALine.find('=');
  return Equals == std::string_view::npos ? std::string_view() : ALine.substr(0, Equals);
}

}  // namespace

int TParamList::IndexOfName(std::string_view AName) const {
  for (size_t I = 0; I < Lines.size(); ++I) {
    if (Lines[I].find('=') != std::string::npos && SameText(NameOfLine(Lines[I]), AName)) {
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
