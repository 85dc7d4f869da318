/*
 * Reads facts from PEM certificates, checks them against a key or an issuer, and issues new ones
 * through OpenSSL. PEM is parsed into OpenSSL objects, worked on there and written back as text
 * through memory BIOs. Both issuing functions start from NewCertificate, add issuer and
 * extensions, sign last and hand the result to Issued, so an authority made here can be passed on
 * to sign server certificates. A failed step shows as a null pointer, false or an empty text. The
 * public functions clear OpenSSL's error queue, which the thread shares with its other OpenSSL
 * work.
 */
#include "platform/tls/tls_certificate.h"

#include <openssl/rand.h>

#include <cstdio>
#include <ctime>

#include "platform/tls/tls_openssl.h"

namespace {

constexpr long BackdateSeconds = 3600;

// PEM blocks of other kinds are skipped, so a certificate is found behind a key too. Null means
// that none could be parsed.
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
  // The year is counted from March, which puts the leap day at its very end; January and February
  // therefore belong to the year before.
  AYear -= AMonth <= 2;
  const int64_t Era = (AYear >= 0 ? AYear : AYear - 399) / 400;
  const unsigned YearOfEra = static_cast<unsigned>(AYear - Era * 400);
  // March becomes month 0 and February month 11. The factor 153 / 5 spreads the 31 and 30 day
  // months: 1 January gives month 10, (1530 + 2) / 5 = 306.
  const unsigned DayOfYear = (153 * (AMonth + (AMonth > 2 ? -3 : 9)) + 2) / 5 + ADay - 1;
  const unsigned DayOfEra = YearOfEra * 365 + YearOfEra / 4 - YearOfEra / 100 + DayOfYear;
  // An era of 400 years has 146097 days, and 719468 moves day 0 from 0000-03-01 to 1970-01-01.
  // That date itself runs as year 1969, era 4, year of era 369, day of era 135080: 584388 + 135080
  // - 719468 = 0.
  return Era * 146097 + static_cast<int64_t>(DayOfEra) - 719468;
}

// Both outputs stay untouched on failure. The seconds are computed here because the parts are in
// UTC, while mktime would take them as local time.
bool TimeOf(const ASN1_TIME* ATime, int64_t& ASeconds, std::string& AText) {
  std::tm Parts{};
  // The null test has to come first: ASN1_TIME_to_tm takes a null time as the current time and
  // would succeed.
  if (!ATime || ASN1_TIME_to_tm(ATime, &Parts) != 1) return false;
  ASeconds = DaysFromCivil(Parts.tm_year + 1900, static_cast<unsigned>(Parts.tm_mon + 1),
                           static_cast<unsigned>(Parts.tm_mday)) * 86400 +
             Parts.tm_hour * 3600 + Parts.tm_min * 60 + Parts.tm_sec;
  char Text[64];
  std::snprintf(Text, sizeof Text, "%04d-%02d-%02d %02d:%02d:%02d UTC", Parts.tm_year + 1900, Parts.tm_mon + 1,
                Parts.tm_mday, Parts.tm_hour, Parts.tm_min, Parts.tm_sec);
  AText = Text;
  return true;
}

std::string Fingerprint(X509* ACertificate) {
  unsigned char Digest[EVP_MAX_MD_SIZE];
  unsigned int Length = 0;
  // The digest covers the DER form, so line breaks or text around the PEM block do not change it.
  // SHA-256 gives 32 bytes, hence 64 digits and 31 colons.
  if (X509_digest(ACertificate, EVP_sha256(), Digest, &Length) != 1) return {};
  static const char Hex[] = "0123456789ABCDEF";
  std::string Text;
  for (unsigned int I = 0; I < Length; ++I) {
    if (I > 0) Text += ':';
    // High half first: byte 0xA7 gives "A7".
    Text += Hex[Digest[I] >> 4];
    Text += Hex[Digest[I] & 15];
  }
  return Text;
}

std::string SubjectText(X509* ACertificate) {
  TBioPtr Out(BIO_new(BIO_s_mem()));
  if (!Out || X509_NAME_print_ex(Out.get(), X509_get_subject_name(ACertificate), 0, XN_FLAG_RFC2253) < 0) return {};
  char* Data = nullptr;
  const long Length = BIO_get_mem_data(Out.get(), &Data);
  // Data points into the BIO's own memory and has no closing NUL, so the text is copied by length
  // before Out goes.
  return std::string(Data, static_cast<size_t>(Length));
}

void ReadAlternativeNames(X509* ACertificate, TCertificateFacts& AFacts) {
  TGeneralNamesPtr Names(
      static_cast<GENERAL_NAMES*>(X509_get_ext_d2i(ACertificate, NID_subject_alt_name, nullptr, nullptr)));
  // A certificate without this extension is no error; both lists stay empty.
  if (!Names) return;
  for (int I = 0; I < sk_GENERAL_NAME_num(Names.get()); ++I) {
    const GENERAL_NAME* Name = sk_GENERAL_NAME_value(Names.get(), I);
    if (Name->type == GEN_DNS) {
      const ASN1_STRING* Text = Name->d.dNSName;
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

std::string PemOf(EVP_PKEY* AKey) {
  TBioPtr Out(BIO_new(BIO_s_mem()));
  // No cipher is given, so the key is written unencrypted and ReadKey needs no passphrase for it.
  if (!Out || PEM_write_bio_PrivateKey(Out.get(), AKey, nullptr, nullptr, 0, nullptr, nullptr) != 1) return {};
  char* Data = nullptr;
  const long Length = BIO_get_mem_data(Out.get(), &Data);
  return std::string(Data, static_cast<size_t>(Length));
}

bool SetRandomSerial(X509* ACertificate) {
  unsigned char Bytes[16];
  if (RAND_bytes(Bytes, sizeof Bytes) != 1) return false;
  Bytes[0] &= 0x7F;  // a positive number
  // The bytes are read with the highest first, so the bit cleared above is the top one: 127 random
  // bits remain, and the number fits 16 bytes in DER. It is then written into the certificate's
  // own serial field.
  TBignumPtr Number(BN_bin2bn(Bytes, sizeof Bytes, nullptr));
  return Number && BN_to_ASN1_INTEGER(Number.get(), X509_get_serialNumber(ACertificate)) != nullptr;
}

// AValue uses the syntax of OpenSSL's configuration files, where a leading "critical," sets the
// critical flag.
bool AddExtension(X509* ACertificate, X509* AIssuer, int ANid, const std::string& AValue) {
  X509V3_CTX Context;
  X509V3_set_ctx_nodb(&Context);
  // "hash" takes the key from the subject and "keyid" from the issuer, so the certificate's public
  // key must be set before such extensions are added.
  X509V3_set_ctx(&Context, AIssuer, ACertificate, nullptr, nullptr, 0);
  TX509ExtensionPtr Extension(X509V3_EXT_conf_nid(nullptr, &Context, ANid, AValue.c_str()));
  // X509_add_ext appends a copy; Extension still owns the one made here.
  return Extension && X509_add_ext(ACertificate, Extension.get(), -1) == 1;
}

// A certificate for a new P-256 key, named ACommonName, valid for ADays from an hour ago;
// issuer and extensions follow.
TX509Ptr NewCertificate(TKeyPtr& AKey, const std::string& ACommonName, int ADays) {
  AKey.reset(EVP_EC_gen("P-256"));
  TX509Ptr Certificate(X509_new());
  // Versions count from zero: 2 stands for X.509 v3, the version that allows extensions.
  if (!AKey || !Certificate || X509_set_version(Certificate.get(), 2) != 1 || !SetRandomSerial(Certificate.get()))
    return nullptr;
  X509_NAME* Name = X509_get_subject_name(Certificate.get());
  if (X509_NAME_add_entry_by_txt(Name, "O", MBSTRING_UTF8, reinterpret_cast<const unsigned char*>("ZIVAZU"), -1, -1,
                                 0) != 1 ||
      X509_NAME_add_entry_by_txt(Name, "CN", MBSTRING_UTF8,
                                 reinterpret_cast<const unsigned char*>(ACommonName.c_str()), -1, -1, 0) != 1)
    return nullptr;
  // Both ends move back by the same hour, so the span is exactly ADays: with 1 day, a certificate
  // made at 10:00 runs from 09:00 to 09:00 the next day.
  if (!X509_gmtime_adj(X509_getm_notBefore(Certificate.get()), -BackdateSeconds) ||
      !X509_time_adj_ex(X509_getm_notAfter(Certificate.get()), ADays, -BackdateSeconds, nullptr) ||
      X509_set_pubkey(Certificate.get(), AKey.get()) != 1)
    return nullptr;
  return Certificate;
}

TIssuedCertificate Issued(X509* ACertificate, EVP_PKEY* AKey) {
  TIssuedCertificate Result{PemOf(ACertificate), PemOf(AKey)};
  // Both texts or neither: a certificate without its key would be of no use to the caller.
  if (Result.CertificatePem.empty() || Result.KeyPem.empty()) return {};
  return Result;
}

std::string AlternativeNames(const std::vector<std::string>& ADnsNames, const std::vector<std::string>& AIPAddresses) {
  std::string Text;
  for (const std::string& Name : ADnsNames) Text += (Text.empty() ? "DNS:" : ",DNS:") + Name;
  for (const std::string& Address : AIPAddresses) Text += (Text.empty() ? "IP:" : ",IP:") + Address;
  return Text;
}

}  // namespace

std::optional<TCertificateFacts> ReadCertificateFacts(std::string_view APem, std::string& AError) {
  // Errors left by earlier calls would otherwise be mistaken for the reason reported below.
  ERR_clear_error();
  TX509Ptr Certificate = ReadCertificate(APem);
  if (!Certificate) {
    AError = "no certificate can be read (" + TakeOpenSslError("no PEM certificate") + ")";
    return std::nullopt;
  }
  TCertificateFacts Facts;
  std::string Ignored;
  // Unreadable dates end the call, whereas a fingerprint or subject that fails is just left empty.
  if (!TimeOf(X509_get0_notBefore(Certificate.get()), Facts.NotBefore, Ignored) ||
      !TimeOf(X509_get0_notAfter(Certificate.get()), Facts.NotAfter, Facts.NotAfterText)) {
    AError = "the certificate's validity cannot be read";
    return std::nullopt;
  }
  Facts.Sha256Fingerprint = Fingerprint(Certificate.get());
  Facts.Subject = SubjectText(Certificate.get());
  // Nonzero has several values, among them one for a self-signed version 1 certificate, which has
  // no extension to say so.
  Facts.IsAuthority = X509_check_ca(Certificate.get()) != 0;
  ReadAlternativeNames(Certificate.get(), Facts);
  ERR_clear_error();
  return Facts;
}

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
  // The signature alone decides; dates, names and the authority flag play no part. X509_verify can
  // return a negative value on errors, hence the comparison with 1.
  const bool Signed = Certificate && Authority && X509_verify(Certificate.get(), X509_get0_pubkey(Authority.get())) == 1;
  ERR_clear_error();
  return Signed;
}

std::string CertificateDer(std::string_view APem) {
  const TX509Ptr Certificate = ReadCertificate(APem);
  ERR_clear_error();
  if (!Certificate) return {};
  // The first call measures, the second writes. i2d_X509 moves the pointer it is given past the
  // output, so it gets a copy and Der keeps its start.
  const int Length = i2d_X509(Certificate.get(), nullptr);
  if (Length <= 0) return {};
  std::string Der(static_cast<size_t>(Length), '\0');
  unsigned char* Out = reinterpret_cast<unsigned char*>(Der.data());
  return i2d_X509(Certificate.get(), &Out) == Length ? Der : std::string();
}

TIssuedCertificate MakeAuthority(const std::string& ACommonName, int ADays) {
  TKeyPtr Key;
  TX509Ptr Certificate = NewCertificate(Key, ACommonName, ADays);
  X509* Cert = Certificate.get();
  // The issuer is its own subject, which makes it self-signed. Signing comes last because the
  // signature covers all fields set before; X509_sign returns the signature's length, 0 on
  // failure.
  const bool Made = Cert && X509_set_issuer_name(Cert, X509_get_subject_name(Cert)) == 1 &&
                    AddExtension(Cert, Cert, NID_basic_constraints, "critical,CA:TRUE,pathlen:0") &&
                    AddExtension(Cert, Cert, NID_key_usage, "critical,keyCertSign,cRLSign") &&
                    AddExtension(Cert, Cert, NID_subject_key_identifier, "hash") &&
                    X509_sign(Cert, Key.get(), EVP_sha256()) > 0;
  ERR_clear_error();
  return Made ? Issued(Cert, Key.get()) : TIssuedCertificate{};
}

TIssuedCertificate MakeServerCertificate(const TIssuedCertificate& AAuthority, const std::string& ACommonName,
                                         const std::vector<std::string>& ADnsNames,
                                         const std::vector<std::string>& AIPAddresses, int ADays) {
  const TX509Ptr Authority = ReadCertificate(AAuthority.CertificatePem);
  const TKeyPtr AuthorityKey = ReadKey(AAuthority.KeyPem);
  TKeyPtr Key;
  // An unreadable authority leaves Certificate null, and the chain below stops at its first test.
  TX509Ptr Certificate = Authority && AuthorityKey ? NewCertificate(Key, ACommonName, ADays) : nullptr;
  X509* Cert = Certificate.get();
  // Issuer name and signature come from the authority, the subject key from the new pair.
  // "keyid:always" fails when the authority has no subject key identifier; MakeAuthority adds one.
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
