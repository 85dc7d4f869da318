// The desktop program as a process: handing over to a running copy, one copy of two
// started together, taking over the socket a crashed copy left behind, and ending.
#include <gtest/gtest.h>
#include <signal.h>

#include <QProcess>
#include <QStandardPaths>
#include <QTcpServer>
#include <QThread>
#include <filesystem>
#include <functional>
#include <vector>

#include "app/qt/instance_channel_qt.h"
#include "shell_test_support.h"
#include "test_support.h"

namespace fs = std::filesystem;
using namespace std::chrono_literals;

namespace {

class DesktopProgram : public testing::Test {
 protected:
  DesktopProgram() : SocketPath((Runtime.Path() / "TZIVAZUApp").string()) {
    fs::permissions(Runtime.Path(), fs::perms::owner_all);
    Environment = QProcessEnvironment::systemEnvironment();
    Environment.insert("XDG_RUNTIME_DIR", QString::fromStdString(Runtime.Path().string()));
    Environment.insert("XDG_CONFIG_HOME", QString::fromStdString((Runtime.Path() / "config").string()));
    Environment.insert("QT_QPA_PLATFORM", "offscreen");
    Program.setProcessEnvironment(Environment);
  }

  // A copy of the executable in a folder of its own, with settings for a free local port.
  QString CopyOfTheProgram(const std::string& ASettings = "[Server]\nPort=0\nIP=127.0.0.1\n") {
    const fs::path Copy = AppFolder.Path() / "zivazu";
    if (!fs::exists(Copy)) fs::copy_file(ZIVAZU_BIN_DIR "/zivazu", Copy);
    AppFolder.Write("zivazu.ini", ASettings);
    return QString::fromStdString(Copy.string());
  }

  // Whether the copy listening on the socket answers within ten seconds.
  bool Answers() {
    return ProcessEventsUntil([&] { return PostInstanceCommand(SocketPath, 0, 0); }, 10s);
  }
  ~DesktopProgram() override {
    if (Program.state() != QProcess::NotRunning) {
      Program.kill();
      Program.waitForFinished(3000);
    }
  }

  bool Finished(std::chrono::milliseconds ATimeout) {
    return ProcessEventsUntil([&] { return Program.state() == QProcess::NotRunning; }, ATimeout);
  }

  TTempDir Runtime;
  TTempDir AppFolder;
  const std::string SocketPath;
  QProcessEnvironment Environment;
  QProcess Program;
};

}  // namespace

TEST_F(DesktopProgram, ASecondStartHandsOverAndEnds) {
  TInstanceListener FirstCopy;
  std::vector<std::pair<quint32, quint32>> Received;
  QObject::connect(&FirstCopy, &TInstanceListener::CommandReceived,
                   [&](quint32 AParam1, quint32 AParam2) { Received.emplace_back(AParam1, AParam2); });
  ASSERT_TRUE(FirstCopy.Listen(SocketPath));

  Program.start(ZIVAZU_BIN_DIR "/zivazu", {});
  ASSERT_TRUE(Finished(10s));
  EXPECT_EQ(Program.exitStatus(), QProcess::NormalExit);
  EXPECT_EQ(Program.exitCode(), 0);
  ASSERT_TRUE(ProcessEventsUntil([&] { return !Received.empty(); }));
  EXPECT_EQ(Received.front(), std::make_pair(quint32(INSTANCE_SHOW), quint32(INSTANCE_SHOW)));
}

TEST_F(DesktopProgram, RunsOverALeftBehindSocketAndEndsOnTheQuitMessageOrAStopSignal) {
  const QString Copy = CopyOfTheProgram();
  const std::pair<const char*, std::function<void()>> Ends[] = {
      {"quit message", [&] { ASSERT_TRUE(PostInstanceCommand(SocketPath, INSTANCE_QUIT, INSTANCE_QUIT)); }},
      {"SIGTERM", [&] { kill(static_cast<pid_t>(Program.processId()), SIGTERM); }},
      {"SIGHUP", [&] { kill(static_cast<pid_t>(Program.processId()), SIGHUP); }},
  };
  for (const auto& [Name, End] : Ends) {
    SCOPED_TRACE(Name);
    ASSERT_TRUE(LeaveStaleSocket(SocketPath));
    Program.start(Copy, {});
    // A message with codes that mean nothing tells when the copy listens.
    ASSERT_TRUE(Answers()) << Program.readAllStandardError().toStdString();
    EXPECT_EQ(Program.state(), QProcess::Running);

    End();
    ASSERT_TRUE(Finished(10s));
    EXPECT_EQ(Program.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(Program.exitCode(), 0);
    EXPECT_FALSE(fs::exists(SocketPath)) << "the copy removes its socket when it ends";
  }
}

TEST_F(DesktopProgram, TenPairsStartedTogetherLeaveOneCopyEachTime) {
  const QString Copy = CopyOfTheProgram();
  for (int Pair = 1; Pair <= 10; ++Pair) {
    SCOPED_TRACE("pair " + std::to_string(Pair));
    QProcess First, Second;
    First.setProcessEnvironment(Environment);
    Second.setProcessEnvironment(Environment);
    First.start(Copy, {});
    Second.start(Copy, {});
    const auto Ended = [](const QProcess& AProcess) { return AProcess.state() == QProcess::NotRunning; };
    ASSERT_TRUE(ProcessEventsUntil([&] { return Ended(First) || Ended(Second); }, 10s)) << "both copies stayed";
    QProcess& Loser = Ended(First) ? First : Second;
    QProcess& Winner = Ended(First) ? Second : First;
    EXPECT_EQ(Loser.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(Loser.exitCode(), 0) << Loser.readAllStandardError().toStdString();

    ASSERT_TRUE(Answers()) << Winner.readAllStandardError().toStdString();
    EXPECT_EQ(Winner.state(), QProcess::Running);
    ASSERT_TRUE(PostInstanceCommand(SocketPath, INSTANCE_QUIT, INSTANCE_QUIT));
    ASSERT_TRUE(ProcessEventsUntil([&] { return Ended(Winner); }, 10s));
    EXPECT_EQ(Winner.exitCode(), 0);
  }
}

TEST_F(DesktopProgram, TheLockAndSocketOfACrashedCopyDoNotStopTheNext) {
  const QString Copy = CopyOfTheProgram();
  Program.start(Copy, {});
  ASSERT_TRUE(Answers());
  Program.kill();  // SIGKILL: the copy leaves its lock file and its socket behind
  ASSERT_TRUE(Finished(10s));
  ASSERT_TRUE(fs::exists(SocketPath + ".lock"));

  Program.start(Copy, {});
  ASSERT_TRUE(Answers()) << "the next start runs";
  EXPECT_EQ(Program.state(), QProcess::Running);
  ASSERT_TRUE(PostInstanceCommand(SocketPath, INSTANCE_QUIT, INSTANCE_QUIT));
  ASSERT_TRUE(Finished(10s));
  EXPECT_FALSE(fs::exists(SocketPath + ".lock")) << "a copy that ends gives its lock up";
}

TEST_F(DesktopProgram, ACopyThatCannotListenEnds) {
  // A runtime folder whose path is too long for a local socket; the lock beside it works.
  const fs::path Deep = Runtime.Path() / std::string(60, 'd') / std::string(60, 'e');
  fs::create_directories(Deep);
  Environment.insert("XDG_RUNTIME_DIR", QString::fromStdString(Deep.string()));
  Program.setProcessEnvironment(Environment);
  Program.start(CopyOfTheProgram(), {});
  ASSERT_TRUE(Finished(10s)) << "a copy nobody can reach keeps running";
  EXPECT_EQ(Program.exitStatus(), QProcess::NormalExit);
  EXPECT_EQ(Program.exitCode(), 1);
  EXPECT_TRUE(Program.readAllStandardError().contains("TZIVAZUApp"));
}

namespace {

// An X server of its own with a tray host on it, for the toolkit's real tray icon.
class TDesktopWithTray {
 public:
  TDesktopWithTray() {
    const QString Xvfb = QStandardPaths::findExecutable("Xvfb"), Trayer = QStandardPaths::findExecutable("trayer");
    if (Xvfb.isEmpty() || Trayer.isEmpty()) return;
    // The server names the display it took on its standard output.
    FServer.start(Xvfb, {"-displayfd", "1", "-screen", "0", "800x600x24", "-nolisten", "tcp"});
    if (!ProcessEventsUntil([&] { return FServer.canReadLine(); }, 10s)) return;
    Display = ":" + QString::fromUtf8(FServer.readLine()).trimmed();
    QProcessEnvironment Environment = QProcessEnvironment::systemEnvironment();
    Environment.insert("DISPLAY", Display);
    FTray.setProcessEnvironment(Environment);
    FTray.start(Trayer, {"--edge", "top", "--align", "right", "--widthtype", "pixel", "--width", "100"});
    // The tray host takes the tray selection right after it starts.
    ProcessEventsFor(1500ms);
    if (FTray.state() != QProcess::Running) Display.clear();
  }

  QString Display;  // empty: no desktop could be made

 private:
  QProcess FServer, FTray;  // ended in reverse order when the object goes
};

}  // namespace

TEST_F(DesktopProgram, WithATrayEveryWindowStateEndsOnTheQuitMessage) {
  const TDesktopWithTray Desktop;
  if (Desktop.Display.isEmpty()) GTEST_SKIP() << "needs Xvfb and trayer (scripts/build installs them)";
  Environment.insert("QT_QPA_PLATFORM", "xcb");
  Environment.insert("DISPLAY", Desktop.Display);
  Program.setProcessEnvironment(Environment);
  QTcpServer Taken;
  ASSERT_TRUE(Taken.listen(QHostAddress::LocalHost, 0));
  const std::string TakenPort = "[Server]\nPort=" + std::to_string(Taken.serverPort()) + "\nIP=127.0.0.1\n";

  struct TCase {
    const char* Name;
    std::string Settings;
    bool ShowFromTheTray;
  };
  const TCase Cases[] = {
      {"visible after a failed start", TakenPort, false},
      {"shown from the tray", "[Server]\nPort=0\nIP=127.0.0.1\n", true},
      {"hidden in the tray", "[Server]\nPort=0\nIP=127.0.0.1\n", false},
  };
  for (const TCase& Case : Cases) {
    SCOPED_TRACE(Case.Name);
    Program.start(CopyOfTheProgram(Case.Settings), {});
    ASSERT_TRUE(Answers()) << Program.readAllStandardError().toStdString();
    ProcessEventsFor(500ms);  // a good start hides the window into the tray meanwhile
    if (Case.ShowFromTheTray) {
      ASSERT_TRUE(PostInstanceCommand(SocketPath, INSTANCE_SHOW, INSTANCE_SHOW));
      ProcessEventsFor(500ms);
    }
    ASSERT_TRUE(PostInstanceCommand(SocketPath, INSTANCE_QUIT, INSTANCE_QUIT));
    ASSERT_TRUE(Finished(5s)) << "the program stayed";
    EXPECT_EQ(Program.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(Program.exitCode(), 0);
  }
}
