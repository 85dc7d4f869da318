// HTTPS beside HTTP: the server side of TLS over the connection's own non-blocking socket.
// One context per running server holds the certificate, its key and the rules every
// connection shares (TLS 1.2 and 1.3 only, no renegotiation, ALPN "http/1.1", resumption
// by session tickets and a session cache); each connection has a session of its own. No
// call here waits: a step that needs the socket answers which way it has to wait.
#pragma once

#include <cstddef>
#include <memory>
#include <string>
#include <string_view>

#include "platform/network/socket_calls.h"

class TTlsSession;

class TTlsServerContext {
 public:
  // The context for the PEM certificate (followed by its chain, if any) and PEM private
  // key; nullptr, with the reason in AError, when either cannot be read or they do not
  // belong together.
  static std::shared_ptr<TTlsServerContext> FromPem(std::string_view ACertificatePem, std::string_view AKeyPem,
                                                    std::string& AError);
  ~TTlsServerContext();
  TTlsServerContext(const TTlsServerContext&) = delete;
  TTlsServerContext& operator=(const TTlsServerContext&) = delete;

  // A session over ASocket, which stays the caller's to close; nullptr when the library
  // has no memory for one.
  std::unique_ptr<TTlsSession> NewSession(TNativeSocket ASocket) const;

 private:
  struct TImpl;
  explicit TTlsServerContext(std::unique_ptr<TImpl> AImpl);
  std::unique_ptr<TImpl> FImpl;
};

// How far a handshake got.
enum class TTlsHandshake {
  Done,
  WantRead,   // wait until the socket is readable, then call again
  WantWrite,  // wait until the socket is writable, then call again
  PlainHttp,  // the client spoke plain HTTP: the socket may still carry a plain answer
  Failed,     // anything else; the connection is to be closed
};

// How far one read or write got.
struct TTlsStep {
  size_t Count = 0;
  bool WantRead = false, WantWrite = false;  // wait for the socket that way, then call again
  bool Ended = false;                        // reading: the client will send no more
  bool Failed = false;
};

class TTlsSession {
 public:
  ~TTlsSession();
  TTlsSession(const TTlsSession&) = delete;
  TTlsSession& operator=(const TTlsSession&) = delete;

  TTlsHandshake Handshake();
  // After the handshake: whether the client's message ended it (TLS 1.3, and a resumed TLS
  // 1.2 session), rather than the server's. The server has then sent nothing since.
  bool ClientSpokeLast() const;
  TTlsStep Receive(char* ABuffer, size_t ACapacity);
  // After WantWrite (or WantRead), the same bytes must be offered again; they may then be
  // taken in part.
  TTlsStep Send(std::string_view ABytes);
  // Tells the client, without waiting, that nothing more comes (close_notify).
  void Shutdown();

 private:
  friend class TTlsServerContext;
  struct TImpl;
  explicit TTlsSession(std::unique_ptr<TImpl> AImpl);
  std::unique_ptr<TImpl> FImpl;
};
