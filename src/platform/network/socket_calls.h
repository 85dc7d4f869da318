// The socket calls that differ between operating systems: accepting and sending on
// non-blocking sockets. None of them waits.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <system_error>

#ifdef _WIN32
using TNativeSocket = std::uintptr_t;
#else
using TNativeSocket = int;
#endif

// How far one call got.
struct TSendStep {
  size_t Sent = 0;
  bool WouldBlock = false;  // the socket takes nothing more now: wait until it is writable
  std::error_code Error;    // the connection failed; nothing more can be sent
};

// Makes a client that leaves mid-answer an error of the send that meets it, never the end
// of the process: on Linux a send to a connection the client has closed raises SIGPIPE,
// which ends a process by default, and sending a file cannot ask for it not to. Ignores the
// signal for the whole process; where the system has no such signal, nothing changes.
void IgnoreBrokenConnectionSignal();

// Sends from AHead and then ABody. AMoreFollows: the last bytes may wait until more is
// sent or the sending side is closed, so that they leave in one packet with what follows
// (a file's first bytes, or the end of the connection); the caller then sends or closes at
// once. Otherwise everything leaves now.
TSendStep SendBytes(TNativeSocket ASocket, std::string_view AHead, std::string_view ABody, bool AMoreFollows);

// From now on only full packets leave the socket; the rest leaves when the sending side is
// closed, together with the end of the connection. For an answer sent from a file, whose
// sends cannot say that more follows. Where the system cannot hold packets, nothing changes.
void HoldPacketsUntilClose(TNativeSocket ASocket);

// From now on small writes leave at once, without waiting until what is in flight has been
// acknowledged (Nagle's algorithm off): for a protocol that sends one message of the
// client's waiting in several writes (TLS records: session tickets, then an interim
// answer), whose later writes would otherwise wait for the client's delayed acknowledgement.
void SendEachWriteAtOnce(TNativeSocket ASocket);

// Acknowledges what has arrived at once instead of after the system's delay (some 40 ms):
// a client with Nagle's algorithm on holds its next small write (a request after its last
// handshake message, a form body after its head) until it is acknowledged. Call it only
// when something has arrived since the server last sent. Later arrivals are acknowledged
// with the usual delay again, so that an answer carries them. Where the system has no such
// call, nothing changes.
void AcknowledgeNow(TNativeSocket ASocket);

// Sends up to ACount bytes of the open file AFile from AOffset, straight from the system's
// file cache. Sent 0 without error or WouldBlock: the file ended early.
TSendStep SendFilePart(TNativeSocket ASocket, int AFile, uint64_t AOffset, uint64_t ACount);

// Asks the system to hand over a new connection on the listening socket AListener only once
// its first bytes have arrived (or after about a second of silence), so that nearly every
// connection can be read at once, and a connection that a browser opens in advance and
// never uses holds no place among the open ones. Where the system has no such option,
// nothing changes.
void AcceptOnceDataArrived(TNativeSocket AListener);

// Where a connection came from, as the system named it at the accept: a socket address,
// kept as the system's bytes so that the accept costs no conversion.
struct TPeerAddress {
  alignas(8) unsigned char Bytes[128] = {};
  uint32_t Length = 0;  // 0: unknown
};

// Keeps what the system holds unsent for each connection accepted on the listening socket
// AListener to about AByteCount: a send then waits for the client to take what is queued
// instead of handing the system a whole file, which it would otherwise queue up to its
// send buffer's size (several MB, tuned by the system) and keep for a client that takes
// it in trickles long after the server has let the connection go. So a slow client stays
// the server's, under its send floor and its limit of connections. Where the system has
// no such option, nothing changes.
void LimitUnsentBytesOfConnections(TNativeSocket AListener, int AByteCount);

// Takes the oldest connection waiting on the listening socket AListener, as a new
// non-blocking socket closed on exec, with the peer's address. WouldBlock when none is
// waiting.
struct TAcceptStep {
  TNativeSocket Socket{};
  TPeerAddress Peer;
  bool Accepted = false;
  bool WouldBlock = false;
  std::error_code Error;  // out of descriptors, or the like: try again a moment later
};
TAcceptStep AcceptConnection(TNativeSocket AListener);

// Closes a socket that was never handed to anyone: a connection turned away.
void CloseNativeSocket(TNativeSocket ASocket);

// Receives what has arrived, up to ACapacity bytes. Ended: the client will send no more.
struct TReceiveStep {
  size_t Received = 0;
  bool WouldBlock = false;  // nothing has arrived: wait until the socket is readable
  bool Ended = false;
  std::error_code Error;
};
TReceiveStep ReceiveSome(TNativeSocket ASocket, char* ABuffer, size_t ACapacity);

// The peer's IP address as text, and its port; false when it is not an IP address. Asked
// of the address kept from the accept, not of the socket: by the time a connection ends
// the system may no longer know its peer (after a reset, or once both sides closed).
bool PeerAddress(const TPeerAddress& APeer, std::string& AAddress, uint16_t& APort);

// The close that follows ends the connection at once with a reset, and drops what is still
// queued for the client, instead of delivering it for minutes more: for an answer given up.
void ResetOnClose(TNativeSocket ASocket);

// Tells the client that no more bytes come from this side.
void ShutdownSending(TNativeSocket ASocket);
