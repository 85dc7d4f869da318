// The HTTP server component: listens on its bindings, reads each request on a thread of
// the connection's own, hands GET, HEAD and POST requests to OnCommandGet and sends the
// response the handler leaves. Every answer closes its connection.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/http/http_message_info.h"

// One request read as a connection reads it (the same parser, limits and filling of the
// request record) from bytes already received; where ABytes end, the client stopped sending.
struct TRequestReadResult {
  bool Complete = false;  // ARequestInfo is filled and goes to the handler
  int ErrorStatus = 0;    // otherwise the status the server answers with; 0: no answer at all
};
TRequestReadResult ReadRequestFromBytes(std::string_view ABytes, TIdHTTPRequestInfo& ARequestInfo);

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
  // true binds and listens, then calls OnAfterBind and starts accepting; throws
  // std::runtime_error saying why when a socket cannot be bound. false closes the
  // listeners, ends open connections and waits for their threads. Setting the state the
  // server already has does nothing.
  void SetActive(bool AValue);

  // Before activation: the configured entries; none means every IPv4 address and, where
  // the machine has IPv6, every IPv6 address, on DefaultPort. While active: the addresses
  // and ports as bound, the IPv4 one first. Stopping restores the configured entries.
  std::vector<TIdSocketHandle> Bindings;
  uint16_t DefaultPort = 0;  // 0: a free port chosen by the system
  int MaxConnections = 0;    // 0: no limit; otherwise a further connection is closed at once
  std::string ServerSoftware;
  // A connection that has not delivered a whole request head (or form body) within this
  // time is closed without an answer.
  std::chrono::milliseconds RequestTimeout{10000};

  std::function<void(TIdHTTPRequestInfo&, TIdHTTPResponseInfo&)> OnCommandGet;
  // Called on the activating thread once every socket is bound, before SetActive returns.
  std::function<void()> OnAfterBind;

 private:
  class TImpl;
  std::unique_ptr<TImpl> FImpl;
};
