#include "app/headless/https_report.h"

#include "platform/system/system_info.h"

namespace {

std::string SecureUrl(const std::string& AHost, uint16_t APort) {
  const std::string Host = AHost.find(':') == std::string::npos ? AHost : "[" + AHost + "]";
  return "https://" + Host + ":" + std::to_string(APort);
}

}  // namespace

void ReportSecureListeners(TEventLog& ALog, const TIdHTTPServer& AServer) {
  if (!AServer.SecureContext) return;
  if (!AServer.SecureBindError.empty()) {
    ALog.Warn(AServer.SecureBindError + ": HTTPS is off, HTTP serves");
    return;
  }
  for (const TIdSocketHandle& Binding : AServer.SecureBindings) ALog.Info("listening on " + SecureUrl(Binding.IP, Binding.Port));
}

std::vector<std::string> SecureAddressLines(const TIdHTTPServer& AServer, const std::string& AComputerName) {
  std::vector<std::string> Lines;
  if (AServer.SecureBindings.empty()) return Lines;
  const TIdSocketHandle& First = AServer.SecureBindings.front();
  if (First.IP != "0.0.0.0" && First.IP != "::") return {SecureUrl(First.IP, First.Port)};
  Lines.push_back(SecureUrl(AComputerName, First.Port));
  for (const std::string& Address : GetLocalIPv4Addresses()) Lines.push_back(SecureUrl(Address, First.Port));
  return Lines;
}
