/*
 * Matches the program's arguments against a table of options and builds the help and version
 * texts. ParseCommandLine runs nothing: it answers a pointer into the caller's table, which must
 * outlive the result, or an error text.
 */
#include "app/headless/command_line.h"

#include <algorithm>

#include "platform/resources/version_record.h"
#include "settings/process_environment.h"

namespace {

// A lone "-" does not count, nor does anything starting with "--".
bool IsSingleDashOption(const std::string& AArgument) {
  return AArgument.size() > 1 && AArgument[0] == '-' && AArgument[1] != '-';
}

}  // namespace

TParsedCommandLine ParseCommandLine(const std::vector<std::string>& AArguments,
                                    std::span<const TCommandOption> AOptions, bool AToolkitArguments) {
  TParsedCommandLine Result;
  std::string FirstToolkitArgument;
  for (const std::string& Argument : AArguments) {
    // Once a toolkit option was seen, words without "--" pass as its values. In "-session 12
    // --headless" the first two are skipped and the third is looked up, after which the check
    // below the loop reports '-session'.
    const bool AfterToolkitOption = !FirstToolkitArgument.empty() && !Argument.starts_with("--");
    if (AToolkitArguments && (IsSingleDashOption(Argument) || AfterToolkitOption)) {
      if (FirstToolkitArgument.empty()) FirstToolkitArgument = Argument;
      continue;
    }
    const auto Found = std::find_if(AOptions.begin(), AOptions.end(),
                                    [&](const TCommandOption& AOption) { return Argument == AOption.Name; });
    if (Found == AOptions.end()) {
      Result.Error = (Argument.starts_with("-") ? "unknown option '" : "unexpected argument '") + Argument + "'";
      break;
    }
    // Compares table entries by address, so the same option given twice is accepted.
    if (Result.Option && Result.Option != &*Found) {
      Result.Error = "'" + Argument + "' cannot be combined with '" + Result.Option->Name + "'";
      break;
    }
    Result.Option = &*Found;
  }
  if (Result.Error.empty() && Result.Option && !FirstToolkitArgument.empty()) {
    Result.Error = "unknown option '" + FirstToolkitArgument + "'";  // only the desktop program takes them
  }
  // An option found before the error is dropped, so a result never carries both.
  if (!Result.Error.empty()) Result.Option = nullptr;
  return Result;
}

std::string HelpText(const std::string& AProgramName, std::span<const TCommandOption> AOptions) {
  size_t NameWidth = 0;
  for (const TCommandOption& Option : AOptions) NameWidth = std::max(NameWidth, std::string(Option.Name).size());
  std::string Text = "Usage: " + AProgramName + " [option]\n\n"
                     "Without an option the desktop program starts: a window, a tray icon and the server.\n\n"
                     "Options:\n";
  for (const TCommandOption& Option : AOptions) {
    const std::string Name = Option.Name;
    // NameWidth is the longest name, so the subtraction cannot wrap: beside "--headless", "--help"
    // gets 10 - 6 + 2 = 6 spaces.
    Text += "  " + Name + std::string(NameWidth - Name.size() + 2, ' ') + Option.Help + "\n";
  }
  return Text;
}

std::string VersionText() {
  // A local record is filled, so the text does not depend on InitializeProcessEnvironment having
  // run.
  TProcessEnvironment Env;
  ReadVersionInfo(&ExecutableVersionRecord(), Env);
  std::string Text = Env.VerFileDescription + " " + Env.VerText + "\n";
  if (!Env.VerLegalCopyright.empty()) Text += Env.VerLegalCopyright + "\n";
  return Text;
}
