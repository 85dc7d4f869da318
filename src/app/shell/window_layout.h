// The main window's layout, in client pixels at 96 DPI: one table that every window toolkit
// reads, so the Qt window and the Win32 window cannot drift apart.
#pragma once

struct TLayoutRect {
  int Left = 0, Top = 0, Width = 0, Height = 0;
  constexpr int Bottom() const { return Top + Height; }
};

namespace WindowLayout {

constexpr int ClientWidth = 428;
constexpr int ClientHeight = 313;

// Character heights in pixels: the window's font (Tahoma), the program name (bold), and the
// reason of a failed start.
constexpr int FontHeight = 13;
constexpr int ProgramNameFontHeight = 21;
constexpr int StartErrorFontHeight = 11;

// The speed buttons: a glyph above the caption.
constexpr TLayoutRect SBStart{136, 128, 80, 60};
constexpr TLayoutRect SBStop{216, 128, 80, 60};
constexpr TLayoutRect SBHide{136, 188, 80, 60};
constexpr TLayoutRect SBQuit{216, 188, 80, 60};
constexpr int GlyphSize = 24;

constexpr TLayoutRect CBAutoRun{20, 264, 381, 17};

// Docked to the bottom, full width.
constexpr int StatusBarHeight = 21;
constexpr TLayoutRect StatusBar{0, ClientHeight - StatusBarHeight, ClientWidth, StatusBarHeight};

// The labels docked to the top, one below the other, each with these margins (none at the
// bottom).
constexpr int LabelMargin = 5;
constexpr int ProgramNameHeight = 25;
constexpr int XMLDataDirHeight = 16;

struct TLabelRects {
  TLayoutRect ProgramName, ProgramInfo, XMLDataDir;
  // Why the server could not start: the room between the data folder's label and the speed
  // buttons.
  TLayoutRect StartError;
};

// The labels for a program info label of AInfoLines lines, each ALineHeight pixels high (in
// the window's font): that label grows to fit its lines.
constexpr TLabelRects DockedLabels(int AInfoLines, int ALineHeight) {
  const int Width = ClientWidth - 2 * LabelMargin;
  TLabelRects Rects;
  Rects.ProgramName = {LabelMargin, LabelMargin, Width, ProgramNameHeight};
  Rects.ProgramInfo = {LabelMargin, Rects.ProgramName.Bottom() + LabelMargin, Width, AInfoLines * ALineHeight};
  Rects.XMLDataDir = {LabelMargin, Rects.ProgramInfo.Bottom() + LabelMargin, Width, XMLDataDirHeight};
  const int ErrorTop = Rects.XMLDataDir.Bottom();
  Rects.StartError = {LabelMargin, ErrorTop, Width, SBStart.Top > ErrorTop ? SBStart.Top - ErrorTop : 0};
  return Rects;
}

}  // namespace WindowLayout
