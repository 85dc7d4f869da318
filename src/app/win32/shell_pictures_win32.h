// The desktop program's pictures on Windows, decoded from the PNG files compiled into the
// executable (WIC), as icons with an alpha channel.
#pragma once

#include <windows.h>

// The square image at ALeft of the strip AFileName (side = the strip's height). With
// AWhiteTransparent, white pixels become transparent, as for the button glyphs. Null when
// the picture cannot be read. The caller destroys the icon.
HICON EmbeddedIcon(const char* AFileName, int ALeft, bool AWhiteTransparent);
