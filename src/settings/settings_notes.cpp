#include "settings/settings_notes.h"

#include <algorithm>
#include <map>

#include "platform/text/text_trimming.h"
#include "platform/text/unicode_text.h"

namespace {

bool SameName(const std::string& A, const std::string& B) { return UpperCase(A) == UpperCase(B); }

bool Contains(const std::vector<std::string>& ANames, const std::string& AName) {
  return std::any_of(ANames.begin(), ANames.end(), [&](const std::string& AEach) { return SameName(AEach, AName); });
}

// The first of ANames that AName is a near miss of, or "".
std::string NearMissOf(const std::string& AName, const std::vector<std::string>& ANames) {
  for (const std::string& Each : ANames) {
    if (IsNearMiss(AName, Each)) return Each;
  }
  return {};
}

// Edit distance of two short names, by the textbook table.
size_t EditDistance(const std::string& A, const std::string& B) {
  std::vector<size_t> Row(B.size() + 1);
  for (size_t J = 0; J <= B.size(); ++J) Row[J] = J;
  for (size_t I = 1; I <= A.size(); ++I) {
    size_t Diagonal = Row[0];
    Row[0] = I;
    for (size_t J = 1; J <= B.size(); ++J) {
      const size_t Above = Row[J];
      Row[J] = std::min({Row[J] + 1, Row[J - 1] + 1, Diagonal + (A[I - 1] == B[J - 1] ? 0 : 1)});
      Diagonal = Above;
    }
  }
  return Row[B.size()];
}

class TLineChecker {
 public:
  TLineChecker(const TSettingsFileRules& ARules, TSettingsReport& AReport) : FRules(ARules), FReport(AReport) {}

  void Check(const std::string& ARawLine) {
    ++FLineNumber;
    if (ARawLine.empty()) return;
    // The store takes a header exactly as written, and cleans only the other lines.
    if (ARawLine.size() > 2 && ARawLine.front() == '[' && ARawLine.back() == ']') {
      EnterGroup(ARawLine.substr(1, ARawLine.size() - 2));
      return;
    }
    const std::string Line = TrimBlanks(StripComment(ARawLine));
    if (Line.empty()) return;
    if (!FInGroup) {
      if (Line.find('=') != std::string::npos) Warn("\"" + Line + "\" stands before any group and is not read");
      return;
    }
    if (!FGroupRead) return;
    const size_t Equals = Line.find('=');
    if (Equals == std::string::npos) {
      Warn("\"" + Line + "\" has no \"=\" and is not read");
      return;
    }
    CheckEntry(Line, Line.substr(0, Equals), Line.substr(Equals + 1));
  }

 private:
  void EnterGroup(const std::string& AName) {
    FInGroup = true;
    FGroupRead = Contains(FRules.ReadGroups, AName);
    FGroup = AName;
    if (FGroupRead) return;
    if (const std::string Meant = NearMissOf(AName, FRules.GroupsToMatch); !Meant.empty()) {
      Warn("group [" + AName + "] is not read (did you mean [" + Meant + "]?)");
    } else if (FRules.OtherGroupsUnused) {
      Warn("group [" + AName + "] is not read");
    }
  }

  void CheckEntry(const std::string& ALine, const std::string& AName, const std::string& AValue) {
    const std::string Key = TrimBlanks(AName);
    if (Key != AName && Contains(FRules.Keys, Key)) {
      Warn("\"" + ALine + "\" has spaces around \"=\": the key read is \"" + AName + "\", not " + Key +
           ", and the line is not used");
      return;
    }
    if (!Contains(FRules.Keys, AName)) {
      if (!FRules.OtherKeysUnused) return;
      const std::string Meant = NearMissOf(Key, FRules.Keys);
      Warn("key \"" + AName + "\" in [" + FGroup + "] is not read" +
           (Meant.empty() ? "" : " (did you mean " + Meant + "?)"));
      return;
    }
    const std::string Seen = UpperCase(FGroup) + "\n" + UpperCase(AName);
    if (const auto First = FFirstLines.find(Seen); First != FFirstLines.end()) {
      Warn("\"" + ALine + "\" is not used: " + AName + " is given in line " + std::to_string(First->second) +
           " already, and the first one counts");
      return;
    }
    FFirstLines.emplace(Seen, FLineNumber);
    if (!AValue.empty() && (AValue.front() == ' ' || AValue.front() == '\t') && !Contains(FRules.NumericKeys, AName)) {
      Warn("the value of " + AName + " starts with a blank, which is kept as part of it");
    }
  }

  void Warn(const std::string& AText) {
    FReport.Warn(FRules.FileName + " line " + std::to_string(FLineNumber) + ": " + AText);
  }

  const TSettingsFileRules& FRules;
  TSettingsReport& FReport;
  int FLineNumber = 0;
  bool FInGroup = false, FGroupRead = false;
  std::string FGroup;
  std::map<std::string, int> FFirstLines;  // group and key, upper-cased: the line that counts
};

}  // namespace

void CheckSettingsLines(const std::vector<std::string>& ALines, const TSettingsFileRules& ARules,
                        TSettingsReport& AReport) {
  TLineChecker Checker(ARules, AReport);
  for (const std::string& Line : ALines) Checker.Check(Line);
}

bool IsNearMiss(const std::string& AName, const std::string& AWanted) {
  const std::string Name = UpperCase(AName), Wanted = UpperCase(AWanted);
  return Name != Wanted && Wanted.size() > 2 && EditDistance(Name, Wanted) <= 2;
}
