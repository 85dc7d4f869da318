// What the server run as a Windows service tells the service control manager: start
// pending until it listens, then running; a stop or shut-down request is stop pending
// until the server has stopped, then stopped with exit code 0. A start that fails ends
// stopped with the reason as the exit code, which the manager's recovery and event log
// take up. Nothing is reported after the stop. Decided here, without the system, for the
// service's thin Win32 layer (ReportServiceStatus) to send.
#pragma once

#include <condition_variable>
#include <functional>
#include <mutex>
#include <string>

#include "app/core/start_error_text.h"
#include "platform/service/service_control.h"

// How long a start may take before the manager gives up on it, and how long a stop, which
// gives the answers in flight their 2 seconds of grace.
inline constexpr uint32_t ServiceStartWaitHintMs = 10000;
inline constexpr uint32_t ServiceStopWaitHintMs = 3000;

class TServiceReports {
 public:
  using TReport = std::function<void(const TServiceStatus&)>;
  explicit TServiceReports(TReport AReport) : FReport(std::move(AReport)) {}

  void Starting();
  void Listening();
  // A request from the manager, on its thread: reported as pending, and WaitForStop returns.
  void Control(TServiceControl AControl);
  // Blocks until a stop or shut-down came; answers which ("service stop", "shut-down").
  std::string WaitForStop();
  void Stopped();
  void Failed(const TStartFailure& AFailure);

 private:
  void Report(TServiceState AState, bool AAcceptsStop, uint32_t AWaitHintMs, uint32_t AWin32ExitCode = 0,
              uint32_t AServiceExitCode = 0);
  TReport FReport;
  std::mutex FLock;
  std::condition_variable FStopCame;
  std::string FStopReason;
  bool FStopped = false;
  uint32_t FCheckPoint = 0;
};

// The exit codes of a failed start: the system's own error code where the failure has
// one, so the event viewer shows its text; otherwise a service-specific code 1.
TServiceStatus FailedStartStatus(const TStartFailure& AFailure);
