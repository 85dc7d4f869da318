#include "platform/process/parent_console.h"

#include <windows.h>

#include <cstdio>

namespace {

bool Redirected(DWORD AStdHandle) {
  const HANDLE Handle = GetStdHandle(AStdHandle);
  return Handle != nullptr && Handle != INVALID_HANDLE_VALUE;
}

}  // namespace

void UseParentConsole() {
  // What the starter handed over (a pipe, a file) stays; the rest goes to its console.
  const bool Output = Redirected(STD_OUTPUT_HANDLE), Error = Redirected(STD_ERROR_HANDLE),
             Input = Redirected(STD_INPUT_HANDLE);
  // Attached, the program also receives the console's events (Ctrl+C, closing it).
  if (!AttachConsole(ATTACH_PARENT_PROCESS)) return;
  if (!Output) std::freopen("CONOUT$", "w", stdout);
  if (!Error) std::freopen("CONOUT$", "w", stderr);
  if (!Input) std::freopen("CONIN$", "r", stdin);
}
