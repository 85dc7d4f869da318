#include "platform/process/stop_request.h"

#include <pthread.h>
#include <signal.h>

namespace {

sigset_t StopSignals() {
  sigset_t Signals;
  sigemptyset(&Signals);
  sigaddset(&Signals, SIGINT);
  sigaddset(&Signals, SIGTERM);
  // The terminal or session that started the server went away: no one is left to ask, and
  // ending by the signal's default would read as a crash.
  sigaddset(&Signals, SIGHUP);
  return Signals;
}

}  // namespace

TStopRequest::TStopRequest() {
  const sigset_t Signals = StopSignals();
  pthread_sigmask(SIG_BLOCK, &Signals, nullptr);
}

std::string TStopRequest::Wait() {
  const sigset_t Signals = StopSignals();
  int Signal = 0;
  sigwait(&Signals, &Signal);
  switch (Signal) {
    case SIGINT:
      return "SIGINT";
    case SIGHUP:
      return "SIGHUP";
    default:
      return "SIGTERM";
  }
}
