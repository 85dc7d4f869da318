#include "platform/files/system_files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <fstream>
#include <iterator>

#include "platform/process/descriptor_output.h"
#include "platform/process/owned_handle.h"

namespace {

// Opens a new file beside AFileName under a name no other writer uses; -1 on failure.
int CreateSiblingFile(const std::string& AFileName, std::string& ATempName) {
  static std::atomic<unsigned> Counter{0};
  for (int Attempt = 0; Attempt < 100; ++Attempt) {
    ATempName = AFileName + ".~" + std::to_string(getpid()) + "-" + std::to_string(Counter++);
    const int Fd = open(ATempName.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (Fd >= 0 || errno != EEXIST) return Fd;
  }
  return -1;
}

bool WriteAndFlush(TOwnedDescriptor& AFile, const std::string& AFileName, std::string_view ABytes) {
  struct stat Existing{};
  if (stat(AFileName.c_str(), &Existing) == 0 && fchmod(AFile.Get(), Existing.st_mode & 07777) != 0) return false;
  // close() can report a failed write-back; the caller must hear of it.
  return WriteToDescriptor(AFile.Get(), ABytes) && fsync(AFile.Get()) == 0 && AFile.Close();
}

// What stands at a path that is not a directory, in the words of a warning.
std::string EntryKind(mode_t AMode) {
  if (S_ISFIFO(AMode)) return "a named pipe";
  if (S_ISSOCK(AMode)) return "a socket";
  if (S_ISCHR(AMode) || S_ISBLK(AMode)) return "a device";
  return "a file";
}

}  // namespace

bool ReadFileContent(const std::string& AFileName, std::string& ABytes) {
  struct stat Info{};
  if (stat(AFileName.c_str(), &Info) != 0 || !S_ISREG(Info.st_mode)) return false;
  std::ifstream Stream(AFileName, std::ios::binary);
  if (!Stream) return false;
  std::string Bytes((std::istreambuf_iterator<char>(Stream)), std::istreambuf_iterator<char>());
  if (Stream.bad()) return false;
  ABytes = std::move(Bytes);
  return true;
}

bool ReadFileStart(const std::string& AFileName, size_t AMaxBytes, std::string& ABytes, uint64_t& AFileSize) {
  // O_NONBLOCK: opening a named pipe without a writer returns at once (and fstat then
  // refuses it); a regular file reads the same with it.
  const TOwnedDescriptor File(open(AFileName.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK));
  struct stat Status{};
  if (File.Get() < 0 || fstat(File.Get(), &Status) != 0 || !S_ISREG(Status.st_mode)) return false;
  const auto Size = static_cast<uint64_t>(Status.st_size);
  std::string Bytes(static_cast<size_t>(std::min<uint64_t>(Size, AMaxBytes)), '\0');
  size_t Done = 0;
  while (Done < Bytes.size()) {
    const ssize_t Count = read(File.Get(), Bytes.data() + Done, Bytes.size() - Done);
    if (Count < 0 && errno == EINTR) continue;
    if (Count < 0) return false;
    if (Count == 0) break;  // shortened meanwhile
    Done += static_cast<size_t>(Count);
  }
  Bytes.resize(Done);
  ABytes = std::move(Bytes);
  AFileSize = Size;
  return true;
}

bool ReplaceFileContent(const std::string& AFileName, std::string_view ABytes) {
  std::string TempName;
  TOwnedDescriptor File(CreateSiblingFile(AFileName, TempName));
  if (File.Get() < 0) return false;
  if (WriteAndFlush(File, AFileName, ABytes) && rename(TempName.c_str(), AFileName.c_str()) == 0) return true;
  unlink(TempName.c_str());
  return false;
}

std::string FileReadProblem(const std::string& AFileName) {
  struct stat Status;
  if (stat(AFileName.c_str(), &Status) != 0) return errno == ENOENT ? "missing" : std::strerror(errno);
  if (!S_ISREG(Status.st_mode)) return "not a regular file";
  const TOwnedDescriptor File(open(AFileName.c_str(), O_RDONLY | O_CLOEXEC));
  return File.Get() < 0 ? std::strerror(errno) : std::string();
}

std::string DirectoryReadProblem(const std::string& ADir) {
  if (ADir.empty()) return "missing";
  struct stat Status;
  if (stat(ADir.c_str(), &Status) != 0) {
    const int Error = errno;
    // The directory settings end in "/", and "name/" fails with ENOTDIR when "name" is no
    // directory: asked without the separator, the system tells what it is.
    std::string Bare = ADir;
    while (Bare.size() > 1 && Bare.back() == '/') Bare.pop_back();
    if (Error == ENOTDIR && Bare != ADir && stat(Bare.c_str(), &Status) == 0 && !S_ISDIR(Status.st_mode)) {
      return "not a directory but " + EntryKind(Status.st_mode);
    }
    return Error == ENOENT || Error == ENOTDIR ? "missing" : std::strerror(Error);
  }
  if (!S_ISDIR(Status.st_mode)) return "not a directory but " + EntryKind(Status.st_mode);
  if (access(ADir.c_str(), R_OK | X_OK) != 0) return std::strerror(errno);
  return {};
}
