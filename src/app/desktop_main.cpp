#include "app/desktop_main.h"

#include <QApplication>

#include "app/instance_channel.h"
#include "app/main_window.h"
#include "app/shell_pictures.h"
#include "settings/process_environment.h"

int RunDesktop(int& argc, char** argv) {
  InitializeProcessEnvironment();
  // A running copy is asked to show itself; this start then ends without a window.
  if (PostInstanceCommand(InstanceSocketPath(), INSTANCE_SHOW, INSTANCE_SHOW)) return 0;

  QApplication Application(argc, argv);
  QApplication::setApplicationDisplayName(ApplicationTitle);
  QApplication::setWindowIcon(ProgramIcon());
  // The window hides instead of closing; only a quit request ends the program.
  QApplication::setQuitOnLastWindowClosed(false);
  // At the end of the desktop session the program ends as if told to quit, so the close
  // query, which refuses every close, does not hold the session up.
  QObject::connect(&Application, &QGuiApplication::commitDataRequest, &Application, &QCoreApplication::quit);

  TZIVAZUApp Window(ProcessEnvironment());
  TInstanceListener Listener;
  QObject::connect(&Listener, &TInstanceListener::CommandReceived, &Window, &TZIVAZUApp::InstanceCommand);
  Listener.Listen(InstanceSocketPath());

  Window.show();
  QApplication::exec();
  return 0;
}
