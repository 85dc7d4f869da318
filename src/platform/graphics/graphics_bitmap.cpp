/*
 * Draws into a packed RGB byte buffer whose row length follows from the bitmap's width, so buffer
 * and size change together. Single-pixel writes test their own coordinates, while rectangle fills
 * and copies clip once and then move whole rows of bytes. Drawing partly or wholly outside a
 * bitmap is therefore cut off. RGBA images are read four bytes per pixel and written pixel by
 * pixel.
 */
#include "platform/graphics/graphics_bitmap.h"

#include <algorithm>
#include <cstring>

namespace {

// The part of ARect that lies inside a AWidth x AHeight area; may come out empty.
TRect Clipped(const TRect& ARect, int AWidth, int AHeight) {
  return {std::max(ARect.Left, 0), std::max(ARect.Top, 0), std::min(ARect.Right, AWidth),
          std::min(ARect.Bottom, AHeight)};
}

}  // namespace

void TBitmap::SetSize(int AWidth, int AHeight) {
  AWidth = std::max(AWidth, 0);
  AHeight = std::max(AHeight, 0);
  if (AWidth == FWidth && AHeight == FHeight) return;
  std::vector<uint8_t> Pixels(static_cast<size_t>(AWidth) * AHeight * 3, 255);
  const size_t KeptRowBytes = static_cast<size_t>(std::min(AWidth, FWidth)) * 3;
  for (int Y = 0; Y < std::min(AHeight, FHeight); ++Y) {
    // At still computes with the old width here, which is why the new size is stored only after
    // the rows are copied.
    std::memcpy(Pixels.data() + static_cast<size_t>(Y) * AWidth * 3, At(0, Y), KeptRowBytes);
  }
  FPixels = std::move(Pixels);
  FWidth = AWidth;
  FHeight = AHeight;
}

TRgb TBitmap::Pixel(int X, int Y) const {
  if (!Inside(X, Y)) return ClWhite;
  const uint8_t* P = At(X, Y);
  return {P[0], P[1], P[2]};
}

void TBitmap::SetPixel(int X, int Y, TRgb AColor) {
  if (!Inside(X, Y)) return;
  uint8_t* P = At(X, Y);
  P[0] = AColor.R;
  P[1] = AColor.G;
  P[2] = AColor.B;
}

void TBitmap::BlendPixel(int X, int Y, TRgb AColor, uint8_t ACoverage) {
  if (!Inside(X, Y) || ACoverage == 0) return;
  uint8_t* P = At(X, Y);
  const uint8_t Target[3] = {AColor.R, AColor.G, AColor.B};
  for (int I = 0; I < 3; ++I) {
    // Adding 127 rounds to the nearest value: 200 blended towards 0 with coverage 64 gives 38327 /
    // 255 = 150, where plain division would give 149.
    P[I] = static_cast<uint8_t>((P[I] * (255 - ACoverage) + Target[I] * ACoverage + 127) / 255);
  }
}

void TBitmap::FillRect(const TRect& ARect, TRgb AColor) {
  const TRect Area = Clipped(ARect, FWidth, FHeight);
  // An empty area must stop here, since a negative width would turn into a huge RowBytes.
  if (Area.Right <= Area.Left || Area.Bottom <= Area.Top) return;
  for (int X = Area.Left; X < Area.Right; ++X) SetPixel(X, Area.Top, AColor);
  const size_t RowBytes = static_cast<size_t>(Area.Right - Area.Left) * 3;
  for (int Y = Area.Top + 1; Y < Area.Bottom; ++Y) std::memcpy(At(Area.Left, Y), At(Area.Left, Area.Top), RowBytes);
}

void TBitmap::FrameRect(const TRect& ARect, TRgb AColor) {
  // Without this test an empty rectangle would still paint its one-pixel edge strips.
  if (ARect.Right <= ARect.Left || ARect.Bottom <= ARect.Top) return;
  FillRect({ARect.Left, ARect.Top, ARect.Right, ARect.Top + 1}, AColor);
  FillRect({ARect.Left, ARect.Bottom - 1, ARect.Right, ARect.Bottom}, AColor);
  FillRect({ARect.Left, ARect.Top, ARect.Left + 1, ARect.Bottom}, AColor);
  FillRect({ARect.Right - 1, ARect.Top, ARect.Right, ARect.Bottom}, AColor);
}

void TBitmap::CopyRect(int X, int Y, const TBitmap& ASource, const TRect& ASourceRect) {
  // Clip against the source first, then against this bitmap, moving the target with it.
  TRect Source = Clipped(ASourceRect, ASource.FWidth, ASource.FHeight);
  // What was cut off the source's left or top shifts the target equally: a source Left of -2 with
  // X = 5 copies from column 0 to X = 7.
  X += Source.Left - ASourceRect.Left;
  Y += Source.Top - ASourceRect.Top;
  const TRect Target = Clipped({X, Y, X + Source.Right - Source.Left, Y + Source.Bottom - Source.Top}, FWidth, FHeight);
  if (Target.Right <= Target.Left) return;
  // The reverse shift for the target's cut: with X = -3 the target starts at 0, so the source
  // skips 3 columns.
  Source.Left += Target.Left - X;
  Source.Top += Target.Top - Y;
  const size_t RowBytes = static_cast<size_t>(Target.Right - Target.Left) * 3;
  for (int Row = 0; Row < Target.Bottom - Target.Top; ++Row) {
    std::memmove(At(Target.Left, Target.Top + Row), ASource.At(Source.Left, Source.Top + Row), RowBytes);
  }
}

void TBitmap::Draw(int X, int Y, const TBitmap& ASource) {
  CopyRect(X, Y, ASource, {0, 0, ASource.FWidth, ASource.FHeight});
}

void TBitmap::DrawMasked(int X, int Y, const TRgbaImage& AImage) {
  for (int SourceY = 0; SourceY < AImage.Height; ++SourceY) {
    for (int SourceX = 0; SourceX < AImage.Width; ++SourceX) {
      const uint8_t* P = AImage.Rgba.data() + (static_cast<size_t>(SourceY) * AImage.Width + SourceX) * 4;
      if (P[3] >= 128) SetPixel(X + SourceX, Y + SourceY, {P[0], P[1], P[2]});
    }
  }
}

TBitmap BitmapFromRgba(const TRgbaImage& AImage) {
  TBitmap Result(AImage.Width, AImage.Height);
  for (int Y = 0; Y < AImage.Height; ++Y) {
    for (int X = 0; X < AImage.Width; ++X) {
      const uint8_t* P = AImage.Rgba.data() + (static_cast<size_t>(Y) * AImage.Width + X) * 4;
      // Alpha is ignored, so a transparent pixel shows its stored colour, not white.
      Result.SetPixel(X, Y, {P[0], P[1], P[2]});
    }
  }
  return Result;
}
