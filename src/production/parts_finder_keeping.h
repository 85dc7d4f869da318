// The parts finder index kept between requests: the table of its last reading, answered
// from only while the file is provably the bytes that were read.
//
// Every question opens the file and asks the system for its identity (device, file
// number, size, modification and change time). A table read from a file of the same
// identity answers, provided the identity alone tells the file's state: the file system's
// change time is trusted and the file's change time was older than the moment the reading
// began, on the file system's own clock (a file changed later within the same tick of
// that clock keeps its times). Otherwise the table answers only while a digest of the
// file's bytes equals the digest of the bytes it was read from, and becomes trusted once a
// check finds the change time older than the moment of that check.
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
};

class TPartsFinderKeeper {
 public:
  // AXMLDataDir ends in "/"; the index lies below it.
  TPartsFinderKeeper(std::string AXMLDataDir, const TKeptIndexOptions& AOptions);
  const std::string& XMLDataDir() const { return FXMLDataDir; }
  size_t MaxParts() const { return FOptions.MaxParts; }

  // The identity of the open index, its times as the keeper compares them.
  bool IdentityOf(const TOpenedFile& AFile, TFileIdentity& AIdentity) const;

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
    // After the file was read to its end, well-formed: ATable (null when given up for its
    // size) becomes the kept one, if the file did not change under the reading. AReopened:
    // the index opened again after the reading.
    void Finish(const TOpenedFile& AReopened, std::shared_ptr<const TPartsFinderTable> ATable);

   private:
    TPartsFinderKeeper& FKeeper;
    TFileIdentity FIdentity;
    bool FStarted = false, FFinished = false, FSameFileElsewhere = false;
    bool FTrusted = false;
    std::optional<TContentDigest> FDigestBefore;
  };

  // The table kept now, for tests and measurements; null when none is kept.
  std::shared_ptr<const TPartsFinderTable> KeptTable() const;

 private:
  struct TKept;
  // Whether the change time of AIdentity lies before now on the file system's clock.
  bool ChangedBeforeNow(const TOpenedFile& AFile, const TFileIdentity& AIdentity) const;
  bool HoldsBytesOf(TKept& AKept, const TOpenedFile& AFile) const;
  // AUnfit: the file read is not to be built again while its identity stays.
  void EndBuilding(std::shared_ptr<TKept> AKept, bool AUnfit);

  int64_t InSteps(int64_t ANs) const;

  const std::string FXMLDataDir, FIndexFolder;
  const TKeptIndexOptions FOptions;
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
