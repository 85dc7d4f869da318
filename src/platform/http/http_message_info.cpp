/*
 * Copies pieces of an in-memory body by offset, and joins a content type and its separately kept
 * character set into one header value.
 */
#include "platform/http/http_message_info.h"

#include <algorithm>
#include <cstring>

size_t TMemoryContentStream::ReadAt(uint64_t AOffset, char* ABuffer, size_t ACapacity) const {
  // Keeps the subtraction below from wrapping; of 10 bytes, offset 8 yields 2 and offset 10 yields
  // 0.
  if (AOffset >= FData.size()) return 0;
  const size_t Count = std::min<uint64_t>(ACapacity, FData.size() - AOffset);
  std::memcpy(ABuffer, FData.data() + AOffset, Count);
  return Count;
}

void TIdHTTPResponseInfo::SetContentType(std::string_view AContentType) {
  FContentType = AContentType;
  // A type that names its own character set ("text/csv; charset=utf-8") is sent as written.
  if (AContentType.empty() || AContentType.find("charset=") != std::string_view::npos) {
    FCharSet.clear();
  } else if (AContentType.size() >= 5 && std::equal(AContentType.begin(), AContentType.begin() + 5, "text/",
                                                     [](char A, char B) { return (A | 0x20) == B; })) {
    // Setting bit 0x20 lowers capitals and leaves the slash unchanged, so "Text/HTML" matches too.
    FCharSet = "ISO-8859-1";
  }
}

std::string TIdHTTPResponseInfo::ContentTypeHeader() const {
  if (FContentType.empty()) return {};
  // With a set kept, "text/plain" becomes "text/plain; charset=ISO-8859-1".
  if (FCharSet.empty()) return FContentType;
  return FContentType + "; charset=" + FCharSet;
}
