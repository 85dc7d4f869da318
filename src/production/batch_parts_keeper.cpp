/*
 * Keeps answers in a list ordered by use, with a map from each question's key to its place in the
 * list; one mutex guards both and the byte total. Find moves an entry to the front, then checks it
 * against the opened file with the mutex released. Keep drops entries from the back until the new
 * one fits. Entries are shared, so an answer already handed out outlives its removal.
 */
#include "production/batch_parts_keeper.h"

#include <utility>

namespace {

// Each piece with its length before it, so that no text can run into the next.
void AppendPiece(std::string& AKey, const std::string& APiece) {
  // "1" then "23" gives "1:12:23", while "12" then "3" gives "2:121:3".
  AKey += std::to_string(APiece.size());
  AKey += ':';
  AKey += APiece;
}

size_t BytesOf(const TPartSchemeParams& ARecord) {
  size_t Bytes = 0;
  for (const std::string* Text : {&ARecord.EdgeLeft, &ARecord.EdgeRight, &ARecord.EdgeTop, &ARecord.EdgeBottom,
                                  &ARecord.EdgeThLeft, &ARecord.EdgeThRight, &ARecord.EdgeThTop,
                                  &ARecord.EdgeThBottom, &ARecord.PaternOrientation}) {
    Bytes += Text->capacity();
  }
  return Bytes;
}

// What an answer holds in memory, its bookkeeping included, roughly.
size_t BytesOf(const std::string& AKey, const TBatchPartYield& AYield) {
  // The key counts twice: the entry and the map each hold a copy.
  size_t Bytes = 2 * AKey.capacity() + BytesOf(AYield.Record) + 512;
  for (const auto& Texts : AYield.Texts) {
    for (const auto& [Name, Text] : Texts) Bytes += Name.capacity() + Text.capacity() + 2 * sizeof(std::string);
  }
  return Bytes;
}

}  // namespace

std::string TBatchPartsKeeper::KeyOf(const TPartRef& AIds, const TPartTextNames& ANames) {
  std::string Key;
  for (const std::string* Id : {&AIds.BatchNumber, &AIds.MatID, &AIds.PartID}) AppendPiece(Key, *Id);
  for (const auto* Names : {&ANames.Batch, &ANames.Material, &ANames.Part}) {
    // Marks where each level's names begin, so one name asked of the batch and of the material
    // makes different keys.
    Key += '|';
    for (const std::string& Name : *Names) AppendPiece(Key, Name);
  }
  return Key;
}

std::shared_ptr<const TBatchPartYield> TBatchPartsKeeper::Find(const std::string& AKey, const TOpenedFile& AFile,
                                                               const TFileIdentity& AIdentity) {
  std::shared_ptr<TKept> Kept;
  {
    std::lock_guard Lock(FMutex);
    const auto Found = FByKey.find(AKey);
    if (Found == FByKey.end()) return nullptr;
    // Splicing relinks the node, so the iterator held in FByKey stays valid.
    FUsed.splice(FUsed.begin(), FUsed, Found->second);
    Kept = *Found->second;
  }
  // The pointer returned leads to the yield but owns the whole entry.
  if (FRule.Holds(Kept->State, AFile, AIdentity)) return {Kept, &Kept->Yield};
  // Read from another state of the file: it never answers again.
  std::lock_guard Lock(FMutex);
  const auto Found = FByKey.find(AKey);
  // Another thread may have replaced the entry while the mutex was free; only the one checked is
  // dropped.
  if (Found != FByKey.end() && *Found->second == Kept) Drop(Found->second);
  return nullptr;
}

void TBatchPartsKeeper::Keep(const std::string& AKey, const TBatchPartYield& AYield, const TReadFileState& AState) {
  auto Kept = std::make_shared<TKept>();
  Kept->Key = AKey;
  Kept->Yield = AYield;
  // Copied field by field, since an atomic cannot be copied.
  Kept->State.Identity = AState.Identity;
  Kept->State.Digest = AState.Digest;
  Kept->State.Trusted.store(AState.Trusted.load(std::memory_order_acquire), std::memory_order_release);
  Kept->Bytes = BytesOf(AKey, AYield);
  // Without this, an oversized answer would empty the whole list and still not fit.
  if (Kept->Bytes > FMaxBytes) return;
  std::lock_guard Lock(FMutex);
  // Goes first, so that the replaced answer's bytes don't push out others.
  if (const auto Found = FByKey.find(AKey); Found != FByKey.end()) Drop(Found->second);
  while (!FUsed.empty() && FBytes + Kept->Bytes > FMaxBytes) Drop(std::prev(FUsed.end()));
  FUsed.push_front(Kept);
  FByKey.emplace(AKey, FUsed.begin());
  FBytes += Kept->Bytes;
}

// Called with FMutex held. The list node goes last, because the size and key are read through it.
void TBatchPartsKeeper::Drop(TList::iterator AAt) {
  FBytes -= (*AAt)->Bytes;
  FByKey.erase((*AAt)->Key);
  FUsed.erase(AAt);
}

size_t TBatchPartsKeeper::KeptBytes() const {
  std::lock_guard Lock(FMutex);
  return FBytes;
}
