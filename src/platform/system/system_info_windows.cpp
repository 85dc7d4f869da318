#include "platform/system/system_info.h"

#include <windows.h>

#include <vector>

#include "platform/text/wide_text.h"

std::string GetComputerNameText() {
  wchar_t Buffer[1024] = {};
  DWORD Size = 1024;
  if (!GetComputerNameW(Buffer, &Size)) return {};
  return Utf8FromWide(std::wstring_view(Buffer, Size));
}

std::string GetUserNameText() {
  wchar_t Buffer[1024] = {};
  DWORD Size = 1024;  // on return: the characters written, the terminating zero included
  if (!GetUserNameW(Buffer, &Size) || Size == 0) return {};
  return Utf8FromWide(std::wstring_view(Buffer, Size - 1));
}

std::string GetWindowsDirText() {
  wchar_t Buffer[4096] = {};
  const UINT Length = GetWindowsDirectoryW(Buffer, 4096);
  if (Length == 0 || Length >= 4096) return {};
  return Utf8FromWide(std::wstring_view(Buffer, Length));
}

std::string GetExecutablePath() {
  std::vector<wchar_t> Buffer(32768);
  const DWORD Length = GetModuleFileNameW(nullptr, Buffer.data(), static_cast<DWORD>(Buffer.size()));
  // A path that fills the whole buffer has been cut: better none than a wrong one.
  if (Length == 0 || Length >= Buffer.size()) return {};
  return Utf8FromWide(std::wstring_view(Buffer.data(), Length));
}

std::string GetTempDirText() {
  wchar_t Short[MAX_PATH + 1] = {};
  const DWORD Length = GetTempPathW(MAX_PATH + 1, Short);
  if (Length == 0 || Length > MAX_PATH) return {};
  // The temporary path may come in 8.3 form (C:\Users\JOSEFN~1\...); the long form is the
  // one a user recognises.
  std::vector<wchar_t> Long(32768);
  const DWORD LongLength = GetLongPathNameW(Short, Long.data(), static_cast<DWORD>(Long.size()));
  if (LongLength == 0 || LongLength >= Long.size()) return Utf8FromWide(std::wstring_view(Short, Length));
  return Utf8FromWide(std::wstring_view(Long.data(), LongLength));
}

bool CreateSingleDirectory(const std::string& APath) {
  return CreateDirectoryW(WideFromUtf8(APath).c_str(), nullptr) != 0;
}
