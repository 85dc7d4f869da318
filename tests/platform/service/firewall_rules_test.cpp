// The judgement whether the firewall's rules let an inbound TCP port of a program in.
#include <gtest/gtest.h>

#include "platform/service/firewall_rules.h"

namespace {

const std::string Exe = "C:\\Program Files\\ZIVAZU\\zivazu.exe";

TFirewallRuleFacts AllowRule(const std::string& AName, const std::string& APorts = "*") {
  TFirewallRuleFacts Rule;
  Rule.Name = AName;
  Rule.Enabled = Rule.Inbound = Rule.Allows = Rule.TakesTcp = true;
  Rule.Profiles = FirewallDomainProfile | FirewallPrivateProfile;
  Rule.Application = Exe;
  Rule.LocalPorts = APorts;
  return Rule;
}

}  // namespace

TEST(FirewallRules, PortListsTakePortsRangesAndEverything) {
  struct TCase {
    const char* Ports;
    uint16_t Port;
    bool Has;
  };
  const TCase Cases[] = {
      {"*", 3000, true},           {"", 3000, true},           {"3000", 3000, true},
      {"80,443,3000", 3000, true}, {"80, 3000", 3000, true},   {"3000-3010", 3005, true},
      {"3000-3010", 3010, true},   {"3000-3010", 3011, false}, {"30000", 3000, false},
      {"300", 3000, false},        {"80,443", 3000, false},    {"RPC", 3000, false},
      {"3010-3000", 3005, false},  {"3000-", 3000, false},
  };
  for (const TCase& Case : Cases) EXPECT_EQ(PortListHas(Case.Ports, Case.Port), Case.Has) << Case.Ports << " " << Case.Port;
}

TEST(FirewallRules, OnlyAnEnabledInboundTcpRuleOfTheProgramOnAProfileInForceLetsIn) {
  TFirewallState State;
  State.CurrentProfiles = FirewallPrivateProfile;
  const auto Judge = [&State](uint16_t APort = 3000) { return JudgeInboundPort(State, Exe, APort); };
  EXPECT_EQ(Judge(), TFirewallVerdict::NoRule);

  struct TCase {
    const char* Name;
    void (*Spoil)(TFirewallRuleFacts&);
  };
  const TCase Spoilt[] = {
      {"disabled", [](TFirewallRuleFacts& R) { R.Enabled = false; }},
      {"outbound", [](TFirewallRuleFacts& R) { R.Inbound = false; }},
      {"UDP only", [](TFirewallRuleFacts& R) { R.TakesTcp = false; }},
      {"public networks only", [](TFirewallRuleFacts& R) { R.Profiles = FirewallPublicProfile; }},
      {"another program", [](TFirewallRuleFacts& R) { R.Application = "C:\\Other\\other.exe"; }},
      {"other ports", [](TFirewallRuleFacts& R) { R.LocalPorts = "80,443"; }},
  };
  for (const TCase& Case : Spoilt) {
    SCOPED_TRACE(Case.Name);
    State.Rules = {AllowRule("ours")};
    Case.Spoil(State.Rules[0]);
    EXPECT_EQ(Judge(), TFirewallVerdict::NoRule);
  }

  State.Rules = {AllowRule("ours")};
  State.Rules[0].Application = "c:\\program files\\zivazu\\ZIVAZU.EXE";
  std::string Rule;
  EXPECT_EQ(JudgeInboundPort(State, Exe, 3000, &Rule), TFirewallVerdict::LetIn) << "paths compare without case";
  EXPECT_EQ(Rule, "ours");
  State.Rules[0].Application.clear();
  EXPECT_EQ(Judge(), TFirewallVerdict::LetIn) << "a rule of every program";

  State.Enabled = false;
  State.Rules.clear();
  EXPECT_EQ(Judge(), TFirewallVerdict::FirewallOff);
}

TEST(FirewallRules, ABlockRuleWinsOverAnAllowRule) {
  // What dismissing the firewall's prompt of the desktop program leaves behind.
  TFirewallState State;
  State.CurrentProfiles = FirewallDomainProfile;
  TFirewallRuleFacts Block = AllowRule("zivazu.exe");
  Block.Allows = false;
  Block.Profiles = FirewallDomainProfile | FirewallPrivateProfile | FirewallPublicProfile;
  State.Rules = {AllowRule("Brennor Web Server"), Block};
  std::string Rule;
  EXPECT_EQ(JudgeInboundPort(State, Exe, 3000, &Rule), TFirewallVerdict::Blocked);
  EXPECT_EQ(Rule, "zivazu.exe");
  State.Rules[1].LocalPorts = "3443";
  EXPECT_EQ(JudgeInboundPort(State, Exe, 3000, &Rule), TFirewallVerdict::LetIn) << "it blocks another port";
  EXPECT_EQ(Rule, "Brennor Web Server");
}
