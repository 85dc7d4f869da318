#include "platform/tls/tls_context.h"

#include <algorithm>
#include <climits>

#include "platform/tls/tls_openssl.h"

namespace {

// TLS 1.2 with forward secrecy and AEAD only; TLS 1.3 keeps the library's choice.
constexpr const char* Tls12Ciphers =
    "ECDHE-ECDSA-AES128-GCM-SHA256:ECDHE-ECDSA-CHACHA20-POLY1305:ECDHE-ECDSA-AES256-GCM-SHA384:"
    "ECDHE-RSA-AES128-GCM-SHA256:ECDHE-RSA-CHACHA20-POLY1305:ECDHE-RSA-AES256-GCM-SHA384";
// TLS 1.3: AES-128 first, the suite every client has, the cheapest to seal a file with.
constexpr const char* Tls13Ciphers = "TLS_AES_128_GCM_SHA256:TLS_CHACHA20_POLY1305_SHA256:TLS_AES_256_GCM_SHA384";
constexpr unsigned char Http11Protocol[] = {8, 'h', 't', 't', 'p', '/', '1', '.', '1'};
constexpr unsigned char SessionIdContext[] = {'z', 'i', 'v', 'a', 'z', 'u'};

// The server speaks HTTP/1.1 alone: a client that offers it gets it; one that offers only
// other protocols goes on without ALPN rather than being refused.
int SelectHttp11(SSL*, const unsigned char** AOut, unsigned char* AOutLength, const unsigned char* AIn,
                 unsigned int AInLength, void*) {
  unsigned char* Selected = nullptr;
  const int Result = SSL_select_next_proto(&Selected, AOutLength, Http11Protocol, sizeof Http11Protocol, AIn, AInLength);
  if (Result != OPENSSL_NPN_NEGOTIATED) return SSL_TLSEXT_ERR_NOACK;
  *AOut = Selected;
  return SSL_TLSEXT_ERR_OK;
}

// The key exchange groups: the fast two, which every client that supports one of them is
// offered alone, and the list of all; the wire code of each fast one.
constexpr const char* FastGroups = "X25519:P-256";
constexpr const char* AllGroups = "X25519:P-256:P-384";
constexpr unsigned X25519Code = 29, P256Code = 23;

bool ListsGroup(const unsigned char* AList, size_t ALength, unsigned ACode) {
  for (size_t I = 0; I + 1 < ALength; I += 2) {
    if (static_cast<unsigned>((AList[I] << 8) | AList[I + 1]) == ACode) return true;
  }
  return false;
}

// A client guesses which group the server takes and sends its key for that one only; some
// guess P-384, whose exchange costs the library about twenty times an X25519 or P-256 one
// on each side (half a millisecond a step here). A client that supports one of the two fast
// groups is offered those alone: one that guessed another is asked again (one round trip),
// one that sent such a key at once (any browser) is not. P-256 stays in the list for TLS 1.2,
// where a P-256 certificate may serve only while both sides list its curve.
int OfferFastGroups(SSL* ASsl, int*, void*) {
  const unsigned char* Extension = nullptr;
  size_t Length = 0;
  if (SSL_client_hello_get0_ext(ASsl, TLSEXT_TYPE_supported_groups, &Extension, &Length) != 1 || Length < 2) {
    return SSL_CLIENT_HELLO_SUCCESS;
  }
  const size_t ListLength = std::min<size_t>((Extension[0] << 8) | Extension[1], Length - 2);
  if (ListsGroup(Extension + 2, ListLength, X25519Code) || ListsGroup(Extension + 2, ListLength, P256Code)) {
    SSL_set1_groups_list(ASsl, FastGroups);
  }
  return SSL_CLIENT_HELLO_SUCCESS;
}

bool UseChain(SSL_CTX* AContext, std::string_view ACertificatePem, std::string& AError) {
  TBioPtr Reader = MemoryReader(ACertificatePem);
  TX509Ptr Leaf(Reader ? PEM_read_bio_X509_AUX(Reader.get(), nullptr, nullptr, nullptr) : nullptr);
  if (!Leaf || SSL_CTX_use_certificate(AContext, Leaf.get()) != 1) {
    AError = "the certificate cannot be read (" + TakeOpenSslError("no PEM certificate") + ")";
    return false;
  }
  SSL_CTX_clear_chain_certs(AContext);
  while (X509* Next = PEM_read_bio_X509(Reader.get(), nullptr, nullptr, nullptr)) {
    if (SSL_CTX_add0_chain_cert(AContext, Next) != 1) {
      X509_free(Next);
      AError = "a certificate of the chain cannot be used (" + TakeOpenSslError("unknown") + ")";
      return false;
    }
  }
  ERR_clear_error();  // the end of the chain reads as "no start line"
  return true;
}

bool UseKey(SSL_CTX* AContext, std::string_view AKeyPem, std::string& AError) {
  TBioPtr Reader = MemoryReader(AKeyPem);
  TKeyPtr Key(Reader ? PEM_read_bio_PrivateKey(Reader.get(), nullptr, nullptr, nullptr) : nullptr);
  if (!Key) {
    AError = "the private key cannot be read (" + TakeOpenSslError("no PEM private key") + ")";
    return false;
  }
  if (X509_check_private_key(SSL_CTX_get0_certificate(AContext), Key.get()) != 1) {
    ERR_clear_error();
    AError = "the certificate does not belong to the private key";
    return false;
  }
  if (SSL_CTX_use_PrivateKey(AContext, Key.get()) != 1) {
    AError = "the private key cannot be used (" + TakeOpenSslError("unknown") + ")";
    return false;
  }
  return true;
}

void SetRules(SSL_CTX* AContext) {
  SSL_CTX_set_min_proto_version(AContext, TLS1_2_VERSION);
  SSL_CTX_set_max_proto_version(AContext, TLS1_3_VERSION);
  SSL_CTX_set_options(AContext, SSL_OP_NO_RENEGOTIATION | SSL_OP_CIPHER_SERVER_PREFERENCE | SSL_OP_NO_COMPRESSION);
  SSL_CTX_set_cipher_list(AContext, Tls12Ciphers);
  SSL_CTX_set_ciphersuites(AContext, Tls13Ciphers);
  SSL_CTX_set1_groups_list(AContext, AllGroups);
  SSL_CTX_set_client_hello_cb(AContext, OfferFastGroups, nullptr);
  // Answers leave in pieces as the socket takes them, from a buffer that may move between tries.
  SSL_CTX_set_mode(AContext, SSL_MODE_ENABLE_PARTIAL_WRITE | SSL_MODE_ACCEPT_MOVING_WRITE_BUFFER);
  SSL_CTX_set_alpn_select_cb(AContext, SelectHttp11, nullptr);
  // Resumption: tickets sealed with the context's own key, and a cache for clients that ask by id.
  SSL_CTX_set_session_cache_mode(AContext, SSL_SESS_CACHE_SERVER);
  SSL_CTX_set_session_id_context(AContext, SessionIdContext, sizeof SessionIdContext);
  SSL_CTX_sess_set_cache_size(AContext, 1024);
  // TLS 1.3 tickets are issued by the session once its handshake is done (below).
  SSL_CTX_set_num_tickets(AContext, 0);
}

}  // namespace

// ---------------------------------------------------------------------------------------
// The context

struct TTlsServerContext::TImpl {
  TSslCtxPtr Context;
};

TTlsServerContext::TTlsServerContext(std::unique_ptr<TImpl> AImpl) : FImpl(std::move(AImpl)) {}
TTlsServerContext::~TTlsServerContext() = default;

std::shared_ptr<TTlsServerContext> TTlsServerContext::FromPem(std::string_view ACertificatePem,
                                                              std::string_view AKeyPem, std::string& AError) {
  ERR_clear_error();
  TSslCtxPtr Context(SSL_CTX_new(TLS_server_method()));
  if (!Context) {
    AError = "the TLS library could not start (" + TakeOpenSslError("unknown") + ")";
    return nullptr;
  }
  if (!UseChain(Context.get(), ACertificatePem, AError) || !UseKey(Context.get(), AKeyPem, AError)) return nullptr;
  SetRules(Context.get());
  auto Impl = std::make_unique<TImpl>();
  Impl->Context = std::move(Context);
  return std::shared_ptr<TTlsServerContext>(new TTlsServerContext(std::move(Impl)));
}

// ---------------------------------------------------------------------------------------
// A session

struct TTlsSession::TImpl {
  TSslPtr Ssl;
  bool Usable = true;  // no fatal error yet: a close_notify may still be sent
  bool TicketsDue = false;  // TLS 1.3: the session tickets go out with the first bytes sent
};

TTlsSession::TTlsSession(std::unique_ptr<TImpl> AImpl) : FImpl(std::move(AImpl)) {}
TTlsSession::~TTlsSession() = default;

std::unique_ptr<TTlsSession> TTlsServerContext::NewSession(TNativeSocket ASocket) const {
  TSslPtr Ssl(SSL_new(FImpl->Context.get()));
  // The socket BIO does not close the socket: the connection owns it.
  if (!Ssl || SSL_set_fd(Ssl.get(), static_cast<int>(ASocket)) != 1) {
    ERR_clear_error();
    return nullptr;
  }
  SSL_set_accept_state(Ssl.get());
  auto Impl = std::make_unique<TTlsSession::TImpl>();
  Impl->Ssl = std::move(Ssl);
  return std::unique_ptr<TTlsSession>(new TTlsSession(std::move(Impl)));
}

namespace {

// What a failed call asks for. The thread's error queue is emptied, so that the next call
// on any connection of this thread reads its own.
int ErrorOf(SSL* ASsl, int AResult) {
  const int Error = SSL_get_error(ASsl, AResult);
  if (Error != SSL_ERROR_WANT_READ && Error != SSL_ERROR_WANT_WRITE) ERR_clear_error();
  return Error;
}

bool IsPlainHttpError(unsigned long ACode) {
  const int Reason = ERR_GET_REASON(ACode);
  return ERR_GET_LIB(ACode) == ERR_LIB_SSL && (Reason == SSL_R_HTTP_REQUEST || Reason == SSL_R_HTTPS_PROXY_REQUEST);
}

// TLS 1.3 session tickets, as many as the library issues on its own (two after a full
// handshake, one after a resumed one), but asked for only when the answer is written: they
// then leave in the answer's packets, not in one of their own that the client must wake
// for (a ticket asked for at once goes out with the next read).
void IssueTickets(SSL* ASsl) {
  const int Count = SSL_session_reused(ASsl) ? 1 : 2;
  for (int I = 0; I < Count; ++I) SSL_new_session_ticket(ASsl);
}

}  // namespace

TTlsHandshake TTlsSession::Handshake() {
  SSL* Ssl = FImpl->Ssl.get();
  ERR_clear_error();
  const int Result = SSL_do_handshake(Ssl);
  if (Result == 1) {
    FImpl->TicketsDue = SSL_version(Ssl) == TLS1_3_VERSION;
    return TTlsHandshake::Done;
  }
  const int Error = SSL_get_error(Ssl, Result);
  if (Error == SSL_ERROR_WANT_READ) return TTlsHandshake::WantRead;
  if (Error == SSL_ERROR_WANT_WRITE) return TTlsHandshake::WantWrite;
  FImpl->Usable = false;
  const bool Plain = Error == SSL_ERROR_SSL && IsPlainHttpError(ERR_peek_error());
  ERR_clear_error();
  return Plain ? TTlsHandshake::PlainHttp : TTlsHandshake::Failed;
}

bool TTlsSession::ClientSpokeLast() const {
  SSL* Ssl = FImpl->Ssl.get();
  return SSL_version(Ssl) == TLS1_3_VERSION || SSL_session_reused(Ssl);
}

TTlsStep TTlsSession::Receive(char* ABuffer, size_t ACapacity) {
  SSL* Ssl = FImpl->Ssl.get();
  ERR_clear_error();
  const int Result = SSL_read(Ssl, ABuffer, static_cast<int>(std::min<size_t>(ACapacity, INT_MAX)));
  TTlsStep Step;
  if (Result > 0) {
    Step.Count = static_cast<size_t>(Result);
    return Step;
  }
  switch (ErrorOf(Ssl, Result)) {
    case SSL_ERROR_WANT_READ: Step.WantRead = true; break;
    case SSL_ERROR_WANT_WRITE: Step.WantWrite = true; break;
    // The client's close_notify, or its end of the connection without one: the request
    // reader tells a whole request from a cut one.
    case SSL_ERROR_ZERO_RETURN: Step.Ended = true; break;
    case SSL_ERROR_SYSCALL:
      Step.Ended = Result == 0;
      Step.Failed = Result != 0;
      break;
    default: Step.Failed = true; break;
  }
  if (Step.Failed || Step.Ended) FImpl->Usable = Step.Ended && !Step.Failed;
  return Step;
}

TTlsStep TTlsSession::Send(std::string_view ABytes) {
  SSL* Ssl = FImpl->Ssl.get();
  if (FImpl->TicketsDue) {
    FImpl->TicketsDue = false;
    IssueTickets(Ssl);
  }
  ERR_clear_error();
  const int Result = SSL_write(Ssl, ABytes.data(), static_cast<int>(std::min<size_t>(ABytes.size(), INT_MAX)));
  TTlsStep Step;
  if (Result > 0) {
    Step.Count = static_cast<size_t>(Result);
    return Step;
  }
  switch (ErrorOf(Ssl, Result)) {
    case SSL_ERROR_WANT_READ: Step.WantRead = true; break;
    case SSL_ERROR_WANT_WRITE: Step.WantWrite = true; break;
    default:
      Step.Failed = true;
      FImpl->Usable = false;
      break;
  }
  return Step;
}

void TTlsSession::Shutdown() {
  if (!FImpl->Usable) return;
  FImpl->Usable = false;
  ERR_clear_error();
  SSL_shutdown(FImpl->Ssl.get());  // sends close_notify; the client's answer is not waited for
  ERR_clear_error();
}
