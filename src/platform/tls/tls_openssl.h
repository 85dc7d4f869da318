// The OpenSSL objects of the TLS layer, each owned once with the library's own free
// function. Internal to src/platform/tls/; nothing above this folder includes OpenSSL.
#pragma once

#include <openssl/bio.h>
#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/ssl.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>

#include <memory>
#include <string>
#include <string_view>

template <auto AFree>
struct TOpenSslFree {
  template <class T>
  void operator()(T* AObject) const {
    AFree(AObject);
  }
};

using TBioPtr = std::unique_ptr<BIO, TOpenSslFree<BIO_free_all>>;
using TX509Ptr = std::unique_ptr<X509, TOpenSslFree<X509_free>>;
using TKeyPtr = std::unique_ptr<EVP_PKEY, TOpenSslFree<EVP_PKEY_free>>;
using TSslCtxPtr = std::unique_ptr<SSL_CTX, TOpenSslFree<SSL_CTX_free>>;
using TSslPtr = std::unique_ptr<SSL, TOpenSslFree<SSL_free>>;
using TGeneralNamesPtr = std::unique_ptr<GENERAL_NAMES, TOpenSslFree<GENERAL_NAMES_free>>;
using TX509ExtensionPtr = std::unique_ptr<X509_EXTENSION, TOpenSslFree<X509_EXTENSION_free>>;
using TBignumPtr = std::unique_ptr<BIGNUM, TOpenSslFree<BN_free>>;
using TNameConstraintsPtr = std::unique_ptr<NAME_CONSTRAINTS, TOpenSslFree<NAME_CONSTRAINTS_free>>;
using TX509StorePtr = std::unique_ptr<X509_STORE, TOpenSslFree<X509_STORE_free>>;
using TX509StoreContextPtr = std::unique_ptr<X509_STORE_CTX, TOpenSslFree<X509_STORE_CTX_free>>;

// A read-only memory stream over ABytes, which must outlive it.
inline TBioPtr MemoryReader(std::string_view ABytes) {
  return TBioPtr(BIO_new_mem_buf(ABytes.data(), static_cast<int>(ABytes.size())));
}

// The text of the oldest error in the thread's queue, and the queue emptied; AFallback
// when there is none.
inline std::string TakeOpenSslError(const std::string& AFallback) {
  const unsigned long Code = ERR_get_error();
  ERR_clear_error();
  if (Code == 0) return AFallback;
  const char* Reason = ERR_reason_error_string(Code);
  return Reason ? std::string(Reason) : AFallback;
}
