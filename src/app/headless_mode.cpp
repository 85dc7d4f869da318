#include "app/headless_mode.h"

#include <signal.h>

#include <cstdio>
#include <cstdlib>
#include <exception>
#include <iostream>

#include "app/server_core.h"
#include "app/start_error_text.h"
#include "settings/process_environment.h"

namespace {

// SIGINT and SIGTERM are taken synchronously by the main thread: blocked here, before
// the server starts its threads, so every thread inherits the mask.
sigset_t StopSignals() {
  sigset_t Signals;
  sigemptyset(&Signals);
  sigaddset(&Signals, SIGINT);
  sigaddset(&Signals, SIGTERM);
  return Signals;
}

}  // namespace

int RunHeadless() {
  const sigset_t Signals = StopSignals();
  pthread_sigmask(SIG_BLOCK, &Signals, nullptr);
  InitializeProcessEnvironment();
  const TProcessEnvironment& Env = ProcessEnvironment();
  TServerCore Core;
  Core.ApplySettings(Env);
  try {
    Core.HTTPSrv.SetActive(true);
  } catch (const std::exception& AError) {
    std::cerr << StartErrorTextEnglish(DescribeStartFailure(AError, Core.HTTPSrv)) << std::endl;
    return 1;
  }
  std::cout << Core.BoundAddressText(Env.ComputerName) << std::endl;
  int Signal = 0;
  sigwait(&Signals, &Signal);
  // The answers in flight get their grace time; a handler still running after it does
  // not hold the process: it ends here, without unwinding what that handler uses.
  Core.HTTPSrv.SetActive(false);
  if (Core.HTTPSrv.LeftHandlersRunning()) {
    std::cout.flush();
    std::cerr.flush();
    std::_Exit(0);
  }
  return 0;
}
