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

class TTlsServerContext;

struct THttpsSetup {
  std::shared_ptr<const TTlsServerContext> Context;  // null: no HTTPS
  std::string AuthorityPem;  // the computer's own authority, offered for download; empty otherwise
};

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

// Settles HTTPS for ASettings (whose HTTPSPort is set): reads the operator's certificate
// and key, or the computer's own from ADataDir, making or renewing them when AMayWrite
// (a settings check writes nothing). Tells AReport the certificate's SHA-256 fingerprint
// and end date, and warns of anything that keeps HTTPS off; never throws.
THttpsSetup PrepareHttps(const TServerSettings& ASettings, const std::string& AComputerName, const std::string& ADataDir,
                         bool AMayWrite, TSettingsReport& AReport);
