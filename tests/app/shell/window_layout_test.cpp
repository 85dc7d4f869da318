/*
 * Checks the window's fixed geometry as plain numbers, with no window opened: where the labels
 * dock for a given count and height of text lines, and that the controls share the client area
 * without covering one another.
 */
#include "app/shell/window_layout.h"

#include <gtest/gtest.h>

#include <utility>
#include <vector>

namespace {

namespace Layout = WindowLayout;

// The comparisons are strict, so rectangles that only touch do not overlap: the data folder's
// label ends at 104 and the reason may begin at 104.
bool Overlap(const TLayoutRect& A, const TLayoutRect& B) {
  return A.Left < B.Left + B.Width && B.Left < A.Left + A.Width && A.Top < B.Bottom() && B.Top < A.Bottom();
}

}  // namespace

// Three lines of 16 pixels, as the window's 13-pixel font gives them.
TEST(WindowLayout, LabelsDockToTheTopWithTheirMarginsAndTheReasonFillsTheRoomToTheButtons) {
  // Each top is the bottom above plus a margin of 5: 5 + 25 + 5 = 35, then 35 + 3 * 16 + 5 = 88.
  const Layout::TLabelRects Rects = Layout::DockedLabels(3, 16);
  EXPECT_EQ(Rects.ProgramName.Top, 5);
  EXPECT_EQ(Rects.ProgramName.Height, 25);
  EXPECT_EQ(Rects.ProgramInfo.Top, 35);
  EXPECT_EQ(Rects.ProgramInfo.Height, 48);
  EXPECT_EQ(Rects.XMLDataDir.Top, 88);
  EXPECT_EQ(Rects.XMLDataDir.Height, 16);
  for (const TLayoutRect& Label : {Rects.ProgramName, Rects.ProgramInfo, Rects.XMLDataDir, Rects.StartError}) {
    EXPECT_EQ(Label.Left, 5);
    EXPECT_EQ(Label.Width, 418);
  }
  EXPECT_EQ(Rects.StartError.Top, Rects.XMLDataDir.Bottom());
  EXPECT_EQ(Rects.StartError.Bottom(), Layout::SBStart.Top);
}

TEST(WindowLayout, AProgramInfoTooTallForTheRoomLeavesTheReasonNoHeightRatherThanANegativeOne) {
  // Eight lines take 128 pixels, so the data folder's label ends at 35 + 128 + 5 + 16 = 184 and no
  // room is left above the buttons.
  EXPECT_EQ(Layout::DockedLabels(8, 16).StartError.Height, 0);
}

// With the labels of a normal start, every control lies inside the client area and none
// covers another.
TEST(WindowLayout, ControlsLieInsideTheClientAreaWithoutOverlapping) {
  const Layout::TLabelRects Labels = Layout::DockedLabels(3, 16);
  const std::vector<std::pair<const char*, TLayoutRect>> Controls = {
      {"LabelProgramName", Labels.ProgramName}, {"LabelProgramInfo", Labels.ProgramInfo},
      {"LabelXMLDataDir", Labels.XMLDataDir},   {"LabelStartError", Labels.StartError},
      {"SBStart", Layout::SBStart},             {"SBStop", Layout::SBStop},
      {"SBHide", Layout::SBHide},               {"SBQuit", Layout::SBQuit},
      {"CBAutoRun", Layout::CBAutoRun},         {"StatusBar", Layout::StatusBar}};
  for (size_t I = 0; I < Controls.size(); ++I) {
    const auto& [Name, Rect] = Controls[I];
    SCOPED_TRACE(Name);
    EXPECT_GE(Rect.Left, 0);
    EXPECT_GE(Rect.Top, 0);
    EXPECT_LE(Rect.Left + Rect.Width, Layout::ClientWidth);
    EXPECT_LE(Rect.Bottom(), Layout::ClientHeight);
    // Starts behind I, so each pair is compared once and no control with itself.
    for (size_t J = I + 1; J < Controls.size(); ++J)
      EXPECT_FALSE(Overlap(Rect, Controls[J].second)) << "overlaps " << Controls[J].first;
  }
  EXPECT_EQ(Layout::StatusBar.Bottom(), Layout::ClientHeight) << "docked to the bottom";
}
