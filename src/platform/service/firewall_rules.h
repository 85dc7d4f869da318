// The Windows Firewall: the inbound rule that opens the server to the computers of the
// workshop's network, and the judgement whether the rules let a port in. The records are
// plain values and the judgement is shared code, tested on both systems; the calls to the
// firewall (INetFwPolicy2) exist on Windows only.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// The firewall's network profiles (NET_FW_PROFILE2_*), as bits.
inline constexpr long FirewallDomainProfile = 1;
inline constexpr long FirewallPrivateProfile = 2;
inline constexpr long FirewallPublicProfile = 4;

// One rule as the firewall keeps it, reduced to what decides over an inbound TCP port.
struct TFirewallRuleFacts {
  std::string Name;
  bool Enabled = false;
  bool Inbound = false;
  bool Allows = false;       // else it blocks
  bool TakesTcp = false;     // TCP or any protocol
  long Profiles = 0;         // bits of the profiles it holds on
  std::string Application;   // the program's path; empty: every program
  std::string LocalPorts;    // "*", empty (every port) or a list such as "80,443,3000-3010"
};

// The firewall's state on the profiles in force.
struct TFirewallState {
  long CurrentProfiles = 0;  // bits of the profiles of the networks the computer is on
  bool Enabled = true;       // the firewall is on for at least one of them
  std::vector<TFirewallRuleFacts> Rules;
};

// Whether APort is in a rule's port list ("*" and empty: every port).
bool PortListHas(std::string_view APorts, uint16_t APort);

enum class TFirewallVerdict { LetIn, NoRule, Blocked, FirewallOff };

// What the rules do to an inbound TCP connection to APort of the program AApplication
// (compared without letter case): a block rule wins over an allow rule, as in the firewall.
// AVerdictRule names the deciding rule (LetIn, Blocked).
TFirewallVerdict JudgeInboundPort(const TFirewallState& AState, const std::string& AApplication, uint16_t APort,
                                  std::string* AVerdictRule = nullptr);

#ifdef _WIN32

// The rule the program adds for itself.
struct TFirewallRule {
  std::string Name, Description, Grouping;
  std::string Application;  // the full path of the program
  long Profiles = FirewallDomainProfile | FirewallPrivateProfile;
};

// Adds ARule as an enabled inbound TCP rule that allows every local port of the program,
// after removing any rule of the same name. False with the system's text in AError (not an
// administrator: the firewall's "access denied").
bool AddFirewallRule(const TFirewallRule& ARule, std::string& AError);
// Removes every rule named AName; none is no failure.
bool RemoveFirewallRule(const std::string& AName, std::string& AError);
// The profiles in force and every rule; empty when the firewall cannot be asked.
std::optional<TFirewallState> ReadFirewallState();

#endif
