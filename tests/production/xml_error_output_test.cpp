// The look-ups answer bad files with results and print nothing, also for faults that the
// XML library reports outside its parser (a byte the declared encoding cannot convert).
#include <unistd.h>

#include <cstdio>

#include <gtest/gtest.h>

#include "production/batch_part_reader.h"
#include "production/parts_finder_index.h"
#include "test_support.h"

namespace {

// Everything written on standard error while AWork runs.
template <class TWork>
std::string StandardErrorOf(TWork AWork) {
  TTempDir Folder;
  const std::string Capture = (Folder.Path() / "stderr.txt").string();
  std::fflush(stderr);
  const int Saved = dup(2);
  FILE* Target = std::fopen(Capture.c_str(), "w");
  dup2(fileno(Target), 2);
  AWork();
  std::fflush(stderr);
  dup2(Saved, 2);
  close(Saved);
  std::fclose(Target);
  return ReadFileBytes(Capture);
}

}  // namespace

TEST(XmlErrorOutput, UnconvertibleBytesGiveNotFoundWithoutPrinting) {
  TTempDir Data;
  // 0x98 has no character in Windows-1250.
  const std::string Broken =
      "<?xml version=\"1.0\" encoding=\"windows-1250\"?>\n"
      "<R><PRODBATCH NUMBER=\"1\"><MAT ID=\"1\"><PART ID=\"1\" BC=\"a\x98" "b\"/></MAT></PRODBATCH></R>\n";
  Data.Write("production/partsfinder.xml", Broken);
  Data.Write("production/batches/1.xml", Broken);
  bool Found = true;
  const TPartRef Part{"1", "1", "1", ""};
  TPartSchemeParams Record;
  const std::string Printed = StandardErrorOf([&] {
    Found = TPartsFinderLookups(Data.Dir()).FindPartByBarcode("x").Found ||
            ReadPartSchemeParams(Data.Dir(), &Part, Record);
  });
  EXPECT_FALSE(Found);
  EXPECT_EQ(Printed, "");
}
