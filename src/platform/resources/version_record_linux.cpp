/*
 * Builds the version record from constants on the first request and hands out that same object
 * afterwards.
 */
#include "platform/resources/version_record.h"

namespace {

TVersionRecord MakeExecutableRecord() {
  TVersionRecord Record;
  // Each half packs two 16-bit numbers: 0 and 1002 in the second make the file version 1.0.0.1002.
  // The FileVersion text below repeats it, so change both together.
  Record.FixedInfo = TFixedFileInfo{(1u << 16) | 0u, (0u << 16) | 1002u, (1u << 16) | 0u, 0u};
  Record.Translations = {{0x0405, 0x04E2}};  // Czech, code page 1250
  // The translation above in hexadecimal, language then code page; a path built from that
  // translation finds the strings only while the two agree.
  const std::string Prefix = "\\StringFileInfo\\040504E2\\";
  const std::pair<const char*, const char*> Values[] = {
      {"CompanyName", "ZIVAZU team"},
      {"FileDescription", "Brennor Web Server"},
      {"FileVersion", "1.0.0.1002"},
      {"InternalName", "ZIVAZU"},
      {"LegalCopyright", "Copyright © 2026 ZIVAZU team"},
      {"LegalTrademarks", "ZIVAZU is a name of the ZIVAZU team"},
      {"OriginalFilename", "ZIVAZU"},
      {"ProductName", "Brennor Web Server"},
      {"ProductVersion", "1.0"},
      {"Comments", "Speciální webový server k programu Brennor"},
  };
  for (const auto& [Key, Value] : Values) Record.Strings[Prefix + Key] = Value;
  return Record;
}

}  // namespace

const TVersionRecord& ExecutableVersionRecord() {
  static const TVersionRecord Record = MakeExecutableRecord();
  return Record;
}
