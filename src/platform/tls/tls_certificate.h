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
  // An authority's name constraints: whether it has any, and the DNS names and IPv4 ranges
  // ("10.0.0.0/8") it may certify.
  bool HasNameConstraints = false;
  std::vector<std::string> PermittedDnsNames, PermittedIPv4Ranges;
};

// The names an authority may certify: each DNS name with every name below it ("local"
// covers "dilna.local"), and IPv4 ranges written "address/prefix length". Empty: any.
struct TPermittedNames {
  std::vector<std::string> DnsNames, IPv4Ranges;
};

// Seconds since 1970 (UTC), both ends included.
struct TValidity {
  int64_t NotBefore = 0, NotAfter = 0;
};
// ADays from an hour ago (a phone's clock may be behind).
TValidity ValidForDays(int ADays);

// The facts of the first certificate of APem; nullopt, with the reason in AError, when
// there is none that can be read.
std::optional<TCertificateFacts> ReadCertificateFacts(std::string_view APem, std::string& AError);
// Whether the first certificate of ACertificatePem belongs to the private key of AKeyPem;
// false with the reason in AError otherwise, also when either cannot be read.
bool CertificateMatchesKey(std::string_view ACertificatePem, std::string_view AKeyPem, std::string& AError);
// Whether the first certificate of ACertificatePem carries a valid signature of the
// authority's certificate AAuthorityPem.
bool CertificateSignedBy(std::string_view ACertificatePem, std::string_view AAuthorityPem);
// Whether the first certificate of ACertificatePem leads to the authority AAuthorityPem
// as a TLS client checks a server's at the time AAt (seconds since 1970): the signature,
// both certificates' dates, the authority's name constraints and the certificate's
// purpose. False with the reason in AError otherwise.
bool VerifyServerCertificate(std::string_view ACertificatePem, std::string_view AAuthorityPem, int64_t AAt,
                             std::string& AError);
// Whether an authority with AFacts may certify ANameOrAddress (a DNS name or an IPv4
// address): always when it has no name constraints.
bool AuthorityPermits(const TCertificateFacts& AFacts, const std::string& ANameOrAddress);
// The DER form of the first certificate of APem; empty when it cannot be read.
std::string CertificateDer(std::string_view APem);

struct TIssuedCertificate {
  std::string CertificatePem, KeyPem;  // empty when it could not be made
};

// A self-signed authority with a new ECDSA P-256 key, valid for AValidity, that may sign
// server certificates and nothing below them. With APermitted not empty it carries them
// as critical name constraints: a certificate it signs for any other name is refused, and
// so is one for any IPv6 address.
TIssuedCertificate MakeAuthority(const std::string& ACommonName, const TValidity& AValidity,
                                 const TPermittedNames& APermitted = {});
inline TIssuedCertificate MakeAuthority(const std::string& ACommonName, int ADays) {
  return MakeAuthority(ACommonName, ValidForDays(ADays));
}
// A server certificate with a new ECDSA P-256 key, signed by the authority, valid for
// ADays from an hour ago (a phone's clock may be behind) but never beyond the authority's
// end, for the DNS names and IPv4 addresses given.
TIssuedCertificate MakeServerCertificate(const TIssuedCertificate& AAuthority, const std::string& ACommonName,
                                         const std::vector<std::string>& ADnsNames,
                                         const std::vector<std::string>& AIPAddresses, int ADays);
