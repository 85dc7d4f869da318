/*
 * Answers for the Windows service and firewall on Linux: each option's run prints one line on
 * standard error and returns ExitUsageError, and the two queries give fixed answers without asking
 * the system. The settings check uses both queries, so on Linux it never blames the service for a
 * held port and logs no firewall line.
 */
#include "app/headless/service_mode.h"

#include <iostream>

#include "app/headless/command_line.h"

const char* const InstallServiceHelp = "Windows only: register the server as the Windows service ZIVAZU";
const char* const UninstallServiceHelp = "Windows only: stop and remove the Windows service ZIVAZU";
const char* const ServiceHelp = "Windows only: the server as the service control manager runs it";
const char* const AddFirewallRuleHelp = "Windows only: let the network reach zivazu.exe through the Windows Firewall";
const char* const RemoveFirewallRuleHelp = "Windows only: remove the firewall rule of zivazu.exe";

namespace {

// ALinuxWay ends the message; the default fits the service options, and the firewall options pass
// their own text.
int WindowsOnly(const char* AOption,
                const char* ALinuxWay = "on Linux the server runs as the systemd service zivazu of the package") {
  std::cerr << "zivazu: " << AOption << " is for Windows only; " << ALinuxWay << "\n";
  return ExitUsageError;
}

constexpr const char* LinuxFirewall = "on Linux the system's firewall opens the ports (sudo ufw allow 3000/tcp)";

}  // namespace

bool OurServiceRuns() { return false; }
std::optional<TFirewallFinding> OurFirewallFinding(const std::vector<uint16_t>&) { return std::nullopt; }

int InstallServiceRun() { return WindowsOnly("--install-service"); }
int UninstallServiceRun() { return WindowsOnly("--uninstall-service"); }
int ServiceRun() { return WindowsOnly("--service"); }
int AddFirewallRuleRun() { return WindowsOnly("--add-firewall-rule", LinuxFirewall); }
int RemoveFirewallRuleRun() { return WindowsOnly("--remove-firewall-rule", LinuxFirewall); }
