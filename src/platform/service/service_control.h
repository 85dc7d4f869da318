// The Windows service control manager: registering and removing a service, asking whether
// it runs, and running this process as one. The records below are plain values, shared
// by both systems, so what a service reports is decided (and tested) above this layer;
// the calls exist on Windows only.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

enum class TServiceState { StartPending, Running, StopPending, Stopped };

// One report to the manager, as SERVICE_STATUS carries it.
struct TServiceStatus {
  TServiceState State = TServiceState::Stopped;
  bool AcceptsStop = false;      // stop and shut-down are taken
  uint32_t CheckPoint = 0;       // counts up while a start or stop is pending
  uint32_t WaitHintMs = 0;       // how long until the next report at most
  uint32_t Win32ExitCode = 0;    // 0, a system error code, or ServiceSpecificErrorCode
  uint32_t ServiceExitCode = 0;  // read when Win32ExitCode is ServiceSpecificErrorCode
  bool operator==(const TServiceStatus&) const = default;
};

// ERROR_SERVICE_SPECIFIC_ERROR: the reason is in ServiceExitCode.
inline constexpr uint32_t ServiceSpecificErrorCode = 1066;

// What the manager asks of a running service.
enum class TServiceControl { Stop, Shutdown };

enum class TServiceError { None, AccessDenied, Exists, NotInstalled, NotManaged, Other };

// The name NotTaken gives the delayed automatic start.
inline constexpr const char* DelayedStartSetting = "delayed start";

struct TServiceOutcome {
  TServiceError Error = TServiceError::None;
  std::string Message;  // the system's text of the error
  // Settings of the registration that this system does not know (an older system, or a
  // stand-in such as Wine): the service works without them.
  std::vector<std::string> NotTaken;
  explicit operator bool() const { return Error == TServiceError::None; }
};

#ifdef _WIN32

struct TServiceDefinition {
  std::string Name, DisplayName, Description;
  std::string CommandLine;     // the quoted executable and its arguments
  std::string Account;         // a service account without a password ("NT AUTHORITY\\LocalService")
  uint32_t RestartDelayMs = 0;  // after a failure
};

// Registers the service, started automatically with a delay after boot, restarted
// ARestartDelayMs after every failure (a crash or a stop with an exit code other than 0).
// A setting the system does not know is named in NotTaken. A service of that name already registered is left as it is (TServiceError::Exists).
TServiceOutcome InstallService(const TServiceDefinition& ADefinition);
// Stops the service when it runs (waiting up to AStopWaitMs) and removes it.
TServiceOutcome RemoveService(const std::string& AName, uint32_t AStopWaitMs);
// The command line a registered service runs; empty when it is not registered.
std::string ServiceCommandLine(const std::string& AName);
// Whether the service is registered and running (or starting, or stopping).
bool ServiceRunning(const std::string& AName);

// Runs this process as the service AName: AMain runs on a thread of the manager's and
// reports through ReportServiceStatus; AControl is called on the process's main thread
// for each stop or shut-down request. Returns once AMain has returned. NotManaged when the
// process was not started by the service control manager.
TServiceOutcome RunAsService(const std::string& AName, std::function<void()> AMain,
                             std::function<void(TServiceControl)> AControl);
// The running service's state, told to the manager; safe from any thread.
void ReportServiceStatus(const TServiceStatus& AStatus);

#endif
