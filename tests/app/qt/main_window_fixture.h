// A main window started from a folder of its own, with the desktop's folders redirected
// to temporary ones, so nothing of the user's or of another test is touched.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>

#include "app/qt/main_window_qt.h"
#include "app/shell/program_folder.h"
#include "shell_test_support.h"
#include "test_support.h"

class MainWindowTest : public testing::Test, protected TProgramFolder {
 protected:
  MainWindowTest();

  // Creates the window, which starts the server; the desktop has a tray while TrayPresent.
  std::unique_ptr<TZIVAZUApp> MakeWindow() const;
  // Creates the window and lets the event loop show it, as the program does.
  std::unique_ptr<TZIVAZUApp> StartWindow() const;
  std::filesystem::path AutostartEntry() const { return Desktop.Path() / "config" / "autostart" / "ZIVAZU.desktop"; }

  TTempDir Desktop;  // the user's runtime and configuration folders
  TEnvironmentVariable RuntimeDir;
  TEnvironmentVariable ConfigHome;
  // Whether the desktop offers a tray (the offscreen platform itself has none).
  bool TrayPresent = true;
};

// The port of an address "http://host:port"; 0 when there is none.
inline uint16_t PortOf(const QString& AAddress) { return PortOf(AAddress.toStdString()); }
