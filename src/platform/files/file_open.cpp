// What an opened file does the same way on every system: it is read through ReadAt.
#include "platform/files/file_open.h"

bool TOpenedFile::ReadAll(std::string& ABytes) const {
  if (FHandle == NoHandle) return false;
  ABytes.resize(FSize);
  uint64_t Done = 0;
  while (Done < FSize) {
    const int64_t Count = ReadAt(Done, ABytes.data() + Done, FSize - Done);
    if (Count <= 0) break;
    Done += static_cast<uint64_t>(Count);
  }
  return Done == FSize;
}
