#include "app/core/https_certificate.h"

#include <algorithm>
#include <chrono>

#include "platform/files/private_files.h"
#include "platform/files/system_files.h"
#include "platform/process/system_info.h"
#include "platform/text/unicode_text.h"
#include "platform/tls/tls_certificate.h"
#include "platform/tls/tls_context.h"

namespace {

constexpr int AuthorityDays = 3650;
// Phones refuse server certificates of private authorities valid for longer.
constexpr int ServerDays = 825;
// A server certificate this close to its end is made anew.
constexpr int64_t RenewBeforeSeconds = 30 * 86400;

struct TPemPair {
  std::string Certificate, Key;
};

int64_t NowSeconds() {
  return std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch()).count();
}

bool Contains(const std::vector<std::string>& AList, const std::string& AValue) {
  return std::find(AList.begin(), AList.end(), AValue) != AList.end();
}

// Both files read; false when either is missing or unreadable.
bool ReadPair(const std::string& ACertificateFile, const std::string& AKeyFile, TPemPair& APair) {
  return ReadFileContent(ACertificateFile, APair.Certificate) && ReadFileContent(AKeyFile, APair.Key);
}

bool WritePair(const std::string& ADir, const char* ACertificateName, const char* AKeyName, const TIssuedCertificate& APair) {
  // The key first: a certificate is never left beside a key it does not belong to for long.
  return WritePrivateFile(ADir + AKeyName, APair.KeyPem) && WritePrivateFile(ADir + ACertificateName, APair.CertificatePem);
}

std::string FactsText(const TCertificateFacts& AFacts) {
  return "SHA-256 " + AFacts.Sha256Fingerprint + ", valid until " + AFacts.NotAfterText;
}

// Why the computer's own server certificate must be made anew; "" when it can serve.
std::string RenewalReason(const TPemPair& AServer, const TPemPair& AAuthority, const TMachineNames& ANames) {
  std::string Error;
  const auto Facts = ReadCertificateFacts(AServer.Certificate, Error);
  if (!Facts) return Error;
  if (!CertificateMatchesKey(AServer.Certificate, AServer.Key, Error)) return Error;
  if (!CertificateSignedBy(AServer.Certificate, AAuthority.Certificate)) return "it is not signed by the authority";
  if (Facts->NotAfter - NowSeconds() < RenewBeforeSeconds) return "it ends on " + Facts->NotAfterText;
  for (const std::string& Name : ANames.DnsNames)
    if (!Contains(Facts->DnsNames, Name)) return "it does not name " + Name;
  for (const std::string& Address : ANames.IPAddresses)
    if (!Contains(Facts->IPAddresses, Address)) return "it does not name " + Address;
  return {};
}

// The authority of this computer, read from ADir or made there; empty certificate when
// neither could be done.
TPemPair OwnAuthority(const std::string& ADir, const std::string& AComputerName, bool AMayWrite,
                      TSettingsReport& AReport) {
  const std::string CertificateFile = ADir + AuthorityCertificateName;
  TPemPair Pair;
  std::string Error = "missing";
  if (ReadPair(CertificateFile, ADir + AuthorityKeyName, Pair)) {
    if (CertificateMatchesKey(Pair.Certificate, Pair.Key, Error)) return Pair;
  }
  if (!AMayWrite) {
    AReport.Inform("certificate authority " + CertificateFile + " " + Error + ": a new one is made at the start");
    return {};
  }
  if (Error != "missing")
    AReport.Warn("certificate authority " + CertificateFile + " cannot be used (" + Error +
                 "): a new one is made, and phones must trust it anew");
  const TIssuedCertificate Made = MakeAuthority("ZIVAZU authority of " + AComputerName, AuthorityDays);
  if (Made.CertificatePem.empty() || !WritePair(ADir, AuthorityCertificateName, AuthorityKeyName, Made)) {
    AReport.Warn("certificate authority " + CertificateFile + " cannot be made or written: HTTPS is off");
    return {};
  }
  AReport.Inform("certificate authority " + CertificateFile + " made");
  return {Made.CertificatePem, Made.KeyPem};
}

THttpsSetup UseOwnCertificate(const std::string& AComputerName, const std::string& ADataDir, bool AMayWrite,
                              TSettingsReport& AReport) {
  if (ADataDir.empty() || (AMayWrite && !MakePrivateDirectories(ADataDir))) {
    AReport.Warn("the data folder " + (ADataDir.empty() ? std::string("(none known)") : ADataDir) +
                 " for the computer's own certificate cannot be made: HTTPS is off");
    return {};
  }
  const TPemPair Authority = OwnAuthority(ADataDir, AComputerName, AMayWrite, AReport);
  if (Authority.Certificate.empty()) return {};
  const TMachineNames Names = MachineNames(AComputerName);
  const std::string CertificateFile = ADataDir + ServerCertificateName;
  TPemPair Server;
  std::string Reason = ReadPair(CertificateFile, ADataDir + ServerKeyName, Server) ? RenewalReason(Server, Authority, Names)
                                                                                   : "missing";
  if (!Reason.empty()) {
    if (!AMayWrite) {
      AReport.Inform("server certificate " + CertificateFile + ": " + Reason + ": a new one is made at the start");
      return {};
    }
    const TIssuedCertificate Made = MakeServerCertificate({Authority.Certificate, Authority.Key}, AComputerName,
                                                          Names.DnsNames, Names.IPAddresses, ServerDays);
    if (Made.CertificatePem.empty() || !WritePair(ADataDir, ServerCertificateName, ServerKeyName, Made)) {
      AReport.Warn("server certificate " + CertificateFile + " cannot be made or written: HTTPS is off");
      return {};
    }
    AReport.Inform("server certificate " + CertificateFile + " made (" + Reason + ")");
    Server = {Made.CertificatePem, Made.KeyPem};
  }
  std::string Error;
  THttpsSetup Setup;
  Setup.Context = TTlsServerContext::FromPem(Server.Certificate, Server.Key, Error);
  if (!Setup.Context) {
    AReport.Warn("server certificate " + CertificateFile + ": " + Error + ": HTTPS is off");
    return {};
  }
  Setup.AuthorityPem = Authority.Certificate;
  if (const auto Facts = ReadCertificateFacts(Authority.Certificate, Error))
    AReport.Inform("certificate authority " + ADataDir + AuthorityCertificateName + ": " + FactsText(*Facts));
  if (const auto Facts = ReadCertificateFacts(Server.Certificate, Error))
    AReport.Inform("HTTPS certificate " + CertificateFile + ": " + FactsText(*Facts));
  return Setup;
}

THttpsSetup UseOperatorCertificate(const TServerSettings& ASettings, TSettingsReport& AReport) {
  const std::string Named = "HTTPS certificate " + ASettings.CertificateFile + " with key " + ASettings.KeyFile;
  TPemPair Pair;
  if (!ReadFileContent(ASettings.CertificateFile, Pair.Certificate)) {
    AReport.Warn(Named + ": the certificate cannot be read (" + FileReadProblem(ASettings.CertificateFile) +
                 "): HTTPS is off");
    return {};
  }
  if (!ReadFileContent(ASettings.KeyFile, Pair.Key)) {
    AReport.Warn(Named + ": the key cannot be read (" + FileReadProblem(ASettings.KeyFile) + "): HTTPS is off");
    return {};
  }
  std::string Error;
  const auto Facts = ReadCertificateFacts(Pair.Certificate, Error);
  THttpsSetup Setup;
  if (Facts) Setup.Context = TTlsServerContext::FromPem(Pair.Certificate, Pair.Key, Error);
  if (!Setup.Context) {
    AReport.Warn(Named + ": " + Error + ": HTTPS is off");
    return {};
  }
  const int64_t Now = NowSeconds();
  if (Facts->NotAfter < Now || Facts->NotBefore > Now) {
    AReport.Warn(Named + ": " + FactsText(*Facts) + ": not valid now, browsers will refuse it");
  } else {
    AReport.Inform(Named + ": " + FactsText(*Facts));
  }
  return Setup;
}

}  // namespace

TMachineNames MachineNames(const std::string& AComputerName) {
  TMachineNames Names;
  if (const std::string Host = LowerCase(AComputerName); !Host.empty() && Host != "localhost") {
    Names.DnsNames = {Host, Host + ".local"};
  }
  Names.DnsNames.push_back("localhost");
  Names.IPAddresses = GetLocalIPv4Addresses();
  if (!Contains(Names.IPAddresses, "127.0.0.1")) Names.IPAddresses.push_back("127.0.0.1");
  return Names;
}

THttpsSetup PrepareHttps(const TServerSettings& ASettings, const std::string& AComputerName, const std::string& ADataDir,
                         bool AMayWrite, TSettingsReport& AReport) {
  try {
    if (!ASettings.CertificateFile.empty()) return UseOperatorCertificate(ASettings, AReport);
    return UseOwnCertificate(AComputerName, ADataDir, AMayWrite, AReport);
  } catch (const std::exception& AError) {
    AReport.Warn(std::string("HTTPS certificate: ") + AError.what() + ": HTTPS is off");
  }
  return {};
}
