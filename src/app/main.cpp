// Program entry: the command line picks the run. Without an option the desktop program
// runs (where it is built; elsewhere the server runs alone).
#include <iostream>
#include <string>
#include <vector>

#include "app/headless/command_line.h"
#include "app/headless/headless_mode.h"
#include "app/headless/service_mode.h"
#include "platform/process/parent_console.h"
#ifdef ZIVAZU_WITH_DESKTOP
#include "app/shell/desktop_main.h"
#endif

namespace {

int PrintHelp();
int PrintVersion() {
  std::cout << VersionText();
  return 0;
}

// One line per option; "--help" lists them in this order.
const TCommandOption Options[] = {
    {"--headless", "run the server alone: no window, tray or single-instance check", &RunHeadless},
    {"--check", "check the settings without serving: exit 0 if the server could start, else 1 and why", &CheckSettings},
    {"--install-service", InstallServiceHelp, &InstallServiceRun},
    {"--uninstall-service", UninstallServiceHelp, &UninstallServiceRun},
    {"--service", ServiceHelp, &ServiceRun},
    {"--add-firewall-rule", AddFirewallRuleHelp, &AddFirewallRuleRun},
    {"--remove-firewall-rule", RemoveFirewallRuleHelp, &RemoveFirewallRuleRun},
    {"--help", "show this help and exit", &PrintHelp},
    {"--version", "show the program's name and version and exit", &PrintVersion},
};

int PrintHelp() {
  std::cout << HelpText("zivazu", Options);
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
#if defined(ZIVAZU_WITH_DESKTOP) && !defined(_WIN32)
  const bool ToolkitArguments = true;  // Qt takes its own: "-session", "-display", "-platform", ...
#else
  const bool ToolkitArguments = false;
#endif
  const TParsedCommandLine CommandLine =
      ParseCommandLine(std::vector<std::string>(argv + 1, argv + argc), Options, ToolkitArguments);
  if (CommandLine.Option || !CommandLine.Error.empty()) UseParentConsole();
  if (!CommandLine.Error.empty()) {
    std::cerr << "zivazu: " << CommandLine.Error << "\nTry 'zivazu --help'.\n";
    return ExitUsageError;
  }
  if (CommandLine.Option) return CommandLine.Option->Run();
#ifdef ZIVAZU_WITH_DESKTOP
  return RunDesktop(argc, argv);
#else
  return RunHeadless();
#endif
}
