// TZIVAZUApp, the desktop program's only window: it owns the server core, starts the
// server at creation and hides into the tray; its buttons, tray menu and status bar start
// and stop the server, hide and show the window and quit.
#pragma once

#include <QWidget>
#include <cstdint>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>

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

// The application title: window caption, tray tool tip and the caption of error boxes.
inline constexpr const char* ApplicationTitle = "Brennor Web Server";

// The server could not start: what() is the Czech text naming the address, the port and
// the reason; Detail is the error as the server gave it.
class TServerStartError : public std::runtime_error {
 public:
  TServerStartError(const std::string& AText, const std::string& ADetail)
      : std::runtime_error(AText), Detail(ADetail) {}
  std::string Detail;
};

class TZIVAZUApp : public QWidget {
  Q_OBJECT

 public:
  // Creates the window hidden and runs FormCreate with the values of AEnvironment.
  explicit TZIVAZUApp(const TProcessEnvironment& AEnvironment, QWidget* AParent = nullptr);
  // FormDestroy: stops the server.
  ~TZIVAZUApp() override;

  bool GetServerActive() const;
  // Starts or stops the server, then brings the buttons, the tray picture and status
  // panel 2 up to date. When the server cannot start, the window shows why and
  // TServerStartError is thrown, with nothing else updated.
  void SetServerActive(bool AValue);
  void SetStatusText(const std::string& AText, int AIndex);

  bool GetAutoRun() const;
  // Failures are silent: the check box may then disagree with the entry until next start.
  void SetAutoRun(bool AValue) const;

  // The message of the instance channel; a code counts only when both parameters hold it.
  void InstanceCommand(uint32_t AParam1, uint32_t AParam2);
  // Show, normal state, in front.
  void ShowMainWindow();
  // Ends the event loop with exit code 0. The close query is not asked: it refuses every
  // close, and a refused close would cancel the quit.
  void Quit();

  // The shared click handler; ASender is the control that was clicked. Errors of starting
  // or stopping the server leave it (the caller shows them).
  void ControlClick(QObject* ASender);
  void ControlDblClick(QObject* ASender);
  // Runs before the tray menu opens: sets the captions of its first two items.
  void PUMenuTrayPopup();

  // Whether the tray icon is meant to be shown (the toolkit shows it once a tray exists).
  bool TrayIconVisible() const { return FTrayIconVisible; }
  int TrayPictureIndex() const { return FTrayPictureIndex; }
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
  void FormCreate();
  void HTTPSrvAfterBind();
  void SetTrayPicture(int AIndex);
  void ShowTrayIcon();
  // Hides into the tray; without a tray the window stays on the task bar, minimised.
  void HideIntoTray();
  void WatchForTray();
  // What the toolkit's default error handler does for a click that failed: a message box.
  void ClickGuarded(QObject* ASender);

  TProcessEnvironment FEnvironment;
  std::unique_ptr<TServerCore> FCore;
  bool FTrayIconVisible = false;
  bool FQuitting = false;
  int FTrayPictureIndex = 0;
  QTimer* FTrayWatch;
};
