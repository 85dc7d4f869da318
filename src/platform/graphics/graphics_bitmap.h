// RGB bitmaps in memory and the few drawing operations the pictures need. Plain pixel
// data: a bitmap may be read from any number of threads while nobody writes it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

struct TRgb {
  uint8_t R = 0, G = 0, B = 0;
  friend bool operator==(const TRgb&, const TRgb&) = default;
};

inline constexpr TRgb ClBlack{0, 0, 0};
inline constexpr TRgb ClWhite{255, 255, 255};

// Left and Top inside, Right and Bottom just outside the rectangle.
struct TRect {
  int Left = 0, Top = 0, Right = 0, Bottom = 0;
};

// An image with a transparency mask: 8-bit RGBA, alpha 0 for transparent, 255 for opaque.
struct TRgbaImage {
  int Width = 0;
  int Height = 0;
  std::vector<uint8_t> Rgba;  // Width * Height * 4 bytes, row by row
};

class TBitmap {
 public:
  TBitmap() = default;
  TBitmap(int AWidth, int AHeight) { SetSize(AWidth, AHeight); }

  int Width() const { return FWidth; }
  int Height() const { return FHeight; }
  bool Empty() const { return FWidth == 0 || FHeight == 0; }
  // Three bytes R, G, B per pixel, rows stored top to bottom without padding.
  const uint8_t* Data() const { return FPixels.data(); }

  // Keeps the pixels that stay inside; new pixels are white. Negative sizes count as 0.
  void SetSize(int AWidth, int AHeight);

  // Outside the bitmap Pixel answers white and SetPixel does nothing.
  TRgb Pixel(int X, int Y) const;
  void SetPixel(int X, int Y, TRgb AColor);

  // Every operation below clips to the bitmap.
  void FillRect(const TRect& ARect, TRgb AColor);
  // A one-pixel outline along the inside of ARect.
  void FrameRect(const TRect& ARect, TRgb AColor);
  // Copies ASourceRect of ASource, unscaled, with its top-left corner at (X, Y).
  void CopyRect(int X, int Y, const TBitmap& ASource, const TRect& ASourceRect);
  // Draws the whole of ASource opaquely with its top-left corner at (X, Y).
  void Draw(int X, int Y, const TBitmap& ASource);
  // Draws the opaque pixels of AImage (alpha 128 and above) with its top-left corner at (X, Y).
  void DrawMasked(int X, int Y, const TRgbaImage& AImage);

  // Darkens the pixel towards AColor by ACoverage (0 leaves it, 255 replaces it).
  void BlendPixel(int X, int Y, TRgb AColor, uint8_t ACoverage);

 private:
  bool Inside(int X, int Y) const { return X >= 0 && Y >= 0 && X < FWidth && Y < FHeight; }
  uint8_t* At(int X, int Y) { return FPixels.data() + (static_cast<size_t>(Y) * FWidth + X) * 3; }
  const uint8_t* At(int X, int Y) const { return FPixels.data() + (static_cast<size_t>(Y) * FWidth + X) * 3; }

  int FWidth = 0;
  int FHeight = 0;
  std::vector<uint8_t> FPixels;
};

// The colour part of AImage as an RGB bitmap (the mask is dropped).
TBitmap BitmapFromRgba(const TRgbaImage& AImage);
