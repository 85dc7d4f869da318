/*
 * Keeps decoded and split pages in a small list shared by the requests, guarded by one mutex.
 * PageOf holds the lock only to look an entry up and to store one; comparing bytes and preparing a
 * page happen between the two, so a large page does not hold up other requests.
 */
#include "http/prepared_pages.h"

#include <algorithm>

TPreparedPage::TPreparedPage(std::string_view ABytes) : TPreparedPage(DecodeWithByteOrderMark(ABytes)) {}

TPreparedPage::TPreparedPage(TDecodedText AText) : Encoding(AText.Encoding), Template(SplitLines(AText.Text)) {}

std::shared_ptr<const TPreparedPage> TPreparedPages::PageOf(const std::string& ADocument, std::string_view ABytes) {
  // These copies share ownership, so the bytes and the page stay alive after the lock is released,
  // even if another thread replaces the entry.
  std::shared_ptr<const std::string> KeptBytes;
  std::shared_ptr<const TPreparedPage> KeptPage;
  {
    const std::lock_guard<std::mutex> Lock(FMutex);
    const auto Kept = std::find_if(FPages.begin(), FPages.end(), [&](const TKept& AKept) { return AKept.Document == ADocument; });
    if (Kept != FPages.end()) {
      Kept->LastUse = ++FUses;
      KeptBytes = Kept->Bytes;
      KeptPage = Kept->Page;
    }
  }
  // Compared outside the lock: the kept bytes never change, they are only replaced.
  if (KeptBytes && *KeptBytes == ABytes) return KeptPage;
  auto Page = std::make_shared<const TPreparedPage>(ABytes);
  if (ABytes.size() > FMaxPageBytes || FMaxPages == 0) return Page;
  auto Bytes = std::make_shared<const std::string>(ABytes);
  const std::lock_guard<std::mutex> Lock(FMutex);
  // Searched again because another thread may have added, replaced or moved entries while the lock
  // was free.
  auto Place = std::find_if(FPages.begin(), FPages.end(), [&](const TKept& AKept) { return AKept.Document == ADocument; });
  if (Place == FPages.end() && FPages.size() < FMaxPages) Place = FPages.insert(FPages.end(), TKept{ADocument, {}, {}, 0});
  if (Place == FPages.end()) {
    // The list has an entry here: with no room left and FMaxPages above 0, it is full.
    Place = std::min_element(FPages.begin(), FPages.end(),
                             [](const TKept& A, const TKept& B) { return A.LastUse < B.LastUse; });
    Place->Document = ADocument;
  }
  Place->Bytes = std::move(Bytes);
  Place->Page = Page;
  Place->LastUse = ++FUses;
  return Page;
}

size_t TPreparedPages::KeptCount() const {
  const std::lock_guard<std::mutex> Lock(FMutex);
  return FPages.size();
}
