/*
 * Checks the status bar's panel list without a window: the caller passes the measured width, the
 * list adds 12 of padding to a text that is not empty and keeps an empty panel behind the last one
 * written.
 */
#include "app/shell/status_panel_list.h"

#include <gtest/gtest.h>

TEST(StatusPanelList, WritingIndexTwoIntoAnEmptyBarCreatesFourPanels) {
  TStatusPanelList Panels;
  ASSERT_EQ(Panels.Count(), 0);
  Panels.Write("Server spuštěn", 2, 90);
  // Index 2 needs panels 0 to 2, and the filler makes four.
  ASSERT_EQ(Panels.Count(), 4);
  EXPECT_EQ(Panels.Text(2), "Server spuštěn");
  EXPECT_EQ(Panels.Panels()[2].Width, 90 + 12);
  for (const int Index : {0, 1, 3}) {
    SCOPED_TRACE(Index);
    EXPECT_EQ(Panels.Text(Index), "");
    EXPECT_EQ(Panels.Panels()[static_cast<size_t>(Index)].Width, 0);
  }
}

TEST(StatusPanelList, PanelsAreNeverRemovedAndEmptyTextTakesNoWidth) {
  TStatusPanelList Panels;
  Panels.Write("1.0.0.1002", 0, 60);
  Panels.Write("http://host:3000", 1, 100);
  ASSERT_EQ(Panels.Count(), 3);
  EXPECT_EQ(Panels.Panels()[0].Width, 72);
  Panels.Write("", 1, 55);
  Panels.Write("zero", 0, 20);
  EXPECT_EQ(Panels.Count(), 3);
  EXPECT_EQ(Panels.Panels()[1].Width, 0) << "the empty text takes no width, whatever was measured";
  EXPECT_EQ(Panels.Text(1), "");
  // 20 + 12: a shorter text narrows the panel from 72.
  EXPECT_EQ(Panels.Panels()[0].Width, 32);
  EXPECT_EQ(Panels.Text(7), "") << "a panel that does not exist reads as empty";
  EXPECT_EQ(Panels.Text(-1), "");
  Panels.Write("negative", -1, 10);
  EXPECT_EQ(Panels.Count(), 3) << "a negative index writes nothing";
}
