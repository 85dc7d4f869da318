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
#include "app/status_panels.h"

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
  FLogic = std::make_unique<TShellLogic>(static_cast<IShellView&>(*this), *FCore, FAutostart, FEnvironment);
  FLogic->FormCreate();
}

TZIVAZUApp::~TZIVAZUApp() { FLogic->FormDestroy(); }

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
  TrayIcon = new QSystemTrayIcon(TrayPicture(FLogic ? FLogic->TrayPictureIndex() : 0), this);
  TrayIcon->setToolTip(ApplicationTitle);
  TrayIcon->setContextMenu(PUMenuTray);
  connect(TrayIcon, &QSystemTrayIcon::activated, this, [this](QSystemTrayIcon::ActivationReason AReason) {
    if (AReason == QSystemTrayIcon::DoubleClick) ControlDblClick(TrayIcon);
  });
}

// Once shown, the icon stays for the rest of the run.
void TZIVAZUApp::ShowTrayIcon() {
  if (SystemTrayAvailable())
    TrayIcon->show();
  else if (!FTrayWatch->isActive())
    FTrayWatch->start(TrayWatchIntervalMs);
}

// Without a tray a hidden window could not be brought back: it stays on the task bar.
void TZIVAZUApp::HideWindow() {
  if (SystemTrayAvailable()) {
    hide();
    setWindowState(windowState() | Qt::WindowMinimized);
  } else {
    showMinimized();
  }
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

void TZIVAZUApp::ShowLabels(const TShellLabels& ALabels) {
  LabelProgramName->setText(Text(ALabels.ProgramName));
  LabelProgramInfo->setText(Text(ALabels.ProgramInfo));
  LayoutLabels();
  LabelXMLDataDir->setText(QFontMetrics(LabelXMLDataDir->font())
                               .elidedText(Text(ALabels.XMLDataDir), Qt::ElideMiddle, LabelXMLDataDir->width()));
}

void TZIVAZUApp::ShowStartError(const std::string& AText, const std::string& ADetail) {
  LabelStartError->setText(Text(AText));
  LabelStartError->setToolTip(Text(ADetail));
  LabelStartError->setVisible(!AText.empty());
}

QString TZIVAZUApp::StartErrorText() const { return LabelStartError->isHidden() ? QString() : LabelStartError->text(); }

int TZIVAZUApp::MeasureStatusText(const std::string& AText) const { return StatusBar->MeasureText(AText); }

void TZIVAZUApp::ShowStatusPanels(const TStatusPanelList& APanels) { StatusBar->Show(APanels); }

void TZIVAZUApp::EnableSpeedButtons(bool AStartEnabled, bool AStopEnabled) {
  SBStart->setEnabled(AStartEnabled);
  SBStop->setEnabled(AStopEnabled);
}

void TZIVAZUApp::SetTrayPicture(int AIndex) { TrayIcon->setIcon(TrayPicture(AIndex)); }
