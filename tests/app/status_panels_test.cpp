/*
 * Checks the status bar as a real Qt widget: the same panel rules as the plain list, with widths
 * measured in the bar's own font, and then the layout inside a shown window.
 */
#include "app/status_panels.h"

#include <gtest/gtest.h>

#include <QFontMetrics>
#include <QLabel>
#include <QVBoxLayout>
#include <QWidget>

#include "shell_test_support.h"

using namespace std::chrono_literals;

namespace {
// The expected width is measured rather than written down, because it depends on the font of the
// computer running the test; 12 is the padding.
int TextWidth(const QWidget& ABar, const QString& AText) { return QFontMetrics(ABar.font()).horizontalAdvance(AText) + 12; }
}  // namespace

TEST(StatusPanels, WritingIndexTwoIntoAnEmptyBarCreatesFourPanels) {
  TStatusPanels Bar;
  ASSERT_EQ(Bar.PanelCount(), 0);
  Bar.SetPanelText("Server spuštěn", 2);
  ASSERT_EQ(Bar.PanelCount(), 4);
  EXPECT_EQ(Bar.PanelText(2), "Server spuštěn");
  EXPECT_EQ(Bar.PanelWidth(2), TextWidth(Bar, "Server spuštěn"));
  for (const int Index : {0, 1, 3}) {
    SCOPED_TRACE(Index);
    EXPECT_EQ(Bar.PanelText(Index), "");
    EXPECT_EQ(Bar.PanelWidth(Index), 0);
  }
  EXPECT_TRUE(Bar.Panel(2)->alignment() & Qt::AlignHCenter);
}

TEST(StatusPanels, PanelsAreNeverRemovedAndEmptyTextTakesNoWidth) {
  TStatusPanels Bar;
  Bar.SetPanelText("1.0.0.1002", 0);
  Bar.SetPanelText("http://host:3000", 1);
  ASSERT_EQ(Bar.PanelCount(), 3);
  EXPECT_EQ(Bar.PanelWidth(0), TextWidth(Bar, "1.0.0.1002"));
  Bar.SetPanelText("", 1);
  Bar.SetPanelText("zero", 0);
  EXPECT_EQ(Bar.PanelCount(), 3);
  EXPECT_EQ(Bar.PanelWidth(1), 0);
  EXPECT_EQ(Bar.PanelText(1), "");
  EXPECT_EQ(Bar.PanelWidth(0), TextWidth(Bar, "zero"));
  EXPECT_EQ(Bar.PanelText(7), "") << "a panel that does not exist reads as empty";
}

TEST(StatusPanels, TextPanelsKeepTheirWidthAndTheFillerReachesTheRightEdge) {
  QWidget Window;
  Window.resize(428, 60);
  // The window owns the bar and the layout, so neither is deleted here.
  auto* Bar = new TStatusPanels(&Window);
  auto* Layout = new QVBoxLayout(&Window);
  Layout->setContentsMargins(0, 0, 0, 0);
  // The stretch takes the spare height and pushes the bar to the bottom.
  Layout->addStretch();
  Layout->addWidget(Bar);
  Bar->SetPanelText("1.0.0.1002", 0);
  Bar->SetPanelText("http://127.0.0.1:3000", 1);
  Bar->SetPanelText("Server spuštěn", 2);
  Window.show();
  // Sizes are only final once the window is shown and its events are handled.
  ProcessEventsFor(50ms);

  for (int Index = 0; Index < 3; ++Index) {
    SCOPED_TRACE(Index);
    // The width asked for and the width the layout really gave must agree.
    EXPECT_EQ(Bar->Panel(Index)->width(), Bar->PanelWidth(Index));
  }
  const QLabel* Filler = Bar->Panel(3);
  EXPECT_GT(Filler->width(), 0);
  // Up to 6 pixels are allowed for the bar's frame and margins.
  EXPECT_GE(Filler->geometry().right(), Bar->width() - 6) << "the filler ends at the bar's right edge";
  EXPECT_GT(Filler->geometry().left(), Bar->Panel(2)->geometry().right());
}
