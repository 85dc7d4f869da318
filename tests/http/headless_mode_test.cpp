// The headless executable: started from a copy with its own settings file, as the outside
// checks start it.
#include <arpa/inet.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <filesystem>
#include <system_error>
#include <thread>

#include "test_support.h"


namespace {

namespace fs = std::filesystem;

// A copy of the executable in a folder of its own, started with "--headless".
class THeadlessProcess {
 public:
  THeadlessProcess(const TTempDir& AFolder, const std::string& ASettings) {
    int Out[2], Err[2];
    if (pipe2(Out, O_CLOEXEC) != 0 || pipe2(Err, O_CLOEXEC) != 0) throw std::runtime_error("pipe failed");
    FOut = Out[0];
    FErr = Err[0];
    try {
      FPid = StartHeadlessCopy(AFolder, ASettings, Out[1], Err[1]);
    } catch (...) {
      close(Out[1]);
      close(Err[1]);
      throw;
    }
    close(Out[1]);
    close(Err[1]);
  }

  ~THeadlessProcess() {
    if (FPid > 0) {
      kill(FPid, SIGKILL);
      waitpid(FPid, nullptr, 0);
    }
    close(FOut);
    close(FErr);
  }

  // The first line on standard output, without its line break ("" when none came in time).
  std::string FirstLine() {
    std::string Line;
    char Char;
    pollfd Poll{FOut, POLLIN, 0};
    while (poll(&Poll, 1, 10000) > 0 && read(FOut, &Char, 1) == 1 && Char != '\n') Line += Char;
    return Line;
  }

  std::string ErrorOutput() {
    std::string Text;
    char Buffer[4096];
    ssize_t Count;
    while ((Count = read(FErr, Buffer, sizeof Buffer)) > 0) Text.append(Buffer, static_cast<size_t>(Count));
    return Text;
  }

  // The exit code, or -1 when the process did not end normally within ten seconds.
  int WaitForExit() {
    for (int Attempt = 0; Attempt < 1000; ++Attempt) {
      int Status = 0;
      if (waitpid(FPid, &Status, WNOHANG) == FPid) {
        FPid = -1;
        return WIFEXITED(Status) ? WEXITSTATUS(Status) : -1;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return -1;
  }

  pid_t Pid() const { return FPid; }

 private:
  pid_t FPid = -1;
  int FOut = -1, FErr = -1;
};

TEST(HeadlessMode, ServesUntilSigtermThenExitsZero) {
  TTempDir Folder;
  Folder.Write("web/index.htm", "headless index");
  THeadlessProcess Process(Folder, "[Server]\r\nPort=0\r\nIP=127.0.0.1\r\nWWWRootDir=" + Folder.Dir() + "web\r\n");
  const std::string Line = Process.FirstLine();
  const std::string Prefix = "http://127.0.0.1:";
  ASSERT_EQ(Line.rfind(Prefix, 0), 0u) << Line << Process.ErrorOutput();
  const int Port = std::stoi(Line.substr(Prefix.size()));
  ASSERT_GT(Port, 0);

  THttpReply Reply = HttpGet(static_cast<uint16_t>(Port), "/");
  EXPECT_EQ(Reply.Body, "headless index");
  EXPECT_FALSE(Reply.Headers["server"].empty());

  kill(Process.Pid(), SIGTERM);
  EXPECT_EQ(Process.WaitForExit(), 0);
}

TEST(HeadlessMode, ATakenPortWritesTheErrorAndExitsOne) {
  const int Taken = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in Address{};
  Address.sin_family = AF_INET;
  Address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t Length = sizeof Address;
  ASSERT_EQ(bind(Taken, reinterpret_cast<sockaddr*>(&Address), sizeof Address), 0);
  ASSERT_EQ(listen(Taken, 1), 0);
  getsockname(Taken, reinterpret_cast<sockaddr*>(&Address), &Length);

  TTempDir Folder;
  THeadlessProcess Process(Folder,
                           "[Server]\r\nPort=" + std::to_string(ntohs(Address.sin_port)) + "\r\nIP=127.0.0.1\r\n");
  EXPECT_EQ(Process.WaitForExit(), 1);
  EXPECT_EQ(Process.FirstLine(), "");
  // The address and port, then why in plain words, then the system's own words.
  const std::string Error = Process.ErrorOutput();
  EXPECT_EQ(Error, "Cannot start the server on 127.0.0.1:" + std::to_string(ntohs(Address.sin_port)) +
                       ": the port is in use by another program (" + std::system_category().message(EADDRINUSE) +
                       ")\n");
  close(Taken);
}

}  // namespace
