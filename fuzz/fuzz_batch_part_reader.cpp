// Batch files of any content read for one part. Input: the first line holds the request's
// parameter lines, separated by "&" and taken as they stand (BatchNumber=B1&MatID=1&...);
// the rest is the batch file B1. The index beside it lists barcodes of batch B1.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "fuzz_support.h"
#include "http/part_params.h"
#include "platform/text/param_list.h"
#include "platform/text/unicode_text.h"
#include "production/batch_part_reader.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  WriteFuzzFile(FuzzDir() + "production/partsfinder.xml", FuzzPartsIndex);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* AData, size_t ASize) {
  const auto [ParamLine, Document] = SplitFirstLine(std::string_view(reinterpret_cast<const char*>(AData), ASize));
  TParamList Params;
  if (!ParamLine.empty()) Params.Lines = SplitAt(ParamLine, '&');
  WriteFuzzFile(FuzzDir() + "production/batches/B1.xml", Document);

  const TPartRef Ref = PartRefOf(Params);
  TPartSchemeParams Record;
  if (ReadPartSchemeParams(FuzzDir(), &Ref, Record)) {
    FUZZ_CHECK(Record.X > 0 && Record.Y > 0);
    FUZZ_CHECK(CodePointCount(Record.PaternOrientation) == 1);
  }
  return 0;
}
