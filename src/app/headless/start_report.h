// What the headless server tells at start and while it runs, apart from the requests: the
// settings read, the directories it serves from, and a parts finder index that cannot be
// read. Shared by a start and by the settings check.
#pragma once

#include <cstdint>
#include <mutex>
#include <string>

#include "app/headless/event_log.h"
#include "production/parts_finder_index.h"
#include "settings/server_settings.h"

// Every note of the settings report, the listening address the settings ask for, then the
// web root and the XML data directory with where each came from and whether it can be read.
void ReportSettings(TEventLog& ALog, const TServerSettings& ASettings, const TSettingsReport& AReport);

// Says once that the parts finder index cannot be read, is not well-formed or is not an
// index, and again only after that changed: the index could be read in between (which it
// says too), or a broken file was rewritten (another size or time of change) and is broken
// still. Safe from every connection thread.
class TIndexWatch {
 public:
  explicit TIndexWatch(TEventLog& ALog) : FLog(ALog) {}
  // Checks the index of AXMLDataDir now and says when it cannot be read (unless the
  // directory itself cannot, which ReportSettings has told). With AReadWhole it is also
  // read through, and a file that is not well-formed or not an index is told: the settings
  // check does so, while a start leaves that to the first look-up rather than wait for a
  // large index to be read.
  void CheckAtStart(const std::string& AXMLDataDir, bool AReadWhole);
  // The observer of every reading of the index by a look-up.
  void Read(const TIndexReading& AReading);

 private:
  enum class TState { Unknown, Readable, Unreadable, Broken };
  // Takes the reading as the new state; true when it is to be told.
  bool Changed(const TIndexReading& AReading);
  void Tell(const TIndexReading& AReading);

  TEventLog& FLog;
  std::mutex FLock;
  TState FState = TState::Unknown;
  uint64_t FBrokenSize = 0;  // Broken: the file as it was told
  int64_t FBrokenTime = 0;
};
