// What the headless server tells at start and while it runs, apart from the requests: the
// settings read, the directories it serves from, and a parts finder index that cannot be
// opened. Shared by a start and by the settings check.
#pragma once

#include <atomic>
#include <string>

#include "app/event_log.h"
#include "settings/server_settings.h"

// Every note of the settings report, the listening address the settings ask for, then the
// web root and the XML data directory with where each came from and whether it can be read.
void ReportSettings(TEventLog& ALog, const TServerSettings& ASettings, const TSettingsReport& AReport);

// Says once that the parts finder index cannot be opened, and not again until it could be
// opened in between (which it says too). Safe from every connection thread.
class TIndexWatch {
 public:
  explicit TIndexWatch(TEventLog& ALog) : FLog(ALog) {}
  // Checks the index of AXMLDataDir now and says when it cannot be read (unless the
  // directory itself cannot, which ReportSettings has told).
  void CheckAtStart(const std::string& AXMLDataDir);
  // The observer of every opening of the index.
  void Opened(const std::string& APath, bool AOpened);

 private:
  enum TState : int { Unknown, Readable, Unreadable };
  void Tell(const std::string& APath, TState AState);
  TEventLog& FLog;
  std::atomic<int> FState{Unknown};
};
