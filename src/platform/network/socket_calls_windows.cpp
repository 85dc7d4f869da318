// The socket calls on Windows (Winsock, started by Asio). Files go out by plain positioned
// reads and sends: TransmitFile blocks a non-blocking socket's caller or needs overlapped
// I/O, which the server's wait-then-call loop does not use.
#include "platform/network/socket_calls.h"

#include <winsock2.h>
#include <ws2tcpip.h>
#include <windows.h>

#include <algorithm>

namespace {

SOCKET AsSocket(TNativeSocket ASocket) { return static_cast<SOCKET>(ASocket); }

TSendStep FromError(int AError) {
  TSendStep Step;
  if (AError == WSAEWOULDBLOCK || AError == WSAEINTR) {
    Step.WouldBlock = true;
  } else {
    Step.Error = std::error_code(AError, std::system_category());
  }
  return Step;
}

}  // namespace

void IgnoreBrokenConnectionSignal() {}  // a send to a closed connection only fails here

TSendStep SendBytes(TNativeSocket ASocket, std::string_view AHead, std::string_view ABody, bool) {
  WSABUF Pieces[2] = {{static_cast<ULONG>(AHead.size()), const_cast<char*>(AHead.data())},
                      {static_cast<ULONG>(ABody.size()), const_cast<char*>(ABody.data())}};
  WSABUF* First = AHead.empty() ? Pieces + 1 : Pieces;
  const DWORD Count = AHead.empty() || ABody.empty() ? 1 : 2;
  DWORD Sent = 0;
  if (WSASend(AsSocket(ASocket), First, Count, &Sent, 0, nullptr, nullptr) != 0) return FromError(WSAGetLastError());
  TSendStep Step;
  Step.Sent = Sent;
  return Step;
}

// Winsock has no way to hold back a packet's last bytes: each send leaves as it is.
void HoldPacketsUntilClose(TNativeSocket) {}

void SendEachWriteAtOnce(TNativeSocket ASocket) {
  const BOOL On = TRUE;
  ::setsockopt(AsSocket(ASocket), IPPROTO_TCP, TCP_NODELAY, reinterpret_cast<const char*>(&On), sizeof On);
}

// Winsock has no call that acknowledges at once.
void AcknowledgeNow(TNativeSocket) {}

TSendStep SendFilePart(TNativeSocket ASocket, int AFile, uint64_t AOffset, uint64_t ACount) {
  char Buffer[65536];
  OVERLAPPED Position{};
  Position.Offset = static_cast<DWORD>(AOffset);
  Position.OffsetHigh = static_cast<DWORD>(AOffset >> 32);
  DWORD Read = 0;
  // On Windows a response's file comes as its handle, which fits in 32 bits.
  const auto File = reinterpret_cast<HANDLE>(static_cast<intptr_t>(AFile));
  const DWORD Wanted = static_cast<DWORD>(std::min<uint64_t>(ACount, sizeof Buffer));
  if (!ReadFile(File, Buffer, Wanted, &Read, &Position)) {
    const DWORD Error = GetLastError();
    if (Error == ERROR_HANDLE_EOF) return {};
    TSendStep Step;
    Step.Error = std::error_code(static_cast<int>(Error), std::system_category());
    return Step;
  }
  if (Read == 0) return {};  // the file ended early
  // What the socket does not take now is read again at the next call.
  const int Sent = ::send(AsSocket(ASocket), Buffer, static_cast<int>(Read), 0);
  if (Sent == SOCKET_ERROR) return FromError(WSAGetLastError());
  TSendStep Step;
  Step.Sent = static_cast<size_t>(Sent);
  return Step;
}

// Windows hands a connection over as soon as it is made.
void AcceptOnceDataArrived(TNativeSocket) {}

// Winsock has no limit of the bytes queued unsent.
void LimitUnsentBytesOfConnections(TNativeSocket, int) {}

static_assert(sizeof(sockaddr_storage) <= sizeof(TPeerAddress::Bytes) && alignof(sockaddr_storage) <= 8);

TAcceptStep AcceptConnection(TNativeSocket AListener) {
  TAcceptStep Step;
  for (;;) {
    int Length = sizeof Step.Peer.Bytes;
    const SOCKET Socket = ::accept(AsSocket(AListener), reinterpret_cast<sockaddr*>(Step.Peer.Bytes), &Length);
    if (Socket != INVALID_SOCKET) {
      Step.Peer.Length = static_cast<uint32_t>(Length);
      u_long NonBlocking = 1;
      ioctlsocket(Socket, FIONBIO, &NonBlocking);
      SetHandleInformation(reinterpret_cast<HANDLE>(Socket), HANDLE_FLAG_INHERIT, 0);
      Step.Socket = static_cast<TNativeSocket>(Socket);
      Step.Accepted = true;
      return Step;
    }
    const int Error = WSAGetLastError();
    // A connection the client gave up before it was taken: the next one.
    if (Error == WSAEINTR || Error == WSAECONNRESET) continue;
    if (Error == WSAEWOULDBLOCK) {
      Step.WouldBlock = true;
    } else {
      Step.Error = std::error_code(Error, std::system_category());
    }
    return Step;
  }
}

void CloseNativeSocket(TNativeSocket ASocket) { ::closesocket(AsSocket(ASocket)); }

TReceiveStep ReceiveSome(TNativeSocket ASocket, char* ABuffer, size_t ACapacity) {
  TReceiveStep Step;
  const int Count = ::recv(AsSocket(ASocket), ABuffer, static_cast<int>(std::min<size_t>(ACapacity, 1u << 30)), 0);
  if (Count > 0) {
    Step.Received = static_cast<size_t>(Count);
  } else if (Count == 0) {
    Step.Ended = true;
  } else if (const int Error = WSAGetLastError(); Error == WSAEWOULDBLOCK || Error == WSAEINTR) {
    Step.WouldBlock = true;
  } else {
    Step.Error = std::error_code(Error, std::system_category());
  }
  return Step;
}

bool PeerAddress(const TPeerAddress& APeer, std::string& AAddress, uint16_t& APort) {
  if (APeer.Length == 0) return false;
  const auto& Address = reinterpret_cast<const sockaddr_storage&>(APeer.Bytes);
  char Text[INET6_ADDRSTRLEN] = {};
  if (Address.ss_family == AF_INET) {
    const auto& V4 = reinterpret_cast<const sockaddr_in&>(Address);
    inet_ntop(AF_INET, &V4.sin_addr, Text, sizeof Text);
    APort = ntohs(V4.sin_port);
  } else if (Address.ss_family == AF_INET6) {
    const auto& V6 = reinterpret_cast<const sockaddr_in6&>(Address);
    inet_ntop(AF_INET6, &V6.sin6_addr, Text, sizeof Text);
    APort = ntohs(V6.sin6_port);
  } else {
    return false;
  }
  AAddress = Text;
  return true;
}

void ResetOnClose(TNativeSocket ASocket) {
  const linger AtOnce{1, 0};
  ::setsockopt(AsSocket(ASocket), SOL_SOCKET, SO_LINGER, reinterpret_cast<const char*>(&AtOnce), sizeof AtOnce);
}

void ShutdownSending(TNativeSocket ASocket) { ::shutdown(AsSocket(ASocket), SD_SEND); }
