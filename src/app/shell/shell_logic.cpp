#include "app/shell/shell_logic.h"

#include <algorithm>
#include <exception>
#include <vector>

#include "app/core/server_core.h"
#include "app/core/start_error_text.h"
#include "platform/resources/string_table.h"

namespace {

// "2036-12-12 03:24:53 UTC" as a Czech date: "12. 12. 2036".
std::string CzechDate(const std::string& AText) {
  if (AText.size() < 10) return AText;
  auto Number = [&AText](size_t AFrom, size_t ACount) { return std::to_string(std::stoi(AText.substr(AFrom, ACount))); };
  return Number(8, 2) + ". " + Number(5, 2) + ". " + AText.substr(0, 4);
}

// "1 den", "3 dny", "10 dní".
std::string CzechDays(int ADays) {
  if (ADays == 1) return "1 den";
  if (ADays >= 2 && ADays <= 4) return std::to_string(ADays) + " dny";
  return std::to_string(ADays) + " dní";
}

}  // namespace

TAuthorityNotice AuthorityNotice(const TAuthorityState& AState) {
  if (AState.MadeAnew)
    return {"Certifikát autority tohoto počítače byl vydán znovu: telefony mu musí znovu začít důvěřovat (stránka "
            "duvera.htm).",
            "Dosavadní certifikát autority skončil nebo nešel použít. Telefony, které mu důvěřovaly, odmítnou "
            "spojení https://, dokud na nich nenainstalujete nový: otevřete na nich stránku duvera.htm."};
  if (AState.EndsSoon && !AState.Fingerprint.empty())
    return {"Certifikát autority tohoto počítače končí " + CzechDate(AState.NotAfterText) + " (za " +
                CzechDays(std::max(AState.DaysLeft, 0)) + "): telefony pak musí důvěřovat novému (duvera.htm).",
            "Po tomto dni vydá server při startu novou autoritu a telefony odmítnou spojení https://, dokud na nich "
            "nenainstalujete nový certifikát ze stránky duvera.htm. Dříve, v čase, který se hodí, to lze udělat "
            "smazáním souborů zivazu-ca.crt a zivazu-ca.key v datové složce programu a novým spuštěním."};
  return {};
}

TInstanceAction DecideInstanceCommand(uint32_t AParam1, uint32_t AParam2, bool AWindowHidden) {
  TInstanceAction Action;
  Action.Show = AParam1 == INSTANCE_SHOW && AParam2 == INSTANCE_SHOW && AWindowHidden;
  Action.Quit = AParam1 == INSTANCE_QUIT && AParam2 == INSTANCE_QUIT;
  return Action;
}

TShellLogic::TShellLogic(IShellView& AView, TServerCore& ACore, IAutostartRegistration& AAutostart,
                         const TProcessEnvironment& AEnvironment)
    : FView(AView), FCore(ACore), FAutostart(AAutostart), FEnvironment(AEnvironment) {
  FCore.HTTPSrv.OnAfterBind = [this] { HTTPSrvAfterBind(); };
}

TShellLogic::~TShellLogic() { FCore.HTTPSrv.OnAfterBind = nullptr; }

void TShellLogic::FormCreate() {
  FCore.ApplySettings(FEnvironment);
  FView.ShowLabels({FEnvironment.VerFileDescription,
                    FEnvironment.VerText + "\n" + FEnvironment.VerLegalCopyright + "\n" + FEnvironment.VerComments,
                    FCore.XMLDataDir});
  SetStatusText(FEnvironment.VerText, 0);
  // Setting the box from code counts as a click when its state changes, so a registration
  // found at start is written again, with the path of the copy starting now.
  const bool Registered = GetAutoRun();
  if (Registered != FView.AutoRunChecked()) {
    FView.SetAutoRunChecked(Registered);
    ControlClickGuarded(TShellControl::CBAutoRun);
  }
  try {
    SetServerActive(true);
    if (AuthorityNotice(FCore.AuthorityState).Text.empty()) FView.PostCloseRequest();
  } catch (...) {
    // A failed start leaves the window on the screen, with the reason; the user can try
    // again with "Spustit".
  }
}

void TShellLogic::FormDestroy() {
  try {
    SetServerActive(false);
  } catch (...) {
    // Stopping does not fail; the window is going away in any case.
  }
}

void TShellLogic::FormCloseQuery() {
  FView.HideWindow();
  FTrayIconVisible = true;
  FView.ShowTrayIcon();
  SetTrayPicture(GetServerActive() ? 1 : 0);
}

bool TShellLogic::GetServerActive() const { return FCore.HTTPSrv.Active(); }

void TShellLogic::SetServerActive(bool AValue) {
  try {
    FCore.HTTPSrv.SetActive(AValue);
  } catch (const std::exception& AError) {
    const TStartFailure Failure = DescribeStartFailure(AError, FCore.HTTPSrv);
    const std::string Text = StartErrorText(Failure);
    FView.ShowStartError(Text, Failure.Message);
    throw TServerStartError(Text, Failure.Message);
  }
  // What follows reads the server's state, not the wish.
  const bool Active = GetServerActive();
  if (Active) {
    // Both notes of a good start: the authority's, then what keeps the network out.
    const TAuthorityNotice Notice = AuthorityNotice(FCore.AuthorityState);
    const std::string Firewall = FFirewallCheck ? FFirewallCheck(FCore.ListeningPorts()) : "";
    const std::string Text = Notice.Text.empty() || Firewall.empty() ? Notice.Text + Firewall
                                                                     : Notice.Text + "\n" + Firewall;
    FView.ShowStartError(Text, Notice.Detail);
  }
  if (FTrayIconVisible) SetTrayPicture(Active ? 1 : 0);
  FView.EnableSpeedButtons(!Active, Active);
  SetStatusText(LoadResString(Active ? IdServerStarted : IdServerStopped), 2);
}

std::string TShellLogic::StartErrorText(const TStartFailure& AFailure) const {
  if (PortMayBeHeld(AFailure) && FServiceRunning && FServiceRunning()) return ServiceHoldsPortTextCzech(AFailure);
  return StartErrorTextCzech(AFailure);
}

void TShellLogic::SetStatusText(const std::string& AText, int AIndex) {
  FPanels.Write(AText, AIndex, AText.empty() ? 0 : FView.MeasureStatusText(AText));
  FView.ShowStatusPanels(FPanels);
}

// The status bar has room for one address; the HTTPS ones, which a phone's camera needs,
// show when the pointer rests on it.
void TShellLogic::HTTPSrvAfterBind() {
  SetStatusText(FCore.BoundAddressText(FEnvironment.ComputerName), 1);
  const std::vector<std::string> Addresses = FCore.SecureAddressTexts(FEnvironment.ComputerName);
  std::string Hint = Addresses.empty() ? "" : SecureAddressesHeading;
  for (const std::string& Address : Addresses) Hint += "\n" + Address;
  // The phone shows the fingerprint in the certificate's details, to be compared with this
  // one: in two halves, for a hint of a sensible width.
  const std::string& Fingerprint = FCore.AuthorityState.Fingerprint;
  if (!Addresses.empty() && !FCore.AuthorityCertificate.empty() && Fingerprint.size() > 48)
    Hint += std::string("\n") + AuthorityFingerprintHeading + "\n" + Fingerprint.substr(0, 48) + "\n" +
            Fingerprint.substr(48);
  FView.ShowStatusBarHint(Hint);
}

void TShellLogic::SetTrayPicture(int AIndex) {
  FTrayPictureIndex = AIndex;
  FView.SetTrayPicture(AIndex);
}

void TShellLogic::InstanceCommand(uint32_t AParam1, uint32_t AParam2) {
  // A window left minimised for want of a tray counts as hidden: the user asked to see it.
  const TInstanceAction Action =
      DecideInstanceCommand(AParam1, AParam2, !FView.WindowVisible() || FView.WindowMinimized());
  if (Action.Show) FView.ShowWindow();
  if (Action.Quit) FView.Terminate();
}

// The tests are independent, as each control matches only its own.
void TShellLogic::ControlClick(TShellControl ASender) {
  using enum TShellControl;
  if (ASender == PUMenuTrayRestoreHide) {
    if (FView.WindowVisible())
      FView.SendCloseRequest();
    else
      FView.ShowWindow();
  }
  if (ASender == PUMenuTrayStartStop) SetServerActive(!GetServerActive());
  if (ASender == PUMenuTrayQuit) FView.Terminate();
  if (ASender == SBStart) SetServerActive(true);
  if (ASender == SBStop) SetServerActive(false);
  if (ASender == SBHide) FView.SendCloseRequest();
  if (ASender == SBQuit) FView.Terminate();
  if (ASender == CBAutoRun) SetAutoRun(FView.AutoRunChecked());
  if (ASender == StatusBar) {
    const std::string Address = FPanels.Text(1);
    if (Address != LoadResString(IdNoNetworkAdapter)) FView.OpenAddress(Address);
  }
}

void TShellLogic::ControlClickGuarded(TShellControl ASender) {
  try {
    ControlClick(ASender);
  } catch (const TServerStartError& AError) {
    FView.ShowErrorBox(ApplicationTitle, AError.what(), AError.Detail);
  } catch (const std::exception& AError) {
    FView.ShowErrorBox(ApplicationTitle, AError.what(), "");
  }
}

void TShellLogic::ControlDblClick(TShellControl ASender) {
  if (ASender == TShellControl::TrayIcon) ControlClickGuarded(TShellControl::PUMenuTrayRestoreHide);
}

void TShellLogic::PUMenuTrayPopup() {
  FView.SetTrayMenuCaptions(LoadResString(FView.WindowVisible() ? IdTrayHideServer : IdTrayShowServer),
                            LoadResString(GetServerActive() ? IdTrayStopServer : IdTrayStartServer));
}

bool TShellLogic::GetAutoRun() const { return FAutostart.Registered(); }

void TShellLogic::SetAutoRun(bool AValue) {
  if (AValue)
    FAutostart.Register(FEnvironment.AppExeName);
  else
    FAutostart.Unregister();
}
