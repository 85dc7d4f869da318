#include "app/headless/service_mode.h"

#include <atomic>
#include <iostream>
#include <optional>
#include <string>

#include "app/headless/headless_mode.h"
#include "app/headless/service_status.h"
#include "app/headless/system_event_log.h"
#include "platform/process/system_info.h"
#include "platform/resources/version_record.h"
#include "platform/service/event_source.h"
#include "platform/service/service_control.h"
#include "settings/process_environment.h"

const char* const InstallServiceHelp =
    "register the service ZIVAZU, which serves from boot on, before anyone logs on (administrator)";
const char* const UninstallServiceHelp = "stop and remove the service ZIVAZU (administrator)";
const char* const ServiceHelp = "the server as the service control manager runs it; not for a console";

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

TServiceDefinition ServiceDefinition(const std::string& AExeName) {
  TProcessEnvironment Env;
  ReadVersionInfo(&ExecutableVersionRecord(), Env);
  TServiceDefinition Definition;
  Definition.Name = ServiceName;
  Definition.DisplayName = Env.VerFileDescription;
  Definition.Description = Env.VerComments;
  Definition.CommandLine = "\"" + AExeName + "\" --service";
  Definition.Account = ServiceAccount;
  Definition.RestartDelayMs = RestartDelayMs;
  return Definition;
}

}  // namespace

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
  for (const std::string& Setting : Installed.NotTaken)
    std::cout << "Note: this system does not take the service setting \"" << Setting << "\"; the service works without it.\n";
  std::cout << "Installed the service ZIVAZU (" << Definition.DisplayName << "): " << Definition.CommandLine
            << ", as " << ServiceAccount << ".\n"
            << "It starts by itself after boot, delayed until the system has started, and writes its events to the\n"
            << "Application log under the source ZIVAZU.\n"
            << "Start it now with: sc start ZIVAZU\n";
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
  auto& Run = *new TServiceRun;
  const TServiceOutcome Outcome = RunAsService(
      ServiceName, [&Run] { ServeAsService(Run); },
      [&Run](TServiceControl AControl) { Run.Reports.Control(AControl); });
  if (Outcome.Error == TServiceError::NotManaged) {
    std::cerr << "zivazu: --service is run by the service control manager (install it with --install-service, "
                 "start it with \"sc start ZIVAZU\"); --headless runs the server in this console\n";
    return 1;
  }
  if (!Outcome) {
    std::cerr << "zivazu: cannot run as a service: " << Outcome.Message << "\n";
    return 1;
  }
  return Run.ExitCode;
}
