/*
 * Switches HTTPS on only when the keys hold together: the port stays unset until the last check
 * has passed, and the first failed check warns and returns. ASettings.DefaultPort must already
 * hold the HTTP port, as HTTPSPort is compared with it.
 */
#include "settings/https_settings.h"

namespace {

void WarnOff(TSettingsReport* AReport, const std::string& AText) {
  if (AReport) AReport->Warn(AText + ": HTTPS is off, HTTP serves as before");
}

}  // namespace

void LoadHttpsSettings(const TINI& AIni, const std::string& AFileName, TServerSettings& ASettings,
                       TSettingsReport* AReport) {
  ASettings.HTTPSPort.reset();
  ASettings.CertificateFile = AIni.ReadValue("Server", "CertificateFile");
  ASettings.KeyFile = AIni.ReadValue("Server", "KeyFile");
  const TINI::TValueList* Group = AIni.FindGroup("Server");
  // ReadValue gives "" for an absent key and for an empty one, so IndexOfName tells them apart: an
  // absent key returns without a warning, an empty one gets it below.
  if (!Group || Group->IndexOfName("HTTPSPort") < 0) return;
  const std::string Text = AIni.ReadValue("Server", "HTTPSPort");
  const std::string Key = AFileName + ": HTTPSPort";
  const std::optional<int32_t> Value = StrToIntStrict(Text);
  if (Text.empty()) return WarnOff(AReport, Key + " is empty");
  if (!Value) return WarnOff(AReport, Key + " \"" + Text + "\" is not a number");
  if (*Value < 0 || *Value > 65535) return WarnOff(AReport, Key + " " + Text + " is out of range (0 to 65535)");
  if (*Value != 0 && *Value == ASettings.DefaultPort) return WarnOff(AReport, Key + " " + Text + " is the HTTP port");
  // Both names given or both empty passes; one alone is refused.
  if (ASettings.CertificateFile.empty() != ASettings.KeyFile.empty()) {
    return WarnOff(AReport, AFileName + ": " + (ASettings.KeyFile.empty() ? "CertificateFile" : "KeyFile") +
                                " is given without " + (ASettings.KeyFile.empty() ? "KeyFile" : "CertificateFile"));
  }
  ASettings.HTTPSPort = static_cast<uint16_t>(*Value);
}
