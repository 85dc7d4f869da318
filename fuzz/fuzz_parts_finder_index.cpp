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

  std::string BatchNumber = "x", MatID = "x", PartID = "x", PrevPartID = "x", NextPartID = "x";
  if (!FindPartByBarcode(FuzzDir(), Query[0], BatchNumber, MatID, PartID, PrevPartID, NextPartID)) {
    FUZZ_CHECK(BatchNumber.empty() && MatID.empty() && PartID.empty() && PrevPartID.empty() && NextPartID.empty());
  }

  std::string WantedPartID = Query[3], Barcode = "x";
  PrevPartID = NextPartID = "x";
  if (!FindPartByIDs(FuzzDir(), Query[1], Query[2], WantedPartID, Barcode, PrevPartID, NextPartID)) {
    FUZZ_CHECK(WantedPartID == Query[3]);
    FUZZ_CHECK(Barcode.empty() && PrevPartID.empty() && NextPartID.empty());
  }
  return 0;
}
