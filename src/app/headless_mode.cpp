#include "app/headless_mode.h"

#include <cstdio>

int RunHeadless() {
  std::fputs("not built yet\n", stderr);
  return 1;
}
