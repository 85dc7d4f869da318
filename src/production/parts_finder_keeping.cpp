#include "production/parts_finder_keeping.h"

#include <algorithm>
#include <atomic>
#include <utility>
#include <vector>

#include "platform/files/file_open.h"
#include "production/parts_finder_table.h"

struct TPartsFinderKeeper::TKept {
  std::shared_ptr<const TPartsFinderTable> Table;
  TFileIdentity Identity;
  TContentDigest Digest;  // of the bytes read, where the identity alone did not tell them
  std::atomic<bool> Trusted{false};
};

TPartsFinderKeeper::TPartsFinderKeeper(std::string AXMLDataDir, const TKeptIndexOptions& AOptions)
    : FXMLDataDir(std::move(AXMLDataDir)), FIndexFolder(FXMLDataDir + "production/"), FOptions(AOptions) {}

int64_t TPartsFinderKeeper::InSteps(int64_t ANs) const {
  const int64_t Step = std::max<int64_t>(FOptions.TimeStepNs, 1);
  return ANs - ((ANs % Step) + Step) % Step;
}

bool TPartsFinderKeeper::IdentityOf(const TOpenedFile& AFile, TFileIdentity& AIdentity) const {
  if (!FileIdentityOf(AFile, AIdentity)) return false;
  AIdentity.ModifiedNs = InSteps(AIdentity.ModifiedNs);
  AIdentity.ChangedNs = InSteps(AIdentity.ChangedNs);
  return true;
}

bool TPartsFinderKeeper::ChangedBeforeNow(const TOpenedFile& AFile, const TFileIdentity& AIdentity) const {
  int64_t Now = 0;
  return FOptions.TrustChangeTime && ChangeTimeTrusted(AFile) &&
         FileSystemTimeNow(FIndexFolder, IndexClockStampName, AIdentity.Device, Now) && AIdentity.ChangedNs < InSteps(Now);
}

// The clock is read before the bytes: a change after that moment moves the change time to
// it or beyond.
bool TPartsFinderKeeper::HoldsBytesOf(TKept& AKept, const TOpenedFile& AFile) const {
  const bool Older = ChangedBeforeNow(AFile, AKept.Identity);
  TContentDigest Digest;
  if (!DigestOfFile(AFile, Digest) || Digest != AKept.Digest) return false;
  if (Older) AKept.Trusted.store(true, std::memory_order_release);
  return true;
}

std::shared_ptr<const TPartsFinderTable> TPartsFinderKeeper::TableOf(const TOpenedFile& AFile,
                                                                     const TFileIdentity& AIdentity) {
  std::shared_ptr<TKept> Kept;
  {
    std::unique_lock Lock(FMutex);
    if (FBuilding && FBuildingIdentity == AIdentity && !(FKept && FKept->Identity == AIdentity)) {
      const uint64_t Building = FBuildsEnded;
      FBuilt.wait(Lock, [&] { return FBuildsEnded != Building; });
    }
    Kept = FKept;
  }
  if (!Kept || !(Kept->Identity == AIdentity)) return nullptr;
  if (Kept->Trusted.load(std::memory_order_acquire) || HoldsBytesOf(*Kept, AFile)) return Kept->Table;
  // Other bytes under the same identity: the table never answers again, and the file is to
  // be read anew.
  std::lock_guard Lock(FMutex);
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
    : FKeeper(AKeeper), FIdentity(AIdentity) {
  {
    std::lock_guard Lock(FKeeper.FMutex);
    // Since this question found no table, another may have begun to read the file, or
    // finished.
    FSameFileElsewhere = (FKeeper.FBuilding && FKeeper.FBuildingIdentity == AIdentity) ||
                         (FKeeper.FKept && FKeeper.FKept->Identity == AIdentity);
    if (FKeeper.FBuilding || FSameFileElsewhere || FKeeper.FNotKept == AIdentity) return;
    FKeeper.FBuilding = true;
    FKeeper.FBuildingIdentity = AIdentity;
  }
  FStarted = true;
  FTrusted = FKeeper.ChangedBeforeNow(AFile, AIdentity);
  if (FTrusted) return;
  // The bytes are digested before and after the reading: a table is kept only of bytes that
  // stood still while they were read.
  TContentDigest Digest;
  if (DigestOfFile(AFile, Digest)) FDigestBefore = Digest;
}

TPartsFinderKeeper::TBuilding::~TBuilding() {
  if (FStarted && !FFinished) FKeeper.EndBuilding(nullptr, true);
}

void TPartsFinderKeeper::TBuilding::Finish(const TOpenedFile& AReopened,
                                           std::shared_ptr<const TPartsFinderTable> ATable) {
  if (!FStarted || FFinished) return;
  FFinished = true;
  if (!ATable) return FKeeper.EndBuilding(nullptr, true);
  auto Kept = std::make_shared<TKept>();
  Kept->Table = std::move(ATable);
  Kept->Identity = FIdentity;
  Kept->Trusted = FTrusted;
  if (!FTrusted) {
    TFileIdentity Now;
    if (!FDigestBefore || !FKeeper.IdentityOf(AReopened, Now) || !(Now == FIdentity) ||
        !DigestOfFile(AReopened, Kept->Digest) || Kept->Digest != *FDigestBefore) {
      Kept.reset();
    }
  }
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
  Keepers.erase(std::find(Keepers.begin(), Keepers.end(), FKeeper));
}

std::shared_ptr<TPartsFinderKeeper> KeeperOf(const std::string& AXMLDataDir) {
  std::lock_guard Lock(KeepersMutex);
  for (const auto& Keeper : Keepers) {
    if (Keeper->XMLDataDir() == AXMLDataDir) return Keeper;
  }
  return nullptr;
}
