// The channel through which a second start hands over to the running copy: a local socket
// reachable only by the same user. A message is 12 bytes, three little-endian 32-bit
// numbers: the message number 2400, then the two parameters.
#pragma once

#include <QObject>
#include <cstdint>
#include <string>

#include "app/shell/instance_command.h"

class QLocalServer;
class QLocalSocket;

// $XDG_RUNTIME_DIR/TZIVAZUApp, or /tmp/TZIVAZUApp-<uid> where XDG_RUNTIME_DIR is not set
// or not an absolute path.
std::string InstanceSocketPath();

// Whether the file at APath exists and belongs to this user: in the shared /tmp another
// user could have made it.
bool IsOwnFile(const std::string& APath);

// Hands one message to the copy listening on APath without waiting for it to be handled.
// False when no copy answers there: no socket, a socket file left behind by a crashed
// copy, or a file that is not a socket of this user. Needs no application object.
bool PostInstanceCommand(const std::string& APath, uint32_t AParam1, uint32_t AParam2);

// The running copy's end: reports every well-formed message as CommandReceived. Anything
// else (another size, another message number) is dropped.
class TInstanceListener : public QObject {
  Q_OBJECT

 public:
  explicit TInstanceListener(QObject* AParent = nullptr);

  // Listens on APath, taking over a socket file that no copy answers on. False when
  // another copy answers there or the socket cannot be made.
  bool Listen(const std::string& APath);

 signals:
  void CommandReceived(quint32 AParam1, quint32 AParam2);

 private:
  void Accept();
  void Read(QLocalSocket* ASocket);

  QLocalServer* FServer;
};
