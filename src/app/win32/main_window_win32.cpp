// The Windows window of the desktop program: its controls laid out in pixels for 96 DPI
// (scaled to the screen's DPI), its messages handed to the shell logic.
#include "app/win32/main_window_win32.h"

#include <commctrl.h>
#include <shellapi.h>

#include <iterator>
#include <string>
#include <vector>

#include "app/core/server_core.h"
#include "app/headless/service_mode.h"
#include "app/shell/window_layout.h"
#include "app/win32/shell_pictures_win32.h"
#include "platform/service/service_control.h"
#include "platform/text/wide_text.h"

namespace {

namespace Layout = WindowLayout;

// Speed buttons are a window class of their own: push buttons that never take the focus.
constexpr const wchar_t* SpeedButtonClassName = L"TZIVAZUSpeedButton";
// Their state, in the window's extra bytes.
constexpr LONG_PTR SpeedButtonTracking = 1, SpeedButtonPressed = 2;

// The tray icon's messages come back as this one.
constexpr UINT WM_TRAYICON = WM_APP + 1;
// The shell knows the icon by window handle and this number, so adding, changing and deleting it
// must use the same one.
constexpr UINT TrayIconId = 1;

// The speed buttons' numbers must stay consecutive and in the order of FGlyphs: DrawSpeedButton
// subtracts IdSBStart, so IdSBQuit, 104, gives index 3. Menu items and controls both arrive
// through WM_COMMAND, so no number may serve twice.
enum TControlId : int {
  IdSBStart = 101,
  IdSBStop,
  IdSBHide,
  IdSBQuit,
  IdCBAutoRun,
  IdStatusBar,
  IdLabelStartError,
  IdMenuRestoreHide = 201,
  IdMenuStartStop,
  IdMenuQuit,
};

// Lines end in CR LF in Windows controls.
std::wstring WindowsLines(const std::string& AText) {
  std::wstring Lines;
  for (const wchar_t Ch : WideFromUtf8(AText)) {
    // Expects bare line feeds: "a\nb" becomes "a\r\nb".
    if (Ch == L'\n') Lines += L'\r';
    Lines += Ch;
  }
  return Lines;
}

// The result means something only when AKnown comes back true; the control returned for an unknown
// number is a filler. IdStatusBar is unknown here too, because the bar's clicks arrive through
// WM_NOTIFY.
TShellControl ControlOfId(int AId, bool& AKnown) {
  AKnown = true;
  switch (AId) {
    case IdSBStart: return TShellControl::SBStart;
    case IdSBStop: return TShellControl::SBStop;
    case IdSBHide: return TShellControl::SBHide;
    case IdSBQuit: return TShellControl::SBQuit;
    case IdCBAutoRun: return TShellControl::CBAutoRun;
    case IdMenuRestoreHide: return TShellControl::PUMenuTrayRestoreHide;
    case IdMenuStartStop: return TShellControl::PUMenuTrayStartStop;
    case IdMenuQuit: return TShellControl::PUMenuTrayQuit;
    default: AKnown = false; return TShellControl::StatusBar;
  }
}

// Sends the parent the message a real push button would, so HandleMessage needs no separate path
// for speed buttons. The call returns once the click has been handled.
void NotifyClick(HWND AButton) {
  SendMessageW(GetParent(AButton), WM_COMMAND, MAKEWPARAM(GetDlgCtrlID(AButton), BN_CLICKED),
               reinterpret_cast<LPARAM>(AButton));
}

void SetSpeedButtonState(HWND AButton, LONG_PTR AState) {
  // Mouse moves call this constantly while the button is held; leaving early on an unchanged state
  // spares a repaint for each of them.
  if (GetWindowLongPtrW(AButton, 0) == AState) return;
  SetWindowLongPtrW(AButton, 0, AState);
  InvalidateRect(AButton, nullptr, FALSE);
}

// Pressed while the mouse button is held over it, clicked when released over it; the owner
// draws it (WM_DRAWITEM), as for an owner-drawn button. It never calls SetFocus, so the
// keyboard focus stays where it was.
LRESULT CALLBACK SpeedButtonProc(HWND AButton, UINT AMessage, WPARAM AWParam, LPARAM ALParam) {
  // Read once, before the switch: WM_LBUTTONUP still needs this copy after releasing the capture
  // has zeroed the stored state.
  const LONG_PTR State = GetWindowLongPtrW(AButton, 0);
  switch (AMessage) {
    case WM_LBUTTONDOWN:
    // With CS_DBLCLKS the second press of a quick pair arrives as a double-click instead of a
    // button-down. Treated as a press, it lets two fast clicks count as two.
    case WM_LBUTTONDBLCLK:
      // With the capture, moves and the release reach the button even when the pointer has left
      // it.
      SetCapture(AButton);
      SetSpeedButtonState(AButton, SpeedButtonTracking | SpeedButtonPressed);
      return 0;
    case WM_MOUSEMOVE:
      if (State & SpeedButtonTracking) {
        RECT Client;
        GetClientRect(AButton, &Client);
        // Captured coordinates can be negative, to the left of or above the button. Without the
        // cast to a signed short, -1 would read as 65535.
        const POINT Mouse{static_cast<short>(LOWORD(ALParam)), static_cast<short>(HIWORD(ALParam))};
        // Tracking stays set when the pointer leaves, so sliding back over the button presses it
        // again.
        SetSpeedButtonState(AButton, SpeedButtonTracking | (PtInRect(&Client, Mouse) ? SpeedButtonPressed : 0));
      }
      return 0;
    case WM_LBUTTONUP:
      if (State & SpeedButtonTracking) {
        ReleaseCapture();  // WM_CAPTURECHANGED clears the state
        // The stored state is already 0 here, so the button is up while the click is being
        // handled, even if the handler opens a message box.
        if (State & SpeedButtonPressed) NotifyClick(AButton);
      }
      return 0;
    // Also comes when another window takes the capture in the middle of a press; the press is then
    // dropped and its release raises no click.
    case WM_CAPTURECHANGED:
      SetSpeedButtonState(AButton, 0);
      return 0;
    // A click sent by message has no press or release, so the enabled state must be tested here.
    case BM_CLICK:
      if (IsWindowEnabled(AButton)) NotifyClick(AButton);
      return 0;
    case WM_ENABLE:
      // A button disabled while held forgets its press, so letting go of the mouse does nothing.
      if (!AWParam) SetSpeedButtonState(AButton, 0);
      InvalidateRect(AButton, nullptr, FALSE);
      return 0;
    case WM_SETTEXT: {
      // The default procedure stores the caption, which DrawSpeedButton reads back with
      // GetWindowTextW; the repaint must therefore come after it.
      const LRESULT Result = DefWindowProcW(AButton, AMessage, AWParam, ALParam);
      InvalidateRect(AButton, nullptr, FALSE);
      return Result;
    }
    case WM_ERASEBKGND:
      // Claims the background as erased: the owner fills the whole rectangle when drawing, and
      // erasing first would flicker.
      return 1;
    case WM_PAINT: {
      PAINTSTRUCT Paint;
      HDC Dc = BeginPaint(AButton, &Paint);
      // The system sends WM_DRAWITEM for its own control classes, not for this one, so the
      // structure is filled by hand. SendMessageW returns after the parent has drawn, which keeps
      // the device context valid until EndPaint.
      DRAWITEMSTRUCT Item{};
      Item.CtlType = ODT_BUTTON;
      Item.CtlID = static_cast<UINT>(GetDlgCtrlID(AButton));
      Item.itemAction = ODA_DRAWENTIRE;
      Item.itemState = (IsWindowEnabled(AButton) ? 0 : ODS_DISABLED) | ((State & SpeedButtonPressed) ? ODS_SELECTED : 0);
      Item.hwndItem = AButton;
      Item.hDC = Dc;
      GetClientRect(AButton, &Item.rcItem);
      SendMessageW(GetParent(AButton), WM_DRAWITEM, Item.CtlID, reinterpret_cast<LPARAM>(&Item));
      EndPaint(AButton, &Paint);
      return 0;
    }
  }
  return DefWindowProcW(AButton, AMessage, AWParam, ALParam);
}

// Must run before CreateControls, which creates windows of this class.
void RegisterSpeedButtonClass() {
  WNDCLASSEXW Class{};
  Class.cbSize = sizeof Class;
  Class.style = CS_DBLCLKS;
  Class.lpfnWndProc = &SpeedButtonProc;
  // Room for the state read at offset 0. Windows zeroes these bytes, so a new button starts
  // released.
  Class.cbWndExtra = sizeof(LONG_PTR);
  Class.hInstance = GetModuleHandleW(nullptr);
  Class.hCursor = LoadCursorW(nullptr, MAKEINTRESOURCEW(32512) /* the arrow */);
  Class.lpszClassName = SpeedButtonClassName;
  RegisterClassExW(&Class);
}

}  // namespace

// The order counts: pictures and window classes come before the window, the window before its DPI,
// the DPI before fonts and controls, and the controls before the logic, whose FormCreate calls
// back into them.
TZIVAZUAppWin32::TZIVAZUAppWin32(const TProcessEnvironment& AEnvironment)
    : FEnvironment(AEnvironment), FCore(std::make_unique<TServerCore>()) {
  // The bar classes include both the status bar and the tooltip window that SetToolTip creates
  // later.
  const INITCOMMONCONTROLSEX Controls{sizeof(INITCOMMONCONTROLSEX), ICC_BAR_CLASSES | ICC_STANDARD_CLASSES};
  InitCommonControlsEx(&Controls);
  FProgramIcon = EmbeddedIcon("icon_program.png", 0, false);
  FTrayPictures[0] = EmbeddedIcon("tray_stopped.png", 0, false);
  FTrayPictures[1] = EmbeddedIcon("tray_running.png", 0, false);
  const char* Strips[2] = {"glyph_start.png", "glyph_stop.png"};
  // Start and stop each have a second picture, taken with 24 instead of 0, which DrawSpeedButton
  // shows while the button is disabled.
  for (int I = 0; I < 2; ++I) {
    FGlyphs[I][0] = EmbeddedIcon(Strips[I], 0, true);
    FGlyphs[I][1] = EmbeddedIcon(Strips[I], 24, true);
  }
  FGlyphs[2][0] = EmbeddedIcon("glyph_hide.png", 0, true);
  FGlyphs[3][0] = EmbeddedIcon("glyph_quit.png", 0, true);

  WNDCLASSEXW Class{};
  Class.cbSize = sizeof Class;
  Class.lpfnWndProc = &TZIVAZUAppWin32::WindowProc;
  Class.hInstance = GetModuleHandleW(nullptr);
  Class.hIcon = FProgramIcon;
  Class.hCursor = LoadCursorW(nullptr, MAKEINTRESOURCEW(32512) /* the arrow */);
  // A system colour given as a class brush must be its index plus one.
  Class.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_BTNFACE + 1);
  Class.lpszClassName = WindowClassName;
  RegisterClassExW(&Class);

  RegisterSpeedButtonClass();

  // Created at the client size for 96 DPI, then sized for the DPI of the monitor it is on.
  const DWORD Style = WS_OVERLAPPED | WS_CAPTION | WS_SYSMENU;
  // The last argument reaches WindowProc with WM_NCCREATE and ties the handle to this object.
  // FLogic does not exist yet, so messages sent during creation get the default handling.
  FWindow = CreateWindowExW(0, WindowClassName, WideFromUtf8(ApplicationTitle).c_str(), Style, CW_USEDEFAULT, CW_USEDEFAULT,
                            Layout::ClientWidth, Layout::ClientHeight, nullptr, nullptr, Class.hInstance, this);
  FDpi = static_cast<int>(GetDpiForWindow(FWindow));
  // Every size is multiplied by FDpi; a 0 from a failed query would shrink the whole window to
  // nothing.
  if (FDpi <= 0) FDpi = 96;
  // The shell broadcasts this message when it has created its task bar. Its number is assigned at
  // run time, hence the field.
  FTaskbarCreated = RegisterWindowMessageW(L"TaskbarCreated");
  CreateFonts();
  CreateControls();
  // Centred on its monitor's work area.
  const RECT Frame = WindowFrame();
  MONITORINFO Monitor{};
  Monitor.cbSize = sizeof Monitor;
  GetMonitorInfoW(MonitorFromWindow(FWindow, MONITOR_DEFAULTTOPRIMARY), &Monitor);
  const RECT& Work = Monitor.rcWork;
  const int Width = Frame.right - Frame.left, Height = Frame.bottom - Frame.top;
  // The work area need not start at 0, so its own left and top are added. In a 1920 pixel wide
  // area starting at 0, a 434 pixel wide frame begins at 743.
  SetWindowPos(FWindow, nullptr, Work.left + (Work.right - Work.left - Width) / 2,
               Work.top + (Work.bottom - Work.top - Height) / 2, Width, Height, SWP_NOZORDER | SWP_NOACTIVATE);
  LayoutControls();
  // From this assignment on, WindowProc passes messages to HandleMessage, which uses FLogic and
  // the controls without testing them.
  FLogic = std::make_unique<TShellLogic>(static_cast<IShellView&>(*this), *FCore, FAutostart, FEnvironment);
  FLogic->SetServiceCheck([] { return ServiceRunning(ServiceName); });
  FLogic->SetFirewallCheck([](const std::vector<uint16_t>& APorts) {
    const std::optional<TFirewallFinding> Finding = OurFirewallFinding(APorts);
    return Finding ? Finding->Czech : std::string();
  });
  // Comes last because it may call any method of the view and needs the two checks already set.
  FLogic->FormCreate();
}

// The server is stopped while the window still exists for the logic to write to. Resetting FLogic
// then sends the messages of DestroyWindow to the default procedure instead of a half-destroyed
// object.
TZIVAZUAppWin32::~TZIVAZUAppWin32() {
  FLogic->FormDestroy();
  FLogic.reset();
  // Must precede DestroyWindow: the shell finds the icon by the window's handle.
  if (FTrayIconAdded) SetTrayIcon(NIM_DELETE);
  if (FWindow) DestroyWindow(FWindow);
  if (PUMenuTray) DestroyMenu(PUMenuTray);
  // Deleted after the window, since its controls draw with these fonts.
  for (HFONT Font : {FFont, FNameFont, FErrorFont})
    if (Font) DeleteObject(Font);
  for (auto& Pair : FGlyphs)
    for (HICON Icon : Pair)
      if (Icon) DestroyIcon(Icon);
  for (HICON Icon : {FTrayPictures[0], FTrayPictures[1], FProgramIcon})
    if (Icon) DestroyIcon(Icon);
}

// Rounds to the nearest pixel: at 144 DPI 80 becomes 120, and 13 becomes 20 (from 19.5).
int TZIVAZUAppWin32::Scale(int APixels) const { return MulDiv(APixels, FDpi, 96); }

// The whole window around the client area at the current DPI.
RECT TZIVAZUAppWin32::WindowFrame() const {
  // Starts as the client area at 0, 0 and is widened outwards, so left and top may turn negative.
  // Callers should use the differences, not the corners.
  RECT Frame{0, 0, Scale(Layout::ClientWidth), Scale(Layout::ClientHeight)};
  AdjustWindowRectExForDpi(&Frame, static_cast<DWORD>(GetWindowLongPtrW(FWindow, GWL_STYLE)), FALSE, 0,
                           static_cast<UINT>(FDpi));
  return Frame;
}

// Overwrites the three font handles without deleting the old ones; a caller that replaces fonts
// must keep and free them, as ChangeDpi does.
void TZIVAZUAppWin32::CreateFonts() {
  const auto Tahoma = [this](int AHeight, int AWeight) {
    // The negative height asks for the height of the characters, without the internal leading a
    // positive one would include.
    return CreateFontW(-Scale(AHeight), 0, 0, 0, AWeight, FALSE, FALSE, FALSE, DEFAULT_CHARSET, OUT_DEFAULT_PRECIS,
                       CLIP_DEFAULT_PRECIS, CLEARTYPE_QUALITY, DEFAULT_PITCH, L"Tahoma");
  };
  FFont = Tahoma(Layout::FontHeight, FW_NORMAL);
  FNameFont = Tahoma(Layout::ProgramNameFontHeight, FW_BOLD);
  FErrorFont = Tahoma(Layout::StartErrorFontHeight, FW_NORMAL);
}

// The control is created without a size; LayoutControls gives it one later. For a child window the
// menu argument carries the control's number, which comes back in WM_COMMAND.
HWND TZIVAZUAppWin32::CreateChild(const wchar_t* AClass, const std::string& AText, DWORD AStyle, int AId) {
  return CreateWindowExW(0, AClass, WideFromUtf8(AText).c_str(), WS_CHILD | WS_VISIBLE | AStyle, 0, 0, 0, 0, FWindow,
                         reinterpret_cast<HMENU>(static_cast<INT_PTR>(AId)), GetModuleHandleW(nullptr), nullptr);
}

void TZIVAZUAppWin32::CreateControls() {
  LabelProgramName = CreateChild(L"STATIC", "", SS_CENTER | SS_CENTERIMAGE, 0);
  LabelProgramInfo = CreateChild(L"STATIC", "", SS_CENTER, 0);
  // SS_PATHELLIPSIS lets the control shorten a long path itself, so the logic can hand over the
  // full one.
  LabelXMLDataDir = CreateChild(L"STATIC", "", SS_CENTER | SS_PATHELLIPSIS, 0);
  // SS_NOTIFY: the label takes the mouse, so its tooltip (the detail) can show.
  LabelStartError = CreateChild(L"STATIC", "", SS_CENTER | SS_NOTIFY, IdLabelStartError);
  ::ShowWindow(LabelStartError, SW_HIDE);

  // Speed buttons: the glyph above the caption; no tab stop, and they never take the focus.
  SBStart = CreateChild(SpeedButtonClassName, "Spustit", 0, IdSBStart);
  SBStop = CreateChild(SpeedButtonClassName, "Zastavit", 0, IdSBStop);
  SBHide = CreateChild(SpeedButtonClassName, "Skrýt", 0, IdSBHide);
  SBQuit = CreateChild(SpeedButtonClassName, "Ukončit", 0, IdSBQuit);
  CBAutoRun = CreateChild(L"BUTTON", "Spouštět server automaticky při startu Windows", BS_AUTOCHECKBOX | WS_TABSTOP,
                          IdCBAutoRun);
  StatusBar = CreateChild(STATUSCLASSNAMEW, "", 0, IdStatusBar);

  PUMenuTray = CreatePopupMenu();
  // The first two captions stay empty here; OpenTrayMenu has the logic fill them in before each
  // showing.
  AppendMenuW(PUMenuTray, MF_STRING, IdMenuRestoreHide, L"");
  AppendMenuW(PUMenuTray, MF_STRING, IdMenuStartStop, L"");
  AppendMenuW(PUMenuTray, MF_SEPARATOR, 0, nullptr);
  AppendMenuW(PUMenuTray, MF_STRING, IdMenuQuit, L"Ukončit");
}

// Every control from the layout table, scaled to the current DPI, with its font.
void TZIVAZUAppWin32::LayoutControls() {
  for (HWND Control : {LabelProgramInfo, LabelXMLDataDir, SBStart, SBStop, SBHide, SBQuit, CBAutoRun, StatusBar})
    SendMessageW(Control, WM_SETFONT, reinterpret_cast<WPARAM>(FFont), FALSE);
  SendMessageW(LabelProgramName, WM_SETFONT, reinterpret_cast<WPARAM>(FNameFont), FALSE);
  SendMessageW(LabelStartError, WM_SETFONT, reinterpret_cast<WPARAM>(FErrorFont), FALSE);
  const std::pair<HWND, TLayoutRect> Placed[] = {{SBStart, Layout::SBStart}, {SBStop, Layout::SBStop},
                                                 {SBHide, Layout::SBHide},   {SBQuit, Layout::SBQuit},
                                                 {CBAutoRun, Layout::CBAutoRun}};
  for (const auto& [Control, Rect] : Placed) Place(Control, Rect);
  // The bar applies a new minimum height only when it next handles WM_SIZE, so that message
  // follows at once.
  SendMessageW(StatusBar, SB_SETMINHEIGHT, Scale(Layout::StatusBarHeight), 0);
  SendMessageW(StatusBar, WM_SIZE, 0, 0);
  LayoutLabels();
  // The fonts were set without a redraw; this repaints the window once for all the changes.
  InvalidateRect(FWindow, nullptr, TRUE);
}

void TZIVAZUAppWin32::Place(HWND AControl, const TLayoutRect& ARect) {
  MoveWindow(AControl, Scale(ARect.Left), Scale(ARect.Top), Scale(ARect.Width), Scale(ARect.Height), TRUE);
}

// The labels docked to the top; the program info grows to fit its lines in the window's font.
void TZIVAZUAppWin32::LayoutLabels() {
  wchar_t Text[1024] = L"";
  GetWindowTextW(LabelProgramInfo, Text, 1024);
  // Counts line feeds from 1, so "A\r\nB" gives 2. A line feed at the very end adds room for one
  // empty line.
  int Lines = 1;
  for (const wchar_t* Ch = Text; *Ch; ++Ch) Lines += *Ch == L'\n';
  HDC Dc = GetDC(LabelProgramInfo);
  // A fresh device context holds the system font, whose line height would be wrong here. The old
  // object goes back before the context is released.
  HGDIOBJ Old = SelectObject(Dc, FFont);
  TEXTMETRICW Metrics{};
  GetTextMetricsW(Dc, &Metrics);
  SelectObject(Dc, Old);
  ReleaseDC(LabelProgramInfo, Dc);
  // DockedLabels works in 96 DPI pixels and Place scales its result up, so the measured height is
  // scaled down first. At 144 DPI a 24 pixel line counts as 16; two lines make 32, which Place
  // turns into 48.
  const Layout::TLabelRects Rects =
      Layout::DockedLabels(Lines, MulDiv(Metrics.tmHeight + Metrics.tmExternalLeading, 96, FDpi));
  Place(LabelProgramName, Rects.ProgramName);
  Place(LabelProgramInfo, Rects.ProgramInfo);
  Place(LabelXMLDataDir, Rects.XMLDataDir);
  Place(LabelStartError, Rects.StartError);
}

// Moved to a monitor of another DPI: new fonts, every control scaled anew, and the window at
// the size the system suggests.
void TZIVAZUAppWin32::ChangeDpi(int ADpi, const RECT& ASuggested) {
  // Set first, because CreateFonts and Scale both compute from it.
  FDpi = ADpi;
  // The controls draw with the old fonts until LayoutControls hands them the new ones, so
  // the old ones are deleted only then.
  const HFONT OldFonts[] = {FFont, FNameFont, FErrorFont};
  CreateFonts();
  SetWindowPos(FWindow, nullptr, ASuggested.left, ASuggested.top, ASuggested.right - ASuggested.left,
               ASuggested.bottom - ASuggested.top, SWP_NOZORDER | SWP_NOACTIVATE);
  LayoutControls();
  for (HFONT Font : OldFonts)
    if (Font) DeleteObject(Font);
}

int TZIVAZUAppWin32::Run() {
  // The message loop shows the window first; the close request queued by a good start
  // then hides it into the tray.
  ::ShowWindow(FWindow, SW_SHOWNORMAL);
  // Paints straight away, before the loop below reaches the queued close request.
  UpdateWindow(FWindow);
  MSG Message;
  // GetMessageW returns 0 for the WM_QUIT that Terminate posts and -1 for an error; comparing with
  // > 0 ends the loop on both.
  while (GetMessageW(&Message, nullptr, 0, 0) > 0) {
    // Handles Tab and the other dialog keys. A message it has used must not be dispatched a second
    // time.
    if (!IsDialogMessageW(FWindow, &Message)) {
      TranslateMessage(&Message);
      DispatchMessageW(&Message);
    }
  }
  return 0;
}

LRESULT CALLBACK TZIVAZUAppWin32::WindowProc(HWND AWindow, UINT AMessage, WPARAM AWParam, LPARAM ALParam) {
  if (AMessage == WM_NCCREATE) {
    auto* Create = reinterpret_cast<CREATESTRUCTW*>(ALParam);
    auto* Self = static_cast<TZIVAZUAppWin32*>(Create->lpCreateParams);
    // CreateWindowExW has not returned yet, so the handle is stored here for code that runs during
    // creation. WM_NCCREATE then still goes to the default procedure, which must accept it for
    // creation to continue.
    Self->FWindow = AWindow;
    SetWindowLongPtrW(AWindow, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(Self));
  }
  auto* Self = reinterpret_cast<TZIVAZUAppWin32*>(GetWindowLongPtrW(AWindow, GWLP_USERDATA));
  if (Self && Self->FLogic) return Self->HandleMessage(AMessage, AWParam, ALParam);
  return DefWindowProcW(AWindow, AMessage, AWParam, ALParam);
}

// A case that returns has dealt with the message; one that breaks out leaves it to the default
// procedure at the end.
LRESULT TZIVAZUAppWin32::HandleMessage(UINT AMessage, WPARAM AWParam, LPARAM ALParam) {
  switch (AMessage) {
    case WM_CLOSE:
      // Every close request is refused: the window hides into the tray.
      FLogic->FormCloseQuery();
      return 0;
    case WM_INSTANCE_COMMAND:
      FLogic->InstanceCommand(static_cast<uint32_t>(AWParam), static_cast<uint32_t>(ALParam));
      return 0;
    case WM_COMMAND: {
      bool Known = false;
      const TShellControl Control = ControlOfId(LOWORD(AWParam), Known);
      // A menu choice has a zero high word, and so has BN_CLICKED; a button's other notifications
      // are passed over. The guarded call shows errors in a box, so a failed start does not throw
      // through the window procedure.
      if (Known && (HIWORD(AWParam) == BN_CLICKED || HIWORD(AWParam) == 0)) FLogic->ControlClickGuarded(Control);
      return 0;
    }
    case WM_NOTIFY: {
      const auto* Header = reinterpret_cast<const NMHDR*>(ALParam);
      if (Header->hwndFrom == StatusBar && Header->code == NM_CLICK) FLogic->ControlClickGuarded(TShellControl::StatusBar);
      return 0;
    }
    case WM_SETCURSOR:
      // A pointing hand over the whole status bar.
      if (reinterpret_cast<HWND>(AWParam) == StatusBar) {
        SetCursor(LoadCursorW(nullptr, MAKEINTRESOURCEW(32649) /* the hand */));
        // TRUE ends the search for a cursor; otherwise the bar would go on to set its own arrow.
        return TRUE;
      }
      break;
    case WM_SIZE:
      // The status bar docks itself to the bottom when told the size changed.
      SendMessageW(StatusBar, WM_SIZE, 0, 0);
      return 0;
    case WM_DPICHANGED:
      ChangeDpi(HIWORD(AWParam), *reinterpret_cast<const RECT*>(ALParam));
      return 0;
    case WM_ACTIVATE:
      // The check box is the only control that takes the focus.
      if (LOWORD(AWParam) != WA_INACTIVE) SetFocus(CBAutoRun);
      return 0;
    case WM_DRAWITEM:
      DrawSpeedButton(*reinterpret_cast<const DRAWITEMSTRUCT*>(ALParam));
      return TRUE;
    case WM_CTLCOLORSTATIC:
      if (reinterpret_cast<HWND>(ALParam) == LabelStartError) {
        SetTextColor(reinterpret_cast<HDC>(AWParam), RGB(0xB0, 0, 0));
        // Colours the cells behind the letters, while the brush returned below fills the rest of
        // the label. Both must be the same colour or the text would stand in a box.
        SetBkColor(reinterpret_cast<HDC>(AWParam), GetSysColor(COLOR_BTNFACE));
        return reinterpret_cast<LRESULT>(GetSysColorBrush(COLOR_BTNFACE));
      }
      break;
    case WM_TRAYICON:
      switch (LOWORD(ALParam)) {
        case WM_LBUTTONDBLCLK: FLogic->ControlDblClick(TShellControl::TrayIcon); break;
        case WM_RBUTTONUP:
        case WM_CONTEXTMENU: OpenTrayMenu(); break;
      }
      return 0;
    case WM_QUERYENDSESSION:
      // Agrees without stopping anything yet, because another program may still call the end of
      // the session off.
      return TRUE;
    case WM_ENDSESSION:
      // The end of the session ends the program like "Ukončit": the server stops.
      if (AWParam) FLogic->FormDestroy();
      return 0;
    default:
      // A number known only at run time cannot be a case label, so it is compared here. The second
      // test keeps an icon that was not yet shown from appearing.
      if (AMessage == FTaskbarCreated && FTrayIconAdded) {
        // A restarted shell has lost the icon: it is added again.
        FTrayIconAdded = false;
        // ShowTrayIcon returns at once while FTrayIconAdded is set, which is why the flag is
        // cleared first.
        ShowTrayIcon();
        return 0;
      }
  }
  return DefWindowProcW(FWindow, AMessage, AWParam, ALParam);
}

void TZIVAZUAppWin32::DrawSpeedButton(const DRAWITEMSTRUCT& AItem) {
  const int Index = static_cast<int>(AItem.CtlID) - IdSBStart;
  // Keeps any other control's number from indexing outside the four entries of FGlyphs.
  if (Index < 0 || Index > 3) return;
  const bool Disabled = AItem.itemState & ODS_DISABLED;
  const bool Pressed = AItem.itemState & ODS_SELECTED;
  RECT Box = AItem.rcItem;
  FillRect(AItem.hDC, &Box, GetSysColorBrush(COLOR_BTNFACE));
  DrawEdge(AItem.hDC, &Box, Pressed ? EDGE_SUNKEN : EDGE_RAISED, BF_RECT);
  const int Glyph = Scale(Layout::GlyphSize);
  const int Shift = Pressed ? 1 : 0;
  // At 96 DPI, in a box 80 pixels wide, the 24 pixel glyph starts at 28, or at 29 while pressed.
  const int GlyphLeft = (Box.left + Box.right - Glyph) / 2 + Shift;
  const int GlyphTop = Box.top + Scale(8) + Shift;
  HICON Normal = FGlyphs[Index][0], Grey = FGlyphs[Index][1];
  // The button's own disabled picture comes first; without one, Windows draws the normal picture
  // greyed.
  if (Disabled && Grey)
    DrawIconEx(AItem.hDC, GlyphLeft, GlyphTop, Grey, Glyph, Glyph, 0, nullptr, DI_NORMAL);
  else if (Disabled)
    DrawStateW(AItem.hDC, nullptr, nullptr, reinterpret_cast<LPARAM>(Normal), 0, GlyphLeft, GlyphTop, Glyph, Glyph,
               DST_ICON | DSS_DISABLED);
  else
    DrawIconEx(AItem.hDC, GlyphLeft, GlyphTop, Normal, Glyph, Glyph, 0, nullptr, DI_NORMAL);
  wchar_t Caption[64] = L"";
  GetWindowTextW(AItem.hwndItem, Caption, 64);
  // Growing the right edge by twice the shift moves the centre by one pixel, from 40 to 41 in an
  // 80 pixel box, so the caption follows the glyph when pressed.
  RECT TextBox{Box.left, GlyphTop + Glyph + Scale(2), Box.right + 2 * Shift, Box.bottom - Scale(2) + Shift};
  SetBkMode(AItem.hDC, TRANSPARENT);
  SetTextColor(AItem.hDC, GetSysColor(Disabled ? COLOR_GRAYTEXT : COLOR_BTNTEXT));
  HGDIOBJ Old = SelectObject(AItem.hDC, FFont);
  DrawTextW(AItem.hDC, Caption, -1, &TextBox, DT_CENTER | DT_TOP | DT_SINGLELINE);
  SelectObject(AItem.hDC, Old);
}

void TZIVAZUAppWin32::OpenTrayMenu() {
  // Must come before the menu is shown, as the captions depend on the state of the window and the
  // server.
  FLogic->PUMenuTrayPopup();
  POINT Cursor;
  GetCursorPos(&Cursor);
  // The menu closes again when the user clicks elsewhere only if the window is in front.
  SetForegroundWindow(FWindow);
  // Returns when the menu has closed. The choice is not in the result but arrives at FWindow as
  // WM_COMMAND, where ControlOfId translates it.
  TrackPopupMenu(PUMenuTray, TPM_RIGHTBUTTON, Cursor.x, Cursor.y, 0, FWindow, nullptr);
  // An empty message that makes the window's queue turn once more; without it, the menu may vanish
  // at once the next time it is opened.
  PostMessageW(FWindow, WM_NULL, 0, 0);
}

// Serves NIM_ADD, NIM_MODIFY and NIM_DELETE with the same data, so an icon added again after a
// restart of the shell gets the current picture and tip.
void TZIVAZUAppWin32::SetTrayIcon(DWORD AMessage) {
  NOTIFYICONDATAW Data{};
  Data.cbSize = sizeof Data;
  Data.hWnd = FWindow;
  Data.uID = TrayIconId;
  Data.uFlags = NIF_MESSAGE | NIF_ICON | NIF_TIP;
  Data.uCallbackMessage = WM_TRAYICON;
  Data.hIcon = FTrayPictures[FTrayPicture];
  // Copies at most one character less than the field holds; the structure was zeroed, so the tip
  // stays terminated even when cut.
  wcsncpy(Data.szTip, WideFromUtf8(ApplicationTitle).c_str(), std::size(Data.szTip) - 1);
  Shell_NotifyIconW(AMessage, &Data);
}

// Stays true for a minimised window, which is why WindowMinimized is a separate question.
bool TZIVAZUAppWin32::WindowVisible() const { return IsWindowVisible(FWindow); }

bool TZIVAZUAppWin32::WindowMinimized() const { return IsIconic(FWindow); }

void TZIVAZUAppWin32::ShowWindow() {
  ::ShowWindow(FWindow, SW_SHOWNORMAL);
  // Windows may refuse this to a program in the background; a second start has given its
  // permission through AllowSetForegroundWindow before posting its command.
  SetForegroundWindow(FWindow);
}

void TZIVAZUAppWin32::HideWindow() {
  // Hidden, the window also leaves the task bar; showing it again restores its normal
  // state, so it need not be minimised on the way (which would play the animation).
  ::ShowWindow(FWindow, SW_HIDE);
}

void TZIVAZUAppWin32::SendCloseRequest() { SendMessageW(FWindow, WM_CLOSE, 0, 0); }

void TZIVAZUAppWin32::PostCloseRequest() { PostMessageW(FWindow, WM_CLOSE, 0, 0); }

// The posted WM_QUIT ends the loop in Run. The window still exists then and is destroyed by the
// destructor.
void TZIVAZUAppWin32::Terminate() { PostQuitMessage(0); }

void TZIVAZUAppWin32::ShowLabels(const TShellLabels& ALabels) {
  SetWindowTextW(LabelProgramName, WideFromUtf8(ALabels.ProgramName).c_str());
  SetWindowTextW(LabelProgramInfo, WindowsLines(ALabels.ProgramInfo).c_str());
  SetWindowTextW(LabelXMLDataDir, WideFromUtf8(ALabels.XMLDataDir).c_str());
  // The number of info lines may have changed, which moves the labels below it.
  LayoutLabels();
}

int TZIVAZUAppWin32::MeasureStatusText(const std::string& AText) const {
  const std::wstring Text = WideFromUtf8(AText);
  HDC Dc = GetDC(StatusBar);
  // Measures with the font the bar really draws with; the result is in screen pixels at the
  // current DPI and must not be scaled again.
  HGDIOBJ Old = SelectObject(Dc, reinterpret_cast<HGDIOBJ>(SendMessageW(StatusBar, WM_GETFONT, 0, 0)));
  SIZE Size{};
  GetTextExtentPoint32W(Dc, Text.c_str(), static_cast<int>(Text.size()), &Size);
  SelectObject(Dc, Old);
  ReleaseDC(StatusBar, Dc);
  return Size.cx;
}

void TZIVAZUAppWin32::ShowStatusBarHint(const std::string& AText) { SetToolTip(StatusBar, StatusBarTipText, AText); }

// One tooltip window serves every control that has a hint; AStorage keeps the text while
// the tool shows it.
void TZIVAZUAppWin32::SetToolTip(HWND AControl, std::wstring& AStorage, const std::string& AText) {
  if (!ToolTips) {
    ToolTips = CreateWindowExW(WS_EX_TOPMOST, TOOLTIPS_CLASSW, nullptr, WS_POPUP | TTS_ALWAYSTIP | TTS_NOPREFIX,
                               CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT, FWindow, nullptr,
                               GetModuleHandleW(nullptr), nullptr);
    // Without a tooltip window the hints are simply missing; the next call tries again.
    if (!ToolTips) return;
    SendMessageW(ToolTips, TTM_SETMAXTIPWIDTH, 0, 600);  // a width makes "\r\n" break lines
  }
  TTTOOLINFOW Tool{};
  Tool.cbSize = sizeof Tool;
  // The first flag says that uId is a window handle, the second lets the tooltip watch that
  // control's mouse messages itself, so nothing has to be relayed to it.
  Tool.uFlags = TTF_IDISHWND | TTF_SUBCLASS;
  Tool.hwnd = FWindow;
  Tool.uId = reinterpret_cast<UINT_PTR>(AControl);
  // The old tool goes before AStorage is rewritten and before the same control is added again. On
  // the first call there is none to remove, which does no harm.
  SendMessageW(ToolTips, TTM_DELTOOLW, 0, reinterpret_cast<LPARAM>(&Tool));
  if (AText.empty()) return;
  AStorage.clear();
  for (const wchar_t Ch : WideFromUtf8(AText)) {
    if (Ch == L'\n') AStorage += L'\r';
    AStorage += Ch;
  }
  Tool.lpszText = AStorage.data();
  SendMessageW(ToolTips, TTM_ADDTOOLW, 0, reinterpret_cast<LPARAM>(&Tool));
}

void TZIVAZUAppWin32::ShowStatusPanels(const TStatusPanelList& APanels) {
  // Each part is given by its right edge; the last one, -1, reaches the bar's right edge.
  std::vector<int> Edges;
  // Running sum of the widths: panels of 100, 60 and 0 pixels give the edges 100, 160 and -1.
  int Right = 0;
  for (int I = 0; I < APanels.Count(); ++I) {
    Right += APanels.Panels()[static_cast<size_t>(I)].Width;
    Edges.push_back(I + 1 == APanels.Count() ? -1 : Right);
  }
  // The parts must exist before the texts below are written into them.
  SendMessageW(StatusBar, SB_SETPARTS, Edges.size(), reinterpret_cast<LPARAM>(Edges.data()));
  for (int I = 0; I < APanels.Count(); ++I) {
    // A tab before the text centres it in its part.
    const std::wstring Text = L"\t" + WideFromUtf8(APanels.Text(I));
    SendMessageW(StatusBar, SB_SETTEXTW, static_cast<WPARAM>(I), reinterpret_cast<LPARAM>(Text.c_str()));
  }
}

void TZIVAZUAppWin32::ShowStartError(const std::string& AText, const std::string& ADetail) {
  SetWindowTextW(LabelStartError, WindowsLines(AText).c_str());
  ::ShowWindow(LabelStartError, AText.empty() ? SW_HIDE : SW_SHOW);
  // An empty text also removes the hint, whatever ADetail holds; an empty detail leaves the label
  // without one.
  SetToolTip(LabelStartError, StartErrorTipText, AText.empty() ? std::string() : ADetail);
}

void TZIVAZUAppWin32::ShowErrorBox(const std::string& ACaption, const std::string& AText, const std::string& ADetail) {
  const std::string Text = ADetail.empty() ? AText : AText + "\n\n" + ADetail;
  // With the window as its owner, the box blocks it until closed. A window hidden in the tray
  // cannot usefully own a box, so the box then stands alone.
  MessageBoxW(WindowVisible() ? FWindow : nullptr, WindowsLines(Text).c_str(), WideFromUtf8(ACaption).c_str(),
              MB_OK | MB_ICONERROR);
}

void TZIVAZUAppWin32::EnableSpeedButtons(bool AStartEnabled, bool AStopEnabled) {
  // A change reaches SpeedButtonProc as WM_ENABLE, which repaints the button.
  EnableWindow(SBStart, AStartEnabled);
  EnableWindow(SBStop, AStopEnabled);
}

// The box toggles itself before its click is reported, so a click handler reads the new state
// here.
bool TZIVAZUAppWin32::AutoRunChecked() const { return SendMessageW(CBAutoRun, BM_GETCHECK, 0, 0) == BST_CHECKED; }

void TZIVAZUAppWin32::SetAutoRunChecked(bool AChecked) {
  // Setting the check by message raises no WM_COMMAND, so the logic is not called back from here.
  SendMessageW(CBAutoRun, BM_SETCHECK, AChecked ? BST_CHECKED : BST_UNCHECKED, 0);
}

void TZIVAZUAppWin32::ShowTrayIcon() {
  if (FTrayIconAdded) return;
  SetTrayIcon(NIM_ADD);
  FTrayIconAdded = true;
}

void TZIVAZUAppWin32::SetTrayPicture(int AIndex) {
  // Any index but 1 selects the stopped picture, which keeps FTrayPicture inside its two entries.
  // Before the icon is shown the choice is just remembered, and ShowTrayIcon uses it.
  FTrayPicture = AIndex == 1 ? 1 : 0;
  if (FTrayIconAdded) SetTrayIcon(NIM_MODIFY);
}

void TZIVAZUAppWin32::SetTrayMenuCaptions(const std::string& ARestoreHide, const std::string& AStartStop) {
  // ModifyMenuW replaces the whole item, its number included, so the number is passed again as the
  // new one.
  ModifyMenuW(PUMenuTray, IdMenuRestoreHide, MF_BYCOMMAND | MF_STRING, IdMenuRestoreHide, WideFromUtf8(ARestoreHide).c_str());
  ModifyMenuW(PUMenuTray, IdMenuStartStop, MF_BYCOMMAND | MF_STRING, IdMenuStartStop, WideFromUtf8(AStartStop).c_str());
}

void TZIVAZUAppWin32::OpenAddress(const std::string& AAddress) {
  ShellExecuteW(FWindow, L"open", WideFromUtf8(AAddress).c_str(), nullptr, nullptr, SW_SHOWNORMAL);
}
