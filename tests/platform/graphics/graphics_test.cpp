/*
 * Checks bitmap drawing, PNG coding and text output through pixels, bytes and measured sizes, with
 * no picture files to compare against. Each test builds its own small bitmap or image, so no state
 * passes between tests. The PNG tests encode in memory, then look at the raw chunks through
 * ReadPngChunks or decode the bytes again. The text tests set a font before measuring, since the
 * extents depend on it.
 */
#include "platform/graphics/graphics_bitmap.h"
#include "platform/graphics/graphics_png.h"
#include "platform/graphics/graphics_text.h"

#include <gtest/gtest.h>

#include "graphics_test_support.h"

namespace {

constexpr TRgb Red{200, 0, 0}, Blue{0, 0, 200}, Olive{128, 128, 0};

TEST(Bitmap, ResizeKeepsPixelsAndAddsWhite) {
  TBitmap Bitmap(2, 2);
  Bitmap.FillRect({0, 0, 2, 2}, Red);
  Bitmap.SetSize(3, 1);
  EXPECT_EQ(Bitmap.Pixel(1, 0), Red);
  EXPECT_EQ(Bitmap.Pixel(2, 0), ClWhite);
  Bitmap.SetSize(0, 0);
  EXPECT_TRUE(Bitmap.Empty());
  // Growing again from nothing must give white: the red from before the 0 x 0 size may not come
  // back.
  Bitmap.SetSize(2, 2);
  EXPECT_EQ(Bitmap.Pixel(0, 0), ClWhite);
}

TEST(Bitmap, DrawingClipsAtEveryEdge) {
  TBitmap Source(4, 4);
  Source.FillRect({0, 0, 4, 4}, Red);
  Source.SetPixel(3, 3, Blue);
  TBitmap Target(4, 4);
  // Target pixel (x, y) takes source pixel (x + 2, y + 2), so the blue corner at (3, 3) lands on
  // (1, 1).
  Target.Draw(-2, -2, Source);  // only the source's bottom-right quarter lands
  EXPECT_EQ(Target.Pixel(0, 0), Red);
  EXPECT_EQ(Target.Pixel(1, 1), Blue);
  EXPECT_EQ(Target.Pixel(2, 2), ClWhite);
  Target.CopyRect(3, 3, Source, {2, 2, 6, 6});  // source rectangle partly outside too
  EXPECT_EQ(Target.Pixel(3, 3), Red);
  // Right and bottom edges are exclusive: clipped to the bitmap, this rectangle covers only column
  // 0 of row 3, and (1, 3) stays white.
  Target.FillRect({-5, 3, 1, 10}, Blue);
  EXPECT_EQ(Target.Pixel(0, 3), Blue);
  EXPECT_EQ(Target.Pixel(1, 3), ClWhite);
}

TEST(Bitmap, FrameIsOnePixelInsideTheRectangle) {
  TBitmap Bitmap(5, 4);
  // The right edge 5 and bottom edge 4 are exclusive, so the border runs through columns 1 and 4
  // and rows 0 and 3.
  Bitmap.FrameRect({1, 0, 5, 4}, ClBlack);
  const char* Expected[] = {".####", ".#..#", ".#..#", ".####"};
  for (int Y = 0; Y < 4; ++Y) {
    for (int X = 0; X < 5; ++X) {
      SCOPED_TRACE(testing::Message() << X << "," << Y);
      EXPECT_EQ(Bitmap.Pixel(X, Y), Expected[Y][X] == '#' ? ClBlack : ClWhite);
    }
  }
}

TEST(Bitmap, MaskedDrawLeavesTransparentPixels) {
  TRgbaImage Mark{2, 1, {10, 20, 30, 255, 40, 50, 60, 0}};
  TBitmap Bitmap(2, 1);
  Bitmap.FillRect({0, 0, 2, 1}, Red);
  Bitmap.DrawMasked(0, 0, Mark);
  EXPECT_EQ(Bitmap.Pixel(0, 0), (TRgb{10, 20, 30}));
  EXPECT_EQ(Bitmap.Pixel(1, 0), Red);
}

TEST(Png, TruecolourWithTransparentColourRoundTrips) {
  TBitmap Bitmap(3, 2);
  Bitmap.SetPixel(0, 0, Red);
  Bitmap.SetPixel(2, 1, Olive);
  const std::string Png = EncodePng(Bitmap, Olive);
  const auto Chunks = ReadPngChunks(Png);
  ASSERT_GE(Chunks.size(), 4u);
  ASSERT_EQ(Chunks[0].Type, "IHDR");
  EXPECT_EQ(Chunks[0].Data, std::string("\0\0\0\3\0\0\0\2\x08\x02\0\0\0", 13));  // 3 x 2, 8 bit, type 2, no interlace
  ASSERT_EQ(Chunks[1].Type, "tRNS");
  // tRNS holds one big-endian 16-bit sample per channel, so 128, 128, 0 becomes 00 80 00 80 00 00.
  // The explicit length keeps the zero bytes, at which a plain literal would end.
  EXPECT_EQ(Chunks[1].Data, std::string("\0\x80\0\x80\0\0", 6));
  EXPECT_EQ(Chunks.back().Type, "IEND");

  const auto Decoded = DecodePng(Png);
  ASSERT_TRUE(Decoded);
  ASSERT_EQ(Decoded->Width, 3);
  ASSERT_EQ(Decoded->Height, 2);
  EXPECT_EQ(BitmapFromRgba(*Decoded).Pixel(0, 0), Red);
  EXPECT_EQ(Decoded->Rgba[3], 255);
  // Pixel (2, 1) is number 1 * 3 + 2 = 5 in row order; at four bytes each its alpha is byte 23,
  // the last one.
  EXPECT_EQ(Decoded->Rgba[(1 * 3 + 2) * 4 + 3], 0) << "the tRNS colour reads as transparent";
}

TEST(Png, FailuresGiveEmptyResults) {
  EXPECT_TRUE(EncodePng(TBitmap()).empty());
  // A 2 x 2 image needs 16 bytes and gets 3.
  EXPECT_TRUE(EncodeRgbaPng({2, 2, {1, 2, 3}}).empty()) << "pixel data shorter than the size";
  EXPECT_FALSE(DecodePng("not a png"));
  const std::string Png = EncodePng(TBitmap(8, 8));
  EXPECT_FALSE(DecodePng(Png.substr(0, Png.size() / 2))) << "cut off";
}

TEST(Png, RgbaKeepsTheMask) {
  const TRgbaImage Image{2, 1, {1, 2, 3, 255, 4, 5, 6, 0}};
  const auto Decoded = DecodePng(EncodeRgbaPng(Image));
  ASSERT_TRUE(Decoded);
  EXPECT_EQ(Decoded->Rgba[3], 255);
  EXPECT_EQ(Decoded->Rgba[7], 0);
  EXPECT_EQ(Decoded->Rgba[0], 1);
}

TEST(Text, PointSizesAtNinetySixDotsPerInch) {
  // A point is 1/72 inch: 10 * 96 / 72 = 13.3 gives 13, and 16 * 96 / 72 = 21.3 gives 21.
  EXPECT_EQ(PointsToPixels(10), 13);
  EXPECT_EQ(PointsToPixels(16), 21);
}

TEST(Text, ExtentIsTheSumOfAdvancesWithoutKerning) {
  TTextBitmap Bitmap;
  Bitmap.SetFont({true, 13});
  const TTextExtent A = Bitmap.TextExtent("A"), V = Bitmap.TextExtent("V"), AV = Bitmap.TextExtent("AV");
  EXPECT_GT(A.Width, 5);
  // Kerning would usually pull this pair together and make it narrower than the sum.
  EXPECT_EQ(AV.Width, A.Width + V.Width);
  EXPECT_EQ(Bitmap.TextExtent("").Width, 0);
  EXPECT_EQ(Bitmap.TextExtent("").Height, A.Height);
  EXPECT_GE(A.Height, 13);
  EXPECT_LE(A.Height, 17);

  Bitmap.SetFont({true, 21});
  EXPECT_GT(Bitmap.TextExtent("A").Width, A.Width);
  EXPECT_GT(Bitmap.TextExtent("A").Height, A.Height);
  EXPECT_EQ(Bitmap.TextExtent("a\xFF").Width, Bitmap.TextExtent("a\xEF\xBF\xBD").Width) << "invalid byte as U+FFFD";
}

TEST(Text, DrawsBlackGreysInsideItsBox) {
  TTextBitmap Bitmap;
  Bitmap.SetFont({true, 21});
  const TTextExtent Extent = Bitmap.TextExtent("H1");
  // With the text drawn at (5, 5), the extra 10 leaves a five-pixel margin on each side, where ink
  // outside the measured box would show up.
  Bitmap.SetSize(Extent.Width + 10, Extent.Height + 10);
  Bitmap.TextOut(5, 5, "H1");
  int Dark = 0;
  for (int Y = 0; Y < Bitmap.Height(); ++Y) {
    for (int X = 0; X < Bitmap.Width(); ++X) {
      const TRgb P = Bitmap.Pixel(X, Y);
      ASSERT_TRUE(P.R == P.G && P.G == P.B) << "grey only";
      // Only pixels darker than mid-grey must lie in the box; paler edge pixels outside it are
      // tolerated.
      if (P.R < 128) {
        ++Dark;
        EXPECT_TRUE(X >= 5 && X < 5 + Extent.Width && Y >= 5 && Y < 5 + Extent.Height) << X << "," << Y;
      }
    }
  }
  // Without a minimum of dark pixels, a blank bitmap would pass the loop above.
  EXPECT_GT(Dark, 40);
}

}  // namespace
