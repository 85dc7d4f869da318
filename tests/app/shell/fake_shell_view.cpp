#include "fake_shell_view.h"

void TFakeShellView::ShowWindow() {
  Visible = true;
  Minimized = false;
}

void TFakeShellView::HideWindow() {
  Visible = false;
  Minimized = true;
}

void TFakeShellView::SendCloseRequest() {
  if (Logic) Logic->FormCloseQuery();
}

void TFakeShellView::ShowErrorBox(const std::string& ACaption, const std::string& AText, const std::string& ADetail) {
  ErrorBoxes.push_back({ACaption, AText, ADetail});
}

void TFakeShellView::EnableSpeedButtons(bool AStartEnabled, bool AStopEnabled) {
  StartEnabled = AStartEnabled;
  StopEnabled = AStopEnabled;
}

void TFakeShellView::SetTrayMenuCaptions(const std::string& ARestoreHide, const std::string& AStartStop) {
  MenuRestoreHide = ARestoreHide;
  MenuStartStop = AStartStop;
}

ShellLogicTest::ShellLogicTest() {
  Env.ComputerName = "logic-test-host";
  Env.VerText = "1.0.0.1002";
  Env.VerFileDescription = "Brennor Web Server";
  Env.VerLegalCopyright = "Copyright (c) the makers";
  Env.VerComments = "Speciální webový server k programu Brennor";
  Env.AppDir = AppFolder.Dir();
  Env.AppDataDir = Env.AppDir;
  Env.AppExeName = Env.AppDir + "zivazu";
}

void ShellLogicTest::WriteServerSettings(const std::string& ALines) const {
  AppFolder.Write("zivazu.ini", "[Server]\n" + ALines);
}

void ShellLogicTest::Create(std::function<bool()> AServiceRunning) {
  Logic = std::make_unique<TShellLogic>(View, Core, Autostart, Env);
  if (AServiceRunning) Logic->SetServiceCheck(std::move(AServiceRunning));
  View.Logic = Logic.get();
  Logic->FormCreate();
  View.Visible = true;
}

void ShellLogicTest::HandlePostedCloseRequest() {
  ASSERT_EQ(View.PostedCloseRequests, 1);
  View.PostedCloseRequests = 0;
  Logic->FormCloseQuery();
}

uint16_t PortOf(const std::string& AAddress) {
  const size_t Colon = AAddress.rfind(':');
  if (Colon == std::string::npos) return 0;
  try {
    return static_cast<uint16_t>(std::stoul(AAddress.substr(Colon + 1)));
  } catch (...) {
    return 0;
  }
}
