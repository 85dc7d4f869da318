// Program entry: "--headless" runs the server without window, tray or instance check.
#include <cstring>

#include "app/headless_mode.h"

int main(int argc, char** argv) {
  for (int I = 1; I < argc; ++I) {
    if (std::strcmp(argv[I], "--headless") == 0) return RunHeadless();
  }
  return RunHeadless();
}
