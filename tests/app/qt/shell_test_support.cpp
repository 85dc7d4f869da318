/*
 * Drives Qt's event loop from test code and records Qt's warnings for tests to read. The two
 * waiting functions pump events in short slices on the calling thread, while ExecWith enters the
 * real application loop and reports its exit code. The warning capture works through file-level
 * state: its constructor empties the list and installs the handler, and its destructor puts the
 * earlier handler back.
 */
#include "shell_test_support.h"

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <QApplication>
#include <QCoreApplication>
#include <QTimer>
#include <QElapsedTimer>
#include <QThread>
#include <cstdlib>
#include <cstring>
#include <mutex>

bool ProcessEventsUntil(const std::function<bool()>& ACondition, std::chrono::milliseconds ATimeout) {
  QElapsedTimer Timer;
  Timer.start();
  // The condition is tested before the clock, so one that already holds answers true without
  // running a single event.
  while (!ACondition()) {
    if (Timer.elapsed() > ATimeout.count()) return false;
    QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    QThread::msleep(5);
  }
  return true;
}

void ProcessEventsFor(std::chrono::milliseconds ADuration) {
  QElapsedTimer Timer;
  Timer.start();
  while (Timer.elapsed() < ADuration.count()) {
    QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    QThread::msleep(5);
  }
}

bool LeaveStaleSocket(const std::string& APath) {
  const int Socket = socket(AF_UNIX, SOCK_STREAM, 0);
  sockaddr_un Address{};
  Address.sun_family = AF_UNIX;
  std::strncpy(Address.sun_path, APath.c_str(), sizeof Address.sun_path - 1);
  const bool Bound = bind(Socket, reinterpret_cast<sockaddr*>(&Address), sizeof Address) == 0;
  // Closing does not unlink the path, so the socket file remains with no listener.
  close(Socket);
  return Bound;
}

namespace {
std::mutex CapturedMutex;
QStringList Captured;
QtMessageHandler PreviousHandler = nullptr;

void CaptureMessage(QtMsgType AType, const QMessageLogContext& AContext, const QString& AMessage) {
  if (AType == QtWarningMsg) {
    // Qt calls the handler on whichever thread logs, hence the lock.
    const std::lock_guard Lock(CapturedMutex);
    Captured << AMessage;
  }
  if (PreviousHandler) PreviousHandler(AType, AContext, AMessage);
}
}  // namespace

TWarningCapture::TWarningCapture() {
  Captured.clear();
  PreviousHandler = qInstallMessageHandler(CaptureMessage);
}

TWarningCapture::~TWarningCapture() { qInstallMessageHandler(PreviousHandler); }

QStringList TWarningCapture::Messages() const {
  const std::lock_guard Lock(CapturedMutex);
  return Captured;
}

int ExecWith(const std::function<void()>& AAction) {
  QTimer Action, Deadline;
  Action.setSingleShot(true);
  Deadline.setSingleShot(true);
  QObject::connect(&Action, &QTimer::timeout, AAction);
  QObject::connect(&Deadline, &QTimer::timeout, [] { QCoreApplication::exit(-1); });
  // A zero timer fires only once exec() runs, so a quit made by the action finds a loop to end.
  Action.start(0);
  Deadline.start(1000);
  return QApplication::exec();
}
