#include "app/headless/service_mode.h"

#include <algorithm>
#include <atomic>
#include <iostream>
#include <optional>
#include <string>

#include "app/core/https_certificate.h"
#include "app/headless/headless_mode.h"
#include "app/headless/service_status.h"
#include "app/headless/system_event_log.h"
#include "platform/files/private_files.h"
#include "platform/files/system_files.h"
#include "platform/process/system_info.h"
#include "platform/resources/version_record.h"
#include "platform/service/event_source.h"
#include "platform/service/firewall_rules.h"
#include "platform/service/service_control.h"
#include "platform/text/path_functions.h"
#include "settings/process_environment.h"

const char* const InstallServiceHelp =
    "register the service ZIVAZU, which serves from boot on, before anyone logs on (administrator)";
const char* const UninstallServiceHelp = "stop and remove the service ZIVAZU (administrator)";
const char* const ServiceHelp = "the server as the service control manager runs it; not for a console";
const char* const AddFirewallRuleHelp =
    "add the inbound firewall rule of zivazu.exe, for the desktop program (administrator; --install-service adds it too)";
const char* const RemoveFirewallRuleHelp = "remove the firewall rule of zivazu.exe (administrator)";

namespace {

// The account the service runs as: the system's own account for services with the
// rights of a plain user, as the Linux package's user "zivazu".
constexpr const char* ServiceAccount = "NT AUTHORITY\\LocalService";
constexpr uint32_t RestartDelayMs = 10000;
// How long removing waits for a running service to stop: well beyond its grace time.
constexpr uint32_t RemoveStopWaitMs = 10000;

int NeedsAdministrator(const std::string& AWhat) {
  std::cerr << "zivazu: " << AWhat
            << " needs an administrator: run it from a command prompt opened with \"Run as administrator\"\n";
  return 1;
}

// The inbound rule of zivazu.exe, on the networks of a workshop (domain and private), not
// on a public one: a service prompts no one, so without it no phone reaches the server.
TFirewallRule FirewallRule(const std::string& AExeName, const TProcessEnvironment& AEnv) {
  TFirewallRule Rule;
  Rule.Name = AEnv.VerFileDescription;
  Rule.Description = "Lets the workshop's computers and phones reach " + AEnv.VerFileDescription + " (" + AExeName + ").";
  Rule.Grouping = ServiceName;
  Rule.Application = AExeName;
  return Rule;
}

TProcessEnvironment VersionFacts() {
  TProcessEnvironment Env;
  ReadVersionInfo(&ExecutableVersionRecord(), Env);
  return Env;
}

TServiceDefinition ServiceDefinition(const std::string& AExeName) {
  const TProcessEnvironment Env = VersionFacts();
  TServiceDefinition Definition;
  Definition.Name = ServiceName;
  Definition.DisplayName = Env.VerFileDescription;
  Definition.Description = Env.VerComments;
  Definition.CommandLine = "\"" + AExeName + "\" --service";
  Definition.Account = ServiceAccount;
  Definition.RestartDelayMs = RestartDelayMs;
  return Definition;
}

// The service keeps its certificates in the machine-wide folder. The authority that phones
// trust already, the desktop program's of the user installing, is copied there once, so
// that the switch to the service warns no phone; the user's copy stays for the desktop
// program. Answers what was done, for the installation's report; empty: nothing to tell.
std::string TakeOverAuthority() {
  const std::string Machine = MachineDataDir();
  if (!MakeMachineDataDir()) return "Note: cannot make the folder " + Machine + "; the service makes its certificates where it can.";
  if (FileExists(Machine + AuthorityCertificateName)) return {};
  const std::string User = UserDataDir();
  std::string Certificate, Key;
  if (User.empty() || !ReadFileContent(User + AuthorityCertificateName, Certificate) ||
      !ReadFileContent(User + AuthorityKeyName, Key))
    return {};  // none yet: the service makes its own at its first start
  if (!WritePrivateFile(Machine + AuthorityKeyName, Key) ||
      !WritePrivateFile(Machine + AuthorityCertificateName, Certificate))
    return "Note: cannot copy the certificate authority of " + User + " to " + Machine + ".";
  return "Copied the certificate authority of " + User + " to " + Machine + ": phones that trust it trust the service.";
}

// Adds or removes the rule and says so; false with the firewall's reason in AError.
bool AddOurFirewallRule(const std::string& AExeName, std::string& AError) {
  const TFirewallRule Rule = FirewallRule(AExeName, VersionFacts());
  if (!AddFirewallRule(Rule, AError)) return false;
  std::cout << "Added the firewall rule \"" << Rule.Name << "\": " << AExeName
            << " may be reached over TCP on domain and private networks.\n";
  return true;
}

bool RemoveOurFirewallRule(std::string& AError) {
  const std::string RuleName = VersionFacts().VerFileDescription;
  if (!RemoveFirewallRule(RuleName, AError)) return false;
  std::cout << "Removed the firewall rule \"" << RuleName << "\".\n";
  return true;
}

}  // namespace

int AddFirewallRuleRun() {
  const std::string ExeName = GetExecutablePath();
  if (ExeName.empty()) {
    std::cerr << "zivazu: cannot add the firewall rule: the path of zivazu.exe is unknown\n";
    return 1;
  }
  std::string Error;
  if (AddOurFirewallRule(ExeName, Error)) return 0;
  std::cerr << "zivazu: " << Error << "\n";
  return 1;
}

int RemoveFirewallRuleRun() {
  std::string Error;
  if (RemoveOurFirewallRule(Error)) return 0;
  std::cerr << "zivazu: " << Error << "\n";
  return 1;
}

bool OurServiceRuns() { return ServiceRunning(ServiceName); }

std::optional<TFirewallFinding> OurFirewallFinding(const std::vector<uint16_t>& APorts) {
  return DescribeFirewall(ReadFirewallState(), GetExecutablePath(), APorts);
}

int InstallServiceRun() {
  const std::string ExeName = GetExecutablePath();
  if (ExeName.empty()) {
    std::cerr << "zivazu: cannot install the service: the path of zivazu.exe is unknown\n";
    return 1;
  }
  const TServiceDefinition Definition = ServiceDefinition(ExeName);
  const TServiceOutcome Installed = InstallService(Definition);
  if (Installed.Error == TServiceError::AccessDenied) return NeedsAdministrator("installing the service");
  if (Installed.Error == TServiceError::Exists) {
    std::cerr << "zivazu: the service ZIVAZU is already installed (it runs " << ServiceCommandLine(ServiceName)
              << "); to install it anew, remove it first with --uninstall-service\n";
    return 1;
  }
  if (!Installed) {
    std::cerr << "zivazu: cannot install the service ZIVAZU: " << Installed.Message << "\n";
    return 1;
  }
  std::string Error;
  if (!InstallEventSource(ServiceName, ExeName, Error)) {
    RemoveService(ServiceName, 0);  // a service whose events go nowhere is not installed
    std::cerr << "zivazu: cannot register the event source ZIVAZU: " << Error << "\n";
    return 1;
  }
  // The start is told as the system took it: a system without delayed start starts it at boot.
  const bool Delayed = std::find(Installed.NotTaken.begin(), Installed.NotTaken.end(), DelayedStartSetting) ==
                       Installed.NotTaken.end();
  std::cout << "Installed the service ZIVAZU (" << Definition.DisplayName << "): " << Definition.CommandLine
            << ", as " << ServiceAccount << ".\n"
            << "It starts by itself after boot" << (Delayed ? ", delayed until the system has started," : "")
            << " and writes its events to the\n"
            << "Application log under the source ZIVAZU.\n";
  for (const std::string& Setting : Installed.NotTaken)
    std::cout << "Note: this system does not take the service setting \"" << Setting << "\"; the service works without it.\n";
  if (const std::string Taken = TakeOverAuthority(); !Taken.empty()) std::cout << Taken << "\n";
  // The service works without the rule, but only this computer reaches it then.
  if (!AddOurFirewallRule(ExeName, Error))
    std::cout << "Note: " << Error << "; the computers of the network cannot reach the service until a rule lets them.\n";
  std::cout << "Start it now with: net start ZIVAZU\n";
  return 0;
}

int UninstallServiceRun() {
  const TServiceOutcome Removed = RemoveService(ServiceName, RemoveStopWaitMs);
  if (Removed.Error == TServiceError::AccessDenied) return NeedsAdministrator("removing the service");
  if (Removed.Error == TServiceError::NotInstalled) {
    RemoveEventSource(ServiceName);  // left behind by an earlier installation, if at all
    std::cerr << "zivazu: the service ZIVAZU is not installed\n";
    return 1;
  }
  if (!Removed) {
    std::cerr << "zivazu: cannot remove the service ZIVAZU: " << Removed.Message << "\n";
    return 1;
  }
  RemoveEventSource(ServiceName);
  std::cout << "Stopped and removed the service ZIVAZU and its event source.\n";
  std::string Error;
  if (!RemoveOurFirewallRule(Error)) std::cout << "Note: " << Error << ".\n";
  return 0;
}

namespace {

// What the service's run shares with the manager's threads. The last report, "stopped",
// lets the main thread return and end the process while the thread that sent it may
// still be on its way out: so this is made once and never destroyed.
struct TServiceRun {
  TEventSource Source{ServiceName};
  TSystemEventSink Sink{[this](const TSystemEvent& AEvent) { Source.Report(AEvent.Type, AEvent.Id, AEvent.Text); }};
  TEventLog Log{Sink};
  TServiceReports Reports{&ReportServiceStatus};
  std::atomic<int> ExitCode{1};
};

// The service's main, on the manager's thread: the shared run, then the last report.
void ServeAsService(TServiceRun& ARun) {
  ARun.Reports.Starting();
  std::optional<TStartFailure> Failure;
  TServeHooks Hooks;
  Hooks.WaitForStop = [&ARun] { return ARun.Reports.WaitForStop(); };
  Hooks.Listening = [&ARun](const TServerCore&) { ARun.Reports.Listening(); };
  Hooks.Failed = [&Failure](const TStartFailure& AFailure) { Failure = AFailure; };
  Hooks.EndingAtOnce = [&ARun] { ARun.Reports.Stopped(); };
  ARun.ExitCode = Serve(ARun.Log, Hooks);
  if (Failure)
    ARun.Reports.Failed(*Failure);
  else
    ARun.Reports.Stopped();
}

}  // namespace

int ServiceRun() {
  UseMachineDataDir();
  // A service registered by hand or by an older version finds no folder made for it: it
  // makes one closed to plain users rather than one that inherits %ProgramData%'s rights.
  if (!DirectoryPresent(MachineDataDir())) MakeMachineDataDir();
  auto& Run = *new TServiceRun;
  const TServiceOutcome Outcome = RunAsService(
      ServiceName, [&Run] { ServeAsService(Run); },
      [&Run](TServiceControl AControl) { Run.Reports.Control(AControl); });
  if (Outcome.Error == TServiceError::NotManaged) {
    std::cerr << "zivazu: --service is run by the service control manager (install it with --install-service, "
                 "start it with \"net start ZIVAZU\"); --headless runs the server in this console\n";
    return 1;
  }
  if (!Outcome) {
    std::cerr << "zivazu: cannot run as a service: " << Outcome.Message << "\n";
    return 1;
  }
  return Run.ExitCode;
}
