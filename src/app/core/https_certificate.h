// The certificate the HTTPS listeners use: the operator's own files, or one signed by an
// authority of this computer, which is made on the first start and kept in the program's
// data folder. The authority lasts 10 years, so that a phone that trusts it once keeps
// trusting it; the server certificate is made anew when it nears its end or no longer
// names the machine.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "settings/process_environment.h"
#include "settings/server_settings.h"
#include "settings/settings_notes.h"
#include "platform/tls/tls_certificate.h"

class TTlsServerContext;

// What a phone must know of the computer's own authority, and how near its end it is.
struct TAuthorityState {
  std::string Fingerprint;  // SHA-256, "8A:36:...": what the phone shows to compare; empty: no own authority
  std::string NotAfterText; // "2036-12-12 03:24:53 UTC"
  int DaysLeft = 0;         // whole days until its end
  bool EndsSoon = false;    // within a year: phones will have to trust a new one
  bool Ended = false;       // it has ended and was not made anew (a settings check writes nothing)
  bool MadeAnew = false;    // one that had ended (or could not be used) was replaced at this start
};

struct THttpsSetup {
  std::shared_ptr<const TTlsServerContext> Context;  // null: no HTTPS
  std::string AuthorityPem;  // the computer's own authority, offered for download; empty otherwise
  TAuthorityState Authority;
};

// An authority this close to its end is told of at every start.
inline constexpr int AuthorityWarningDays = 365;

// The file names in the data folder.
inline constexpr const char* AuthorityCertificateName = "zivazu-ca.crt";
inline constexpr const char* AuthorityKeyName = "zivazu-ca.key";
inline constexpr const char* ServerCertificateName = "zivazu-server.crt";
inline constexpr const char* ServerKeyName = "zivazu-server.key";

// The names a server certificate of this computer carries: the computer's name, the same
// with ".local", "localhost"; every IPv4 address of the machine and 127.0.0.1.
struct TMachineNames {
  std::vector<std::string> DnsNames, IPAddresses;
};
TMachineNames MachineNames(const std::string& AComputerName);
// The names a new authority may certify, and nothing else: the computer's name, every name
// under ".local", "localhost", the private and loopback IPv4 ranges, and the machine's
// other IPv4 addresses as they are now.
TPermittedNames AuthorityPermittedNames(const TMachineNames& ANames);

// Settles HTTPS for ASettings (whose HTTPSPort is set): reads the operator's certificate
// and key, or the computer's own from ADataDir, making or renewing them when AMayWrite
// (a settings check writes nothing). Tells AReport the certificate's SHA-256 fingerprint
// and end date, and warns of anything that keeps HTTPS off; never throws.
THttpsSetup PrepareHttps(const TServerSettings& ASettings, const std::string& AComputerName, const std::string& ADataDir,
                         bool AMayWrite, TSettingsReport& AReport);
