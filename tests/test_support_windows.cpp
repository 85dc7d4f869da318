// The Windows side of test_support.h: environment, processes and sockets.
#include "test_support.h"

#include <windows.h>

#include "platform/text/wide_text.h"

TTempDirOverride::TTempDirOverride(const std::string& APath) {
  wchar_t Old[32768];
  const DWORD Length = GetEnvironmentVariableW(L"TMP", Old, 32768);
  FHadValue = Length > 0 && Length < 32768;
  if (FHadValue) FOldValue = Utf8FromWide(std::wstring_view(Old, Length));
  SetEnvironmentVariableW(L"TMP", WideFromUtf8(APath).c_str());
}

TTempDirOverride::~TTempDirOverride() {
  SetEnvironmentVariableW(L"TMP", FHadValue ? WideFromUtf8(FOldValue).c_str() : nullptr);
}

std::string RunningExecutablePath() {
  wchar_t Buffer[32768];
  const DWORD Length = GetModuleFileNameW(nullptr, Buffer, 32768);
  return Utf8FromWide(std::wstring_view(Buffer, Length));
}

bool SystemHasPermissionBits() { return false; }

bool RunningOnWindows() { return true; }

bool RunningUnderWine() {
  const HMODULE Ntdll = GetModuleHandleW(L"ntdll.dll");
  return Ntdll && GetProcAddress(Ntdll, "wine_get_version") != nullptr;
}
