// The executable's version record (on Linux compiled in, standing in for a version resource;
// on Windows read from the version resource),
// and the queries that read one. The queries work on any record, so the reading
// algorithm can be run over records that lack parts.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

struct TFixedFileInfo {
  // The file version as two 32-bit halves, the more significant first: major << 16 | minor,
  // then release << 16 | build. The product version likewise.
  uint32_t FileVersionMS = 0;
  uint32_t FileVersionLS = 0;
  uint32_t ProductVersionMS = 0;
  uint32_t ProductVersionLS = 0;
};

struct TVersionTranslation {
  uint16_t Language = 0;
  uint16_t CodePage = 0;
};

struct TVersionRecord {
  std::optional<TFixedFileInfo> FixedInfo;
  std::vector<TVersionTranslation> Translations;  // empty: the record has no translation table
  // Full sub-block paths, e.g. "\StringFileInfo\040504E2\FileDescription", to their texts.
  std::map<std::string, std::string> Strings;
};

// The executable's own record.
const TVersionRecord& ExecutableVersionRecord();

// Sub-block "\": the fixed information, or nullptr.
const TFixedFileInfo* VerQueryFixedInfo(const TVersionRecord& ARecord);
// Sub-block "\VarFileInfo\Translation": the translation table, or nullptr when there is none.
const std::vector<TVersionTranslation>* VerQueryTranslations(const TVersionRecord& ARecord);
// A string sub-block such as "\StringFileInfo\040504E2\Comments", matched without regard
// to letter case; nullptr when absent.
const std::string* VerQueryString(const TVersionRecord& ARecord, std::string_view ASubBlock);
