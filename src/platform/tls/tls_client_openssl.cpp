#include "platform/tls/tls_client.h"

#ifdef _WIN32
#include <winsock2.h>
#else
#include <sys/socket.h>
#include <sys/time.h>
#endif

#include "platform/tls/tls_openssl.h"

// Takes over the one reference to the OpenSSL session it is given and frees it at the end. It is
// shared through a shared_ptr, so the result and later options can hold the same session.
class TTlsClientSession {
 public:
  explicit TTlsClientSession(SSL_SESSION* ASession) : Session(ASession) {}
  ~TTlsClientSession() { SSL_SESSION_free(Session); }
  SSL_SESSION* Session;
};

namespace {

int VersionCode(TTlsVersion AVersion) {
  switch (AVersion) {
    case TTlsVersion::Tls11: return TLS1_1_VERSION;
    case TTlsVersion::Tls12: return TLS1_2_VERSION;
    case TTlsVersion::Tls13: return TLS1_3_VERSION;
  }
  return TLS1_3_VERSION;
}

// Tells an address from a name by its characters only. "999.1" passes here and is refused when
// NameTheServer hands it to OpenSSL.
bool IsIPv4(const std::string& AName) { return !AName.empty() && AName.find_first_not_of("0123456789.") == std::string::npos; }

// The limit holds for each single wait on the socket, not for the exchange as a whole.
void SetTimeouts(int AFd, int ATimeoutMs) {
#ifdef _WIN32
  const DWORD Value = static_cast<DWORD>(ATimeoutMs);
  const char* Option = reinterpret_cast<const char*>(&Value);
  const int Size = sizeof Value;
#else
  // Seconds and microseconds apart: 5500 ms become 5 and 500000.
  const timeval Value{ATimeoutMs / 1000, (ATimeoutMs % 1000) * 1000};
  const void* Option = &Value;
  const socklen_t Size = sizeof Value;
#endif
  setsockopt(AFd, SOL_SOCKET, SO_RCVTIMEO, Option, Size);
  setsockopt(AFd, SOL_SOCKET, SO_SNDTIMEO, Option, Size);
}

bool Trust(SSL_CTX* AContext, const std::string& APem) {
  TBioPtr Reader = MemoryReader(APem);
  TX509Ptr Authority(Reader ? PEM_read_bio_X509(Reader.get(), nullptr, nullptr, nullptr) : nullptr);
  // The store keeps its own reference, so Authority may be freed on return.
  return Authority && X509_STORE_add_cert(SSL_CTX_get_cert_store(AContext), Authority.get()) == 1;
}

TSslCtxPtr ClientContext(const TTlsClientOptions& AOptions, std::string& AError) {
  TSslCtxPtr Context(SSL_CTX_new(TLS_client_method()));
  if (!Context) return nullptr;
  // Old versions are offered only when asked, to see the server refuse them.
  if (AOptions.MinVersion == TTlsVersion::Tls11) SSL_CTX_set_cipher_list(Context.get(), "DEFAULT:@SECLEVEL=0");
  SSL_CTX_set_min_proto_version(Context.get(), VersionCode(AOptions.MinVersion));
  SSL_CTX_set_max_proto_version(Context.get(), VersionCode(AOptions.MaxVersion));
  if (!AOptions.TrustedPem.empty()) {
    if (!Trust(Context.get(), AOptions.TrustedPem)) {
      AError = "the trusted certificate cannot be read";
      return nullptr;
    }
    // Without this a client context accepts any certificate, and a name set by NameTheServer does
    // not stop the handshake.
    SSL_CTX_set_verify(Context.get(), SSL_VERIFY_PEER, nullptr);
  }
  if (!AOptions.Groups.empty() && SSL_CTX_set1_groups_list(Context.get(), AOptions.Groups.c_str()) != 1) {
    AError = "the groups " + AOptions.Groups + " cannot be offered";
    return nullptr;
  }
  if (AOptions.OfferHttp11) {
    // ALPN's wire format: each name follows a byte with its length, here 8 for "http/1.1".
    static const unsigned char Protocols[] = {8, 'h', 't', 't', 'p', '/', '1', '.', '1'};
    SSL_CTX_set_alpn_protos(Context.get(), Protocols, sizeof Protocols);
  }
  return Context;
}

bool NameTheServer(SSL* ASsl, const std::string& AName) {
  if (AName.empty()) return true;
  // SNI carries host names only, so an address is not sent; it is just compared with the
  // certificate's IP entries.
  if (IsIPv4(AName)) return X509_VERIFY_PARAM_set1_ip_asc(SSL_get0_param(ASsl), AName.c_str()) == 1;
  // Two separate jobs: the first call tells the server which name is wanted, the second has the
  // certificate checked for it.
  return SSL_set_tlsext_host_name(ASsl, AName.c_str()) == 1 && SSL_set1_host(ASsl, AName.c_str()) == 1;
}

// Reads until the response holds a whole head; false when the server closed first.
bool ReadHead(SSL* ASsl, TTlsClientResult& AResult) {
  char Buffer[16384];
  // The whole response is searched each time, so an empty line split between two reads is still
  // found. Bytes read beyond the head stay in Response, ahead of what ReadToEnd appends.
  while (AResult.Response.find("\r\n\r\n") == std::string::npos) {
    const int Read = SSL_read(ASsl, Buffer, sizeof Buffer);
    if (Read <= 0) return false;
    AResult.Response.append(Buffer, static_cast<size_t>(Read));
  }
  return true;
}

bool Write(SSL* ASsl, std::string_view ABytes) {
  // Empty input succeeds without a call, since SSL_write has no defined result for zero bytes.
  // Partial writes are not enabled, so a positive result means that everything was written.
  return ABytes.empty() || SSL_write(ASsl, ABytes.data(), static_cast<int>(ABytes.size())) > 0;
}

void ReadToEnd(SSL* ASsl, TTlsClientResult& AResult) {
  char Buffer[16384];
  for (;;) {
    const int Read = SSL_read(ASsl, Buffer, sizeof Buffer);
    if (Read > 0) {
      AResult.Response.append(Buffer, static_cast<size_t>(Read));
      continue;
    }
    // Only close_notify counts as a clean end; a time-out or a cut connection leaves this false,
    // with the bytes received so far kept.
    AResult.CleanClose = SSL_get_error(ASsl, Read) == SSL_ERROR_ZERO_RETURN;
    return;
  }
}

}  // namespace

TTlsClientResult TlsClientExchange(uint16_t APort, const TTlsClientOptions& AOptions, std::string_view ARequest) {
  TTlsClientResult Result;
  ERR_clear_error();
  TSslCtxPtr Context = ClientContext(AOptions, Result.Error);
  if (!Context) return Result;
  const std::string Address = "127.0.0.1:" + std::to_string(APort);
  TBioPtr Connection(BIO_new_connect(Address.c_str()));
  if (!Connection || BIO_do_connect(Connection.get()) != 1) {
    Result.Error = "cannot connect to " + Address;
    ERR_clear_error();
    return Result;
  }
  // The socket exists only once the connection is made, so the limits cover the handshake and
  // everything after it.
  SetTimeouts(static_cast<int>(BIO_get_fd(Connection.get(), nullptr)), AOptions.TimeoutMs);
  TSslPtr Ssl(SSL_new(Context.get()));
  if (!Ssl || !NameTheServer(Ssl.get(), AOptions.ServerName)) {
    Result.Error = "the client cannot be set up";
    return Result;
  }
  // The session to resume has to be set before the handshake, which offers it to the server.
  if (AOptions.Resume) SSL_set_session(Ssl.get(), AOptions.Resume->Session);
  BIO* Socket = Connection.release();
  // The same BIO serves both directions and counts as one reference, so it was released from
  // Connection first to avoid freeing it twice.
  SSL_set_bio(Ssl.get(), Socket, Socket);  // the session owns the connection from here
  if (SSL_connect(Ssl.get()) != 1) {
    Result.Error = TakeOpenSslError("the handshake failed");
    return Result;
  }
  Result.Connected = true;
  Result.Version = SSL_get_version(Ssl.get());
  const unsigned char* Alpn = nullptr;
  unsigned int AlpnLength = 0;
  SSL_get0_alpn_selected(Ssl.get(), &Alpn, &AlpnLength);
  Result.Alpn.assign(reinterpret_cast<const char*>(Alpn), AlpnLength);
  Result.Resumed = SSL_session_reused(Ssl.get()) == 1;
  // OpenSSL may have no name for the group, and a null must not reach the string.
  if (const char* Group = SSL_group_to_name(Ssl.get(), SSL_get_negotiated_group(Ssl.get()))) Result.Group = Group;
  // A failure here or in the body only sets the error: Connected stays true, and the session is
  // still taken and the connection shut down below.
  if (!Write(Ssl.get(), ARequest)) {
    Result.Error = TakeOpenSslError("the request could not be sent");
  } else if (!AOptions.BodyAfterContinue.empty() &&
             (!ReadHead(Ssl.get(), Result) || !Write(Ssl.get(), AOptions.BodyAfterContinue))) {
    Result.Error = TakeOpenSslError("no interim answer, or the body could not be sent");
  } else {
    ReadToEnd(Ssl.get(), Result);
  }
  // TLS 1.3 tickets arrive after the handshake: the session is taken once the answer is read.
  if (SSL_SESSION* Session = SSL_get1_session(Ssl.get())) Result.Session = std::make_shared<TTlsClientSession>(Session);
  // A connection freed without close_notify makes its session one not to resume.
  SSL_shutdown(Ssl.get());
  ERR_clear_error();
  return Result;
}
