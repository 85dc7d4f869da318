// The desktop program on Windows: one copy per desktop session, decided by a named mutex
// taken first; a second start asks the first copy's window (found by its class name) to
// show itself and ends.
#include <windows.h>

#include "app/shell/desktop_main.h"
#include "app/win32/main_window_win32.h"
#include "platform/process/com_windows.h"
#include "platform/process/owned_handle.h"
#include "settings/process_environment.h"

namespace {

// How long a second start waits for the first copy, which holds the mutex but may still be
// creating its window.
constexpr DWORD HandOverTimeoutMs = 5000;
constexpr DWORD HandOverRetryMs = 20;

// The result of posting is not checked: the second start ends in every case.
void HandOver() {
  for (DWORD Waited = 0; Waited < HandOverTimeoutMs; Waited += HandOverRetryMs) {
    if (HWND Running = FindWindowW(TZIVAZUAppWin32::WindowClassName, nullptr)) {
      // This start was made by the user, so it may come to the front; it lets the first
      // copy do so instead, which Windows would otherwise refuse a program in the background.
      DWORD RunningProcess = 0;
      GetWindowThreadProcessId(Running, &RunningProcess);
      AllowSetForegroundWindow(RunningProcess);
      PostMessageW(Running, WM_INSTANCE_COMMAND, INSTANCE_SHOW, INSTANCE_SHOW);
      return;
    }
    Sleep(HandOverRetryMs);
  }
}

}  // namespace

int RunDesktop(int&, char**) {
  InitializeProcessEnvironment();
  // The window is laid out for 96 DPI and scales itself to its monitor's DPI: the
  // executable's manifest declares it aware of the DPI per monitor.
  const TOwnedObjectHandle Mutex(CreateMutexW(nullptr, FALSE, L"Local\\TZIVAZUApp"));
  if (GetLastError() == ERROR_ALREADY_EXISTS) {
    HandOver();
    return 0;
  }
  // The pictures are decoded by WIC, a COM component.
  const TComScope Com(TComApartment::SingleThreaded);
  TZIVAZUAppWin32 Window(ProcessEnvironment());
  return Window.Run();
}
