// The message a second start sends to the running copy, and what the running copy does
// with it. The same numbers travel through the window message on Windows and through the
// local socket on Linux.
#pragma once

#include <cstdint>

constexpr uint32_t WM_INSTANCE_COMMAND = 2400;
constexpr uint32_t INSTANCE_SHOW = 123456;
constexpr uint32_t INSTANCE_QUIT = 54321;

struct TInstanceAction {
  bool Show = false;
  bool Quit = false;
};

// A code counts only when both parameters hold it. Showing is asked of a hidden window
// only: a window on the screen stays as it is and is not brought to the front.
TInstanceAction DecideInstanceCommand(uint32_t AParam1, uint32_t AParam2, bool AWindowHidden);
