// The labels around the part scheme picture: an edge-band text fitted into two lines, the
// edge-band thickness on one larger line, and the quarter turn for the left and right sides.
// Every call works only on the bitmap it is given; safe on any thread.
#pragma once

#include <string>
#include <string_view>

#include "platform/graphics/graphics_bitmap.h"
#include "platform/graphics/graphics_text.h"

// Renders line 1 or 2 (ALine) of AText split to fit AMaxWidth pixels. False when there is
// no such line: the bitmap is then 0 x 0, or untouched when ABitmap is null or ALine invalid.
bool MakeEdgeLabel(std::string_view AText, TTextBitmap* ABitmap, int AMaxWidth, int ALine);
// Renders AText on one line, cut off at AMaxWidth pixels. False only without a bitmap.
bool MakeThicknessLabel(std::string_view AText, TTextBitmap* ABitmap, int AMaxWidth);
// Turns the content a quarter turn counter-clockwise: text then reads from bottom to top.
// False only without a bitmap.
bool RotateBitmap90(TBitmap* ABitmap);

// The 1-based position (in characters) where the last occurrence of ASought begins in
// AText; 0 when there is none or ASought is empty.
int LastPos(std::string_view ASought, std::string_view AText);
// The characters (whole code points) of AText in reverse order.
std::string ReverseText(std::string_view AText);

// The font sizes of the labels, at the display's 96 dots per inch.
inline constexpr int EdgeLabelPoints = 10;
inline constexpr int ThicknessLabelPoints = 16;
