// The part scheme picture: one part drawn to scale on a 420 x 420 PNG, filled with the
// texture of its grain direction, framed, with its edge-band labels around it.
#pragma once

#include <array>
#include <string>

#include "platform/graphics/graphics_bitmap.h"
#include "production/batch_part_reader.h"

inline constexpr int PartSchemeSize = 420;
inline constexpr TRgb PartSchemeTransparentColor{128, 128, 0};

// The textures and break marks, decoded from the embedded pictures.
struct TSchemeAssets {
  TBitmap PatternX;  // grain along X; its size is the size of the drawing area
  TBitmap PatternY;  // grain along Y
  TBitmap PatternN;  // no direction
  std::array<TRgbaImage, 2> Scrap;  // break marks: 0 across a flat part, 1 across a narrow one
};

// Decoded on first use (safe from several threads at once) and never changed afterwards;
// nullptr when an embedded picture is missing or cannot be decoded.
const TSchemeAssets* SchemeAssets();

// Where the part stands in the picture.
struct TPartBox {
  int Left = 0, Top = 0, Width = 0, Height = 0;
  bool Flat = false;    // the height was raised to the break mark's height
  bool Narrow = false;  // the width was raised to the break mark's width
};

// Scales the part (dimensions AX, AY) into the AAreaWidth x AAreaHeight area, at least
// AMinWidth x AMinHeight, centred on the picture.
TPartBox PartBox(float AX, float AY, int AAreaWidth, int AAreaHeight, int AMinWidth, int AMinHeight);

// Draws the picture of the part into APicture (resized to 420 x 420). May throw
// TGraphicsError when text cannot be drawn.
void DrawPartScheme(const TPartSchemeParams& APart, const TSchemeAssets& AAssets, TBitmap& APicture);

// The picture as PNG bytes; empty on any failure.
std::string PartSchemePng(const TPartSchemeParams& APart, const TSchemeAssets& AAssets);
