// The Windows side of test_support.h: environment, processes and sockets.
#include "test_support.h"

#include <winsock2.h>
#include <ws2tcpip.h>
#include <windows.h>

#include <stdexcept>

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

namespace {

// Socket handles fit in 32 bits; the header keeps them in an int.
SOCKET AsSocket(int ASocket) { return static_cast<SOCKET>(static_cast<unsigned>(ASocket)); }

void StartWinsock() {
  static const bool Started = [] {
    WSADATA Data;
    return WSAStartup(MAKEWORD(2, 2), &Data) == 0;
  }();
  if (!Started) throw std::runtime_error("Winsock failed");
}

}  // namespace

TClientConnection::TClientConnection(uint16_t APort) {
  StartWinsock();
  const SOCKET Socket = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
  if (Socket == INVALID_SOCKET) throw std::runtime_error("socket failed");
  sockaddr_in Address{};
  Address.sin_family = AF_INET;
  Address.sin_port = htons(APort);
  Address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (connect(Socket, reinterpret_cast<sockaddr*>(&Address), sizeof Address) != 0) {
    closesocket(Socket);
    throw std::runtime_error("connect failed");
  }
  FSocket = static_cast<int>(Socket);
}

TClientConnection::~TClientConnection() { closesocket(AsSocket(FSocket)); }

void TClientConnection::Send(std::string_view AData) {
  size_t Sent = 0;
  while (Sent < AData.size()) {
    const int Count = send(AsSocket(FSocket), AData.data() + Sent, static_cast<int>(AData.size() - Sent), 0);
    if (Count <= 0) break;
    Sent += static_cast<size_t>(Count);
  }
}

std::string TClientConnection::ReadSome(int ATimeoutMs) {
  char Buffer[65536];
  WSAPOLLFD Poll{AsSocket(FSocket), POLLRDNORM, 0};
  if (WSAPoll(&Poll, 1, ATimeoutMs) <= 0) return {};
  const int Count = recv(AsSocket(FSocket), Buffer, sizeof Buffer, 0);
  if (Count <= 0) {
    FClosed = true;
    return {};
  }
  return std::string(Buffer, static_cast<size_t>(Count));
}

std::string TClientConnection::ReadAll(int ATimeoutMs) {
  std::string Reply;
  for (;;) {
    std::string Piece = ReadSome(ATimeoutMs);
    if (Piece.empty()) break;
    Reply += Piece;
  }
  return Reply;
}

std::string HttpExchange(uint16_t APort, std::string_view ARequest, int ATimeoutMs) {
  TClientConnection Connection(APort);
  Connection.Send(ARequest);
  return Connection.ReadAll(ATimeoutMs);
}
