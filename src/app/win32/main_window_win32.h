// TZIVAZUApp on Windows: a window of the class of that name, built with the Win32 API.
// It owns the server core and shows what the shell logic decides; its speed buttons,
// check box, status bar, tray icon and menu, close requests and the instance message are
// handed to that logic.
#pragma once

#include <windows.h>

#include <memory>
#include <string>

#include "app/shell/autostart_run_key.h"
#include "app/shell/shell_logic.h"
#include "app/shell/window_layout.h"

class TServerCore;

class TZIVAZUAppWin32 : private IShellView {
 public:
  static constexpr const wchar_t* WindowClassName = L"TZIVAZUApp";

  // Registers the window class, creates the window hidden and runs FormCreate.
  explicit TZIVAZUAppWin32(const TProcessEnvironment& AEnvironment);
  // FormDestroy, then the window and the tray icon go.
  ~TZIVAZUAppWin32() override;
  TZIVAZUAppWin32(const TZIVAZUAppWin32&) = delete;
  TZIVAZUAppWin32& operator=(const TZIVAZUAppWin32&) = delete;

  HWND Handle() const { return FWindow; }
  // Shows the window, then runs the message loop until the program is told to end.
  int Run();

 private:
  static LRESULT CALLBACK WindowProc(HWND AWindow, UINT AMessage, WPARAM AWParam, LPARAM ALParam);
  LRESULT HandleMessage(UINT AMessage, WPARAM AWParam, LPARAM ALParam);
  void CreateControls();
  void CreateFonts();
  HWND CreateChild(const wchar_t* AClass, const std::string& AText, DWORD AStyle, int AId);
  void LayoutControls();
  void LayoutLabels();
  void Place(HWND AControl, const TLayoutRect& ARect);
  void ChangeDpi(int ADpi, const RECT& ASuggested);
  RECT WindowFrame() const;
  void DrawSpeedButton(const DRAWITEMSTRUCT& AItem);
  void OpenTrayMenu();
  void SetTrayIcon(DWORD AMessage);
  // AText as AControl's hint, lines split by "\n"; the empty text takes it away.
  void SetToolTip(HWND AControl, std::wstring& AStorage, const std::string& AText);
  int Scale(int APixels) const;

  // IShellView
  bool WindowVisible() const override;
  bool WindowMinimized() const override;
  void ShowWindow() override;
  void HideWindow() override;
  void SendCloseRequest() override;
  void PostCloseRequest() override;
  void Terminate() override;
  void ShowLabels(const TShellLabels& ALabels) override;
  int MeasureStatusText(const std::string& AText) const override;
  void ShowStatusPanels(const TStatusPanelList& APanels) override;
  void ShowStatusBarHint(const std::string& AText) override;
  void ShowStartError(const std::string& AText, const std::string& ADetail) override;
  void ShowErrorBox(const std::string& ACaption, const std::string& AText, const std::string& ADetail) override;
  void EnableSpeedButtons(bool AStartEnabled, bool AStopEnabled) override;
  bool AutoRunChecked() const override;
  void SetAutoRunChecked(bool AChecked) override;
  void ShowTrayIcon() override;
  void SetTrayPicture(int AIndex) override;
  void SetTrayMenuCaptions(const std::string& ARestoreHide, const std::string& AStartStop) override;
  void OpenAddress(const std::string& AAddress) override;

  TProcessEnvironment FEnvironment;
  std::unique_ptr<TServerCore> FCore;
  TRunKeyAutostart FAutostart;
  std::unique_ptr<TShellLogic> FLogic;
  HWND FWindow = nullptr;
  HWND LabelProgramName = nullptr, LabelProgramInfo = nullptr, LabelXMLDataDir = nullptr, LabelStartError = nullptr;
  HWND SBStart = nullptr, SBStop = nullptr, SBHide = nullptr, SBQuit = nullptr;
  HWND CBAutoRun = nullptr;
  HWND StatusBar = nullptr;
  // The hints of the status bar and of the start-error label (its detail): one tooltip
  // window (owned by the main window), and the text of each.
  HWND ToolTips = nullptr;
  std::wstring StatusBarTipText, StartErrorTipText;
  HMENU PUMenuTray = nullptr;
  HFONT FFont = nullptr, FNameFont = nullptr, FErrorFont = nullptr;
  // Normal and disabled glyphs of the four speed buttons, in the order of their ids.
  HICON FGlyphs[4][2] = {};
  HICON FTrayPictures[2] = {};
  HICON FProgramIcon = nullptr;
  int FDpi = 96;
  bool FTrayIconAdded = false;
  int FTrayPicture = 0;
  UINT FTaskbarCreated = 0;
};
