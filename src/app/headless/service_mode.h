// The server as a Windows service: registering it with the service control manager,
// removing it, and the run the manager starts ("zivazu.exe --service"): the headless
// server, its events in the system's event log. On Linux, where the server is a systemd
// service of the package, the three options only say that they are for Windows.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "app/core/firewall_report.h"

// The service's name, also the name of its event source.
inline constexpr const char* ServiceName = "ZIVAZU";

// The lines of "--help" for the three options.
extern const char* const InstallServiceHelp;
extern const char* const UninstallServiceHelp;
extern const char* const ServiceHelp;
extern const char* const AddFirewallRuleHelp;
extern const char* const RemoveFirewallRuleHelp;

// Whether the service ZIVAZU is registered and running (always false on Linux).
bool OurServiceRuns();
// What the Windows Firewall does to these ports of zivazu.exe; empty on Linux.
std::optional<TFirewallFinding> OurFirewallFinding(const std::vector<uint16_t>& APorts);

// Each answers the process exit code.
int InstallServiceRun();
int UninstallServiceRun();
int ServiceRun();
// The firewall rule alone, for the desktop program (--install-service adds it too).
int AddFirewallRuleRun();
int RemoveFirewallRuleRun();
