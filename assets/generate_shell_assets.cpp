// Draws the desktop program's pictures: the four button glyph strips, the two tray
// pictures and the program icon. Run by hand; its output under assets/ is committed:
//   generate_shell_assets assets/
// The glyphs are opaque RGB on white (white is their transparent colour when loaded), so
// they are drawn without smoothing: a half-white edge pixel would show as a pale fringe.
// The tray pictures carry a real alpha channel and are smoothed; the program icon keeps
// to the sixteen classic colours and a transparency mask.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "platform/graphics/graphics_bitmap.h"
#include "platform/graphics/graphics_png.h"

namespace {

struct TColour {
  uint8_t R = 0, G = 0, B = 0, A = 255;
};

constexpr TColour White{255, 255, 255};
constexpr TColour Transparent{0, 0, 0, 0};

struct TPoint {
  double X, Y;
};

// An RGBA picture with "over" compositing. Shapes are sampled 4 x 4 times per pixel; a
// crisp canvas paints a pixel fully when at least half of its samples are inside.
class TCanvas {
 public:
  TCanvas(int AWidth, int AHeight, TColour ABackground, bool ASmooth)
      : Width(AWidth), Height(AHeight), FSmooth(ASmooth), FPixels(size_t(AWidth) * AHeight, ABackground) {}

  const int Width, Height;

  TColour At(int X, int Y) const { return FPixels[size_t(Y) * Width + X]; }

  template <typename TInside>
  void Paint(TInside AInside, TColour AColour) {
    for (int Y = 0; Y < Height; ++Y) {
      for (int X = 0; X < Width; ++X) {
        int Hits = 0;
        for (int Sy = 0; Sy < 4; ++Sy)
          for (int Sx = 0; Sx < 4; ++Sx) Hits += AInside(X + (Sx + 0.5) / 4, Y + (Sy + 0.5) / 4) ? 1 : 0;
        double Coverage = Hits / 16.0;
        if (!FSmooth) Coverage = Hits >= 8 ? 1.0 : 0.0;
        if (Coverage > 0) Blend(X, Y, AColour, Coverage);
      }
    }
  }

  void FillRect(double ALeft, double ATop, double ARight, double ABottom, TColour AColour) {
    Paint([=](double X, double Y) { return X >= ALeft && X < ARight && Y >= ATop && Y < ABottom; }, AColour);
  }

  // A rectangle outline of the given line width, inside the rectangle.
  void FrameRect(double ALeft, double ATop, double ARight, double ABottom, double AWidth, TColour AColour) {
    FillRect(ALeft, ATop, ARight, ATop + AWidth, AColour);
    FillRect(ALeft, ABottom - AWidth, ARight, ABottom, AColour);
    FillRect(ALeft, ATop, ALeft + AWidth, ABottom, AColour);
    FillRect(ARight - AWidth, ATop, ARight, ABottom, AColour);
  }

  void FillDisc(double ACx, double ACy, double ARadius, TColour AColour) {
    Paint([=](double X, double Y) { return std::hypot(X - ACx, Y - ACy) <= ARadius; }, AColour);
  }

  // A convex polygon given clockwise in screen coordinates.
  void FillPolygon(const std::vector<TPoint>& APoints, TColour AColour) {
    Paint(
        [&](double X, double Y) {
          for (size_t I = 0; I < APoints.size(); ++I) {
            const TPoint A = APoints[I], B = APoints[(I + 1) % APoints.size()];
            if ((B.X - A.X) * (Y - A.Y) - (B.Y - A.Y) * (X - A.X) < 0) return false;
          }
          return true;
        },
        AColour);
  }

  // A straight stroke with square ends.
  void Stroke(TPoint AFrom, TPoint ATo, double AWidth, TColour AColour) {
    const double Dx = ATo.X - AFrom.X, Dy = ATo.Y - AFrom.Y;
    const double Length = std::hypot(Dx, Dy);
    const double Nx = -Dy / Length * AWidth / 2, Ny = Dx / Length * AWidth / 2;
    FillPolygon({{AFrom.X - Nx, AFrom.Y - Ny}, {ATo.X - Nx, ATo.Y - Ny}, {ATo.X + Nx, ATo.Y + Ny}, {AFrom.X + Nx, AFrom.Y + Ny}},
                AColour);
  }

  // Copies AOther into this canvas with its top left corner at (ALeft, 0).
  void Place(const TCanvas& AOther, int ALeft) {
    for (int Y = 0; Y < AOther.Height; ++Y)
      for (int X = 0; X < AOther.Width; ++X) FPixels[size_t(Y) * Width + ALeft + X] = AOther.At(X, Y);
  }

 private:
  void Blend(int X, int Y, TColour AColour, double ACoverage) {
    TColour& Target = FPixels[size_t(Y) * Width + X];
    const double SourceAlpha = AColour.A / 255.0 * ACoverage;
    const double TargetAlpha = Target.A / 255.0;
    const double OutAlpha = SourceAlpha + TargetAlpha * (1 - SourceAlpha);
    auto Mix = [&](uint8_t S, uint8_t T) {
      return uint8_t(std::lround((S * SourceAlpha + T * TargetAlpha * (1 - SourceAlpha)) / OutAlpha));
    };
    Target = {Mix(AColour.R, Target.R), Mix(AColour.G, Target.G), Mix(AColour.B, Target.B), uint8_t(std::lround(OutAlpha * 255))};
  }

  bool FSmooth;
  std::vector<TColour> FPixels;
};

// ---- PNG output -------------------------------------------------------------------------

bool WriteFile(const std::string& APath, const std::string& ABytes) {
  std::ofstream File(APath, std::ios::binary | std::ios::trunc);
  File.write(ABytes.data(), std::streamsize(ABytes.size()));
  const bool Written = !ABytes.empty() && File.flush().good();
  if (!Written) std::fprintf(stderr, "cannot write %s\n", APath.c_str());
  return Written;
}

bool SaveRgb(const TCanvas& ACanvas, const std::string& APath) {
  TBitmap Bitmap(ACanvas.Width, ACanvas.Height);
  for (int Y = 0; Y < ACanvas.Height; ++Y)
    for (int X = 0; X < ACanvas.Width; ++X) {
      const TColour C = ACanvas.At(X, Y);
      Bitmap.SetPixel(X, Y, {C.R, C.G, C.B});
    }
  return WriteFile(APath, EncodePng(Bitmap));
}

// AConvert, when given, turns each pixel into the one written.
bool SaveRgba(const TCanvas& ACanvas, const std::string& APath, TColour (*AConvert)(TColour) = nullptr) {
  TRgbaImage Image{ACanvas.Width, ACanvas.Height, {}};
  for (int Y = 0; Y < ACanvas.Height; ++Y)
    for (int X = 0; X < ACanvas.Width; ++X) {
      const TColour C = AConvert ? AConvert(ACanvas.At(X, Y)) : ACanvas.At(X, Y);
      Image.Rgba.insert(Image.Rgba.end(), {C.R, C.G, C.B, C.A});
    }
  return WriteFile(APath, EncodeRgbaPng(Image));
}

// The sixteen classic colours.
const std::vector<TColour> ClassicColours = {
    {0, 0, 0},     {128, 0, 0},   {0, 128, 0},   {128, 128, 0},   {0, 0, 128},   {128, 0, 128}, {0, 128, 128}, {192, 192, 192},
    {128, 128, 128}, {255, 0, 0}, {0, 255, 0},   {255, 255, 0},   {0, 0, 255},   {255, 0, 255}, {0, 255, 255}, {255, 255, 255}};

TColour NearestClassicColour(TColour AColour) {
  TColour Best = ClassicColours.front();
  int BestDistance = 1 << 30;
  for (const TColour& C : ClassicColours) {
    const int Distance = (C.R - AColour.R) * (C.R - AColour.R) + (C.G - AColour.G) * (C.G - AColour.G) +
                         (C.B - AColour.B) * (C.B - AColour.B);
    if (Distance < BestDistance) BestDistance = Distance, Best = C;
  }
  return Best;
}

// Sixteen colours and a transparency mask: every pixel is one of the classic colours,
// fully opaque, or fully transparent.
bool SaveClassicColours(const TCanvas& ACanvas, const std::string& APath) {
  return SaveRgba(ACanvas, APath, [](TColour AColour) { return AColour.A < 128 ? Transparent : NearestClassicColour(AColour); });
}

// ---- the pictures -----------------------------------------------------------------------

constexpr TColour Green{24, 150, 40};
constexpr TColour DarkGrey{64, 64, 64};
constexpr TColour LightGrey{192, 192, 192};
constexpr TColour LightBlue{110, 170, 235};
constexpr TColour Orange{250, 140, 0};

TCanvas Glyph() { return TCanvas(24, 24, White, false); }

TCanvas PlayGlyph(TColour AColour) {
  TCanvas Canvas = Glyph();
  Canvas.FillPolygon({{7, 4}, {20, 12}, {7, 20}}, AColour);
  return Canvas;
}

TCanvas PauseGlyph(TColour AColour) {
  TCanvas Canvas = Glyph();
  Canvas.FillRect(6, 5, 10, 19, AColour);
  Canvas.FillRect(14, 5, 18, 19, AColour);
  return Canvas;
}

// A strip of two 24 x 24 images side by side: normal, then disabled.
TCanvas Strip(const TCanvas& ANormal, const TCanvas& ADisabled) {
  TCanvas Canvas(48, 24, White, false);
  Canvas.Place(ANormal, 0);
  Canvas.Place(ADisabled, 24);
  return Canvas;
}

TCanvas HideGlyph() {
  TCanvas Canvas = Glyph();
  Canvas.FillRect(4, 17, 20, 21, LightBlue);
  return Canvas;
}

TCanvas QuitGlyph() {
  TCanvas Canvas = Glyph();
  Canvas.Stroke({5, 5}, {19, 19}, 4, Orange);
  Canvas.Stroke({19, 5}, {5, 19}, 4, Orange);
  return Canvas;
}

struct TSheetColours {
  TColour Paper, Edge, Rule, Calculator, CalculatorEdge, Display, Keys, Dot, DotEdge;
};

// A cutting plan (a sheet ruled into parts) with a pocket calculator over its upper right
// and a status dot in the lower left.
TCanvas SheetPicture(const TSheetColours& AColours, bool ASmooth) {
  TCanvas Canvas(32, 32, Transparent, ASmooth);
  Canvas.FillRect(1, 5, 27, 31, AColours.Paper);
  Canvas.FrameRect(1, 5, 27, 31, 1, AColours.Edge);
  Canvas.FillRect(13, 6, 14, 30, AColours.Rule);
  Canvas.FillRect(2, 15, 13, 16, AColours.Rule);
  Canvas.FillRect(14, 21, 26, 22, AColours.Rule);
  Canvas.FillRect(20, 22, 21, 30, AColours.Rule);
  Canvas.FillRect(2, 23, 13, 24, AColours.Rule);

  Canvas.FillRect(17, 1, 31, 20, AColours.Calculator);
  Canvas.FrameRect(17, 1, 31, 20, 1, AColours.CalculatorEdge);
  Canvas.FillRect(19, 3, 29, 7, AColours.Display);
  for (int Row = 0; Row < 3; ++Row)
    for (int Column = 0; Column < 3; ++Column)
      Canvas.FillRect(19 + Column * 4, 9 + Row * 4, 21 + Column * 4, 11 + Row * 4, AColours.Keys);

  Canvas.FillDisc(7.5, 25.5, 5, AColours.DotEdge);
  Canvas.FillDisc(7.5, 25.5, 4, AColours.Dot);
  return Canvas;
}

TSheetColours TrayColours(TColour ADot, TColour ADotEdge) {
  return {White, {90, 90, 90}, {150, 150, 150}, {0, 200, 220}, {0, 110, 130}, {225, 250, 250}, {0, 80, 100}, ADot, ADotEdge};
}

TSheetColours IconColours() {
  // Only classic colours, so the palette conversion keeps every pixel as drawn.
  return {{255, 255, 255}, {128, 128, 128}, {192, 192, 192}, {0, 255, 255}, {0, 128, 128},
          {255, 255, 255}, {0, 0, 128},     {0, 255, 255},   {0, 128, 128}};
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s <output folder>\n", argv[0]);
    return 2;
  }
  const std::string Out = std::string(argv[1]) + "/";
  bool Ok = true;
  Ok &= SaveRgb(Strip(PlayGlyph(Green), PlayGlyph(LightGrey)), Out + "glyph_start.png");
  Ok &= SaveRgb(Strip(PauseGlyph(DarkGrey), PauseGlyph(LightGrey)), Out + "glyph_stop.png");
  Ok &= SaveRgb(HideGlyph(), Out + "glyph_hide.png");
  Ok &= SaveRgb(QuitGlyph(), Out + "glyph_quit.png");
  Ok &= SaveRgba(SheetPicture(TrayColours({220, 30, 30}, {130, 0, 0}), true), Out + "tray_stopped.png");
  Ok &= SaveRgba(SheetPicture(TrayColours({40, 190, 60}, {0, 110, 20}), true), Out + "tray_running.png");
  Ok &= SaveClassicColours(SheetPicture(IconColours(), false), Out + "icon_program.png");
  return Ok ? 0 : 1;
}
