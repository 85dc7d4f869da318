/*
 * Keeps one table of the index with the file state it was read from, and lets one question at a
 * time build its successor. A question first asks TableOf; on null it may construct a TBuilding,
 * read the file through its watcher and call Finish. Every building that started ends in
 * EndBuilding, which replaces the kept table and wakes the waiting questions. FMutex guards this
 * state, while KeepersMutex guards the process-wide list that KeeperOf searches.
 */
#include "production/parts_finder_keeping.h"

#include <algorithm>
#include <utility>
#include <vector>

#include "platform/files/file_open.h"
#include "production/parts_finder_table.h"

struct TPartsFinderKeeper::TKept {
  std::shared_ptr<const TPartsFinderTable> Table;
  TReadFileState State;
};

// FRule is built from FXMLDataDir, as the parameter has been moved from, and FBatches from FRule:
// the members must stay declared in this order.
TPartsFinderKeeper::TPartsFinderKeeper(std::string AXMLDataDir, const TKeptIndexOptions& AOptions)
    : FXMLDataDir(std::move(AXMLDataDir)),
      FOptions(AOptions),
      FRule(FXMLDataDir + "production/", IndexClockStampName, {AOptions.TimeStepNs, AOptions.TrustChangeTime}),
      FBatches(FRule, AOptions.MaxBatchBytes) {}

std::shared_ptr<const TPartsFinderTable> TPartsFinderKeeper::TableOf(const TOpenedFile& AFile,
                                                                     const TFileIdentity& AIdentity) {
  std::shared_ptr<TKept> Kept;
  {
    std::unique_lock Lock(FMutex);
    if (FBuilding && FBuildingIdentity == AIdentity && !(FKept && FKept->State.Identity == AIdentity)) {
      const uint64_t Building = FBuildsEnded;
      // Waits for the count to move on, not for FBuilding to fall: another building may begin
      // before this thread wakes. Entered at 4, it leaves at 5 or later.
      FBuilt.wait(Lock, [&] { return FBuildsEnded != Building; });
    }
    Kept = FKept;
  }
  if (!Kept || !(Kept->State.Identity == AIdentity)) return nullptr;
  // The check against the file runs without the lock, on this thread's own share of the kept
  // entry.
  if (FRule.Holds(Kept->State, AFile, AIdentity)) return Kept->Table;
  // Other bytes under the same identity: the table never answers again, and the file is to
  // be read anew.
  std::lock_guard Lock(FMutex);
  // Another thread may have put in a newer table meanwhile; only the entry that failed is dropped.
  if (FKept == Kept) FKept.reset();
  return nullptr;
}

std::shared_ptr<const TPartsFinderTable> TPartsFinderKeeper::KeptTable() const {
  std::lock_guard Lock(FMutex);
  return FKept ? FKept->Table : nullptr;
}

void TPartsFinderKeeper::EndBuilding(std::shared_ptr<TKept> AKept, bool AUnfit) {
  {
    std::lock_guard Lock(FMutex);
    // A table of an earlier state of the file would never answer again.
    FKept = std::move(AKept);
    if (AUnfit) FNotKept = FBuildingIdentity;
    FBuilding = false;
    ++FBuildsEnded;
  }
  FBuilt.notify_all();
}

TPartsFinderKeeper::TBuilding::TBuilding(TPartsFinderKeeper& AKeeper, const TOpenedFile& AFile,
                                         const TFileIdentity& AIdentity)
    : FKeeper(AKeeper) {
  {
    std::lock_guard Lock(FKeeper.FMutex);
    // Since this question found no table, another may have begun to read the file, or
    // finished.
    FSameFileElsewhere = (FKeeper.FBuilding && FKeeper.FBuildingIdentity == AIdentity) ||
                         (FKeeper.FKept && FKeeper.FKept->State.Identity == AIdentity);
    if (FKeeper.FBuilding || FSameFileElsewhere || FKeeper.FNotKept == AIdentity) return;
    FKeeper.FBuilding = true;
    FKeeper.FBuildingIdentity = AIdentity;
  }
  FStarted = true;
  FReading.emplace(FKeeper.FRule, AFile, AIdentity);
}

TPartsFinderKeeper::TBuilding::~TBuilding() {
  // Also wakes the questions waiting for this table, which would otherwise wait forever.
  if (FStarted && !FFinished) FKeeper.EndBuilding(nullptr, true);
}

void TPartsFinderKeeper::TBuilding::Finish(const TOpenedFile& AReopened,
                                           std::shared_ptr<const TPartsFinderTable> ATable) {
  if (!FStarted || FFinished) return;
  FFinished = true;
  if (!ATable) return FKeeper.EndBuilding(nullptr, true);
  auto Kept = std::make_shared<TKept>();
  Kept->Table = std::move(ATable);
  // A file changed during the reading is not marked unfit, so a later question may build again.
  if (!FReading->End(AReopened, Kept->State)) Kept.reset();
  FKeeper.EndBuilding(std::move(Kept), false);
}

namespace {

std::mutex KeepersMutex;
std::vector<std::shared_ptr<TPartsFinderKeeper>> Keepers;

}  // namespace

TPartsFinderKeeping::TPartsFinderKeeping(const std::string& AXMLDataDir, const TKeptIndexOptions& AOptions)
    : FKeeper(std::make_shared<TPartsFinderKeeper>(AXMLDataDir, AOptions)) {
  std::lock_guard Lock(KeepersMutex);
  Keepers.push_back(FKeeper);
}

TPartsFinderKeeping::~TPartsFinderKeeping() {
  std::lock_guard Lock(KeepersMutex);
  // Compares pointers, so of two keepers for one directory only its own goes; look-ups still
  // sharing it keep it alive.
  Keepers.erase(std::find(Keepers.begin(), Keepers.end(), FKeeper));
}

std::shared_ptr<TPartsFinderKeeper> KeeperOf(const std::string& AXMLDataDir) {
  std::lock_guard Lock(KeepersMutex);
  for (const auto& Keeper : Keepers) {
    if (Keeper->XMLDataDir() == AXMLDataDir) return Keeper;
  }
  return nullptr;
}
