// Certificates of the computer's own: a long-lived authority and the server certificates
// it signs, and the facts the start report tells about any certificate. Everything comes
// and goes as PEM text; no file is touched here.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

struct TCertificateFacts {
  std::string Sha256Fingerprint;  // upper-case hex, bytes separated by ':'
  int64_t NotBefore = 0, NotAfter = 0;  // seconds since 1970 (UTC)
  std::string NotAfterText;       // "2028-03-21 10:00:00 UTC"
  std::string Subject;            // one line, as OpenSSL's RFC 2253 form writes it
  std::vector<std::string> DnsNames, IPAddresses;  // the subject alternative names
  bool IsAuthority = false;
};

// The facts of the first certificate of APem; nullopt, with the reason in AError, when
// there is none that can be read.
std::optional<TCertificateFacts> ReadCertificateFacts(std::string_view APem, std::string& AError);
// Whether the first certificate of ACertificatePem belongs to the private key of AKeyPem;
// false with the reason in AError otherwise, also when either cannot be read.
bool CertificateMatchesKey(std::string_view ACertificatePem, std::string_view AKeyPem, std::string& AError);
// Whether the first certificate of ACertificatePem carries a valid signature of the
// authority's certificate AAuthorityPem.
bool CertificateSignedBy(std::string_view ACertificatePem, std::string_view AAuthorityPem);
// The DER form of the first certificate of APem; empty when it cannot be read.
std::string CertificateDer(std::string_view APem);

struct TIssuedCertificate {
  std::string CertificatePem, KeyPem;  // empty when it could not be made
};

// A self-signed authority with a new ECDSA P-256 key, valid for ADays from an hour ago,
// that may sign server certificates and nothing below them.
TIssuedCertificate MakeAuthority(const std::string& ACommonName, int ADays);
// A server certificate with a new ECDSA P-256 key, signed by the authority, valid for
// ADays from an hour ago (a phone's clock may be behind), for the DNS names and IPv4
// addresses given.
TIssuedCertificate MakeServerCertificate(const TIssuedCertificate& AAuthority, const std::string& ACommonName,
                                         const std::vector<std::string>& ADnsNames,
                                         const std::vector<std::string>& AIPAddresses, int ADays);
