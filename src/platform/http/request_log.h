// One line of the request log: what the server hands to its OnRequestDone hook once a
// request has been answered (or its connection has ended without an answer).
#pragma once

#include <cstdint>
#include <functional>
#include <string>

struct TRequestLogEntry {
  std::string Method;         // as received; empty when no request line could be read
  std::string Target;         // the request target as received, not decoded
  int Status = 0;             // the status sent; 0 when no answer left (client gone, timed out)
  uint64_t BytesSent = 0;     // head and body bytes handed to the network
  double DurationMs = 0;      // from accepting the connection to its end
  std::string ClientAddress;  // the client's IP address as text
  uint16_t ClientPort = 0;
};

// Called on the server's connection thread, once per request; it must return quickly.
using TRequestLogHook = std::function<void(const TRequestLogEntry&)>;
