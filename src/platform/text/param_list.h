// An ordered list of name=value lines, looked up by name with letter case ignored: the
// parameter list of a request, and the values of a settings group.
#pragma once

#include <string>
#include <string_view>
#include <vector>

class TParamList {
 public:
  std::vector<std::string> Lines;

  // The value of the first line whose name (text before the first "=") equals AName,
  // letter case ignored; the empty text when there is none.
  std::string Value(std::string_view AName) const;
  // Replaces the value of the first line of that name, or appends name=value at the end;
  // an empty value removes the line.
  void SetValue(std::string_view AName, std::string_view AValue);
  int IndexOfName(std::string_view AName) const;  // -1 when absent
};
