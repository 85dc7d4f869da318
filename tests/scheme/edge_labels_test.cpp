/*
 * Compares label bitmaps with text drawn directly through TTextBitmap in the same font, so
 * expectations follow the real glyphs and not stored pictures. EdgeWidth turns a piece of text
 * into a pixel limit, MakeEdgeLabel splits at that limit, and Reference with SameBitmap judges the
 * outcome. The rest covers the thickness label, the quarter turn for upright labels and the
 * character-wise string helpers.
 */
#include "scheme/edge_labels.h"

#include <gtest/gtest.h>

#include "platform/graphics/graphics_test_support.h"

namespace {

// Measured in the font that Reference uses for edge lines, so a limit such as EdgeWidth("ABS2") is
// exactly wide enough for that text whatever the font's metrics are.
int EdgeWidth(const std::string& AText) {
  TTextBitmap Bitmap;
  Bitmap.SetFont({true, 13});
  return Bitmap.TextExtent(AText).Width;
}

// AText drawn alone in the given font, cut to AMaxWidth: what a label holding it must look like.
TBitmap Reference(const std::string& AText, int APixelsPerEm, int AMaxWidth) {
  TTextBitmap Bitmap;
  Bitmap.SetFont({true, APixelsPerEm});
  const TTextExtent Extent = Bitmap.TextExtent(AText);
  // The font has to be set before measuring and the size before drawing. A text wider than
  // AMaxWidth loses its right end here, just as the label is expected to.
  Bitmap.SetSize(std::min(Extent.Width, AMaxWidth), Extent.Height);
  Bitmap.TextOut(0, 0, AText);
  return std::move(static_cast<TBitmap&>(Bitmap));
}

::testing::AssertionResult SameBitmap(const TBitmap& AGot, const TBitmap& AWant) {
  if (AGot.Width() != AWant.Width() || AGot.Height() != AWant.Height()) {
    return ::testing::AssertionFailure() << "size " << AGot.Width() << "x" << AGot.Height() << ", expected "
                                         << AWant.Width() << "x" << AWant.Height();
  }
  return LabelAt(AGot, 0, 0, AWant);
}

struct TSplitCase {
  const char* Name;
  std::string Text;
  int MaxWidth;
  std::string Line1;  // as drawn, before the cut at the maximum width
  std::string Line2;  // empty: there is no line 2
};

TEST(EdgeLabel, SplitsIntoTwoLinesMeasuredWithTheRealFont) {
  const TSplitCase Cases[] = {
      {"fits, blanks trimmed", "  ABS 2 \t", 300, "ABS 2", ""},
      {"two words", "ABS2 PVC1", EdgeWidth("ABS2"), "ABS2", "PVC1"},
      {"last space first", "AB CD EF", EdgeWidth("AB CD") + 1, "AB CD", "EF"},
      {"codes keep their separator", "A1;B2;C3", EdgeWidth("A1;B2;"), "A1;B2;", "C3"},
      {"spaces before semicolons", "AB;CD EF", EdgeWidth("AB;CD"), "AB;CD", "EF"},
      {"single long word", "ABCDEFGHIJKL", EdgeWidth("ABCD"), "ABCD", "EFGHIJKL"},
      {"whole characters", "ŽŠČŘŽŠČŘ", EdgeWidth("ŽŠČ"), "ŽŠČ", "ŘŽŠČŘ"},
      {"narrower than one character", "WIDE", 3, "W", "IDE"},
  };
  for (const TSplitCase& Case : Cases) {
    SCOPED_TRACE(Case.Name);
    TTextBitmap Label;
    EXPECT_TRUE(MakeEdgeLabel(Case.Text, &Label, Case.MaxWidth, 1));
    EXPECT_TRUE(SameBitmap(Label, Reference(Case.Line1, 13, Case.MaxWidth)));
    EXPECT_EQ(MakeEdgeLabel(Case.Text, &Label, Case.MaxWidth, 2), !Case.Line2.empty());
    if (Case.Line2.empty()) {
      EXPECT_TRUE(Label.Empty());
    } else {
      EXPECT_TRUE(SameBitmap(Label, Reference(Case.Line2, 13, Case.MaxWidth)));
    }
  }
}

TEST(EdgeLabel, NothingToDraw) {
  TTextBitmap Label;
  // The 5 x 5 size is set beforehand so that a label left untouched can be told from one that was
  // emptied.
  Label.SetSize(5, 5);
  EXPECT_FALSE(MakeEdgeLabel("", &Label, 300, 1));
  EXPECT_EQ(Label.Width(), 0);
  EXPECT_EQ(Label.Height(), 0);
  Label.SetSize(5, 5);
  EXPECT_FALSE(MakeEdgeLabel("", &Label, 300, 2));
  EXPECT_TRUE(Label.Empty());

  Label.SetSize(5, 5);
  EXPECT_FALSE(MakeEdgeLabel("ABS", &Label, 300, 3));
  EXPECT_EQ(Label.Width(), 5) << "an invalid line number leaves the bitmap";
  EXPECT_FALSE(MakeEdgeLabel("ABS", nullptr, 300, 1));
}

TEST(ThicknessLabel, OneLargerLineCutAtTheMaximumWidth) {
  TTextBitmap Label;
  ASSERT_TRUE(MakeThicknessLabel("0.45; 2", &Label, 300));
  EXPECT_TRUE(SameBitmap(Label, Reference("0.45; 2", 21, 300)));
  ASSERT_TRUE(MakeEdgeLabel("X", &Label, 300, 1));
  const int EdgeHeight = Label.Height();

  ASSERT_TRUE(MakeThicknessLabel("2 mm PVC 2 mm PVC", &Label, 40));
  EXPECT_TRUE(SameBitmap(Label, Reference("2 mm PVC 2 mm PVC", 21, 40)));

  // Unlike an edge label, an empty thickness text succeeds: the width is 0 but the height is still
  // that of the larger font, above EdgeHeight.
  ASSERT_TRUE(MakeThicknessLabel("", &Label, 300));
  EXPECT_EQ(Label.Width(), 0);
  EXPECT_GT(Label.Height(), EdgeHeight);
  EXPECT_FALSE(MakeThicknessLabel("2", nullptr, 300));
}

TEST(RotateBitmap90, TurnsCounterClockwise) {
  // Source, 3 x 2:  a b c
  //                 d e f
  const TRgb A{1, 0, 0}, B{2, 0, 0}, C{3, 0, 0}, D{4, 0, 0}, E{5, 0, 0}, F{6, 0, 0};
  TBitmap Bitmap(3, 2);
  const TRgb Source[2][3] = {{A, B, C}, {D, E, F}};
  for (int Y = 0; Y < 2; ++Y) {
    for (int X = 0; X < 3; ++X) Bitmap.SetPixel(X, Y, Source[Y][X]);
  }
  // A pixel at (X, Y) moves to (Y, 2 - X) in this 3-wide source: C at (2, 0) lands on (0, 0) and A
  // at (0, 0) on (0, 2).
  ASSERT_TRUE(RotateBitmap90(&Bitmap));
  ASSERT_EQ(Bitmap.Width(), 2);
  ASSERT_EQ(Bitmap.Height(), 3);
  // Turned, 2 x 3:  c f
  //                 b e
  //                 a d
  const TRgb Turned[3][2] = {{C, F}, {B, E}, {A, D}};
  for (int Y = 0; Y < 3; ++Y) {
    for (int X = 0; X < 2; ++X) EXPECT_EQ(Bitmap.Pixel(X, Y), Turned[Y][X]) << X << "," << Y;
  }
}

TEST(RotateBitmap90, EmptyAndMissingBitmaps) {
  TBitmap Empty;
  EXPECT_TRUE(RotateBitmap90(&Empty));
  EXPECT_TRUE(Empty.Empty());
  // Without pixels there is nothing to turn, and the sides are not swapped either: 0 x 7 stays 7
  // high.
  TBitmap ZeroWide(0, 7);
  EXPECT_TRUE(RotateBitmap90(&ZeroWide));
  EXPECT_EQ(ZeroWide.Height(), 7);
  EXPECT_FALSE(RotateBitmap90(nullptr));
}

TEST(RotateBitmap90, TurnsATextLabel) {
  TTextBitmap Label;
  ASSERT_TRUE(MakeThicknessLabel("2", &Label, 300));
  const TBitmap Upright = Label;
  ASSERT_TRUE(RotateBitmap90(&Label));
  EXPECT_EQ(Label.Width(), Upright.Height());
  EXPECT_EQ(Label.Height(), Upright.Width());
}

TEST(TextHelpers, LastPosAndReverseCountWholeCharacters) {
  struct TCase {
    const char* Sought;
    const char* Text;
    int Position;
  };
  // Positions count characters from 1, and 0 means not found, also for an empty sought text.
  // Matches may overlap, so "aa" in "aaa" is at 2; the last "ž;" in "ž;ž;" is at 3, although ž
  // takes more than one byte in UTF-8.
  const TCase Cases[] = {
      {" ", "a b c", 4}, {"aa", "aaa", 2}, {";", "abc", 0},  {"", "abc", 0},
      {"x", "", 0},      {"b", "ábcb", 4}, {"ž;", "ž;ž;", 3}, {"abc", "abc", 1},
  };
  for (const TCase& Case : Cases) {
    EXPECT_EQ(LastPos(Case.Sought, Case.Text), Case.Position) << "\"" << Case.Sought << "\" in \"" << Case.Text << "\"";
  }
  EXPECT_EQ(ReverseText("ažc€"), "€cža");
  EXPECT_EQ(ReverseText(""), "");
}

}  // namespace
