/*
 * Records the shell logic's requests in plain fields, and builds that logic over the recording
 * view so tests can step through start-up and closing.
 */
#include "fake_shell_view.h"

void TFakeShellView::ShowWindow() {
  Visible = true;
  Minimized = false;
}

// Hiding also marks the window minimised, and ShowWindow clears both states together.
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

// The service check and the view's link back to the logic are set before FormCreate, so both are
// in place for whatever it does; Visible follows last, as the window is shown only after creation.
void ShellLogicTest::Create(std::function<bool()> AServiceRunning) {
  Logic = std::make_unique<TShellLogic>(View, Core, Autostart, Env);
  if (AServiceRunning) Logic->SetServiceCheck(std::move(AServiceRunning));
  View.Logic = Logic.get();
  Logic->FormCreate();
  View.Visible = true;
}

void ShellLogicTest::HandlePostedCloseRequest() {
  ASSERT_EQ(View.PostedCloseRequests, 1);
  // The counter is reset before the query runs, so a request posted during it is counted afresh.
  View.PostedCloseRequests = 0;
  Logic->FormCloseQuery();
}
