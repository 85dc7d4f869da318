// The kept index's table for the index of a data directory: the bytes its entries take per
// part, and the first question after a change against a reading without a table, split
// into the reading that builds the table and the building of its indexes.
//   kept_index_bench <XML data directory> <barcode>
// Prints lines "measurement|ours|floor|ratio" for scripts/bench.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

#include "median_time.h"
#include "platform/files/file_open.h"
#include "platform/xml/xml_stream_reader.h"
#include "production/parts_finder_index.h"
#include "production/parts_finder_keeping.h"
#include "production/parts_finder_table.h"

int main(int AArgCount, char** AArgs) {
  if (AArgCount != 3) {
    std::fprintf(stderr, "usage: kept_index_bench <XML data directory> <barcode>\n");
    return 2;
  }
  const std::string Dir = AArgs[1], Barcode = AArgs[2];
  constexpr int Repeats = 5;
  const double Today = MedianMs(Repeats, [&] { TPartsFinderLookups(Dir).FindPartByBarcode(Barcode); });
  std::shared_ptr<const TPartsFinderTable> Table;
  double Indexes = 0;
  const double Reading = MedianMs(Repeats, [&] {
    TOpenedFile File = OpenFileBeneath(Dir, "production/partsfinder.xml");
    TPartsFinderTableBuilder Builder(DefaultKeptIndexMaxParts, File.Size());
    TXmlStreamReader Reader;
    Reader.Open(std::move(File));
    while (Reader.Read() == TXmlReadResult::Node) Builder.Visit(Reader);
    const auto Start = std::chrono::steady_clock::now();
    Table = Builder.Finish();
    Indexes = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - Start).count();
  });
  if (!Table) return 1;
  std::printf("table entries per part|%.1f bytes|||\n", static_cast<double>(Table->MemoryBytes()) / Table->PartCount());
  std::printf("reading that builds the table (its indexes: %.0f ms), ms|%.1f|reading alone %.1f|%.2f\n", Indexes,
              Reading, Today, Reading / Today);
  TPartsFinderKeeping Keeping(Dir);
  { TPartsFinderLookups(Dir).FindPartByBarcode(Barcode); }
  const double Warm = MedianMs(Repeats, [&] {
    for (int I = 0; I < 10000; ++I) TPartsFinderLookups(Dir).FindPartByBarcode(Barcode);
  });
  std::printf("question to the warm table (open, identity, look-up), us|%.2f|||\n", Warm / 10);
  return 0;
}
