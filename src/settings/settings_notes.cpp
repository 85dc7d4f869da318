#include "settings/settings_notes.h"

#include <algorithm>
#include <map>

#include "platform/text/text_trimming.h"
#include "platform/text/unicode_text.h"

namespace {

std::vector<std::string> UpperCased(const std::vector<std::string>& ANames) {
  std::vector<std::string> Upper;
  for (const std::string& Name : ANames) Upper.push_back(UpperCase(Name));
  return Upper;
}

bool Contains(const std::vector<std::string>& AUpperNames, const std::string& AUpperName) {
  return std::find(AUpperNames.begin(), AUpperNames.end(), AUpperName) != AUpperNames.end();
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

bool IsNearMissUpper(const std::string& AName, const std::string& AWanted) {
  return AName != AWanted && AWanted.size() > 2 && EditDistance(AName, AWanted) <= 2;
}

// The first of ANames (upper-cased in AUpperNames) that AUpperName is a near miss of, or "".
std::string NearMissOf(const std::string& AUpperName, const std::vector<std::string>& ANames,
                       const std::vector<std::string>& AUpperNames) {
  for (size_t I = 0; I < ANames.size(); ++I) {
    if (IsNearMissUpper(AUpperName, AUpperNames[I])) return ANames[I];
  }
  return {};
}

// The names of the rules are upper-cased once, and each line's once: a file may hold a MB of
// lines.
class TLineChecker {
 public:
  TLineChecker(const TSettingsFileRules& ARules, TSettingsReport& AReport)
      : FRules(ARules),
        FReport(AReport),
        FReadGroups(UpperCased(ARules.ReadGroups)),
        FKeys(UpperCased(ARules.Keys)),
        FGroupsToMatch(UpperCased(ARules.GroupsToMatch)),
        FNumericKeys(UpperCased(ARules.NumericKeys)),
        FOpenKeyGroups(UpperCased(ARules.OpenKeyGroups)) {}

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
    if (!FGroupRead || Contains(FOpenKeyGroups, FUpperGroup)) return;
    const size_t Equals = Line.find('=');
    if (Equals == std::string::npos) {
      Warn("\"" + Line + "\" has no \"=\" and is not read");
      return;
    }
    CheckEntry(Line, Line.substr(0, Equals), Line.substr(Equals + 1));
  }

  // Says how many notes were left out.
  void Finish() {
    if (FNotes <= MaxLineNotesPerFile) return;
    FReport.Warn(FRules.FileName + ": " + std::to_string(FNotes - MaxLineNotesPerFile) +
                 " more lines with notes like the ones above are not listed");
  }

 private:
  void EnterGroup(const std::string& AName) {
    const std::string Upper = UpperCase(AName);
    FInGroup = true;
    FGroupRead = Contains(FReadGroups, Upper);
    FGroup = AName;
    FUpperGroup = Upper;
    if (FGroupRead) return;
    if (const std::string Meant = NearMissOf(Upper, FRules.GroupsToMatch, FGroupsToMatch); !Meant.empty()) {
      Warn("group [" + AName + "] is not read (did you mean [" + Meant + "]?)");
    } else if (FRules.OtherGroupsUnused) {
      Warn("group [" + AName + "] is not read");
    }
  }

  void CheckEntry(const std::string& ALine, const std::string& AName, const std::string& AValue) {
    const std::string Key = TrimBlanks(AName);
    const std::string UpperKey = UpperCase(Key);
    const bool Known = Contains(FKeys, UpperKey);
    if (Key != AName && Known) {
      Warn("\"" + ALine + "\" has spaces around \"=\": the key read is \"" + AName + "\", not " + Key +
           ", and the line is not used");
      return;
    }
    if (!Known) {
      if (!FRules.OtherKeysUnused) return;
      const std::string Meant = NearMissOf(UpperKey, FRules.Keys, FKeys);
      Warn("key \"" + AName + "\" in [" + FGroup + "] is not read" +
           (Meant.empty() ? "" : " (did you mean " + Meant + "?)"));
      return;
    }
    const std::string Seen = FUpperGroup + "\n" + UpperKey;
    if (const auto First = FFirstLines.find(Seen); First != FFirstLines.end()) {
      Warn("\"" + ALine + "\" is not used: " + AName + " is given in line " + std::to_string(First->second) +
           " already, and the first one counts");
      return;
    }
    FFirstLines.emplace(Seen, FLineNumber);
    if (!AValue.empty() && (AValue.front() == ' ' || AValue.front() == '\t') && !Contains(FNumericKeys, UpperKey)) {
      Warn("the value of " + AName + " starts with a blank, which is kept as part of it");
    }
  }

  // A file of many lines that are not read is told of by its first notes and a count.
  void Warn(const std::string& AText) {
    if (++FNotes > MaxLineNotesPerFile) return;
    FReport.Warn(FRules.FileName + " line " + std::to_string(FLineNumber) + ": " + AText);
  }

  const TSettingsFileRules& FRules;
  TSettingsReport& FReport;
  const std::vector<std::string> FReadGroups, FKeys, FGroupsToMatch, FNumericKeys, FOpenKeyGroups;  // upper-cased
  int FLineNumber = 0;
  int FNotes = 0;
  bool FInGroup = false, FGroupRead = false;
  std::string FGroup, FUpperGroup;
  std::map<std::string, int> FFirstLines;  // group and key, upper-cased: the line that counts
};

// The number of the line that the text position APosition stands in, counted as the store
// splits lines: CR LF, a lone CR and a lone LF each end one.
int LineAt(std::string_view AText, size_t APosition) {
  int Line = 1;
  for (size_t I = 0; I < APosition; ++I) {
    if (AText[I] == '\n' || (AText[I] == '\r' && AText[I + 1] != '\n')) ++Line;
  }
  return Line;
}

// Settings text in UTF-16 holds a zero byte in nearly every code unit, since its group
// names and keys are Latin letters: little-endian in the second byte of a unit, big-endian
// in the first. Judged by the first units.
enum class TUtf16Guess { No, LittleEndian, BigEndian };

TUtf16Guess GuessUtf16(std::string_view ABytes) {
  const size_t Units = std::min<size_t>(ABytes.size() / 2, 64);
  if (Units < 2) return TUtf16Guess::No;
  size_t ZeroSecond = 0, ZeroFirst = 0;
  for (size_t I = 0; I < Units; ++I) {
    const bool FirstZero = ABytes[2 * I] == '\0', SecondZero = ABytes[2 * I + 1] == '\0';
    if (!FirstZero && SecondZero) ++ZeroSecond;
    if (FirstZero && !SecondZero) ++ZeroFirst;
  }
  if (ZeroSecond * 4 >= Units * 3) return TUtf16Guess::LittleEndian;
  if (ZeroFirst * 4 >= Units * 3) return TUtf16Guess::BigEndian;
  return TUtf16Guess::No;
}

// Whether anything but NUL characters and blanks follows APosition: a file padded with
// zeros at its end loses nothing.
bool TextFollows(std::string_view AText, size_t APosition) {
  return AText.find_first_not_of(std::string_view("\0 \t\r\n", 5), APosition) != std::string_view::npos;
}

}  // namespace

void CheckSettingsText(std::string_view ABytes, uint64_t AFileSize, const TDecodedText& AText,
                       const TSettingsFileRules& ARules, TSettingsReport& AReport) {
  if (AFileSize > ABytes.size()) {
    AReport.Warn(ARules.FileName + ": only the first " + std::to_string(ABytes.size()) + " of its " +
                 std::to_string(AFileSize) + " bytes are read (a settings file holds a few dozen lines); the rest "
                 "is ignored");
  }
  const size_t Nul = AText.Text.find('\0');
  const TUtf16Guess Guess = AText.Encoding == TTextEncoding::Ansi ? GuessUtf16(ABytes) : TUtf16Guess::No;
  if (Guess != TUtf16Guess::No) {
    const std::string Line = Nul == std::string::npos ? "" : " (line " + std::to_string(LineAt(AText.Text, Nul)) + ")";
    AReport.Warn(ARules.FileName + " looks like UTF-16 " +
                 (Guess == TUtf16Guess::LittleEndian ? "little-endian" : "big-endian") +
                 " text without a byte-order mark: it is read as ANSI text, which ends at its first NUL byte" + Line +
                 ", and nothing after that is read; save it as UTF-8, or as UTF-16 with a byte-order mark");
  } else if (Nul != std::string::npos && TextFollows(AText.Text, Nul)) {
    AReport.Warn(ARules.FileName + " line " + std::to_string(LineAt(AText.Text, Nul)) +
                 ": a NUL character ends the settings text here; nothing after it is read");
  }
}

void CheckSettingsLines(const std::vector<std::string>& ALines, const TSettingsFileRules& ARules,
                        TSettingsReport& AReport) {
  TLineChecker Checker(ARules, AReport);
  for (const std::string& Line : ALines) Checker.Check(Line);
  Checker.Finish();
}

bool IsNearMiss(const std::string& AName, const std::string& AWanted) {
  return IsNearMissUpper(UpperCase(AName), UpperCase(AWanted));
}
