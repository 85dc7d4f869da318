// The window's construction, its start-up, the server state and the status bar.
#include "app/main_window.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QLabel>
#include <QMenu>
#include <QScreen>
#include <QSystemTrayIcon>
#include <QTimer>
#include <QToolButton>

#include "app/server_core.h"
#include "app/shell_pictures.h"
#include "app/start_error_text.h"
#include "app/status_panels.h"
#include "platform/system/string_table.h"

namespace {

// The window is laid out in pixels for 96 DPI, as designed.
constexpr int ClientWidth = 428;
constexpr int ClientHeight = 313;
constexpr int LabelMargin = 5;
constexpr int ProgramNameHeight = 25;
constexpr int XMLDataDirHeight = 16;
constexpr int StatusBarHeight = 21;
// How often a window sent to a missing tray looks again for one (a program started at
// log-on may come up before the desktop's panel, and some desktops have none at all).
constexpr int TrayWatchIntervalMs = 2000;
// Why the server could not start: two lines in a smaller font, between the data folder's
// label and the speed buttons.
constexpr int SpeedButtonsTop = 128;
constexpr int StartErrorPixelSize = 11;

QString Text(const std::string& AText) { return QString::fromStdString(AText); }

QToolButton* SpeedButton(QWidget* AParent, const QRect& AGeometry, const char* ACaption, const QIcon& AGlyph) {
  auto* Button = new QToolButton(AParent);
  Button->setGeometry(AGeometry);
  Button->setText(QString::fromUtf8(ACaption));
  Button->setIcon(AGlyph);
  Button->setIconSize(QSize(24, 24));
  Button->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
  Button->setFocusPolicy(Qt::NoFocus);
  return Button;
}

}  // namespace

TZIVAZUApp::TZIVAZUApp(const TProcessEnvironment& AEnvironment, QWidget* AParent)
    : QWidget(AParent, Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                           Qt::WindowCloseButtonHint),
      SystemTrayAvailable(&QSystemTrayIcon::isSystemTrayAvailable),
      FEnvironment(AEnvironment),
      FCore(std::make_unique<TServerCore>()),
      FTrayWatch(new QTimer(this)) {
  setObjectName("TZIVAZUApp");
  setWindowTitle(ApplicationTitle);
  setWindowIcon(ProgramIcon());
  setFixedSize(ClientWidth, ClientHeight);
  QFont Font("Tahoma");
  Font.setPixelSize(13);
  setFont(Font);
  QPalette Palette = palette();
  Palette.setColor(QPalette::Window, Palette.color(QPalette::Button));
  setPalette(Palette);
  setAutoFillBackground(true);
  if (QScreen* Screen = QGuiApplication::primaryScreen())
    move(Screen->availableGeometry().center() - QPoint(ClientWidth / 2, ClientHeight / 2));

  CreateControls();
  CreateTray();
  ConnectControls();
  // The end of the desktop session ends the program like "Ukončit".
  connect(qApp, &QGuiApplication::commitDataRequest, this, &TZIVAZUApp::Quit);
  FCore->HTTPSrv.OnAfterBind = [this] { HTTPSrvAfterBind(); };
  FormCreate();
}

TZIVAZUApp::~TZIVAZUApp() {
  try {
    SetServerActive(false);
  } catch (...) {
    // Stopping does not fail; a destructor must not throw in any case.
  }
  FCore->HTTPSrv.OnAfterBind = nullptr;
}

void TZIVAZUApp::CreateControls() {
  LabelProgramName = new QLabel(this);
  QFont NameFont = font();
  NameFont.setPixelSize(21);
  NameFont.setBold(true);
  LabelProgramName->setFont(NameFont);
  LabelProgramInfo = new QLabel(this);
  LabelXMLDataDir = new QLabel(this);
  LabelStartError = new QLabel(this);
  LabelStartError->setWordWrap(true);
  QFont ErrorFont = font();
  ErrorFont.setPixelSize(StartErrorPixelSize);
  LabelStartError->setFont(ErrorFont);
  LabelStartError->setStyleSheet("color: #b00000;");
  LabelStartError->hide();
  for (QLabel* Label : {LabelProgramName, LabelProgramInfo, LabelXMLDataDir, LabelStartError})
    Label->setAlignment(Qt::AlignCenter);

  SBStart = SpeedButton(this, QRect(136, 128, 80, 60), "Spustit", GlyphStripIcon("glyph_start.png"));
  SBStop = SpeedButton(this, QRect(216, 128, 80, 60), "Zastavit", GlyphStripIcon("glyph_stop.png"));
  SBHide = SpeedButton(this, QRect(136, 188, 80, 60), "Skrýt", GlyphIcon("glyph_hide.png"));
  SBQuit = SpeedButton(this, QRect(216, 188, 80, 60), "Ukončit", GlyphIcon("glyph_quit.png"));

  CBAutoRun = new QCheckBox(QString::fromUtf8("Spouštět server automaticky při startu Windows"), this);
  CBAutoRun->setGeometry(20, 264, 381, 17);

  StatusBar = new TStatusPanels(this);
  StatusBar->setGeometry(0, ClientHeight - StatusBarHeight, ClientWidth, StatusBarHeight);
  StatusBar->setCursor(Qt::PointingHandCursor);
  StatusBar->installEventFilter(this);
  LayoutLabels();
}

void TZIVAZUApp::CreateTray() {
  PUMenuTray = new QMenu(this);
  PUMenuTrayRestoreHide = PUMenuTray->addAction(QString());
  PUMenuTrayStartStop = PUMenuTray->addAction(QString());
  PUMenuTray->addSeparator();
  PUMenuTrayQuit = PUMenuTray->addAction(QString::fromUtf8("Ukončit"));
  connect(PUMenuTray, &QMenu::aboutToShow, this, &TZIVAZUApp::PUMenuTrayPopup);

  CreateTrayIcon();
  connect(FTrayWatch, &QTimer::timeout, this, &TZIVAZUApp::WatchForTray);
}

// A tray has appeared: the icon goes there, and a window that waited minimised for it
// hides into it as it would have at once.
void TZIVAZUApp::WatchForTray() {
  if (!SystemTrayAvailable()) return;
  FTrayWatch->stop();
  // The toolkit picked its way to the tray when the icon was made, while there was none;
  // a new icon picks again.
  delete TrayIcon;
  CreateTrayIcon();
  TrayIcon->show();
  if (isVisible() && isMinimized()) hide();
}

void TZIVAZUApp::CreateTrayIcon() {
  TrayIcon = new QSystemTrayIcon(TrayPicture(FTrayPictureIndex), this);
  TrayIcon->setToolTip(ApplicationTitle);
  TrayIcon->setContextMenu(PUMenuTray);
  connect(TrayIcon, &QSystemTrayIcon::activated, this, [this](QSystemTrayIcon::ActivationReason AReason) {
    if (AReason == QSystemTrayIcon::DoubleClick) ControlDblClick(TrayIcon);
  });
}

// Once shown, the icon stays for the rest of the run.
void TZIVAZUApp::ShowTrayIcon() {
  FTrayIconVisible = true;
  if (SystemTrayAvailable())
    TrayIcon->show();
  else if (!FTrayWatch->isActive())
    FTrayWatch->start(TrayWatchIntervalMs);
}

// Without a tray a hidden window could not be brought back: it stays on the task bar.
void TZIVAZUApp::HideIntoTray() {
  ShowTrayIcon();
  if (SystemTrayAvailable()) {
    hide();
    setWindowState(windowState() | Qt::WindowMinimized);
  } else {
    showMinimized();
  }
  SetTrayPicture(GetServerActive() ? 1 : 0);
}

// The three labels are docked to the top, one below the other, each with its margins.
void TZIVAZUApp::LayoutLabels() {
  const int Width = ClientWidth - 2 * LabelMargin;
  int Top = LabelMargin;
  LabelProgramName->setGeometry(LabelMargin, Top, Width, ProgramNameHeight);
  Top += ProgramNameHeight + LabelMargin;
  const int InfoLines = static_cast<int>(LabelProgramInfo->text().count('\n')) + 1;
  const int InfoHeight = QFontMetrics(LabelProgramInfo->font()).lineSpacing() * InfoLines;
  LabelProgramInfo->setGeometry(LabelMargin, Top, Width, InfoHeight);
  Top += InfoHeight + LabelMargin;
  LabelXMLDataDir->setGeometry(LabelMargin, Top, Width, XMLDataDirHeight);
  Top += XMLDataDirHeight;
  LabelStartError->setGeometry(LabelMargin, Top, Width, SpeedButtonsTop - Top);
}

void TZIVAZUApp::FormCreate() {
  FCore->ApplySettings(FEnvironment);
  LabelProgramName->setText(Text(FEnvironment.VerFileDescription));
  LabelProgramInfo->setText(Text(FEnvironment.VerText + "\n" + FEnvironment.VerLegalCopyright + "\n" +
                                 FEnvironment.VerComments));
  LayoutLabels();
  LabelXMLDataDir->setText(QFontMetrics(LabelXMLDataDir->font())
                               .elidedText(Text(FCore->XMLDataDir), Qt::ElideMiddle, LabelXMLDataDir->width()));
  SetStatusText(FEnvironment.VerText, 0);
  CBAutoRun->setChecked(GetAutoRun());
  try {
    SetServerActive(true);
    // Handled once the event loop has shown the window: it then hides into the tray.
    QMetaObject::invokeMethod(this, [this] { close(); }, Qt::QueuedConnection);
  } catch (...) {
    // A failed start leaves the window on the screen; the user can try again.
  }
}

bool TZIVAZUApp::GetServerActive() const { return FCore->HTTPSrv.Active(); }

void TZIVAZUApp::SetServerActive(bool AValue) {
  try {
    FCore->HTTPSrv.SetActive(AValue);
  } catch (const std::exception& AError) {
    const TStartFailure Failure = DescribeStartFailure(AError, FCore->HTTPSrv);
    LabelStartError->setText(Text(StartErrorTextCzech(Failure)));
    LabelStartError->setToolTip(Text(Failure.Message));
    LabelStartError->show();
    throw TServerStartError(StartErrorTextCzech(Failure), Failure.Message);
  }
  const bool Active = GetServerActive();
  if (Active) LabelStartError->hide();
  if (FTrayIconVisible) SetTrayPicture(Active ? 1 : 0);
  SBStart->setEnabled(!Active);
  SBStop->setEnabled(Active);
  SetStatusText(LoadResString(Active ? IdServerStarted : IdServerStopped), 2);
}

QString TZIVAZUApp::StartErrorText() const { return LabelStartError->isHidden() ? QString() : LabelStartError->text(); }

void TZIVAZUApp::SetStatusText(const std::string& AText, int AIndex) { StatusBar->SetPanelText(Text(AText), AIndex); }

void TZIVAZUApp::HTTPSrvAfterBind() { SetStatusText(FCore->BoundAddressText(FEnvironment.ComputerName), 1); }

void TZIVAZUApp::SetTrayPicture(int AIndex) {
  FTrayPictureIndex = AIndex;
  TrayIcon->setIcon(TrayPicture(AIndex));
}
