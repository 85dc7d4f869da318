// The parts finder index kept between requests: the table of its last reading, answered
// from only while the file is provably the bytes that were read, by the rule of
// kept_file_state.h. The keeper keeps the part records of the batch files too
// (batch_parts_keeper.h), by the same rule.
//
// A file that changed is read anew, as today, by the first question of a request, which
// builds the new table in the same pass; requests that ask meanwhile about the same file
// wait for that table, requests about another state of the file read it themselves.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "platform/files/file_identity.h"
#include "platform/tls/content_digest.h"
#include "production/batch_parts_keeper.h"
#include "production/kept_file_state.h"

class TOpenedFile;
class TPartsFinderTable;

// The stamp file the server touches beside the index to read the file system's clock.
constexpr const char* IndexClockStampName = ".partsfinder.clock";

// The default of "[Server] LookupCacheMaxParts": an index of more parts is read on every
// question, as when nothing is kept.
constexpr size_t DefaultKeptIndexMaxParts = 2000000;

struct TKeptIndexOptions {
  // An index of more parts is not kept.
  size_t MaxParts = DefaultKeptIndexMaxParts;
  // The file system's times seen in steps of this many nanoseconds, as a file system of that
  // granularity writes them (FAT 2 s, older ext3 1 s): every change within one step keeps
  // the times. 1: as the system tells them.
  int64_t TimeStepNs = 1;
  // False: no time is trusted, and every answer checks the file's digest, as on Windows.
  bool TrustChangeTime = true;
  // The batch files' part records kept at most, in bytes of memory.
  size_t MaxBatchBytes = DefaultKeptBatchBytes;
};

class TPartsFinderKeeper {
 public:
  // AXMLDataDir ends in "/"; the index lies below it.
  TPartsFinderKeeper(std::string AXMLDataDir, const TKeptIndexOptions& AOptions);
  const std::string& XMLDataDir() const { return FXMLDataDir; }
  size_t MaxParts() const { return FOptions.MaxParts; }

  // The identity of the open index, its times as the keeper compares them.
  bool IdentityOf(const TOpenedFile& AFile, TFileIdentity& AIdentity) const { return FRule.IdentityOf(AFile, AIdentity); }
  // The part records of the batch files below the same data directory.
  TBatchPartsKeeper& Batches() { return FBatches; }

  // The table of AFile, the index opened just now with identity AIdentity, when it holds
  // the file as it is; null otherwise. Waits for a table being read from the same file.
  std::shared_ptr<const TPartsFinderTable> TableOf(const TOpenedFile& AFile, const TFileIdentity& AIdentity);

  // One building of a table, by the question that reads the file. Started: this question
  // reads and builds; otherwise another does, or this state of the file was found unfit to
  // keep (too large, or broken), and this one reads as if nothing were kept.
  class TBuilding {
   public:
    TBuilding(TPartsFinderKeeper& AKeeper, const TOpenedFile& AFile, const TFileIdentity& AIdentity);
    ~TBuilding();  // a building not finished keeps no table: the file was found broken
    TBuilding(const TBuilding&) = delete;
    TBuilding& operator=(const TBuilding&) = delete;
    bool Started() const { return FStarted; }
    // Not started because another question has read or reads this same file: its table is
    // to be asked for again.
    bool SameFileElsewhere() const { return FSameFileElsewhere; }
    // What the reading of a started building hands every byte it takes from the file to.
    TXmlInputWatcher* Watcher() { return FReading ? FReading->Watcher() : nullptr; }
    // After the file was read to its end, well-formed: ATable (null when given up for its
    // size) becomes the kept one, if the file did not change under the reading. AReopened:
    // the index opened again after the reading.
    void Finish(const TOpenedFile& AReopened, std::shared_ptr<const TPartsFinderTable> ATable);

   private:
    TPartsFinderKeeper& FKeeper;
    bool FStarted = false, FFinished = false, FSameFileElsewhere = false;
    std::optional<TKeptFileReading> FReading;
  };

  // The table kept now, for tests and measurements; null when none is kept.
  std::shared_ptr<const TPartsFinderTable> KeptTable() const;

 private:
  struct TKept;
  // AUnfit: the file read is not to be built again while its identity stays.
  void EndBuilding(std::shared_ptr<TKept> AKept, bool AUnfit);

  const std::string FXMLDataDir;
  const TKeptIndexOptions FOptions;
  const TKeptFileRule FRule;
  TBatchPartsKeeper FBatches;
  mutable std::mutex FMutex;
  std::condition_variable FBuilt;
  std::shared_ptr<TKept> FKept;
  bool FBuilding = false;
  TFileIdentity FBuildingIdentity;
  uint64_t FBuildsEnded = 0;
  std::optional<TFileIdentity> FNotKept;  // the file last found too large or broken
};

// While an object lives, the look-ups of the index of its XML data directory in this
// process (TPartsFinderLookups) answer through its keeper. The server holds one while it
// serves, unless "[Server] LookupCache" is off.
class TPartsFinderKeeping {
 public:
  TPartsFinderKeeping(const std::string& AXMLDataDir, const TKeptIndexOptions& AOptions = {});
  ~TPartsFinderKeeping();
  TPartsFinderKeeping(const TPartsFinderKeeping&) = delete;
  TPartsFinderKeeping& operator=(const TPartsFinderKeeping&) = delete;
  TPartsFinderKeeper& Keeper() { return *FKeeper; }

 private:
  std::shared_ptr<TPartsFinderKeeper> FKeeper;
};

// The keeper of AXMLDataDir's index while a TPartsFinderKeeping holds one; null otherwise.
std::shared_ptr<TPartsFinderKeeper> KeeperOf(const std::string& AXMLDataDir);
