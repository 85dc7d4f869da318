#include "platform/http/http_message_info.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <stdexcept>
#include <system_error>

size_t TMemoryContentStream::ReadAt(uint64_t AOffset, char* ABuffer, size_t ACapacity) const {
  if (AOffset >= FData.size()) return 0;
  const size_t Count = std::min<uint64_t>(ACapacity, FData.size() - AOffset);
  std::memcpy(ABuffer, FData.data() + AOffset, Count);
  return Count;
}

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

bool TFileContentStream::ReadAll(std::string& ABytes) const {
  ABytes.resize(FSize);
  size_t Done = 0;
  try {
    while (Done < FSize) {
      const size_t Count = ReadAt(Done, ABytes.data() + Done, FSize - Done);
      if (Count == 0) break;
      Done += Count;
    }
  } catch (const std::runtime_error&) {
    return false;
  }
  return Done == FSize;
}

void TIdHTTPResponseInfo::SetContentType(std::string_view AContentType) {
  FContentType = AContentType;
  if (AContentType.empty()) {
    FCharSet.clear();
  } else if (AContentType.size() >= 5 && std::equal(AContentType.begin(), AContentType.begin() + 5, "text/",
                                                     [](char A, char B) { return (A | 0x20) == B; })) {
    FCharSet = "ISO-8859-1";
  }
}

std::string TIdHTTPResponseInfo::ContentTypeHeader() const {
  if (FContentType.empty()) return {};
  if (FCharSet.empty()) return FContentType;
  return FContentType + "; charset=" + FCharSet;
}
