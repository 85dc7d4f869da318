/*
 * Turns SIGINT and SIGTERM into a call that waits and names the signal.
 */
#include "platform/system/stop_request.h"

#include <pthread.h>
#include <signal.h>

namespace {

sigset_t StopSignals() {
  sigset_t Signals;
  sigemptyset(&Signals);
  sigaddset(&Signals, SIGINT);
  sigaddset(&Signals, SIGTERM);
  return Signals;
}

}  // namespace

// Construct it before starting other threads: they inherit the blocked mask, which keeps the
// signals for sigwait.
TStopRequest::TStopRequest() {
  const sigset_t Signals = StopSignals();
  pthread_sigmask(SIG_BLOCK, &Signals, nullptr);
}

std::string TStopRequest::Wait() {
  const sigset_t Signals = StopSignals();
  int Signal = 0;
  sigwait(&Signals, &Signal);
  return Signal == SIGINT ? "SIGINT" : "SIGTERM";
}
