// Whether the firewall lets the computers of the network reach the server's ports: one
// line for --check and, when it does not, a text for the window.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "platform/service/firewall_rules.h"

struct TFirewallFinding {
  bool Known = false;   // the firewall could be asked
  bool LetsIn = false;  // every port is let in, or the firewall is off
  std::string English;  // "firewall: ..."
  std::string Czech;    // for the window; empty when every port is let in or nothing is known
};

// What the firewall's state (empty: it could not be asked) does to inbound TCP to each of
// APorts of the program AExeName.
TFirewallFinding DescribeFirewall(const std::optional<TFirewallState>& AState, const std::string& AExeName,
                                  const std::vector<uint16_t>& APorts);
