// The command line: parsed from a table of options, and answered by the real executable
// on a machine without any display.
#include <gtest/gtest.h>

#include <QProcess>
#include <QStringList>
#include <string>
#include <utility>
#include <vector>

#include "app/headless/command_line.h"

namespace {

// The two return values differ only so the table below has distinct handlers. The tests here
// compare table entries by address and do not call them.
int RunA() { return 10; }
int RunB() { return 11; }

// The names differ in length on purpose of the help test: 7 and 11 characters, so the shorter one
// needs padding.
const TCommandOption TestOptions[] = {
    {"--alpha", "does alpha", &RunA},
    {"--beta-long", "does beta", &RunB},
};

}  // namespace

// Each case checks the option and the error together. Wherever an error is expected the option is
// null, even if a valid option came first, as in "--alpha -x".
TEST(CommandLine, ParsesOneOptionOfItsTable) {
  // With Toolkit, the window toolkit's own arguments are let through to the desktop program.
  struct TCase {
    const char* Name;
    bool Toolkit;
    std::vector<std::string> Arguments;
    // Points into TestOptions and is compared by address. Null stands both for an error and for a
    // line that names no option; Error tells the two apart.
    const TCommandOption* Option;
    std::string Error;
  };
  // Toolkit arguments pass only when nothing else is on the line. Mixed with a known option, the
  // toolkit argument is the one named: "-session x --alpha" and "--alpha -session x" both blame
  // '-session'. An unknown option or a stray word is named instead of it: "-session x --gamma"
  // blames '--gamma'.
  const TCase Cases[] = {
      {"nothing", false, {}, nullptr, ""},
      {"an option", false, {"--beta-long"}, &TestOptions[1], ""},
      {"the same option twice", false, {"--alpha", "--alpha"}, &TestOptions[0], ""},
      {"an unknown option", false, {"--gamma"}, nullptr, "unknown option '--gamma'"},
      {"a known option, then an unknown one", false, {"--alpha", "-x"}, nullptr, "unknown option '-x'"},
      {"a word", false, {"file.txt"}, nullptr, "unexpected argument 'file.txt'"},
      {"a prefix of an option", false, {"--alp"}, nullptr, "unknown option '--alp'"},
      {"two options", false, {"--alpha", "--beta-long"}, nullptr, "'--beta-long' cannot be combined with '--alpha'"},
      {"a toolkit argument where none are taken", false, {"-session", "x"}, nullptr, "unknown option '-session'"},
      {"a session to restore", true, {"-session", "10a1b2c3d4"}, nullptr, ""},
      {"toolkit arguments with values", true, {"-platform", "offscreen", "-style", "fusion", "-reverse"}, nullptr, ""},
      {"toolkit arguments, then an option", true, {"-session", "x", "--alpha"}, nullptr, "unknown option '-session'"},
      {"an option, then toolkit arguments", true, {"--alpha", "-session", "x"}, nullptr, "unknown option '-session'"},
      {"toolkit arguments, then an unknown option", true, {"-session", "x", "--gamma"}, nullptr, "unknown option '--gamma'"},
      {"a word before toolkit arguments", true, {"file.txt", "-session", "x"}, nullptr, "unexpected argument 'file.txt'"},
      {"a lone dash", true, {"-"}, nullptr, "unknown option '-'"},
  };
  for (const TCase& Case : Cases) {
    SCOPED_TRACE(Case.Name);
    const TParsedCommandLine Parsed = ParseCommandLine(Case.Arguments, TestOptions, Case.Toolkit);
    EXPECT_EQ(Parsed.Option, Case.Option);
    EXPECT_EQ(Parsed.Error, Case.Error);
  }
}

// Descriptions line up two spaces after the longest name: "--beta-long" gets 2 spaces, "--alpha"
// gets 4 more, so 6.
TEST(CommandLine, TheHelpListsEveryOptionOfTheTableInItsOrder) {
  EXPECT_EQ(HelpText("prog", TestOptions),
            "Usage: prog [option]\n\n"
            "Without an option the desktop program starts: a window, a tray icon and the server.\n\n"
            "Options:\n"
            "  --alpha      does alpha\n"
            "  --beta-long  does beta\n");
}

namespace {

struct TOutcome {
  // Stays -1 when the program did not start, did not finish in time or crashed, so a test
  // expecting 0, 1 or 2 fails.
  int ExitCode = -1;
  std::string Out, Err;
};

// The executable started where no display exists: no display variables and no platform
// chosen for the toolkit, unless AEnvironment adds one.
TOutcome RunWithoutDisplay(const QStringList& AArguments, const QStringList& AEnvironment = {}) {
  QProcessEnvironment Environment = QProcessEnvironment::systemEnvironment();
  for (const char* Name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"}) Environment.remove(Name);
  // Added after the removal above, so a caller can set one of the removed variables again. The
  // split is at the first "=": "QT_QPA_PLATFORM=xcb" gives the name and "xcb", and a value may
  // itself contain "=".
  for (const QString& Setting : AEnvironment) Environment.insert(Setting.section('=', 0, 0), Setting.section('=', 1));
  QProcess Program;
  Program.setProcessEnvironment(Environment);
  Program.start(ZIVAZU_BIN_DIR "/zivazu", AArguments);
  TOutcome Outcome;
  // False after ten seconds, and also when the executable could not be started. The second wait
  // lets the killed process end before QProcess is destroyed; its output is dropped.
  if (!Program.waitForFinished(10000)) {
    Program.kill();
    Program.waitForFinished();
    return Outcome;
  }
  // An exit code means something only after a normal exit. After a crash the output is still
  // collected, for the failure message.
  if (Program.exitStatus() == QProcess::NormalExit) Outcome.ExitCode = Program.exitCode();
  Outcome.Out = Program.readAllStandardOutput().toStdString();
  Outcome.Err = Program.readAllStandardError().toStdString();
  return Outcome;
}

}  // namespace

TEST(CommandLine, HelpAndVersionAnswerWithoutADisplay) {
  const TOutcome Help = RunWithoutDisplay({"--help"});
  EXPECT_EQ(Help.ExitCode, 0) << Help.Err;
  for (const char* Option : {"--headless", "--check", "--help", "--version"})
    EXPECT_NE(Help.Out.find(std::string("\n  ") + Option + " "), std::string::npos) << Option << " in\n" << Help.Out;
  // The Windows service's and firewall's options are named as such on Linux.
  for (const char* Option :
       {"--install-service", "--uninstall-service", "--service", "--add-firewall-rule", "--remove-firewall-rule"}) {
    // The line break and indent before the name and the space after it match only the option's own
    // entry: "--service" is not found inside "--install-service".
    const size_t Line = Help.Out.find(std::string("\n  ") + Option + " ");
    // Must stop the test here: with npos, Line + 1 would wrap to 0 and the text's first line would
    // be examined instead.
    ASSERT_NE(Line, std::string::npos) << Option << " in\n" << Help.Out;
    // Line is the position of the break before the entry. With breaks at 40 and 75 this takes 34
    // characters, 41 to 74.
    const std::string Text = Help.Out.substr(Line + 1, Help.Out.find('\n', Line + 1) - Line - 1);
    EXPECT_NE(Text.find("Windows only"), std::string::npos) << Text;
  }
  EXPECT_EQ(Help.Err, "");

  const TOutcome Version = RunWithoutDisplay({"--version"});
  EXPECT_EQ(Version.ExitCode, 0) << Version.Err;
  // Only the first line is fixed; further lines may follow it.
  EXPECT_EQ(Version.Out.substr(0, Version.Out.find('\n')), "Brennor Web Server 1.0.0.1002");
  EXPECT_EQ(Version.Err, "");
}

TEST(CommandLine, AWrongCommandLineIsNamedAndExitsTwo) {
  // The second line puts a valid option first: it must not start the server before the unknown one
  // is noticed.
  for (const QStringList& Arguments : {QStringList{"--bogus"}, QStringList{"--headless", "--bogus"}}) {
    SCOPED_TRACE(Arguments.join(' ').toStdString());
    const TOutcome Outcome = RunWithoutDisplay(Arguments);
    EXPECT_EQ(Outcome.ExitCode, 2);
    EXPECT_NE(Outcome.Err.find("'--bogus'"), std::string::npos) << Outcome.Err;
    EXPECT_NE(Outcome.Err.find("--help"), std::string::npos) << Outcome.Err;
    EXPECT_EQ(Outcome.Out, "") << "a wrong command line starts nothing";
  }
}

TEST(CommandLine, TheWindowsServiceOptionsSayTheyAreForWindowsAndExitTwo) {
  struct TCase {
    const char* Option;
    const char* LinuxWay;  // what Linux has instead
  };
  for (const TCase& Case : {TCase{"--install-service", "systemd"}, TCase{"--uninstall-service", "systemd"},
                            TCase{"--service", "systemd"}, TCase{"--add-firewall-rule", "ufw allow"},
                            TCase{"--remove-firewall-rule", "ufw"}}) {
    const char* Option = Case.Option;
    SCOPED_TRACE(Option);
    const TOutcome Outcome = RunWithoutDisplay({Option});
    EXPECT_EQ(Outcome.ExitCode, 2);
    EXPECT_NE(Outcome.Err.find(std::string(Option) + " is for Windows only"), std::string::npos) << Outcome.Err;
    EXPECT_NE(Outcome.Err.find(Case.LinuxWay), std::string::npos) << Outcome.Err;
    EXPECT_EQ(Outcome.Out, "");
  }
}

// Exit code 1 also shows that the "-session" arguments were accepted, since a rejected command
// line exits with 2.
TEST(CommandLine, WithoutADisplayTheDesktopProgramSaysSoAndExitsOne) {
  // Also where the toolkit is told to use X but no X display is set, and when a session
  // manager restores the program with the toolkit's own arguments.
  const std::pair<QStringList, QStringList> Starts[] = {
      {{}, {}}, {{}, {"QT_QPA_PLATFORM=xcb"}}, {{"-session", "10a1b2c3d4"}, {}}};
  for (const auto& [Arguments, Environment] : Starts) {
    SCOPED_TRACE((Arguments + Environment).join(' ').toStdString());
    const TOutcome Outcome = RunWithoutDisplay(Arguments, Environment);
    EXPECT_EQ(Outcome.ExitCode, 1);
    EXPECT_NE(Outcome.Err.find("display"), std::string::npos) << Outcome.Err;
    EXPECT_NE(Outcome.Err.find("--headless"), std::string::npos) << Outcome.Err;
  }
}
