#include "app/shell/autostart_run_key.h"

#include <windows.h>

#include <string>
#include <vector>

#include "platform/process/owned_handle.h"
#include "platform/text/wide_text.h"

namespace {

constexpr const wchar_t* RunKeyPath = L"Software\\Microsoft\\Windows\\CurrentVersion\\Run";
constexpr const wchar_t* ValueName = L"ZIVAZU";

// Read-only: the widest read right granted first; the key is never created.
bool OpenForReading(TOwnedRegistryKey& AKey) {
  for (const REGSAM Access : {static_cast<REGSAM>(KEY_READ), static_cast<REGSAM>(0x20009), static_cast<REGSAM>(KEY_QUERY_VALUE)})
    if (RegOpenKeyExW(HKEY_CURRENT_USER, RunKeyPath, 0, Access, AKey.Out()) == ERROR_SUCCESS) return true;
  return false;
}

bool OpenForWriting(TOwnedRegistryKey& AKey) {
  return RegCreateKeyExW(HKEY_CURRENT_USER, RunKeyPath, 0, nullptr, REG_OPTION_NON_VOLATILE, KEY_SET_VALUE, nullptr,
                         AKey.Out(), nullptr) == ERROR_SUCCESS;
}

}  // namespace

std::string RunKeyCommand(const std::string& AExeName) { return "\"" + AExeName + "\""; }

bool TRunKeyAutostart::Registered() const {
  TOwnedRegistryKey Key;
  if (!OpenForReading(Key)) return false;
  DWORD Type = 0, Size = 0;
  if (RegQueryValueExW(Key.Get(), ValueName, nullptr, &Type, nullptr, &Size) != ERROR_SUCCESS) return false;
  if (Type != REG_SZ && Type != REG_EXPAND_SZ) return false;
  std::vector<wchar_t> Data(Size / sizeof(wchar_t) + 1, L'\0');
  DWORD Read = Size;
  if (RegQueryValueExW(Key.Get(), ValueName, nullptr, &Type, reinterpret_cast<BYTE*>(Data.data()), &Read) != ERROR_SUCCESS)
    return false;
  return Data[0] != L'\0';
}

void TRunKeyAutostart::Register(const std::string& AExeName) {
  TOwnedRegistryKey Key;
  if (!OpenForWriting(Key)) return;
  const std::wstring Command = WideFromUtf8(RunKeyCommand(AExeName));
  RegSetValueExW(Key.Get(), ValueName, 0, REG_SZ, reinterpret_cast<const BYTE*>(Command.c_str()),
                 static_cast<DWORD>((Command.size() + 1) * sizeof(wchar_t)));
}

void TRunKeyAutostart::Unregister() {
  TOwnedRegistryKey Key;
  if (OpenForWriting(Key)) RegDeleteValueW(Key.Get(), ValueName);
}
