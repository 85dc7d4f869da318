#include "platform/files/file_identity.h"

#include <windows.h>

#include "platform/files/file_open.h"

namespace {

int64_t Hundreds(const FILETIME& ATime) {
  return static_cast<int64_t>((static_cast<uint64_t>(ATime.dwHighDateTime) << 32) | ATime.dwLowDateTime);
}

}  // namespace

bool FileIdentityOf(const TOpenedFile& AFile, TFileIdentity& AIdentity) {
  BY_HANDLE_FILE_INFORMATION Info{};
  if (!AFile || !GetFileInformationByHandle(reinterpret_cast<HANDLE>(AFile.NativeHandle()), &Info)) return false;
  AIdentity.Device = Info.dwVolumeSerialNumber;
  AIdentity.Inode = (static_cast<uint64_t>(Info.nFileIndexHigh) << 32) | Info.nFileIndexLow;
  AIdentity.Size = (static_cast<uint64_t>(Info.nFileSizeHigh) << 32) | Info.nFileSizeLow;
  AIdentity.ModifiedNs = Hundreds(Info.ftLastWriteTime) * 100;
  AIdentity.ChangedNs = Hundreds(Info.ftCreationTime) * 100;
  return true;
}

// The last write time can be set back by any program, and the creation time tells no write:
// no state of a file is told by its times alone.
bool ChangeTimeTrusted(const TOpenedFile&) { return false; }

bool FileSystemTimeNow(const std::string&, const char*, uint64_t, int64_t&) { return false; }
