// The texts and widths of the status bar's panels. The bar shows them; the rules of how
// they grow live here once, for every window toolkit.
#pragma once

#include <string>
#include <vector>

struct TStatusPanel {
  std::string Text;
  int Width = 0;  // pixels; the last panel reaches the bar's right edge whatever its width
};

class TStatusPanelList {
 public:
  // Room around a panel's text, as the panel's frame and padding need it.
  static constexpr int PanelPadding = 12;

  // Writes the panel at AIndex, which the bar shows centred, and sizes it: ATextWidth (the
  // text measured in the bar's font) plus the padding, or 0 for the empty text. Panels up
  // to AIndex + 1 are created first, so the last one stays an empty filler; panels are
  // never removed.
  void Write(const std::string& AText, int AIndex, int ATextWidth);

  const std::vector<TStatusPanel>& Panels() const { return FPanels; }
  int Count() const { return static_cast<int>(FPanels.size()); }
  // The empty text for a panel that does not exist.
  std::string Text(int AIndex) const;

 private:
  std::vector<TStatusPanel> FPanels;
};
