// The main window's status bar: panels of text built at run time, each as wide as its
// text, with an empty filler as the last panel reaching the right edge.
#pragma once

#include <QStatusBar>
#include <vector>

class QLabel;

class TStatusPanels : public QStatusBar {
  Q_OBJECT

 public:
  explicit TStatusPanels(QWidget* AParent = nullptr);

  // Writes the panel at AIndex, centred, and sizes it to its text (width 0 for the empty
  // text). Panels up to AIndex + 1 are created first, so the last one stays an empty
  // filler; panels are never removed.
  void SetPanelText(const QString& AText, int AIndex);

  int PanelCount() const { return static_cast<int>(FPanels.size()); }
  // The empty text for a panel that does not exist.
  QString PanelText(int AIndex) const;
  // The width given to the panel; the last one is at least that wide and fills the rest.
  int PanelWidth(int AIndex) const;
  QLabel* Panel(int AIndex) const { return FPanels.at(static_cast<size_t>(AIndex)); }

 private:
  void AppendPanel();
  void ApplyWidth(int AIndex);

  std::vector<QLabel*> FPanels;
  std::vector<int> FWidths;
};
