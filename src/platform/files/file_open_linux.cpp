#include "platform/files/file_open.h"
#include "platform/files/file_open_testing.h"

#include <fcntl.h>
#include <linux/openat2.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cerrno>
#include <climits>
#include <cstring>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/process/owned_handle.h"

namespace {

// Non-blocking, so that a named pipe cannot hold the caller in open(); no controlling
// terminal from a terminal device; never inherited by a child process.
constexpr int ReadFlags = O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC;

// Kernels before 5.6 have no openat2; the answer is the same for the whole run.
std::atomic<bool> KernelResolvesBeneath{true};

// openat2 with RESOLVE_BENEATH: the kernel refuses every step out of the folder ADirFd,
// whether by "..", an absolute path or a symbolic link. -1 with errno ENOSYS when the
// kernel has no openat2.
int OpenBeneathByKernel(int ADirFd, const std::string& ARelative) {
  open_how How{};
  How.flags = ReadFlags;
  How.resolve = RESOLVE_BENEATH | RESOLVE_NO_MAGICLINKS;
  // A rename anywhere on the system while ".." is resolved makes the kernel give up that
  // resolution with EAGAIN, as it cannot tell it from an escape; the files are renamed over
  // often, so the call is repeated. After many refusals in a row EAGAIN stays the answer.
  constexpr int MaxRefusals = 64;
  for (int Refusals = 0;;) {
    const long Fd = ::syscall(SYS_openat2, ADirFd, ARelative.c_str(), &How, sizeof How);
    if (Fd >= 0) return static_cast<int>(Fd);
    if (errno == EAGAIN && ++Refusals < MaxRefusals) continue;
    if (errno != EINTR) return -1;
  }
}

std::string RealPath(const std::string& APath) {
  const std::unique_ptr<char, decltype(&std::free)> Resolved(::realpath(APath.c_str(), nullptr), &std::free);
  return Resolved ? std::string(Resolved.get()) : std::string();
}

// Where the kernel resolves no paths beneath a folder: open the path, then ask which file
// was opened and accept it only when its real path lies below the root's.
int OpenBeneathByRealPath(const std::string& ARoot, const std::string& ARelative) {
  if (!ARelative.empty() && ARelative.front() == '/') return -1;
  std::string Root = RealPath(ARoot);
  if (Root.empty()) return -1;
  if (Root.back() != '/') Root += '/';
  TOwnedDescriptor File(::open((Root + ARelative).c_str(), ReadFlags));
  if (File.Get() < 0) return -1;
  char Opened[PATH_MAX + 1];
  const ssize_t Length =
      ::readlink(("/proc/self/fd/" + std::to_string(File.Get())).c_str(), Opened, sizeof Opened - 1);
  if (Length <= 0 || static_cast<size_t>(Length) <= Root.size()) return -1;
  if (std::string_view(Opened, static_cast<size_t>(Length)).substr(0, Root.size()) != Root) return -1;
  return File.Release();
}

}  // namespace

int OpenBeneathWithoutKernelSupport(const std::string& ARoot, const std::string& ARelative) {
  return OpenBeneathByRealPath(ARoot, ARelative);
}

TOpenedFile::~TOpenedFile() {
  if (FHandle != NoHandle && !FOwner) ::close(static_cast<int>(FHandle));
}

TOpenedFile::TOpenedFile(TOpenedFile&& AOther) noexcept
    : FHandle(std::exchange(AOther.FHandle, NoHandle)),
      FSize(std::exchange(AOther.FSize, 0)),
      FModified(std::exchange(AOther.FModified, 0)),
      FIdentity(std::exchange(AOther.FIdentity, {})),
      FOwner(std::move(AOther.FOwner)) {}

TOpenedFile& TOpenedFile::operator=(TOpenedFile&& AOther) noexcept {
  if (this != &AOther) {
    if (FHandle != NoHandle && !FOwner) ::close(static_cast<int>(FHandle));
    FHandle = std::exchange(AOther.FHandle, NoHandle);
    FSize = std::exchange(AOther.FSize, 0);
    FModified = std::exchange(AOther.FModified, 0);
    FIdentity = std::exchange(AOther.FIdentity, {});
    FOwner = std::move(AOther.FOwner);
  }
  return *this;
}

int64_t TOpenedFile::ReadAt(uint64_t AOffset, char* ABuffer, size_t ACapacity) const {
  if (FHandle == NoHandle || AOffset > static_cast<uint64_t>(LLONG_MAX)) return -1;
  for (;;) {
    const ssize_t Count = ::pread(static_cast<int>(FHandle), ABuffer, ACapacity, static_cast<off_t>(AOffset));
    if (Count >= 0) return Count;
    if (errno != EINTR) return -1;
  }
}

namespace {

int64_t ModifiedNanoseconds(const struct stat& AStatus) {
  return static_cast<int64_t>(AStatus.st_mtim.tv_sec) * 1000000000 + AStatus.st_mtim.tv_nsec;
}

// The descriptor when it names a regular file, with the file's status; otherwise it is
// closed and the answer is -1.
int RegularOnly(int AFd, struct stat& AStatus) {
  TOwnedDescriptor File(AFd);
  if (File.Get() < 0 || ::fstat(File.Get(), &AStatus) != 0 || !S_ISREG(AStatus.st_mode)) return -1;
  return File.Release();
}

int RegularOnly(int AFd, uint64_t& ASize, int64_t& AModified) {
  struct stat Status {};
  const int Fd = RegularOnly(AFd, Status);
  ASize = static_cast<uint64_t>(Status.st_size);
  AModified = ModifiedNanoseconds(Status);
  return Fd;
}

}  // namespace

namespace {

// A file below a root may be kept open between calls, so that serving it again costs one
// look at each component of its path (fstatat) instead of openat2, fstat and close. Each
// component is looked at without following a link: every folder must be a folder, and the
// last component the kept file itself (device and inode) with the change time it had when
// it was opened. So a kept file is handed out again only while its path leads to it without
// any link, and while its permissions, owner and links are as they were at the open (each
// of them moves the change time, as every write does): a link swapped in anywhere on the
// path, a file renamed over or removed, a folder replaced, and any change to the file make
// the path opened anew below its root, as every file was before. The size and times are
// those of the call. Only paths of at most MaxKeptDepth names without ".", ".." or empty
// ones are kept, and a file whose path holds a link never is.
constexpr int MaxKeptDepth = 4;

bool KeepablePath(std::string_view ARelative) {
  if (ARelative.empty() || ARelative.size() >= PATH_MAX) return false;
  int Depth = 0;
  for (size_t Start = 0;;) {
    const size_t End = std::min(ARelative.find('/', Start), ARelative.size());
    const std::string_view Name = ARelative.substr(Start, End - Start);
    if (Name.empty() || Name == "." || Name == ".." || ++Depth > MaxKeptDepth) return false;
    if (End == ARelative.size()) return true;
    Start = End + 1;
  }
}

// Looks at each component of ARelative below the folder ADirFd without following a link:
// true when each one but the last is a folder and the last a regular file, whose status
// AFinal then holds.
bool ReachedWithoutLinks(int ADirFd, const std::string& ARelative, struct stat& AFinal) {
  char Path[PATH_MAX];
  std::memcpy(Path, ARelative.c_str(), ARelative.size() + 1);
  for (size_t I = 0;; ++I) {
    const char Separator = Path[I];
    if (Separator != '/' && Separator != '\0') continue;
    Path[I] = '\0';
    if (::fstatat(ADirFd, Path, &AFinal, AT_SYMLINK_NOFOLLOW) != 0) return false;
    if (Separator == '\0') return S_ISREG(AFinal.st_mode);
    if (!S_ISDIR(AFinal.st_mode)) return false;
    Path[I] = '/';
  }
}

bool SameFileUnchanged(const struct stat& AThen, const struct stat& ANow) {
  return AThen.st_dev == ANow.st_dev && AThen.st_ino == ANow.st_ino && AThen.st_ctim.tv_sec == ANow.st_ctim.tv_sec &&
         AThen.st_ctim.tv_nsec == ANow.st_ctim.tv_nsec;
}

using TSharedDescriptor = std::shared_ptr<const TOwnedDescriptor>;

// The root folders held open between files, so that a file below a root costs one call to
// open instead of three. A handle serves for RootHandleLife after it was taken, then the
// root's path is opened again: a root folder replaced, moved or removed while the server
// runs is followed within that time. A file that is not found is looked for again below a
// root opened anew, so a missing file is never the answer of a folder that has gone. With
// each root's handle go the files kept open below it (see above), closed when the handle
// is taken anew: a removed file is not held for long.
class TRootHandles {
 public:
  static constexpr std::chrono::milliseconds RootHandleLife{100};
  using THandle = TSharedDescriptor;  // kept while a thread opens below it

  // A file kept open, with its status when it was opened.
  struct TKept {
    TSharedDescriptor File;  // none: nothing kept
    struct stat Opened {};
  };

  // The root's handle, none when it cannot be opened. AFresh: taken just now.
  THandle Get(const std::string& ARoot, bool& AFresh) {
    const TClock::time_point Now = TClock::now();
    {
      std::lock_guard Lock(FMutex);
      if (const TEntry* Entry = Find(ARoot); Entry != nullptr && Now - Entry->Taken < RootHandleLife) {
        AFresh = false;
        return Entry->Handle;
      }
    }
    AFresh = true;
    return Renew(ARoot);
  }

  THandle Renew(const std::string& ARoot) {
    // The root itself is the folder that was configured, wherever a link on its path leads.
    auto Handle = std::make_shared<const TOwnedDescriptor>(OpenFreeingKeptFiles([&] {
      return ::open(ARoot.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
    }));
    if (Handle->Get() < 0) Handle.reset();
    std::vector<TKeptFile> Closing;  // closed after the lock is let go
    std::lock_guard Lock(FMutex);
    if (TEntry* Entry = Find(ARoot)) {
      Closing.swap(Entry->Kept);
      if (Handle) {
        Entry->Handle = Handle;
        Entry->Taken = TClock::now();
      } else {
        FEntries.erase(FEntries.begin() + (Entry - FEntries.data()));
      }
    } else if (Handle) {
      if (FEntries.size() == MaxRoots) FEntries.erase(FEntries.begin());
      FEntries.push_back({ARoot, Handle, TClock::now(), {}});
    }
    return Handle;
  }

  // The file kept for ARelative below the root whose handle is ARootHandle.
  TKept FindKept(const std::string& ARoot, const THandle& ARootHandle, const std::string& ARelative) {
    std::lock_guard Lock(FMutex);
    const TEntry* Entry = Find(ARoot);
    if (Entry == nullptr || Entry->Handle != ARootHandle) return {};
    for (const TKeptFile& Kept : Entry->Kept) {
      if (Kept.Relative == ARelative) return Kept.Kept;
    }
    return {};
  }

  // Keeps AFile, opened below the root whose handle is ARootHandle, for ARelative; none
  // forgets what was kept for it.
  void Keep(const std::string& ARoot, const THandle& ARootHandle, const std::string& ARelative, TKept AFile) {
    TKept Replaced;  // closed after the lock is let go
    std::lock_guard Lock(FMutex);
    TEntry* Entry = Find(ARoot);
    if (Entry == nullptr || Entry->Handle != ARootHandle) return;
    auto& Kept = Entry->Kept;
    for (size_t I = 0; I < Kept.size(); ++I) {
      if (Kept[I].Relative != ARelative) continue;
      Replaced = std::move(Kept[I].Kept);
      Kept.erase(Kept.begin() + static_cast<std::ptrdiff_t>(I));
      break;
    }
    if (!AFile.File) return;
    if (Kept.size() == MaxKeptPerRoot) Kept.erase(Kept.begin());  // the one kept longest
    Kept.push_back({ARelative, std::move(AFile)});
  }

  void CloseKept() {
    std::vector<std::vector<TKeptFile>> Closing;  // closed after the lock is let go
    std::lock_guard Lock(FMutex);
    for (TEntry& Entry : FEntries) Closing.push_back(std::move(Entry.Kept));
  }

  // AOpen's descriptor; when the process has none free, AOpen again once the kept files
  // are closed.
  template <class TOpen>
  int OpenFreeingKeptFiles(TOpen AOpen) {
    const int Fd = AOpen();
    if (Fd >= 0 || (errno != EMFILE && errno != ENFILE)) return Fd;
    CloseKept();
    return AOpen();
  }

 private:
  using TClock = std::chrono::steady_clock;
  struct TKeptFile {
    std::string Relative;
    TKept Kept;
  };
  struct TEntry {
    std::string Root;
    THandle Handle;
    TClock::time_point Taken;
    std::vector<TKeptFile> Kept;
  };
  static constexpr size_t MaxRoots = 4;  // the web root and the data folder, and a few more
  static constexpr size_t MaxKeptPerRoot = 32;

  TEntry* Find(const std::string& ARoot) {
    for (TEntry& Entry : FEntries) {
      if (Entry.Root == ARoot) return &Entry;
    }
    return nullptr;
  }

  std::mutex FMutex;
  std::vector<TEntry> FEntries;
};

// Never destroyed: a request still running while the process exits may open a file.
TRootHandles& RootHandles() {
  static TRootHandles* const Handles = new TRootHandles;
  return *Handles;
}

}  // namespace

TOpenedFile OpenFileBeneath(const std::string& ARoot, const std::string& ARelative) {
  if (ARoot.empty() || ARoot.find('\0') != std::string::npos || ARelative.find('\0') != std::string::npos) {
    return TOpenedFile();
  }
  struct stat Status {};
  auto Opened = [&Status](int AFd, std::shared_ptr<const void> AOwner = nullptr) {
    TOpenedFile File(AFd, static_cast<uint64_t>(Status.st_size), ModifiedNanoseconds(Status), std::move(AOwner));
    File.FIdentity = {static_cast<uint64_t>(Status.st_dev), static_cast<uint64_t>(Status.st_ino),
                      static_cast<uint64_t>(Status.st_size), ModifiedNanoseconds(Status),
                      static_cast<int64_t>(Status.st_ctim.tv_sec) * 1000000000 + Status.st_ctim.tv_nsec};
    return File;
  };
  if (!KernelResolvesBeneath.load(std::memory_order_relaxed)) {
    const int Fd = RegularOnly(OpenBeneathByRealPath(ARoot, ARelative), Status);
    return Fd < 0 ? TOpenedFile() : Opened(Fd);
  }
  bool Fresh = false;
  TRootHandles::THandle Root = RootHandles().Get(ARoot, Fresh);
  if (!Root) return TOpenedFile();
  const bool Keepable = KeepablePath(ARelative);
  if (Keepable) {
    if (TRootHandles::TKept Kept = RootHandles().FindKept(ARoot, Root, ARelative); Kept.File) {
      if (ReachedWithoutLinks(Root->Get(), ARelative, Status) && SameFileUnchanged(Kept.Opened, Status)) {
        const int Fd = Kept.File->Get();
        return Opened(Fd, std::move(Kept.File));
      }
      RootHandles().Keep(ARoot, Root, ARelative, {});
    }
  }
  auto OpenBelowRoot = [&] {
    return RootHandles().OpenFreeingKeptFiles([&] { return OpenBeneathByKernel(Root->Get(), ARelative); });
  };
  int Fd = OpenBelowRoot();
  if (Fd < 0 && errno != ENOSYS && !Fresh) {
    Root = RootHandles().Renew(ARoot);
    if (!Root) return TOpenedFile();
    Fd = OpenBelowRoot();
  }
  if (Fd < 0 && errno == ENOSYS) {
    KernelResolvesBeneath.store(false, std::memory_order_relaxed);
    Fd = OpenBeneathByRealPath(ARoot, ARelative);
  } else if (Fd < 0 && errno == EAGAIN) {
    // Still refused for renames elsewhere: the real path of the opened file decides instead.
    Fd = OpenBeneathByRealPath(ARoot, ARelative);
  }
  Fd = RegularOnly(Fd, Status);
  if (Fd < 0) return TOpenedFile();
  struct stat Reached {};
  if (Keepable && KernelResolvesBeneath.load(std::memory_order_relaxed) &&
      ReachedWithoutLinks(Root->Get(), ARelative, Reached) && SameFileUnchanged(Status, Reached)) {
    auto Kept = std::make_shared<const TOwnedDescriptor>(Fd);
    RootHandles().Keep(ARoot, Root, ARelative, {Kept, Status});
    return Opened(Fd, std::move(Kept));
  }
  return Opened(Fd);
}

void CloseKeptFiles() { RootHandles().CloseKept(); }

TOpenedFile OpenRegularFile(const std::string& APath) {
  if (APath.find('\0') != std::string::npos) return TOpenedFile();
  uint64_t Size = 0;
  int64_t Modified = 0;
  const int Fd = RegularOnly(::open(APath.c_str(), ReadFlags), Size, Modified);
  return Fd < 0 ? TOpenedFile() : TOpenedFile(Fd, Size, Modified);
}
