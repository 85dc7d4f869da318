/*
 * Looks a record's key up under the mutex, draws a missing picture with the mutex released, then
 * locks again to keep it. The list in order of use and the map into it change together under that
 * mutex, so each map entry points at a live node. Copies of the function from KeepingPictures
 * share one store.
 */
#include "scheme/kept_pictures.h"

#include <cstdint>
#include <utility>

namespace {

void AppendBytes(std::string& AKey, const void* AData, size_t ASize) {
  AKey.append(static_cast<const char*>(AData), ASize);
}

// The length keeps neighbouring texts apart: "ab", "c" and "a", "bc" would otherwise give the same
// key.
void AppendText(std::string& AKey, const std::string& AText) {
  const uint64_t Size = AText.size();
  AppendBytes(AKey, &Size, sizeof Size);
  AKey += AText;
}

}  // namespace

std::string PictureKeyOf(const TPartSchemeParams& ARecord) {
  std::string Key;
  AppendBytes(Key, &ARecord.X, sizeof ARecord.X);
  AppendBytes(Key, &ARecord.Y, sizeof ARecord.Y);
  Key += ARecord.MatHaveOrientation ? '1' : '0';
  for (const std::string* Text : {&ARecord.EdgeLeft, &ARecord.EdgeRight, &ARecord.EdgeTop, &ARecord.EdgeBottom,
                                  &ARecord.EdgeThLeft, &ARecord.EdgeThRight, &ARecord.EdgeThTop,
                                  &ARecord.EdgeThBottom, &ARecord.PaternOrientation}) {
    AppendText(Key, *Text);
  }
  return Key;
}

std::string TKeptPictures::PngOf(const TPartSchemeParams& ARecord, const TPictureRenderer& ARender) {
  std::string Key = PictureKeyOf(ARecord);
  {
    std::lock_guard Lock(FMutex);
    if (const auto Found = FByKey.find(Key); Found != FByKey.end()) {
      // Splicing moves the node without invalidating its iterator, so the map entry needs no
      // update.
      FUsed.splice(FUsed.begin(), FUsed, Found->second);
      return *Found->second->Png;
    }
  }
  // Drawn outside the lock: pictures of other parts are drawn at the same time.
  auto Png = std::make_shared<const std::string>(ARender(ARecord));
  if (Png->empty() || Png->size() > FMaxBytes) return *Png;
  std::lock_guard Lock(FMutex);
  if (FByKey.count(Key) != 0) return *Png;  // drawn meanwhile by another request
  // Ends at the latest with an empty list: FBytes is then 0, and the size check above ensures that
  // the picture fits.
  while (!FUsed.empty() && (FUsed.size() >= FMaxPictures || FBytes + Png->size() > FMaxBytes)) {
    FBytes -= FUsed.back().Png->size();
    // The map entry goes first, since its key is read from the node that pop_back destroys.
    FByKey.erase(FUsed.back().Key);
    FUsed.pop_back();
  }
  FBytes += Png->size();
  FUsed.push_front({Key, Png});
  FByKey.emplace(std::move(Key), FUsed.begin());
  return *Png;
}

size_t TKeptPictures::KeptCount() const {
  std::lock_guard Lock(FMutex);
  return FUsed.size();
}

TPictureRenderer KeepingPictures(TPictureRenderer ARender) {
  return [Kept = std::make_shared<TKeptPictures>(), Render = std::move(ARender)](const TPartSchemeParams& ARecord) {
    return Kept->PngOf(ARecord, Render);
  };
}
