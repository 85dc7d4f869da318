// Text on bitmaps on Windows, with GDI: the system's font matching for "Arial New", then
// "Arial", and its grey-scale anti-aliased rendering into a DIB section that holds a copy
// of the bitmap's pixels. Every TTextBitmap has its own memory DC and fonts, so bitmaps on
// different threads draw at the same time.
#include "platform/graphics/graphics_text.h"

#include <windows.h>
#undef TextOut  // the system's macro would rename the member of TTextBitmap

#include <cmath>
#include <cstring>
#include <algorithm>
#include <map>
#include <vector>

#include "platform/text/wide_text.h"

namespace {

// The family the system has: "Arial New" when it is installed, else "Arial".
const wchar_t* FamilyName() {
  static const wchar_t* const Family = [] {
    const HDC Screen = CreateCompatibleDC(nullptr);
    bool Found = false;
    LOGFONTW Wanted{};
    Wanted.lfCharSet = DEFAULT_CHARSET;
    std::wcscpy(Wanted.lfFaceName, L"Arial New");
    EnumFontFamiliesExW(
        Screen, &Wanted, [](const LOGFONTW*, const TEXTMETRICW*, DWORD, LPARAM AFound) -> int {
          *reinterpret_cast<bool*>(AFound) = true;
          return 0;
        },
        reinterpret_cast<LPARAM>(&Found), 0);
    DeleteDC(Screen);
    return Found ? L"Arial New" : L"Arial";
  }();
  return Family;
}

}  // namespace

int PointsToPixels(int APoints) { return static_cast<int>(std::lround(APoints * 96.0 / 72.0)); }

struct TTextBitmap::TFace {
  HDC Dc = nullptr;
  bool Bold = false;
  std::map<int, HFONT> Fonts;  // by pixels per em

  ~TFace() {
    if (Dc) DeleteDC(Dc);  // no font is selected into it any longer
    for (const auto& [Size, Font] : Fonts) DeleteObject(Font);
  }

  // Selects the font of that size into the DC.
  void Select(int APixelsPerEm) {
    auto Found = Fonts.find(APixelsPerEm);
    if (Found == Fonts.end()) {
      // A negative height asks for the em, not the cell, in pixels.
      const HFONT Font = CreateFontW(-APixelsPerEm, 0, 0, 0, Bold ? FW_BOLD : FW_NORMAL, FALSE, FALSE, FALSE,
                                     DEFAULT_CHARSET, OUT_TT_PRECIS, CLIP_DEFAULT_PRECIS, ANTIALIASED_QUALITY,
                                     DEFAULT_PITCH | FF_SWISS, FamilyName());
      if (!Font) throw TGraphicsError("no font found");
      Found = Fonts.emplace(APixelsPerEm, Font).first;
    }
    SelectObject(Dc, Found->second);
  }
};

TTextBitmap::TTextBitmap() = default;

TTextBitmap::~TTextBitmap() {
  // The DC must let go of the fonts before they are deleted.
  if (FFace && FFace->Dc) SelectObject(FFace->Dc, GetStockObject(SYSTEM_FONT));
}

void TTextBitmap::SetFont(const TTextFont& AFont) { FFont = AFont; }

TTextBitmap::TFace& TTextBitmap::Face() {
  if (!FFace || FFace->Bold != FFont.Bold) {
    if (FFace && FFace->Dc) SelectObject(FFace->Dc, GetStockObject(SYSTEM_FONT));
    auto Opening = std::make_unique<TFace>();
    Opening->Dc = CreateCompatibleDC(nullptr);
    if (!Opening->Dc) throw TGraphicsError("no device context");
    Opening->Bold = FFont.Bold;
    FFace = std::move(Opening);
  }
  FFace->Select(FFont.PixelsPerEm);
  return *FFace;
}

TTextExtent TTextBitmap::TextExtent(std::string_view AText) {
  TFace& Opened = Face();
  const std::wstring Text = WideFromUtf8(AText);
  SIZE Size{};
  if (!Text.empty() && !GetTextExtentPoint32W(Opened.Dc, Text.data(), static_cast<int>(Text.size()), &Size)) {
    throw TGraphicsError("text cannot be measured");
  }
  TEXTMETRICW Metrics{};
  GetTextMetricsW(Opened.Dc, &Metrics);
  return {static_cast<int>(Size.cx), static_cast<int>(Metrics.tmAscent + Metrics.tmDescent)};
}

size_t TTextBitmap::FittingPrefix(std::string_view AText, int AMaxWidth) {
  TFace& Opened = Face();
  const std::wstring Text = WideFromUtf8(AText);
  if (Text.empty()) return 0;
  // The width after each UTF-16 unit; the start fits up to the last one within AMaxWidth.
  std::vector<INT> Widths(Text.size());
  SIZE Size{};
  if (!GetTextExtentExPointW(Opened.Dc, Text.data(), static_cast<int>(Text.size()), 0, nullptr, Widths.data(), &Size)) {
    throw TGraphicsError("text cannot be measured");
  }
  // Walk the UTF-8 text code point by code point alongside its UTF-16 units.
  size_t Byte = 0;
  size_t Unit = 0;
  while (Byte < AText.size() && Unit < Text.size()) {
    const auto Lead = static_cast<unsigned char>(AText[Byte]);
    const size_t Bytes = Lead < 0x80 ? 1 : Lead >= 0xF0 ? 4 : Lead >= 0xE0 ? 3 : Lead >= 0xC0 ? 2 : 1;
    const size_t Units = Bytes == 4 ? 2 : 1;
    if (Widths[std::min(Unit + Units, Text.size()) - 1] > AMaxWidth) return Byte;
    Byte = std::min(Byte + Bytes, AText.size());
    Unit += Units;
  }
  return AText.size();
}

void TTextBitmap::TextOut(int X, int Y, std::string_view AText) {
  TFace& Opened = Face();
  const std::wstring Text = WideFromUtf8(AText);
  if (Text.empty() || Empty()) return;
  // A top-down 32-bit DIB section holding the bitmap's pixels (B, G, R, unused).
  BITMAPINFO Info{};
  Info.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
  Info.bmiHeader.biWidth = Width();
  Info.bmiHeader.biHeight = -Height();
  Info.bmiHeader.biPlanes = 1;
  Info.bmiHeader.biBitCount = 32;
  Info.bmiHeader.biCompression = BI_RGB;
  void* Bits = nullptr;
  const HBITMAP Section = CreateDIBSection(Opened.Dc, &Info, DIB_RGB_COLORS, &Bits, nullptr, 0);
  if (!Section) throw TGraphicsError("no drawing surface");
  auto* Pixels = static_cast<uint8_t*>(Bits);
  const size_t Count = static_cast<size_t>(Width()) * Height();
  for (size_t I = 0; I < Count; ++I) {
    Pixels[I * 4] = Data()[I * 3 + 2];
    Pixels[I * 4 + 1] = Data()[I * 3 + 1];
    Pixels[I * 4 + 2] = Data()[I * 3];
  }
  const HGDIOBJ Previous = SelectObject(Opened.Dc, Section);
  SetBkMode(Opened.Dc, TRANSPARENT);
  SetTextColor(Opened.Dc, RGB(0, 0, 0));
  SetTextAlign(Opened.Dc, TA_LEFT | TA_TOP | TA_NOUPDATECP);
  ExtTextOutW(Opened.Dc, X, Y, 0, nullptr, Text.data(), static_cast<UINT>(Text.size()), nullptr);
  GdiFlush();
  for (int Row = 0; Row < Height(); ++Row) {
    for (int Column = 0; Column < Width(); ++Column) {
      const uint8_t* Pixel = Pixels + (static_cast<size_t>(Row) * Width() + Column) * 4;
      SetPixel(Column, Row, TRgb{Pixel[2], Pixel[1], Pixel[0]});
    }
  }
  SelectObject(Opened.Dc, Previous);
  DeleteObject(Section);
}
