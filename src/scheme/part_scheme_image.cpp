/*
 * Draws a part as a scaled, textured box in the middle of a white square, then stacks edge texts
 * and thicknesses outward from its four sides. The textures and break marks are loaded once and
 * shared read-only; the size of PatternX sets the drawing area and with it the scale. PartBox
 * fixes the geometry first, and the texture, frame, break mark and labels are all placed from its
 * result. PartSchemePng runs the whole sequence and turns any exception into an empty string.
 */
#include "scheme/part_scheme_image.h"

#include <cmath>
#include <memory>
#include <optional>

#include "platform/graphics/graphics_png.h"
#include "platform/graphics/graphics_text.h"
#include "platform/resources/embedded_files.h"
#include "scheme/edge_labels.h"

namespace {

std::optional<TRgbaImage> DecodeEmbedded(std::string_view AName) {
  const std::string_view Bytes = EmbeddedFile(AName);
  if (Bytes.empty()) return std::nullopt;
  return DecodePng(Bytes);
}

std::unique_ptr<const TSchemeAssets> LoadSchemeAssets() {
  const auto X = DecodeEmbedded("pattern_x.png");
  const auto Y = DecodeEmbedded("pattern_y.png");
  const auto N = DecodeEmbedded("pattern_n.png");
  // Not const, unlike the textures, because these images are moved into the assets as they are,
  // for DrawMasked.
  auto Scrap0 = DecodeEmbedded("scrap_0.png");
  auto Scrap1 = DecodeEmbedded("scrap_1.png");
  // All five or nothing: the drawing code uses the assets without checking them one by one.
  if (!X || !Y || !N || !Scrap0 || !Scrap1) return nullptr;
  auto Assets = std::make_unique<TSchemeAssets>();
  Assets->PatternX = BitmapFromRgba(*X);
  Assets->PatternY = BitmapFromRgba(*Y);
  Assets->PatternN = BitmapFromRgba(*N);
  Assets->Scrap = {std::move(*Scrap0), std::move(*Scrap1)};
  return Assets;
}

// Halves go to the even neighbour: 112.5 gives 112.
int RoundHalfEven(double AValue) { return static_cast<int>(std::nearbyint(AValue)); }

// The comparison is exact, so "x", an empty text or a material without orientation gets PatternN.
const TBitmap& ChooseTexture(const TPartSchemeParams& APart, const TSchemeAssets& AAssets) {
  if (APart.MatHaveOrientation && APart.PaternOrientation == "X") return AAssets.PatternX;
  if (APart.MatHaveOrientation && APart.PaternOrientation == "Y") return AAssets.PatternY;
  return AAssets.PatternN;
}

void DrawFramedPart(const TPartSchemeParams& APart, const TSchemeAssets& AAssets, const TPartBox& ABox,
                    TBitmap& APicture) {
  APicture.CopyRect(ABox.Left, ABox.Top, ChooseTexture(APart, AAssets), {0, 0, ABox.Width, ABox.Height});
  const TRect Outer{ABox.Left, ABox.Top, ABox.Left + ABox.Width, ABox.Top + ABox.Height};
  APicture.FrameRect(Outer, ClBlack);
  // Inset by one pixel on each side, so the border thickens inward and the box keeps its outer
  // size for the labels.
  APicture.FrameRect({Outer.Left + 1, Outer.Top + 1, Outer.Right - 1, Outer.Bottom - 1}, ClBlack);
}

// The break mark stands across the middle of the strip that was widened to hold it.
void DrawBreakMark(const TSchemeAssets& AAssets, const TPartBox& ABox, TBitmap& APicture) {
  const int OffsetX = (AAssets.PatternX.Width() - AAssets.Scrap[0].Width) / 2;
  const int OffsetY = (AAssets.PatternX.Height() - AAssets.Scrap[0].Height) / 2;
  // PartBox shrinks at most one side, so a part is normally flat or narrow, not both; one that was
  // not widened gets no mark.
  if (ABox.Flat) {
    APicture.DrawMasked(ABox.Left + OffsetX, ABox.Top, AAssets.Scrap[0]);
  } else if (ABox.Narrow) {
    APicture.DrawMasked(ABox.Left, ABox.Top + OffsetY, AAssets.Scrap[1]);
  }
}

enum class TLabelKind { Line1, Line2, Thickness };

// One side's texts and the order of its labels, outward from the part.
struct TSideLabels {
  // References into the part record: a TSideLabels must not outlive it. DrawLabels passes
  // temporaries that last just for the call.
  const std::string& Edge;
  const std::string& Thickness;
  TLabelKind Order[3];
  bool Turned;
};

// Makes the side's labels one by one in ALabel and hands each to APlace.
template <class TPlace>
void ForEachLabel(const TSideLabels& ASide, int AMaxWidth, TTextBitmap& ALabel, TPlace APlace) {
  for (const TLabelKind Kind : ASide.Order) {
    if (Kind == TLabelKind::Thickness) {
      MakeThicknessLabel(ASide.Thickness, &ALabel, AMaxWidth);
    } else {
      MakeEdgeLabel(ASide.Edge, &ALabel, AMaxWidth, Kind == TLabelKind::Line1 ? 1 : 2);
    }
    if (ASide.Turned) RotateBitmap90(&ALabel);
    APlace(ALabel);
  }
}

// Labels are centred on the picture and stacked outward from the part, one free pixel
// row or column away from its frame.
void DrawLabels(const TPartSchemeParams& APart, const TPartBox& ABox, int AAreaWidth, int AAreaHeight,
                TBitmap& APicture) {
  using enum TLabelKind;
  // Margins from the picture's edge to the drawing area: an area 300 wide gives (420 - 300) / 2 =
  // 60, and a label 100 wide then starts at 60 + 100 = 160.
  const int MarginX = (PartSchemeSize - AAreaWidth) / 2, MarginY = (PartSchemeSize - AAreaHeight) / 2;
  TTextBitmap Label;

  // Y is the lower end of the free space, so the height is subtracted before drawing. With Top 60
  // and a label 16 high, Y goes from 59 to 43; rows 43 to 58 are filled and row 59 stays free.
  int Y = ABox.Top - 1;
  ForEachLabel({APart.EdgeTop, APart.EdgeThTop, {Line2, Line1, Thickness}, false}, AAreaWidth, Label,
               [&](const TBitmap& L) {
                 Y -= L.Height();
                 APicture.Draw(MarginX + (AAreaWidth - L.Width()) / 2, Y, L);
               });
  Y = ABox.Top + ABox.Height + 1;
  ForEachLabel({APart.EdgeBottom, APart.EdgeThBottom, {Line1, Line2, Thickness}, false}, AAreaWidth, Label,
               [&](const TBitmap& L) {
                 APicture.Draw(MarginX + (AAreaWidth - L.Width()) / 2, Y, L);
                 Y += L.Height();
               });
  int X = ABox.Left - 1;
  ForEachLabel({APart.EdgeLeft, APart.EdgeThLeft, {Line2, Line1, Thickness}, true}, AAreaHeight, Label,
               [&](const TBitmap& L) {
                 X -= L.Width();
                 APicture.Draw(X, MarginY + (AAreaHeight - L.Height()) / 2, L);
               });
  X = ABox.Left + ABox.Width + 1;
  ForEachLabel({APart.EdgeRight, APart.EdgeThRight, {Line1, Line2, Thickness}, true}, AAreaHeight, Label,
               [&](const TBitmap& L) {
                 APicture.Draw(X, MarginY + (AAreaHeight - L.Height()) / 2, L);
                 X += L.Width();
               });
}

}  // namespace

const TSchemeAssets* SchemeAssets() {
  // A null result is remembered too: once loading has returned nullptr, later calls do not try
  // again.
  static const std::unique_ptr<const TSchemeAssets> Assets = LoadSchemeAssets();
  return Assets.get();
}

// The longer dimension fills the area and the other follows in proportion. For 800 x 300 in a 300
// x 300 area the height is 300 / 800 * 300 = 112.5, rounded to 112, so Left is 60 and Top is 154.
// Equal dimensions skip both divisions, so 0 x 0 gives the full area, not 0 / 0.
TPartBox PartBox(float AX, float AY, int AAreaWidth, int AAreaHeight, int AMinWidth, int AMinHeight) {
  TPartBox Box;
  Box.Width = AAreaWidth;
  Box.Height = AAreaHeight;
  const double X = AX, Y = AY;
  if (X > Y) Box.Height = RoundHalfEven(Y / X * AAreaWidth);
  if (Y > X) Box.Width = RoundHalfEven(X / Y * AAreaHeight);
  // The minimum is applied after scaling and before centring, so a widened box is still centred.
  if (Box.Width < AMinWidth) {
    Box.Width = AMinWidth;
    Box.Narrow = true;
  }
  if (Box.Height < AMinHeight) {
    Box.Height = AMinHeight;
    Box.Flat = true;
  }
  Box.Left = (PartSchemeSize - Box.Width) / 2;
  Box.Top = (PartSchemeSize - Box.Height) / 2;
  return Box;
}

void DrawPartScheme(const TPartSchemeParams& APart, const TSchemeAssets& AAssets, TBitmap& APicture) {
  const int AreaWidth = AAssets.PatternX.Width(), AreaHeight = AAssets.PatternX.Height();
  const TPartBox Box = PartBox(APart.X, APart.Y, AreaWidth, AreaHeight, AAssets.Scrap[0].Width, AAssets.Scrap[0].Height);
  APicture.SetSize(PartSchemeSize, PartSchemeSize);
  // Later steps paint over earlier ones: the white ground comes first, and the break mark must
  // follow the texture and frame it interrupts.
  APicture.FillRect({0, 0, PartSchemeSize, PartSchemeSize}, ClWhite);
  DrawFramedPart(APart, AAssets, Box, APicture);
  DrawBreakMark(AAssets, Box, APicture);
  DrawLabels(APart, Box, AreaWidth, AreaHeight, APicture);
}

std::string PartSchemePng(const TPartSchemeParams& APart, const TSchemeAssets& AAssets) {
  try {
    TBitmap Picture;
    DrawPartScheme(APart, AAssets, Picture);
    return EncodePng(Picture, PartSchemeTransparentColor);
  } catch (...) {
    // Font, memory or encoder trouble: no picture, the caller answers "not found".
    return {};
  }
}
