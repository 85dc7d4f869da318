// The server without window, tray or single-instance check, and the check of its settings.
// Both tell what they do on standard error, one line per event (see TEventLog).
#pragma once

#include <functional>
#include <string>

#include "app/core/start_error_text.h"
#include "app/headless/event_log.h"

class TServerCore;

// What a front end without a window adds to the shared run: where the stop request comes
// from, and whom to tell that the server listens, could not start, or has stopped.
struct TServeHooks {
  // Blocks until asked to end; answers what asked ("SIGTERM", "service stop", ...).
  std::function<std::string()> WaitForStop;
  // The server listens on every binding.
  std::function<void(const TServerCore&)> Listening = [](const TServerCore&) {};
  // The server could not start; the reason is in the log already.
  std::function<void(const TStartFailure&)> Failed = [](const TStartFailure&) {};
  // The process ends at once with exit code 0, as a request handler is still running
  // after the grace time; otherwise the run returns once everything is stopped.
  std::function<void()> EndingAtOnce = [] {};
};

// Start-up (version, settings, directories), serving and the stop, told on ALog; answers
// the process exit code: 0 after a stop, 1 when the server could not start.
int Serve(TEventLog& ALog, const TServeHooks& AHooks);

// Serves until asked to end (see TStopRequest); answers the process exit code.
int RunHeadless();
// Reads the settings exactly as a start does and tells the same, then binds the listening
// sockets and closes them again before anything is accepted. Answers 0 when the server
// could start with these settings, 1 (with the reason) when it could not.
int CheckSettings();
