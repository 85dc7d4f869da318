#include "platform/process/system_info.h"

// Winsock's header before windows.h, which would otherwise bring the old one.
#include <winsock2.h>
#include <windows.h>
#include <iphlpapi.h>

#include <algorithm>
#include <memory>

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

std::vector<std::string> GetLocalIPv4Addresses() {
  std::vector<std::string> Addresses;
  ULONG Size = 16 * 1024;
  std::unique_ptr<unsigned char[]> Buffer;
  ULONG Result = ERROR_BUFFER_OVERFLOW;
  // The list may grow between the call that sizes it and the one that fills it.
  for (int Attempt = 0; Attempt < 3 && Result == ERROR_BUFFER_OVERFLOW; ++Attempt) {
    Buffer = std::make_unique<unsigned char[]>(Size);
    Result = GetAdaptersAddresses(AF_INET, GAA_FLAG_SKIP_ANYCAST | GAA_FLAG_SKIP_MULTICAST | GAA_FLAG_SKIP_DNS_SERVER,
                                  nullptr, reinterpret_cast<IP_ADAPTER_ADDRESSES*>(Buffer.get()), &Size);
  }
  if (Result != NO_ERROR) return Addresses;
  for (auto* Adapter = reinterpret_cast<const IP_ADAPTER_ADDRESSES*>(Buffer.get()); Adapter; Adapter = Adapter->Next) {
    if (Adapter->OperStatus != IfOperStatusUp || Adapter->IfType == IF_TYPE_SOFTWARE_LOOPBACK) continue;
    for (auto* Unicast = Adapter->FirstUnicastAddress; Unicast; Unicast = Unicast->Next) {
      const sockaddr* Address = Unicast->Address.lpSockaddr;
      if (!Address || Address->sa_family != AF_INET) continue;
      const auto* Bytes = reinterpret_cast<const unsigned char*>(
          &reinterpret_cast<const sockaddr_in*>(Address)->sin_addr);
      if (Bytes[0] == 127) continue;  // 127.0.0.0/8 is loopback on whichever interface it stands
      const std::string Text = std::to_string(Bytes[0]) + "." + std::to_string(Bytes[1]) + "." +
                               std::to_string(Bytes[2]) + "." + std::to_string(Bytes[3]);
      if (std::find(Addresses.begin(), Addresses.end(), Text) == Addresses.end()) Addresses.push_back(Text);
    }
  }
  return Addresses;
}

long CurrentProcessId() { return static_cast<long>(GetCurrentProcessId()); }
