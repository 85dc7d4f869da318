// What headless mode and the settings check tell about the HTTPS listeners once the
// server has bound its sockets.
#pragma once

#include "app/headless/event_log.h"
#include "platform/http/http_server.h"

// One "listening on https://..." line per HTTPS address, or a warning that the HTTPS port
// could not be listened on (HTTP serves). Nothing when HTTPS is not asked for.
void ReportSecureListeners(TEventLog& ALog, const TIdHTTPServer& AServer);
