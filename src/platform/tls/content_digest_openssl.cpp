/*
 * Computes SHA-256 through OpenSSL's EVP calls, holding one piece of a file in memory at a time.
 * Bytes pass through Add into a single context, and Finish takes the result out; a failed call in
 * the constructor or in Add is kept in FFailed, and Finish reports it.
 */
#include "platform/tls/content_digest.h"

#include <vector>

#include "platform/files/file_open.h"
#include "platform/tls/tls_openssl.h"

namespace {

using TDigestContextPtr = std::unique_ptr<EVP_MD_CTX, TOpenSslFree<EVP_MD_CTX_free>>;

// Large pieces, so that a file of tens of MB takes few system calls.
constexpr size_t PieceSize = 1 << 20;

}  // namespace

struct TContentDigester::TContext {
  TDigestContextPtr Context{EVP_MD_CTX_new()};
};

TContentDigester::TContentDigester() : FContext(std::make_unique<TContext>()) {
  FFailed = !FContext->Context || EVP_DigestInit_ex(FContext->Context.get(), EVP_sha256(), nullptr) != 1;
}

// Defined here, where TContext is complete, because unique_ptr must see the whole type to delete
// it.
TContentDigester::~TContentDigester() = default;

void TContentDigester::Add(std::string_view ABytes) {
  if (FFailed || ABytes.empty()) return;
  FFailed = EVP_DigestUpdate(FContext->Context.get(), ABytes.data(), ABytes.size()) != 1;
}

bool TContentDigester::Finish(TContentDigest& ADigest) {
  if (FFailed) return false;
  FFailed = true;  // a context once finished takes no more bytes
  unsigned int Length = 0;
  return EVP_DigestFinal_ex(FContext->Context.get(), ADigest.Bytes.data(), &Length) == 1 &&
         Length == ADigest.Bytes.size();
}

bool DigestOfFile(const TOpenedFile& AFile, TContentDigest& ADigest) {
  if (!AFile) return false;
  TContentDigester Digester;
  std::vector<char> Piece(PieceSize);
  for (uint64_t Offset = 0;;) {
    const int64_t Count = AFile.ReadAt(Offset, Piece.data(), Piece.size());
    if (Count < 0) return false;
    if (Count == 0) break;
    Digester.Add(std::string_view(Piece.data(), static_cast<size_t>(Count)));
    // Advancing by the count really read means a short read leaves no gap; an empty file gives the
    // digest of no bytes.
    Offset += static_cast<uint64_t>(Count);
  }
  return Digester.Finish(ADigest);
}
