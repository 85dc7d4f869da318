#include "app/status_panels.h"

#include <QFontMetrics>
#include <QLabel>

namespace {
// Room around a panel's text, as the panel's frame and padding need it.
constexpr int PanelPadding = 12;
}  // namespace

TStatusPanels::TStatusPanels(QWidget* AParent) : QStatusBar(AParent) { setSizeGripEnabled(false); }

void TStatusPanels::SetPanelText(const QString& AText, int AIndex) {
  while (PanelCount() < AIndex + 2) AppendPanel();
  QLabel* Label = FPanels[static_cast<size_t>(AIndex)];
  Label->setText(AText);
  FWidths[static_cast<size_t>(AIndex)] = AText.isEmpty() ? 0 : QFontMetrics(font()).horizontalAdvance(AText) + PanelPadding;
  ApplyWidth(AIndex);
}

QString TStatusPanels::PanelText(int AIndex) const {
  return AIndex >= 0 && AIndex < PanelCount() ? FPanels[static_cast<size_t>(AIndex)]->text() : QString();
}

// A bad index throws std::out_of_range here, unlike PanelText, which returns an empty text.
int TStatusPanels::PanelWidth(int AIndex) const { return FWidths.at(static_cast<size_t>(AIndex)); }

void TStatusPanels::AppendPanel() {
  // The bar is the label's parent and deletes it; FPanels only refers to it.
  auto* Label = new QLabel(this);
  Label->setAlignment(Qt::AlignCenter);
  Label->setFrameStyle(QFrame::Panel | QFrame::Sunken);
  FPanels.push_back(Label);
  FWidths.push_back(0);
  // Stretch makes only the last panel grow: every other one is held at its exact width.
  addWidget(Label, 1);
  // The label that was last until now must lose its unlimited maximum width, so the widths are
  // applied again.
  for (int I = 0; I < PanelCount(); ++I) ApplyWidth(I);
}

void TStatusPanels::ApplyWidth(int AIndex) {
  QLabel* Label = FPanels[static_cast<size_t>(AIndex)];
  const int Width = FWidths[static_cast<size_t>(AIndex)];
  Label->setMinimumWidth(Width);
  Label->setMaximumWidth(AIndex == PanelCount() - 1 ? QWIDGETSIZE_MAX : Width);
}
