/*
 * Checks how the HTTPS port and certificate settings are resolved from an ini file. Each row
 * becomes the [Server] group of a file in a fresh directory, is resolved against a made-up
 * environment, and the resulting port and the notes of the report are compared. A setting that
 * cannot be used must leave HTTPS off with a warning while the HTTP port keeps its value.
 */
#include "settings/server_settings.h"

#include <gtest/gtest.h>

#include <optional>

#include "test_support.h"

namespace {

bool AnyWarningHas(const TSettingsReport& AReport, const std::string& AText) {
  for (const TSettingsNote& Note : AReport.Notes)
    if (Note.Warning && Note.Text.find(AText) != std::string::npos) return true;
  return false;
}

bool AnyWarning(const TSettingsReport& AReport) {
  for (const TSettingsNote& Note : AReport.Notes)
    if (Note.Warning) return true;
  return false;
}

}  // namespace

TEST(HttpsSettings, PortAndFilesOrAWarningThatLeavesHttpsOff) {
  struct TCase {
    const char* Name;
    std::string Server;  // the lines of group [Server]
    // nullopt means HTTPS is off, while 0 is a valid port that asks for a free one.
    std::optional<uint16_t> HTTPSPort;
    const char* Warning;  // nullptr: no warning at all
  };
  // $D73 is 13 * 256 + 7 * 16 + 3 = 3443. 70000 cut to 16 bits would be 4464, so that row shows
  // that the value is refused and not narrowed.
  const TCase Cases[] = {
      {"not set: as before", "Port=3000\r\n", std::nullopt, nullptr},
      {"a port", "HTTPSPort=3443\r\n", 3443, nullptr},
      {"hexadecimal as Port takes it", "HTTPSPort=$D73\r\n", 3443, nullptr},
      {"a free port", "HTTPSPort=0\r\n", 0, nullptr},
      {"with the operator's files", "HTTPSPort=443\r\nCertificateFile=/etc/c.pem\r\nKeyFile=/etc/k.pem\r\n", 443,
       nullptr},
      {"empty", "HTTPSPort=\r\n", std::nullopt, "HTTPSPort is empty: HTTPS is off"},
      {"not a number", "HTTPSPort=3443s\r\n", std::nullopt, "\"3443s\" is not a number: HTTPS is off"},
      {"out of range, not cut", "HTTPSPort=70000\r\n", std::nullopt, "out of range (0 to 65535): HTTPS is off"},
      {"negative", "HTTPSPort=-1\r\n", std::nullopt, "out of range"},
      {"the HTTP port", "Port=8080\r\nHTTPSPort=8080\r\n", std::nullopt, "8080 is the HTTP port: HTTPS is off"},
      {"a certificate without its key", "HTTPSPort=3443\r\nCertificateFile=/etc/c.pem\r\n", std::nullopt,
       "CertificateFile is given without KeyFile"},
      {"a key without its certificate", "HTTPSPort=3443\r\nKeyFile=/etc/k.pem\r\n", std::nullopt,
       "KeyFile is given without CertificateFile"},
  };
  for (const TCase& Case : Cases) {
    SCOPED_TRACE(Case.Name);
    TTempDir Dir;
    Dir.Write("zivazu.ini", "[Server]\r\n" + Case.Server);
    TProcessEnvironment Env;
    Env.ComputerName = "dilna";
    Env.AppDir = Dir.Dir();
    Env.AppExeName = Env.AppDir + "zivazu";
    TSettingsReport Report;
    const TServerSettings Settings = ResolveServerSettings(Env, &Report);
    EXPECT_EQ(Settings.HTTPSPort, Case.HTTPSPort);
    if (Case.Warning) {
      EXPECT_TRUE(AnyWarningHas(Report, Case.Warning));
    } else {
      EXPECT_FALSE(AnyWarning(Report));
    }
    // Rows without a Port line get the default 3000, which is also what the first row sets.
    EXPECT_EQ(Settings.DefaultPort, Case.Server.starts_with("Port=8080") ? 8080 : 3000);  // HTTP is untouched
  }
}
