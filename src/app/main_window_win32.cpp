// The Windows window of the desktop program: its controls laid out in pixels for 96 DPI
// (scaled to the screen's DPI), its messages handed to the shell logic.
#include "app/main_window_win32.h"

#include <commctrl.h>
#include <shellapi.h>

#include <iterator>
#include <string>
#include <vector>

#include "app/server_core.h"
#include "app/shell_pictures_win32.h"

namespace {

// These stay unscaled: positions are added up in 96 DPI units and go through Scale only when
// handed to Windows.
constexpr int ClientWidth = 428;
constexpr int ClientHeight = 313;
constexpr int LabelMargin = 5;
constexpr int ProgramNameHeight = 25;
constexpr int XMLDataDirHeight = 16;
constexpr int StatusBarHeight = 21;
// Equals the top that CreateControls gives the upper row of buttons. LayoutLabels ends the error
// label here, so both have to change together.
constexpr int SpeedButtonsTop = 128;

// The tray icon's messages come back as this one.
constexpr UINT WM_TRAYICON = WM_APP + 1;
// With the window handle this names the icon to the shell, so adding, changing and deleting must
// use the same value.
constexpr UINT TrayIconId = 1;

// The four button ids must stay consecutive and in the order of the rows of FGlyphs:
// DrawSpeedButton subtracts IdSBStart to find the row, so IdSBQuit, 104, gives 3.
enum TControlId : int {
  IdSBStart = 101,
  IdSBStop,
  IdSBHide,
  IdSBQuit,
  IdCBAutoRun,
  IdStatusBar,
  IdMenuRestoreHide = 201,
  IdMenuStartStop,
  IdMenuQuit,
};

// Turns UTF-8 into UTF-16 in two passes: the first call only measures, the second fills the
// buffer. The length is passed explicitly, so no terminator is counted. An empty text returns
// early because the conversion treats a length of zero as an error.
std::wstring Widen(const std::string& AText) {
  if (AText.empty()) return {};
  const int Length = MultiByteToWideChar(CP_UTF8, 0, AText.data(), static_cast<int>(AText.size()), nullptr, 0);
  std::wstring Wide(static_cast<size_t>(Length), L'\0');
  MultiByteToWideChar(CP_UTF8, 0, AText.data(), static_cast<int>(AText.size()), Wide.data(), Length);
  return Wide;
}

// Lines end in CR LF in Windows controls.
std::wstring WindowsLines(const std::string& AText) {
  // Expects bare LF line ends: "a\nb" becomes "a\r\nb".
  std::wstring Lines;
  for (const wchar_t Ch : Widen(AText)) {
    if (Ch == L'\n') Lines += L'\r';
    Lines += Ch;
  }
  return Lines;
}

// The result counts only when AKnown comes back true; for an unknown id the returned StatusBar is
// a mere filler. Real clicks on the status bar arrive as WM_NOTIFY and do not pass through here.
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

}  // namespace

// The order matters: the icons come before the window class that uses one, the DPI before the
// first Scale, the fonts before the controls that receive them, and the logic last, since it acts
// on the finished window through IShellView.
TZIVAZUAppWin32::TZIVAZUAppWin32(const TProcessEnvironment& AEnvironment)
    : FEnvironment(AEnvironment), FCore(std::make_unique<TServerCore>()) {
  const INITCOMMONCONTROLSEX Controls{sizeof(INITCOMMONCONTROLSEX), ICC_BAR_CLASSES | ICC_STANDARD_CLASSES};
  InitCommonControlsEx(&Controls);
  FProgramIcon = EmbeddedIcon("icon_program.png", 0, false);
  // Index 0 is the stopped server and 1 the running one, as SetTrayPicture expects.
  FTrayPictures[0] = EmbeddedIcon("tray_stopped.png", 0, false);
  FTrayPictures[1] = EmbeddedIcon("tray_running.png", 0, false);
  // The second picture of a row is drawn while the button is disabled. Only start and stop load
  // one, as EnableSpeedButtons disables no others.
  const char* Strips[2] = {"glyph_start.png", "glyph_stop.png"};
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
  // A window class takes a system colour in place of a brush as the colour's index plus one.
  Class.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_BTNFACE + 1);
  Class.lpszClassName = WindowClassName;
  RegisterClassExW(&Class);

  // The size of the whole window for the client area, centred on the screen.
  HDC Screen = GetDC(nullptr);
  // Scale divides by 96 after multiplying with this value, so it must be set before any size is
  // computed.
  FDpi = GetDeviceCaps(Screen, LOGPIXELSY);
  ReleaseDC(nullptr, Screen);
  // Without a sizing border or a maximise box the user cannot change the size, which the fixed
  // layout relies on. WS_VISIBLE is absent too, so the window stays hidden until Run shows it.
  const DWORD Style = WS_OVERLAPPED | WS_CAPTION | WS_SYSMENU;
  RECT Frame{0, 0, Scale(ClientWidth), Scale(ClientHeight)};
  // The rectangle grows outwards from the client area, so its left and top become negative; the
  // window's size is therefore the difference of the edges.
  AdjustWindowRectEx(&Frame, Style, FALSE, 0);
  const int Width = Frame.right - Frame.left, Height = Frame.bottom - Frame.top;
  // The last argument reaches WindowProc with WM_NCCREATE and ties the window to this object.
  FWindow = CreateWindowExW(0, WindowClassName, Widen(ApplicationTitle).c_str(), Style,
                            (GetSystemMetrics(SM_CXSCREEN) - Width) / 2, (GetSystemMetrics(SM_CYSCREEN) - Height) / 2,
                            Width, Height, nullptr, nullptr, Class.hInstance, this);
  // The shell broadcasts this registered message when it creates its task bar; HandleMessage
  // compares against the number.
  FTaskbarCreated = RegisterWindowMessageW(L"TaskbarCreated");
  CreateFonts();
  CreateControls();
  // Once FLogic is set, WindowProc starts to hand messages to HandleMessage. FormCreate runs as a
  // separate step, so messages it causes already find the logic in place.
  FLogic = std::make_unique<TShellLogic>(static_cast<IShellView&>(*this), *FCore, FAutostart, FEnvironment);
  FLogic->FormCreate();
}

// The logic ends first, while the window it works on still exists. With FLogic empty, the messages
// of DestroyWindow get the default handling. Fonts and icons are freed last, when no control uses
// them any more.
TZIVAZUAppWin32::~TZIVAZUAppWin32() {
  FLogic->FormDestroy();
  FLogic.reset();
  // The shell finds the icon by its window handle, so it is removed before the window is
  // destroyed.
  if (FTrayIconAdded) SetTrayIcon(NIM_DELETE);
  if (FWindow) DestroyWindow(FWindow);
  if (PUMenuTray) DestroyMenu(PUMenuTray);
  for (HFONT Font : {FFont, FNameFont, FErrorFont})
    if (Font) DeleteObject(Font);
  for (auto& Pair : FGlyphs)
    for (HICON Icon : Pair)
      if (Icon) DestroyIcon(Icon);
  for (HICON Icon : {FTrayPictures[0], FTrayPictures[1], FProgramIcon})
    if (Icon) DestroyIcon(Icon);
}

// Rounds to the nearest pixel: at 144 DPI a margin of 5 gives 7.5 and so 8, and the width of 428
// gives 642.
int TZIVAZUAppWin32::Scale(int APixels) const { return MulDiv(APixels, FDpi, 96); }

void TZIVAZUAppWin32::CreateFonts() {
  // A negative height asks for the height of the characters themselves rather than of the whole
  // line cell, which matches a font size given in pixels.
  const auto Tahoma = [this](int AHeight, int AWeight) {
    return CreateFontW(-Scale(AHeight), 0, 0, 0, AWeight, FALSE, FALSE, FALSE, DEFAULT_CHARSET, OUT_DEFAULT_PRECIS,
                       CLIP_DEFAULT_PRECIS, CLEARTYPE_QUALITY, DEFAULT_PITCH, L"Tahoma");
  };
  FFont = Tahoma(13, FW_NORMAL);
  FNameFont = Tahoma(21, FW_BOLD);
  FErrorFont = Tahoma(11, FW_NORMAL);
}

// Takes position and size in 96 DPI units and scales them itself, so callers must not. For a child
// window the menu argument carries the control id that later comes back in WM_COMMAND; the labels
// pass 0, which ControlOfId does not know.
HWND TZIVAZUAppWin32::CreateChild(const wchar_t* AClass, const std::string& AText, DWORD AStyle, int ALeft, int ATop,
                                  int AWidth, int AHeight, int AId) {
  HWND Child = CreateWindowExW(0, AClass, Widen(AText).c_str(), WS_CHILD | WS_VISIBLE | AStyle, Scale(ALeft),
                               Scale(ATop), Scale(AWidth), Scale(AHeight), FWindow,
                               reinterpret_cast<HMENU>(static_cast<INT_PTR>(AId)), GetModuleHandleW(nullptr), nullptr);
  // The control keeps only the handle and does not own the font, so the font must live as long as
  // the control.
  SendMessageW(Child, WM_SETFONT, reinterpret_cast<WPARAM>(FFont), FALSE);
  return Child;
}

void TZIVAZUAppWin32::CreateControls() {
  // The labels start with no size; LayoutLabels places them.
  LabelProgramName = CreateChild(L"STATIC", "", SS_CENTER | SS_CENTERIMAGE, 0, 0, 0, 0, 0);
  SendMessageW(LabelProgramName, WM_SETFONT, reinterpret_cast<WPARAM>(FNameFont), FALSE);
  LabelProgramInfo = CreateChild(L"STATIC", "", SS_CENTER, 0, 0, 0, 0, 0);
  // The control shortens a path that is too long with an ellipsis, so the full path can be set as
  // its text.
  LabelXMLDataDir = CreateChild(L"STATIC", "", SS_CENTER | SS_PATHELLIPSIS, 0, 0, 0, 0, 0);
  LabelStartError = CreateChild(L"STATIC", "", SS_CENTER, 0, 0, 0, 0, 0);
  SendMessageW(LabelStartError, WM_SETFONT, reinterpret_cast<WPARAM>(FErrorFont), FALSE);
  ::ShowWindow(LabelStartError, SW_HIDE);
  // The info text is still empty here and counts as one line; ShowLabels lays the labels out again
  // once the texts are known.
  LayoutLabels();

  // Speed buttons draw themselves: the glyph above the caption. They take no tab stop.
  SBStart = CreateChild(L"BUTTON", "Spustit", BS_OWNERDRAW, 136, 128, 80, 60, IdSBStart);
  SBStop = CreateChild(L"BUTTON", "Zastavit", BS_OWNERDRAW, 216, 128, 80, 60, IdSBStop);
  SBHide = CreateChild(L"BUTTON", "Skrýt", BS_OWNERDRAW, 136, 188, 80, 60, IdSBHide);
  SBQuit = CreateChild(L"BUTTON", "Ukončit", BS_OWNERDRAW, 216, 188, 80, 60, IdSBQuit);
  // The box flips its own mark before it reports the click, so AutoRunChecked already gives the
  // new state when the logic handles it.
  CBAutoRun = CreateChild(L"BUTTON", "Spouštět server automaticky při startu Windows", BS_AUTOCHECKBOX | WS_TABSTOP, 20,
                          264, 381, 17, IdCBAutoRun);

  // Created without CreateChild because the bar finds its own place: on WM_SIZE it docks to the
  // bottom of its parent. That message also makes the minimum height set before it take effect.
  StatusBar = CreateWindowExW(0, STATUSCLASSNAMEW, L"", WS_CHILD | WS_VISIBLE, 0, 0, 0, 0, FWindow,
                              reinterpret_cast<HMENU>(static_cast<INT_PTR>(IdStatusBar)), GetModuleHandleW(nullptr),
                              nullptr);
  SendMessageW(StatusBar, WM_SETFONT, reinterpret_cast<WPARAM>(FFont), FALSE);
  SendMessageW(StatusBar, SB_SETMINHEIGHT, Scale(StatusBarHeight), 0);
  SendMessageW(StatusBar, WM_SIZE, 0, 0);

  // The first two items get their captions from SetTrayMenuCaptions, which finds them by id.
  PUMenuTray = CreatePopupMenu();
  AppendMenuW(PUMenuTray, MF_STRING, IdMenuRestoreHide, L"");
  AppendMenuW(PUMenuTray, MF_STRING, IdMenuStartStop, L"");
  AppendMenuW(PUMenuTray, MF_SEPARATOR, 0, nullptr);
  AppendMenuW(PUMenuTray, MF_STRING, IdMenuQuit, L"Ukončit");
}

// The three labels are docked to the top, one below the other, each with its margins; the
// reason of a failed start fills the room down to the speed buttons.
void TZIVAZUAppWin32::LayoutLabels() {
  const int Width = ClientWidth - 2 * LabelMargin;
  int Top = LabelMargin;
  MoveWindow(LabelProgramName, Scale(LabelMargin), Scale(Top), Scale(Width), Scale(ProgramNameHeight), TRUE);
  // With an info text 48 high, the name takes 5 to 30, the info 35 to 83 and the data directory 88
  // to 104, which leaves 24 for the error down to 128.
  Top += ProgramNameHeight + LabelMargin;
  wchar_t Text[1024] = L"";
  GetWindowTextW(LabelProgramInfo, Text, 1024);
  // Counts line feeds, so an empty text is one line and "a\r\nb" is two.
  int Lines = 1;
  for (const wchar_t* Ch = Text; *Ch; ++Ch) Lines += *Ch == L'\n';
  HDC Dc = GetDC(LabelProgramInfo);
  // A fresh device context holds the system font, so the label's font is selected for measuring,
  // and the old one is put back before the context is released.
  HGDIOBJ Old = SelectObject(Dc, FFont);
  TEXTMETRICW Metrics{};
  GetTextMetricsW(Dc, &Metrics);
  SelectObject(Dc, Old);
  ReleaseDC(LabelProgramInfo, Dc);
  const int InfoHeight = MulDiv(Metrics.tmHeight + Metrics.tmExternalLeading, 96, FDpi) * Lines;
  MoveWindow(LabelProgramInfo, Scale(LabelMargin), Scale(Top), Scale(Width), Scale(InfoHeight), TRUE);
  Top += InfoHeight + LabelMargin;
  MoveWindow(LabelXMLDataDir, Scale(LabelMargin), Scale(Top), Scale(Width), Scale(XMLDataDirHeight), TRUE);
  Top += XMLDataDirHeight;
  MoveWindow(LabelStartError, Scale(LabelMargin), Scale(Top), Scale(Width), Scale(SpeedButtonsTop - Top), TRUE);
}

// Runs until Terminate posts the quit message, and answers 0 however the loop ended.
int TZIVAZUAppWin32::Run() {
  // The message loop shows the window first; the close request queued by a good start
  // then hides it into the tray.
  ::ShowWindow(FWindow, SW_SHOWNORMAL);
  UpdateWindow(FWindow);
  MSG Message;
  // The call gives 0 for the quit message and -1 for an error; comparing with zero ends the loop
  // on both.
  while (GetMessageW(&Message, nullptr, 0, 0) > 0) {
    // Gives the window the keyboard handling of a dialog, such as Tab. A message handled that way
    // must not be dispatched a second time.
    if (!IsDialogMessageW(FWindow, &Message)) {
      TranslateMessage(&Message);
      DispatchMessageW(&Message);
    }
  }
  return 0;
}

// The object is found through the window's user data. Messages that arrive before WM_NCCREATE find
// none there and get the default handling.
LRESULT CALLBACK TZIVAZUAppWin32::WindowProc(HWND AWindow, UINT AMessage, WPARAM AWParam, LPARAM ALParam) {
  if (AMessage == WM_NCCREATE) {
    auto* Create = reinterpret_cast<CREATESTRUCTW*>(ALParam);
    auto* Self = static_cast<TZIVAZUAppWin32*>(Create->lpCreateParams);
    // Set here because further messages come before CreateWindowExW returns the handle to the
    // constructor.
    Self->FWindow = AWindow;
    SetWindowLongPtrW(AWindow, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(Self));
  }
  auto* Self = reinterpret_cast<TZIVAZUAppWin32*>(GetWindowLongPtrW(AWindow, GWLP_USERDATA));
  // FLogic is empty while the constructor builds the controls and after the destructor has
  // released it; HandleMessage needs it and is skipped then.
  if (Self && Self->FLogic) return Self->HandleMessage(AMessage, AWParam, ALParam);
  return DefWindowProcW(AWindow, AMessage, AWParam, ALParam);
}

LRESULT TZIVAZUAppWin32::HandleMessage(UINT AMessage, WPARAM AWParam, LPARAM ALParam) {
  switch (AMessage) {
    case WM_CLOSE:
      // Every close request is refused: the window hides into the tray.
      FLogic->FormCloseQuery();
      // Returning without the default handling keeps the window alive, since that would destroy
      // it.
      return 0;
    case WM_INSTANCE_COMMAND:
      FLogic->InstanceCommand(static_cast<uint32_t>(AWParam), static_cast<uint32_t>(ALParam));
      return 0;
    case WM_COMMAND: {
      bool Known = false;
      const TShellControl Control = ControlOfId(LOWORD(AWParam), Known);
      // A menu choice carries 0 in the high word, and a button click BN_CLICKED; other
      // notifications of the controls are dropped.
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
        // TRUE ends the handling here; otherwise the arrow of the window class would be set again.
        return TRUE;
      }
      break;
    case WM_DRAWITEM:
      DrawSpeedButton(*reinterpret_cast<const DRAWITEMSTRUCT*>(ALParam));
      return TRUE;
    case WM_CTLCOLORSTATIC:
      if (reinterpret_cast<HWND>(ALParam) == LabelStartError) {
        // The returned brush fills the label's background and the background colour fills behind
        // the letters, so both use the button face. A system brush is shared and must not be
        // deleted.
        SetTextColor(reinterpret_cast<HDC>(AWParam), RGB(0xB0, 0, 0));
        SetBkColor(reinterpret_cast<HDC>(AWParam), GetSysColor(COLOR_BTNFACE));
        return reinterpret_cast<LRESULT>(GetSysColorBrush(COLOR_BTNFACE));
      }
      break;
    case WM_TRAYICON:
      // The shell puts the mouse message that happened over the icon into the low word.
      switch (LOWORD(ALParam)) {
        case WM_LBUTTONDBLCLK: FLogic->ControlDblClick(TShellControl::TrayIcon); break;
        case WM_RBUTTONUP:
        case WM_CONTEXTMENU: OpenTrayMenu(); break;
      }
      return 0;
    // This only agrees to the end of the session. Another program may still refuse, so nothing is
    // stopped until WM_ENDSESSION confirms it with a nonzero parameter.
    case WM_QUERYENDSESSION:
      return TRUE;
    case WM_ENDSESSION:
      // The end of the session ends the program like "Ukončit": the server stops.
      if (AWParam) FLogic->FormDestroy();
      return 0;
    default:
      // The number is registered at run time and so cannot be a case label. An icon that was never
      // shown is not added.
      if (AMessage == FTaskbarCreated && FTrayIconAdded) {
        // A restarted shell has lost the icon: it is added again.
        FTrayIconAdded = false;
        // Does nothing while the flag is set, hence the reset before it. The icon returns with the
        // picture kept in FTrayPicture.
        ShowTrayIcon();
        return 0;
      }
  }
  return DefWindowProcW(FWindow, AMessage, AWParam, ALParam);
}

// Paints the entire button for each request, background first, so nothing of an earlier state
// remains.
void TZIVAZUAppWin32::DrawSpeedButton(const DRAWITEMSTRUCT& AItem) {
  const int Index = static_cast<int>(AItem.CtlID) - IdSBStart;
  if (Index < 0 || Index > 3) return;
  const bool Disabled = AItem.itemState & ODS_DISABLED;
  const bool Pressed = AItem.itemState & ODS_SELECTED;
  RECT Box = AItem.rcItem;
  FillRect(AItem.hDC, &Box, GetSysColorBrush(COLOR_BTNFACE));
  DrawEdge(AItem.hDC, &Box, Pressed ? EDGE_SUNKEN : EDGE_RAISED, BF_RECT);
  const int Glyph = Scale(24);
  // A pressed button moves its picture and caption one pixel right and down.
  const int Shift = Pressed ? 1 : 0;
  const int GlyphLeft = (Box.left + Box.right - Glyph) / 2 + Shift;
  const int GlyphTop = Box.top + Scale(8) + Shift;
  // A disabled button uses its own grey picture if it has one; otherwise Windows draws the normal
  // one greyed.
  HICON Normal = FGlyphs[Index][0], Grey = FGlyphs[Index][1];
  if (Disabled && Grey)
    DrawIconEx(AItem.hDC, GlyphLeft, GlyphTop, Grey, Glyph, Glyph, 0, nullptr, DI_NORMAL);
  else if (Disabled)
    DrawStateW(AItem.hDC, nullptr, nullptr, reinterpret_cast<LPARAM>(Normal), 0, GlyphLeft, GlyphTop, Glyph, Glyph,
               DST_ICON | DSS_DISABLED);
  else
    DrawIconEx(AItem.hDC, GlyphLeft, GlyphTop, Normal, Glyph, Glyph, 0, nullptr, DI_NORMAL);
  wchar_t Caption[64] = L"";
  GetWindowTextW(AItem.hwndItem, Caption, 64);
  // At 96 DPI, with the button's top at 0, the picture covers 8 to 32 and the caption 34 to 58.
  // The right edge moves by twice the shift because the text is centred: two pixels more width
  // move its middle by one.
  RECT TextBox{Box.left, GlyphTop + Glyph + Scale(2), Box.right + 2 * Shift, Box.bottom - Scale(2) + Shift};
  SetBkMode(AItem.hDC, TRANSPARENT);
  SetTextColor(AItem.hDC, GetSysColor(Disabled ? COLOR_GRAYTEXT : COLOR_BTNTEXT));
  HGDIOBJ Old = SelectObject(AItem.hDC, FFont);
  DrawTextW(AItem.hDC, Caption, -1, &TextBox, DT_CENTER | DT_TOP | DT_SINGLELINE);
  SelectObject(AItem.hDC, Old);
}

// The captions are refreshed before the menu opens. The choice arrives afterwards as WM_COMMAND,
// like a click on a button.
void TZIVAZUAppWin32::OpenTrayMenu() {
  FLogic->PUMenuTrayPopup();
  POINT Cursor;
  GetCursorPos(&Cursor);
  // The menu closes again when the user clicks elsewhere only if the window is in front.
  SetForegroundWindow(FWindow);
  TrackPopupMenu(PUMenuTray, TPM_RIGHTBUTTON, Cursor.x, Cursor.y, 0, FWindow, nullptr);
  // The empty message makes the window take its turn after the menu; without it, a menu opened
  // again at once may vanish immediately.
  PostMessageW(FWindow, WM_NULL, 0, 0);
}

// Serves adding, changing and deleting with the same data; deleting needs just the window and the
// id.
void TZIVAZUAppWin32::SetTrayIcon(DWORD AMessage) {
  NOTIFYICONDATAW Data{};
  Data.cbSize = sizeof Data;
  Data.hWnd = FWindow;
  Data.uID = TrayIconId;
  Data.uFlags = NIF_MESSAGE | NIF_ICON | NIF_TIP;
  Data.uCallbackMessage = WM_TRAYICON;
  Data.hIcon = FTrayPictures[FTrayPicture];
  // The structure was zeroed and the copy stops one short of the end, so even a title cut off
  // stays terminated.
  wcsncpy(Data.szTip, Widen(ApplicationTitle).c_str(), std::size(Data.szTip) - 1);
  Shell_NotifyIconW(AMessage, &Data);
}

// A minimised window still counts as visible; WindowMinimized tells the two apart.
bool TZIVAZUAppWin32::WindowVisible() const { return IsWindowVisible(FWindow); }

bool TZIVAZUAppWin32::WindowMinimized() const { return IsIconic(FWindow); }

void TZIVAZUAppWin32::ShowWindow() {
  ::ShowWindow(FWindow, SW_SHOWNORMAL);
  SetForegroundWindow(FWindow);
}

void TZIVAZUAppWin32::HideWindow() {
  // Hidden, the window also leaves the task bar; showing it again restores its normal
  // state, so it need not be minimised on the way (which would play the animation).
  ::ShowWindow(FWindow, SW_HIDE);
}

// Returns only after FormCloseQuery has run, while PostCloseRequest merely queues the message for
// the loop in Run.
void TZIVAZUAppWin32::SendCloseRequest() { SendMessageW(FWindow, WM_CLOSE, 0, 0); }

void TZIVAZUAppWin32::PostCloseRequest() { PostMessageW(FWindow, WM_CLOSE, 0, 0); }

// Ends the loop in Run without a close request, which would only hide the window. The window
// itself is destroyed by the destructor.
void TZIVAZUAppWin32::Terminate() { PostQuitMessage(0); }

// The texts are set before the layout, because the number of info lines decides where the labels
// below begin.
void TZIVAZUAppWin32::ShowLabels(const TShellLabels& ALabels) {
  SetWindowTextW(LabelProgramName, Widen(ALabels.ProgramName).c_str());
  SetWindowTextW(LabelProgramInfo, WindowsLines(ALabels.ProgramInfo).c_str());
  SetWindowTextW(LabelXMLDataDir, Widen(ALabels.XMLDataDir).c_str());
  LayoutLabels();
}

// Measures with the bar's own font and answers in screen pixels, so the result must not be scaled
// again.
int TZIVAZUAppWin32::MeasureStatusText(const std::string& AText) const {
  const std::wstring Text = Widen(AText);
  HDC Dc = GetDC(StatusBar);
  HGDIOBJ Old = SelectObject(Dc, reinterpret_cast<HGDIOBJ>(SendMessageW(StatusBar, WM_GETFONT, 0, 0)));
  SIZE Size{};
  GetTextExtentPoint32W(Dc, Text.c_str(), static_cast<int>(Text.size()), &Size);
  SelectObject(Dc, Old);
  ReleaseDC(StatusBar, Dc);
  return Size.cx;
}

void TZIVAZUAppWin32::ShowStatusPanels(const TStatusPanelList& APanels) {
  // Each part is given by its right edge; the last one, -1, reaches the bar's right edge.
  std::vector<int> Edges;
  int Right = 0;
  for (int I = 0; I < APanels.Count(); ++I) {
    // Widths of 100, 150 and 80 give the edges 100, 250 and -1; the last width is not used.
    Right += APanels.Panels()[static_cast<size_t>(I)].Width;
    Edges.push_back(I + 1 == APanels.Count() ? -1 : Right);
  }
  SendMessageW(StatusBar, SB_SETPARTS, Edges.size(), reinterpret_cast<LPARAM>(Edges.data()));
  for (int I = 0; I < APanels.Count(); ++I) {
    // A tab before the text centres it in its part.
    const std::wstring Text = L"\t" + Widen(APanels.Text(I));
    SendMessageW(StatusBar, SB_SETTEXTW, static_cast<WPARAM>(I), reinterpret_cast<LPARAM>(Text.c_str()));
  }
}

// An empty text hides the label. The detail is not shown here; ShowErrorBox has room for it.
void TZIVAZUAppWin32::ShowStartError(const std::string& AText, const std::string&) {
  SetWindowTextW(LabelStartError, WindowsLines(AText).c_str());
  ::ShowWindow(LabelStartError, AText.empty() ? SW_HIDE : SW_SHOW);
}

void TZIVAZUAppWin32::ShowErrorBox(const std::string& ACaption, const std::string& AText, const std::string& ADetail) {
  const std::string Text = ADetail.empty() ? AText : AText + "\n\n" + ADetail;
  // A hidden window is not made the owner, so the box then stands on its own.
  MessageBoxW(WindowVisible() ? FWindow : nullptr, WindowsLines(Text).c_str(), Widen(ACaption).c_str(),
              MB_OK | MB_ICONERROR);
}

void TZIVAZUAppWin32::EnableSpeedButtons(bool AStartEnabled, bool AStopEnabled) {
  EnableWindow(SBStart, AStartEnabled);
  EnableWindow(SBStop, AStopEnabled);
}

bool TZIVAZUAppWin32::AutoRunChecked() const { return SendMessageW(CBAutoRun, BM_GETCHECK, 0, 0) == BST_CHECKED; }

void TZIVAZUAppWin32::SetAutoRunChecked(bool AChecked) {
  // Setting the mark this way sends no click, so the change does not come back to the logic as if
  // the user had made it.
  SendMessageW(CBAutoRun, BM_SETCHECK, AChecked ? BST_CHECKED : BST_UNCHECKED, 0);
}

void TZIVAZUAppWin32::ShowTrayIcon() {
  if (FTrayIconAdded) return;
  SetTrayIcon(NIM_ADD);
  FTrayIconAdded = true;
}

void TZIVAZUAppWin32::SetTrayPicture(int AIndex) {
  // Any value but 1 selects the stopped picture, which keeps the index inside the array. The
  // choice is remembered even without an icon and used when one is added.
  FTrayPicture = AIndex == 1 ? 1 : 0;
  if (FTrayIconAdded) SetTrayIcon(NIM_MODIFY);
}

// The id is given twice: the first finds the item, the second becomes its id and must stay the
// same, or ControlOfId would no longer recognise the choice.
void TZIVAZUAppWin32::SetTrayMenuCaptions(const std::string& ARestoreHide, const std::string& AStartStop) {
  ModifyMenuW(PUMenuTray, IdMenuRestoreHide, MF_BYCOMMAND | MF_STRING, IdMenuRestoreHide, Widen(ARestoreHide).c_str());
  ModifyMenuW(PUMenuTray, IdMenuStartStop, MF_BYCOMMAND | MF_STRING, IdMenuStartStop, Widen(AStartStop).c_str());
}

void TZIVAZUAppWin32::OpenAddress(const std::string& AAddress) {
  ShellExecuteW(FWindow, L"open", Widen(AAddress).c_str(), nullptr, nullptr, SW_SHOWNORMAL);
}
