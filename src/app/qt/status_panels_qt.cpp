#include "app/qt/status_panels_qt.h"

#include <QFontMetrics>
#include <QLabel>

#include "app/shell/status_panel_list.h"

TStatusPanels::TStatusPanels(QWidget* AParent) : QStatusBar(AParent) { setSizeGripEnabled(false); }

int TStatusPanels::MeasureText(const std::string& AText) const {
  return QFontMetrics(font()).horizontalAdvance(QString::fromStdString(AText));
}

void TStatusPanels::Show(const TStatusPanelList& APanels) {
  while (PanelCount() < APanels.Count()) AppendPanel();
  for (int I = 0; I < APanels.Count(); ++I) {
    const TStatusPanel& Panel = APanels.Panels()[static_cast<size_t>(I)];
    FPanels[static_cast<size_t>(I)]->setText(QString::fromStdString(Panel.Text));
    FWidths[static_cast<size_t>(I)] = Panel.Width;
    ApplyWidth(I);
  }
}

QString TStatusPanels::PanelText(int AIndex) const {
  return AIndex >= 0 && AIndex < PanelCount() ? FPanels[static_cast<size_t>(AIndex)]->text() : QString();
}

int TStatusPanels::PanelWidth(int AIndex) const { return FWidths.at(static_cast<size_t>(AIndex)); }

void TStatusPanels::AppendPanel() {
  auto* Label = new QLabel(this);
  Label->setAlignment(Qt::AlignCenter);
  Label->setFrameStyle(QFrame::Panel | QFrame::Sunken);
  FPanels.push_back(Label);
  FWidths.push_back(0);
  // Stretch makes only the last panel grow: every other one is held at its exact width.
  addWidget(Label, 1);
  for (int I = 0; I < PanelCount(); ++I) ApplyWidth(I);
}

void TStatusPanels::ApplyWidth(int AIndex) {
  QLabel* Label = FPanels[static_cast<size_t>(AIndex)];
  const int Width = FWidths[static_cast<size_t>(AIndex)];
  Label->setMinimumWidth(Width);
  Label->setMaximumWidth(AIndex == PanelCount() - 1 ? QWIDGETSIZE_MAX : Width);
}
