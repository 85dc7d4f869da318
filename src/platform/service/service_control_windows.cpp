/*
 * Each operation opens the service control manager and then the named service, does its work, and
 * turns the system's last error into a TServiceOutcome or an empty or false answer. Installing
 * creates the service and then applies its settings, undoing the registration when one fails;
 * removing asks for a stop first. Running as a service parks the state in Running, which the
 * manager's callbacks and ReportServiceStatus read. The order there is fixed: Running is set, the
 * dispatcher calls ServiceMain, that registers the control handler, and only then can a status
 * report go through.
 */
#include "platform/service/service_control.h"

#include <windows.h>

#include <mutex>
#include <vector>

#include "platform/process/owned_handle.h"
#include "platform/process/system_error_text.h"
#include "platform/text/wide_text.h"

// The header spells the number out so that it compiles without windows.h; this ties it to the
// system's own constant.
static_assert(ServiceSpecificErrorCode == ERROR_SERVICE_SPECIFIC_ERROR);

namespace {

// The system's words and the code, for a report or a search.
std::string SystemMessage(DWORD ACode) { return SystemErrorText(ACode) + " (" + std::to_string(ACode) + ")"; }

TServiceOutcome Failure(DWORD ACode) {
  TServiceOutcome Outcome;
  switch (ACode) {
    case ERROR_ACCESS_DENIED: Outcome.Error = TServiceError::AccessDenied; break;
    // CreateServiceW gives the first code for a service name already taken, the second for a
    // display name already in use.
    case ERROR_SERVICE_EXISTS:
    case ERROR_DUPLICATE_SERVICE_NAME: Outcome.Error = TServiceError::Exists; break;
    case ERROR_SERVICE_DOES_NOT_EXIST: Outcome.Error = TServiceError::NotInstalled; break;
    case ERROR_FAILED_SERVICE_CONTROLLER_CONNECT: Outcome.Error = TServiceError::NotManaged; break;
    default: Outcome.Error = TServiceError::Other; break;
  }
  Outcome.Message = SystemMessage(ACode);
  return Outcome;
}

// Must come straight after the failed call, since a later system call may replace the thread's
// last error.
TServiceOutcome LastFailure() { return Failure(GetLastError()); }

TOwnedServiceHandle OpenManager(DWORD AAccess) { return TOwnedServiceHandle(OpenSCManagerW(nullptr, nullptr, AAccess)); }

TOwnedServiceHandle OpenNamedService(SC_HANDLE AManager, const std::string& AName, DWORD AAccess) {
  return TOwnedServiceHandle(OpenServiceW(AManager, WideFromUtf8(AName).c_str(), AAccess));
}

// One setting; one the system does not know (ERROR_INVALID_LEVEL) is noted and let pass.
bool Configure(SC_HANDLE AService, DWORD ALevel, void* AInfo, const char* AWhat, TServiceOutcome& AOutcome) {
  if (ChangeServiceConfig2W(AService, ALevel, AInfo)) return true;
  // False leaves the last error in place for InstallService to report.
  if (GetLastError() != ERROR_INVALID_LEVEL) return false;
  AOutcome.NotTaken.push_back(AWhat);
  return true;
}

// Description, delayed automatic start and the restarts after a failure.
bool ConfigureService(SC_HANDLE AService, const TServiceDefinition& ADefinition, TServiceOutcome& AOutcome) {
  std::wstring Description = WideFromUtf8(ADefinition.Description);
  // The structure only points into Description, which therefore has to live until the setting is
  // made.
  SERVICE_DESCRIPTIONW DescriptionInfo{Description.data()};
  SERVICE_DELAYED_AUTO_START_INFO Delayed{TRUE};
  SC_ACTION Restart[3];
  for (SC_ACTION& Action : Restart) Action = {SC_ACTION_RESTART, ADefinition.RestartDelayMs};
  SERVICE_FAILURE_ACTIONSW Actions{};
  Actions.dwResetPeriod = 24 * 60 * 60;  // seconds without a failure after which the count starts again
  // The manager repeats the last action for failures beyond the third, so every restart waits the
  // same RestartDelayMs.
  Actions.cActions = 3;
  Actions.lpsaActions = Restart;
  // A stop with an exit code other than 0 (a failed start) counts as a failure too.
  SERVICE_FAILURE_ACTIONS_FLAG OnNonCrash{TRUE};
  // The chain stops at the first real failure, while a setting that is merely unknown counts as
  // true and lets the next one be tried. The flag comes after the failure actions because it has
  // no effect without them.
  return Configure(AService, SERVICE_CONFIG_DESCRIPTION, &DescriptionInfo, "description", AOutcome) &&
         Configure(AService, SERVICE_CONFIG_DELAYED_AUTO_START_INFO, &Delayed, DelayedStartSetting, AOutcome) &&
         Configure(AService, SERVICE_CONFIG_FAILURE_ACTIONS, &Actions, "restart after a failure", AOutcome) &&
         Configure(AService, SERVICE_CONFIG_FAILURE_ACTIONS_FLAG, &OnNonCrash,
                   "restart after a failed start", AOutcome);
}

// 0 stands for a failed query; it cannot be mistaken for a state, as those start at 1
// (SERVICE_STOPPED).
DWORD CurrentState(SC_HANDLE AService) {
  SERVICE_STATUS Status{};
  return QueryServiceStatus(AService, &Status) ? Status.dwCurrentState : 0;
}

// Asks a running service to stop and waits for it, polling as the manager's own tools do.
void StopAndWait(SC_HANDLE AService, uint32_t AWaitMs) {
  SERVICE_STATUS Status{};
  if (CurrentState(AService) == SERVICE_STOPPED) return;
  ControlService(AService, SERVICE_CONTROL_STOP, &Status);
  constexpr DWORD PollMs = 100;
  // The limit is rounded up to whole polls: 250 ms allows sleeps at 0, 100 and 200, so 300 ms in
  // all. With 0 the stop is requested but not waited for. A failed query reads as not stopped and
  // uses up the time.
  for (uint32_t Waited = 0; Waited < AWaitMs && CurrentState(AService) != SERVICE_STOPPED; Waited += PollMs)
    Sleep(PollMs);
}

}  // namespace

TServiceOutcome InstallService(const TServiceDefinition& ADefinition) {
  const TOwnedServiceHandle Manager = OpenManager(SC_MANAGER_CONNECT | SC_MANAGER_CREATE_SERVICE);
  if (!Manager) return LastFailure();
  // Full access covers what follows on this handle: changing the settings, deleting on failure,
  // and the start right that the system demands for setting a restart action.
  const TOwnedServiceHandle Service(CreateServiceW(
      Manager.Get(), WideFromUtf8(ADefinition.Name).c_str(), WideFromUtf8(ADefinition.DisplayName).c_str(),
      SERVICE_ALL_ACCESS, SERVICE_WIN32_OWN_PROCESS, SERVICE_AUTO_START, SERVICE_ERROR_NORMAL,
      WideFromUtf8(ADefinition.CommandLine).c_str(), nullptr, nullptr, nullptr,
      WideFromUtf8(ADefinition.Account).c_str(), nullptr));
  if (!Service) return LastFailure();
  TServiceOutcome Outcome;
  if (!ConfigureService(Service.Get(), ADefinition, Outcome)) {
    // The reason is taken before DeleteService can overwrite it. This also drops whatever NotTaken
    // had gathered.
    Outcome = LastFailure();
    DeleteService(Service.Get());  // half a registration helps no one
  }
  return Outcome;
}

TServiceOutcome RemoveService(const std::string& AName, uint32_t AStopWaitMs) {
  const TOwnedServiceHandle Manager = OpenManager(SC_MANAGER_CONNECT);
  if (!Manager) return LastFailure();
  const TOwnedServiceHandle Service = OpenNamedService(Manager.Get(), AName, SERVICE_STOP | SERVICE_QUERY_STATUS | DELETE);
  if (!Service) return LastFailure();
  StopAndWait(Service.Get(), AStopWaitMs);
  // A service still running after the wait is no error here: the manager marks it for deletion and
  // drops it once it has stopped and its last handle is closed.
  if (!DeleteService(Service.Get())) return LastFailure();
  return {};
}

std::string ServiceCommandLine(const std::string& AName) {
  const TOwnedServiceHandle Manager = OpenManager(SC_MANAGER_CONNECT);
  if (!Manager) return {};
  const TOwnedServiceHandle Service = OpenNamedService(Manager.Get(), AName, SERVICE_QUERY_CONFIG);
  if (!Service) return {};
  DWORD Needed = 0;
  // The first call is meant to fail: it only reports the bytes needed, which cover the structure
  // and the strings placed behind it.
  QueryServiceConfigW(Service.Get(), nullptr, 0, &Needed);
  if (GetLastError() != ERROR_INSUFFICIENT_BUFFER || Needed == 0) return {};
  std::vector<unsigned char> Buffer(Needed);
  auto* Config = reinterpret_cast<QUERY_SERVICE_CONFIGW*>(Buffer.data());
  if (!QueryServiceConfigW(Service.Get(), Config, Needed, &Needed) || !Config->lpBinaryPathName) return {};
  // lpBinaryPathName points into Buffer, so the text is converted to a string of its own before
  // Buffer goes.
  return Utf8FromWide(Config->lpBinaryPathName);
}

bool ServiceRunning(const std::string& AName) {
  const TOwnedServiceHandle Manager = OpenManager(SC_MANAGER_CONNECT);
  if (!Manager) return false;
  const TOwnedServiceHandle Service = OpenNamedService(Manager.Get(), AName, SERVICE_QUERY_STATUS);
  if (!Service) return false;
  const DWORD State = CurrentState(Service.Get());
  return State != 0 && State != SERVICE_STOPPED;
}

// The manager's callbacks carry no context of ours: one service per process, kept here.
namespace {

// Lives on the stack of RunAsService, which fills in the name and both functions before the
// dispatcher starts.
struct TRunningService {
  std::wstring Name;
  std::function<void()> Main;
  std::function<void(TServiceControl)> Control;
  SERVICE_STATUS_HANDLE StatusHandle = nullptr;
  std::mutex StatusLock;
};

// Set only while RunAsService is in progress. The callbacks use it unchecked, as the dispatcher
// calls them only within that time.
TRunningService* Running = nullptr;

// Runs on the thread that called RunAsService, inside the dispatcher. No further control is
// handled until Control returns, so it should only pass the request on.
DWORD WINAPI OnServiceControl(DWORD AControl, DWORD, void*, void*) {
  switch (AControl) {
    case SERVICE_CONTROL_STOP: Running->Control(TServiceControl::Stop); return NO_ERROR;
    case SERVICE_CONTROL_SHUTDOWN: Running->Control(TServiceControl::Shutdown); return NO_ERROR;
    case SERVICE_CONTROL_INTERROGATE: return NO_ERROR;
    default: return ERROR_CALL_NOT_IMPLEMENTED;
  }
}

// The handler is registered before Main runs because ReportServiceStatus drops reports while
// StatusHandle is null.
void WINAPI ServiceMain(DWORD, wchar_t**) {
  Running->StatusHandle = RegisterServiceCtrlHandlerExW(Running->Name.c_str(), OnServiceControl, nullptr);
  if (!Running->StatusHandle) return;  // the manager then ends the service itself
  Running->Main();
}

DWORD StateCode(TServiceState AState) {
  switch (AState) {
    case TServiceState::StartPending: return SERVICE_START_PENDING;
    case TServiceState::Running: return SERVICE_RUNNING;
    case TServiceState::StopPending: return SERVICE_STOP_PENDING;
    case TServiceState::Stopped: break;
  }
  return SERVICE_STOPPED;
}

}  // namespace

TServiceOutcome RunAsService(const std::string& AName, std::function<void()> AMain,
                             std::function<void(TServiceControl)> AControl) {
  TRunningService Service;
  Service.Name = WideFromUtf8(AName);
  Service.Main = std::move(AMain);
  Service.Control = std::move(AControl);
  Running = &Service;
  SERVICE_TABLE_ENTRYW Table[] = {{Service.Name.data(), ServiceMain}, {nullptr, nullptr}};
  // Blocks for as long as the service runs. In a process started from a console it fails at once
  // with ERROR_FAILED_SERVICE_CONTROLLER_CONNECT, which becomes NotManaged, and Main is not
  // called.
  const bool Dispatched = StartServiceCtrlDispatcherW(Table);
  const TServiceOutcome Outcome = Dispatched ? TServiceOutcome{} : LastFailure();
  Running = nullptr;
  return Outcome;
}

void ReportServiceStatus(const TServiceStatus& AStatus) {
  if (!Running || !Running->StatusHandle) return;
  SERVICE_STATUS Status{};
  Status.dwServiceType = SERVICE_WIN32_OWN_PROCESS;
  Status.dwCurrentState = StateCode(AStatus.State);
  // With 0 the manager refuses stop requests itself, and OnServiceControl does not see them.
  Status.dwControlsAccepted = AStatus.AcceptsStop ? SERVICE_ACCEPT_STOP | SERVICE_ACCEPT_SHUTDOWN : 0;
  Status.dwWin32ExitCode = AStatus.Win32ExitCode;
  Status.dwServiceSpecificExitCode = AStatus.ServiceExitCode;
  Status.dwCheckPoint = AStatus.CheckPoint;
  Status.dwWaitHint = AStatus.WaitHintMs;
  // Keeps reports from several threads from overlapping in SetServiceStatus.
  const std::lock_guard<std::mutex> Guard(Running->StatusLock);
  SetServiceStatus(Running->StatusHandle, &Status);
}
