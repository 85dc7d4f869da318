#include "platform/process/stop_request.h"

#include <windows.h>

#include <atomic>

namespace {

HANDLE StopEvent() {
  static const HANDLE Event = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  return Event;
}

// The first console event that came; read after the event is set.
std::atomic<DWORD> StopReason{CTRL_C_EVENT};

// Runs on a thread of its own that the system starts for the console event.
BOOL WINAPI OnConsoleEvent(DWORD AEvent) {
  static std::atomic<bool> Taken{false};
  if (!Taken.exchange(true)) StopReason = AEvent;
  SetEvent(StopEvent());
  // For the close, log-off and shut-down events the process ends when this returns: give
  // the main thread a moment to stop the server first.
  Sleep(2000);
  return TRUE;
}

}  // namespace

// A program started in a process group of its own ignores Ctrl+C until it asks for it.
TStopRequest::TStopRequest() {
  SetConsoleCtrlHandler(nullptr, FALSE);
  SetConsoleCtrlHandler(OnConsoleEvent, TRUE);
}

std::string TStopRequest::Wait() {
  WaitForSingleObject(StopEvent(), INFINITE);
  switch (StopReason.load()) {
    case CTRL_C_EVENT: return "Ctrl+C";
    case CTRL_BREAK_EVENT: return "Ctrl+Break";
    case CTRL_CLOSE_EVENT: return "console closed";
    case CTRL_LOGOFF_EVENT: return "log-off";
    default: return "shut-down";
  }
}
