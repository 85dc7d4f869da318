// Files opened for reading on Windows: shared, so the calculation program can rewrite its
// files meanwhile. Below a root, the file is opened and then asked for its final path (every
// link and junction resolved), which must lie below the root's own final path.
#include "platform/files/file_open.h"
#include "platform/files/file_open_testing.h"

#include <windows.h>

#include <filesystem>
#include <utility>
#include <vector>

#include "platform/text/wide_text.h"

namespace {

constexpr DWORD ShareAll = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;

HANDLE OpenForReading(const std::wstring& APath, DWORD AFlags) {
  return CreateFileW(APath.c_str(), GENERIC_READ, ShareAll, nullptr, OPEN_EXISTING, AFlags, nullptr);
}

std::wstring FinalPath(HANDLE AHandle) {
  std::vector<wchar_t> Buffer(32768);
  const DWORD Length = GetFinalPathNameByHandleW(AHandle, Buffer.data(), static_cast<DWORD>(Buffer.size()),
                                                 FILE_NAME_NORMALIZED | VOLUME_NAME_DOS);
  if (Length == 0 || Length >= Buffer.size()) return {};
  return std::wstring(Buffer.data(), Length);
}

// The handle when it names a regular disk file, with its size and the time of its last
// change (100 ns units); otherwise it is closed.
HANDLE RegularOnly(HANDLE AHandle, uint64_t& ASize, int64_t& AModified) {
  if (AHandle == INVALID_HANDLE_VALUE) return AHandle;
  BY_HANDLE_FILE_INFORMATION Info{};
  LARGE_INTEGER Size{};
  if (GetFileType(AHandle) != FILE_TYPE_DISK || !GetFileInformationByHandle(AHandle, &Info) ||
      (Info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) || !GetFileSizeEx(AHandle, &Size)) {
    CloseHandle(AHandle);
    return INVALID_HANDLE_VALUE;
  }
  ASize = static_cast<uint64_t>(Size.QuadPart);
  AModified = static_cast<int64_t>((static_cast<uint64_t>(Info.ftLastWriteTime.dwHighDateTime) << 32) |
                                   Info.ftLastWriteTime.dwLowDateTime);
  return AHandle;
}

// A relative path that names no drive, no stream (":") and does not start at a root.
bool PlainRelative(const std::string& ARelative) {
  return ARelative.find(':') == std::string::npos && (ARelative.empty() || (ARelative.front() != '/' && ARelative.front() != '\\'));
}

}  // namespace

TOpenedFile::~TOpenedFile() {
  if (FHandle != NoHandle && !FOwner) CloseHandle(reinterpret_cast<HANDLE>(FHandle));
}

TOpenedFile::TOpenedFile(TOpenedFile&& AOther) noexcept
    : FHandle(std::exchange(AOther.FHandle, NoHandle)),
      FSize(std::exchange(AOther.FSize, 0)),
      FModified(std::exchange(AOther.FModified, 0)),
      FIdentity(std::exchange(AOther.FIdentity, {})),
      FOwner(std::move(AOther.FOwner)) {}

TOpenedFile& TOpenedFile::operator=(TOpenedFile&& AOther) noexcept {
  if (this != &AOther) {
    if (FHandle != NoHandle && !FOwner) CloseHandle(reinterpret_cast<HANDLE>(FHandle));
    FHandle = std::exchange(AOther.FHandle, NoHandle);
    FSize = std::exchange(AOther.FSize, 0);
    FModified = std::exchange(AOther.FModified, 0);
    FIdentity = std::exchange(AOther.FIdentity, {});
    FOwner = std::move(AOther.FOwner);
  }
  return *this;
}

int64_t TOpenedFile::ReadAt(uint64_t AOffset, char* ABuffer, size_t ACapacity) const {
  if (FHandle == NoHandle) return -1;
  OVERLAPPED Position{};
  Position.Offset = static_cast<DWORD>(AOffset);
  Position.OffsetHigh = static_cast<DWORD>(AOffset >> 32);
  const DWORD Wanted = ACapacity > (1u << 30) ? (1u << 30) : static_cast<DWORD>(ACapacity);
  DWORD Count = 0;
  if (ReadFile(reinterpret_cast<HANDLE>(FHandle), ABuffer, Wanted, &Count, &Position)) return Count;
  return GetLastError() == ERROR_HANDLE_EOF ? 0 : -1;
}

TOpenedFile OpenFileBeneath(const std::string& ARoot, const std::string& ARelative) {
  if (ARoot.empty() || ARoot.find('\0') != std::string::npos || ARelative.find('\0') != std::string::npos ||
      !PlainRelative(ARelative)) {
    return TOpenedFile();
  }
  const HANDLE Root = OpenForReading(WideFromUtf8(ARoot), FILE_FLAG_BACKUP_SEMANTICS);
  if (Root == INVALID_HANDLE_VALUE) return TOpenedFile();
  std::wstring RootPath = FinalPath(Root);
  CloseHandle(Root);
  if (RootPath.empty()) return TOpenedFile();
  if (RootPath.back() != L'\\') RootPath += L'\\';
  // A path after "\\?\" (as final paths are written) is taken literally: its "." and ".."
  // segments are resolved here, as Windows resolves them in any other path.
  const std::filesystem::path Normal = std::filesystem::path(WideFromUtf8(ARelative)).lexically_normal();
  if (Normal.empty() || *Normal.begin() == L"..") return TOpenedFile();
  const std::wstring Relative = Normal.wstring();
  uint64_t Size = 0;
  int64_t Modified = 0;
  const HANDLE File = RegularOnly(OpenForReading(RootPath + Relative, FILE_ATTRIBUTE_NORMAL), Size, Modified);
  if (File == INVALID_HANDLE_VALUE) return TOpenedFile();
  const std::wstring Opened = FinalPath(File);
  if (Opened.size() <= RootPath.size() || CompareStringOrdinal(Opened.data(), static_cast<int>(RootPath.size()),
                                                               RootPath.data(), static_cast<int>(RootPath.size()),
                                                               TRUE) != CSTR_EQUAL) {
    CloseHandle(File);
    return TOpenedFile();
  }
  return TOpenedFile(reinterpret_cast<intptr_t>(File), Size, Modified);
}

void CloseKeptFiles() {}

TOpenedFile OpenRegularFile(const std::string& APath) {
  if (APath.find('\0') != std::string::npos) return TOpenedFile();
  uint64_t Size = 0;
  int64_t Modified = 0;
  const HANDLE File = RegularOnly(OpenForReading(WideFromUtf8(APath), FILE_ATTRIBUTE_NORMAL), Size, Modified);
  return File == INVALID_HANDLE_VALUE ? TOpenedFile() : TOpenedFile(reinterpret_cast<intptr_t>(File), Size, Modified);
}
