/*
 * Judges from plain rule records whether an inbound TCP port is let in. JudgeInboundPort walks the
 * rules once and passes over those that do not hold for the current profiles, the program and the
 * port; port lists are split at commas and tested item by item.
 */
#include "platform/service/firewall_rules.h"

#include <charconv>

#include "platform/text/unicode_text.h"

namespace {

// The whole text must be digits: "80x", a word or an empty text fails.
bool ParsePort(std::string_view AText, unsigned& APort) {
  const auto [End, Error] = std::from_chars(AText.data(), AText.data() + AText.size(), APort);
  return Error == std::errc() && End == AText.data() + AText.size();
}

// One item of a port list: a port, a range "3000-3010", or "*".
bool ItemHas(std::string_view AItem, uint16_t APort) {
  while (!AItem.empty() && AItem.front() == ' ') AItem.remove_prefix(1);
  while (!AItem.empty() && AItem.back() == ' ') AItem.remove_suffix(1);
  if (AItem == "*") return true;
  const size_t Dash = AItem.find('-');
  unsigned First = 0, Last = 0;
  if (Dash == std::string_view::npos) return ParsePort(AItem, First) && First == APort;
  // Both ends belong to the range: "3000-3010" has 3000 and 3010. A range written backwards has no
  // port.
  return ParsePort(AItem.substr(0, Dash), First) && ParsePort(AItem.substr(Dash + 1), Last) && First <= APort &&
         APort <= Last;
}

bool Holds(const TFirewallRuleFacts& ARule, long AProfiles, const std::string& AApplication, uint16_t APort) {
  // One shared profile bit is enough: a rule on private and public (6) holds on a private network
  // (2), as 6 & 2 is 2.
  return ARule.Enabled && ARule.Inbound && ARule.TakesTcp && (ARule.Profiles & AProfiles) != 0 &&
         (ARule.Application.empty() || SameText(ARule.Application, AApplication)) &&
         PortListHas(ARule.LocalPorts, APort);
}

}  // namespace

bool PortListHas(std::string_view APorts, uint16_t APort) {
  if (APorts.empty()) return true;
  while (true) {
    const size_t Comma = APorts.find(',');
    // Without a comma left, substr takes the rest, so the last item is tested too. For 443 in
    // "80,443", "80" fails, is cut off with its comma, and "443" matches.
    if (ItemHas(APorts.substr(0, Comma), APort)) return true;
    if (Comma == std::string_view::npos) return false;
    APorts.remove_prefix(Comma + 1);
  }
}

TFirewallVerdict JudgeInboundPort(const TFirewallState& AState, const std::string& AApplication, uint16_t APort,
                                  std::string* AVerdictRule) {
  if (!AState.Enabled) return TFirewallVerdict::FirewallOff;
  const TFirewallRuleFacts* Allowing = nullptr;
  for (const TFirewallRuleFacts& Rule : AState.Rules) {
    if (!Holds(Rule, AState.CurrentProfiles, AApplication, APort)) continue;
    // A block rule decides at once, while an allow rule is only remembered, because a block rule
    // may still follow it.
    if (!Rule.Allows) {
      if (AVerdictRule) *AVerdictRule = Rule.Name;
      return TFirewallVerdict::Blocked;
    }
    if (!Allowing) Allowing = &Rule;
  }
  if (!Allowing) return TFirewallVerdict::NoRule;
  if (AVerdictRule) *AVerdictRule = Allowing->Name;
  return TFirewallVerdict::LetIn;
}
