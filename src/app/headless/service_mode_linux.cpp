#include "app/headless/service_mode.h"

#include <iostream>

#include "app/headless/command_line.h"

const char* const InstallServiceHelp = "Windows only: register the server as the Windows service ZIVAZU";
const char* const UninstallServiceHelp = "Windows only: stop and remove the Windows service ZIVAZU";
const char* const ServiceHelp = "Windows only: the server as the service control manager runs it";

namespace {

int WindowsOnly(const char* AOption) {
  std::cerr << "zivazu: " << AOption
            << " is for Windows only; on Linux the server runs as the systemd service zivazu of the package\n";
  return ExitUsageError;
}

}  // namespace

int InstallServiceRun() { return WindowsOnly("--install-service"); }
int UninstallServiceRun() { return WindowsOnly("--uninstall-service"); }
int ServiceRun() { return WindowsOnly("--service"); }
