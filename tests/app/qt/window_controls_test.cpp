/*
 * Drives the main window through its buttons, tray menu, tray icon and instance messages, and
 * checks the window, the server and the captions afterwards. Each test starts from the state the
 * fixture reaches: server running, window hidden. Controls are triggered directly in code, so most
 * effects are checked right after the call; only the quit test enters the application's event
 * loop, through ExecWith.
 */
#include <QApplication>
#include <QAction>
#include <QMenu>
#include <QSystemTrayIcon>
#include <QTimer>
#include <QToolButton>
#include <functional>

#include "app/qt/instance_channel_qt.h"
#include "app/qt/status_panels_qt.h"
#include "main_window_fixture.h"

using namespace std::chrono_literals;

namespace {

// Fires the menu's signal by name, which runs the code connected to it without popping up a menu
// that would wait for the user.
void OpenTrayMenu(TZIVAZUApp& AWindow) { QMetaObject::invokeMethod(AWindow.PUMenuTray, "aboutToShow"); }

QStringList MenuCaptions(const TZIVAZUApp& AWindow) {
  QStringList Captions;
  // A separator is written as "-", so one list comparison covers the captions, their order and the
  // place of the separator.
  for (const QAction* Item : AWindow.PUMenuTray->actions()) Captions << (Item->isSeparator() ? "-" : Item->text());
  return Captions;
}

}  // namespace

class WindowControlsTest : public MainWindowTest {
 protected:
  // Port 0 lets the system pick a free port, so a test that wants to connect must read the port
  // from panel 1. Waiting for the window to hide also proves that the start succeeded before the
  // test body runs.
  void SetUp() override {
    WriteServerSettings("Port=0\nIP=127.0.0.1\n");
    Window = StartWindow();
    ASSERT_TRUE(ProcessEventsUntil([&] { return !Window->isVisible(); })) << "a good start hides the window";
  }
  std::unique_ptr<TZIVAZUApp> Window;
};

TEST_F(WindowControlsTest, TheTrayMenuNamesWhatItsItemsWouldDo) {
  EXPECT_EQ(MenuCaptions(*Window), QStringList({"", "", "-", "Ukončit"})) << "captions are set when the menu opens";
  struct TCase {
    const char* Name;
    bool Visible, Active;
    QStringList Captions;
  };
  const TCase Cases[] = {
      {"hidden, running", false, true, {"Zobrazit server...", "Zastavit server", "-", "Ukončit"}},
      {"shown, running", true, true, {"Skrýt server", "Zastavit server", "-", "Ukončit"}},
      {"shown, stopped", true, false, {"Skrýt server", "Spustit server", "-", "Ukončit"}},
      {"hidden, stopped", false, false, {"Zobrazit server...", "Spustit server", "-", "Ukončit"}},
  };
  // The cases share one window, so each sets both visibility and server state itself before
  // opening the menu; the captions must be worked out anew at every opening.
  for (const TCase& Case : Cases) {
    SCOPED_TRACE(Case.Name);
    if (Case.Visible)
      Window->ShowMainWindow();
    else
      Window->hide();
    Window->SetServerActive(Case.Active);
    OpenTrayMenu(*Window);
    EXPECT_EQ(MenuCaptions(*Window), Case.Captions);
  }
}

TEST_F(WindowControlsTest, TheMenuStartsAndStopsTheServerAndTheTrayPictureFollows) {
  // The same menu item stops a running server and starts a stopped one; its action is decided by
  // the server's state, as the menu has not been opened here and its captions are still empty.
  Window->PUMenuTrayStartStop->trigger();
  EXPECT_FALSE(Window->GetServerActive());
  EXPECT_EQ(Window->TrayPictureIndex(), 0);
  EXPECT_EQ(Window->StatusBar->PanelText(2), "Server zastaven");
  EXPECT_TRUE(Window->SBStart->isEnabled());
  EXPECT_FALSE(Window->SBStop->isEnabled());

  Window->PUMenuTrayStartStop->trigger();
  EXPECT_TRUE(Window->GetServerActive());
  EXPECT_EQ(Window->TrayPictureIndex(), 1);
  EXPECT_EQ(Window->StatusBar->PanelText(2), "Server spuštěn");
  // The restart may have been given a different port, so the port is taken from the panel again
  // and proved by a real request.
  const THttpReply Reply = HttpGet(PortOf(Window->StatusBar->PanelText(1)), "/");
  EXPECT_TRUE(Reply.Complete) << "panel 1 names the address of the new start";
}

TEST_F(WindowControlsTest, DoubleClickingTheTrayIconTogglesTheWindow) {
  Window->ControlDblClick(Window->TrayIcon);
  EXPECT_TRUE(Window->isVisible());
  EXPECT_FALSE(Window->isMinimized());
  Window->ControlDblClick(Window->TrayIcon);
  EXPECT_FALSE(Window->isVisible());
  // The window is hidden at this point, so a toggle caused by the wrong sender would show it and
  // fail the check.
  Window->ControlDblClick(Window->SBStart);
  EXPECT_FALSE(Window->isVisible()) << "only the tray icon's double-click counts";
}

TEST_F(WindowControlsTest, HidingKeepsTheServerRunning) {
  for (const char* Way : {"SBHide", "close button"}) {
    SCOPED_TRACE(Way);
    // Undoes the hiding of the previous round, so the close button is tried on a visible window
    // too.
    Window->ShowMainWindow();
    ASSERT_TRUE(Window->isVisible());
    if (std::string(Way) == "SBHide")
      Window->SBHide->click();
    else
      Window->close();
    EXPECT_FALSE(Window->isVisible());
    EXPECT_TRUE(Window->GetServerActive());
    EXPECT_TRUE(Window->TrayIconVisible());
  }
}

TEST_F(WindowControlsTest, InstanceMessagesShowTheWindowOnlyWithBothCodes) {
  struct TCase {
    const char* Name;
    bool VisibleBefore;
    uint32_t Param1, Param2;
    bool VisibleAfter;
  };
  // Both parameters must carry the show code: the mixed pair and the equal but unknown pair leave
  // a hidden window hidden.
  const TCase Cases[] = {
      {"show while hidden", false, INSTANCE_SHOW, INSTANCE_SHOW, true},
      {"show while shown", true, INSTANCE_SHOW, INSTANCE_SHOW, true},
      {"mixed pair while hidden", false, INSTANCE_SHOW, INSTANCE_QUIT, false},
      {"unknown code while hidden", false, 1, 1, false},
  };
  for (const TCase& Case : Cases) {
    SCOPED_TRACE(Case.Name);
    if (Case.VisibleBefore)
      Window->ShowMainWindow();
    else
      Window->hide();
    Window->InstanceCommand(Case.Param1, Case.Param2);
    EXPECT_EQ(Window->isVisible(), Case.VisibleAfter);
    EXPECT_FALSE(Window->isMinimized());
  }
}

TEST_F(WindowControlsTest, QuittingEndsTheEventLoop) {
  struct TCase {
    const char* Name;
    std::function<void()> Action;
    int ExitCode;
  };
  // A quit ends the loop with 0. The mixed pair must not quit, so its loop runs until ExecWith's
  // one-second deadline ends it with -1.
  const TCase Cases[] = {
      {"SBQuit", [&] { Window->SBQuit->click(); }, 0},
      {"menu Ukončit", [&] { Window->PUMenuTrayQuit->trigger(); }, 0},
      {"quit message", [&] { Window->InstanceCommand(INSTANCE_QUIT, INSTANCE_QUIT); }, 0},
      {"mixed pair", [&] { Window->InstanceCommand(INSTANCE_QUIT, INSTANCE_SHOW); }, -1},
  };
  // Quitting ends only the loop and leaves the window object alive, which is why the next case can
  // use the same window.
  for (const TCase& Case : Cases) {
    SCOPED_TRACE(Case.Name);
    EXPECT_EQ(ExecWith(Case.Action), Case.ExitCode);
  }
}
