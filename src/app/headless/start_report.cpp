/*
 * Logs the settings a start took, then watches the files that look-ups read and warns when their
 * condition changes, not at every look-up. ReportSettings comes first, since the index check
 * leaves an unreadable directory to its warning. Later readings, passed in by the server core's
 * observers, are compared under a lock with what was last told, and the log is written after the
 * lock is released. The index has one remembered state; batch files have one reason per path.
 */
#include "app/headless/start_report.h"

#include "platform/files/system_files.h"
#include "platform/text/path_functions.h"
#include "platform/xml/xml_stream_reader.h"

namespace {

std::string IndexPath(const std::string& AXMLDataDir) {
  // No delimiter is added after AXMLDataDir, so it has to end with one already.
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

// With DefaultPort 3000, HTTPSPort set to 0 and no BindingIP this gives "listen on every address,
// port 3000, HTTPS on a free port"; an unset HTTPSPort adds nothing.
std::string ListeningText(const TServerSettings& ASettings) {
  const std::string Port = ASettings.DefaultPort == 0 ? "a free port" : "port " + std::to_string(ASettings.DefaultPort);
  std::string Https;
  if (ASettings.HTTPSPort)
    Https = *ASettings.HTTPSPort == 0 ? ", HTTPS on a free port" : ", HTTPS port " + std::to_string(*ASettings.HTTPSPort);
  if (ASettings.BindingIP.empty()) return "listen on every address, " + Port + Https;
  return "listen on " + ASettings.BindingIP + ", " + Port + Https;
}

// What is wrong with a file that began as XML or not, in a warning: the XML reader's words
// in parentheses. A document type declaration, which neither system reads, has words of
// its own.
std::string FaultText(bool ABeganAsXml, const std::string& AFault) {
  if (AFault == XmlDocumentTypeRefused) return std::string("holds ") + XmlDocumentTypeRefused;
  return std::string(ABeganAsXml ? "is not well-formed XML" : "is not an XML document") + " (" + AFault + ")";
}

std::string FaultText(const TIndexReading& AReading) {
  return FaultText(AReading.Outcome != TIndexReading::TOutcome::NotAnIndex, AReading.Fault);
}

}  // namespace

void ReportSettings(TEventLog& ALog, const TServerSettings& ASettings, const TSettingsReport& AReport) {
  for (const TSettingsNote& Note : AReport.Notes)
    ALog.Write(Note.Warning ? TEventLevel::Warning : TEventLevel::Info, Note.Text);
  ALog.Info("settings: " + ListeningText(ASettings) + (ASettings.RequestLog ? "" : ", request log off"));
  if (ASettings.Stations.Enabled()) {
    ALog.Info("stations: " + StationListText(ASettings.Stations) + "; scans are kept " +
              std::to_string(ASettings.Stations.KeepDays) + " days");
  }
  ReportDirectory(ALog, "web root", ASettings.WWWRootDir, AReport.WWWRootDirSource);
  ReportDirectory(ALog, "XML data directory", ASettings.XMLDataDir, AReport.XMLDataDirSource);
}

// Writes FState and FReason without FLock, so it must run before request threads can call Read:
// Serve calls it before it sets the observer and activates the server.
void TIndexWatch::CheckAtStart(const std::string& AXMLDataDir, bool AReadWhole) {
  const std::string Path = IndexPath(AXMLDataDir);
  const std::string Problem = FileReadProblem(Path);
  // A directory that cannot be read has been told of already, and explains the index.
  if (!Problem.empty()) {
    FState = TState::Unreadable;
    // Kept so that a look-up failing for this same reason counts as no change and is not warned of
    // again.
    FReason = Problem;
    if (DirectoryReadProblem(AXMLDataDir).empty()) {
      FLog.Warn("parts finder index " + Path + " cannot be read (" + Problem + "): every look-up answers \"not found\"");
    }
    return;
  }
  FState = TState::Readable;
  // Without AReadWhole the content goes unread here; a broken index then shows at the first
  // look-up that reads it.
  if (!AReadWhole) return;
  const TIndexReading Reading = ReadWholeIndex(AXMLDataDir);
  if (Reading.Outcome != TIndexReading::TOutcome::NotWellFormed &&
      Reading.Outcome != TIndexReading::TOutcome::NotAnIndex)
    return;
  // The answer is not needed, as the warning follows in any case; the call records the broken
  // state.
  Changed(Reading, Reading.Fault);
  FLog.Warn("parts finder index " + Reading.Path + " " + FaultText(Reading) + ": every look-up answers \"not found\"");
}

void TIndexWatch::Read(const TIndexReading& AReading) {
  // What a file that cannot be opened lacks is asked here, outside the lock.
  const bool NotOpened = AReading.Outcome == TIndexReading::TOutcome::NotOpened;
  std::string Problem = NotOpened ? FileReadProblem(AReading.Path) : std::string();
  if (NotOpened && Problem.empty()) Problem = "it could not be opened";
  if (Changed(AReading, NotOpened ? Problem : AReading.Fault)) Tell(AReading, Problem);
}

bool TIndexWatch::Changed(const TIndexReading& AReading, const std::string& AReason) {
  const std::lock_guard<std::mutex> Lock(FLock);
  const TState Before = FState;
  if (AReading.Outcome == TIndexReading::TOutcome::Read) {
    FState = TState::Readable;
    // A good reading is told only as a recovery; from another state it passes silently.
    return Before == TState::Unreadable || Before == TState::Broken;
  }
  const bool Broken = AReading.Outcome != TIndexReading::TOutcome::NotOpened;
  const TState Now = Broken ? TState::Broken : TState::Unreadable;
  // For a broken file, size and time count too: one rewritten from 500 to 520 bytes with the same
  // fault is told again.
  const bool SameFile = !Broken || (FBrokenSize == AReading.Size && FBrokenTime == AReading.ModifiedTime);
  const bool Same = Before == Now && FReason == AReason && SameFile;
  FState = Now;
  FReason = AReason;
  FBrokenSize = AReading.Size;
  FBrokenTime = AReading.ModifiedTime;
  return !Same;
}

void TIndexWatch::Tell(const TIndexReading& AReading, const std::string& AProblem) {
  const std::string& Path = AReading.Path;
  switch (AReading.Outcome) {
    case TIndexReading::TOutcome::Read:
      FLog.Info("parts finder index " + Path + " can be read again");
      return;
    case TIndexReading::TOutcome::NotOpened:
      FLog.Warn("a look-up failed: the parts finder index " + Path + " cannot be read (" + AProblem +
                "); look-ups answer \"not found\" until it can");
      return;
    case TIndexReading::TOutcome::NotWellFormed:
    case TIndexReading::TOutcome::NotAnIndex:
      FLog.Warn("a look-up failed: the parts finder index " + Path + " " + FaultText(AReading) +
                "; look-ups answer \"not found\" until it is rewritten");
      return;
  }
}

void TBatchFileWatch::Read(const TBatchFileReading& AReading) {
  using TOutcome = TBatchFileReading::TOutcome;
  std::string Problem;
  if (AReading.Outcome == TOutcome::NotOpened) {
    Problem = FileReadProblem(AReading.Path);
    // A missing batch file gets no warning, and what FTold holds for its path stays.
    if (Problem == "missing") return;
    if (Problem.empty()) Problem = "it could not be opened";
  }
  const std::string Told = AReading.Outcome == TOutcome::NotOpened
                               ? "cannot be read (" + Problem + ")"
                               : FaultText(AReading.Outcome != TOutcome::NotXml, AReading.Fault);
  // Size and time are part of the reason, so a rewritten file with the same fault is warned of
  // anew.
  const std::string Reason =
      Told + " " + std::to_string(AReading.Size) + " " + std::to_string(AReading.ModifiedTime);
  {
    const std::lock_guard<std::mutex> Lock(FLock);
    if (AReading.Outcome == TOutcome::Read) {
      // Forgetting the path makes a later fault news again, even with the same reason.
      FTold.erase(AReading.Path);
      return;
    }
    const auto Known = FTold.find(AReading.Path);
    if (Known != FTold.end() && Known->second == Reason) return;
    // Keeps the map from growing past MaxFiles; the price is that files told of before may be
    // warned of once more.
    if (Known == FTold.end() && FTold.size() >= MaxFiles) FTold.clear();
    FTold[AReading.Path] = Reason;
  }
  FLog.Warn("a look-up failed: the batch file " + AReading.Path + " " + Told +
            "; its parts answer \"not found\" until it is rewritten");
}

