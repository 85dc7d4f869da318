/*
 * Settles which certificate and key the HTTPS listeners use and builds the TLS context from them.
 * PrepareHttps takes the operator's files when they are named; otherwise it reads or makes an
 * authority in the data folder, then a server certificate signed by it. The steps depend on each
 * other: the authority's facts limit the names, and the limited names decide whether the stored
 * server certificate can stay. Problems go to the report, and a setup without a context means no
 * HTTPS. When writing is not allowed, the same checks run but nothing is made.
 */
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

// Certificate and key as PEM text. An empty Certificate from OwnAuthority means that there is no
// authority to sign with.
struct TPemPair {
  std::string Certificate, Key;
};

// Wall-clock time in seconds since 1970, the scale on which it is compared with NotBefore and
// NotAfter.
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

// When the second write fails, the new key lies beside an old certificate or none. The next start
// notices, because the pair is then missing or fails CertificateMatchesKey, and makes both anew.
bool WritePair(const std::string& ADir, const char* ACertificateName, const char* AKeyName, const TIssuedCertificate& APair) {
  // The key first: a certificate is never left beside a key it does not belong to for long.
  return WritePrivateFile(ADir + AKeyName, APair.KeyPem) && WritePrivateFile(ADir + ACertificateName, APair.CertificatePem);
}

std::string FactsText(const TCertificateFacts& AFacts) {
  return "SHA-256 " + AFacts.Sha256Fingerprint + ", valid until " + AFacts.NotAfterText;
}

// The private ranges and loopback, which any phone's network may use.
constexpr const char* PrivateIPv4Ranges[] = {"10.0.0.0/8", "172.16.0.0/12", "192.168.0.0/16", "127.0.0.0/8"};

// A key or its folder that others may read is told at every start: the owner must narrow it.
void WarnIfWide(const std::string& APath, const char* AWhat, TSettingsReport& AReport) {
  const std::string Wide = WiderThanOwnerOnly(APath);
  if (Wide.empty()) return;
  AReport.Warn(std::string(AWhat) + " " + APath + " is open to others than its owner (" + Wide +
               "): anyone who copies the key can pose as this server to every phone that trusts its authority; "
               "allow its owner alone");
}

// The names the server certificate may carry under this authority; what it may not name
// is left out with a warning, since a phone refuses a certificate with any name outside.
TMachineNames NamesTheAuthorityPermits(const TMachineNames& ANames, const TCertificateFacts& AAuthority,
                                       const std::string& AAuthorityFile, TSettingsReport& AReport) {
  // The order of the names is kept. A name is left out when, for example, the computer was renamed
  // after the authority was made: the old authority covers the new name with ".local" but not the
  // bare one.
  TMachineNames Permitted;
  std::string LeftOut;
  auto Keep = [&](const std::vector<std::string>& AFrom, std::vector<std::string>& ATo) {
    for (const std::string& Name : AFrom) {
      if (AuthorityPermits(AAuthority, Name)) {
        ATo.push_back(Name);
      } else {
        LeftOut += (LeftOut.empty() ? "" : ", ") + Name;
      }
    }
  };
  Keep(ANames.DnsNames, Permitted.DnsNames);
  Keep(ANames.IPAddresses, Permitted.IPAddresses);
  if (!LeftOut.empty())
    AReport.Warn("certificate authority " + AAuthorityFile + " was made for other names than " + LeftOut +
                 ": the server certificate leaves them out (a new authority, which every phone must trust anew, "
                 "would name them)");
  return Permitted;
}

// Why the computer's own server certificate must be made anew; "" when it can serve.
std::string RenewalReason(const TPemPair& AServer, const TPemPair& AAuthority, const TCertificateFacts& AAuthorityFacts,
                          const TMachineNames& ANames) {
  // The checks go from the pair itself to its dates and names, and the first that fails gives the
  // reason, which the caller puts into its report line. ANames must already be limited to what the
  // authority permits: a name it cannot certify would be absent from the new certificate too, and
  // so force a renewal at each start.
  std::string Error;
  const auto Facts = ReadCertificateFacts(AServer.Certificate, Error);
  if (!Facts) return Error;
  if (!CertificateMatchesKey(AServer.Certificate, AServer.Key, Error)) return Error;
  if (!VerifyServerCertificate(AServer.Certificate, AAuthority.Certificate, NowSeconds(), Error))
    return "it does not lead to the authority (" + Error + ")";
  // A phone refuses the server certificate from the moment its authority ends.
  if (Facts->NotAfter > AAuthorityFacts.NotAfter) return "it ends after its authority";
  // A new one would end no later, at the authority's end.
  if (Facts->NotAfter - NowSeconds() < RenewBeforeSeconds && Facts->NotAfter < AAuthorityFacts.NotAfter)
    return "it ends on " + Facts->NotAfterText;
  // The comparison goes one way: a name or address the machine has gained forces a new
  // certificate, while one it has lost may stay in the old one.
  for (const std::string& Name : ANames.DnsNames)
    if (!Contains(Facts->DnsNames, Name)) return "it does not name " + Name;
  for (const std::string& Address : ANames.IPAddresses)
    if (!Contains(Facts->IPAddresses, Address)) return "it does not name " + Address;
  return {};
}

// Told at every start from a year before the end: every phone will have to trust a new one.
void TellAuthorityEnd(const std::string& AFile, const TCertificateFacts& AFacts, TAuthorityState& AState,
                      TSettingsReport& AReport) {
  AState.Fingerprint = AFacts.Sha256Fingerprint;
  AState.NotAfterText = AFacts.NotAfterText;
  // Part of a day counts as a day: "in 10 days" for one that ends 10 days from now.
  AState.DaysLeft = static_cast<int>((AFacts.NotAfter - NowSeconds() + 86399) / 86400);
  // DaysLeft is rounded up, so 364 days and one second count as 365 and are not yet soon; exactly
  // 364 days are.
  AState.EndsSoon = AState.DaysLeft < AuthorityWarningDays;
  if (!AState.EndsSoon) return;
  AReport.Warn("certificate authority " + AFile + " ends on " + AFacts.NotAfterText + ", in " +
               std::to_string(AState.DaysLeft) + (AState.DaysLeft == 1 ? " day" : " days") +
               ": phones then refuse the server until they trust the new authority, which the first start "
               "after that date makes; to change it sooner at a time that suits, remove it and its key and restart");
}

// The authority of this computer, read from ADir or made there; empty certificate when
// neither could be done.
TPemPair OwnAuthority(const std::string& ADir, const TMachineNames& ANames, const std::string& AComputerName,
                      bool AMayWrite, TAuthorityState& AState, TSettingsReport& AReport) {
  const std::string CertificateFile = ADir + AuthorityCertificateName;
  TPemPair Pair;
  // ReadPair gives no reason, so this word stands when the pair could not be read. The checks
  // below replace it, and the comparison further down uses it to tell a first making from a
  // replacement.
  std::string Error = "missing";
  bool Ended = false;
  if (ReadPair(CertificateFile, ADir + AuthorityKeyName, Pair) && CertificateMatchesKey(Pair.Certificate, Pair.Key, Error)) {
    const auto Facts = ReadCertificateFacts(Pair.Certificate, Error);
    if (Facts && Facts->NotAfter > NowSeconds()) return Pair;
    // Set for a certificate that could be read but is past its end, as opposed to one whose facts
    // could not be read; a settings check warns of the first and merely informs of the second.
    Ended = Facts.has_value();
    if (Ended) Error = "it ended on " + Facts->NotAfterText;
  }
  if (!AMayWrite) {
    if (Ended) {
      AState.Ended = true;
      AReport.Warn("certificate authority " + CertificateFile + ": " + Error +
                   ", and every phone refuses the server: a start makes a new one, which every phone must trust anew");
    } else {
      AReport.Inform("certificate authority " + CertificateFile + " " + Error + ": a new one is made at the start");
    }
    return {};
  }
  // Replacing an authority makes each phone that trusted the old one refuse the server, hence the
  // warning. With none found there is nothing to replace, and the line after the making is enough.
  if (Error != "missing") {
    AState.MadeAnew = true;
    AReport.Warn("certificate authority " + CertificateFile + " cannot be used (" + Error +
                 "): a new one is made, and every phone must trust the new one (download /zivazu-ca.crt, see duvera.htm)");
  }
  // The permitted names become part of the authority and hold for its whole life. Names the
  // machine takes later must fit them or are dropped by NamesTheAuthorityPermits.
  const TIssuedCertificate Made = MakeAuthority("ZIVAZU authority of " + AComputerName, ValidForDays(AuthorityDays),
                                                AuthorityPermittedNames(ANames));
  if (Made.CertificatePem.empty() || !WritePair(ADir, AuthorityCertificateName, AuthorityKeyName, Made)) {
    AReport.Warn("certificate authority " + CertificateFile + " cannot be made or written: HTTPS is off");
    return {};
  }
  AReport.Inform("certificate authority " + CertificateFile + " made");
  return {Made.CertificatePem, Made.KeyPem};
}

THttpsSetup UseOwnCertificate(const std::string& AComputerName, const std::string& ADataDir, bool AMayWrite,
                              TSettingsReport& AReport) {
  // The folder is made only when writing is allowed; a settings check goes on without it and then
  // finds the pair missing.
  if (ADataDir.empty() || (AMayWrite && !MakePrivateDirectories(ADataDir))) {
    AReport.Warn("the data folder " + (ADataDir.empty() ? std::string("(none known)") : ADataDir) +
                 " for the computer's own certificate cannot be made: HTTPS is off");
    return {};
  }
  WarnIfWide(ADataDir, "the data folder", AReport);
  THttpsSetup Setup;
  // Taken once, so that a new authority and the server certificate are made from the same list,
  // even if an address changes meanwhile.
  const TMachineNames MachineNamesNow = MachineNames(AComputerName);
  const TPemPair Authority = OwnAuthority(ADataDir, MachineNamesNow, AComputerName, AMayWrite, Setup.Authority, AReport);
  // Setup is returned rather than an empty result, because OwnAuthority may have noted in
  // Setup.Authority that the authority has ended.
  if (Authority.Certificate.empty()) return Setup;
  const std::string AuthorityFile = ADataDir + AuthorityCertificateName;
  WarnIfWide(ADataDir + AuthorityKeyName, "the authority's private key", AReport);
  std::string Error;
  const auto AuthorityFacts = ReadCertificateFacts(Authority.Certificate, Error);
  if (!AuthorityFacts) {
    AReport.Warn("certificate authority " + AuthorityFile + ": " + Error + ": HTTPS is off");
    return {};
  }
  AReport.Inform("certificate authority " + AuthorityFile + ": " + FactsText(*AuthorityFacts));
  TellAuthorityEnd(AuthorityFile, *AuthorityFacts, Setup.Authority, AReport);
  const TMachineNames Names = NamesTheAuthorityPermits(MachineNamesNow, *AuthorityFacts, AuthorityFile, AReport);
  const std::string CertificateFile = ADataDir + ServerCertificateName;
  TPemPair Server;
  // An empty reason means that the pair just read into Server can serve as it is.
  std::string Reason = ReadPair(CertificateFile, ADataDir + ServerKeyName, Server)
                           ? RenewalReason(Server, Authority, *AuthorityFacts, Names)
                           : "missing";
  if (!Reason.empty()) {
    if (!AMayWrite) {
      AReport.Inform("server certificate " + CertificateFile + ": " + Reason + ": a new one is made at the start");
      // No context and no authority to download, but the state of the authority still reaches the
      // caller.
      return {{}, {}, Setup.Authority};
    }
    const TIssuedCertificate Made = MakeServerCertificate({Authority.Certificate, Authority.Key}, AComputerName,
                                                          Names.DnsNames, Names.IPAddresses, ServerDays);
    if (Made.CertificatePem.empty() || !WritePair(ADataDir, ServerCertificateName, ServerKeyName, Made)) {
      AReport.Warn("server certificate " + CertificateFile + " cannot be made or written: HTTPS is off");
      return {};
    }
    AReport.Inform("server certificate " + CertificateFile + " made (" + Reason + ")");
    // The new pair is used from memory, in place of whatever was read from the old files.
    Server = {Made.CertificatePem, Made.KeyPem};
  }
  WarnIfWide(ADataDir + ServerKeyName, "the server's private key", AReport);
  Setup.Context = TTlsServerContext::FromPem(Server.Certificate, Server.Key, Error);
  if (!Setup.Context) {
    AReport.Warn("server certificate " + CertificateFile + ": " + Error + ": HTTPS is off");
    return {};
  }
  // Set after the context stands, so a context that cannot be built leaves no authority on offer.
  Setup.AuthorityPem = Authority.Certificate;
  // The context is already made; if the facts cannot be read here, just this report line is
  // missing.
  if (const auto Facts = ReadCertificateFacts(Server.Certificate, Error))
    AReport.Inform("HTTPS certificate " + CertificateFile + ": " + FactsText(*Facts));
  return Setup;
}

// Uses the operator's files as they are and never writes or renews them. AuthorityPem and the
// authority state stay empty, since this computer's own authority plays no part.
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
  // Without facts the context stays null and Error still holds why they could not be read, so the
  // one test below reports both failures.
  if (Facts) Setup.Context = TTlsServerContext::FromPem(Pair.Certificate, Pair.Key, Error);
  if (!Setup.Context) {
    AReport.Warn(Named + ": " + Error + ": HTTPS is off");
    return {};
  }
  const int64_t Now = NowSeconds();
  // Facts can be read here because a context exists only if they were found. Dates out of range
  // bring a warning, yet the context is returned and HTTPS stays on.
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
  // A computer name "pc1" gives "pc1", "pc1.local" and "localhost"; an empty name or "localhost"
  // gives "localhost" alone, without a doubled entry.
  if (const std::string Host = LowerCase(AComputerName); !Host.empty() && Host != "localhost") {
    Names.DnsNames = {Host, Host + ".local"};
  }
  Names.DnsNames.push_back("localhost");
  Names.IPAddresses = GetLocalIPv4Addresses();
  if (!Contains(Names.IPAddresses, "127.0.0.1")) Names.IPAddresses.push_back("127.0.0.1");
  return Names;
}

// For "pc1", "pc1.local" and "localhost" the permitted names are "pc1", "localhost" and "local".
TPermittedNames AuthorityPermittedNames(const TMachineNames& ANames) {
  TPermittedNames Permitted;
  for (const std::string& Name : ANames.DnsNames) {
    // Every "name.local" is under "local", which covers the name the computer may take later.
    if (!Name.ends_with(".local")) Permitted.DnsNames.push_back(Name);
  }
  Permitted.DnsNames.push_back("local");
  Permitted.IPv4Ranges.assign(std::begin(PrivateIPv4Ranges), std::end(PrivateIPv4Ranges));
  // A facts record holding just the private ranges lets AuthorityPermits, the test later put to
  // the real authority, tell which addresses they already cover. Any other address is added as a
  // /32, a range of that one address.
  TCertificateFacts Private;
  Private.HasNameConstraints = true;
  Private.PermittedIPv4Ranges = Permitted.IPv4Ranges;
  for (const std::string& Address : ANames.IPAddresses)
    if (!AuthorityPermits(Private, Address)) Permitted.IPv4Ranges.push_back(Address + "/32");
  return Permitted;
}

THttpsSetup PrepareHttps(const TServerSettings& ASettings, const std::string& AComputerName, const std::string& ADataDir,
                         bool AMayWrite, TSettingsReport& AReport) {
  try {
    // Naming a certificate file is a final choice: if the operator's pair fails, HTTPS stays off
    // and the computer's own certificate is not tried instead.
    if (!ASettings.CertificateFile.empty()) return UseOperatorCertificate(ASettings, AReport);
    return UseOwnCertificate(AComputerName, ADataDir, AMayWrite, AReport);
  } catch (const std::exception& AError) {
    // Whatever was set up before the exception is dropped, and the caller gets the empty setup
    // below.
    AReport.Warn(std::string("HTTPS certificate: ") + AError.what() + ": HTTPS is off");
  }
  return {};
}
