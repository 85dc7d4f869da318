// Helpers of the desktop program's tests: waiting on the event loop, a left-behind socket
// and Qt's warnings.
#pragma once

#include <QString>
#include <QStringList>
#include <chrono>
#include <functional>
#include <string>

// Runs the event loop until ACondition holds or ATimeout passed; answers ACondition().
bool ProcessEventsUntil(const std::function<bool()>& ACondition,
                        std::chrono::milliseconds ATimeout = std::chrono::milliseconds(3000));
// Runs the event loop for about that long.
void ProcessEventsFor(std::chrono::milliseconds ADuration);
// Runs the application's event loop with AAction queued; answers the loop's exit code, or
// -1 when nothing ended the loop within a second.
int ExecWith(const std::function<void()>& AAction);

// What a crashed copy leaves behind: a socket file at APath that nobody listens on.
// Answers whether it could be made.
bool LeaveStaleSocket(const std::string& APath);

// Collects the warnings Qt writes while the object lives.
class TWarningCapture {
 public:
  TWarningCapture();
  ~TWarningCapture();
  TWarningCapture(const TWarningCapture&) = delete;
  TWarningCapture& operator=(const TWarningCapture&) = delete;
  QStringList Messages() const;
};
