// What the user does with the window: the speed buttons, the check box, the status bar,
// the tray icon and its menu, closing the window, and the messages of a second start.
#include <QAction>
#include <QCheckBox>
#include <QCloseEvent>
#include <QCoreApplication>
#include <QDesktopServices>
#include <QMenu>
#include <QMessageBox>
#include <QMouseEvent>
#include <QSystemTrayIcon>
#include <QToolButton>
#include <QUrl>
#include <stdexcept>

#include "app/autostart_entry.h"
#include "app/instance_channel.h"
#include "app/main_window.h"
#include "app/status_panels.h"
#include "platform/system/string_table.h"

void TZIVAZUApp::ConnectControls() {
  for (QToolButton* Button : {SBStart, SBStop, SBHide, SBQuit})
    connect(Button, &QToolButton::clicked, this, [this, Button] { ClickGuarded(Button); });
  for (QAction* Item : {PUMenuTrayRestoreHide, PUMenuTrayStartStop, PUMenuTrayQuit})
    connect(Item, &QAction::triggered, this, [this, Item] { ClickGuarded(Item); });
  // Like a click, a change of the state from code counts, so reading the registration at
  // start-up rewrites a present entry with this copy's path.
  connect(CBAutoRun, &QCheckBox::toggled, this, [this] { ClickGuarded(CBAutoRun); });
}

void TZIVAZUApp::ControlClick(QObject* ASender) {
  if (ASender == PUMenuTrayRestoreHide) {
    if (isVisible())
      close();
    else
      ShowMainWindow();
  }
  if (ASender == PUMenuTrayStartStop) SetServerActive(!GetServerActive());
  if (ASender == PUMenuTrayQuit) Quit();
  if (ASender == SBStart) SetServerActive(true);
  if (ASender == SBStop) SetServerActive(false);
  if (ASender == SBHide) close();
  if (ASender == SBQuit) Quit();
  if (ASender == CBAutoRun) SetAutoRun(CBAutoRun->isChecked());
  if (ASender == StatusBar) {
    const QString Address = StatusBar->PanelText(1);
    if (Address != QString::fromStdString(LoadResString(IdNoNetworkAdapter))) QDesktopServices::openUrl(QUrl(Address));
  }
}

void TZIVAZUApp::ClickGuarded(QObject* ASender) {
  try {
    ControlClick(ASender);
  } catch (const std::exception& AError) {
    QMessageBox Box(QMessageBox::Critical, ApplicationTitle, QString::fromStdString(AError.what()), QMessageBox::Ok,
                    isVisible() ? this : nullptr);
    // Below the explanation, the error as the server gave it.
    if (const auto* StartError = dynamic_cast<const TServerStartError*>(&AError))
      Box.setInformativeText(QString::fromStdString(StartError->Detail));
    Box.exec();
  }
}

void TZIVAZUApp::ControlDblClick(QObject* ASender) {
  if (ASender == TrayIcon) PUMenuTrayRestoreHide->trigger();
}

void TZIVAZUApp::PUMenuTrayPopup() {
  PUMenuTrayStartStop->setText(
      QString::fromStdString(LoadResString(GetServerActive() ? IdTrayStopServer : IdTrayStartServer)));
  PUMenuTrayRestoreHide->setText(
      QString::fromStdString(LoadResString(isVisible() ? IdTrayHideServer : IdTrayShowServer)));
}

void TZIVAZUApp::closeEvent(QCloseEvent* AEvent) {
  // While the program ends, a close (the toolkit closes every window then) is let through.
  if (FQuitting) return;
  AEvent->ignore();
  HideIntoTray();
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
      ClickGuarded(StatusBar);
  }
  return QWidget::eventFilter(AWatched, AEvent);
}

void TZIVAZUApp::ShowMainWindow() {
  showNormal();
  raise();
  activateWindow();
}

void TZIVAZUApp::InstanceCommand(uint32_t AParam1, uint32_t AParam2) {
  // A window minimised for want of a tray counts as hidden: the user asked to see it.
  if (AParam1 == INSTANCE_SHOW && AParam2 == INSTANCE_SHOW && (!isVisible() || isMinimized())) ShowMainWindow();
  if (AParam1 == INSTANCE_QUIT && AParam2 == INSTANCE_QUIT) Quit();
}

bool TZIVAZUApp::GetAutoRun() const { return AutostartEntryRegistered(AutostartEntryPath()); }

void TZIVAZUApp::SetAutoRun(bool AValue) const {
  const std::string EntryPath = AutostartEntryPath();
  if (AValue)
    WriteAutostartEntry(EntryPath, FEnvironment.AppExeName);
  else
    RemoveAutostartEntry(EntryPath);
}
