#include "app/qt/instance_channel_qt.h"

#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <QByteArray>
#include <QLocalServer>
#include <QLocalSocket>
#include <QTimer>
#include <cstdlib>
#include <cstring>
#include <utility>

namespace {

constexpr int MessageSize = 12;
// A peer that neither completes its message nor hangs up is dropped after this time.
constexpr int MessageTimeoutMs = 3000;

class TSocketHandle {
 public:
  explicit TSocketHandle(int AHandle) : FHandle(AHandle) {}
  ~TSocketHandle() {
    if (FHandle >= 0) close(FHandle);
  }
  TSocketHandle(TSocketHandle&& AOther) noexcept : FHandle(std::exchange(AOther.FHandle, -1)) {}
  TSocketHandle& operator=(TSocketHandle&&) = delete;
  int Get() const { return FHandle; }

 private:
  int FHandle;
};

// Only a socket of this user counts: in the shared /tmp anyone could have made the file.
bool IsOwnSocket(const std::string& APath) {
  struct stat Info {};
  return lstat(APath.c_str(), &Info) == 0 && S_ISSOCK(Info.st_mode) && Info.st_uid == geteuid();
}

}  // namespace

bool IsOwnFile(const std::string& APath) {
  struct stat Info {};
  return lstat(APath.c_str(), &Info) == 0 && Info.st_uid == geteuid();
}

namespace {

// A connected socket, or an invalid handle when no copy answers on APath.
TSocketHandle ConnectToInstance(const std::string& APath) {
  sockaddr_un Address{};
  if (APath.size() >= sizeof Address.sun_path || !IsOwnSocket(APath)) return TSocketHandle(-1);
  Address.sun_family = AF_UNIX;
  std::memcpy(Address.sun_path, APath.c_str(), APath.size() + 1);
  TSocketHandle Socket(socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
  if (Socket.Get() < 0 || connect(Socket.Get(), reinterpret_cast<sockaddr*>(&Address), sizeof Address) != 0)
    return TSocketHandle(-1);
  return Socket;
}

void PutLittleEndian(unsigned char* ATarget, uint32_t AValue) {
  for (int I = 0; I < 4; ++I) ATarget[I] = static_cast<unsigned char>(AValue >> (8 * I));
}

uint32_t GetLittleEndian(const char* ASource) {
  uint32_t Value = 0;
  for (int I = 3; I >= 0; --I) Value = (Value << 8) | static_cast<unsigned char>(ASource[I]);
  return Value;
}

}  // namespace

std::string InstanceSocketPath() {
  // A relative runtime folder would put the socket into the current folder, where a copy
  // started from elsewhere never finds it; like an unset one, it does not count.
  const char* RuntimeDir = std::getenv("XDG_RUNTIME_DIR");
  if (RuntimeDir && *RuntimeDir == '/') return std::string(RuntimeDir) + "/TZIVAZUApp";
  return "/tmp/TZIVAZUApp-" + std::to_string(geteuid());
}

bool PostInstanceCommand(const std::string& APath, uint32_t AParam1, uint32_t AParam2) {
  const TSocketHandle Socket = ConnectToInstance(APath);
  if (Socket.Get() < 0) return false;
  unsigned char Message[MessageSize];
  PutLittleEndian(Message, WM_INSTANCE_COMMAND);
  PutLittleEndian(Message + 4, AParam1);
  PutLittleEndian(Message + 8, AParam2);
  // Posting does not wait for the message to be handled and its outcome is not checked.
  [[maybe_unused]] const ssize_t Sent = send(Socket.Get(), Message, sizeof Message, MSG_NOSIGNAL);
  return true;
}

TInstanceListener::TInstanceListener(QObject* AParent) : QObject(AParent), FServer(new QLocalServer(this)) {
  FServer->setSocketOptions(QLocalServer::UserAccessOption);
  connect(FServer, &QLocalServer::newConnection, this, &TInstanceListener::Accept);
}

bool TInstanceListener::Listen(const std::string& APath) {
  const QString Path = QString::fromStdString(APath);
  struct stat Info {};
  if (lstat(APath.c_str(), &Info) == 0) {
    // Removed only when nobody answers: a running copy keeps its socket.
    if (ConnectToInstance(APath).Get() >= 0) return false;
    QLocalServer::removeServer(Path);
  }
  return FServer->listen(Path);
}

void TInstanceListener::Accept() {
  while (QLocalSocket* Socket = FServer->nextPendingConnection()) {
    connect(Socket, &QLocalSocket::disconnected, this, [this, Socket] { Read(Socket); });
    connect(Socket, &QLocalSocket::readyRead, Socket, [Socket] {
      // One byte more than a message is enough to know it is not one.
      if (Socket->bytesAvailable() > MessageSize) Socket->abort();
    });
    QTimer::singleShot(MessageTimeoutMs, Socket, [Socket] { Socket->abort(); });
  }
}

// Runs once the peer has hung up, so the whole message is known and its size is exact.
void TInstanceListener::Read(QLocalSocket* ASocket) {
  const QByteArray Message = ASocket->readAll();
  ASocket->deleteLater();
  if (Message.size() != MessageSize || GetLittleEndian(Message.constData()) != WM_INSTANCE_COMMAND) return;
  emit CommandReceived(GetLittleEndian(Message.constData() + 4), GetLittleEndian(Message.constData() + 8));
}
