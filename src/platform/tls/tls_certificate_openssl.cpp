/*
 * Reads, checks and issues X.509 certificates with OpenSSL, taking and returning them as PEM text.
 * The reading functions parse the PEM into an owned object, copy what they need into plain strings
 * and numbers, and let the object go on return. Issuing runs in a fixed order: NewCertificate
 * makes the key, serial, names and dates, the caller sets the issuer and adds the extensions, and
 * the signature comes last because it covers all of that. OpenSSL reports failures through an
 * error queue shared by the whole thread, so the exported functions that parse or issue empty it
 * before they return. The facts gathered by ReadCertificateFacts are the input of
 * AuthorityPermits, which decides from strings alone.
 */
#include "platform/tls/tls_certificate.h"

#include <openssl/rand.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <ctime>

#include "platform/tls/tls_openssl.h"

namespace {

// NotBefore is set this many seconds in the past, so that a peer whose clock runs up to an hour
// behind does not see a certificate that is not valid yet.
constexpr long BackdateSeconds = 3600;

// Takes the first certificate in the text and ignores what follows it, such as a chain. A failure
// gives nullptr and leaves its reason in the error queue for the caller to take or clear.
TX509Ptr ReadCertificate(std::string_view APem) {
  TBioPtr Reader = MemoryReader(APem);
  TX509Ptr Certificate(Reader ? PEM_read_bio_X509(Reader.get(), nullptr, nullptr, nullptr) : nullptr);
  return Certificate;
}

TKeyPtr ReadKey(std::string_view APem) {
  TBioPtr Reader = MemoryReader(APem);
  return TKeyPtr(Reader ? PEM_read_bio_PrivateKey(Reader.get(), nullptr, nullptr, nullptr) : nullptr);
}

// Days since 1970-01-01 of a civil date (proleptic Gregorian).
int64_t DaysFromCivil(int64_t AYear, unsigned AMonth, unsigned ADay) {
  // The year is counted from March, which puts the leap day at its end: January and February
  // belong to the year before. 1970-01-01 becomes year 1969, era 4, year of era 369.
  AYear -= AMonth <= 2;
  const int64_t Era = (AYear >= 0 ? AYear : AYear - 399) / 400;
  const unsigned YearOfEra = static_cast<unsigned>(AYear - Era * 400);
  // Days since 1 March. The -3 wraps in unsigned arithmetic and still comes out right: March gives
  // 0, January 10. For 1 January this is (153 * 10 + 2) / 5 + 1 - 1 = 306.
  const unsigned DayOfYear = (153 * (AMonth + (AMonth > 2 ? -3 : 9)) + 2) / 5 + ADay - 1;
  const unsigned DayOfEra = YearOfEra * 365 + YearOfEra / 4 - YearOfEra / 100 + DayOfYear;
  // An era of 400 years has 146097 days, and 719468 moves day 0 to 1970-01-01: 4 * 146097 + 135080
  // - 719468 = 0.
  return Era * 146097 + static_cast<int64_t>(DayOfEra) - 719468;
}

// Gives a certificate time both as seconds since 1970 and as text. Both outputs are written only
// on success.
bool TimeOf(const ASN1_TIME* ATime, int64_t& ASeconds, std::string& AText) {
  std::tm Parts{};
  // The null check has to come first: ASN1_TIME_to_tm takes a null time to mean the current time
  // and would succeed.
  if (!ATime || ASN1_TIME_to_tm(ATime, &Parts) != 1) return false;
  // tm counts years from 1900 and months from 0. The parts are already UTC, so the sum is done by
  // hand instead of with mktime, which would apply the local time zone. The 64-bit day count keeps
  // the product from overflowing.
  ASeconds = DaysFromCivil(Parts.tm_year + 1900, static_cast<unsigned>(Parts.tm_mon + 1),
                           static_cast<unsigned>(Parts.tm_mday)) * 86400 +
             Parts.tm_hour * 3600 + Parts.tm_min * 60 + Parts.tm_sec;
  char Text[64];
  std::snprintf(Text, sizeof Text, "%04d-%02d-%02d %02d:%02d:%02d UTC", Parts.tm_year + 1900, Parts.tm_mon + 1,
                Parts.tm_mday, Parts.tm_hour, Parts.tm_min, Parts.tm_sec);
  AText = Text;
  return true;
}

// SHA-256 over the DER form of the certificate, as upper-case hex pairs with colons between them:
// 32 bytes give 95 characters. Empty when the digest fails.
std::string Fingerprint(X509* ACertificate) {
  unsigned char Digest[EVP_MAX_MD_SIZE];
  unsigned int Length = 0;
  if (X509_digest(ACertificate, EVP_sha256(), Digest, &Length) != 1) return {};
  static const char Hex[] = "0123456789ABCDEF";
  std::string Text;
  for (unsigned int I = 0; I < Length; ++I) {
    if (I > 0) Text += ':';
    // High half first: the byte 0x4F gives '4', then 'F'.
    Text += Hex[Digest[I] >> 4];
    Text += Hex[Digest[I] & 15];
  }
  return Text;
}

std::string SubjectText(X509* ACertificate) {
  TBioPtr Out(BIO_new(BIO_s_mem()));
  // RFC 2253 writes the name's entries in reverse order, so a certificate from NewCertificate,
  // which adds O before CN, reads "CN=...,O=...".
  if (!Out || X509_NAME_print_ex(Out.get(), X509_get_subject_name(ACertificate), 0, XN_FLAG_RFC2253) < 0) return {};
  char* Data = nullptr;
  // The bytes belong to the BIO and have no terminating zero, so they are copied by length before
  // Out is freed.
  const long Length = BIO_get_mem_data(Out.get(), &Data);
  return std::string(Data, static_cast<size_t>(Length));
}

// Collects the DNS names and IPv4 addresses of the subject alternative name extension. Other kinds
// of entry are passed over, and so are IPv6 addresses, which are 16 bytes long instead of 4.
void ReadAlternativeNames(X509* ACertificate, TCertificateFacts& AFacts) {
  TGeneralNamesPtr Names(
      static_cast<GENERAL_NAMES*>(X509_get_ext_d2i(ACertificate, NID_subject_alt_name, nullptr, nullptr)));
  // A certificate without the extension, or with one that cannot be decoded, leaves both lists as
  // they were.
  if (!Names) return;
  for (int I = 0; I < sk_GENERAL_NAME_num(Names.get()); ++I) {
    const GENERAL_NAME* Name = sk_GENERAL_NAME_value(Names.get(), I);
    if (Name->type == GEN_DNS) {
      const ASN1_STRING* Text = Name->d.dNSName;
      // ASN.1 strings carry their length and need not end in a zero, so the length is passed
      // along.
      AFacts.DnsNames.emplace_back(reinterpret_cast<const char*>(ASN1_STRING_get0_data(Text)),
                                   static_cast<size_t>(ASN1_STRING_length(Text)));
    } else if (Name->type == GEN_IPADD && ASN1_STRING_length(Name->d.iPAddress) == 4) {
      const unsigned char* Bytes = ASN1_STRING_get0_data(Name->d.iPAddress);
      AFacts.IPAddresses.push_back(std::to_string(Bytes[0]) + "." + std::to_string(Bytes[1]) + "." +
                                   std::to_string(Bytes[2]) + "." + std::to_string(Bytes[3]));
    }
  }
}

std::string PemOf(X509* ACertificate) {
  TBioPtr Out(BIO_new(BIO_s_mem()));
  if (!Out || PEM_write_bio_X509(Out.get(), ACertificate) != 1) return {};
  char* Data = nullptr;
  const long Length = BIO_get_mem_data(Out.get(), &Data);
  return std::string(Data, static_cast<size_t>(Length));
}

// The null cipher means the key is written unencrypted. As with the certificate, an empty string
// stands for failure, which Issued relies on.
std::string PemOf(EVP_PKEY* AKey) {
  TBioPtr Out(BIO_new(BIO_s_mem()));
  if (!Out || PEM_write_bio_PrivateKey(Out.get(), AKey, nullptr, nullptr, 0, nullptr, nullptr) != 1) return {};
  char* Data = nullptr;
  const long Length = BIO_get_mem_data(Out.get(), &Data);
  return std::string(Data, static_cast<size_t>(Length));
}

// Gives the certificate a random serial number of at most 127 bits.
bool SetRandomSerial(X509* ACertificate) {
  unsigned char Bytes[16];
  if (RAND_bytes(Bytes, sizeof Bytes) != 1) return false;
  Bytes[0] &= 0x7F;  // a positive number
  // The bytes are read most significant first, which is why clearing the top bit of Bytes[0]
  // bounds the whole number and lets it fit 16 bytes in DER.
  TBignumPtr Number(BN_bin2bn(Bytes, sizeof Bytes, nullptr));
  // Writes into the serial number the certificate already holds, so there is nothing to free.
  return Number && BN_to_ASN1_INTEGER(Number.get(), X509_get_serialNumber(ACertificate)) != nullptr;
}

// Builds one extension from OpenSSL's configuration syntax and appends it. The public key must
// already be in ACertificate, since the value "hash" is computed from it.
bool AddExtension(X509* ACertificate, X509* AIssuer, int ANid, const std::string& AValue) {
  X509V3_CTX Context;
  X509V3_set_ctx_nodb(&Context);
  // The context tells the extension code where to look: "hash" reads the subject's key, "keyid"
  // the issuer's key identifier. A self-signed certificate is passed as both.
  X509V3_set_ctx(&Context, AIssuer, ACertificate, nullptr, nullptr, 0);
  TX509ExtensionPtr Extension(X509V3_EXT_conf_nid(nullptr, &Context, ANid, AValue.c_str()));
  // The certificate takes a copy, so Extension still frees its own.
  return Extension && X509_add_ext(ACertificate, Extension.get(), -1) == 1;
}

// A certificate for a new P-256 key, named ACommonName, valid for AValidity; issuer and
// extensions follow.
TX509Ptr NewCertificate(TKeyPtr& AKey, const std::string& ACommonName, const TValidity& AValidity) {
  AKey.reset(EVP_EC_gen("P-256"));
  TX509Ptr Certificate(X509_new());
  // Version numbers start at 0, so 2 means X.509 v3, the version that allows extensions.
  if (!AKey || !Certificate || X509_set_version(Certificate.get(), 2) != 1 || !SetRandomSerial(Certificate.get()))
    return nullptr;
  X509_NAME* Name = X509_get_subject_name(Certificate.get());
  if (X509_NAME_add_entry_by_txt(Name, "O", MBSTRING_UTF8, reinterpret_cast<const unsigned char*>("ZIVAZU"), -1, -1,
                                 0) != 1 ||
      X509_NAME_add_entry_by_txt(Name, "CN", MBSTRING_UTF8,
                                 reinterpret_cast<const unsigned char*>(ACommonName.c_str()), -1, -1, 0) != 1)
    return nullptr;
  // The caller must have put the dates in order; they are written as given. Setting the public key
  // here is what ties the certificate to AKey.
  if (!ASN1_TIME_set(X509_getm_notBefore(Certificate.get()), static_cast<time_t>(AValidity.NotBefore)) ||
      !ASN1_TIME_set(X509_getm_notAfter(Certificate.get()), static_cast<time_t>(AValidity.NotAfter)) ||
      X509_set_pubkey(Certificate.get(), AKey.get()) != 1)
    return nullptr;
  return Certificate;
}

// Both texts or neither: a half result would leave a certificate without its key, so callers can
// test either field for empty.
TIssuedCertificate Issued(X509* ACertificate, EVP_PKEY* AKey) {
  TIssuedCertificate Result{PemOf(ACertificate), PemOf(AKey)};
  if (Result.CertificatePem.empty() || Result.KeyPem.empty()) return {};
  return Result;
}

std::string AlternativeNames(const std::vector<std::string>& ADnsNames, const std::vector<std::string>& AIPAddresses) {
  std::string Text;
  for (const std::string& Name : ADnsNames) Text += (Text.empty() ? "DNS:" : ",DNS:") + Name;
  for (const std::string& Address : AIPAddresses) Text += (Text.empty() ? "IP:" : ",IP:") + Address;
  return Text;
}

// "10.0.0.0/8" as the name constraints' text writes it: "10.0.0.0/255.0.0.0"; empty when
// it is no IPv4 range.
std::string RangeWithMask(const std::string& ARange) {
  const size_t Slash = ARange.find('/');
  if (Slash == std::string::npos) return {};
  const int Bits = std::atoi(ARange.c_str() + Slash + 1);
  if (Bits < 0 || Bits > 32) return {};
  const uint32_t Mask = Bits == 0 ? 0 : ~uint32_t{0} << (32 - Bits);
  return ARange.substr(0, Slash) + "/" + std::to_string(Mask >> 24) + "." + std::to_string((Mask >> 16) & 255) + "." +
         std::to_string((Mask >> 8) & 255) + "." + std::to_string(Mask & 255);
}

// The value of the name constraints extension; IPv6 is shut out as a whole, since a
// constraint that names no IPv6 range would leave every IPv6 address open.
std::string NameConstraintsText(const TPermittedNames& APermitted) {
  // Critical: a verifier that does not understand the constraints has to reject the certificate
  // instead of ignoring them.
  std::string Text = "critical";
  for (const std::string& Name : APermitted.DnsNames) Text += ",permitted;DNS:" + Name;
  for (const std::string& Range : APermitted.IPv4Ranges) {
    const std::string Masked = RangeWithMask(Range);
    // One unusable range empties the whole text. Leaving it out instead could drop the only IPv4
    // range, and with it the limit on IPv4 addresses.
    if (Masked.empty()) return {};
    Text += ",permitted;IP:" + Masked;
  }
  return Text + ",excluded;IP:::/::";
}

int PrefixLength(const unsigned char* AMask) {
  int Bits = 0;
  for (int I = 0; I < 4; ++I)
    for (int Bit = 7; Bit >= 0 && (AMask[I] >> Bit & 1); --Bit) ++Bits;
  return Bits;
}

void ReadNameConstraints(X509* ACertificate, TCertificateFacts& AFacts) {
  TNameConstraintsPtr Constraints(
      static_cast<NAME_CONSTRAINTS*>(X509_get_ext_d2i(ACertificate, NID_name_constraints, nullptr, nullptr)));
  if (!Constraints) return;
  AFacts.HasNameConstraints = true;
  // A certificate with only excluded names has no permitted list; OpenSSL counts a null stack as
  // -1, so the loop does not run.
  for (int I = 0; I < sk_GENERAL_SUBTREE_num(Constraints->permittedSubtrees); ++I) {
    const GENERAL_NAME* Base = sk_GENERAL_SUBTREE_value(Constraints->permittedSubtrees, I)->base;
    if (Base->type == GEN_DNS) {
      const ASN1_STRING* Text = Base->d.dNSName;
      AFacts.PermittedDnsNames.emplace_back(reinterpret_cast<const char*>(ASN1_STRING_get0_data(Text)),
                                            static_cast<size_t>(ASN1_STRING_length(Text)));
    } else if (Base->type == GEN_IPADD && ASN1_STRING_length(Base->d.iPAddress) == 8) {
      // An IPv4 range is stored as 8 bytes, four of address and then four of mask.
      const unsigned char* Bytes = ASN1_STRING_get0_data(Base->d.iPAddress);
      AFacts.PermittedIPv4Ranges.push_back(std::to_string(Bytes[0]) + "." + std::to_string(Bytes[1]) + "." +
                                           std::to_string(Bytes[2]) + "." + std::to_string(Bytes[3]) + "/" +
                                           std::to_string(PrefixLength(Bytes + 4)));
    }
  }
}

// A dotted IPv4 address as a number; nullopt for anything else.
std::optional<uint32_t> IPv4Number(const std::string& AText) {
  uint32_t Number = 0;
  size_t Start = 0;
  for (int Part = 0; Part < 4; ++Part) {
    // Without a further dot the part runs to the end of the text, so End equals the size there.
    const size_t End = std::min(AText.find('.', Start), AText.size());
    const std::string Digits = AText.substr(Start, End - Start);
    if (Digits.empty() || Digits.size() > 3 || Digits.find_first_not_of("0123456789") != std::string::npos)
      return std::nullopt;
    const int Value = std::atoi(Digits.c_str());
    // The first three parts must end at a dot and the fourth at the end of the text: "10.0.0"
    // fails at its third part, "1.2.3.4.5" at its fourth.
    if (Value > 255 || (Part < 3) == (End == AText.size())) return std::nullopt;
    Number = Number << 8 | static_cast<uint32_t>(Value);
    Start = End + 1;
  }
  return Number;
}

bool InRange(uint32_t AAddress, const std::string& ARange) {
  const size_t Slash = ARange.find('/');
  const auto Base = IPv4Number(ARange.substr(0, Slash));
  if (!Base || Slash == std::string::npos) return false;
  const int Bits = std::atoi(ARange.c_str() + Slash + 1);
  const uint32_t Mask = Bits <= 0 ? 0 : Bits >= 32 ? ~uint32_t{0} : ~uint32_t{0} << (32 - Bits);
  return (AAddress & Mask) == (*Base & Mask);
}

// A DNS constraint covers the name itself and every name below it, letter case ignored.
bool UnderDnsName(const std::string& AName, std::string ABase) {
  std::string Name = AName;
  for (char& C : Name) C = static_cast<char>(std::tolower(static_cast<unsigned char>(C)));
  for (char& C : ABase) C = static_cast<char>(std::tolower(static_cast<unsigned char>(C)));
  // A base with a leading dot covers only names below it: ".example.com" admits "a.example.com"
  // but not "example.com".
  if (!ABase.empty() && ABase.front() == '.') return Name.size() > ABase.size() && Name.ends_with(ABase);
  // The added dot makes the match start at a label, so "badexample.com" is not under
  // "example.com".
  return Name == ABase || Name.ends_with("." + ABase);
}

}  // namespace

// The span counts from the backdated start: one day ends 23 hours from now. The widening to 64
// bits comes before the multiplication, which would overflow an int beyond 24855 days.
TValidity ValidForDays(int ADays) {
  const int64_t From = static_cast<int64_t>(std::time(nullptr)) - BackdateSeconds;
  return {From, From + static_cast<int64_t>(ADays) * 86400};
}

std::optional<TCertificateFacts> ReadCertificateFacts(std::string_view APem, std::string& AError) {
  // Stale errors of earlier calls on this thread would otherwise show up in AError as this call's
  // reason.
  ERR_clear_error();
  TX509Ptr Certificate = ReadCertificate(APem);
  if (!Certificate) {
    AError = "no certificate can be read (" + TakeOpenSslError("no PEM certificate") + ")";
    return std::nullopt;
  }
  TCertificateFacts Facts;
  std::string Ignored;
  if (!TimeOf(X509_get0_notBefore(Certificate.get()), Facts.NotBefore, Ignored) ||
      !TimeOf(X509_get0_notAfter(Certificate.get()), Facts.NotAfter, Facts.NotAfterText)) {
    AError = "the certificate's validity cannot be read";
    return std::nullopt;
  }
  Facts.Sha256Fingerprint = Fingerprint(Certificate.get());
  Facts.Subject = SubjectText(Certificate.get());
  // X509_check_ca has several nonzero answers; an old self-signed version 1 certificate, which has
  // no extensions, counts as an authority too.
  Facts.IsAuthority = X509_check_ca(Certificate.get()) != 0;
  ReadAlternativeNames(Certificate.get(), Facts);
  ReadNameConstraints(Certificate.get(), Facts);
  ERR_clear_error();
  return Facts;
}

// AError names the first thing that failed: the certificate, then the key, then the match between
// them.
bool CertificateMatchesKey(std::string_view ACertificatePem, std::string_view AKeyPem, std::string& AError) {
  ERR_clear_error();
  const TX509Ptr Certificate = ReadCertificate(ACertificatePem);
  const TKeyPtr Key = ReadKey(AKeyPem);
  bool Matches = false;
  if (!Certificate) {
    AError = "no certificate can be read";
  } else if (!Key) {
    AError = "no private key can be read";
  } else if (!(Matches = X509_check_private_key(Certificate.get(), Key.get()) == 1)) {
    AError = "the certificate does not belong to the private key";
  }
  ERR_clear_error();
  return Matches;
}

bool CertificateSignedBy(std::string_view ACertificatePem, std::string_view AAuthorityPem) {
  const TX509Ptr Certificate = ReadCertificate(ACertificatePem);
  const TX509Ptr Authority = ReadCertificate(AAuthorityPem);
  // Only the signature is checked, not dates, names or purpose. The comparison with 1 matters
  // because X509_verify may also return a negative value for an error.
  const bool Signed = Certificate && Authority && X509_verify(Certificate.get(), X509_get0_pubkey(Authority.get())) == 1;
  ERR_clear_error();
  return Signed;
}

bool VerifyServerCertificate(std::string_view ACertificatePem, std::string_view AAuthorityPem, int64_t AAt,
                             std::string& AError) {
  const TX509Ptr Certificate = ReadCertificate(ACertificatePem);
  const TX509Ptr Authority = ReadCertificate(AAuthorityPem);
  TX509StorePtr Store(X509_STORE_new());
  // Declared after Store and Certificate, so it is destroyed before them; it uses both without
  // owning them.
  TX509StoreContextPtr Context(X509_STORE_CTX_new());
  bool Verified = false;
  if (!Certificate || !Authority) {
    AError = "no certificate can be read";
  } else if (!Store || !Context || X509_STORE_add_cert(Store.get(), Authority.get()) != 1 ||
             X509_STORE_CTX_init(Context.get(), Store.get(), Certificate.get(), nullptr) != 1 ||
             X509_STORE_CTX_set_purpose(Context.get(), X509_PURPOSE_SSL_SERVER) != 1) {
    AError = TakeOpenSslError("the certificate cannot be checked");
  } else {
    // Validity is judged at AAt, not at the present moment, so a caller can ask about another
    // time.
    X509_STORE_CTX_set_time(Context.get(), 0, static_cast<time_t>(AAt));
    Verified = X509_verify_cert(Context.get()) == 1;
    if (!Verified) AError = X509_verify_cert_error_string(X509_STORE_CTX_get_error(Context.get()));
  }
  ERR_clear_error();
  return Verified;
}

// Limits apply per kind of name: an authority that lists only DNS names does not restrict IPv4
// addresses, and the reverse. Text that is no dotted IPv4 address is treated as a DNS name.
bool AuthorityPermits(const TCertificateFacts& AFacts, const std::string& ANameOrAddress) {
  if (!AFacts.HasNameConstraints) return true;
  if (const auto Address = IPv4Number(ANameOrAddress)) {
    if (AFacts.PermittedIPv4Ranges.empty()) return true;
    return std::any_of(AFacts.PermittedIPv4Ranges.begin(), AFacts.PermittedIPv4Ranges.end(),
                       [&](const std::string& ARange) { return InRange(*Address, ARange); });
  }
  if (AFacts.PermittedDnsNames.empty()) return true;
  return std::any_of(AFacts.PermittedDnsNames.begin(), AFacts.PermittedDnsNames.end(),
                     [&](const std::string& ABase) { return UnderDnsName(ANameOrAddress, ABase); });
}

std::string CertificateDer(std::string_view APem) {
  const TX509Ptr Certificate = ReadCertificate(APem);
  ERR_clear_error();
  if (!Certificate) return {};
  // The first call, without a buffer, only measures; the second writes into a string of that size.
  const int Length = i2d_X509(Certificate.get(), nullptr);
  if (Length <= 0) return {};
  std::string Der(static_cast<size_t>(Length), '\0');
  // i2d_X509 moves the pointer it is given past the bytes written, so it gets one of its own.
  unsigned char* Out = reinterpret_cast<unsigned char*>(Der.data());
  return i2d_X509(Certificate.get(), &Out) == Length ? Der : std::string();
}

// Makes a self-signed authority. Its path length of 0 lets it sign end certificates but no further
// authorities.
TIssuedCertificate MakeAuthority(const std::string& ACommonName, const TValidity& AValidity,
                                 const TPermittedNames& APermitted) {
  TKeyPtr Key;
  TX509Ptr Certificate = NewCertificate(Key, ACommonName, AValidity);
  X509* Cert = Certificate.get();
  const bool Constrained = !APermitted.DnsNames.empty() || !APermitted.IPv4Ranges.empty();
  // Each step runs only if those before it succeeded. The issuer is the certificate's own subject,
  // which NewCertificate has already filled in.
  const bool Made = Cert && X509_set_issuer_name(Cert, X509_get_subject_name(Cert)) == 1 &&
                    AddExtension(Cert, Cert, NID_basic_constraints, "critical,CA:TRUE,pathlen:0") &&
                    AddExtension(Cert, Cert, NID_key_usage, "critical,keyCertSign,cRLSign") &&
                    AddExtension(Cert, Cert, NID_subject_key_identifier, "hash") &&
                    (!Constrained || AddExtension(Cert, Cert, NID_name_constraints, NameConstraintsText(APermitted))) &&
                    X509_sign(Cert, Key.get(), EVP_sha256()) > 0;
  ERR_clear_error();
  return Made ? Issued(Cert, Key.get()) : TIssuedCertificate{};
}

TIssuedCertificate MakeServerCertificate(const TIssuedCertificate& AAuthority, const std::string& ACommonName,
                                         const std::vector<std::string>& ADnsNames,
                                         const std::vector<std::string>& AIPAddresses, int ADays) {
  const TX509Ptr Authority = ReadCertificate(AAuthority.CertificatePem);
  const TKeyPtr AuthorityKey = ReadKey(AAuthority.KeyPem);
  TValidity Validity = ValidForDays(ADays);
  int64_t AuthorityEnd = 0;
  std::string Ignored;
  // A server certificate must not outlive its authority: asked for 365 days from one that ends in
  // 100, it ends together with the authority.
  if (Authority && TimeOf(X509_get0_notAfter(Authority.get()), AuthorityEnd, Ignored))
    Validity.NotAfter = std::min(Validity.NotAfter, AuthorityEnd);
  TKeyPtr Key;
  TX509Ptr Certificate = Authority && AuthorityKey ? NewCertificate(Key, ACommonName, Validity) : nullptr;
  X509* Cert = Certificate.get();
  // Cert is set only when the authority and its key were both read, so Authority is not null here.
  // The authority key identifier is copied from the authority's subject key identifier, which
  // MakeAuthority adds for this. The signature uses the authority's key, while the key handed back
  // is the new one.
  const bool Made = Cert && X509_set_issuer_name(Cert, X509_get_subject_name(Authority.get())) == 1 &&
                    AddExtension(Cert, Authority.get(), NID_basic_constraints, "critical,CA:FALSE") &&
                    AddExtension(Cert, Authority.get(), NID_key_usage, "critical,digitalSignature") &&
                    AddExtension(Cert, Authority.get(), NID_ext_key_usage, "serverAuth") &&
                    AddExtension(Cert, Authority.get(), NID_subject_key_identifier, "hash") &&
                    AddExtension(Cert, Authority.get(), NID_authority_key_identifier, "keyid:always") &&
                    AddExtension(Cert, Authority.get(), NID_subject_alt_name, AlternativeNames(ADnsNames, AIPAddresses)) &&
                    X509_sign(Cert, AuthorityKey.get(), EVP_sha256()) > 0;
  ERR_clear_error();
  return Made ? Issued(Cert, Key.get()) : TIssuedCertificate{};
}
