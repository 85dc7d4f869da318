// What the desktop program decides, written once for every window toolkit: the order of
// start-up, when the speed buttons are enabled, the status texts, the tray picture and
// menu captions, what each control does, the running copy's answer to the instance
// message and the rules of start at log-on. A window (Qt on Linux, Win32 on Windows)
// implements IShellView and forwards its events here; it decides nothing itself.
#pragma once

#include <cstdint>
#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

#include "app/shell/instance_command.h"
#include "app/shell/status_panel_list.h"
#include "settings/process_environment.h"

class TServerCore;
struct TStartFailure;

// The application title: window caption, tray tool tip and the caption of error boxes.
inline constexpr const char* ApplicationTitle = "Brennor Web Server";
// The first line of the status bar's hint, above the HTTPS addresses.
inline constexpr const char* SecureAddressesHeading = "Přes HTTPS, i pro skenování kamerou:";
// The line above the fingerprint of the computer's own authority in the same hint.
inline constexpr const char* AuthorityFingerprintHeading =
    "Otisk SHA-256 certifikátu autority (telefon ho ukáže v podrobnostech certifikátu):";

struct TAuthorityState;

// What the window says about the computer's own authority after a good start: a short
// text and its explanation; both empty when it has nothing to say. An authority made anew
// for one that ended, and one that ends within a year, are told at every start.
struct TAuthorityNotice {
  std::string Text, Detail;
};
TAuthorityNotice AuthorityNotice(const TAuthorityState& AState);

// The server could not start: what() is the Czech text naming the address, the port and
// the reason; Detail is the error as the server gave it.
class TServerStartError : public std::runtime_error {
 public:
  TServerStartError(const std::string& AText, const std::string& ADetail)
      : std::runtime_error(AText), Detail(ADetail) {}
  std::string Detail;
};

// The controls whose clicks the shell tells apart.
enum class TShellControl {
  PUMenuTrayRestoreHide,
  PUMenuTrayStartStop,
  PUMenuTrayQuit,
  SBStart,
  SBStop,
  SBHide,
  SBQuit,
  CBAutoRun,
  StatusBar,
  TrayIcon,
};

// The texts of the three labels at the top of the window.
struct TShellLabels {
  std::string ProgramName;   // VerFileDescription
  std::string ProgramInfo;   // VerText, VerLegalCopyright, VerComments; lines end in "\n"
  std::string XMLDataDir;    // shortened to the label's width by the window
};

// What the shell asks of a window. Every call runs on the GUI thread.
class IShellView {
 public:
  virtual ~IShellView() = default;

  virtual bool WindowVisible() const = 0;
  virtual bool WindowMinimized() const = 0;
  // Show, normal state, the application in front.
  virtual void ShowWindow() = 0;
  // Hide and minimise. Without a tray to come back from, the window may stay minimised on
  // the task bar instead.
  virtual void HideWindow() = 0;
  // The window's close request now; it comes back as TShellLogic::FormCloseQuery.
  virtual void SendCloseRequest() = 0;
  // The same request queued, handled once the message loop has shown the window.
  virtual void PostCloseRequest() = 0;
  // Ends the message loop; the program then exits with code 0. No close query is asked.
  virtual void Terminate() = 0;

  virtual void ShowLabels(const TShellLabels& ALabels) = 0;
  // The pixel width of a text in the status bar's font.
  virtual int MeasureStatusText(const std::string& AText) const = 0;
  virtual void ShowStatusPanels(const TStatusPanelList& APanels) = 0;
  // The text shown when the pointer rests on the status bar, lines split by "\n"; the
  // empty text shows none.
  virtual void ShowStatusBarHint(const std::string& AText) = 0;
  // Why the server could not start, in the window, with the server's own error as ADetail;
  // after a good start, the notice about the computer's certificate authority. The empty
  // text takes it away.
  virtual void ShowStartError(const std::string& AText, const std::string& ADetail) = 0;
  // A message box with an error icon: what the toolkit's default error handler shows.
  virtual void ShowErrorBox(const std::string& ACaption, const std::string& AText, const std::string& ADetail) = 0;

  virtual void EnableSpeedButtons(bool AStartEnabled, bool AStopEnabled) = 0;
  virtual bool AutoRunChecked() const = 0;
  // Sets the box without a click event: the shell raises the click itself.
  virtual void SetAutoRunChecked(bool AChecked) = 0;

  // From the first call on, the tray icon stays visible.
  virtual void ShowTrayIcon() = 0;
  virtual void SetTrayPicture(int AIndex) = 0;
  virtual void SetTrayMenuCaptions(const std::string& ARestoreHide, const std::string& AStartStop) = 0;

  // The shell's open verb: the system opens the address, a browser for "http://".
  virtual void OpenAddress(const std::string& AAddress) = 0;
};

// The registration for start at log-on (a registry value on Windows, a desktop entry on
// Linux). Failures are silent.
class IAutostartRegistration {
 public:
  virtual ~IAutostartRegistration() = default;
  virtual bool Registered() const = 0;
  // Registers AExeName, replacing an earlier registration.
  virtual void Register(const std::string& AExeName) = 0;
  // A registration that is not there is no failure.
  virtual void Unregister() = 0;
};

class TShellLogic {
 public:
  // Takes over the server's after-bind event for status panel 1.
  TShellLogic(IShellView& AView, TServerCore& ACore, IAutostartRegistration& AAutostart,
              const TProcessEnvironment& AEnvironment);
  ~TShellLogic();
  TShellLogic(const TShellLogic&) = delete;
  TShellLogic& operator=(const TShellLogic&) = delete;

  // Settings, texts, the start-at-log-on box, then the server; a good start queues the
  // close request that hides the window into the tray, a failed one leaves it up, and so
  // does a start with a notice about the certificate authority, which must be seen.
  void FormCreate();
  // Stops the server.
  void FormDestroy();
  // Every close request: refused, the window hides into the tray.
  void FormCloseQuery();

  // Asks whether the server runs as a service of the system already (on Windows, the
  // service ZIVAZU): a port taken by it is told as such. Unset, no service is asked of.
  void SetServiceCheck(std::function<bool()> AServiceRunning) { FServiceRunning = std::move(AServiceRunning); }
  // Asks what keeps the network from the listening ports (on Windows, the firewall): a
  // text shown in place of the start error after a good start; empty: nothing does.
  // Unset, nothing is asked.
  void SetFirewallCheck(std::function<std::string(const std::vector<uint16_t>&)> AFirewallCheck) {
    FFirewallCheck = std::move(AFirewallCheck);
  }

  bool GetServerActive() const;
  // Starts or stops the server, then brings the buttons, the tray picture and status
  // panel 2 up to date. When the server cannot start, the window shows why and
  // TServerStartError is thrown, with nothing else updated.
  void SetServerActive(bool AValue);
  void SetStatusText(const std::string& AText, int AIndex);
  const TStatusPanelList& StatusPanels() const { return FPanels; }

  void InstanceCommand(uint32_t AParam1, uint32_t AParam2);
  // The shared click handler. Errors of starting the server leave it.
  void ControlClick(TShellControl ASender);
  // A click as the window's controls raise it: an error is shown in a message box and the
  // program goes on.
  void ControlClickGuarded(TShellControl ASender);
  // A double-click on the tray icon toggles the window like the menu's first item.
  void ControlDblClick(TShellControl ASender);
  // Before the tray menu opens: the captions of its first two items.
  void PUMenuTrayPopup();

  bool GetAutoRun() const;
  void SetAutoRun(bool AValue);

  bool TrayIconVisible() const { return FTrayIconVisible; }
  int TrayPictureIndex() const { return FTrayPictureIndex; }

 private:
  void HTTPSrvAfterBind();
  void SetTrayPicture(int AIndex);
  std::string StartErrorText(const TStartFailure& AFailure) const;

  IShellView& FView;
  TServerCore& FCore;
  IAutostartRegistration& FAutostart;
  TProcessEnvironment FEnvironment;
  TStatusPanelList FPanels;
  std::function<bool()> FServiceRunning;
  std::function<std::string(const std::vector<uint16_t>&)> FFirewallCheck;
  bool FTrayIconVisible = false;
  int FTrayPictureIndex = 0;
};
