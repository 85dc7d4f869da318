// What the headless server tells at start and while it runs, apart from the requests: the
// settings read, the directories it serves from, and a parts finder index that cannot be
// read. Shared by a start and by the settings check.
#pragma once

#include <cstdint>
#include <map>
#include <mutex>
#include <string>

#include "app/headless/event_log.h"
#include "production/batch_part_reader.h"
#include "production/parts_finder_index.h"
#include "settings/server_settings.h"

// Every note of the settings report, the listening address the settings ask for, then the
// web root and the XML data directory with where each came from and whether it can be read.
void ReportSettings(TEventLog& ALog, const TServerSettings& ASettings, const TSettingsReport& AReport);

// Says once that the parts finder index cannot be read, is not well-formed or is not an
// index, and again only after that changed: the index could be read in between (which it
// says too), the reason changed (a missing file that came back unreadable, another fault),
// or a broken file was rewritten (another size or time of change) and is broken still.
// Safe from every connection thread.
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
  // Takes the reading, with AReason what makes a failed one fail, as the new state; true
  // when it is to be told.
  bool Changed(const TIndexReading& AReading, const std::string& AReason);
  void Tell(const TIndexReading& AReading, const std::string& AProblem);

  TEventLog& FLog;
  std::mutex FLock;
  TState FState = TState::Unknown;
  std::string FReason;       // Unreadable and Broken: why, as it was told
  uint64_t FBrokenSize = 0;  // Broken: the file as it was told
  int64_t FBrokenTime = 0;
};

// Says when a batch file a look-up reads cannot be read: not a regular file or not
// allowed, not XML, broken off or otherwise not well-formed (nesting too deep among them).
// A missing file is a request's own miss and is not told. Each file is told once for each
// reason, and again once it was rewritten and is broken still. Safe from every connection
// thread.
class TBatchFileWatch {
 public:
  explicit TBatchFileWatch(TEventLog& ALog) : FLog(ALog) {}
  // The observer of every reading of a batch file.
  void Read(const TBatchFileReading& AReading);

 private:
  // The files told last, each with what it was told for; a file read again without a
  // fault is forgotten. Held to a few hundred files, however many are asked for.
  static constexpr size_t MaxFiles = 256;
  TEventLog& FLog;
  std::mutex FLock;
  std::map<std::string, std::string> FTold;  // path: reason, size and time of change
};
