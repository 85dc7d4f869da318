#include "app/headless/start_report.h"

#include "platform/files/system_files.h"
#include "platform/text/path_functions.h"

namespace {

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
  const std::string Port = ASettings.DefaultPort == 0 ? "a free port" : "port " + std::to_string(ASettings.DefaultPort);
  std::string Https;
  if (ASettings.HTTPSPort)
    Https = *ASettings.HTTPSPort == 0 ? ", HTTPS on a free port" : ", HTTPS port " + std::to_string(*ASettings.HTTPSPort);
  if (ASettings.BindingIP.empty()) return "listen on every address, " + Port + Https;
  return "listen on " + ASettings.BindingIP + ", " + Port + Https;
}

// What a broken index is, in a warning.
std::string FaultKind(const TIndexReading& AReading) {
  return AReading.Outcome == TIndexReading::TOutcome::NotAnIndex ? "not an XML document" : "not well-formed XML";
}

}  // namespace

void ReportSettings(TEventLog& ALog, const TServerSettings& ASettings, const TSettingsReport& AReport) {
  for (const TSettingsNote& Note : AReport.Notes)
    ALog.Write(Note.Warning ? TEventLevel::Warning : TEventLevel::Info, Note.Text);
  ALog.Info("settings: " + ListeningText(ASettings) + (ASettings.RequestLog ? "" : ", request log off"));
  ReportDirectory(ALog, "web root", ASettings.WWWRootDir, AReport.WWWRootDirSource);
  ReportDirectory(ALog, "XML data directory", ASettings.XMLDataDir, AReport.XMLDataDirSource);
}

void TIndexWatch::CheckAtStart(const std::string& AXMLDataDir, bool AReadWhole) {
  const std::string Path = IndexPath(AXMLDataDir);
  const std::string Problem = FileReadProblem(Path);
  // A directory that cannot be read has been told of already, and explains the index.
  if (!Problem.empty()) {
    FState = TState::Unreadable;
    if (DirectoryReadProblem(AXMLDataDir).empty()) {
      FLog.Warn("parts finder index " + Path + " cannot be read (" + Problem + "): every look-up answers \"not found\"");
    }
    return;
  }
  FState = TState::Readable;
  if (!AReadWhole) return;
  const TIndexReading Reading = ReadWholeIndex(AXMLDataDir);
  if (Reading.Outcome != TIndexReading::TOutcome::NotWellFormed &&
      Reading.Outcome != TIndexReading::TOutcome::NotAnIndex)
    return;
  Changed(Reading);
  FLog.Warn("parts finder index " + Reading.Path + " is " + FaultKind(Reading) + " (" + Reading.Fault +
            "): every look-up answers \"not found\"");
}

void TIndexWatch::Read(const TIndexReading& AReading) {
  if (Changed(AReading)) Tell(AReading);
}

bool TIndexWatch::Changed(const TIndexReading& AReading) {
  const std::lock_guard<std::mutex> Lock(FLock);
  const TState Before = FState;
  switch (AReading.Outcome) {
    case TIndexReading::TOutcome::Read:
      FState = TState::Readable;
      return Before == TState::Unreadable || Before == TState::Broken;
    case TIndexReading::TOutcome::NotOpened:
      FState = TState::Unreadable;
      return Before != TState::Unreadable;
    case TIndexReading::TOutcome::NotWellFormed:
    case TIndexReading::TOutcome::NotAnIndex:
      break;
  }
  const bool Same = Before == TState::Broken && FBrokenSize == AReading.Size && FBrokenTime == AReading.ModifiedTime;
  FState = TState::Broken;
  FBrokenSize = AReading.Size;
  FBrokenTime = AReading.ModifiedTime;
  return !Same;
}

void TIndexWatch::Tell(const TIndexReading& AReading) {
  const std::string& Path = AReading.Path;
  switch (AReading.Outcome) {
    case TIndexReading::TOutcome::Read:
      FLog.Info("parts finder index " + Path + " can be read again");
      return;
    case TIndexReading::TOutcome::NotOpened: {
      const std::string Problem = FileReadProblem(Path);
      FLog.Warn("a look-up failed: the parts finder index " + Path + " cannot be read (" +
                (Problem.empty() ? "it could not be opened" : Problem) +
                "); look-ups answer \"not found\" until it can");
      return;
    }
    case TIndexReading::TOutcome::NotWellFormed:
    case TIndexReading::TOutcome::NotAnIndex:
      FLog.Warn("a look-up failed: the parts finder index " + Path + " is " + FaultKind(AReading) + " (" +
                AReading.Fault + "); look-ups answer \"not found\" until it is rewritten");
      return;
  }
}
