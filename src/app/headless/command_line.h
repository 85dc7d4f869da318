// The program's command line: a table of options, each with the run it starts. Parsing
// needs no window toolkit, so "--help", "--version" and a wrong option are answered
// without a display.
#pragma once

#include <span>
#include <string>
#include <vector>

// What an option starts; answers the process exit code.
using TRunFunction = int (*)();

struct TCommandOption {
  const char* Name;  // "--headless"
  const char* Help;  // one line for the help text
  TRunFunction Run;
};

// Exit codes of a command line that cannot be run.
inline constexpr int ExitUsageError = 2;

struct TParsedCommandLine {
  // The option given, or nullptr for none: the default run.
  const TCommandOption* Option = nullptr;
  // Not empty when the command line is wrong: what to tell the user.
  std::string Error;
};

// At most one option is taken; any other argument, or a second option, is an error.
// With AToolkitArguments, the window toolkit's own arguments are let through for the
// desktop program: each that starts with a single "-", and the words after it (its
// values), as a session manager passes "-session <id>" when it restores the program.
// They cannot be combined with an option.
TParsedCommandLine ParseCommandLine(const std::vector<std::string>& AArguments,
                                    std::span<const TCommandOption> AOptions, bool AToolkitArguments = false);

// The usage line and one line per option, in the order of AOptions.
std::string HelpText(const std::string& AProgramName, std::span<const TCommandOption> AOptions);

// "Brennor Web Server 1.0.0.1002" and the copyright notice, from the executable's own
// version record; reads nothing else.
std::string VersionText();
