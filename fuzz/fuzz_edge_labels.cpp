// Edge-band and thickness texts of any content fitted into labels of any width.
#include <fuzzer/FuzzedDataProvider.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>

#include "fuzz_support.h"
#include "scheme/edge_labels.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  // The font is looked up once per process; do it before the first input is measured.
  TTextBitmap Bitmap;
  MakeThicknessLabel("0.8", &Bitmap, 300);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* AData, size_t ASize) {
  FuzzedDataProvider Provider(AData, ASize);
  const int MaxWidth = Provider.ConsumeIntegralInRange(-4, 400);
  const std::string Text = Provider.ConsumeRemainingBytesAsString();
  const int Widest = std::max(MaxWidth, 0);

  TTextBitmap Bitmap;
  for (const int Line : {1, 2}) {
    if (MakeEdgeLabel(Text, &Bitmap, MaxWidth, Line)) {
      FUZZ_CHECK(Bitmap.Width() <= Widest);
    } else {
      FUZZ_CHECK(Bitmap.Width() == 0 && Bitmap.Height() == 0);
    }
    const int Width = Bitmap.Width(), Height = Bitmap.Height();
    FUZZ_CHECK(RotateBitmap90(&Bitmap));
    FUZZ_CHECK(Bitmap.Empty() || (Bitmap.Width() == Height && Bitmap.Height() == Width));
  }
  FUZZ_CHECK(MakeThicknessLabel(Text, &Bitmap, MaxWidth));
  FUZZ_CHECK(Bitmap.Width() <= Widest);
  return 0;
}
