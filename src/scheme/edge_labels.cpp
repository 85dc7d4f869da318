#include "scheme/edge_labels.h"

#include <algorithm>
#include <vector>

#include "platform/text/unicode_text.h"
#include "platform/text/text_trimming.h"

namespace {

TTextFont BoldFont(int APoints) { return {true, PointsToPixels(APoints)}; }

// Only so many characters of a label's text are read: a label is never wider than the
// picture, which a few hundred characters of the label fonts already fill.
constexpr size_t MaxLabelCharacters = 1000;

// The text as valid UTF-8, cut after MaxLabelCharacters characters.
std::string LabelText(std::string_view AText) {
  // No character takes more than four bytes, also as it is read before it is made valid.
  std::string Text = SanitizeUtf8(AText.substr(0, 4 * MaxLabelCharacters));
  size_t Characters = 0;
  for (size_t I = 0; I < Text.size(); ++I) {
    const bool Starts = (static_cast<unsigned char>(Text[I]) & 0xC0) != 0x80;
    if (Starts && ++Characters > MaxLabelCharacters) {
      Text.resize(I);
      break;
    }
  }
  return Text;
}

size_t FirstCharacterBytes(std::string_view AText) {
  size_t Bytes = AText.empty() ? 0 : 1;
  while (Bytes < AText.size() && (static_cast<unsigned char>(AText[Bytes]) & 0xC0) == 0x80) ++Bytes;
  return Bytes;
}

// Where line 1 of a text too wide for one line ends, AFitting being the length of the
// longest start of the text that fits. Widths only grow along a text, so cutting at the
// last space again and again while line 1 is too wide ends at the last space within the
// fitting start, or, when there is none, at the first space; the cuts at ";" then work the
// same way within that line, and the cuts by character end at the fitting start itself,
// but never before the first character.
size_t LineEnd(std::string_view AText, size_t AFitting) {
  const size_t LastSpace = AText.rfind(' ', AFitting);
  if (LastSpace != std::string_view::npos) return LastSpace;
  const std::string_view Line1 = AText.substr(0, AText.find(' '));
  const size_t LastSemicolon = Line1.rfind(';', AFitting);
  if (LastSemicolon != std::string_view::npos) return LastSemicolon;
  return std::max(AFitting, FirstCharacterBytes(AText));
}

// Splits valid UTF-8 AText, which does not fit on one line, into the two lines of an edge
// label: by words, then by codes, then by characters.
void SplitEdgeText(TTextBitmap& ABitmap, const std::string& AText, int AMaxWidth, std::string& ALine1,
                   std::string& ALine2) {
  const size_t End = LineEnd(AText, ABitmap.FittingPrefix(AText, AMaxWidth));
  ALine1 = TrimBlanks(std::string_view(AText).substr(0, End));
  ALine2 = TrimBlanks(std::string_view(AText).substr(End));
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
  const std::string Text = LabelText(AText);
  if (ABitmap->FittingPrefix(Text, 0) == Text.size()) return false;  // 0 pixels wide
  const bool OneLine = ABitmap->FittingPrefix(Text, AMaxWidth) == Text.size();
  if (ALine == 2 && OneLine) return false;
  std::string Line1 = TrimBlanks(Text), Line2;
  if (!OneLine) SplitEdgeText(*ABitmap, Text, AMaxWidth, Line1, Line2);
  if (ALine == 2 && Line2.empty()) return false;
  DrawLine(*ABitmap, ALine == 1 ? Line1 : Line2, AMaxWidth);
  return true;
}

bool MakeThicknessLabel(std::string_view AText, TTextBitmap* ABitmap, int AMaxWidth) {
  if (!ABitmap) return false;
  ABitmap->SetFont(BoldFont(ThicknessLabelPoints));
  DrawLine(*ABitmap, LabelText(AText), AMaxWidth);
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
