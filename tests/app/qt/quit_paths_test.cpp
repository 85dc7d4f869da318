// Every way of ending the program ends it, whatever the window is doing at the time.
#include <QAction>
#include <QApplication>
#include <QSessionManager>
#include <QSystemTrayIcon>
#include <QTcpServer>
#include <QTimer>
#include <QToolButton>
#include <functional>

#include "app/qt/instance_channel_qt.h"
#include "main_window_fixture.h"

using namespace std::chrono_literals;

namespace {

// What the desktop session says when it ends. The program never looks at the session
// manager it is handed (the toolkit makes one only for a real session), so a stand-in
// address is enough to carry the signal.
void EndDesktopSession() {
  alignas(QSessionManager) static unsigned char StandIn[sizeof(QSessionManager)];
  emit qApp->commitDataRequest(*reinterpret_cast<QSessionManager*>(StandIn));
}

struct TQuitPath {
  const char* Name;
  std::function<void(TZIVAZUApp&)> Quit;
};

const TQuitPath QuitPaths[] = {
    {"button Ukončit", [](TZIVAZUApp& AWindow) { AWindow.SBQuit->click(); }},
    {"tray menu Ukončit", [](TZIVAZUApp& AWindow) { AWindow.PUMenuTrayQuit->trigger(); }},
    {"quit message", [](TZIVAZUApp& AWindow) { AWindow.InstanceCommand(INSTANCE_QUIT, INSTANCE_QUIT); }},
    {"end of the desktop session", [](TZIVAZUApp&) { EndDesktopSession(); }},
};

}  // namespace

class QuitPathsTest : public MainWindowTest {
 protected:
  enum class TState { VisibleAfterAFailedStart, ShownFromTheTray, Hidden };

  // A window in AState, its server on a free local port (or on a taken one).
  std::unique_ptr<TZIVAZUApp> WindowIn(TState AState) {
    if (AState == TState::VisibleAfterAFailedStart) {
      WriteServerSettings("Port=" + std::to_string(Taken.serverPort()) + "\nIP=127.0.0.1\n");
      auto Window = StartWindow();
      EXPECT_TRUE(Window->isVisible() && !Window->GetServerActive());
      return Window;
    }
    WriteServerSettings("Port=0\nIP=127.0.0.1\n");
    auto Window = StartWindow();
    EXPECT_TRUE(ProcessEventsUntil([&] { return !Window->isVisible(); })) << "a good start hides the window";
    if (AState == TState::ShownFromTheTray) {
      Window->ControlDblClick(Window->TrayIcon);
      EXPECT_TRUE(Window->isVisible());
    }
    return Window;
  }

  void SetUp() override { ASSERT_TRUE(Taken.listen(QHostAddress::LocalHost, 0)); }

  QTcpServer Taken;
};

TEST_F(QuitPathsTest, EveryQuitEndsTheProgramFromEveryWindowState) {
  const std::pair<TState, const char*> States[] = {
      {TState::VisibleAfterAFailedStart, "visible after a failed start"},
      {TState::ShownFromTheTray, "shown from the tray"},
      {TState::Hidden, "hidden in the tray"},
  };
  for (const auto& [State, StateName] : States) {
    for (const TQuitPath& Path : QuitPaths) {
      SCOPED_TRACE(std::string(Path.Name) + ", window " + StateName);
      const auto Window = WindowIn(State);
      const bool WasVisible = Window->isVisible(), HadTrayIcon = Window->TrayIconVisible();
      EXPECT_EQ(ExecWith([&] { Path.Quit(*Window); }), 0);
      // Quitting does not hide into the tray on its way: where a tray exists, the icon
      // made visible by hiding would keep the toolkit from ending the program.
      EXPECT_EQ(Window->isVisible(), WasVisible);
      EXPECT_EQ(Window->TrayIconVisible(), HadTrayIcon);
    }
  }
}
