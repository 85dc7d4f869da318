// The HTTP server component: listens on its bindings, admits at most MaxConnections
// connections in the order they arrive, reads each request, has it answered and sends the
// answer. Every answer closes its connection. Connections are served by one loop thread;
// handlers that may take long run on a small set of worker threads.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/http/http_message_info.h"
#include "platform/http/request_log.h"

class TTlsServerContext;

// The limits a server's connections have unless it is told otherwise.
inline constexpr std::chrono::milliseconds DefaultRequestTimeout{10000};
inline constexpr uint64_t DefaultMinSendRate = 1024;  // bytes a second
inline constexpr std::chrono::milliseconds DefaultSendRateWindow{10000};

struct TIdSocketHandle {
  std::string IP;  // empty: every IPv4 address
  uint16_t Port = 0;
};

class TIdHTTPServer {
 public:
  TIdHTTPServer();
  ~TIdHTTPServer();  // stops the server
  TIdHTTPServer(const TIdHTTPServer&) = delete;
  TIdHTTPServer& operator=(const TIdHTTPServer&) = delete;

  bool Active() const;
  // true: calls OnStarting, binds and listens, calls OnAfterBind and starts serving; throws
  // std::system_error with the system's error code, naming address and port, when a
  // socket cannot be bound. false: closes the listeners at once and the connections that
  // are still reading, gives the answers in flight up to StopGrace, then ends whatever is
  // left and returns. Setting the state the server already has does nothing.
  void SetActive(bool AValue);
  // After a stop: handlers that still ran when StopGrace ended were left to finish on
  // threads of their own.
  bool LeftHandlersRunning() const;

  // Before activation: the configured entries; none means every IPv4 address and, where
  // the machine has IPv6, every IPv6 address, on DefaultPort. While active: the addresses
  // and ports as bound, the IPv4 one first. Stopping restores the configured entries.
  std::vector<TIdSocketHandle> Bindings;
  uint16_t DefaultPort = 0;  // 0: a free port chosen by the system
  // HTTPS beside HTTP: with a context, every address listened on for HTTP is listened on
  // for HTTPS too, at SecurePort (0: a free port, the same on every address). A port that
  // cannot be listened on leaves HTTPS off and says why in SecureBindError; HTTP serves.
  std::shared_ptr<const TTlsServerContext> SecureContext;
  uint16_t SecurePort = 0;
  // While active: the HTTPS addresses as bound, the IPv4 one first; empty otherwise.
  std::vector<TIdSocketHandle> SecureBindings;
  std::string SecureBindError;
  // 0: no limit, over both protocols. Otherwise at most this many connections are open at any moment, counting
  // those whose answer is still being sent; a further one is closed at once, unanswered.
  int MaxConnections = 0;
  std::string ServerSoftware;
  // A connection that has not delivered a whole request head (or form body) within this
  // time, its TLS handshake included, is closed without an answer.
  std::chrono::milliseconds RequestTimeout = DefaultRequestTimeout;
  std::chrono::milliseconds StopGrace{2000};
  // An answer that leaves slower than MinSendRate bytes a second, over each SendRateWindow
  // after the first, is cut off and its connection closed; 0: no floor.
  uint64_t MinSendRate = DefaultMinSendRate;
  std::chrono::milliseconds SendRateWindow = DefaultSendRateWindow;

  // Handlers, read when the server starts. GET, HEAD and POST requests reach them; any
  // other method is answered with status 200 and an empty body. OnRoute runs on the
  // connection loop, once per request: it completes the response at once and answers an
  // empty step, or answers the step a worker thread completes the response with (the
  // request stays alive until that step has run). Without OnRoute every request gets the
  // empty 200.
  std::function<TWorkerStep(TIdHTTPRequestInfo&, TIdHTTPResponseInfo&)> OnRoute;
  // Called on the activating thread before anything is bound: the place to prepare what
  // the handlers use.
  std::function<void()> OnStarting;
  // Called on the activating thread once every socket is bound, before SetActive returns.
  std::function<void()> OnAfterBind;
  // Called once per request when its connection ends; empty costs nothing.
  TRequestLogHook OnRequestDone;
  // Called on the connection thread after a turn of its loop in which OnRequestDone was
  // called, and once more on the stopping thread when the server has stopped: a log may
  // hold the lines of one turn and write them together then. Empty costs nothing.
  std::function<void()> OnRequestsDone;
  // Called on the connection thread with a line about a connection the server ended on its
  // own, naming the client (an answer that left too slowly).
  std::function<void(const std::string&)> OnWarning;

 private:
  class TImpl;
  std::unique_ptr<TImpl> FImpl;
};
