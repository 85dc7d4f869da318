// The executable's version record, read from its version resource (zivazu.rc) with
// GetFileVersionInfoW and VerQueryValueW. The resource cannot list its string keys, so the
// record holds those of the keys below that each translation has.
#include "platform/resources/version_record.h"

#include <windows.h>

#include <cstdio>
#include <vector>

#include "platform/process/system_info.h"
#include "platform/text/wide_text.h"

namespace {

constexpr const char* KnownKeys[] = {
    "Comments",     "CompanyName",      "CompanyWeb",       "FileDescription", "FileVersion",
    "InternalName", "LegalCopyright",   "LegalTrademarks",  "OriginalFilename", "PrivateBuild",
    "ProductName",  "ProductVersion",   "ProductWeb",       "SpecialBuild",
};

// The sub-block's bytes, or nullptr; ALength in the unit of the sub-block (characters for
// strings, bytes otherwise).
const void* QueryValue(const std::vector<char>& ABlock, const std::string& ASubBlock, UINT& ALength) {
  void* Value = nullptr;
  ALength = 0;
  if (!VerQueryValueW(ABlock.data(), WideFromUtf8(ASubBlock).c_str(), &Value, &ALength)) return nullptr;
  return Value;
}

std::string CodeOf(const TVersionTranslation& ATranslation) {
  char Buffer[16];
  std::snprintf(Buffer, sizeof(Buffer), "%04X%04X", ATranslation.Language, ATranslation.CodePage);
  return Buffer;
}

TVersionRecord ReadExecutableRecord() {
  TVersionRecord Record;
  const std::wstring ExeName = WideFromUtf8(GetExecutablePath());
  DWORD Handle = 0;
  const DWORD Size = GetFileVersionInfoSizeW(ExeName.c_str(), &Handle);
  if (Size == 0) return Record;
  std::vector<char> Block(Size);
  if (!GetFileVersionInfoW(ExeName.c_str(), 0, Size, Block.data())) return Record;

  UINT Length = 0;
  if (const auto* Fixed = static_cast<const VS_FIXEDFILEINFO*>(QueryValue(Block, "\\", Length));
      Fixed && Length >= sizeof(VS_FIXEDFILEINFO)) {
    Record.FixedInfo = TFixedFileInfo{Fixed->dwFileVersionMS, Fixed->dwFileVersionLS, Fixed->dwProductVersionMS,
                                      Fixed->dwProductVersionLS};
  }
  if (const auto* Words = static_cast<const WORD*>(QueryValue(Block, "\\VarFileInfo\\Translation", Length))) {
    for (UINT I = 0; I + 1 < Length / sizeof(WORD); I += 2) Record.Translations.push_back({Words[I], Words[I + 1]});
  }
  for (const TVersionTranslation& Translation : Record.Translations) {
    const std::string Prefix = "\\StringFileInfo\\" + CodeOf(Translation) + "\\";
    for (const char* Key : KnownKeys) {
      const auto* Text = static_cast<const wchar_t*>(QueryValue(Block, Prefix + Key, Length));
      // The length counts the terminating zero, when the resource stores one.
      if (Text) Record.Strings[Prefix + Key] = Utf8FromWide(std::wstring_view(Text, Length).substr(0, wcsnlen(Text, Length)));
    }
  }
  return Record;
}

}  // namespace

const TVersionRecord& ExecutableVersionRecord() {
  static const TVersionRecord Record = ReadExecutableRecord();
  return Record;
}
