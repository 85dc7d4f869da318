/*
 * Drives the real main window on the offscreen platform, with a real server behind it. Each test
 * writes the settings first, because creating the window starts the server, and then reads labels,
 * buttons and status panels. Port 0 is used wherever the port does not matter, and the one
 * actually taken is read back from panel 1. What happens after start-up, such as hiding into the
 * tray, needs the event loop, so those checks run it first.
 */
#include <QApplication>
#include <QCheckBox>
#include <QLabel>
#include <QMessageBox>
#include <QMouseEvent>
#include <QTcpServer>
#include <QTimer>
#include <QToolButton>

#include "app/qt/status_panels_qt.h"
#include "main_window_fixture.h"
#include "platform/tls/tls_certificate.h"

using namespace std::chrono_literals;

namespace {

// Seen stays false when the click opened no box, and the other fields then keep their defaults.
struct TSeenBox {
  bool Seen = false;
  QString Title, Text, Detail;
  QMessageBox::Icon Icon = QMessageBox::NoIcon;
};

// Clicks AButton and closes the message box it opens, if any, noting what it showed.
TSeenBox ClickAndCloseBox(QToolButton* AButton) {
  TSeenBox Box;
  // A modal box keeps click() from returning while it runs its own event loop. The timer fires
  // inside that loop every 10 ms, finds the box, copies its texts and ends it with done(0).
  // Without the timer the test would hang at the click. If no box opens, click() returns and Box
  // is still empty.
  QTimer Watch;
  QObject::connect(&Watch, &QTimer::timeout, [&] {
    if (auto* Shown = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
      Box = {true, Shown->windowTitle(), Shown->text(), Shown->informativeText(), Shown->icon()};
      Shown->done(0);
    }
  });
  Watch.start(10);
  AButton->click();
  return Box;
}

// Sends the events straight to the widget, so the handlers have run by the time this returns. The
// release passes NoButton as the held buttons, because the left one is already up by then.
void ClickAt(QWidget* AWidget, QPoint APosition) {
  QMouseEvent Press(QEvent::MouseButtonPress, APosition, AWidget->mapToGlobal(APosition), Qt::LeftButton, Qt::LeftButton,
                    Qt::NoModifier);
  QMouseEvent Release(QEvent::MouseButtonRelease, APosition, AWidget->mapToGlobal(APosition), Qt::LeftButton,
                      Qt::NoButton, Qt::NoModifier);
  QApplication::sendEvent(AWidget, &Press);
  QApplication::sendEvent(AWidget, &Release);
}

}  // namespace

TEST_F(MainWindowTest, AGoodStartServesShowsItsStateAndHidesIntoTheTray) {
  WriteServerSettings("Port=0\nIP=127.0.0.1\nXMLDataDir=/srv/brnr/xml\n");
  auto Window = MakeWindow();

  EXPECT_EQ(Window->LabelProgramName->text(), "Brennor Web Server");
  EXPECT_EQ(Window->LabelProgramInfo->text(),
            "1.0.0.1002\nCopyright (c) the makers\nSpeciální webový server k programu Brennor");
  // The setting has no closing slash; the window shows the folder with one.
  EXPECT_EQ(Window->LabelXMLDataDir->text(), "/srv/brnr/xml/");
  const TStatusPanels* Bar = Window->StatusBar;
  ASSERT_EQ(Bar->PanelCount(), 4);
  EXPECT_EQ(Bar->PanelText(0), "1.0.0.1002");
  EXPECT_TRUE(Bar->PanelText(1).startsWith("http://127.0.0.1:")) << Bar->PanelText(1).toStdString();
  EXPECT_EQ(Bar->PanelText(2), "Server spuštěn");
  EXPECT_FALSE(Window->SBStart->isEnabled());
  EXPECT_TRUE(Window->SBStop->isEnabled());

  const uint16_t Port = PortOf(Bar->PanelText(1));
  ASSERT_NE(Port, 0);
  const THttpReply Reply = HttpGet(Port, "/");
  ASSERT_TRUE(Reply.Complete);
  EXPECT_EQ(Reply.Headers.at("server"), "Brennor Web Server 1.0.0.1002");

  // The close request queued at start-up runs once the loop has shown the window.
  EXPECT_FALSE(Window->TrayIconVisible());
  Window->show();
  EXPECT_TRUE(ProcessEventsUntil([&] { return !Window->isVisible(); }));
  EXPECT_TRUE(Window->TrayIconVisible());
  EXPECT_EQ(Window->TrayPictureIndex(), 1);
  EXPECT_TRUE(Window->GetServerActive());

  // Port was copied out beforehand, so the address can still be tried after the window and its
  // server are gone.
  Window.reset();
  EXPECT_THROW(HttpExchange(Port, "GET / HTTP/1.0\r\n\r\n", 500), std::runtime_error) << "destroying stops the server";
}

TEST_F(MainWindowTest, AServerOnEveryAddressIsShownByTheComputerName) {
  // With no IP line there is no single address to show, so the host name the fixture passes to
  // TProgramFolder stands in panel 1.
  WriteServerSettings("Port=0\n");
  const auto Window = StartWindow();
  const QString Address = Window->StatusBar->PanelText(1);
  EXPECT_TRUE(Address.startsWith("http://shell-test-host:")) << Address.toStdString();
  EXPECT_NE(PortOf(Address), 0);
}

// The HTTPS addresses, by the computer's name and by each address, rest on the status bar.
TEST_F(MainWindowTest, TheHttpsAddressesAreTheStatusBarsToolTip) {
  const TIssuedCertificate Authority = MakeAuthority("window test authority", 30);
  const TIssuedCertificate Server = MakeServerCertificate(Authority, "window test", {"localhost"}, {"127.0.0.1"}, 30);
  WriteServerSettings("Port=0\nHTTPSPort=0\nCertificateFile=" + AppFolder.Write("server.crt", Server.CertificatePem).string() +
                      "\nKeyFile=" + AppFolder.Write("server.key", Server.KeyPem).string() + "\n");
  const auto Window = StartWindow();
  const QStringList Lines = Window->StatusBar->toolTip().split('\n');
  // The heading and at least one address must be there before Lines[0] and Lines[1] are read.
  ASSERT_GE(Lines.size(), 2) << Window->StatusBar->toolTip().toStdString();
  EXPECT_EQ(Lines[0].toStdString(), SecureAddressesHeading);
  EXPECT_TRUE(Lines[1].startsWith("https://shell-test-host:")) << Lines[1].toStdString();
  EXPECT_NE(PortOf(Lines[1]), 0);
  EXPECT_TRUE(Window->StatusBar->PanelText(1).startsWith("http://shell-test-host:")) << "panel 1 as before";
}

TEST_F(MainWindowTest, AFailedStartLeavesTheWindowUpAndAButtonClickShowsTheError) {
  // Taken holds a real port for as long as it listens, so the server's own attempt on the same
  // address and port must fail.
  QTcpServer Taken;
  ASSERT_TRUE(Taken.listen(QHostAddress::LocalHost, 0));
  WriteServerSettings("Port=" + std::to_string(Taken.serverPort()) + "\nIP=127.0.0.1\n");
  const auto Window = StartWindow();
  ProcessEventsFor(100ms);

  EXPECT_TRUE(Window->isVisible());
  EXPECT_FALSE(Window->TrayIconVisible());
  EXPECT_TRUE(Window->SBStart->isEnabled());
  // Both buttons are enabled after a failed start. Stop remains usable until a click on it settles
  // the state further down.
  EXPECT_TRUE(Window->SBStop->isEnabled());
  const TStatusPanels* Bar = Window->StatusBar;
  // A failed start shows two panels, against four after a good one.
  EXPECT_EQ(Bar->PanelCount(), 2);
  EXPECT_EQ(Bar->PanelText(0), "1.0.0.1002");
  EXPECT_EQ(Bar->PanelText(1), "");
  // The window says, in Czech, where the server tried to listen and why it could not.
  const QString Place = "Server nelze spustit na adrese 127.0.0.1, port " + QString::number(Taken.serverPort()) + ".\n";
  EXPECT_TRUE(Window->LabelStartError->isVisible());
  EXPECT_TRUE(Window->StartErrorText().startsWith(Place)) << Window->StartErrorText().toStdString();
  // Place is only the fixed first line, so any longer text means that a reason follows it.
  EXPECT_GT(Window->StartErrorText().size(), Place.size()) << "and the reason";

  const TSeenBox Box = ClickAndCloseBox(Window->SBStart);
  EXPECT_TRUE(Box.Seen);
  EXPECT_EQ(Box.Title, "Brennor Web Server");
  EXPECT_EQ(Box.Icon, QMessageBox::Critical);
  EXPECT_EQ(Box.Text, Window->StartErrorText());
  EXPECT_FALSE(Box.Detail.isEmpty()) << "the server's own text stays below";
  EXPECT_TRUE(Window->SBStart->isEnabled() && Window->SBStop->isEnabled()) << "a failed start changes nothing";
  EXPECT_EQ(Bar->PanelText(2), "");
  EXPECT_FALSE(Window->GetServerActive());

  // Stopping a stopped server brings the buttons and the state text up to date.
  EXPECT_FALSE(ClickAndCloseBox(Window->SBStop).Seen);
  EXPECT_TRUE(Window->SBStart->isEnabled());
  EXPECT_FALSE(Window->SBStop->isEnabled());
  EXPECT_EQ(Bar->PanelText(2), "Server zastaven");

  // Once the port is free, a start clears the error.
  Taken.close();
  // The settings still name the same port, so this start succeeds only because Taken has let it
  // go.
  EXPECT_FALSE(ClickAndCloseBox(Window->SBStart).Seen);
  EXPECT_TRUE(Window->GetServerActive());
  EXPECT_EQ(Window->StartErrorText(), "");
  EXPECT_FALSE(Window->LabelStartError->isVisible());
}

TEST_F(MainWindowTest, AClickAnywhereOnTheStatusBarOpensTheServerAddress) {
  WriteServerSettings("Port=0\nIP=127.0.0.1\n");
  const auto Window = StartWindow();
  // A good start hides the window into the tray, so it is brought back before the clicks.
  Window->ShowMainWindow();
  TStatusPanels* Bar = Window->StatusBar;
  const QString Address = Bar->PanelText(1);
  EXPECT_EQ(Bar->cursor().shape(), Qt::PointingHandCursor);
  {
    // The offscreen platform cannot open addresses; it names each one it was handed.
    const TWarningCapture Warnings;
    ClickAt(Bar->Panel(3), QPoint(5, 5));  // on the filler, not on panel 1
    // Exactly one warning means the address was handed over once; the assertion also guards
    // front() against an empty list.
    ASSERT_EQ(Warnings.Messages().size(), 1);
    EXPECT_TRUE(Warnings.Messages().front().contains("'" + Address + "'")) << Warnings.Messages().front().toStdString();
  }
  {
    // Panel 1 now holds a message in place of an address, and the click must go by the text that
    // is there at that moment.
    Window->SetStatusText("Žádný vhodný síťový adapter", 1);
    const TWarningCapture Warnings;
    // Three pixels from the right edge, sent to the bar itself and not to one of its panels: at a
    // width of 428 this is x = 425.
    ClickAt(Bar, QPoint(Bar->width() - 3, 5));
    EXPECT_TRUE(Warnings.Messages().isEmpty()) << "without an adapter there is nothing to open";
  }
}

TEST_F(MainWindowTest, TheWindowKeepsItsDesignedLayout) {
  // The 200 letters make the path far too wide for the label, which forces the shortening checked
  // at the end.
  WriteServerSettings("Port=0\nIP=127.0.0.1\nXMLDataDir=/srv/" + std::string(200, 'x') + "/end\n");
  const auto Window = StartWindow();
  EXPECT_EQ(Window->size(), QSize(428, 313));
  EXPECT_EQ(Window->minimumSize(), Window->maximumSize()) << "the border cannot be resized";
  EXPECT_FALSE(Window->windowFlags() & (Qt::WindowMinimizeButtonHint | Qt::WindowMaximizeButtonHint));
  // The bar fills the full width and ends at the window's lower edge: 292 + 21 = 313.
  EXPECT_EQ(Window->StatusBar->geometry(), QRect(0, 292, 428, 21));
  // The long path is shortened in its middle, so both of its ends stay readable.
  const QString Shown = Window->LabelXMLDataDir->text();
  // 0x2026 is the single ellipsis character, not three dots.
  EXPECT_TRUE(Shown.startsWith("/srv/") && Shown.endsWith("/end/") && Shown.contains(QChar(0x2026)))
      << Shown.toStdString();
}
