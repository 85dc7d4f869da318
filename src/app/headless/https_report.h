// What headless mode and the settings check tell about the HTTPS listeners once the
// server has bound its sockets.
#pragma once

#include <string>
#include <vector>

#include "app/headless/event_log.h"
#include "platform/http/http_server.h"

// One "listening on https://..." line per HTTPS address, or a warning that the HTTPS port
// could not be listened on (HTTP serves). Nothing when HTTPS is not asked for.
void ReportSecureListeners(TEventLog& ALog, const TIdHTTPServer& AServer);
// The HTTPS addresses to open on a phone, for standard output: the computer's name when
// the server listens on every address, followed by each IPv4 address of the machine;
// otherwise the bound address.
std::vector<std::string> SecureAddressLines(const TIdHTTPServer& AServer, const std::string& AComputerName);
