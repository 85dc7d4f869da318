// Watches the process of a running service from outside, for scripts/test-windows-service:
// the exit code of a service process is known only to whoever holds a handle to it.
//   service_probe <service name>
// Prints "watching pid N" once it holds the service's process, then, when the process has
// ended, "exit code N". Exit code 0 when it could watch, 1 when the service runs no
// process or it did not end within a minute.
#include <windows.h>

#include <cstdio>

int wmain(int argc, wchar_t** argv) {
  if (argc != 2) return 2;
  const SC_HANDLE Manager = OpenSCManagerW(nullptr, nullptr, SC_MANAGER_CONNECT);
  const SC_HANDLE Service = Manager ? OpenServiceW(Manager, argv[1], SERVICE_QUERY_STATUS) : nullptr;
  SERVICE_STATUS_PROCESS Status{};
  DWORD Needed = 0;
  const bool Queried = Service && QueryServiceStatusEx(Service, SC_STATUS_PROCESS_INFO,
                                                       reinterpret_cast<BYTE*>(&Status), sizeof Status, &Needed);
  if (Service) CloseServiceHandle(Service);
  if (Manager) CloseServiceHandle(Manager);
  if (!Queried || Status.dwProcessId == 0) {
    std::printf("no process\n");
    return 1;
  }
  const HANDLE Process = OpenProcess(SYNCHRONIZE | PROCESS_QUERY_LIMITED_INFORMATION, FALSE, Status.dwProcessId);
  if (!Process) {
    std::printf("cannot open pid %lu\n", Status.dwProcessId);
    return 1;
  }
  std::printf("watching pid %lu\n", Status.dwProcessId);
  std::fflush(stdout);
  DWORD ExitCode = 0;
  const bool Ended = WaitForSingleObject(Process, 60000) == WAIT_OBJECT_0 && GetExitCodeProcess(Process, &ExitCode);
  CloseHandle(Process);
  if (!Ended) {
    std::printf("still running\n");
    return 1;
  }
  std::printf("exit code %lu\n", ExitCode);
  return 0;
}
