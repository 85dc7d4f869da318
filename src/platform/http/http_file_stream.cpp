// The file stream of a response on POSIX: a descriptor read with pread, which the server
// hands to sendfile.
#include "platform/http/http_message_info.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <stdexcept>
#include <system_error>

std::unique_ptr<TFileContentStream> TFileContentStream::Open(const std::string& APath) {
  if (APath.find('\0') != std::string::npos) return nullptr;
  // Non-blocking, so that a named pipe cannot hold the caller in open().
  const int Fd = ::open(APath.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (Fd < 0) return nullptr;
  struct stat Status {};
  if (fstat(Fd, &Status) != 0 || !S_ISREG(Status.st_mode)) {
    ::close(Fd);
    return nullptr;
  }
  return std::unique_ptr<TFileContentStream>(new TFileContentStream(Fd, static_cast<uint64_t>(Status.st_size)));
}

TFileContentStream::~TFileContentStream() { ::close(FFd); }

size_t TFileContentStream::ReadAt(uint64_t AOffset, char* ABuffer, size_t ACapacity) const {
  for (;;) {
    const ssize_t Count = pread(FFd, ABuffer, ACapacity, static_cast<off_t>(AOffset));
    if (Count >= 0) return static_cast<size_t>(Count);
    if (errno != EINTR) throw std::runtime_error("Cannot read file: " + std::system_category().message(errno));
  }
}
