#include "app/headless/service_status.h"

void TServiceReports::Starting() {
  const std::lock_guard<std::mutex> Guard(FLock);
  Report(TServiceState::StartPending, false, ServiceStartWaitHintMs);
}

void TServiceReports::Listening() {
  const std::lock_guard<std::mutex> Guard(FLock);
  Report(TServiceState::Running, true, 0);
}

void TServiceReports::Control(TServiceControl AControl) {
  const std::lock_guard<std::mutex> Guard(FLock);
  // The first request names the stop; a further one only shows the manager we are at it.
  if (FStopReason.empty()) FStopReason = AControl == TServiceControl::Shutdown ? "shut-down" : "service stop";
  Report(TServiceState::StopPending, false, ServiceStopWaitHintMs);
  FStopCame.notify_all();
}

std::string TServiceReports::WaitForStop() {
  std::unique_lock<std::mutex> Lock(FLock);
  FStopCame.wait(Lock, [this] { return !FStopReason.empty(); });
  return FStopReason;
}

void TServiceReports::Stopped() {
  const std::lock_guard<std::mutex> Guard(FLock);
  Report(TServiceState::Stopped, false, 0);
}

void TServiceReports::Failed(const TStartFailure& AFailure) {
  const TServiceStatus Status = FailedStartStatus(AFailure);
  const std::lock_guard<std::mutex> Guard(FLock);
  Report(TServiceState::Stopped, false, 0, Status.Win32ExitCode, Status.ServiceExitCode);
}

void TServiceReports::Report(TServiceState AState, bool AAcceptsStop, uint32_t AWaitHintMs, uint32_t AWin32ExitCode,
                             uint32_t AServiceExitCode) {
  if (FStopped) return;  // the manager has let go of the service
  FStopped = AState == TServiceState::Stopped;
  const bool Pending = AState == TServiceState::StartPending || AState == TServiceState::StopPending;
  // The check point counts the reports of a pending state and is 0 in every other.
  FCheckPoint = Pending ? FCheckPoint + 1 : 0;
  FReport({AState, AAcceptsStop, FCheckPoint, AWaitHintMs, AWin32ExitCode, AServiceExitCode});
}

TServiceStatus FailedStartStatus(const TStartFailure& AFailure) {
  TServiceStatus Status;
  // A reason of the generic category is no system error code (an address that is no IP
  // address, for one).
  if (AFailure.Error && AFailure.Error.category() != std::generic_category() && AFailure.Error.value() > 0) {
    Status.Win32ExitCode = static_cast<uint32_t>(AFailure.Error.value());
  } else {
    Status.Win32ExitCode = ServiceSpecificErrorCode;
    Status.ServiceExitCode = 1;
  }
  return Status;
}
