// Waiting until the program is asked to end: SIGINT, SIGTERM or SIGHUP on Linux; Ctrl+C,
// Ctrl+Break, the console being closed, log-off or shut-down on Windows.
#pragma once

#include <string>

class TStopRequest {
 public:
  // Before any thread starts: on Linux the signals are blocked here, and every thread
  // started afterwards inherits that, so only Wait takes them.
  TStopRequest();
  TStopRequest(const TStopRequest&) = delete;
  TStopRequest& operator=(const TStopRequest&) = delete;
  // Returns once a request to end has come, with what asked: "SIGINT", "SIGTERM", "SIGHUP", "Ctrl+C",
  // "Ctrl+Break", "console closed", "log-off" or "shut-down".
  std::string Wait();
};
