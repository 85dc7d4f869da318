#include "app/headless_mode.h"

#include <cstdio>
#include <cstdlib>
#include <exception>
#include <iostream>

#include "app/server_core.h"
#include "app/start_error_text.h"
#include "platform/system/stop_request.h"
#include "settings/process_environment.h"

int RunHeadless() {
  // Taken synchronously by the main thread, set up before the server starts its threads.
  TStopRequest StopRequest;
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
  StopRequest.Wait();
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
