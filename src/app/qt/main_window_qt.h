// TZIVAZUApp, the desktop program's Qt window: it owns the server core and shows what the
// shell logic decides; its buttons, check box, tray icon and menu, status bar and close
// requests are handed to that logic.
#pragma once

#include <QWidget>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "app/shell/autostart_entry.h"
#include "app/shell/shell_logic.h"
#include "settings/process_environment.h"

class QAction;
class QCheckBox;
class QLabel;
class QMenu;
class QSystemTrayIcon;
class QTimer;
class QToolButton;
class TServerCore;
class TStatusPanels;

class TZIVAZUApp : public QWidget, private IShellView {
  Q_OBJECT

 public:
  // Creates the window hidden and runs FormCreate with the values of AEnvironment.
  explicit TZIVAZUApp(const TProcessEnvironment& AEnvironment, QWidget* AParent = nullptr);
  // FormDestroy: stops the server.
  ~TZIVAZUApp() override;

  bool GetServerActive() const { return FLogic->GetServerActive(); }
  // Starts or stops the server, then brings the buttons, the tray picture and status
  // panel 2 up to date. When the server cannot start, the window shows why and
  // TServerStartError is thrown, with nothing else updated.
  void SetServerActive(bool AValue) { FLogic->SetServerActive(AValue); }
  void SetStatusText(const std::string& AText, int AIndex) { FLogic->SetStatusText(AText, AIndex); }

  bool GetAutoRun() const { return FLogic->GetAutoRun(); }
  // Failures are silent: the check box may then disagree with the entry until next start.
  void SetAutoRun(bool AValue) const { FLogic->SetAutoRun(AValue); }

  // The message of the instance channel; a code counts only when both parameters hold it.
  void InstanceCommand(uint32_t AParam1, uint32_t AParam2) { FLogic->InstanceCommand(AParam1, AParam2); }
  // Show, normal state, in front.
  void ShowMainWindow();
  // Ends the event loop with exit code 0. The close query is not asked: it refuses every
  // close, and a refused close would cancel the quit.
  void Quit();

  // A click on the control ASender, as the user makes it: an error of starting the server
  // is shown in a message box.
  void ControlClick(QObject* ASender);
  void ControlDblClick(QObject* ASender);
  // Runs before the tray menu opens: sets the captions of its first two items.
  void PUMenuTrayPopup() { FLogic->PUMenuTrayPopup(); }

  // Whether the tray icon is meant to be shown (the toolkit shows it once a tray exists).
  bool TrayIconVisible() const { return FLogic->TrayIconVisible(); }
  int TrayPictureIndex() const { return FLogic->TrayPictureIndex(); }
  // Whether the desktop offers a tray now; asked again while the window waits for one.
  std::function<bool()> SystemTrayAvailable;
  // The Czech text of the last failed start, shown in LabelStartError; empty after a start.
  QString StartErrorText() const;

  QLabel* LabelProgramName;
  QLabel* LabelProgramInfo;
  QLabel* LabelXMLDataDir;
  QLabel* LabelStartError;
  QToolButton* SBStart;
  QToolButton* SBStop;
  QToolButton* SBHide;
  QToolButton* SBQuit;
  QCheckBox* CBAutoRun;
  TStatusPanels* StatusBar;
  QSystemTrayIcon* TrayIcon;
  QMenu* PUMenuTray;
  QAction* PUMenuTrayRestoreHide;
  QAction* PUMenuTrayStartStop;
  QAction* PUMenuTrayQuit;

 protected:
  // FormCloseQuery: every close request hides the window into the tray instead.
  void closeEvent(QCloseEvent* AEvent) override;
  // A click anywhere on the status bar.
  bool eventFilter(QObject* AWatched, QEvent* AEvent) override;

 private:
  void CreateControls();
  void CreateTray();
  void CreateTrayIcon();
  void ConnectControls();
  void LayoutLabels();
  void WatchForTray();
  // The control that AObject is; false for any other object.
  bool ControlOf(const QObject* AObject, TShellControl& AControl) const;

  // IShellView
  bool WindowVisible() const override;
  bool WindowMinimized() const override;
  void ShowWindow() override { ShowMainWindow(); }
  void HideWindow() override;
  void SendCloseRequest() override;
  void PostCloseRequest() override;
  void Terminate() override { Quit(); }
  void ShowLabels(const TShellLabels& ALabels) override;
  int MeasureStatusText(const std::string& AText) const override;
  void ShowStatusPanels(const TStatusPanelList& APanels) override;
  void ShowStatusBarHint(const std::string& AText) override;
  void ShowStartError(const std::string& AText, const std::string& ADetail) override;
  void ShowErrorBox(const std::string& ACaption, const std::string& AText, const std::string& ADetail) override;
  void EnableSpeedButtons(bool AStartEnabled, bool AStopEnabled) override;
  bool AutoRunChecked() const override;
  void SetAutoRunChecked(bool AChecked) override;
  void ShowTrayIcon() override;
  void SetTrayPicture(int AIndex) override;
  void SetTrayMenuCaptions(const std::string& ARestoreHide, const std::string& AStartStop) override;
  void OpenAddress(const std::string& AAddress) override;

  TProcessEnvironment FEnvironment;
  std::unique_ptr<TServerCore> FCore;
  TXdgAutostart FAutostart;
  std::unique_ptr<TShellLogic> FLogic;
  bool FQuitting = false;
  QTimer* FTrayWatch;
};
