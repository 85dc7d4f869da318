/*
 * Checks how the status bar lays out the panels it is given. Text widths are measured in the bar's
 * own font, stored in a panel list and handed to the bar, which is then asked for texts, widths
 * and label geometry. The second test shows a real window and runs events first, because the
 * layout has to be applied before the geometry means anything.
 */
#include "app/qt/status_panels_qt.h"

#include <gtest/gtest.h>

#include <QFontMetrics>
#include <QLabel>
#include <QVBoxLayout>
#include <QWidget>

#include "app/shell/status_panel_list.h"
#include "shell_test_support.h"

using namespace std::chrono_literals;

TEST(StatusPanels, ShowsEachPanelCentredAtItsWidthMeasuredInTheBarsFont) {
  TStatusPanels Bar;
  EXPECT_EQ(Bar.MeasureText("Server spuštěn"), QFontMetrics(Bar.font()).horizontalAdvance("Server spuštěn"));
  TStatusPanelList Panels;
  Panels.Write("Server spuštěn", 2, Bar.MeasureText("Server spuštěn"));
  Bar.Show(Panels);
  ASSERT_EQ(Bar.PanelCount(), 4);
  EXPECT_EQ(Bar.PanelText(2), "Server spuštěn");
  // The bar adds 12 pixels to the measured width it was given.
  EXPECT_EQ(Bar.PanelWidth(2), Bar.MeasureText("Server spuštěn") + 12);
  EXPECT_TRUE(Bar.Panel(2)->alignment() & Qt::AlignHCenter);
  EXPECT_EQ(Bar.PanelText(7), "") << "a panel that does not exist reads as empty";
}

TEST(StatusPanels, TextPanelsKeepTheirWidthAndTheFillerReachesTheRightEdge) {
  QWidget Window;
  Window.resize(428, 60);
  auto* Bar = new TStatusPanels(&Window);
  auto* Layout = new QVBoxLayout(&Window);
  Layout->setContentsMargins(0, 0, 0, 0);
  Layout->addStretch();
  Layout->addWidget(Bar);
  TStatusPanelList Panels;
  for (const auto& [Text, Index] : {std::pair{"1.0.0.1002", 0}, {"http://127.0.0.1:3000", 1}, {"Server spuštěn", 2}}) {
    Panels.Write(Text, Index, Bar->MeasureText(Text));
    Bar->Show(Panels);
  }
  Window.show();
  ProcessEventsFor(50ms);

  for (int Index = 0; Index < 3; ++Index) {
    SCOPED_TRACE(Index);
    EXPECT_EQ(Bar->Panel(Index)->width(), Bar->PanelWidth(Index));
  }
  const QLabel* Filler = Bar->Panel(3);
  EXPECT_GT(Filler->width(), 0);
  // right() is the last pixel inside the label: in a bar 428 wide that pixel would be 427, and 422
  // is still accepted.
  EXPECT_GE(Filler->geometry().right(), Bar->width() - 6) << "the filler ends at the bar's right edge";
  EXPECT_GT(Filler->geometry().left(), Bar->Panel(2)->geometry().right());
}
