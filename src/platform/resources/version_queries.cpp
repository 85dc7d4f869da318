// The queries over a version record, the same on every system; only the executable's own
// record is made differently (version_record_linux.cpp, version_record_windows.cpp).
#include "platform/resources/version_record.h"

#include "platform/text/unicode_text.h"

const TFixedFileInfo* VerQueryFixedInfo(const TVersionRecord& ARecord) {
  return ARecord.FixedInfo ? &*ARecord.FixedInfo : nullptr;
}

const std::vector<TVersionTranslation>* VerQueryTranslations(const TVersionRecord& ARecord) {
  return ARecord.Translations.empty() ? nullptr : &ARecord.Translations;
}

const std::string* VerQueryString(const TVersionRecord& ARecord, std::string_view ASubBlock) {
  for (const auto& [Key, Value] : ARecord.Strings) {
    if (SameText(Key, ASubBlock)) return &Value;
  }
  return nullptr;
}
