/*
 * Judges the server's ports one after another against the firewall's state and words the outcome
 * as one finding, with a Czech text where ports are kept out. A firewall that is off settles the
 * matter at once. Otherwise the ports are sorted into blocked, unruled and let in, and the text is
 * chosen after the loop: a block outranks a missing rule, and a missing rule outranks ports that
 * are let in.
 */
#include "app/core/firewall_report.h"

#include <algorithm>

namespace {

std::string PortList(const std::vector<uint16_t>& APorts) {
  std::string Text;
  for (const uint16_t Port : APorts) Text += (Text.empty() ? "" : ", ") + std::to_string(Port);
  return Text;
}

std::string Ports(const std::vector<uint16_t>& APorts) {
  return (APorts.size() == 1 ? "port " : "ports ") + PortList(APorts);
}

// Dative, since both callers put it after "k": "k portu 80", "k portům 80, 443".
std::string CzechPorts(const std::vector<uint16_t>& APorts) {
  return (APorts.size() == 1 ? "portu " : "portům ") + PortList(APorts);
}

}  // namespace

TFirewallFinding DescribeFirewall(const std::optional<TFirewallState>& AState, const std::string& AExeName,
                                  const std::vector<uint16_t>& APorts) {
  TFirewallFinding Finding;
  // Known stays false here, which tells this LetsIn of false from that of a firewall that keeps
  // ports out.
  if (!AState) {
    Finding.English = "firewall: cannot be asked whether a rule lets " + Ports(APorts) + " in";
    return Finding;
  }
  Finding.Known = true;
  std::vector<uint16_t> Unruled, Blocked;
  std::vector<std::string> Letting;
  std::string BlockingRule;
  for (const uint16_t Port : APorts) {
    std::string Rule;
    switch (JudgeInboundPort(*AState, AExeName, Port, &Rule)) {
      case TFirewallVerdict::FirewallOff:
        Finding.LetsIn = true;
        Finding.English = "firewall: off on the networks of this computer, " + Ports(APorts) + " open";
        return Finding;
      case TFirewallVerdict::LetIn:
        // One rule may let in several ports; it is quoted once.
        if (std::find(Letting.begin(), Letting.end(), Rule) == Letting.end()) Letting.push_back(Rule);
        break;
      case TFirewallVerdict::Blocked:
        Blocked.push_back(Port);
        if (BlockingRule.empty()) BlockingRule = Rule;
        break;
      case TFirewallVerdict::NoRule: Unruled.push_back(Port); break;
    }
  }
  if (!Blocked.empty()) {
    Finding.English = "firewall: the rule \"" + BlockingRule + "\" blocks " + Ports(Blocked) +
                      ": the computers of the network cannot reach the server; remove it in "
                      "\"Windows Defender Firewall with Advanced Security\" (wf.msc)";
    Finding.Czech = "Pravidlo brány firewall „" + BlockingRule + "“ blokuje přístup k " + CzechPorts(Blocked) +
                    ": ostatní počítače a telefony v síti se k serveru nedostanou.";
    return Finding;
  }
  // With 80 let in and 443 without a rule, the text names 443 alone and LetsIn stays false: one
  // port kept out is enough.
  if (!Unruled.empty()) {
    Finding.English = "firewall: no rule lets " + Ports(Unruled) + " of " + AExeName +
                      " in: the computers of the network cannot reach the server; "
                      "\"zivazu.exe --install-service\" (as administrator) or the setup program adds one";
    Finding.Czech = "Brána firewall nepustí ostatní počítače a telefony v síti k " + CzechPorts(Unruled) +
                    ": chybí pravidlo pro zivazu.exe (přidá ho instalační program).";
    return Finding;
  }
  Finding.LetsIn = true;
  std::string Rules;
  for (const std::string& Rule : Letting) Rules += (Rules.empty() ? "\"" : ", \"") + Rule + "\"";
  Finding.English = "firewall: " + Ports(APorts) + " let in by " + (Letting.size() == 1 ? "the rule " : "the rules ") + Rules;
  return Finding;
}
