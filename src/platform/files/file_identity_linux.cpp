#include "platform/files/file_identity.h"

#include <fcntl.h>
#include <linux/magic.h>
#include <sys/stat.h>
#include <sys/vfs.h>
#include <unistd.h>

#include "platform/files/file_open.h"
#include "platform/process/owned_handle.h"

namespace {

int64_t Nanoseconds(const timespec& ATime) { return static_cast<int64_t>(ATime.tv_sec) * 1000000000 + ATime.tv_nsec; }

// File systems of this machine's own disks and memory, whose times the kernel writes from
// its clock at every change. Network file systems take the times of another computer and
// may tell cached ones; FAT keeps no change time; a user-space file system tells what its
// program says.
bool IsLocalFileSystem(long AType) {
  switch (AType) {
    case EXT4_SUPER_MAGIC:  // also ext2 and ext3
    case XFS_SUPER_MAGIC:
    case BTRFS_SUPER_MAGIC:
    case TMPFS_MAGIC:
    case F2FS_SUPER_MAGIC:
    case OVERLAYFS_SUPER_MAGIC:
    case 0x2FC12FC1:  // ZFS
      return true;
    default:
      return false;
  }
}

}  // namespace

bool FileIdentityOf(const TOpenedFile& AFile, TFileIdentity& AIdentity) {
  struct stat Status {};
  if (!AFile || ::fstat(static_cast<int>(AFile.NativeHandle()), &Status) != 0) return false;
  AIdentity.Device = Status.st_dev;
  AIdentity.Inode = Status.st_ino;
  AIdentity.Size = static_cast<uint64_t>(Status.st_size);
  AIdentity.ModifiedNs = Nanoseconds(Status.st_mtim);
  AIdentity.ChangedNs = Nanoseconds(Status.st_ctim);
  return true;
}

bool ChangeTimeTrusted(const TOpenedFile& AFile) {
  struct statfs System {};
  if (!AFile || ::fstatfs(static_cast<int>(AFile.NativeHandle()), &System) != 0) return false;
  return IsLocalFileSystem(static_cast<long>(System.f_type));
}

bool FileSystemTimeNow(const std::string& AFolder, const char* AStampName, uint64_t ADevice, int64_t& ANs) {
  const std::string Path = AFolder + AStampName;
  const TOwnedDescriptor Stamp(::open(Path.c_str(), O_WRONLY | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC, 0644));
  if (!Stamp) return false;
  struct stat Status {};
  // Setting the times to now moves the change time, as every write does.
  const bool Stamped = ::futimens(Stamp.Get(), nullptr) == 0 && ::fstat(Stamp.Get(), &Status) == 0 &&
                       S_ISREG(Status.st_mode) && Status.st_dev == ADevice;
  if (Stamped) ANs = Nanoseconds(Status.st_ctim);
  return Stamped;
}
