#include "app/headless/headless_mode.h"

#include <cstdlib>
#include <exception>
#include <iostream>

#include "app/core/server_core.h"
#include "app/core/start_error_text.h"
#include "app/headless/event_log.h"
#include "app/headless/https_report.h"
#include "app/headless/service_mode.h"
#include "app/headless/start_report.h"
#include "platform/process/descriptor_output.h"
#include "platform/process/stop_request.h"
#include "platform/process/system_info.h"
#include "production/parts_finder_index.h"
#include "settings/process_environment.h"

namespace {

// Thrown from OnAfterBind by the settings check: the sockets are bound, and the server
// closes them again before it accepts anything.
struct TBindCheckDone {};

bool ListensOnEveryAddress(const TIdHTTPServer& AServer) {
  for (const TIdSocketHandle& Binding : AServer.Bindings) {
    if (Binding.IP != "0.0.0.0" && Binding.IP != "::") return false;
  }
  return true;
}

// The start shared by a run and a check: version, settings and directories.
TServerSettings StartUp(TEventLog& ALog, TServerCore& ACore, const char* AWhat) {
  InitializeProcessEnvironment();
  const TProcessEnvironment& Env = ProcessEnvironment();
  ALog.Info("zivazu " + Env.VerText + " " + AWhat + " (" + Env.AppExeName + ", pid " +
            std::to_string(CurrentProcessId()) + ", user " + Env.UserName + ")");
  TSettingsReport Report;
  const TServerSettings Settings = ACore.ApplySettings(Env, &Report);
  ReportSettings(ALog, Settings, Report);
  return Settings;
}

}  // namespace

int Serve(TEventLog& ALog, const TServeHooks& AHooks) {
  // Made before the core, so that it outlives every look-up the core's server makes.
  TIndexWatch Index(ALog);
  TBatchFileWatch Batches(ALog);
  TServerCore Core;
  const TServerSettings Settings = StartUp(ALog, Core, "starting");
  Index.CheckAtStart(Settings.XMLDataDir, false);
  Core.IndexReadObserver = [&Index](const TIndexReading& AReading) { Index.Read(AReading); };
  Core.BatchReadObserver = [&Batches](const TBatchFileReading& AReading) { Batches.Read(AReading); };
  Core.HTTPSrv.OnWarning = [&ALog](const std::string& ALine) { ALog.Warn(ALine); };
  Core.Warn = [&ALog](const std::string& ALine) { ALog.Warn(ALine); };
  if (Core.Stations) Core.Stations->Warn = Core.Warn;
  if (Settings.RequestLog) {
    Core.HTTPSrv.OnRequestDone = [&ALog](const TRequestLogEntry& AEntry) { ALog.Request(AEntry); };
    Core.HTTPSrv.OnRequestsDone = [&ALog] { ALog.Flush(); };
  }
  try {
    Core.HTTPSrv.SetActive(true);
  } catch (const std::exception& AError) {
    const TStartFailure Failure = DescribeStartFailure(AError, Core.HTTPSrv);
    ALog.Error(StartErrorTextEnglish(Failure));
    ALog.Info("stopped: the server could not start");
    AHooks.Failed(Failure);
    return 1;
  }
  for (const TIdSocketHandle& Binding : Core.HTTPSrv.Bindings) ALog.Info("listening on " + AddressUrl("http", Binding.IP, Binding.Port));
  ReportSecureListeners(ALog, Core.HTTPSrv);
  AHooks.Listening(Core);
  ALog.Info("stopping: " + AHooks.WaitForStop() + " received");
  // The answers in flight get their grace time; a handler still running after it does
  // not hold the process: it ends here, without unwinding what that handler uses.
  Core.HTTPSrv.SetActive(false);
  if (Core.HTTPSrv.LeftHandlersRunning()) {
    ALog.Info("stopped, leaving a request that was still being answered");
    AHooks.EndingAtOnce();
    std::cout.flush();
    std::_Exit(0);
  }
  ALog.Info("stopped");
  return 0;
}

int RunHeadless() {
  // Taken synchronously by the main thread, set up before the server starts its threads.
  TStopRequest StopRequest;
  TEventLog Log(StandardErrorDescriptor, TEventLog::StandardErrorIsJournal());
  TServeHooks Hooks;
  Hooks.WaitForStop = [&StopRequest] { return StopRequest.Wait(); };
  // The first line is the contract with whatever started us; the machine's own addresses
  // follow it, the ones a tablet on the same network can open.
  Hooks.Listening = [](const TServerCore& ACore) {
    const std::string& ComputerName = ProcessEnvironment().ComputerName;
    std::cout << ACore.BoundAddressText(ComputerName) << std::endl;
    if (ListensOnEveryAddress(ACore.HTTPSrv)) {
      for (const std::string& Address : GetLocalIPv4Addresses()) {
        std::cout << AddressUrl("http", Address, ACore.HTTPSrv.Bindings.front().Port) << std::endl;
      }
    }
    for (const std::string& Line : ACore.SecureAddressTexts(ComputerName)) std::cout << Line << std::endl;
  };
  return Serve(Log, Hooks);
}

int CheckSettings() {
  TEventLog Log(StandardErrorDescriptor, TEventLog::StandardErrorIsJournal());
  TServerCore Core;
  Core.MayWriteCertificates = false;
  StartUp(Log, Core, "checking its settings");
  TIndexWatch Index(Log);
  Index.CheckAtStart(Core.XMLDataDir, true);
  Core.HTTPSrv.OnAfterBind = [&Log, &Core] {
    ReportSecureListeners(Log, Core.HTTPSrv);
    if (const std::optional<TFirewallFinding> Firewall = OurFirewallFinding(Core.ListeningPorts())) {
      if (Firewall->Known && !Firewall->LetsIn)
        Log.Warn(Firewall->English);
      else
        Log.Info(Firewall->English);
    }
    throw TBindCheckDone();
  };
  try {
    Core.HTTPSrv.SetActive(true);
  } catch (const TBindCheckDone&) {
    // A start would serve, but with a new authority that no phone trusts yet: the operator
    // must hear of it before the phones do.
    if (Core.AuthorityState.Ended) {
      Log.Error("check failed: the computer's certificate authority has ended; a start makes a new one, "
                "which every phone must then trust anew");
      return 1;
    }
    Log.Info("check passed: the server can start with these settings");
    return 0;
  } catch (const std::exception& AError) {
    const TStartFailure Failure = DescribeStartFailure(AError, Core.HTTPSrv);
    const bool HeldByService = PortMayBeHeld(Failure) && OurServiceRuns();
    Log.Error("check failed: " + (HeldByService ? ServiceHoldsPortTextEnglish(Failure) : StartErrorTextEnglish(Failure)));
    return 1;
  }
  // Binding returned without calling OnAfterBind: the check cannot tell.
  Core.HTTPSrv.SetActive(false);
  Log.Error("check failed: the listening sockets could not be tried");
  return 1;
}
