/*
 * Parses settings text into groups of lines and writes them back out. Loading from a file or
 * stream ends in AssignFromStrings, and saving starts from AssignToStrings, so both directions
 * share one set of rules. FGroups owns the groups and keeps their order, while FGroupsByName
 * points into it for look-ups; the two must change together. Loading adds to the store, so call
 * Clear first to replace its content.
 */
#include "settings/ini_store.h"

#include <istream>
#include <iterator>
#include <ostream>
#include <sstream>

#include "platform/files/system_files.h"
#include "platform/text/unicode_text.h"
#include "platform/text/text_trimming.h"

namespace {

// "[name]" with at least one character between the brackets, taken exactly as supplied.
bool IsGroupHeader(const std::string& ALine) {
  return ALine.size() > 2 && ALine.front() == '[' && ALine.back() == ']';
}

}  // namespace

TINI::TINI() = default;

TINI::~TINI() = default;

void TINI::AssignFromString(const std::string& AString) { AssignFromStrings(SplitLines(AString)); }

// Lines before the first header are dropped, as are lines without "=". Repeated names are all
// kept: "[Main]", "Port=80", "[main]", "Port=81" gives one group Main with two lines, and
// ReadValue returns 80. Loading over existing values therefore does not override them.
void TINI::AssignFromStrings(const std::vector<std::string>& AStrings) {
  TValueList* Current = nullptr;
  for (const std::string& Line : AStrings) {
    if (Line.empty()) continue;
    // Tested before the "=", so "[a=b]" opens a group. A blank after the closing bracket makes the
    // line no header.
    if (IsGroupHeader(Line)) {
      // A repeated header, in any letter case, carries on in the first group of that name.
      Current = &CreateGroup(Line.substr(1, Line.size() - 2));
    } else if (Current && Line.find('=') != std::string::npos) {
      // Kept even when the comment was all there was: the line then stays as an empty one.
      Current->Lines.push_back(TrimBlanks(StripComment(Line)));
    }
  }
}

std::string TINI::AssignToString() const {
  std::vector<std::string> Lines;
  AssignToStrings(Lines);
  std::string Text;
  for (const std::string& Line : Lines) Text += Line + "\r\n";
  return Text;
}

void TINI::AssignToStrings(std::vector<std::string>& AStrings) const {
  AStrings.clear();
  for (const auto& Group : FGroups) {
    // An empty line separates the groups; reading skips it again.
    if (Group != FGroups.front()) AStrings.emplace_back();
    AStrings.push_back("[" + Group->Name + "]");
    AStrings.insert(AStrings.end(), Group->Values.Lines.begin(), Group->Values.Lines.end());
  }
}

void TINI::Clear() {
  // The map is emptied first, as its pointers refer to the groups destroyed next.
  FGroupsByName.clear();
  FGroups.clear();
}

TINI::TValueList& TINI::CreateGroup(const std::string& AGroupName) {
  std::string Key = UpperCase(AGroupName);
  if (const auto Found = FGroupsByName.find(Key); Found != FGroupsByName.end()) return Found->second->Values;
  auto Group = std::make_unique<TGroup>(TGroup{AGroupName, {}});
  // Taken before the move; the group itself stays at the same address when its owner goes into the
  // vector.
  TGroup& Added = *Group;
  FGroups.push_back(std::move(Group));
  try {
    FGroupsByName.emplace(std::move(Key), &Added);
  } catch (...) {
    // Without this step a failed insertion would leave a group that is written out but cannot be
    // found by name, and the next call would add a second one.
    FGroups.pop_back();
    throw;
  }
  return Added.Values;
}

void TINI::DeleteGroup(const std::string& AGroupName) {
  const auto Entry = FGroupsByName.find(UpperCase(AGroupName));
  if (Entry == FGroupsByName.end()) return;
  // Copied out because erasing the entry destroys it; the group is then found in the vector by its
  // address.
  const TGroup* Group = Entry->second;
  FGroupsByName.erase(Entry);
  std::erase_if(FGroups, [Group](const std::unique_ptr<TGroup>& AEntry) { return AEntry.get() == Group; });
}

void TINI::DeleteValue(const std::string& AGroupName, const std::string& AValueName) {
  TValueList* Values = FindGroup(AGroupName);
  if (!Values) return;
  const int Index = Values->IndexOfName(AValueName);
  // Only one line goes, so a later line of the same name becomes the one that is read.
  if (Index >= 0) Values->Lines.erase(Values->Lines.begin() + Index);
}

bool TINI::HaveGroups() const { return FGroups.empty() || (FGroups.size() == 1 && FGroups.front()->Name.empty()); }

bool TINI::LoadFromFile(const std::string& AFileName) {
  if (AFileName.empty()) return false;
  try {
    std::string Bytes;
    if (!ReadFileContent(AFileName, Bytes)) return false;
    std::istringstream Stream(std::move(Bytes));
    LoadFromStream(Stream);
    return true;
  } catch (...) {
    return false;
  }
}

void TINI::LoadFromStream(std::istream& AStream) {
  const std::string Bytes((std::istreambuf_iterator<char>(AStream)), std::istreambuf_iterator<char>());
  AssignFromString(DecodeWithByteOrderMark(Bytes).Text);
}

bool TINI::SaveToFile(const std::string& AFileName) const {
  if (AFileName.empty()) return false;
  try {
    std::ostringstream Stream;
    // The whole text is built in memory first, so a failure while converting it happens before the
    // file is touched.
    SaveToStream(Stream);
    return ReplaceFileContent(AFileName, Stream.str());
  } catch (...) {
    return false;
  }
}

void TINI::SaveToStream(std::ostream& AStream) const {
  const std::string Bytes = Utf8ToAnsi(AssignToString());
  AStream.write(Bytes.data(), static_cast<std::streamsize>(Bytes.size()));
}

void TINI::AssignTo(TINI& ADest) const {
  // The text is taken before ADest is cleared, so copying a store onto itself keeps it.
  const std::string Text = AssignToString();
  // Going through the text applies the parsing rules again: a line without "=" that was added
  // straight to a group's list does not reach ADest.
  ADest.Clear();
  ADest.AssignFromString(Text);
}

TINI::TValueList* TINI::FindGroup(const std::string& AGroupName) {
  TGroup* Group = FindGroupEntry(AGroupName);
  return Group ? &Group->Values : nullptr;
}

const TINI::TValueList* TINI::FindGroup(const std::string& AGroupName) const {
  const TGroup* Group = FindGroupEntry(AGroupName);
  return Group ? &Group->Values : nullptr;
}

std::string TINI::ReadValue(const std::string& AGroupName, const std::string& AValueName) const {
  const TValueList* Values = FindGroup(AGroupName);
  // A missing group, a missing name and an empty value look alike here; FindGroup can tell the
  // first case apart.
  return Values ? Values->Value(AValueName) : std::string();
}

// Const, yet it yields a modifiable group, so both FindGroup overloads can share it; the const one
// adds const again in its return type.
TINI::TGroup* TINI::FindGroupEntry(const std::string& AGroupName) const {
  const auto Entry = FGroupsByName.find(UpperCase(AGroupName));
  return Entry == FGroupsByName.end() ? nullptr : Entry->second;
}
