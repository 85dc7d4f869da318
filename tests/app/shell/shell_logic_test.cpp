/*
 * Drives the window's logic against a fake view that keeps what it is told (labels, panels,
 * buttons, error boxes, requests), while the server behind it opens real ports on this computer.
 * The settings file is written before the start, because the start takes the address and port from
 * it; then controls are clicked or messages sent, and the view is read. Port 0 in the settings
 * leaves the choice of a free port to the system, so the real number is read back from panel 1 or
 * from the server's bindings. A view keeps its counts and boxes through a whole test, so later
 * checks see the sum of all earlier steps.
 */
#include "app/shell/shell_logic.h"

#include <gtest/gtest.h>

#include "fake_shell_view.h"
#include "platform/tls/tls_certificate.h"

#include <ctime>
#include <filesystem>
#include <optional>

namespace {
// The two state texts of panel 2, which change together with the tray picture: 1 while the server
// runs, 0 once it is stopped.
const std::string StatusStarted = "Server spuštěn";
const std::string StatusStopped = "Server zastaven";
// Stands in panel 1 in place of an address; a click on the status bar must then open nothing.
const std::string NoAdapter = "Žádný vhodný síťový adapter";
// A data folder in the system's own form, and as the window shows it (with the delimiter).
#ifdef _WIN32
const std::string XMLDataDir = "C:\\brnr\\xml", XMLDataDirShown = "C:\\brnr\\xml\\";
#else
const std::string XMLDataDir = "/srv/brnr/xml", XMLDataDirShown = "/srv/brnr/xml/";
#endif
}  // namespace

// The start fills the window completely before anything hides, and it only posts the close
// request, so the test can look at the full window first and carry out the hiding as a second
// step.
TEST_F(ShellLogicTest, AGoodStartFillsTheWindowServesAndQueuesTheHidingIntoTheTray) {
  WriteServerSettings("Port=0\nIP=127.0.0.1\nXMLDataDir=" + XMLDataDir + "\n");
  Create();

  EXPECT_EQ(View.Labels.ProgramName, "Brennor Web Server");
  EXPECT_EQ(View.Labels.ProgramInfo, "1.0.0.1002\nCopyright (c) the makers\nSpeciální webový server k programu Brennor");
  EXPECT_EQ(View.Labels.XMLDataDir, XMLDataDirShown);
  // The texts use panels 0 to 2; the fourth is the empty filler that follows the last text.
  ASSERT_EQ(View.Panels.size(), 4u);
  EXPECT_EQ(View.Panels[0].Text, "1.0.0.1002");
  // The version text has ten characters, counted at 7 each: 70, and 12 of padding make 82.
  EXPECT_EQ(View.Panels[0].Width, 7 * 10 + 12) << "the text measured in the bar's font, plus the padding";
  // A backward search from position 0 can only match at the start, so this means "begins with".
  // The port behind the colon differs from run to run and is left out.
  EXPECT_EQ(PanelText(1).rfind("http://127.0.0.1:", 0), 0u) << PanelText(1);
  EXPECT_EQ(PanelText(2), StatusStarted);
  EXPECT_EQ(PanelText(3), "");
  EXPECT_EQ(View.Panels[3].Width, 0);
  EXPECT_FALSE(View.StartEnabled);
  EXPECT_TRUE(View.StopEnabled);
  EXPECT_EQ(View.StartError, "");
  EXPECT_EQ(View.StatusBarHint, "") << "no HTTPS, no hint";

  const uint16_t Port = PortOf(PanelText(1));
  ASSERT_NE(Port, 0);
  // A real request to the port read from the panel proves that the address shown is the one
  // served, not merely a text.
  const THttpReply Reply = HttpGet(Port, "/");
  ASSERT_TRUE(Reply.Complete);
  EXPECT_EQ(Reply.Headers.at("server"), "Brennor Web Server 1.0.0.1002");

  // The tray icon appears only when the queued close request hides the window.
  EXPECT_FALSE(View.TrayIconShown);
  // The picture is optional: it holds no value until the icon is first shown.
  EXPECT_FALSE(View.TrayPicture.has_value());
  HandlePostedCloseRequest();
  EXPECT_FALSE(View.Visible);
  EXPECT_TRUE(View.Minimized);
  EXPECT_TRUE(View.TrayIconShown);
  EXPECT_EQ(View.TrayPicture, 1);
  EXPECT_TRUE(Logic->GetServerActive()) << "hiding keeps the server running";

  // Destroying the form stops the server and still writes to the view, so the view has to outlive
  // this call.
  Logic->FormDestroy();
  EXPECT_FALSE(Core.HTTPSrv.Active());
  EXPECT_EQ(View.TrayPicture, 0);
  EXPECT_EQ(PanelText(2), StatusStopped);
}

// Without an IP line there is no single address to name, so the computer's name takes its place.
// The port is still the one bound, never the 0 of the settings.
TEST_F(ShellLogicTest, AServerOnEveryAddressIsShownByTheComputerName) {
  WriteServerSettings("Port=0\n");
  Create();
  EXPECT_EQ(PanelText(1).rfind("http://logic-test-host:", 0), 0u) << PanelText(1);
  EXPECT_NE(PortOf(PanelText(1)), 0);
}

// The status bar holds the HTTP address; the HTTPS one shows when the pointer rests on it.
TEST_F(ShellLogicTest, TheHttpsAddressIsTheStatusBarsHint) {
  // The authority signs the server's certificate, which is made out to the name and the address
  // the server is reached by here.
  const TIssuedCertificate Authority = MakeAuthority("shell test authority", 30);
  const TIssuedCertificate Server = MakeServerCertificate(Authority, "shell test", {"localhost"}, {"127.0.0.1"}, 30);
  // Write gives back the path of the file it made, which the settings below need in full.
  const std::string Certificate = AppFolder.Write("server.crt", Server.CertificatePem).string();
  const std::string Key = AppFolder.Write("server.key", Server.KeyPem).string();
  // Both ports are 0 and so chosen by the system; the secure one is not in any panel and must be
  // taken from the secure bindings.
  WriteServerSettings("Port=0\nIP=127.0.0.1\nHTTPSPort=0\nCertificateFile=" + Certificate + "\nKeyFile=" + Key + "\n");
  Create();
  // Ends the test here with the server's own reason when no secure port was bound, since front()
  // below needs at least one binding.
  ASSERT_EQ(Core.HTTPSrv.SecureBindings.size(), 1u) << Core.HTTPSrv.SecureBindError;
  EXPECT_EQ(PanelText(1).rfind("http://127.0.0.1:", 0), 0u) << PanelText(1);
  EXPECT_EQ(View.StatusBarHint, std::string(SecureAddressesHeading) + "\nhttps://127.0.0.1:" +
                                    std::to_string(Core.HTTPSrv.SecureBindings.front().Port));
}

// With the computer's own authority the hint also holds its fingerprint, for the phone's
// to be compared with; one near its end, or made anew for one that ended, is told in the
// window, which then stays on the screen instead of hiding into the tray.
TEST_F(ShellLogicTest, TheOwnAuthoritysFingerprintIsInTheHintAndItsEndInTheWindow) {
  // The time is taken once, so the dates of all cases are counted from the same moment; validity
  // is in seconds.
  const int64_t Now = static_cast<int64_t>(std::time(nullptr)), Day = 86400;
  struct TCase {
    const char* Name;
    std::optional<TValidity> Validity;  // nullopt: none yet, the start makes one
    const char* Notice;                 // the window's text begins so; nullptr: none
  };
  // Each validity is placed around the present: the second began 3640 days ago and has 10 left,
  // the third ended yesterday. The first has no authority files at all before the start.
  const TCase Cases[] = {
      {"made at the start", std::nullopt, nullptr},
      {"ten days left", TValidity{Now - 3640 * Day, Now + 10 * Day}, "Certifikát autority tohoto počítače končí "},
      {"ended", TValidity{Now - 3650 * Day, Now - Day}, "Certifikát autority tohoto počítače byl vydán znovu"},
  };
  for (const TCase& Case : Cases) {
    SCOPED_TRACE(Case.Name);
    // A fresh folder for each case, so the authority made or renewed in one is not found by the
    // next.
    TTempDir Home;
    const TProgramDataFolder Data(Home);
    // The authority's files must be in place before FormCreate, which looks for them and makes new
    // ones when they are absent or have ended.
    if (Case.Validity) {
      const TIssuedCertificate Authority = MakeAuthority("dated", *Case.Validity);
      // Write takes names relative to its own folder, so the full path from the data folder is
      // turned back into a relative one.
      Home.Write(std::filesystem::relative(Data.File("zivazu-ca.crt"), Home.Path()).string(), Authority.CertificatePem);
      Home.Write(std::filesystem::relative(Data.File("zivazu-ca.key"), Home.Path()).string(), Authority.KeyPem);
    }
    // A window and a server of this case's own.
    TFakeShellView CaseView;
    // Declared after the view and before the logic: the logic refers to both, and is destroyed
    // first.
    TServerCore CaseCore;
    TShellLogic CaseLogic(CaseView, CaseCore, Autostart, Env);
    // The logic takes the view in its constructor, so the way back can only be set afterwards, and
    // before the start uses it.
    CaseView.Logic = &CaseLogic;
    // An HTTPS port without CertificateFile and KeyFile is what makes the server use the
    // computer's own authority.
    WriteServerSettings("Port=0\nIP=127.0.0.1\nHTTPSPort=0\n");
    CaseLogic.FormCreate();
    ASSERT_EQ(CaseCore.HTTPSrv.SecureBindings.size(), 1u) << CaseCore.HTTPSrv.SecureBindError;
    std::string Error;
    // Read only after the start, which writes this file in the first case and replaces it in the
    // third; the hint must show the authority now on disk.
    const auto Facts = ReadCertificateFacts(ReadFileBytes(Data.File("zivazu-ca.crt")), Error);
    ASSERT_TRUE(Facts) << Error;
    const std::string& Fingerprint = Facts->Sha256Fingerprint;
    // The hint is heading, address, second heading and fingerprint, with the fingerprint cut after
    // 48 characters into two lines.
    EXPECT_EQ(CaseView.StatusBarHint, std::string(SecureAddressesHeading) + "\nhttps://127.0.0.1:" +
                                      std::to_string(CaseCore.HTTPSrv.SecureBindings.front().Port) + "\n" +
                                      AuthorityFingerprintHeading + "\n" + Fingerprint.substr(0, 48) + "\n" +
                                      Fingerprint.substr(48));
    // Only the beginning of the notice is compared, as the case gives no more of it; the page
    // named in it is looked for separately. A notice keeps the window up, so no close request may
    // have been posted.
    if (Case.Notice) {
      EXPECT_EQ(CaseView.StartError.rfind(Case.Notice, 0), 0u) << CaseView.StartError;
      EXPECT_NE(CaseView.StartError.find("duvera.htm"), std::string::npos) << CaseView.StartError;
      EXPECT_EQ(CaseView.PostedCloseRequests, 0) << "the window stays up to be read";
    } else {
      EXPECT_EQ(CaseView.StartError, "");
      EXPECT_EQ(CaseView.PostedCloseRequests, 1);
    }
    // Stops this case's server while its view and core still exist.
    CaseLogic.FormDestroy();
  }
}

// A second server holds the port, which makes the first start fail for a real reason. The same
// settings are then tried again from the buttons, first with the port still taken and at last with
// it free.
TEST_F(ShellLogicTest, AFailedStartLeavesTheWindowUpAndAClickShowsTheErrorInABox) {
  TServerCore Taker;
  Taker.HTTPSrv.Bindings = {{"127.0.0.1", 0}};
  Taker.HTTPSrv.SetActive(true);
  // The binding holds 0 until the server is active; only then does it carry the port the system
  // chose.
  const uint16_t TakenPort = Taker.HTTPSrv.Bindings.front().Port;
  ASSERT_NE(TakenPort, 0);
  WriteServerSettings("Port=" + std::to_string(TakenPort) + "\nIP=127.0.0.1\n");
  Create();

  EXPECT_EQ(View.PostedCloseRequests, 0) << "no close request: the window stays on the screen";
  EXPECT_FALSE(View.TrayIconShown);
  EXPECT_TRUE(View.StartEnabled && View.StopEnabled) << "both buttons as created";
  // The start wrote panel 0 before it failed, and one filler follows it; address and state were
  // never written.
  ASSERT_EQ(View.Panels.size(), 2u) << "only the version text";
  EXPECT_EQ(PanelText(0), "1.0.0.1002");
  EXPECT_EQ(PanelText(1), "");
  // The place makes up the first line of the text; the reason follows after the line break.
  const std::string Place = "Server nelze spustit na adrese 127.0.0.1, port " + std::to_string(TakenPort) + ".\n";
  EXPECT_EQ(View.StartError.rfind(Place, 0), 0u) << View.StartError;
  EXPECT_TRUE(View.ErrorBoxes.empty()) << "the failure at start-up is not shown in a box";

  // The guarded click catches the failed start and shows it in a box, with the window's text as
  // the message and the server's own words as the detail.
  Logic->ControlClickGuarded(TShellControl::SBStart);
  ASSERT_EQ(View.ErrorBoxes.size(), 1u);
  EXPECT_EQ(View.ErrorBoxes[0].Caption, "Brennor Web Server");
  EXPECT_EQ(View.ErrorBoxes[0].Text, View.StartError);
  EXPECT_FALSE(View.ErrorBoxes[0].Detail.empty()) << "the server's own text";
  EXPECT_TRUE(View.StartEnabled && View.StopEnabled) << "a failed start changes nothing";
  EXPECT_EQ(View.Panels.size(), 2u);
  // The plain click lets the same failure out as an exception, so a caller without the guard has
  // to catch it.
  EXPECT_THROW(Logic->ControlClick(TShellControl::PUMenuTrayStartStop), TServerStartError);

  // Stopping a stopped server brings the buttons and the state text up to date.
  Logic->ControlClickGuarded(TShellControl::SBStop);
  // Still the one box from the failed click: stopping brought no error of its own.
  EXPECT_EQ(View.ErrorBoxes.size(), 1u);
  EXPECT_TRUE(View.StartEnabled);
  EXPECT_FALSE(View.StopEnabled);
  EXPECT_EQ(PanelText(2), StatusStopped);

  // Frees the port, so the unchanged settings now lead to a good start.
  Taker.HTTPSrv.SetActive(false);
  Logic->ControlClickGuarded(TShellControl::SBStart);
  EXPECT_EQ(View.ErrorBoxes.size(), 1u);
  EXPECT_TRUE(Logic->GetServerActive());
  EXPECT_EQ(View.StartError, "") << "a good start takes the error away";
  EXPECT_EQ(PanelText(2), StatusStarted);
}

TEST_F(ShellLogicTest, APortTakenByTheServerRunAsAServiceIsToldAsSuch) {
  TServerCore Taker;
  Taker.HTTPSrv.Bindings = {{"127.0.0.1", 0}};
  Taker.HTTPSrv.SetActive(true);
  const std::string Port = std::to_string(Taker.HTTPSrv.Bindings.front().Port);
  WriteServerSettings("Port=" + Port + "\nIP=127.0.0.1\n");
  int Asked = 0;
  // The check is handed over before the start, since the failure it has to explain happens within
  // the start. It is asked once for that failure, and its yes replaces the usual text about
  // another program.
  Create([&Asked] {
    ++Asked;
    return true;
  });
  EXPECT_EQ(Asked, 1);
  EXPECT_EQ(View.StartError, "Server již běží jako služba systému Windows „ZIVAZU“ na adrese 127.0.0.1, port " + Port +
                                 ".\nStránky podává služba i bez tohoto okna; zastavit ji lze v nástroji Služby "
                                 "(services.msc).");
  Logic->ControlClickGuarded(TShellControl::SBStart);
  ASSERT_EQ(View.ErrorBoxes.size(), 1u);
  EXPECT_EQ(View.ErrorBoxes[0].Text, View.StartError) << "a start from the button says the same";
}

TEST_F(ShellLogicTest, OnlyAPortTakenWhileTheServiceRunsIsBlamedOnIt) {
  TServerCore Taker;
  Taker.HTTPSrv.Bindings = {{"127.0.0.1", 0}};
  Taker.HTTPSrv.SetActive(true);
  const std::string Port = std::to_string(Taker.HTTPSrv.Bindings.front().Port);
  WriteServerSettings("Port=" + Port + "\nIP=127.0.0.1\n");
  // The same taken port, but the service is said not to run, so the text blames another program.
  Create([] { return false; });
  EXPECT_EQ(View.StartError, "Server nelze spustit na adrese 127.0.0.1, port " + Port +
                                 ".\nPort " + Port + " je obsazen jiným programem.");

  Taker.HTTPSrv.SetActive(false);
  int Asked = 0;
  // From here the check would say yes; the count has to stay 0, because the question belongs to a
  // failed start alone.
  Logic->SetServiceCheck([&Asked] {
    ++Asked;
    return true;
  });
  Logic->ControlClickGuarded(TShellControl::SBStart);
  EXPECT_TRUE(Logic->GetServerActive());
  EXPECT_EQ(Asked, 0) << "a good start asks no service";
}

// The check is set after the first start, so each round stops and starts the server again to have
// it asked.
TEST_F(ShellLogicTest, AGoodStartShowsWhatKeepsTheNetworkFromItsPorts) {
  WriteServerSettings("Port=0\nIP=127.0.0.1\n");
  Create();
  std::vector<uint16_t> AskedPorts;
  std::string Answer = "Brána firewall nepustí ostatní počítače a telefony v síti k portu 1.";
  // Answer is held by reference, so a change to it below is what the next start gets to hear.
  Logic->SetFirewallCheck([&](const std::vector<uint16_t>& APorts) {
    AskedPorts = APorts;
    return Answer;
  });
  Logic->ControlClickGuarded(TShellControl::SBStop);
  Logic->ControlClickGuarded(TShellControl::SBStart);
  ASSERT_TRUE(Logic->GetServerActive());
  // Exactly one port is expected, as these settings have no HTTPS.
  EXPECT_EQ(AskedPorts, std::vector<uint16_t>{Core.HTTPSrv.Bindings.front().Port}) << "the port bound, not 0";
  EXPECT_EQ(View.StartError, Answer);

  Answer.clear();
  Logic->ControlClickGuarded(TShellControl::SBStop);
  Logic->ControlClickGuarded(TShellControl::SBStart);
  EXPECT_EQ(View.StartError, "") << "a rule added since takes the text away";
}

// Begins with the window hidden in the tray and the server running; each click builds on the state
// the one before it left, so the order of the steps matters.
TEST_F(ShellLogicTest, EachControlDoesItsOwnThing) {
  WriteServerSettings("Port=0\nIP=127.0.0.1\n");
  Create();
  HandlePostedCloseRequest();
  const std::string Address = PanelText(1);

  // The tray menu's first item and a double-click on the icon toggle the window.
  Logic->ControlClick(TShellControl::PUMenuTrayRestoreHide);
  EXPECT_TRUE(View.Visible && !View.Minimized);
  Logic->ControlDblClick(TShellControl::TrayIcon);
  EXPECT_FALSE(View.Visible);
  Logic->ControlDblClick(TShellControl::TrayIcon);
  EXPECT_TRUE(View.Visible);
  Logic->ControlDblClick(TShellControl::SBHide);
  EXPECT_TRUE(View.Visible) << "only the tray icon's double-click counts";
  Logic->ControlClick(TShellControl::SBHide);
  EXPECT_FALSE(View.Visible);

  // Start and stop from the menu, with the tray picture following.
  Logic->ControlClick(TShellControl::PUMenuTrayStartStop);
  // This one menu item stops a running server and starts a stopped one, while the two buttons each
  // go one way only.
  EXPECT_FALSE(Logic->GetServerActive());
  EXPECT_EQ(View.TrayPicture, 0);
  EXPECT_TRUE(View.StartEnabled && !View.StopEnabled);
  Logic->ControlClick(TShellControl::SBStart);
  EXPECT_TRUE(Logic->GetServerActive());
  EXPECT_EQ(View.TrayPicture, 1);
  Logic->ControlClick(TShellControl::SBStop);
  EXPECT_FALSE(Logic->GetServerActive());
  Logic->ControlClick(TShellControl::PUMenuTrayStartStop);
  EXPECT_TRUE(Logic->GetServerActive());
  EXPECT_EQ(View.Terminated, 0);

  // The status bar opens the address of panel 1, unless there is no adapter.
  Logic->ControlClick(TShellControl::StatusBar);
  ASSERT_EQ(View.OpenedAddresses.size(), 1u);
  EXPECT_EQ(View.OpenedAddresses[0], PanelText(1));
  // Overwrites the address in panel 1; the number of opened addresses must then stay at one.
  Logic->SetStatusText(NoAdapter, 1);
  Logic->ControlClick(TShellControl::StatusBar);
  EXPECT_EQ(View.OpenedAddresses.size(), 1u);

  for (const TShellControl Quit : {TShellControl::SBQuit, TShellControl::PUMenuTrayQuit}) {
    // Count and window are set back for each control, so the second is not judged by what the
    // first did.
    View.Terminated = 0;
    View.Visible = true;
    Logic->ControlClick(Quit);
    EXPECT_EQ(View.Terminated, 1);
    EXPECT_TRUE(View.Visible) << "quitting does not go through the close query, which would hide";
  }
}

TEST_F(ShellLogicTest, TheTrayMenuCaptionsFollowTheServerAndTheWindow) {
  WriteServerSettings("Port=0\nIP=127.0.0.1\n");
  Create();
  EXPECT_EQ(View.MenuRestoreHide, "") << "empty until the menu first opens";
  // Each caption names what a click would do, the opposite of the present state: a visible window
  // offers hiding, a stopped server offers starting.
  struct TCase {
    bool Active, Visible;
    const char* RestoreHide;
    const char* StartStop;
  } const Cases[] = {
      {true, false, "Zobrazit server...", "Zastavit server"},
      {true, true, "Skrýt server", "Zastavit server"},
      {false, false, "Zobrazit server...", "Spustit server"},
      {false, true, "Skrýt server", "Spustit server"},
  };
  for (const TCase& Case : Cases) {
    SCOPED_TRACE(std::string(Case.RestoreHide) + " / " + Case.StartStop);
    Logic->SetServerActive(Case.Active);
    // The field is set directly, without telling the logic, so the captions can only be right if
    // they are worked out when the menu opens.
    View.Visible = Case.Visible;
    Logic->PUMenuTrayPopup();
    EXPECT_EQ(View.MenuRestoreHide, Case.RestoreHide);
    EXPECT_EQ(View.MenuStartStop, Case.StartStop);
  }
}

TEST_F(ShellLogicTest, TheInstanceMessageShowsAHiddenWindowOrQuitsOnlyForAPairOfOneCode) {
  WriteServerSettings("Port=0\nIP=127.0.0.1\n");
  Create();
  // Show or quit is carried out only when both parameters hold the same known code. Two different
  // codes, a code with 0, or a pair of some other number must leave the window and the program as
  // they were.
  struct TCase {
    const char* Name;
    uint32_t Param1, Param2;
    bool Visible, Minimized;
    bool Shows, Quits;
  } const Cases[] = {
      {"show to a hidden window", INSTANCE_SHOW, INSTANCE_SHOW, false, true, true, false},
      {"show to a window minimised for want of a tray", INSTANCE_SHOW, INSTANCE_SHOW, true, true, true, false},
      {"show to a window on the screen", INSTANCE_SHOW, INSTANCE_SHOW, true, false, false, false},
      {"quit to a hidden window", INSTANCE_QUIT, INSTANCE_QUIT, false, true, false, true},
      {"quit to a window on the screen", INSTANCE_QUIT, INSTANCE_QUIT, true, false, false, true},
      {"mixed pair", INSTANCE_SHOW, INSTANCE_QUIT, false, true, false, false},
      {"other mixed pair", INSTANCE_QUIT, INSTANCE_SHOW, false, true, false, false},
      {"one code alone", INSTANCE_SHOW, 0, false, true, false, false},
      {"the message number as a code", WM_INSTANCE_COMMAND, WM_INSTANCE_COMMAND, false, true, false, false},
  };
  for (const TCase& Case : Cases) {
    SCOPED_TRACE(Case.Name);
    // The case before may have shown the window or asked for the end, so the full state is set
    // anew.
    View.Visible = Case.Visible;
    View.Minimized = Case.Minimized;
    View.Terminated = 0;
    Logic->InstanceCommand(Case.Param1, Case.Param2);
    // The window is on the screen afterwards if the message showed it or if it was there already.
    // A quit sent to a visible window gives false or true, so it stays visible; a mixed pair sent
    // to a hidden one gives false or false, so it stays hidden.
    EXPECT_EQ(View.Visible && !View.Minimized, Case.Shows || (Case.Visible && !Case.Minimized));
    EXPECT_EQ(View.Terminated, Case.Quits ? 1 : 0);
  }
}

TEST_F(ShellLogicTest, ARegistrationFoundAtStartIsWrittenAgainWithThisCopysPath) {
  WriteServerSettings("Port=0\nIP=127.0.0.1\n");
  // Set before the start, which is when an existing registration is looked for; the path of
  // another copy must be replaced by this program's own, with a single write.
  Autostart.ExeName = "/opt/old copy/zivazu";
  Create();
  EXPECT_TRUE(View.AutoRun);
  EXPECT_EQ(Autostart.ExeName, Env.AppExeName);
  EXPECT_EQ(Autostart.Writes, 1);
}

TEST_F(ShellLogicTest, WithoutARegistrationNothingIsWrittenUntilTheBoxIsClicked) {
  WriteServerSettings("Port=0\nIP=127.0.0.1\n");
  Create();
  EXPECT_FALSE(View.AutoRun);
  // Neither count can fall, so a sum of 0 means that nothing was written and nothing removed.
  EXPECT_EQ(Autostart.Writes + Autostart.Removals, 0);

  // The box changes its own state first and the click is reported after, so the logic reads the
  // view to learn which way to go.
  View.AutoRun = true;  // the user ticks the box
  Logic->ControlClick(TShellControl::CBAutoRun);
  EXPECT_EQ(Autostart.ExeName, Env.AppExeName);
  EXPECT_TRUE(Logic->GetAutoRun());
  View.AutoRun = false;
  Logic->ControlClick(TShellControl::CBAutoRun);
  EXPECT_FALSE(Logic->GetAutoRun());
  // Cleared again although nothing is registered: removing what is not there is no error.
  Logic->ControlClick(TShellControl::CBAutoRun);
  // Both clicks with the box clear reach the removal, the second with nothing left to remove.
  EXPECT_EQ(Autostart.Removals, 2);
  EXPECT_FALSE(View.AutoRun);
}
