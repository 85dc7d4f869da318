// Text on bitmaps, over fontconfig and FreeType. The program writes in one face: fontconfig's
// match for "Arial New", then "Arial". The font file is looked up once per process and
// shared read-only; every TTextBitmap opens its own FreeType face on it, so bitmaps on
// different threads draw text at the same time without locks.
#pragma once

#include <memory>
#include <stdexcept>
#include <string_view>

#include "platform/graphics/graphics_bitmap.h"

class TGraphicsError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// Pixels per em of a point size at the display's 96 dots per inch, rounded.
int PointsToPixels(int APoints);

struct TTextFont {
  bool Bold = false;
  int PixelsPerEm = 13;
};

struct TTextExtent {
  int Width = 0;   // sum of the glyph advances, kerning left out
  int Height = 0;  // the face's line height: ascender minus descender
};

// A bitmap with a font for drawing text, black on the pixels already there.
class TTextBitmap : public TBitmap {
 public:
  TTextBitmap();
  ~TTextBitmap();
  TTextBitmap(const TTextBitmap&) = delete;
  TTextBitmap& operator=(const TTextBitmap&) = delete;

  void SetFont(const TTextFont& AFont);
  const TTextFont& Font() const { return FFont; }

  // Throw TGraphicsError when no font file can be found or opened.
  TTextExtent TextExtent(std::string_view AText);
  // The length in bytes of the longest start of AText, in whole code points, whose extent
  // is at most AMaxWidth pixels wide. Widths only grow as a text goes on, so the text is
  // read only as far as that start reaches.
  size_t FittingPrefix(std::string_view AText, int AMaxWidth);
  // Draws AText with the top-left corner of its line box at (X, Y), clipped to the bitmap.
  void TextOut(int X, int Y, std::string_view AText);

 private:
  struct TFace;
  TFace& Face();

  TTextFont FFont;
  std::unique_ptr<TFace> FFace;  // opened on first use
};
