// What scripts/test-windows-service cannot see with the system's own tools.
//   service_probe <service name>
// Watches the process of the running service: its exit code is known only to whoever
// holds a handle to it. Prints "watching pid N" once it holds the process, then, when the
// process has ended, "exit code N". Exit code 0 when it could watch, 1 when the service runs
// no process or it did not end within a minute.
//   service_probe --format <message file> <event id> <text>
// Formats an event as the event viewer does, from the message table of the file that the
// event source names, with <text> as its one string; prints the result between brackets.
#include <windows.h>

#include <cstdio>
#include <string>

namespace {

int FormatEvent(const wchar_t* AFile, DWORD AId, const wchar_t* AText) {
  const HMODULE Module = LoadLibraryExW(AFile, nullptr, LOAD_LIBRARY_AS_DATAFILE | LOAD_LIBRARY_AS_IMAGE_RESOURCE);
  if (!Module) {
    std::printf("cannot load the message file\n");
    return 1;
  }
  const DWORD_PTR Arguments[] = {reinterpret_cast<DWORD_PTR>(AText)};
  wchar_t* Text = nullptr;
  const DWORD Length = FormatMessageW(
      FORMAT_MESSAGE_FROM_HMODULE | FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_ARGUMENT_ARRAY, Module, AId,
      MAKELANGID(LANG_NEUTRAL, SUBLANG_NEUTRAL), reinterpret_cast<wchar_t*>(&Text), 0,
      reinterpret_cast<va_list*>(const_cast<DWORD_PTR*>(Arguments)));
  FreeLibrary(Module);
  if (!Length) {
    std::printf("no message %lu\n", AId);
    return 1;
  }
  std::string Narrow(WideCharToMultiByte(CP_UTF8, 0, Text, Length, nullptr, 0, nullptr, nullptr), '\0');
  WideCharToMultiByte(CP_UTF8, 0, Text, Length, Narrow.data(), static_cast<int>(Narrow.size()), nullptr, nullptr);
  LocalFree(Text);
  std::printf("[%s]\n", Narrow.c_str());
  return 0;
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
  if (argc == 5 && std::wstring(argv[1]) == L"--format") return FormatEvent(argv[2], std::wcstoul(argv[3], nullptr, 10), argv[4]);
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
