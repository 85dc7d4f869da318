#include "platform/files/file_open.h"

#include <fcntl.h>
#include <linux/openat2.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cerrno>
#include <climits>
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

// Used by the tests of the fall-back where the kernel has openat2.
int OpenBeneathWithoutKernelSupport(const std::string& ARoot, const std::string& ARelative) {
  return OpenBeneathByRealPath(ARoot, ARelative);
}

TOpenedFile::~TOpenedFile() {
  if (FHandle != NoHandle) ::close(static_cast<int>(FHandle));
}

TOpenedFile::TOpenedFile(TOpenedFile&& AOther) noexcept
    : FHandle(std::exchange(AOther.FHandle, NoHandle)),
      FSize(std::exchange(AOther.FSize, 0)),
      FModified(std::exchange(AOther.FModified, 0)) {}

TOpenedFile& TOpenedFile::operator=(TOpenedFile&& AOther) noexcept {
  if (this != &AOther) {
    if (FHandle != NoHandle) ::close(static_cast<int>(FHandle));
    FHandle = std::exchange(AOther.FHandle, NoHandle);
    FSize = std::exchange(AOther.FSize, 0);
    FModified = std::exchange(AOther.FModified, 0);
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

// The descriptor when it names a regular file, with the file's size and time of its last
// change (nanoseconds); otherwise it is closed and the answer is -1.
int RegularOnly(int AFd, uint64_t& ASize, int64_t& AModified) {
  TOwnedDescriptor File(AFd);
  struct stat Status {};
  if (File.Get() < 0 || ::fstat(File.Get(), &Status) != 0 || !S_ISREG(Status.st_mode)) return -1;
  ASize = static_cast<uint64_t>(Status.st_size);
  AModified = static_cast<int64_t>(Status.st_mtim.tv_sec) * 1000000000 + Status.st_mtim.tv_nsec;
  return File.Release();
}

}  // namespace

namespace {

// The root folders held open between files, so that a file below a root costs one call to
// open instead of three. A handle serves for RootHandleLife after it was taken, then the
// root's path is opened again: a root folder replaced, moved or removed while the server
// runs is followed within that time. A file that is not found is looked for again below a
// root opened anew, so a missing file is never the answer of a folder that has gone. Only
// the folders are held, one handle a root; every file is opened and read anew.
class TRootHandles {
 public:
  static constexpr std::chrono::milliseconds RootHandleLife{100};
  using THandle = std::shared_ptr<const TOwnedDescriptor>;  // kept while a thread opens below it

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
    auto Handle = std::make_shared<const TOwnedDescriptor>(::open(ARoot.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
    if (Handle->Get() < 0) Handle.reset();
    std::lock_guard Lock(FMutex);
    if (TEntry* Entry = Find(ARoot)) {
      if (Handle) {
        Entry->Handle = Handle;
        Entry->Taken = TClock::now();
      } else {
        FEntries.erase(FEntries.begin() + (Entry - FEntries.data()));
      }
    } else if (Handle) {
      if (FEntries.size() == MaxRoots) FEntries.erase(FEntries.begin());
      FEntries.push_back({ARoot, Handle, TClock::now()});
    }
    return Handle;
  }

 private:
  using TClock = std::chrono::steady_clock;
  struct TEntry {
    std::string Root;
    THandle Handle;
    TClock::time_point Taken;
  };
  static constexpr size_t MaxRoots = 4;  // the web root and the data folder, and a few more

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
  int Fd = -1;
  if (KernelResolvesBeneath.load(std::memory_order_relaxed)) {
    bool Fresh = false;
    TRootHandles::THandle Root = RootHandles().Get(ARoot, Fresh);
    if (!Root) return TOpenedFile();
    Fd = OpenBeneathByKernel(Root->Get(), ARelative);
    if (Fd < 0 && errno != ENOSYS && !Fresh) {
      Root = RootHandles().Renew(ARoot);
      if (!Root) return TOpenedFile();
      Fd = OpenBeneathByKernel(Root->Get(), ARelative);
    }
    if (Fd < 0 && errno == ENOSYS) KernelResolvesBeneath.store(false, std::memory_order_relaxed);
    // Still refused for renames elsewhere: the real path of the opened file decides instead.
    if (Fd < 0 && errno == EAGAIN) Fd = OpenBeneathByRealPath(ARoot, ARelative);
  }
  if (!KernelResolvesBeneath.load(std::memory_order_relaxed)) Fd = OpenBeneathByRealPath(ARoot, ARelative);
  uint64_t Size = 0;
  int64_t Modified = 0;
  Fd = RegularOnly(Fd, Size, Modified);
  return Fd < 0 ? TOpenedFile() : TOpenedFile(Fd, Size, Modified);
}

TOpenedFile OpenRegularFile(const std::string& APath) {
  if (APath.find('\0') != std::string::npos) return TOpenedFile();
  uint64_t Size = 0;
  int64_t Modified = 0;
  const int Fd = RegularOnly(::open(APath.c_str(), ReadFlags), Size, Modified);
  return Fd < 0 ? TOpenedFile() : TOpenedFile(Fd, Size, Modified);
}
