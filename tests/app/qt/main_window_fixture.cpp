#include "main_window_fixture.h"

#include <QCoreApplication>

namespace fs = std::filesystem;
using namespace std::chrono_literals;

MainWindowTest::MainWindowTest()
    : RuntimeDir("XDG_RUNTIME_DIR", (Desktop.Path() / "run").string()),
      ConfigHome("XDG_CONFIG_HOME", (Desktop.Path() / "config").string()) {
  fs::create_directories(Desktop.Path() / "run");
  fs::permissions(Desktop.Path() / "run", fs::perms::owner_all);
  Env.ComputerName = "shell-test-host";
  Env.VerText = "1.0.0.1002";
  Env.VerFileDescription = "Brennor Web Server";
  Env.VerLegalCopyright = "Copyright (c) the makers";
  Env.VerComments = "Speciální webový server k programu Brennor";
  Env.AppDir = AppFolder.Dir();
  Env.AppDataDir = Env.AppDir;
  Env.AppExeName = Env.AppDir + "zivazu";
}

void MainWindowTest::WriteServerSettings(const std::string& ALines) const {
  AppFolder.Write("zivazu.ini", "[Server]\n" + ALines);
}

std::unique_ptr<TZIVAZUApp> MainWindowTest::MakeWindow() const {
  auto Window = std::make_unique<TZIVAZUApp>(Env);
  Window->SystemTrayAvailable = [this] { return TrayPresent; };
  return Window;
}

std::unique_ptr<TZIVAZUApp> MainWindowTest::StartWindow() const {
  auto Window = MakeWindow();
  Window->show();
  ProcessEventsFor(50ms);
  return Window;
}

uint16_t PortOf(const QString& AAddress) {
  const qsizetype Colon = AAddress.lastIndexOf(':');
  return Colon < 0 ? 0 : static_cast<uint16_t>(AAddress.mid(Colon + 1).toUInt());
}
