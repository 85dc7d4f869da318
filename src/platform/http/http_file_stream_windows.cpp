// The file stream of a response on Windows: a file handle opened for reading with sharing,
// so the calculation program can rewrite its files while a response reads them. The handle
// stands where POSIX has the descriptor (handles fit in 32 bits). Reads name their offset,
// so several may run at once.
#include "platform/http/http_message_info.h"

#include <windows.h>

#include <stdexcept>
#include <system_error>

#include "platform/text/wide_text.h"

std::unique_ptr<TFileContentStream> TFileContentStream::Open(const std::string& APath) {
  if (APath.find('\0') != std::string::npos) return nullptr;
  const HANDLE File = CreateFileW(WideFromUtf8(APath).c_str(), GENERIC_READ,
                                  FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                                  FILE_ATTRIBUTE_NORMAL, nullptr);
  if (File == INVALID_HANDLE_VALUE) return nullptr;  // also a directory
  LARGE_INTEGER Size{};
  if (GetFileType(File) != FILE_TYPE_DISK || !GetFileSizeEx(File, &Size)) {
    CloseHandle(File);
    return nullptr;
  }
  const int Handle = static_cast<int>(reinterpret_cast<intptr_t>(File));
  return std::unique_ptr<TFileContentStream>(new TFileContentStream(Handle, static_cast<uint64_t>(Size.QuadPart)));
}

TFileContentStream::~TFileContentStream() { CloseHandle(reinterpret_cast<HANDLE>(static_cast<intptr_t>(FFd))); }

size_t TFileContentStream::ReadAt(uint64_t AOffset, char* ABuffer, size_t ACapacity) const {
  OVERLAPPED Position{};
  Position.Offset = static_cast<DWORD>(AOffset);
  Position.OffsetHigh = static_cast<DWORD>(AOffset >> 32);
  const DWORD Wanted = ACapacity > (1u << 30) ? (1u << 30) : static_cast<DWORD>(ACapacity);
  DWORD Count = 0;
  const auto Handle = reinterpret_cast<HANDLE>(static_cast<intptr_t>(FFd));
  if (ReadFile(Handle, ABuffer, Wanted, &Count, &Position)) return Count;
  const DWORD Error = GetLastError();
  if (Error == ERROR_HANDLE_EOF) return 0;
  throw std::runtime_error("Cannot read file: " + std::system_category().message(static_cast<int>(Error)));
}
