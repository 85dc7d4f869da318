// What the user does with the window: its controls, the tray icon and menu and closing the
// window reach the shell logic; what the logic asks of the window is done here.
#include <QAction>
#include <QCheckBox>
#include <QCloseEvent>
#include <QCoreApplication>
#include <QDesktopServices>
#include <QMenu>
#include <QMessageBox>
#include <QMouseEvent>
#include <QSignalBlocker>
#include <QSystemTrayIcon>
#include <QToolButton>
#include <QUrl>

#include "app/qt/main_window_qt.h"
#include "app/qt/status_panels_qt.h"

void TZIVAZUApp::ConnectControls() {
  for (QToolButton* Button : {SBStart, SBStop, SBHide, SBQuit})
    connect(Button, &QToolButton::clicked, this, [this, Button] { ControlClick(Button); });
  for (QAction* Item : {PUMenuTrayRestoreHide, PUMenuTrayStartStop, PUMenuTrayQuit})
    connect(Item, &QAction::triggered, this, [this, Item] { ControlClick(Item); });
  connect(CBAutoRun, &QCheckBox::clicked, this, [this] { ControlClick(CBAutoRun); });
}

bool TZIVAZUApp::ControlOf(const QObject* AObject, TShellControl& AControl) const {
  const std::pair<const QObject*, TShellControl> Controls[] = {
      {PUMenuTrayRestoreHide, TShellControl::PUMenuTrayRestoreHide},
      {PUMenuTrayStartStop, TShellControl::PUMenuTrayStartStop},
      {PUMenuTrayQuit, TShellControl::PUMenuTrayQuit},
      {SBStart, TShellControl::SBStart},
      {SBStop, TShellControl::SBStop},
      {SBHide, TShellControl::SBHide},
      {SBQuit, TShellControl::SBQuit},
      {CBAutoRun, TShellControl::CBAutoRun},
      {StatusBar, TShellControl::StatusBar},
      {TrayIcon, TShellControl::TrayIcon},
  };
  for (const auto& [Object, Control] : Controls) {
    if (Object == AObject) {
      AControl = Control;
      return true;
    }
  }
  return false;
}

void TZIVAZUApp::ControlClick(QObject* ASender) {
  TShellControl Control;
  if (ControlOf(ASender, Control)) FLogic->ControlClickGuarded(Control);
}

void TZIVAZUApp::ControlDblClick(QObject* ASender) {
  TShellControl Control;
  if (ControlOf(ASender, Control)) FLogic->ControlDblClick(Control);
}

void TZIVAZUApp::ShowErrorBox(const std::string& ACaption, const std::string& AText, const std::string& ADetail) {
  QMessageBox Box(QMessageBox::Critical, QString::fromStdString(ACaption), QString::fromStdString(AText),
                  QMessageBox::Ok, isVisible() ? this : nullptr);
  // Below the explanation, the error as the server gave it.
  if (!ADetail.empty()) Box.setInformativeText(QString::fromStdString(ADetail));
  Box.exec();
}

void TZIVAZUApp::SetTrayMenuCaptions(const std::string& ARestoreHide, const std::string& AStartStop) {
  PUMenuTrayRestoreHide->setText(QString::fromStdString(ARestoreHide));
  PUMenuTrayStartStop->setText(QString::fromStdString(AStartStop));
}

bool TZIVAZUApp::AutoRunChecked() const { return CBAutoRun->isChecked(); }

void TZIVAZUApp::SetAutoRunChecked(bool AChecked) {
  const QSignalBlocker Silent(CBAutoRun);
  CBAutoRun->setChecked(AChecked);
}

void TZIVAZUApp::OpenAddress(const std::string& AAddress) {
  QDesktopServices::openUrl(QUrl(QString::fromStdString(AAddress)));
}

void TZIVAZUApp::closeEvent(QCloseEvent* AEvent) {
  // While the program ends, a close (the toolkit closes every window then) is let through.
  if (FQuitting) return;
  AEvent->ignore();
  FLogic->FormCloseQuery();
}

void TZIVAZUApp::SendCloseRequest() { close(); }

void TZIVAZUApp::PostCloseRequest() {
  // Handled once the event loop has shown the window: it then hides into the tray.
  QMetaObject::invokeMethod(this, [this] { close(); }, Qt::QueuedConnection);
}

void TZIVAZUApp::Quit() {
  FQuitting = true;
  // Leaves the event loop without the toolkit's round of closing windows first.
  QCoreApplication::exit(0);
}

bool TZIVAZUApp::eventFilter(QObject* AWatched, QEvent* AEvent) {
  if (AWatched == StatusBar && AEvent->type() == QEvent::MouseButtonRelease) {
    const auto* Mouse = static_cast<QMouseEvent*>(AEvent);
    if (Mouse->button() == Qt::LeftButton && StatusBar->rect().contains(Mouse->position().toPoint()))
      ControlClick(StatusBar);
  }
  return QWidget::eventFilter(AWatched, AEvent);
}

bool TZIVAZUApp::WindowVisible() const { return isVisible(); }

bool TZIVAZUApp::WindowMinimized() const { return isMinimized(); }

void TZIVAZUApp::ShowMainWindow() {
  showNormal();
  raise();
  activateWindow();
}
