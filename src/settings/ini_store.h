// TINI: an in-memory store of named groups of name=value lines, read from and written to
// INI-style text. Not safe for use from several threads at once.
#pragma once

#include <iosfwd>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "platform/text/param_list.h"

class TINI {
 public:
  // A group's lines; reading a value by name follows TParamList's rule (text before the
  // first "=", letter case ignored, nothing trimmed, the first match wins).
  using TValueList = TParamList;

  TINI();
  virtual ~TINI();
  TINI(const TINI&) = delete;
  TINI& operator=(const TINI&) = delete;

  // Both merge into what the store holds already.
  void AssignFromString(const std::string& AString);
  void AssignFromStrings(const std::vector<std::string>& AStrings);
  // The settings text, every line followed by CR LF; "" for an empty store.
  std::string AssignToString() const;
  // Replaces AStrings with the lines of the settings text.
  void AssignToStrings(std::vector<std::string>& AStrings) const;
  void Clear();
  // The group of that name (letter case ignored), or a new empty one appended under
  // exactly that name. The list stays owned by the store; lines may be added to it.
  TValueList& CreateGroup(const std::string& AGroupName);
  void DeleteGroup(const std::string& AGroupName);
  // Removes the first line of that name from the group, if there is one.
  void DeleteValue(const std::string& AGroupName, const std::string& AValueName);
  // True when the store holds no group, or only one whose name is empty.
  bool HaveGroups() const;
  // False for an empty name and for a file that cannot be read; the store is then unchanged.
  bool LoadFromFile(const std::string& AFileName);
  // Reads from the current position to the end; a byte-order mark selects UTF-8 or
  // UTF-16, otherwise the bytes are in the ANSI code page.
  void LoadFromStream(std::istream& AStream);
  // False for an empty name or any failure; the old file then stays as it was.
  bool SaveToFile(const std::string& AFileName) const;
  // The settings text in the ANSI code page, no byte-order mark.
  void SaveToStream(std::ostream& AStream) const;
  // Clears ADest and fills it through the settings text.
  virtual void AssignTo(TINI& ADest) const;

  // The first group whose upper-cased name equals the upper-cased AGroupName, or nullptr.
  TValueList* FindGroup(const std::string& AGroupName);
  const TValueList* FindGroup(const std::string& AGroupName) const;
  // The value of the first line named AValueName in the group; "" when either is absent.
  std::string ReadValue(const std::string& AGroupName, const std::string& AValueName) const;

 private:
  struct TGroup {
    std::string Name;  // as first written
    TValueList Values;
  };
  // Held by pointer so the lists handed out stay put while groups are added.
  std::vector<std::unique_ptr<TGroup>> FGroups;
  // Each group under its upper-cased name, so that a file of many groups is not read in
  // time that grows with their square. No two groups share an upper-cased name.
  std::unordered_map<std::string, TGroup*> FGroupsByName;

  TGroup* FindGroupEntry(const std::string& AGroupName) const;
};
