// Drives the running desktop program under Wine: finds its window by class name and
// reports or changes its state. Prints one line; exit code 2 when there is no window.
#include <windows.h>
#include <commctrl.h>
#include <cstdio>
#include <cstring>
#include <cstdlib>

int main(int argc, char** argv) {
  if (argc < 2) return 3;
  HWND Window = FindWindowW(L"TZIVAZUApp", nullptr);
  if (!Window) { std::puts("no-window"); return 2; }
  const char* Cmd = argv[1];
  if (!std::strcmp(Cmd, "visible")) { std::printf("%d\n", IsWindowVisible(Window) ? 1 : 0); return 0; }
  if (!std::strcmp(Cmd, "show")) { PostMessageW(Window, 2400, 123456, 123456); return 0; }
  if (!std::strcmp(Cmd, "quit")) { PostMessageW(Window, 2400, 54321, 54321); return 0; }
  if (!std::strcmp(Cmd, "close")) { PostMessageW(Window, WM_CLOSE, 0, 0); return 0; }
  if (!std::strcmp(Cmd, "click") && argc > 2) {
    HWND Child = GetDlgItem(Window, std::atoi(argv[2]));
    if (!Child) { std::puts("no-control"); return 2; }
    SendMessageW(Child, BM_CLICK, 0, 0);
    return 0;
  }
  if (!std::strcmp(Cmd, "menu") && argc > 2) { PostMessageW(Window, WM_COMMAND, std::atoi(argv[2]), 0); return 0; }
  if (!std::strcmp(Cmd, "enabled") && argc > 2) {
    std::printf("%d\n", IsWindowEnabled(GetDlgItem(Window, std::atoi(argv[2]))) ? 1 : 0); return 0;
  }
  if (!std::strcmp(Cmd, "status") && argc > 2) {
    HWND Bar = GetDlgItem(Window, 106);
    wchar_t Text[512] = L"";
    SendMessageW(Bar, SB_GETTEXTW, std::atoi(argv[2]), reinterpret_cast<LPARAM>(Text));
    char Out[1024] = "";
    WideCharToMultiByte(CP_UTF8, 0, Text, -1, Out, sizeof Out, nullptr, nullptr);
    std::printf("%s\n", Out);
    return 0;
  }
  return 3;
}
