/*
 * Recognises the one fixed address of the certificate and answers it from a string in memory.
 */
#include "http/authority_download.h"

#include <memory>

#include "platform/text/unicode_text.h"

// Only the request is lower-cased, so AuthorityDocument itself must stay in lower case.
bool IsAuthorityDocument(const std::string& ADocument) { return LowerCase(ADocument) == AuthorityDocument; }

void ServeAuthority(const std::string& AAuthorityPem, TIdHTTPResponseInfo& AResponse) {
  AResponse.ContentStream = std::make_unique<TMemoryContentStream>(AAuthorityPem);
  AResponse.SetContentType({});  // a certificate has no character set
  AResponse.SetContentType("application/x-x509-ca-cert");
}
