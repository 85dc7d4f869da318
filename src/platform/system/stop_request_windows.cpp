#include "platform/system/stop_request.h"

#include <windows.h>

namespace {

HANDLE StopEvent() {
  static const HANDLE Event = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  return Event;
}

// Runs on a thread of its own that the system starts for the console event.
BOOL WINAPI OnConsoleEvent(DWORD) {
  SetEvent(StopEvent());
  // For the close, log-off and shut-down events the process ends when this returns: give
  // the main thread a moment to stop the server first.
  Sleep(2000);
  return TRUE;
}

}  // namespace

TStopRequest::TStopRequest() { SetConsoleCtrlHandler(OnConsoleEvent, TRUE); }

void TStopRequest::Wait() { WaitForSingleObject(StopEvent(), INFINITE); }
