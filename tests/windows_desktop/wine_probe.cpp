// Drives the running desktop program under Wine: finds its window by class name and
// reports or changes its state, as another program on the desktop could. Prints one line;
// exit code 2 when there is no window (or no such control), 3 for a wrong command.
#include <windows.h>
#include <commctrl.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

// The window's controls, by their ids.
constexpr int IdStatusBar = 106;
// The program's own messages: the instance message and its tray icon's callback.
constexpr UINT WM_INSTANCE_COMMAND = 2400;
constexpr UINT WM_TRAYICON = WM_APP + 1;

// Sent, not posted, but given up after a while: a program that hangs fails the check.
LRESULT Send(HWND AWindow, UINT AMessage, WPARAM AWParam, LPARAM ALParam) {
  DWORD_PTR Result = 0;
  SendMessageTimeoutW(AWindow, AMessage, AWParam, ALParam, SMTO_ABORTIFHUNG, 5000, &Result);
  return static_cast<LRESULT>(Result);
}

// The text of a status bar panel of another process: the message's buffer must lie in that
// process's memory, as only the system's own messages are copied between processes.
bool StatusPanelText(HWND ABar, int AIndex, wchar_t (&AText)[512]) {
  DWORD ProcessId = 0;
  GetWindowThreadProcessId(ABar, &ProcessId);
  HANDLE Process = OpenProcess(PROCESS_VM_OPERATION | PROCESS_VM_READ | PROCESS_VM_WRITE, FALSE, ProcessId);
  if (!Process) return false;
  void* Remote = VirtualAllocEx(Process, nullptr, sizeof AText, MEM_COMMIT | MEM_RESERVE, PAGE_READWRITE);
  bool Read = false;
  if (Remote) {
    Send(ABar, SB_GETTEXTW, static_cast<WPARAM>(AIndex), reinterpret_cast<LPARAM>(Remote));
    Read = ReadProcessMemory(Process, Remote, AText, sizeof AText, nullptr);
    VirtualFreeEx(Process, Remote, 0, MEM_RELEASE);
  }
  CloseHandle(Process);
  AText[511] = L'\0';
  return Read;
}

void PrintUtf8(const wchar_t* AText) {
  char Out[2048] = "";
  WideCharToMultiByte(CP_UTF8, 0, AText, -1, Out, sizeof Out, nullptr, nullptr);
  std::printf("%s\n", Out);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) return 3;
  HWND Window = FindWindowW(L"TZIVAZUApp", nullptr);
  if (!Window) {
    std::puts("no-window");
    return 2;
  }
  const char* Cmd = argv[1];
  // The commands that name a control by its id.
  const bool OnControl = !std::strcmp(Cmd, "click") || !std::strcmp(Cmd, "enabled") || !std::strcmp(Cmd, "checked") ||
                         !std::strcmp(Cmd, "text") || !std::strcmp(Cmd, "centre") || !std::strcmp(Cmd, "size");
  HWND Control = OnControl && argc > 2 ? GetDlgItem(Window, std::atoi(argv[2])) : nullptr;
  if (OnControl && !Control) {
    std::puts("no-control");
    return 2;
  }
  if (!std::strcmp(Cmd, "visible")) {
    std::printf("%d\n", IsWindowVisible(Window) ? 1 : 0);
  } else if (!std::strcmp(Cmd, "instance") && argc > 3) {  // both parameters of message 2400
    PostMessageW(Window, WM_INSTANCE_COMMAND, std::strtoul(argv[2], nullptr, 10), std::strtoul(argv[3], nullptr, 10));
  } else if (!std::strcmp(Cmd, "close")) {
    PostMessageW(Window, WM_CLOSE, 0, 0);
  } else if (!std::strcmp(Cmd, "click") && Control) {
    Send(Control, BM_CLICK, 0, 0);
  } else if (!std::strcmp(Cmd, "menu") && argc > 2) {  // a tray menu item chosen
    PostMessageW(Window, WM_COMMAND, std::atoi(argv[2]), 0);
  } else if (!std::strcmp(Cmd, "traymenu")) {  // the right mouse button released over the tray icon
    PostMessageW(Window, WM_TRAYICON, 1, WM_RBUTTONUP);
  } else if (!std::strcmp(Cmd, "traydblclick")) {
    PostMessageW(Window, WM_TRAYICON, 1, WM_LBUTTONDBLCLK);
  } else if (!std::strcmp(Cmd, "enabled") && Control) {
    std::printf("%d\n", IsWindowEnabled(Control) ? 1 : 0);
  } else if (!std::strcmp(Cmd, "checked") && Control) {
    std::printf("%d\n", Send(Control, BM_GETCHECK, 0, 0) == BST_CHECKED ? 1 : 0);
  } else if (!std::strcmp(Cmd, "text") && Control) {
    wchar_t Text[1024] = L"";
    GetWindowTextW(Control, Text, 1024);
    PrintUtf8(Text);
  } else if (!std::strcmp(Cmd, "status") && argc > 2) {
    wchar_t Text[512] = L"";
    if (!StatusPanelText(GetDlgItem(Window, IdStatusBar), std::atoi(argv[2]), Text)) return 2;
    PrintUtf8(Text[0] == L'\t' ? Text + 1 : Text);  // a leading tab centres the text
  } else if (!std::strcmp(Cmd, "size") && Control) {  // as WxH
    RECT Box;
    GetWindowRect(Control, &Box);
    std::printf("%ldx%ld\n", Box.right - Box.left, Box.bottom - Box.top);
  } else if (!std::strcmp(Cmd, "centre") && Control) {  // the control's centre on the screen
    RECT Box;
    GetWindowRect(Control, &Box);
    std::printf("%ld %ld\n", (Box.left + Box.right) / 2, (Box.top + Box.bottom) / 2);
  } else if (!std::strcmp(Cmd, "client")) {  // the client area on the screen, as WxH+X+Y
    RECT Box;
    GetClientRect(Window, &Box);
    POINT Origin{0, 0};
    ClientToScreen(Window, &Origin);
    std::printf("%ldx%ld+%ld+%ld\n", Box.right, Box.bottom, Origin.x, Origin.y);
  } else if (!std::strcmp(Cmd, "cancelmode")) {  // closes an open menu
    PostMessageW(Window, WM_CANCELMODE, 0, 0);
  } else if (!std::strcmp(Cmd, "focus")) {  // the id of the control with the keyboard focus
    GUITHREADINFO Info{};
    Info.cbSize = sizeof Info;
    GetGUIThreadInfo(GetWindowThreadProcessId(Window, nullptr), &Info);
    std::printf("%d\n", Info.hwndFocus ? GetDlgCtrlID(Info.hwndFocus) : 0);
  } else {
    return 3;
  }
  return 0;
}
