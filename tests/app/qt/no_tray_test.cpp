// A desktop without a tray: the window never hides where nothing could bring it back, and
// the tray takes over once one appears.
#include <QSystemTrayIcon>
#include <QToolButton>

#include "app/qt/instance_channel_qt.h"
#include "main_window_fixture.h"

using namespace std::chrono_literals;

TEST_F(MainWindowTest, WithoutATrayTheWindowStaysOnTheTaskBarUntilATrayAppears) {
  TrayPresent = false;
  WriteServerSettings("Port=0\nIP=127.0.0.1\n");
  const auto Window = StartWindow();
  ProcessEventsFor(100ms);
  ASSERT_TRUE(Window->GetServerActive());
  EXPECT_TRUE(Window->isVisible() && Window->isMinimized()) << "a good start minimises instead of hiding";

  for (const char* Way : {"SBHide", "close button"}) {
    SCOPED_TRACE(Way);
    Window->InstanceCommand(INSTANCE_SHOW, INSTANCE_SHOW);
    EXPECT_TRUE(Window->isVisible() && !Window->isMinimized()) << "a second start brings a minimised window back";
    if (std::string(Way) == "SBHide")
      Window->SBHide->click();
    else
      Window->close();
    EXPECT_TRUE(Window->isVisible() && Window->isMinimized());
    EXPECT_TRUE(Window->GetServerActive());
  }

  // The desktop's panel comes up later: the window goes into its tray.
  TrayPresent = true;
  EXPECT_TRUE(ProcessEventsUntil([&] { return !Window->isVisible(); }, 5s));
  EXPECT_TRUE(Window->TrayIconVisible());
  EXPECT_TRUE(Window->TrayIcon->isVisible());
  EXPECT_EQ(Window->TrayPictureIndex(), 1);
}

TEST_F(MainWindowTest, AShownWindowStaysWhenATrayAppears) {
  TrayPresent = false;
  WriteServerSettings("Port=0\nIP=127.0.0.1\n");
  const auto Window = StartWindow();
  ProcessEventsFor(100ms);
  Window->ShowMainWindow();
  TrayPresent = true;
  EXPECT_TRUE(ProcessEventsUntil([&] { return Window->TrayIcon->isVisible(); }, 5s));
  EXPECT_TRUE(Window->isVisible() && !Window->isMinimized()) << "only a window the user sent away goes into the tray";
}
