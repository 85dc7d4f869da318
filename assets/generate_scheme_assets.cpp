// Draws the pictures of the part scheme: the three textures and the two break marks.
//   generate_scheme_assets <assets folder>
// Deterministic: the same program writes the same files.
#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <string>

#include "platform/graphics/graphics_bitmap.h"
#include "platform/graphics/graphics_png.h"

namespace {

constexpr int TextureSize = 300;
constexpr int ScrapSize = 32;
constexpr TRgb ReservedColor{128, 128, 0};  // the picture's transparent colour

// A number in [0, 1) that depends only on the lattice point and the seed.
double Hash(int X, int Y, uint32_t ASeed) {
  uint32_t H = static_cast<uint32_t>(X) * 0x8da6b343u ^ static_cast<uint32_t>(Y) * 0xd8163841u ^ ASeed * 0xcb1ab31fu;
  H ^= H >> 13;
  H *= 0x5bd1e995u;
  H ^= H >> 15;
  return (H & 0xffffff) / double(0x1000000);
}

double SmoothStep(double T) { return T * T * (3 - 2 * T); }

// Smooth value noise in [0, 1); APeriodX and APeriodY make it tile across the texture.
double ValueNoise(double X, double Y, uint32_t ASeed, int APeriodX = 1 << 20, int APeriodY = 1 << 20) {
  const int X0 = static_cast<int>(std::floor(X)), Y0 = static_cast<int>(std::floor(Y));
  const double Fx = SmoothStep(X - X0), Fy = SmoothStep(Y - Y0);
  auto Corner = [&](int Dx, int Dy) {
    return Hash(((X0 + Dx) % APeriodX + APeriodX) % APeriodX, ((Y0 + Dy) % APeriodY + APeriodY) % APeriodY, ASeed);
  };
  const double Top = Corner(0, 0) + (Corner(1, 0) - Corner(0, 0)) * Fx;
  const double Bottom = Corner(0, 1) + (Corner(1, 1) - Corner(0, 1)) * Fx;
  return Top + (Bottom - Top) * Fy;
}

// Four octaves of value noise, in [0, 1).
double Fractal(double X, double Y, uint32_t ASeed) {
  double Sum = 0, Amplitude = 0.5, Scale = 1, Norm = 0;
  for (int Octave = 0; Octave < 4; ++Octave) {
    Sum += Amplitude * ValueNoise(X * Scale, Y * Scale, ASeed + Octave);
    Norm += Amplitude;
    Amplitude *= 0.5;
    Scale *= 2;
  }
  return Sum / Norm;
}

uint8_t Channel(double V) { return static_cast<uint8_t>(std::clamp(std::lround(V), 0L, 255L)); }

TRgb Mix(TRgb A, TRgb B, double T) {
  return {Channel(A.R + (B.R - A.R) * T), Channel(A.G + (B.G - A.G) * T), Channel(A.B + (B.B - A.B) * T)};
}

// Shifts every channel so that the texture's average colour is ATarget.
void SetAverage(TBitmap& ABitmap, TRgb ATarget) {
  double Sum[3] = {0, 0, 0};
  for (int Y = 0; Y < ABitmap.Height(); ++Y) {
    for (int X = 0; X < ABitmap.Width(); ++X) {
      const TRgb P = ABitmap.Pixel(X, Y);
      Sum[0] += P.R, Sum[1] += P.G, Sum[2] += P.B;
    }
  }
  const double Count = double(ABitmap.Width()) * ABitmap.Height();
  const double Shift[3] = {ATarget.R - Sum[0] / Count, ATarget.G - Sum[1] / Count, ATarget.B - Sum[2] / Count};
  for (int Y = 0; Y < ABitmap.Height(); ++Y) {
    for (int X = 0; X < ABitmap.Width(); ++X) {
      const TRgb P = ABitmap.Pixel(X, Y);
      ABitmap.SetPixel(X, Y, {Channel(P.R + Shift[0]), Channel(P.G + Shift[1]), Channel(P.B + Shift[2])});
    }
  }
}

// Light veneer: growth rings bent by slow noise into long flames, broad lighter and darker
// zones across the grain, and fine pores stretched along X.
TBitmap DrawWood() {
  const TRgb Light{240, 200, 164}, Dark{186, 132, 90}, Pore{200, 150, 108};
  TBitmap Result(TextureSize, TextureSize);
  for (int Y = 0; Y < TextureSize; ++Y) {
    for (int X = 0; X < TextureSize; ++X) {
      const double Bent = Y + 46 * Fractal(X / 260.0, Y / 150.0, 11) + 5 * Fractal(X / 60.0, Y / 35.0, 23);
      const double Ring = Bent / (10 + 9 * Fractal(X / 400.0, Y / 90.0, 37));
      const double Phase = Ring - std::floor(Ring);
      // Late wood: a darker band at the end of every ring, sharp where the next ring starts.
      const double Late = std::pow(std::max(0.0, (Phase - 0.55) / 0.45), 2.2);
      const double Zone = Fractal(X / 320.0, Y / 45.0, 67);
      const double Pores = ValueNoise(X / 14.0, Y / 1.0, 53) * ValueNoise(X / 60.0, Y / 2.0, 59);
      TRgb Color = Mix(Light, Dark, 0.62 * Late + 0.35 * Zone);
      Color = Mix(Color, Pore, std::max(0.0, Pores - 0.35) * 1.2);
      const double Grain = (Hash(X / 3, Y, 71) - 0.5) * 5;
      Result.SetPixel(X, Y, {Channel(Color.R + Grain), Channel(Color.G + Grain), Channel(Color.B + Grain)});
    }
  }
  SetAverage(Result, {220, 176, 139});
  return Result;
}

// The veneer turned a quarter turn clockwise: pixel (x, y) is pixel (y, 299 - x) of AWood.
TBitmap TurnClockwise(const TBitmap& AWood) {
  TBitmap Result(AWood.Height(), AWood.Width());
  for (int Y = 0; Y < Result.Height(); ++Y) {
    for (int X = 0; X < Result.Width(); ++X) Result.SetPixel(X, Y, AWood.Pixel(Y, AWood.Height() - 1 - X));
  }
  return Result;
}

// Fine speckled stone: soft clouds, grain in every pixel, and small dark and light specks.
TBitmap DrawStone() {
  const TRgb Base{192, 171, 142}, Cloud{176, 154, 124}, DarkSpeck{118, 98, 76}, LightSpeck{236, 226, 206};
  TBitmap Result(TextureSize, TextureSize);
  for (int Y = 0; Y < TextureSize; ++Y) {
    for (int X = 0; X < TextureSize; ++X) {
      TRgb Color = Mix(Base, Cloud, Fractal(X / 50.0, Y / 50.0, 101));
      const double Grain = (Hash(X, Y, 103) - 0.5) * 22;
      Color = {Channel(Color.R + Grain), Channel(Color.G + Grain * 0.95), Channel(Color.B + Grain * 0.9)};
      const double Speck = Hash(X / 2, Y / 2, 107) * 0.5 + Hash(X, Y, 109) * 0.5;
      if (Speck > 0.91) Color = Mix(Color, DarkSpeck, 0.5 + (Speck - 0.91) * 5);
      if (Speck < 0.06) Color = Mix(Color, LightSpeck, 0.7);
      Result.SetPixel(X, Y, Color);
    }
  }
  SetAverage(Result, {190, 169, 140});
  return Result;
}

// A wavy band running steeply from the top edge, left of the middle, to the bottom edge,
// right of the middle: black outline around a white inside, transparent elsewhere.
// ATransposed mirrors it about the diagonal, so it runs shallowly from left to right.
TRgbaImage DrawBreakMark(bool ATransposed) {
  constexpr double HalfWidth = 5.5, Outline = 3.0;
  TRgbaImage Result{ScrapSize, ScrapSize, std::vector<uint8_t>(ScrapSize * ScrapSize * 4, 0)};
  for (int Along = 0; Along < ScrapSize; ++Along) {
    const double T = Along / double(ScrapSize - 1);
    const double Centre = 11.5 + 9 * T + 2.6 * std::sin(T * 2 * M_PI * 1.5);
    for (int Across = 0; Across < ScrapSize; ++Across) {
      const double Distance = std::abs(Across + 0.5 - Centre);
      if (Distance > HalfWidth) continue;
      const int X = ATransposed ? Along : Across, Y = ATransposed ? Across : Along;
      uint8_t* P = Result.Rgba.data() + (Y * ScrapSize + X) * 4;
      const uint8_t Value = Distance > HalfWidth - Outline ? 0 : 255;
      P[0] = P[1] = P[2] = Value;
      P[3] = 255;
    }
  }
  return Result;
}

bool Contains(const TBitmap& ABitmap, TRgb AColor) {
  for (int Y = 0; Y < ABitmap.Height(); ++Y) {
    for (int X = 0; X < ABitmap.Width(); ++X) {
      if (ABitmap.Pixel(X, Y) == AColor) return true;
    }
  }
  return false;
}

bool WriteFile(const std::string& APath, const std::string& ABytes) {
  if (ABytes.empty()) return false;
  std::ofstream File(APath, std::ios::binary | std::ios::trunc);
  File.write(ABytes.data(), static_cast<std::streamsize>(ABytes.size()));
  return static_cast<bool>(File);
}

bool WriteTexture(const std::string& AFolder, const char* AName, const TBitmap& ABitmap) {
  if (Contains(ABitmap, ReservedColor)) {
    std::fprintf(stderr, "%s holds the reserved colour 128,128,0\n", AName);
    return false;
  }
  return WriteFile(AFolder + "/" + AName, EncodePng(ABitmap));
}

}  // namespace

int main(int AArgc, char** AArgv) {
  if (AArgc != 2) {
    std::fprintf(stderr, "usage: %s <assets folder>\n", AArgv[0]);
    return 2;
  }
  const std::string Folder = AArgv[1];
  const TBitmap Wood = DrawWood();
  const bool Written = WriteTexture(Folder, "pattern_x.png", Wood) &&
                       WriteTexture(Folder, "pattern_y.png", TurnClockwise(Wood)) &&
                       WriteTexture(Folder, "pattern_n.png", DrawStone()) &&
                       WriteFile(Folder + "/scrap_0.png", EncodeRgbaPng(DrawBreakMark(false))) &&
                       WriteFile(Folder + "/scrap_1.png", EncodeRgbaPng(DrawBreakMark(true)));
  if (!Written) {
    std::fprintf(stderr, "cannot write the pictures into %s\n", Folder.c_str());
    return 1;
  }
  return 0;
}
