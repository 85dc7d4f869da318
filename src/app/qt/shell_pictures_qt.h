// The desktop program's pictures, decoded from the PNG files compiled into the executable.
#pragma once

#include <QIcon>

// A button glyph strip of two 24 x 24 images side by side: the normal look, then the
// disabled look. White is transparent.
QIcon GlyphStripIcon(const char* AFileName);
// One 24 x 24 glyph; the toolkit derives its disabled look. White is transparent.
QIcon GlyphIcon(const char* AFileName);
// The tray picture: 0 while the server is stopped, 1 while it runs.
QIcon TrayPicture(int AIndex);
QIcon ProgramIcon();
