// What reading the settings found, told to the operator: the files read, each value that
// fell back to its default and why, and lines the store passes over in silence although
// they were probably meant to set something (a misspelt group, spaces around "=").
// Collecting notes never changes a value the settings give.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/text/unicode_text.h"

struct TSettingsNote {
  bool Warning = false;  // false: for information
  std::string Text;
};

struct TSettingsReport {
  std::vector<TSettingsNote> Notes;  // in the order found
  // Where each directory came from, such as "default" or "zivazu.ini [Server] XMLDataDir".
  std::string WWWRootDirSource, XMLDataDirSource;

  void Inform(std::string AText) { Notes.push_back({false, std::move(AText)}); }
  void Warn(std::string AText) { Notes.push_back({true, std::move(AText)}); }
};

// What a settings file is expected to hold.
struct TSettingsFileRules {
  std::string FileName;                 // as the notes name the file
  std::vector<std::string> ReadGroups;  // the groups read (letter case ignored)
  std::vector<std::string> Keys;        // the keys read in them
  // Names a misspelt group is recognised by (close to one of these, not equal).
  std::vector<std::string> GroupsToMatch;
  bool OtherGroupsUnused = false;        // every other group is named as unused
  bool OtherKeysUnused = false;          // every other key of a read group is named as unused
  // Read groups whose keys are the operator's own (station numbers): their lines are
  // checked by whoever reads the group.
  std::vector<std::string> OpenKeyGroups;
  std::vector<std::string> NumericKeys;  // keys whose value may start with spaces
};

// Notes on the lines of a settings file (its decoded text split into lines, as the store
// reads it): lines of a read group without "=", keys written with spaces around "=", values
// starting with a blank, a key given twice, lines before any group, unused groups and keys.
// At most MaxLineNotesPerFile of them, then one that counts the rest.
constexpr int MaxLineNotesPerFile = 20;
void CheckSettingsLines(const std::vector<std::string>& ALines, const TSettingsFileRules& ARules,
                        TSettingsReport& AReport);

// Notes on what a settings file holds beyond the text the store reads: bytes past the part
// read (ABytes, of a file of AFileSize bytes), text after a NUL character (which ends the
// settings text), and a file that looks like UTF-16 but lacks the byte-order mark that
// would have it read as such. AText is ABytes decoded as the store decodes them.
void CheckSettingsText(std::string_view ABytes, uint64_t AFileSize, const TDecodedText& AText,
                       const TSettingsFileRules& ARules, TSettingsReport& AReport);

// Whether two names differ, ignoring letter case, by at most two letters inserted, removed
// or changed, without being equal: "Comon" is close to "Common".
bool IsNearMiss(const std::string& AName, const std::string& AWanted);
