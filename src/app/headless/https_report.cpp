/*
 * Checks the secure context, then the bind error, then the bindings, so an error replaces the
 * address lines instead of joining them.
 */
#include "app/headless/https_report.h"

#include "app/core/server_core.h"

void ReportSecureListeners(TEventLog& ALog, const TIdHTTPServer& AServer) {
  if (!AServer.SecureContext) return;
  if (!AServer.SecureBindError.empty()) {
    ALog.Warn(AServer.SecureBindError + ": HTTPS is off, HTTP serves");
    return;
  }
  for (const TIdSocketHandle& Binding : AServer.SecureBindings) ALog.Info("listening on " + AddressUrl("https", Binding.IP, Binding.Port));
}
