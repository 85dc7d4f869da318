// The client side of TLS, for the programs that check the server from outside (tests and
// benchmarks): one request over one connection, waiting, with a time limit.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

enum class TTlsVersion { Tls11, Tls12, Tls13 };

// A session a later connection may resume; opaque.
class TTlsClientSession;

struct TTlsClientOptions {
  std::string TrustedPem;  // the authority the server's certificate must lead to; empty: no check
  std::string ServerName;  // the name (or IPv4 address) the certificate must carry, sent as SNI when a name
  TTlsVersion MinVersion = TTlsVersion::Tls12, MaxVersion = TTlsVersion::Tls13;
  bool OfferHttp11 = true;  // ALPN
  // The key exchange groups offered, as the library names them ("P-384:X25519"); the key
  // goes for the first. Empty: the library's defaults.
  std::string Groups;
  std::shared_ptr<TTlsClientSession> Resume;
  int TimeoutMs = 5000;
  // Sent after the request once the server's interim answer (a whole head, "100 Continue")
  // has arrived, as a client does that asks with "Expect: 100-continue"; empty: none.
  std::string BodyAfterContinue;
};

struct TTlsClientResult {
  bool Connected = false;  // the handshake succeeded, the certificate checked as asked
  std::string Error;       // why not
  std::string Version;     // "TLSv1.3", ...
  std::string Alpn;        // the protocol the server chose, "" for none
  bool Resumed = false;
  std::string Group;       // the key exchange group the server took ("X25519", "secp384r1", ...)
  std::string Response;    // everything the server sent until it closed
  bool CleanClose = false; // the server ended with close_notify
  std::shared_ptr<TTlsClientSession> Session;  // to resume with
};

// Connects to 127.0.0.1:APort, shakes hands as AOptions ask, sends ARequest and reads until
// the server closes.
TTlsClientResult TlsClientExchange(uint16_t APort, const TTlsClientOptions& AOptions, std::string_view ARequest);
