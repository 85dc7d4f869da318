// The window's construction, its start-up, the server state and the status bar.
#include "app/qt/main_window_qt.h"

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

#include "app/core/server_core.h"
#include "app/qt/shell_pictures_qt.h"
#include "app/qt/status_panels_qt.h"
#include "app/shell/window_layout.h"

namespace {

namespace Layout = WindowLayout;

// How often a window sent to a missing tray looks again for one (a program started at
// log-on may come up before the desktop's panel, and some desktops have none at all).
constexpr int TrayWatchIntervalMs = 2000;

QRect Rect(const TLayoutRect& ARect) { return QRect(ARect.Left, ARect.Top, ARect.Width, ARect.Height); }

QString Text(const std::string& AText) { return QString::fromStdString(AText); }

QToolButton* SpeedButton(QWidget* AParent, const TLayoutRect& AGeometry, const char* ACaption, const QIcon& AGlyph) {
  auto* Button = new QToolButton(AParent);
  Button->setGeometry(Rect(AGeometry));
  Button->setText(QString::fromUtf8(ACaption));
  Button->setIcon(AGlyph);
  Button->setIconSize(QSize(Layout::GlyphSize, Layout::GlyphSize));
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
  setFixedSize(Layout::ClientWidth, Layout::ClientHeight);
  QFont Font("Tahoma");
  Font.setPixelSize(Layout::FontHeight);
  setFont(Font);
  QPalette Palette = palette();
  Palette.setColor(QPalette::Window, Palette.color(QPalette::Button));
  setPalette(Palette);
  setAutoFillBackground(true);
  if (QScreen* Screen = QGuiApplication::primaryScreen())
    move(Screen->availableGeometry().center() - QPoint(Layout::ClientWidth / 2, Layout::ClientHeight / 2));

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
  NameFont.setPixelSize(Layout::ProgramNameFontHeight);
  NameFont.setBold(true);
  LabelProgramName->setFont(NameFont);
  LabelProgramInfo = new QLabel(this);
  LabelXMLDataDir = new QLabel(this);
  LabelStartError = new QLabel(this);
  LabelStartError->setWordWrap(true);
  QFont ErrorFont = font();
  ErrorFont.setPixelSize(Layout::StartErrorFontHeight);
  LabelStartError->setFont(ErrorFont);
  LabelStartError->setStyleSheet("color: #b00000;");
  LabelStartError->hide();
  for (QLabel* Label : {LabelProgramName, LabelProgramInfo, LabelXMLDataDir, LabelStartError})
    Label->setAlignment(Qt::AlignCenter);

  SBStart = SpeedButton(this, Layout::SBStart, "Spustit", GlyphStripIcon("glyph_start.png"));
  SBStop = SpeedButton(this, Layout::SBStop, "Zastavit", GlyphStripIcon("glyph_stop.png"));
  SBHide = SpeedButton(this, Layout::SBHide, "Skrýt", GlyphIcon("glyph_hide.png"));
  SBQuit = SpeedButton(this, Layout::SBQuit, "Ukončit", GlyphIcon("glyph_quit.png"));

  CBAutoRun = new QCheckBox(QString::fromUtf8("Spouštět server automaticky při startu Windows"), this);
  CBAutoRun->setGeometry(Rect(Layout::CBAutoRun));

  StatusBar = new TStatusPanels(this);
  StatusBar->setGeometry(Rect(Layout::StatusBar));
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

// The three labels are docked to the top, one below the other; the program info grows to
// fit its lines.
void TZIVAZUApp::LayoutLabels() {
  const int InfoLines = static_cast<int>(LabelProgramInfo->text().count('\n')) + 1;
  const Layout::TLabelRects Rects =
      Layout::DockedLabels(InfoLines, QFontMetrics(LabelProgramInfo->font()).lineSpacing());
  LabelProgramName->setGeometry(Rect(Rects.ProgramName));
  LabelProgramInfo->setGeometry(Rect(Rects.ProgramInfo));
  LabelXMLDataDir->setGeometry(Rect(Rects.XMLDataDir));
  LabelStartError->setGeometry(Rect(Rects.StartError));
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

void TZIVAZUApp::ShowStatusBarHint(const std::string& AText) { StatusBar->setToolTip(QString::fromStdString(AText)); }

void TZIVAZUApp::EnableSpeedButtons(bool AStartEnabled, bool AStopEnabled) {
  SBStart->setEnabled(AStartEnabled);
  SBStop->setEnabled(AStopEnabled);
}

void TZIVAZUApp::SetTrayPicture(int AIndex) { TrayIcon->setIcon(TrayPicture(AIndex)); }
