/*
 * Grows the panel list on demand and turns a measured text width into a panel width; a negative
 * index writes nothing and reads as empty.
 */
#include "app/shell/status_panel_list.h"

void TStatusPanelList::Write(const std::string& AText, int AIndex, int ATextWidth) {
  if (AIndex < 0) return;
  while (Count() < AIndex + 2) FPanels.emplace_back();
  TStatusPanel& Panel = FPanels[static_cast<size_t>(AIndex)];
  Panel.Text = AText;
  Panel.Width = AText.empty() ? 0 : ATextWidth + PanelPadding;
}

std::string TStatusPanelList::Text(int AIndex) const {
  return AIndex >= 0 && AIndex < Count() ? FPanels[static_cast<size_t>(AIndex)].Text : std::string();
}
