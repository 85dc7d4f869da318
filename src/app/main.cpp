// Program entry: "--headless" runs the server without window, tray or instance check;
// "--check" checks the settings without serving; otherwise the desktop program runs (where
// it is built).
#include <cstring>

#include "app/headless_mode.h"
#ifdef ZIVAZU_WITH_DESKTOP
#include "app/desktop_main.h"
#endif

int main(int argc, char** argv) {
  for (int I = 1; I < argc; ++I) {
    if (std::strcmp(argv[I], "--headless") == 0) return RunHeadless();
    if (std::strcmp(argv[I], "--check") == 0) return CheckSettings();
  }
#ifdef ZIVAZU_WITH_DESKTOP
  return RunDesktop(argc, argv);
#else
  return RunHeadless();
#endif
}
