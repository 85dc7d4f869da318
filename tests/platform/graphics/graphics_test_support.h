// Helpers of the picture tests: PNG chunks and pixel comparisons.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "platform/graphics/graphics_bitmap.h"
#include "platform/graphics/graphics_png.h"

struct TPngChunk {
  std::string Type;
  std::string Data;
};

// The chunks of a PNG file in order; empty when the signature is wrong or a chunk is cut off.
inline std::vector<TPngChunk> ReadPngChunks(const std::string& ABytes) {
  static const std::string Signature("\x89PNG\r\n\x1a\n", 8);
  std::vector<TPngChunk> Chunks;
  if (ABytes.compare(0, 8, Signature) != 0) return {};
  size_t Offset = 8;
  while (Offset + 12 <= ABytes.size()) {
    const auto Byte = [&](size_t I) { return static_cast<uint32_t>(static_cast<uint8_t>(ABytes[I])); };
    const uint32_t Length = Byte(Offset) << 24 | Byte(Offset + 1) << 16 | Byte(Offset + 2) << 8 | Byte(Offset + 3);
    if (Offset + 12 + Length > ABytes.size()) return {};
    Chunks.push_back({ABytes.substr(Offset + 4, 4), ABytes.substr(Offset + 8, Length)});
    Offset += 12 + Length;
  }
  return Chunks;
}

inline TBitmap DecodeToBitmap(const std::string& APng) {
  const auto Image = DecodePng(APng);
  return Image ? BitmapFromRgba(*Image) : TBitmap();
}

// Every pixel of the AWidth x AHeight area of APicture at (X, Y) equals the same pixel of
// AExpected at (AExpectedX, AExpectedY).
inline ::testing::AssertionResult SameArea(const TBitmap& APicture, int X, int Y, const TBitmap& AExpected,
                                           int AExpectedX, int AExpectedY, int AWidth, int AHeight) {
  for (int DY = 0; DY < AHeight; ++DY) {
    for (int DX = 0; DX < AWidth; ++DX) {
      const TRgb Got = APicture.Pixel(X + DX, Y + DY), Want = AExpected.Pixel(AExpectedX + DX, AExpectedY + DY);
      if (!(Got == Want)) {
        return ::testing::AssertionFailure() << "pixel (" << X + DX << ", " << Y + DY << ") is " << int(Got.R) << ","
                                             << int(Got.G) << "," << int(Got.B) << ", expected " << int(Want.R) << ","
                                             << int(Want.G) << "," << int(Want.B);
      }
    }
  }
  return ::testing::AssertionSuccess();
}

// The whole of ALabel stands in APicture with its top-left corner at (X, Y).
inline ::testing::AssertionResult LabelAt(const TBitmap& APicture, int X, int Y, const TBitmap& ALabel) {
  return SameArea(APicture, X, Y, ALabel, 0, 0, ALabel.Width(), ALabel.Height());
}
