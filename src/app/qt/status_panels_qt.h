// The main window's status bar: shows the panels of a TStatusPanelList, each at its exact
// width, with the last panel reaching the right edge.
#pragma once

#include <QStatusBar>
#include <string>
#include <vector>

class QLabel;
class TStatusPanelList;

class TStatusPanels : public QStatusBar {
  Q_OBJECT

 public:
  explicit TStatusPanels(QWidget* AParent = nullptr);

  // The pixel width of a text in the bar's font.
  int MeasureText(const std::string& AText) const;
  // Shows the panels: new ones are appended, texts are centred; panels are never removed.
  void Show(const TStatusPanelList& APanels);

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
