// The desktop program as a process: handing over to a running copy, and taking over the
// socket a crashed copy left behind.
#include <gtest/gtest.h>

#include <QProcess>
#include <filesystem>
#include <vector>

#include "app/instance_channel.h"
#include "shell_test_support.h"
#include "test_support.h"

namespace fs = std::filesystem;
using namespace std::chrono_literals;

namespace {

// Gives the program a private runtime and configuration folder, so that it cannot meet a copy the
// user is running. Runtime is declared before SocketPath because the path is built from it, and is
// destroyed last, after the process.
class DesktopProgram : public testing::Test {
 protected:
  DesktopProgram() : SocketPath((Runtime.Path() / "TZIVAZUApp").string()) {
    // A runtime directory under XDG rules is open to its owner alone.
    fs::permissions(Runtime.Path(), fs::perms::owner_all);
    QProcessEnvironment Environment = QProcessEnvironment::systemEnvironment();
    Environment.insert("XDG_RUNTIME_DIR", QString::fromStdString(Runtime.Path().string()));
    Environment.insert("XDG_CONFIG_HOME", QString::fromStdString((Runtime.Path() / "config").string()));
    // Qt's offscreen platform needs no display.
    Environment.insert("QT_QPA_PLATFORM", "offscreen");
    Program.setProcessEnvironment(Environment);
  }
  ~DesktopProgram() override {
    // A failed assertion leaves a test early, with the program perhaps still running.
    if (Program.state() != QProcess::NotRunning) {
      Program.kill();
      Program.waitForFinished(3000);
    }
  }

  // Keeps this process's events going while it waits; a blocking wait would leave a listener
  // living in the test unable to take the program's message.
  bool Finished(std::chrono::milliseconds ATimeout) {
    return ProcessEventsUntil([&] { return Program.state() == QProcess::NotRunning; }, ATimeout);
  }

  TTempDir Runtime;
  const std::string SocketPath;
  QProcess Program;
};

}  // namespace

// The test itself plays the running copy by listening on the socket first.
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
  // The program may end before its message has been handled here, so events are processed until it
  // arrives.
  ASSERT_TRUE(ProcessEventsUntil([&] { return !Received.empty(); }));
  EXPECT_EQ(Received.front(), std::make_pair(quint32(INSTANCE_SHOW), quint32(INSTANCE_SHOW)));
}

TEST_F(DesktopProgram, RunsOverALeftBehindSocketAndEndsOnTheQuitMessage) {
  // A copy of the executable in a folder of its own, with settings for a free local port.
  const TTempDir AppFolder;
  const fs::path Copy = AppFolder.Path() / "zivazu";
  fs::copy_file(ZIVAZU_BIN_DIR "/zivazu", Copy);
  AppFolder.Write("zivazu.ini", "[Server]\nPort=0\nIP=127.0.0.1\n");

  // The socket file exists but nobody listens on it, so the program must start normally and not
  // try to hand over.
  ASSERT_TRUE(LeaveStaleSocket(SocketPath));

  Program.start(QString::fromStdString(Copy.string()), {});
  // A message with codes that mean nothing tells when the copy listens.
  ASSERT_TRUE(ProcessEventsUntil([&] { return PostInstanceCommand(SocketPath, 0, 0); }, 10s))
      << Program.readAllStandardError().toStdString();
  // The probing message must not have ended the program.
  EXPECT_EQ(Program.state(), QProcess::Running);

  ASSERT_TRUE(PostInstanceCommand(SocketPath, INSTANCE_QUIT, INSTANCE_QUIT));
  ASSERT_TRUE(Finished(10s));
  EXPECT_EQ(Program.exitStatus(), QProcess::NormalExit);
  EXPECT_EQ(Program.exitCode(), 0);
  EXPECT_FALSE(fs::exists(SocketPath)) << "the copy removes its socket when it ends";
}
