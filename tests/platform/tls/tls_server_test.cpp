// HTTPS beside HTTP over real sockets: the handshake's rules, the same answers as over
// HTTP, the shared connection limit, and clients that never finish or speak no TLS.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "platform/http/answer_on_worker.h"
#include "platform/http/http_server.h"
#include "platform/tls/tls_certificate.h"
#include "platform/tls/tls_client.h"
#include "platform/tls/tls_context.h"
#include "test_support.h"

namespace {

using namespace std::chrono_literals;

// An authority and a server certificate for 127.0.0.1 and localhost, made once: key
// generation is the slow part.
struct TTestCertificates {
  TIssuedCertificate Authority, Server;
};

const TTestCertificates& Certificates() {
  static const TTestCertificates Made = [] {
    TTestCertificates Result;
    Result.Authority = MakeAuthority("test authority", 30);
    Result.Server = MakeServerCertificate(Result.Authority, "test server", {"localhost"}, {"127.0.0.1"}, 30);
    return Result;
  }();
  return Made;
}

const std::string LargeBody = [] {
  std::string Body;
  for (int I = 0; Body.size() < 100000; ++I) Body += "line " + std::to_string(I) + " of a body larger than a record\n";
  return Body;
}();

// The file body of the answer to "/file", sent from the file (sendfile over HTTP).
class TFileBody : public TContentStream {
 public:
  explicit TFileBody(std::string ABytes) : FBytes(std::move(ABytes)) {}
  uint64_t Size() const override { return FBytes.size(); }
  size_t ReadAt(uint64_t AOffset, char* ABuffer, size_t ACapacity) const override {
    if (AOffset >= FBytes.size()) return 0;
    return FBytes.copy(ABuffer, ACapacity, static_cast<size_t>(AOffset));
  }

 private:
  std::string FBytes;
};

class HttpsServer : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string Error;
    Server.SecureContext = TTlsServerContext::FromPem(Certificates().Server.CertificatePem,
                                                      Certificates().Server.KeyPem, Error);
    ASSERT_NE(Server.SecureContext, nullptr) << Error;
    Server.Bindings = {{"127.0.0.1", 0}};
    Server.MaxConnections = 5;
    Server.ServerSoftware = "Test Server 1.0";
    Server.OnRoute = AnswerOnWorker([](TIdHTTPRequestInfo& ARequest, TIdHTTPResponseInfo& AResponse) {
      if (ARequest.Document == "/large") {
        AResponse.ContentStream = std::make_unique<TMemoryContentStream>(LargeBody);
        AResponse.SetContentType("text/plain");
      } else if (ARequest.Document == "/stream") {
        AResponse.ContentStream = std::make_unique<TFileBody>(LargeBody);
        AResponse.SetContentType("");
      } else if (ARequest.Document == "/missing") {
        AResponse.ResponseNo = 404;
        AResponse.ContentText = "not here: " + ARequest.Document;
      } else {
        AResponse.ContentText = "served " + ARequest.Command + " " + ARequest.Document;
      }
    });
  }

  void Start() {
    Server.SetActive(true);
    ASSERT_EQ(Server.SecureBindings.size(), 1u) << Server.SecureBindError;
    PlainPort = Server.Bindings.front().Port;
    SecurePort = Server.SecureBindings.front().Port;
  }

  TTlsClientOptions Trusting(const std::string& AName = "127.0.0.1") const {
    TTlsClientOptions Options;
    Options.TrustedPem = Certificates().Authority.CertificatePem;
    Options.ServerName = AName;
    return Options;
  }

  // Served at all: the places of earlier connections are free again.
  bool ServedOverTls() {
    return WaitUntil(
        [this] {
          const TTlsClientResult Result = TlsClientExchange(SecurePort, Trusting(), "GET /x HTTP/1.1\r\nHost: h\r\n\r\n");
          return ParseHttpReply(Result.Response).Body == "served GET /x";
        },
        5s);
  }

  TIdHTTPServer Server;
  uint16_t PlainPort = 0, SecurePort = 0;
};

// The start of a ClientHello: enough for the server to take the connection and wait.
constexpr std::string_view HandshakeStart = "\x16\x03\x01\x02\x00\x01\x00\x01\xfc\x03\x03";

}  // namespace

TEST_F(HttpsServer, Tls13And12ShakeHandsAgainstTheAuthorityWithHttp11) {
  Start();
  struct TCase {
    const char* Name;
    TTlsVersion Version;
    const char* ServerName;
    const char* Expected;
  };
  const TCase Cases[] = {
      {"TLS 1.3 by address", TTlsVersion::Tls13, "127.0.0.1", "TLSv1.3"},
      {"TLS 1.3 by name", TTlsVersion::Tls13, "localhost", "TLSv1.3"},
      {"TLS 1.2 by address", TTlsVersion::Tls12, "127.0.0.1", "TLSv1.2"},
      {"TLS 1.2 by name", TTlsVersion::Tls12, "localhost", "TLSv1.2"},
  };
  for (const TCase& Case : Cases) {
    SCOPED_TRACE(Case.Name);
    TTlsClientOptions Options = Trusting(Case.ServerName);
    Options.MinVersion = Options.MaxVersion = Case.Version;
    const TTlsClientResult Result = TlsClientExchange(SecurePort, Options, "GET /a HTTP/1.1\r\nHost: h\r\n\r\n");
    ASSERT_TRUE(Result.Connected) << Result.Error;
    EXPECT_EQ(Result.Version, Case.Expected);
    EXPECT_EQ(Result.Alpn, "http/1.1");
    EXPECT_EQ(ParseHttpReply(Result.Response).Body, "served GET /a");
    EXPECT_TRUE(Result.CleanClose);  // close_notify: the client can tell the answer is whole
  }
}

TEST_F(HttpsServer, OldVersionsAndNamesTheCertificateDoesNotCarryAreRefused) {
  Start();
  TTlsClientOptions Old = Trusting();
  Old.MinVersion = Old.MaxVersion = TTlsVersion::Tls11;
  const TTlsClientResult OldResult = TlsClientExchange(SecurePort, Old, "GET / HTTP/1.1\r\nHost: h\r\n\r\n");
  EXPECT_FALSE(OldResult.Connected);
  EXPECT_NE(OldResult.Error.find("protocol version"), std::string::npos) << OldResult.Error;  // the server's alert

  for (const char* Name : {"example.com", "10.1.2.3"}) {
    SCOPED_TRACE(Name);
    const TTlsClientResult Result = TlsClientExchange(SecurePort, Trusting(Name), "GET / HTTP/1.1\r\n\r\n");
    EXPECT_FALSE(Result.Connected);
    EXPECT_NE(Result.Error.find("certificate verify failed"), std::string::npos) << Result.Error;
  }
  // Trusting another authority is no trust at all.
  TTlsClientOptions Stranger = Trusting();
  Stranger.TrustedPem = MakeAuthority("another authority", 30).CertificatePem;
  EXPECT_FALSE(TlsClientExchange(SecurePort, Stranger, "GET / HTTP/1.1\r\n\r\n").Connected);
}

// A client without ALPN, or offering other protocols only, is served HTTP/1.1 all the same.
TEST_F(HttpsServer, AClientWithoutAlpnIsServed) {
  Start();
  TTlsClientOptions Options = Trusting();
  Options.OfferHttp11 = false;
  const TTlsClientResult Result = TlsClientExchange(SecurePort, Options, "GET /b HTTP/1.1\r\nHost: h\r\n\r\n");
  ASSERT_TRUE(Result.Connected) << Result.Error;
  EXPECT_EQ(Result.Alpn, "");
  EXPECT_EQ(ParseHttpReply(Result.Response).Body, "served GET /b");
}

// Whatever group a client sends its key for first, the server takes a fast one where the
// client supports one, asking again where the client guessed a slow one.
TEST_F(HttpsServer, TheFastestKeyExchangeTheClientSupportsIsTaken) {
  Start();
  struct TCase {
    const char* Offered;
    TTlsVersion Version;
    const char* Taken;
  };
  const TCase Cases[] = {
      {"P-384:P-256:X25519", TTlsVersion::Tls13, "x25519"},
      {"X25519:P-384", TTlsVersion::Tls13, "x25519"},
      {"P-384:P-256", TTlsVersion::Tls13, "secp256r1"},
      {"P-384", TTlsVersion::Tls13, "secp384r1"},
      {"P-384:P-256:X25519", TTlsVersion::Tls12, "x25519"},
      {"P-384:P-256", TTlsVersion::Tls12, "secp256r1"},
  };
  for (const TCase& Case : Cases) {
    SCOPED_TRACE(std::string(Case.Offered) + (Case.Version == TTlsVersion::Tls13 ? " over TLS 1.3" : " over TLS 1.2"));
    TTlsClientOptions Options = Trusting();
    Options.Groups = Case.Offered;
    Options.MinVersion = Options.MaxVersion = Case.Version;
    const TTlsClientResult Result = TlsClientExchange(SecurePort, Options, "GET /g HTTP/1.1\r\nHost: h\r\n\r\n");
    ASSERT_TRUE(Result.Connected) << Result.Error;
    EXPECT_EQ(Result.Group, Case.Taken);
    EXPECT_EQ(ParseHttpReply(Result.Response).Body, "served GET /g");
  }
}

TEST_F(HttpsServer, SessionsAreResumed) {
  Start();
  for (const TTlsVersion Version : {TTlsVersion::Tls13, TTlsVersion::Tls12}) {
    SCOPED_TRACE(Version == TTlsVersion::Tls13 ? "TLS 1.3" : "TLS 1.2");
    TTlsClientOptions Options = Trusting();
    Options.MinVersion = Options.MaxVersion = Version;
    const TTlsClientResult First = TlsClientExchange(SecurePort, Options, "GET / HTTP/1.1\r\nHost: h\r\n\r\n");
    ASSERT_TRUE(First.Connected) << First.Error;
    EXPECT_FALSE(First.Resumed);
    Options.Resume = First.Session;
    const TTlsClientResult Second = TlsClientExchange(SecurePort, Options, "GET /c HTTP/1.1\r\nHost: h\r\n\r\n");
    ASSERT_TRUE(Second.Connected) << Second.Error;
    EXPECT_TRUE(Second.Resumed);
    EXPECT_EQ(ParseHttpReply(Second.Response).Body, "served GET /c");
  }
}

// A client that leaves Nagle's algorithm on (most scripts and tools) holds a small write
// back until its previous one is acknowledged: its request, after its last handshake
// message, and its form body, after its request head. The server must never leave such a
// client waiting for its delayed acknowledgement (some 40 ms). On loopback an exchange
// takes a few milliseconds.
TEST_F(HttpsServer, AClientWithNagleOnIsNotHeldBackByTheServer) {
#ifdef _WIN32
  GTEST_SKIP() << "Winsock has no call that acknowledges at once: open on Windows";
#endif
  Server.OnRoute = AnswerOnWorker([](TIdHTTPRequestInfo& ARequest, TIdHTTPResponseInfo& AResponse) {
    AResponse.ContentText = "served " + ARequest.Document + " " + ARequest.FormParams;
  });
  Start();
  const std::string Get = "GET /index.htm HTTP/1.1\r\nHost: h\r\n\r\n";
  const std::string Post =
      "POST /form HTTP/1.1\r\nHost: h\r\nContent-Type: application/x-www-form-urlencoded\r\n"
      "Content-Length: 7\r\nExpect: 100-continue\r\n\r\n";
  struct TCase {
    const char* Name;
    TTlsVersion Version;
    bool Resume;
    bool Continue;
  };
  const TCase Cases[] = {
      {"TLS 1.3", TTlsVersion::Tls13, false, false},
      {"TLS 1.3, resumed", TTlsVersion::Tls13, true, false},
      {"TLS 1.2", TTlsVersion::Tls12, false, false},
      {"TLS 1.2, resumed", TTlsVersion::Tls12, true, false},
      {"TLS 1.3, Expect: 100-continue", TTlsVersion::Tls13, false, true},
      {"TLS 1.2, Expect: 100-continue", TTlsVersion::Tls12, false, true},
  };
  for (const TCase& Case : Cases) {
    SCOPED_TRACE(Case.Name);
    TTlsClientOptions Options = Trusting();
    Options.MinVersion = Options.MaxVersion = Case.Version;
    if (Case.Continue) Options.BodyAfterContinue = "a=1&b=2";
    std::vector<double> Milliseconds;
    for (int I = 0; I < 20; ++I) {
      const auto Started = std::chrono::steady_clock::now();
      const TTlsClientResult Result = TlsClientExchange(SecurePort, Options, Case.Continue ? Post : Get);
      Milliseconds.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - Started).count());
      ASSERT_TRUE(Result.Connected) << Result.Error;
      EXPECT_EQ(Result.Resumed, Case.Resume && I > 0);
      const std::string Expected = Case.Continue ? "served /form a=1&b=2" : "served /index.htm ";
      ASSERT_NE(Result.Response.find(Expected), std::string::npos) << Result.Response;
      if (Case.Continue) {
        EXPECT_EQ(Result.Response.rfind("HTTP/1.1 100 Continue\r\n\r\nHTTP/1.1 200 OK", 0), 0u);
      }
      if (Case.Resume) Options.Resume = Result.Session;
    }
    std::sort(Milliseconds.begin(), Milliseconds.end());
    EXPECT_LT(Milliseconds[Milliseconds.size() / 2], 10) << "the slowest took " << Milliseconds.back() << " ms";
  }
}

// The bytes of an answer do not depend on the transport: a text, a body larger than a
// TLS record from memory and read from a stream, a HEAD, an error page.
TEST_F(HttpsServer, AnswersAreTheSameBytesAsOverHttp) {
  Start();
  for (const char* Request : {"GET /a?b=c HTTP/1.1\r\nHost: h\r\n\r\n", "GET /large HTTP/1.1\r\nHost: h\r\n\r\n",
                              "GET /stream HTTP/1.1\r\nHost: h\r\n\r\n", "HEAD /large HTTP/1.1\r\nHost: h\r\n\r\n",
                              "GET /missing HTTP/1.0\r\n\r\n", "BREW /pot HTTP/1.1\r\nHost: h\r\n\r\n",
                              "GET / HTTP/1.1\r\nHost: h\r\nContent-Length: x\r\n\r\n"}) {
    SCOPED_TRACE(Request);
    const std::string Plain = HttpExchange(PlainPort, Request);
    ASSERT_FALSE(Plain.empty());
    const TTlsClientResult Secure = TlsClientExchange(SecurePort, Trusting(), Request);
    ASSERT_TRUE(Secure.Connected) << Secure.Error;
    EXPECT_TRUE(Secure.Response == Plain) << Secure.Response.size() << " bytes over TLS, " << Plain.size() << " over HTTP";
  }
}

// Handshakes never finished hold their places until the request deadline and no longer;
// the limit counts both ports together.
TEST_F(HttpsServer, HandshakesNeverFinishedGiveTheirPlacesBackAtTheDeadline) {
  Server.RequestTimeout = 1000ms;
  Start();
  std::vector<std::unique_ptr<TClientConnection>> Held;
  for (int I = 0; I < 5; ++I) {
    Held.push_back(std::make_unique<TClientConnection>(SecurePort));
    Held.back()->Send(HandshakeStart);
  }
  const auto Started = std::chrono::steady_clock::now();
  for (const uint16_t Port : {SecurePort, PlainPort}) {
    SCOPED_TRACE(Port == SecurePort ? "a sixth over TLS" : "a sixth over HTTP");
    TClientConnection Sixth(Port);
    Sixth.Send(Port == SecurePort ? HandshakeStart : std::string_view("GET / HTTP/1.1\r\nHost: h\r\n\r\n"));
    EXPECT_EQ(Sixth.ReadAll(900), "");
    EXPECT_TRUE(Sixth.Closed());  // at once, not at the deadline
  }
  for (auto& Client : Held) {
    EXPECT_EQ(Client->ReadAll(3000), "");
    EXPECT_TRUE(Client->Closed());
  }
  const auto Waited = std::chrono::steady_clock::now() - Started;
  EXPECT_LT(Waited, 2500ms);
  EXPECT_TRUE(ServedOverTls());
  EXPECT_EQ(HttpGet(PlainPort, "/y").Body, "served GET /y");
}

TEST_F(HttpsServer, PlainHttpGetsAShortPlainAnswerAndGarbageAClose) {
  Start();
  THttpReply Plain = ParseHttpReply(HttpExchange(SecurePort, "GET /index.htm HTTP/1.1\r\nHost: h\r\n\r\n", 3000));
  EXPECT_EQ(Plain.StatusLine, "HTTP/1.1 400 Bad Request");
  EXPECT_EQ(Plain.Headers["content-type"], "text/plain; charset=ISO-8859-1");
  EXPECT_NE(Plain.Body.find("https://"), std::string::npos);
  EXPECT_EQ(HttpExchange(SecurePort, "POST /a HTTP/1.1\r\nHost: h\r\nContent-Length: 3\r\n\r\nabc", 3000).substr(0, 12),
            "HTTP/1.1 400");

  struct TCase {
    const char* Name;
    std::string Bytes;
  };
  const TCase Garbage[] = {
      {"binary", std::string("\x00\x01\x02\xff\xfe garbage \x80\x81", 17)},
      {"a record of another type", std::string("\x17\x03\x03\x00\x05hello", 10)},
      {"a handshake record far too long", std::string("\x16\x03\x01\xff\xff", 5) + std::string(100, 'A')},
      {"a line of text", "hello there\r\n\r\n"},
  };
  for (const TCase& Case : Garbage) {
    SCOPED_TRACE(Case.Name);
    TClientConnection Client(SecurePort);
    Client.Send(Case.Bytes);
    const std::string Answer = Client.ReadAll(3000);
    EXPECT_TRUE(Client.Closed());  // never a hang
    EXPECT_EQ(Answer.find("HTTP/1.1 200"), std::string::npos);
  }
  EXPECT_TRUE(ServedOverTls());
}

// The short answer is logged with the client that asked, though its connection ended
// before the line was written.
TEST_F(HttpsServer, PlainHttpOnTheHttpsPortIsLoggedWithItsClient) {
  std::mutex Mutex;
  std::vector<TRequestLogEntry> Entries;
  Server.OnRequestDone = [&](const TRequestLogEntry& AEntry) {
    std::lock_guard Lock(Mutex);
    Entries.push_back(AEntry);
  };
  Start();
  for (int I = 0; I < 5; ++I) HttpExchange(SecurePort, "GET /index.htm HTTP/1.1\r\nHost: h\r\n\r\n", 3000);
  Server.SetActive(false);
  std::lock_guard Lock(Mutex);
  ASSERT_EQ(Entries.size(), 5u);
  for (const TRequestLogEntry& Entry : Entries) {
    EXPECT_EQ(Entry.Status, 400);
    EXPECT_EQ(Entry.ClientAddress, "127.0.0.1");
    EXPECT_NE(Entry.ClientPort, 0);
  }
}

TEST_F(HttpsServer, ATakenHttpsPortLeavesHttpServing) {
  TTakenPort Taken;
  Server.SecurePort = Taken.Port;
  Server.SetActive(true);
  EXPECT_TRUE(Server.SecureBindings.empty());
  EXPECT_NE(Server.SecureBindError.find(std::to_string(Taken.Port)), std::string::npos) << Server.SecureBindError;
  EXPECT_EQ(HttpGet(Server.Bindings.front().Port, "/z").Body, "served GET /z");
}

TEST(TlsServerContext, UnusableCertificatesAndKeysAreRefusedWithTheReason) {
  const TIssuedCertificate& Server = Certificates().Server;
  const TIssuedCertificate Other = MakeAuthority("other", 30);
  struct TCase {
    const char* Name;
    std::string Certificate, Key;
    const char* Reason;
  };
  const TCase Cases[] = {
      {"empty certificate", "", Server.KeyPem, "certificate cannot be read"},
      {"garbled certificate", Server.CertificatePem.substr(0, 200) + "!!" + Server.CertificatePem.substr(202),
       Server.KeyPem, "certificate cannot be read"},
      {"a certificate cut short", Server.CertificatePem.substr(0, Server.CertificatePem.size() / 2), Server.KeyPem,
       "certificate cannot be read"},
      {"a key in place of the certificate", Server.KeyPem, Server.KeyPem, "certificate cannot be read"},
      {"garbled key", Server.CertificatePem, "-----BEGIN PRIVATE KEY-----\nAAAA\n-----END PRIVATE KEY-----\n",
       "private key cannot be read"},
      {"the key of another certificate", Server.CertificatePem, Other.KeyPem, "does not belong"},
  };
  for (const TCase& Case : Cases) {
    SCOPED_TRACE(Case.Name);
    std::string Error;
    EXPECT_EQ(TTlsServerContext::FromPem(Case.Certificate, Case.Key, Error), nullptr);
    EXPECT_NE(Error.find(Case.Reason), std::string::npos) << Error;
  }
}

TEST(TlsCertificates, AuthorityAndServerCertificateCarryWhatPhonesAsk) {
  // Long enough for the server certificate's own 825 days.
  const TIssuedCertificate Authority = MakeAuthority("long authority", 3650);
  const TIssuedCertificate Server =
      MakeServerCertificate(Authority, "dilna", {"dilna", "dilna.local", "localhost"}, {"192.168.1.20", "127.0.0.1"}, 825);
  std::string Error;
  const auto AuthorityFacts = ReadCertificateFacts(Authority.CertificatePem, Error);
  const auto ServerFacts = ReadCertificateFacts(Server.CertificatePem, Error);
  ASSERT_TRUE(AuthorityFacts && ServerFacts) << Error;
  EXPECT_TRUE(AuthorityFacts->IsAuthority);
  EXPECT_FALSE(ServerFacts->IsAuthority);
  EXPECT_EQ(ServerFacts->DnsNames, (std::vector<std::string>{"dilna", "dilna.local", "localhost"}));
  EXPECT_EQ(ServerFacts->IPAddresses, (std::vector<std::string>{"192.168.1.20", "127.0.0.1"}));
  EXPECT_EQ(ServerFacts->NotAfter - ServerFacts->NotBefore, 825 * 86400);
  EXPECT_EQ(ServerFacts->Sha256Fingerprint.size(), 32u * 3 - 1);
  EXPECT_TRUE(CertificateSignedBy(Server.CertificatePem, Authority.CertificatePem));
  EXPECT_FALSE(CertificateSignedBy(Server.CertificatePem, MakeAuthority("other", 30).CertificatePem));
  EXPECT_TRUE(CertificateMatchesKey(Server.CertificatePem, Server.KeyPem, Error));
  EXPECT_FALSE(CertificateMatchesKey(Server.CertificatePem, Authority.KeyPem, Error));
  EXPECT_NE(ServerFacts->Subject.find("CN=dilna"), std::string::npos);
  EXPECT_NE(Server.KeyPem.find("-----BEGIN PRIVATE KEY-----"), std::string::npos);
  EXPECT_NE(CertificateDer(Authority.CertificatePem).size(), 0u);
}
