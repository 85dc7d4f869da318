/*
 * Runs the channel between program copies over a real local socket in a temporary folder. A test
 * makes Listener listen, posts a command or sends raw bytes, and then runs the event loop until
 * the CommandReceived signal has filled Received. Nothing arrives without that loop, so each check
 * of Received comes after ProcessEventsUntil. The remaining tests cover where the socket lies, who
 * may use it, and what happens when its path is already taken.
 */
#include "app/qt/instance_channel_qt.h"

#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <optional>
#include <utility>
#include <vector>

#include "shell_test_support.h"
#include "test_support.h"

namespace fs = std::filesystem;
using namespace std::chrono_literals;

namespace {

using TCommand = std::pair<quint32, quint32>;

// A client that sends any bytes, to feed the listener what a well-behaved copy never sends.
void SendRaw(const std::string& APath, const std::vector<unsigned char>& ABytes) {
  const int Socket = socket(AF_UNIX, SOCK_STREAM, 0);
  sockaddr_un Address{};
  Address.sun_family = AF_UNIX;
  // The address starts zeroed and at most size - 1 bytes are copied, so the path stays terminated;
  // a longer path would be cut short.
  std::strncpy(Address.sun_path, APath.c_str(), sizeof Address.sun_path - 1);
  ASSERT_EQ(connect(Socket, reinterpret_cast<sockaddr*>(&Address), sizeof Address), 0);
  // MSG_NOSIGNAL turns a connection closed by the listener into a failed send; otherwise SIGPIPE
  // would end the whole test run.
  ASSERT_EQ(send(Socket, ABytes.data(), ABytes.size(), MSG_NOSIGNAL), ssize_t(ABytes.size()));
  close(Socket);
}

// Packs three 32-bit values, lowest byte first, into 12 bytes whatever the machine's own byte
// order. The number 2401 (0x0961), for example, becomes 61 09 00 00.
std::vector<unsigned char> Message(uint32_t ANumber, uint32_t AParam1, uint32_t AParam2) {
  std::vector<unsigned char> Bytes;
  for (const uint32_t Value : {ANumber, AParam1, AParam2})
    for (int I = 0; I < 4; ++I) Bytes.push_back(static_cast<unsigned char>(Value >> (8 * I)));
  return Bytes;
}

class InstanceChannel : public testing::Test {
 protected:
  // Only the signal is connected here. Each test calls Listen itself, since some need the path
  // free, stale or occupied first.
  InstanceChannel() : Path((Dir.Path() / "TZIVAZUApp").string()) {
    QObject::connect(&Listener, &TInstanceListener::CommandReceived,
                     [this](quint32 AParam1, quint32 AParam2) { Received.emplace_back(AParam1, AParam2); });
  }

  TTempDir Dir;
  const std::string Path;
  TInstanceListener Listener;
  std::vector<TCommand> Received;
};

}  // namespace

TEST(InstanceSocketPath, LiesInTheRuntimeFolderElseInTmpPerUser) {
  {
    const TEnvironmentVariable Runtime("XDG_RUNTIME_DIR", "/run/user/1234");
    EXPECT_EQ(InstanceSocketPath(), "/run/user/1234/TZIVAZUApp");
  }
  const std::string PerUser = "/tmp/TZIVAZUApp-" + std::to_string(geteuid());
  // Unset, empty and relative values all lead to the same per-user path in /tmp; only an absolute
  // folder is used.
  for (const std::optional<std::string>& Runtime :
       {std::optional<std::string>(), std::optional<std::string>(""), std::optional<std::string>("run/user")}) {
    SCOPED_TRACE(Runtime.value_or("(unset)"));
    const TEnvironmentVariable Unset("XDG_RUNTIME_DIR", Runtime);
    EXPECT_EQ(InstanceSocketPath(), PerUser);
  }
}

TEST_F(InstanceChannel, DeliversPostedCommandsInOrder) {
  ASSERT_TRUE(Listener.Listen(Path));
  EXPECT_TRUE(PostInstanceCommand(Path, INSTANCE_SHOW, INSTANCE_SHOW));
  // The first command is awaited before the second is posted, so the order does not depend on how
  // two connections are served.
  ASSERT_TRUE(ProcessEventsUntil([&] { return Received.size() == 1; }));
  EXPECT_TRUE(PostInstanceCommand(Path, INSTANCE_SHOW, INSTANCE_QUIT));
  ASSERT_TRUE(ProcessEventsUntil([&] { return Received.size() == 2; }));
  EXPECT_EQ(Received, (std::vector<TCommand>{{INSTANCE_SHOW, INSTANCE_SHOW}, {INSTANCE_SHOW, INSTANCE_QUIT}}));
}

TEST_F(InstanceChannel, DropsMessagesOfAnotherSizeOrNumber) {
  ASSERT_TRUE(Listener.Listen(Path));
  std::vector<unsigned char> Longer = Message(WM_INSTANCE_COMMAND, INSTANCE_QUIT, INSTANCE_QUIT);
  Longer.push_back(0);
  const std::vector<unsigned char> Shorter(Longer.begin(), Longer.begin() + 8);
  // The first 12 bytes of the 13-byte case are a complete quit command, so reading just 12 bytes
  // and ignoring the rest would wrongly deliver it. In the big-endian case 0x0960 is 2400, but
  // read lowest byte first it becomes 0x60090000 and matches no known number.
  const std::vector<std::pair<const char*, std::vector<unsigned char>>> Bad = {
      {"13 bytes", Longer},
      {"8 bytes", Shorter},
      {"empty", {}},
      {"another message number", Message(2401, INSTANCE_QUIT, INSTANCE_QUIT)},
      {"big-endian", {0, 0, 0x09, 0x60, 0, 0, 0xD4, 0x31, 0, 0, 0xD4, 0x31}},
  };
  for (const auto& [Name, Bytes] : Bad) {
    SCOPED_TRACE(Name);
    SendRaw(Path, Bytes);
  }
  // A good message after the bad ones shows they were all looked at, and only it came through.
  SendRaw(Path, Message(WM_INSTANCE_COMMAND, 7, 8));
  ASSERT_TRUE(ProcessEventsUntil([&] { return !Received.empty(); }));
  // The wait above ends at the first command, so a dropped message that slipped through late still
  // gets 200 ms to show up.
  ProcessEventsFor(200ms);
  EXPECT_EQ(Received, (std::vector<TCommand>{{7, 8}}));
}

TEST_F(InstanceChannel, NothingAnswersWithoutARunningCopy) {
  EXPECT_FALSE(PostInstanceCommand(Path, INSTANCE_SHOW, INSTANCE_SHOW));
  // An existing file at the path is not enough: the post must fail when nothing there accepts a
  // connection.
  Dir.Write("TZIVAZUApp", "a plain file, not a socket");
  EXPECT_FALSE(PostInstanceCommand(Path, INSTANCE_SHOW, INSTANCE_SHOW));
}

TEST_F(InstanceChannel, TakesOverTheSocketOfACrashedCopy) {
  ASSERT_TRUE(LeaveStaleSocket(Path));
  ASSERT_TRUE(fs::is_socket(Path));
  EXPECT_FALSE(PostInstanceCommand(Path, INSTANCE_SHOW, INSTANCE_SHOW)) << "a dead socket is no running copy";
  ASSERT_TRUE(Listener.Listen(Path));
  EXPECT_TRUE(PostInstanceCommand(Path, INSTANCE_SHOW, INSTANCE_SHOW));
  EXPECT_TRUE(ProcessEventsUntil([&] { return Received.size() == 1; }));
}

TEST_F(InstanceChannel, LeavesTheSocketOfARunningCopyAlone) {
  ASSERT_TRUE(Listener.Listen(Path));
  TInstanceListener Second;
  // The failed Listen must also leave the socket file in place, or the post below would no longer
  // reach the first copy.
  EXPECT_FALSE(Second.Listen(Path));
  EXPECT_TRUE(PostInstanceCommand(Path, INSTANCE_QUIT, INSTANCE_QUIT));
  EXPECT_TRUE(ProcessEventsUntil([&] { return Received.size() == 1; })) << "the first copy still listens";
}

TEST_F(InstanceChannel, TheSocketIsForThisUserOnly) {
  ASSERT_TRUE(Listener.Listen(Path));
  // Only the group and other bits are tested; the owner's bits are left open.
  const fs::perms Permissions = fs::status(Path).permissions();
  EXPECT_EQ(Permissions & (fs::perms::group_all | fs::perms::others_all), fs::perms::none);
}
