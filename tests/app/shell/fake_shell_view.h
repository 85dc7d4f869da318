// A window that only records what the shell logic asks of it, and the shell logic over a
// real server core: the rules of the desktop program run here without any toolkit.
#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/core/server_core.h"
#include "app/shell/program_folder.h"
#include "app/shell/shell_logic.h"
#include "test_support.h"

class TFakeShellView : public IShellView {
 public:
  bool WindowVisible() const override { return Visible; }
  bool WindowMinimized() const override { return Minimized; }
  void ShowWindow() override;
  void HideWindow() override;
  void SendCloseRequest() override;
  void PostCloseRequest() override { ++PostedCloseRequests; }
  void Terminate() override { ++Terminated; }
  void ShowLabels(const TShellLabels& ALabels) override { Labels = ALabels; }
  // Each character counts 7 pixels.
  int MeasureStatusText(const std::string& AText) const override { return 7 * static_cast<int>(AText.size()); }
  void ShowStatusPanels(const TStatusPanelList& APanels) override { Panels = APanels.Panels(); }
  void ShowStatusBarHint(const std::string& AText) override { StatusBarHint = AText; }
  void ShowStartError(const std::string& AText, const std::string&) override { StartError = AText; }
  void ShowErrorBox(const std::string& ACaption, const std::string& AText, const std::string& ADetail) override;
  void EnableSpeedButtons(bool AStartEnabled, bool AStopEnabled) override;
  bool AutoRunChecked() const override { return AutoRun; }
  void SetAutoRunChecked(bool AChecked) override { AutoRun = AChecked; }
  void ShowTrayIcon() override { TrayIconShown = true; }
  void SetTrayPicture(int AIndex) override { TrayPicture = AIndex; }
  void SetTrayMenuCaptions(const std::string& ARestoreHide, const std::string& AStartStop) override;
  void OpenAddress(const std::string& AAddress) override { OpenedAddresses.push_back(AAddress); }

  // The close request comes back as the close query, as the toolkits do.
  TShellLogic* Logic = nullptr;

  bool Visible = false, Minimized = false;
  int PostedCloseRequests = 0, Terminated = 0;
  TShellLabels Labels;
  std::vector<TStatusPanel> Panels;
  std::string StatusBarHint;
  std::string StartError;
  struct TBox {
    std::string Caption, Text, Detail;
  };
  std::vector<TBox> ErrorBoxes;
  // Both speed buttons are enabled when the window is created.
  bool StartEnabled = true, StopEnabled = true;
  bool AutoRun = false;
  bool TrayIconShown = false;
  std::optional<int> TrayPicture;
  std::string MenuRestoreHide, MenuStartStop;
  std::vector<std::string> OpenedAddresses;
};

// A registration held in memory; counts its writes.
class TFakeAutostart : public IAutostartRegistration {
 public:
  bool Registered() const override { return !ExeName.empty(); }
  void Register(const std::string& AExeName) override {
    ExeName = AExeName;
    ++Writes;
  }
  void Unregister() override {
    ExeName.clear();
    ++Removals;
  }
  std::string ExeName;
  int Writes = 0, Removals = 0;
};

class ShellLogicTest : public testing::Test, protected TProgramFolder {
 protected:
  ShellLogicTest() : TProgramFolder("logic-test-host") {}
  // Creates the logic over the view and runs FormCreate; the window is then shown, as the
  // message loop does when it starts. AServiceRunning, when given, answers whether the
  // server runs as the system's service.
  void Create(std::function<bool()> AServiceRunning = {});
  // The pending close request posted at start-up is handled.
  void HandlePostedCloseRequest();
  std::string PanelText(size_t AIndex) const { return AIndex < View.Panels.size() ? View.Panels[AIndex].Text : ""; }

  TFakeShellView View;
  TFakeAutostart Autostart;
  TServerCore Core;
  std::unique_ptr<TShellLogic> Logic;
};
