// The window's construction, its start-up, the server state and the status bar.
#include "app/main_window.h"

#include <QAction>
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
// How often a hidden window looks again for a tray that was missing (a program started
// at log-on may come up before the desktop's panel).
constexpr int TrayWatchIntervalMs = 2000;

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
  for (QLabel* Label : {LabelProgramName, LabelProgramInfo, LabelXMLDataDir}) Label->setAlignment(Qt::AlignCenter);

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
  connect(FTrayWatch, &QTimer::timeout, this, [this] {
    if (!QSystemTrayIcon::isSystemTrayAvailable()) return;
    FTrayWatch->stop();
    // The toolkit picked its way to the tray when the icon was made, while there was
    // none; a new icon picks again.
    delete TrayIcon;
    CreateTrayIcon();
    TrayIcon->show();
  });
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
  if (QSystemTrayIcon::isSystemTrayAvailable())
    TrayIcon->show();
  else if (!FTrayWatch->isActive())
    FTrayWatch->start(TrayWatchIntervalMs);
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
  FCore->HTTPSrv.SetActive(AValue);
  const bool Active = GetServerActive();
  if (FTrayIconVisible) SetTrayPicture(Active ? 1 : 0);
  SBStart->setEnabled(!Active);
  SBStop->setEnabled(Active);
  SetStatusText(LoadResString(Active ? IdServerStarted : IdServerStopped), 2);
}

void TZIVAZUApp::SetStatusText(const std::string& AText, int AIndex) { StatusBar->SetPanelText(Text(AText), AIndex); }

void TZIVAZUApp::HTTPSrvAfterBind() { SetStatusText(FCore->BoundAddressText(FEnvironment.ComputerName), 1); }

void TZIVAZUApp::SetTrayPicture(int AIndex) {
  FTrayPictureIndex = AIndex;
  TrayIcon->setIcon(TrayPicture(AIndex));
}
