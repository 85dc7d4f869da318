#include "scheme/edge_labels.h"

#include <algorithm>
#include <vector>

#include "platform/text/unicode_text.h"
#include "platform/text/text_trimming.h"

namespace {

TTextFont BoldFont(int APoints) { return {true, PointsToPixels(APoints)}; }

// The number of bytes taken by the first ACount characters of valid UTF-8 AText.
size_t PrefixBytes(std::string_view AText, int ACount) {
  const std::vector<std::string> Chars = SplitCodePoints(AText);
  size_t Bytes = 0;
  for (int I = 0; I < ACount && I < static_cast<int>(Chars.size()); ++I) Bytes += Chars[I].size();
  return Bytes;
}

// Moves the end of ALine1, from byte ACut on, to the front of ALine2.
void MoveTail(std::string& ALine1, std::string& ALine2, size_t ACut) {
  ALine2.insert(0, ALine1, ACut);
  ALine1.erase(ACut);
}

bool TooWide(TTextBitmap& ABitmap, const std::string& ALine, int AMaxWidth) {
  return ABitmap.TextExtent(ALine).Width > AMaxWidth;
}

// While line 1 is too wide, cuts it at its last ASeparator, which goes with the tail.
void SplitAtLast(TTextBitmap& ABitmap, std::string& ALine1, std::string& ALine2, int AMaxWidth,
                 std::string_view ASeparator) {
  while (TooWide(ABitmap, ALine1, AMaxWidth)) {
    const int Position = LastPos(ASeparator, ALine1);
    if (Position == 0) return;
    MoveTail(ALine1, ALine2, PrefixBytes(ALine1, Position - 1));
  }
}

// Splits valid UTF-8 AText into the two lines of an edge label.
void SplitEdgeText(TTextBitmap& ABitmap, const std::string& AText, int AMaxWidth, std::string& ALine1,
                   std::string& ALine2) {
  ALine1 = AText;
  ALine2.clear();
  SplitAtLast(ABitmap, ALine1, ALine2, AMaxWidth, " ");
  SplitAtLast(ABitmap, ALine1, ALine2, AMaxWidth, ";");
  while (TooWide(ABitmap, ALine1, AMaxWidth) && CodePointCount(ALine1) > 1) {
    MoveTail(ALine1, ALine2, ALine1.size() - SplitCodePoints(ALine1).back().size());
  }
  ALine1 = TrimBlanks(ALine1);
  ALine2 = TrimBlanks(ALine2);
  // A separator stays at the end of the first line.
  if (!ALine2.empty() && ALine2.front() == ';') {
    ALine1 += ';';
    ALine2 = TrimBlanks(std::string_view(ALine2).substr(1));
  }
}

// Resizes the bitmap to ALine, at most AMaxWidth wide, and draws it black on white.
void DrawLine(TTextBitmap& ABitmap, const std::string& ALine, int AMaxWidth) {
  const TTextExtent Extent = ABitmap.TextExtent(ALine);
  ABitmap.SetSize(0, 0);
  ABitmap.SetSize(std::min(Extent.Width, AMaxWidth), Extent.Height);
  ABitmap.TextOut(0, 0, ALine);
}

}  // namespace

bool MakeEdgeLabel(std::string_view AText, TTextBitmap* ABitmap, int AMaxWidth, int ALine) {
  if (!ABitmap || (ALine != 1 && ALine != 2)) return false;
  ABitmap->SetSize(0, 0);
  ABitmap->SetFont(BoldFont(EdgeLabelPoints));
  const std::string Text = SanitizeUtf8(AText);
  const int Width = ABitmap->TextExtent(Text).Width;
  if (Width == 0) return false;
  if (ALine == 2 && Width <= AMaxWidth) return false;
  std::string Line1, Line2;
  SplitEdgeText(*ABitmap, Text, AMaxWidth, Line1, Line2);
  if (ALine == 2 && Line2.empty()) return false;
  DrawLine(*ABitmap, ALine == 1 ? Line1 : Line2, AMaxWidth);
  return true;
}

bool MakeThicknessLabel(std::string_view AText, TTextBitmap* ABitmap, int AMaxWidth) {
  if (!ABitmap) return false;
  ABitmap->SetFont(BoldFont(ThicknessLabelPoints));
  DrawLine(*ABitmap, SanitizeUtf8(AText), AMaxWidth);
  return true;
}

bool RotateBitmap90(TBitmap* ABitmap) {
  if (!ABitmap) return false;
  if (ABitmap->Empty()) return true;
  const int Width = ABitmap->Width(), Height = ABitmap->Height();
  TBitmap Turned(Height, Width);
  for (int Y = 0; Y < Height; ++Y) {
    for (int X = 0; X < Width; ++X) Turned.SetPixel(Y, Width - 1 - X, ABitmap->Pixel(X, Y));
  }
  *ABitmap = std::move(Turned);
  return true;
}

int LastPos(std::string_view ASought, std::string_view AText) {
  if (ASought.empty()) return 0;
  const std::string ReversedText = ReverseText(AText);
  const size_t Found = ReversedText.find(ReverseText(ASought));
  if (Found == std::string::npos) return 0;
  const int P = static_cast<int>(CodePointCount(std::string_view(ReversedText).substr(0, Found))) + 1;
  return static_cast<int>(CodePointCount(AText)) - static_cast<int>(CodePointCount(ASought)) - P + 2;
}

std::string ReverseText(std::string_view AText) {
  std::vector<std::string> Chars = SplitCodePoints(AText);
  std::reverse(Chars.begin(), Chars.end());
  std::string Result;
  Result.reserve(AText.size());
  for (const std::string& Char : Chars) Result += Char;
  return Result;
}
