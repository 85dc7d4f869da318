// Parts finder index files of any content, searched by barcode and by ids. Input: the first
// line holds barcode|batch number|material id|part id; the rest is the index file.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "fuzz_support.h"
#include "production/parts_finder_index.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* AData, size_t ASize) {
  const auto [QueryLine, Document] = SplitFirstLine(std::string_view(reinterpret_cast<const char*>(AData), ASize));
  std::vector<std::string> Query = SplitAt(QueryLine, '|');
  Query.resize(4);
  WriteFuzzFile(FuzzDir() + "production/partsfinder.xml", Document);

  const TPartsFinderResult ByBarcode = TPartsFinderLookups(FuzzDir()).FindPartByBarcode(Query[0]);
  FUZZ_CHECK(ByBarcode.Barcode.empty());
  if (!ByBarcode.Found) {
    FUZZ_CHECK(ByBarcode.BatchNumber.empty() && ByBarcode.MatID.empty() && ByBarcode.PartID.empty() &&
               ByBarcode.PrevPartID.empty() && ByBarcode.NextPartID.empty());
  }

  const TPartsFinderResult ByIDs = TPartsFinderLookups(FuzzDir()).FindPartByIDs(Query[1], Query[2], Query[3]);
  FUZZ_CHECK(ByIDs.BatchNumber.empty() && ByIDs.MatID.empty());
  if (!ByIDs.Found) {
    FUZZ_CHECK(ByIDs.PartID.empty() && ByIDs.Barcode.empty() && ByIDs.PrevPartID.empty() && ByIDs.NextPartID.empty());
  }
  return 0;
}
