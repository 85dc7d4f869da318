// PNG files in memory, over libpng. Errors of the library come back as an empty result.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "platform/graphics/graphics_bitmap.h"

// 8-bit truecolour without alpha (colour type 2), not interlaced. With ATransparent, a
// tRNS chunk names that colour as the transparent one. Empty on failure.
std::string EncodePng(const TBitmap& ABitmap, std::optional<TRgb> ATransparent = std::nullopt);

// 8-bit RGBA (colour type 6), not interlaced. Empty on failure.
std::string EncodeRgbaPng(const TRgbaImage& AImage);

// Any PNG, converted to 8-bit RGBA (a tRNS colour becomes alpha 0). Empty on failure.
std::optional<TRgbaImage> DecodePng(std::string_view ABytes);
