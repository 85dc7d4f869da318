#include "platform/files/private_files.h"

#include <windows.h>

#include <aclapi.h>

#include "platform/files/system_files.h"
#include "platform/text/wide_text.h"

std::string ProgramDataDir() {
  wchar_t Buffer[MAX_PATH + 1];
  const DWORD Length = GetEnvironmentVariableW(L"LOCALAPPDATA", Buffer, MAX_PATH + 1);
  if (Length == 0 || Length > MAX_PATH) return {};
  std::string Dir = Utf8FromWide(std::wstring_view(Buffer, Length));
  if (Dir.back() != '\\') Dir += '\\';
  return Dir + "ZIVAZU\\";
}

bool MakePrivateDirectories(const std::string& ADir) {
  std::string Path = ADir;
  while (Path.size() > 3 && (Path.back() == '\\' || Path.back() == '/')) Path.pop_back();
  const DWORD Attributes = GetFileAttributesW(WideFromUtf8(Path).c_str());
  if (Attributes != INVALID_FILE_ATTRIBUTES) return (Attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
  const size_t Slash = Path.find_last_of("\\/");
  if (Slash != std::string::npos && Slash > 2 && !MakePrivateDirectories(Path.substr(0, Slash))) return false;
  // A folder below the user's profile inherits the profile's rights: the user's own.
  return CreateDirectoryW(WideFromUtf8(Path).c_str(), nullptr) || GetLastError() == ERROR_ALREADY_EXISTS;
}

bool WritePrivateFile(const std::string& AFileName, std::string_view ABytes) {
  return ReplaceFileContent(AFileName, ABytes);
}

namespace {

// The groups an entry must not open a private file to, with their names in a warning.
struct TWideGroup {
  WELL_KNOWN_SID_TYPE Type;
  const char* Name;
};
constexpr TWideGroup WideGroups[] = {
    {WinWorldSid, "everyone"},
    {WinAuthenticatedUserSid, "every signed-in user"},
    {WinBuiltinUsersSid, "the local users"},
    {WinAnonymousSid, "anonymous callers"},
};

const char* WideGroupOf(PSID ASid) {
  for (const TWideGroup& Group : WideGroups) {
    BYTE Buffer[SECURITY_MAX_SID_SIZE];
    DWORD Size = sizeof Buffer;
    if (CreateWellKnownSid(Group.Type, nullptr, Buffer, &Size) && EqualSid(ASid, Buffer)) return Group.Name;
  }
  return nullptr;
}

}  // namespace

std::string WiderThanOwnerOnly(const std::string& APath) {
  PACL Dacl = nullptr;
  PSECURITY_DESCRIPTOR Descriptor = nullptr;
  std::wstring Path = WideFromUtf8(APath);
  while (Path.size() > 3 && (Path.back() == L'\\' || Path.back() == L'/')) Path.pop_back();
  if (GetNamedSecurityInfoW(Path.c_str(), SE_FILE_OBJECT, DACL_SECURITY_INFORMATION, nullptr, nullptr, &Dacl, nullptr,
                            &Descriptor) != ERROR_SUCCESS)
    return {};
  std::string Found;
  if (!Dacl) Found = "no access list, so open to everyone";
  for (DWORD I = 0; Dacl && Found.empty() && I < Dacl->AceCount; ++I) {
    void* Entry = nullptr;
    if (!GetAce(Dacl, I, &Entry)) continue;
    const auto* Header = static_cast<const ACE_HEADER*>(Entry);
    // An entry only inherited by what the folder holds does not apply to the folder itself.
    if (Header->AceType != ACCESS_ALLOWED_ACE_TYPE || (Header->AceFlags & INHERIT_ONLY_ACE)) continue;
    auto* Allowed = static_cast<ACCESS_ALLOWED_ACE*>(Entry);
    if (const char* Group = WideGroupOf(reinterpret_cast<PSID>(&Allowed->SidStart)))
      Found = std::string("open to ") + Group;
  }
  LocalFree(Descriptor);
  return Found;
}
