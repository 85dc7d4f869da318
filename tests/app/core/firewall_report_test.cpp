// The firewall's verdict on the server's ports as --check and the window tell it.
#include <gtest/gtest.h>

#include "app/core/firewall_report.h"

namespace {

// The English texts about a missing rule quote this whole path; the Czech ones name just the file.
const std::string Exe = "C:\\ZIVAZU\\zivazu.exe";

// A rule that applies in every respect (enabled, inbound, TCP, private profile, this program), so
// that the cases differ only in its name, in whether it allows or blocks, and in its ports.
TFirewallRuleFacts Rule(const std::string& AName, bool AAllows, const std::string& APorts) {
  TFirewallRuleFacts Facts;
  Facts.Name = AName;
  Facts.Enabled = Facts.Inbound = Facts.TakesTcp = true;
  Facts.Allows = AAllows;
  Facts.Profiles = FirewallPrivateProfile;
  Facts.Application = Exe;
  Facts.LocalPorts = APorts;
  return Facts;
}

// The current profile is the one Rule uses, so no rule drops out because it belongs to another
// kind of network.
TFirewallState StateWith(std::vector<TFirewallRuleFacts> ARules) {
  TFirewallState State;
  State.CurrentProfiles = FirewallPrivateProfile;
  State.Rules = std::move(ARules);
  return State;
}

}  // namespace

// Runs each state through DescribeFirewall for the same two ports. Known is false only when there
// is no state to judge, and the Czech text is empty both then and when the ports are let in, so it
// appears only for a known obstacle.
TEST(FirewallReport, TellsWhichPortsAreLetInBlockedOrWithoutRule) {
  struct TCase {
    const char* Name;
    std::optional<TFirewallState> State;
    bool Known, LetsIn;
    std::string English, Czech;
  };
  // The same empty rule list as in "no rule at all"; with the firewall off the ports count as open
  // all the same.
  TFirewallState Off = StateWith({});
  Off.Enabled = false;
  // Ports are judged one by one: with "web" covering 3000 alone, the text names just 3443 and
  // LetsIn is false. Two rules may cover the ports between them. A blocking rule wins over an
  // allowing one for the same ports, and then only the blocking rule is named.
  const TCase Cases[] = {
      {"cannot be asked", std::nullopt, false, false,
       "firewall: cannot be asked whether a rule lets ports 3000, 3443 in", ""},
      {"our rule", StateWith({Rule("Brennor Web Server", true, "*")}), true, true,
       "firewall: ports 3000, 3443 let in by the rule \"Brennor Web Server\"", ""},
      {"two rules", StateWith({Rule("web", true, "3000"), Rule("secure", true, "3443")}), true, true,
       "firewall: ports 3000, 3443 let in by the rules \"web\", \"secure\"", ""},
      {"no rule for one port", StateWith({Rule("web", true, "3000")}), true, false,
       "firewall: no rule lets port 3443 of C:\\ZIVAZU\\zivazu.exe in: the computers of the network cannot reach "
       "the server; \"zivazu.exe --install-service\" (as administrator) or the setup program adds one",
       "Brána firewall nepustí ostatní počítače a telefony v síti k portu 3443: chybí pravidlo pro zivazu.exe "
       "(přidá ho instalační program)."},
      {"no rule at all", StateWith({}), true, false,
       "firewall: no rule lets ports 3000, 3443 of C:\\ZIVAZU\\zivazu.exe in: the computers of the network cannot "
       "reach the server; \"zivazu.exe --install-service\" (as administrator) or the setup program adds one",
       "Brána firewall nepustí ostatní počítače a telefony v síti k portům 3000, 3443: chybí pravidlo pro "
       "zivazu.exe (přidá ho instalační program)."},
      {"a block rule", StateWith({Rule("Brennor Web Server", true, "*"), Rule("zivazu.exe", false, "*")}), true, false,
       "firewall: the rule \"zivazu.exe\" blocks ports 3000, 3443: the computers of the network cannot reach the "
       "server; remove it in \"Windows Defender Firewall with Advanced Security\" (wf.msc)",
       "Pravidlo brány firewall „zivazu.exe“ blokuje přístup k portům 3000, 3443: ostatní počítače a telefony v síti "
       "se k serveru nedostanou."},
      {"firewall off", Off, true, true, "firewall: off on the networks of this computer, ports 3000, 3443 open", ""},
  };
  for (const TCase& Case : Cases) {
    SCOPED_TRACE(Case.Name);
    const TFirewallFinding Finding = DescribeFirewall(Case.State, Exe, {3000, 3443});
    EXPECT_EQ(Finding.Known, Case.Known);
    EXPECT_EQ(Finding.LetsIn, Case.LetsIn);
    EXPECT_EQ(Finding.English, Case.English);
    EXPECT_EQ(Finding.Czech, Case.Czech);
  }
}
