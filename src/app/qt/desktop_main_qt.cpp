#include "app/shell/desktop_main.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QLockFile>
#include <QSocketNotifier>
#include <QThread>
#include <cstdlib>
#include <iostream>
#include <memory>
#include <string_view>

#include "app/qt/instance_channel_qt.h"
#include "app/qt/main_window_qt.h"
#include "app/qt/shell_pictures_qt.h"
#include "platform/process/stop_signals.h"
#include "settings/process_environment.h"

namespace {

// How long a second start waits for the first copy, which holds the lock but may still be
// starting, to answer on its socket.
constexpr int HandOverTimeoutMs = 5000;
constexpr int HandOverRetryMs = 20;

bool IsSet(const char* AName) {
  const char* Value = std::getenv(AName);
  return Value && *Value;
}

// Whether the toolkit will find a screen. Without one it would abort the process.
bool DisplayAvailable() {
  const std::string_view Platform = IsSet("QT_QPA_PLATFORM") ? std::getenv("QT_QPA_PLATFORM") : "";
  if (Platform.starts_with("xcb")) return IsSet("DISPLAY");
  if (Platform.starts_with("wayland")) return IsSet("WAYLAND_DISPLAY");
  if (!Platform.empty()) return true;  // offscreen, vnc, a frame buffer: no display server needed
  return IsSet("DISPLAY") || IsSet("WAYLAND_DISPLAY");
}

// The copy holding the lock is asked to show itself. Answers whether this start ends:
// true once that copy was told, or when it is still starting after the wait; false when
// this start took the lock meanwhile, because that copy ended while starting.
bool HandOver(QLockFile& ALock, const std::string& ASocketPath) {
  QElapsedTimer Waited;
  Waited.start();
  while (Waited.elapsed() < HandOverTimeoutMs) {
    if (PostInstanceCommand(ASocketPath, INSTANCE_SHOW, INSTANCE_SHOW)) return true;
    if (ALock.tryLock(0)) return false;
    QThread::msleep(HandOverRetryMs);
  }
  return true;  // the first copy is still starting; it shows its window by itself
}

}  // namespace

int RunDesktop(int& argc, char** argv) {
  InitializeProcessEnvironment();
  if (!DisplayAvailable()) {
    std::cerr << "zivazu: the desktop program needs a display (none is set: DISPLAY, WAYLAND_DISPLAY).\n"
                 "zivazu: to run the server alone, start it with --headless.\n";
    return 1;
  }

  // Deciding which copy runs is one step: taking the lock beside the socket. The lock of a
  // copy that crashed is stale (its process is gone) and is taken over; its age never
  // counts, as the first copy holds the lock for as long as it runs. Then a copy that
  // answers on the socket is asked to show itself, or this copy listens there.
  const std::string SocketPath = InstanceSocketPath();
  const std::string LockPath = SocketPath + ".lock";
  QLockFile Lock(QString::fromStdString(LockPath));
  Lock.setStaleLockTime(0);
  // A lock file of another user proves nothing: then the socket alone decides.
  if (!Lock.tryLock(0) && Lock.error() == QLockFile::LockFailedError && IsOwnFile(LockPath)) {
    if (HandOver(Lock, SocketPath)) return 0;
  } else if (PostInstanceCommand(SocketPath, INSTANCE_SHOW, INSTANCE_SHOW)) {
    return 0;
  }

  // SIGTERM (the session's end, a service manager), SIGINT and SIGHUP end the program
  // as "Ukončit" does, so the server stops and the socket goes.
  const int StopSignals = CatchStopSignals();

  QApplication Application(argc, argv);
  QApplication::setApplicationDisplayName(ApplicationTitle);
  QApplication::setWindowIcon(ProgramIcon());
  // The window hides instead of closing; only a quit request ends the program.
  QApplication::setQuitOnLastWindowClosed(false);

  // A copy that cannot listen could never be reached by the next start: it ends.
  TInstanceListener Listener;
  if (!Listener.Listen(SocketPath)) {
    std::cerr << "zivazu: another copy is running, or the instance socket " << SocketPath << " cannot be made.\n";
    return 1;
  }

  TZIVAZUApp Window(ProcessEnvironment());
  QObject::connect(&Listener, &TInstanceListener::CommandReceived, &Window, &TZIVAZUApp::InstanceCommand);
  std::unique_ptr<QSocketNotifier> StopNotifier;
  if (StopSignals >= 0) {
    StopNotifier = std::make_unique<QSocketNotifier>(StopSignals, QSocketNotifier::Read);
    QObject::connect(StopNotifier.get(), &QSocketNotifier::activated, &Window, &TZIVAZUApp::Quit);
  }

  Window.show();
  return QApplication::exec();
}
