/*
 * Points the desktop's runtime and configuration folders at temporary ones and builds windows
 * there, with StartWindow also running the event loop for 50 ms.
 */
#include "main_window_fixture.h"

#include <QCoreApplication>

namespace fs = std::filesystem;
using namespace std::chrono_literals;

MainWindowTest::MainWindowTest()
    : TProgramFolder("shell-test-host"),
      RuntimeDir("XDG_RUNTIME_DIR", (Desktop.Path() / "run").string()),
      ConfigHome("XDG_CONFIG_HOME", (Desktop.Path() / "config").string()) {
  fs::create_directories(Desktop.Path() / "run");
  fs::permissions(Desktop.Path() / "run", fs::perms::owner_all);
}

std::unique_ptr<TZIVAZUApp> MainWindowTest::MakeWindow() const {
  auto Window = std::make_unique<TZIVAZUApp>(Env);
  // The callback reads TrayPresent through this fixture at each call, so the window must not
  // outlive the fixture.
  Window->SystemTrayAvailable = [this] { return TrayPresent; };
  return Window;
}

std::unique_ptr<TZIVAZUApp> MainWindowTest::StartWindow() const {
  auto Window = MakeWindow();
  Window->show();
  ProcessEventsFor(50ms);
  return Window;
}
