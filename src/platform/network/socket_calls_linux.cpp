/*
 * Turns the results of Linux's socket calls into step values: progress made, would block, or an
 * error taken from errno. The two sends share FromResult; accepting and receiving sort errno
 * themselves, because they retry an interrupted call on the spot. The peer's address is kept as
 * raw bytes at the accept and becomes text only when PeerAddress is asked for it.
 */
#include "platform/network/socket_calls.h"

#include <arpa/inet.h>
#include <signal.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/sendfile.h>
#include <sys/socket.h>
#include <sys/uio.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

namespace {

// An interrupted send moved no bytes, so it is reported like a full socket: the caller waits until
// the socket is writable and sends again. Pass the system call's result in directly, before
// another call can change errno.
TSendStep FromResult(ssize_t AResult) {
  TSendStep Step;
  if (AResult >= 0) {
    Step.Sent = static_cast<size_t>(AResult);
  } else if (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR) {
    Step.WouldBlock = true;
  } else {
    Step.Error = std::error_code(errno, std::system_category());
  }
  return Step;
}

}  // namespace

void IgnoreBrokenConnectionSignal() {
  struct sigaction Action {};
  Action.sa_handler = SIG_IGN;
  sigemptyset(&Action.sa_mask);
  sigaction(SIGPIPE, &Action, nullptr);
}

TSendStep SendBytes(TNativeSocket ASocket, std::string_view AHead, std::string_view ABody, bool AMoreFollows) {
  iovec Pieces[2] = {{const_cast<char*>(AHead.data()), AHead.size()}, {const_cast<char*>(ABody.data()), ABody.size()}};
  msghdr Message{};
  // An empty head is skipped by starting at the second piece. With a head of 200 bytes and a body
  // of 1000 both pieces go out in one call, and Sent counts across them: 250 means the head and 50
  // bytes of the body.
  Message.msg_iov = AHead.empty() ? Pieces + 1 : Pieces;
  Message.msg_iovlen = AHead.empty() || ABody.empty() ? 1 : 2;
  return FromResult(::sendmsg(ASocket, &Message, MSG_NOSIGNAL | (AMoreFollows ? MSG_MORE : 0)));
}

void HoldPacketsUntilClose(TNativeSocket ASocket) {
  const int On = 1;
  ::setsockopt(ASocket, IPPROTO_TCP, TCP_CORK, &On, sizeof On);
}

void SendEachWriteAtOnce(TNativeSocket ASocket) {
  const int On = 1;
  ::setsockopt(ASocket, IPPROTO_TCP, TCP_NODELAY, &On, sizeof On);
}

void AcknowledgeNow(TNativeSocket ASocket) {
  // An even value sends the acknowledgement that is due and puts the delay back on for
  // what comes next (1 would leave it off).
  const int AtOnceThisTime = 2;
  ::setsockopt(ASocket, IPPROTO_TCP, TCP_QUICKACK, &AtOnceThisTime, sizeof AtOnceThisTime);
}

TSendStep SendFilePart(TNativeSocket ASocket, int AFile, uint64_t AOffset, uint64_t ACount) {
  // sendfile advances this local copy and leaves the file's own position alone, so the caller has
  // to add Sent to its offset before the next call.
  off_t Offset = static_cast<off_t>(AOffset);
  // At most 1 GiB is asked for in one call, so a file of 3 GiB takes at least three.
  const size_t Count = static_cast<size_t>(std::min<uint64_t>(ACount, 1u << 30));
  return FromResult(::sendfile(ASocket, AFile, &Offset, Count));
}

void AcceptOnceDataArrived(TNativeSocket AListener) {
  const int Seconds = 1;
  ::setsockopt(AListener, IPPROTO_TCP, TCP_DEFER_ACCEPT, &Seconds, sizeof Seconds);
}

// Accepted connections take the option over from their listener.
void LimitUnsentBytesOfConnections(TNativeSocket AListener, int AByteCount) {
  ::setsockopt(AListener, IPPROTO_TCP, TCP_NOTSENT_LOWAT, &AByteCount, sizeof AByteCount);
}

// The system writes the address into Bytes, and PeerAddress reads it back as a sockaddr_storage:
// size and alignment must both fit.
static_assert(sizeof(sockaddr_storage) <= sizeof(TPeerAddress::Bytes) && alignof(sockaddr_storage) <= 8);

TAcceptStep AcceptConnection(TNativeSocket AListener) {
  TAcceptStep Step;
  for (;;) {
    // accept4 reads the room from Length and overwrites it with the address's size, so each try
    // sets it afresh.
    socklen_t Length = sizeof Step.Peer.Bytes;
    const int Socket = ::accept4(AListener, reinterpret_cast<sockaddr*>(Step.Peer.Bytes), &Length,
                                 SOCK_NONBLOCK | SOCK_CLOEXEC);
    if (Socket >= 0) {
      Step.Socket = Socket;
      Step.Peer.Length = Length;
      Step.Accepted = true;
      return Step;
    }
    // A connection the client gave up before it was taken: the next one.
    if (errno == EINTR || errno == ECONNABORTED) continue;
    if (errno == EAGAIN || errno == EWOULDBLOCK) {
      Step.WouldBlock = true;
    } else {
      Step.Error = std::error_code(errno, std::system_category());
    }
    return Step;
  }
}

void CloseNativeSocket(TNativeSocket ASocket) { ::close(ASocket); }

TReceiveStep ReceiveSome(TNativeSocket ASocket, char* ABuffer, size_t ACapacity) {
  TReceiveStep Step;
  for (;;) {
    // A result of 0 is taken as the client's end. A capacity of 0 would give the same result, so
    // ABuffer must have room for at least one byte.
    const ssize_t Count = ::recv(ASocket, ABuffer, ACapacity, 0);
    if (Count > 0) {
      Step.Received = static_cast<size_t>(Count);
    } else if (Count == 0) {
      Step.Ended = true;
    } else if (errno == EINTR) {
      continue;
    } else if (errno == EAGAIN || errno == EWOULDBLOCK) {
      Step.WouldBlock = true;
    } else {
      Step.Error = std::error_code(errno, std::system_category());
    }
    return Step;
  }
}

namespace {

// An IPv4 address in dotted decimal, as inet_ntop writes it, without its formatted
// printing: the address is written for every request.
void WriteIPv4(const in_addr& AAddress, char* AText) {
  // s_addr is in network byte order, so its bytes lie in memory in the order they are printed, on
  // any processor.
  const auto* Bytes = reinterpret_cast<const unsigned char*>(&AAddress.s_addr);
  for (int I = 0; I < 4; ++I) {
    unsigned Value = Bytes[I];
    if (Value >= 100) *AText++ = static_cast<char>('0' + Value / 100);
    // The remainder keeps a zero in the middle: 105 gives 1, then 10 % 10 = 0, then 5. A 7 skips
    // both tests and writes one digit.
    if (Value >= 10) *AText++ = static_cast<char>('0' + Value / 10 % 10);
    *AText++ = static_cast<char>('0' + Value % 10);
    *AText++ = I < 3 ? '.' : '\0';
  }
}

}  // namespace

// AAddress and APort stay untouched when the answer is false.
bool PeerAddress(const TPeerAddress& APeer, std::string& AAddress, uint16_t& APort) {
  if (APeer.Length == 0) return false;
  const auto& Address = reinterpret_cast<const sockaddr_storage&>(APeer.Bytes);
  char Text[INET6_ADDRSTRLEN] = {};
  if (Address.ss_family == AF_INET) {
    const auto& V4 = reinterpret_cast<const sockaddr_in&>(Address);
    WriteIPv4(V4.sin_addr, Text);
    APort = ntohs(V4.sin_port);
  } else if (Address.ss_family == AF_INET6) {
    const auto& V6 = reinterpret_cast<const sockaddr_in6&>(Address);
    // An IPv4 client that arrives on an IPv6 socket is written in its mapped form, such as
    // ::ffff:192.0.2.7.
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
  ::setsockopt(ASocket, SOL_SOCKET, SO_LINGER, &AtOnce, sizeof AtOnce);
}

// Only the sending side closes: ReceiveSome can still read what the client sends.
void ShutdownSending(TNativeSocket ASocket) { ::shutdown(ASocket, SHUT_WR); }
