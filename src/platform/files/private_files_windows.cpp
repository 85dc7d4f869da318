#include "platform/files/private_files.h"

#include <windows.h>
#include <sddl.h>
#include <shlobj.h>

#include <memory>

#include <aclapi.h>

#include "platform/files/system_files.h"
#include "platform/process/owned_handle.h"
#include "platform/text/wide_text.h"

namespace {

// Set by the service's run, before anything reads the folder.
bool MachineWide = false;

// The folder an environment variable names, with "ZIVAZU\" below it; empty when unset.
std::string FolderBelow(const wchar_t* AVariable) {
  wchar_t Buffer[MAX_PATH + 1];
  const DWORD Length = GetEnvironmentVariableW(AVariable, Buffer, MAX_PATH + 1);
  if (Length == 0 || Length > MAX_PATH) return {};
  std::string Dir = Utf8FromWide(std::wstring_view(Buffer, Length));
  if (Dir.back() != '\\') Dir += '\\';
  return Dir + "ZIVAZU\\";
}

std::wstring WithoutTrailingDelimiter(const std::string& ADir) {
  std::string Path = ADir;
  while (Path.size() > 3 && (Path.back() == '\\' || Path.back() == '/')) Path.pop_back();
  return WideFromUtf8(Path);
}

// Whether this process may list the folder: the machine-wide one is closed to plain users.
bool FolderReadable(const std::string& ADir) {
  const TOwnedFileHandle Folder(CreateFileW(WithoutTrailingDelimiter(ADir).c_str(), FILE_LIST_DIRECTORY,
                                            FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                            OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr));
  return static_cast<bool>(Folder);
}

// Full control for the system, the administrators and the service account (LocalService),
// passed on to every file and folder inside; nothing inherited from %ProgramData%, which
// lets every user read.
constexpr const wchar_t* MachineFolderRights = L"D:P(A;OICI;FA;;;SY)(A;OICI;FA;;;BA)(A;OICI;FA;;;LS)";

struct TLocalFree {
  void operator()(void* APointer) const { LocalFree(APointer); }
};

}  // namespace

std::string UserDataDir() { return FolderBelow(L"LOCALAPPDATA"); }

// Asked of the shell, not of the environment: a service may start without %ProgramData%.
std::string MachineDataDir() {
  wchar_t* Path = nullptr;
  std::string Dir;
  if (SUCCEEDED(SHGetKnownFolderPath(FOLDERID_ProgramData, 0, nullptr, &Path))) Dir = Utf8FromWide(Path);
  CoTaskMemFree(Path);
  if (Dir.empty()) return {};
  if (Dir.back() != '\\') Dir += '\\';
  return Dir + "ZIVAZU\\";
}

void UseMachineDataDir() { MachineWide = true; }

std::string ProgramDataDir() {
  const std::string Machine = MachineDataDir();
  if (MachineWide || (!Machine.empty() && FolderReadable(Machine))) return Machine;
  return UserDataDir();
}

bool MakeMachineDataDir() {
  const std::string Dir = MachineDataDir();
  if (Dir.empty()) return false;
  PSECURITY_DESCRIPTOR Descriptor = nullptr;
  if (!ConvertStringSecurityDescriptorToSecurityDescriptorW(MachineFolderRights, SDDL_REVISION_1, &Descriptor,
                                                            nullptr))
    return false;
  const std::unique_ptr<void, TLocalFree> Owned(Descriptor);
  const std::wstring Path = WithoutTrailingDelimiter(Dir);
  SECURITY_ATTRIBUTES Attributes{sizeof(Attributes), Descriptor, FALSE};
  if (CreateDirectoryW(Path.c_str(), &Attributes)) return true;
  if (GetLastError() != ERROR_ALREADY_EXISTS) return false;
  // A folder made before (by hand, or by an older version) is closed the same way.
  return SetFileSecurityW(Path.c_str(), DACL_SECURITY_INFORMATION | PROTECTED_DACL_SECURITY_INFORMATION,
                          Descriptor);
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
