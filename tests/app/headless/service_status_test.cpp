// What the service tells the service control manager over its life, recorded instead of
// sent: the order of the states, the check points of the pending ones, the stops the
// manager may send, and the exit codes of a failed start.
#include "app/headless/service_status.h"

#include <gtest/gtest.h>

#include <future>
#include <system_error>
#include <vector>

namespace {

using enum TServiceState;

// The callback holds this object's address, so the object must stay where it was made. Reports is
// declared before Service, so the list exists before the first report can arrive and outlives the
// reporter.
struct TRecordedReports {
  std::vector<TServiceStatus> Reports;
  TServiceReports Service{[this](const TServiceStatus& AStatus) { Reports.push_back(AStatus); }};
};

TServiceStatus Status(TServiceState AState, bool AAccepts, uint32_t ACheckPoint, uint32_t AWaitHint,
                      uint32_t AWin32Exit = 0, uint32_t AServiceExit = 0) {
  return {AState, AAccepts, ACheckPoint, AWaitHint, AWin32Exit, AServiceExit};
}

}  // namespace

TEST(ServiceReports, ARunIsStartPendingRunningStopPendingStoppedWithExitCodeZero) {
  TRecordedReports Run;
  Run.Service.Starting();
  Run.Service.Listening();
  Run.Service.Control(TServiceControl::Stop);
  // The request came before the wait, on the same thread, so it has to be remembered. A wait that
  // noticed only later requests would hang here.
  EXPECT_EQ(Run.Service.WaitForStop(), "service stop");
  Run.Service.Stopped();
  // Pending states carry check point 1 and a wait hint, settled states carry 0 for both, and only
  // Running accepts controls.
  const std::vector<TServiceStatus> Expected = {
      Status(StartPending, false, 1, ServiceStartWaitHintMs),
      Status(Running, true, 0, 0),
      Status(StopPending, false, 1, ServiceStopWaitHintMs),
      Status(Stopped, false, 0, 0),
  };
  EXPECT_EQ(Run.Reports, Expected);
}

TEST(ServiceReports, AShutDownStopsLikeAStopAndARepeatedRequestOnlyCountsOn) {
  TRecordedReports Run;
  Run.Service.Starting();
  Run.Service.Listening();
  Run.Service.Control(TServiceControl::Shutdown);
  Run.Service.Control(TServiceControl::Stop);
  EXPECT_EQ(Run.Service.WaitForStop(), "shut-down") << "the first request names the stop";
  Run.Service.Stopped();
  Run.Service.Control(TServiceControl::Stop);  // after the stop the manager hears nothing more
  Run.Service.Stopped();
  // StartPending, Running, two StopPending and one Stopped make five; the Stop and the second
  // Stopped() after that add none. A wrong count ends the test here, before the indexes below
  // could run past the list.
  ASSERT_EQ(Run.Reports.size(), 5u);
  EXPECT_EQ(Run.Reports[2], Status(StopPending, false, 1, ServiceStopWaitHintMs));
  EXPECT_EQ(Run.Reports[3], Status(StopPending, false, 2, ServiceStopWaitHintMs));
  EXPECT_EQ(Run.Reports[4], Status(Stopped, false, 0, 0));
}

TEST(ServiceReports, TheStopWaitsForTheManagersRequestFromAnotherThread) {
  TRecordedReports Run;
  Run.Service.Starting();
  Run.Service.Listening();
  // Whether the wait or the request comes first is left to the scheduler, and both orders must
  // return. Reason is declared after Run, so its destructor joins the waiting thread while Run
  // still exists.
  std::future<std::string> Reason = std::async(std::launch::async, [&Run] { return Run.Service.WaitForStop(); });
  Run.Service.Control(TServiceControl::Stop);
  EXPECT_EQ(Reason.get(), "service stop");
}

TEST(ServiceReports, AFailedStartEndsStoppedWithTheReasonAndNothingAfter) {
  TStartFailure PortTaken;
  PortTaken.Address = "127.0.0.1";
  PortTaken.Port = 3000;
  PortTaken.Error = std::error_code(10048, std::system_category());  // the system's "address in use"
  TRecordedReports Run;
  Run.Service.Starting();
  Run.Service.Failed(PortTaken);
  // The usual closing call must add no second report, or an exit code of 0 would follow the 10048.
  Run.Service.Stopped();
  const std::vector<TServiceStatus> Expected = {
      Status(StartPending, false, 1, ServiceStartWaitHintMs),
      Status(Stopped, false, 0, 0, 10048, 0),
  };
  EXPECT_EQ(Run.Reports, Expected);
}

TEST(ServiceReports, AFailedStartCarriesTheSystemsCodeOrAServiceSpecificOne) {
  struct TCase {
    const char* Name;
    std::error_code Error;
    uint32_t Win32ExitCode, ServiceExitCode;
  };
  // A system code travels as the Win32 exit code with service code 0. An errc value is of the
  // generic category, so its number is no Win32 code and the service-specific pair is used. A
  // default std::error_code is of the system category but has the value 0, which would read as
  // success, so it takes the same pair.
  const TCase Cases[] = {
      {"port taken", std::error_code(10048, std::system_category()), 10048, 0},
      {"address not of this computer", std::error_code(10049, std::system_category()), 10049, 0},
      {"no IP address (a reason of our own)", std::make_error_code(std::errc::invalid_argument),
       ServiceSpecificErrorCode, 1},
      {"an error without a code", std::error_code(), ServiceSpecificErrorCode, 1},
  };
  for (const TCase& Case : Cases) {
    SCOPED_TRACE(Case.Name);
    TStartFailure Failure;
    Failure.Error = Case.Error;
    const TServiceStatus Status = FailedStartStatus(Failure);
    EXPECT_EQ(Status.State, Stopped);
    EXPECT_EQ(Status.Win32ExitCode, Case.Win32ExitCode);
    EXPECT_EQ(Status.ServiceExitCode, Case.ServiceExitCode);
  }
}
