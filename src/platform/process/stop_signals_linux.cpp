/*
 * Turns stop signals into bytes on a pipe: the handler writes to the end that CatchStopSignals
 * stored, and the caller watches the other.
 */
#include "platform/process/stop_signals.h"

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <initializer_list>

namespace {

int WriteEnd = -1;

// Only async-signal-safe calls here.
void OnStopSignal(int) {
  // write may change errno, which the interrupted code could be about to read.
  const int SavedErrno = errno;
  const char Byte = 1;
  [[maybe_unused]] const ssize_t Written = write(WriteEnd, &Byte, 1);
  errno = SavedErrno;
}

}  // namespace

int CatchStopSignals() {
  int Ends[2];
  if (pipe2(Ends, O_CLOEXEC | O_NONBLOCK) != 0) return -1;
  // Set before the handlers are installed, so that no signal finds it still -1.
  WriteEnd = Ends[1];
  struct sigaction Action {};
  Action.sa_handler = OnStopSignal;
  sigemptyset(&Action.sa_mask);
  Action.sa_flags = SA_RESTART;
  for (const int Signal : {SIGINT, SIGTERM, SIGHUP}) sigaction(Signal, &Action, nullptr);
  return Ends[0];
}
