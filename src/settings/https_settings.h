// The HTTPS keys of group "Server": HTTPSPort, CertificateFile and KeyFile.
#pragma once

#include <string>

#include "settings/ini_store.h"
#include "settings/server_settings.h"
#include "settings/settings_notes.h"

// Sets ASettings.HTTPSPort, CertificateFile and KeyFile from AIni (read from AFileName).
// A value that cannot be used leaves HTTPS off, with a warning in AReport: HTTP serves
// as it would without it.
void LoadHttpsSettings(const TINI& AIni, const std::string& AFileName, TServerSettings& ASettings,
                       TSettingsReport* AReport);
