#include "platform/tls/content_digest.h"

#include <vector>

#include "platform/files/file_open.h"
#include "platform/tls/tls_openssl.h"

namespace {

using TDigestContextPtr = std::unique_ptr<EVP_MD_CTX, TOpenSslFree<EVP_MD_CTX_free>>;

// Large pieces, so that a file of tens of MB takes few system calls.
constexpr size_t PieceSize = 1 << 20;

}  // namespace

bool DigestOfFile(const TOpenedFile& AFile, TContentDigest& ADigest) {
  const TDigestContextPtr Context(EVP_MD_CTX_new());
  if (!AFile || !Context || EVP_DigestInit_ex(Context.get(), EVP_sha256(), nullptr) != 1) return false;
  std::vector<char> Piece(PieceSize);
  for (uint64_t Offset = 0;;) {
    const int64_t Count = AFile.ReadAt(Offset, Piece.data(), Piece.size());
    if (Count < 0) return false;
    if (Count == 0) break;
    if (EVP_DigestUpdate(Context.get(), Piece.data(), static_cast<size_t>(Count)) != 1) return false;
    Offset += static_cast<uint64_t>(Count);
  }
  unsigned int Length = 0;
  return EVP_DigestFinal_ex(Context.get(), ADigest.Bytes.data(), &Length) == 1 && Length == ADigest.Bytes.size();
}
