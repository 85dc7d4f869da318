/*
 * Logs the settings at start and then follows whether the parts finder index can be opened.
 * CheckAtStart sets the first state and Opened compares each later result with it, so a line is
 * written on a change and not at every look-up. The state is one atomic value shared by the
 * threads that call Opened.
 */
#include "app/start_report.h"

#include "platform/system/system_files.h"
#include "platform/text/path_functions.h"

namespace {

// ADir's delimiter is not added here, so AXMLDataDir must already end in one.
std::string IndexPath(const std::string& AXMLDataDir) {
  return AXMLDataDir + "production" + PathDelimiter + "partsfinder.xml";
}

void ReportDirectory(TEventLog& ALog, const std::string& AWhat, const std::string& ADir, const std::string& ASource) {
  const std::string Problem = DirectoryReadProblem(ADir);
  const std::string Text = AWhat + " " + ADir + " (" + ASource + ")";
  if (Problem.empty()) {
    ALog.Info(Text);
  } else {
    ALog.Warn(Text + ": " + Problem);
  }
}

std::string ListeningText(const TServerSettings& ASettings) {
  // Port 0 leaves the choice to the system. With no binding address, port 8080 and HTTPS port 8443
  // the text is "listen on every address, port 8080, HTTPS port 8443".
  const std::string Port = ASettings.DefaultPort == 0 ? "a free port" : "port " + std::to_string(ASettings.DefaultPort);
  std::string Https;
  if (ASettings.HTTPSPort)
    Https = *ASettings.HTTPSPort == 0 ? ", HTTPS on a free port" : ", HTTPS port " + std::to_string(*ASettings.HTTPSPort);
  if (ASettings.BindingIP.empty()) return "listen on every address, " + Port + Https;
  return "listen on " + ASettings.BindingIP + ", " + Port + Https;
}

}  // namespace

void ReportSettings(TEventLog& ALog, const TServerSettings& ASettings, const TSettingsReport& AReport) {
  for (const TSettingsNote& Note : AReport.Notes)
    ALog.Write(Note.Warning ? TEventLevel::Warning : TEventLevel::Info, Note.Text);
  ALog.Info("settings: " + ListeningText(ASettings) + (ASettings.RequestLog ? "" : ", request log off"));
  ReportDirectory(ALog, "web root", ASettings.WWWRootDir, AReport.WWWRootDirSource);
  ReportDirectory(ALog, "XML data directory", ASettings.XMLDataDir, AReport.XMLDataDirSource);
}

void TIndexWatch::CheckAtStart(const std::string& AXMLDataDir) {
  const std::string Path = IndexPath(AXMLDataDir);
  const std::string Problem = FileReadProblem(Path);
  // Stored even when nothing is logged below, so the first failed look-up does not tell of the
  // same trouble again.
  FState = Problem.empty() ? Readable : Unreadable;
  // A directory that cannot be read has been told of already, and explains the index.
  if (!Problem.empty() && DirectoryReadProblem(AXMLDataDir).empty()) {
    FLog.Warn("parts finder index " + Path + " cannot be read (" + Problem + "): every look-up answers \"not found\"");
  }
}

void TIndexWatch::Opened(const std::string& APath, bool AOpened) {
  const TState State = AOpened ? Readable : Unreadable;
  // The exchange hands the old state to one thread alone, so simultaneous failures give one line.
  const int Before = FState.exchange(State);
  if (Before == State || (State == Readable && Before != Unreadable)) return;
  Tell(APath, State);
}

void TIndexWatch::Tell(const std::string& APath, TState AState) {
  if (AState == Readable) {
    FLog.Info("parts finder index " + APath + " can be read again");
    return;
  }
  const std::string Problem = FileReadProblem(APath);
  FLog.Warn("a look-up failed: the parts finder index " + APath + " cannot be read (" +
            (Problem.empty() ? "it could not be opened" : Problem) + "); look-ups answer \"not found\" until it can");
}
