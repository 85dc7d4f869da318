/*
 * Measures and draws UTF-8 text by turning it into code points, looking up a rendered glyph for
 * each and adding up the advances in 1/64 pixel. Each public text operation first calls Face,
 * which opens a FreeType face for the current weight or reuses the one it has. That face caches
 * sizes and glyphs, so measuring and drawing share the same rendered data. The font bytes belong
 * to the process and are only read once loaded, while all FreeType objects belong to one bitmap.
 * Thus one bitmap must not be used by two threads at once, even just to measure.
 */
#include "platform/graphics/graphics_text.h"

#include <fontconfig/fontconfig.h>
#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_SIZES_H
#include <unicode/utf8.h>

#include <cmath>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

namespace {

// Makes a C release function part of the deleter's type, so the unique_ptr stores no function
// pointer. Whatever the function returns is dropped.
template <auto AFree>
struct TFreeWith {
  template <class T>
  void operator()(T* APointer) const {
    AFree(APointer);
  }
};

using TFcPattern = std::unique_ptr<FcPattern, TFreeWith<FcPatternDestroy>>;
using TFtLibrary = std::unique_ptr<FT_LibraryRec_, TFreeWith<FT_Done_FreeType>>;
using TFtFace = std::unique_ptr<FT_FaceRec_, TFreeWith<FT_Done_Face>>;

struct TFontFile {
  std::string Bytes;  // empty when no face was found
  long FaceIndex = 0;
};

// Asks fontconfig for the face: "Arial New" first, "Arial" as the fall-back family.
TFontFile FindFontFile(bool ABold) {
  TFontFile Result;
  if (!FcInit()) return Result;
  TFcPattern Pattern(FcPatternCreate());
  if (!Pattern) return Result;
  // Values added under the same key keep their order, and that order is the preference.
  FcPatternAddString(Pattern.get(), FC_FAMILY, reinterpret_cast<const FcChar8*>("Arial New"));
  FcPatternAddString(Pattern.get(), FC_FAMILY, reinterpret_cast<const FcChar8*>("Arial"));
  FcPatternAddInteger(Pattern.get(), FC_WEIGHT, ABold ? FC_WEIGHT_BOLD : FC_WEIGHT_REGULAR);
  FcPatternAddBool(Pattern.get(), FC_SCALABLE, FcTrue);
  // Both substitutions have to run before the match: they apply the configuration's rules and fill
  // in the properties left open.
  FcConfigSubstitute(nullptr, Pattern.get(), FcMatchPattern);
  FcDefaultSubstitute(Pattern.get());
  FcResult Outcome = FcResultNoMatch;
  // The match is the nearest font, which may belong to neither family when the system has none of
  // them.
  TFcPattern Match(FcFontMatch(nullptr, Pattern.get(), &Outcome));
  FcChar8* Path = nullptr;
  if (!Match || FcPatternGetString(Match.get(), FC_FILE, 0, &Path) != FcResultMatch) return Result;
  int Index = 0;
  FcPatternGetInteger(Match.get(), FC_INDEX, 0, &Index);
  // Path points into Match and is valid only while Match lives. A file that cannot be opened
  // leaves Bytes empty, which Face reports as a missing font.
  std::ifstream File(reinterpret_cast<const char*>(Path), std::ios::binary);
  std::ostringstream Content;
  Content << File.rdbuf();
  Result.Bytes = Content.str();
  Result.FaceIndex = Index;
  return Result;
}

// Looked up on first use, thread-safe; never changed afterwards.
const TFontFile& FontFile(bool ABold) {
  // Each weight has its own static, so the bold file is read only when bold text is first used. A
  // failed search is remembered too and not repeated.
  if (ABold) {
    static const TFontFile Bold = FindFontFile(true);
    return Bold;
  }
  static const TFontFile Regular = FindFontFile(false);
  return Regular;
}

// Adding 32, half a pixel in 26.6 units, before the shift rounds to the nearest pixel: 95 gives 1
// and 100 gives 2. Negative values such as descenders work as well: -200 gives -3.
int RoundedPixels(FT_Pos A26Dot6) { return static_cast<int>((A26Dot6 + 32) >> 6); }

// Calls AOnChar with every code point of AText; invalid bytes come as U+FFFD.
template <class TOnChar>
void ForEachCodePoint(std::string_view AText, TOnChar AOnChar) {
  int32_t Offset = 0;
  const int32_t Length = static_cast<int32_t>(AText.size());
  while (Offset < Length) {
    UChar32 Char;
    // U8_NEXT moves Offset past what it read and gives a negative value for an ill-formed
    // sequence, so the loop always advances.
    U8_NEXT(AText.data(), Offset, Length, Char);
    AOnChar(Char < 0 ? 0xFFFD : Char);
  }
}

// A glyph as drawn at one size: its advance and its coverage (0 to 255 per pixel).
struct TGlyph {
  FT_Pos Advance = 0;  // 26.6 fixed point
  // Left runs from the pen to the first column, Top from the baseline up to the first row.
  int Left = 0, Top = 0, Width = 0, Rows = 0;
  std::vector<uint8_t> Coverage;
};

// FreeType reuses the slot for the next glyph it loads, so a glyph to be cached needs its own
// copy.
TGlyph CopyGlyph(FT_GlyphSlot ASlot) {
  TGlyph Glyph;
  const FT_Bitmap& Source = ASlot->bitmap;
  Glyph.Advance = ASlot->advance.x;
  Glyph.Left = ASlot->bitmap_left;
  Glyph.Top = ASlot->bitmap_top;
  Glyph.Width = static_cast<int>(Source.width);
  Glyph.Rows = static_cast<int>(Source.rows);
  Glyph.Coverage.resize(static_cast<size_t>(Glyph.Width) * Glyph.Rows);
  const bool Mono = Source.pixel_mode == FT_PIXEL_MODE_MONO;
  for (int Row = 0; Row < Glyph.Rows; ++Row) {
    // Pitch is the distance in bytes between rows and may exceed the width, whereas Coverage is
    // packed without gaps.
    const unsigned char* Line = Source.buffer + static_cast<ptrdiff_t>(Row) * Source.pitch;
    for (int Column = 0; Column < Glyph.Width; ++Column) {
      Glyph.Coverage[static_cast<size_t>(Row) * Glyph.Width + Column] =
          Mono ? ((Line[Column / 8] >> (7 - Column % 8)) & 1) * 255 : Line[Column];
    }
  }
  return Glyph;
}

}  // namespace

// A point is 1/72 inch: 10 points are 13.33 pixels and give 13, 8 points are 10.67 and give 11.
int PointsToPixels(int APoints) { return static_cast<int>(std::lround(APoints * 96.0 / 72.0)); }

// One FreeType library and face per bitmap, with a size object per pixel size (switching
// sizes then runs no hinting program again) and the glyphs already rendered, so that
// measuring a text again while a label is split loads nothing.
struct TTextBitmap::TFace {
  TFtLibrary Library;
  TFtFace Face;  // declared after the library, so released before it
  bool Bold = false;
  std::map<int, FT_Size> Sizes;  // released with the face
  // 0 until a size has been activated.
  int ActiveSize = 0;
  // By pixel size and code point; the weight is not in the key because a TFace has only one.
  std::map<std::pair<int, UChar32>, TGlyph> Glyphs;

  void Activate(int APixelsPerEm) {
    if (ActiveSize == APixelsPerEm) return;
    auto Found = Sizes.find(APixelsPerEm);
    if (Found == Sizes.end()) {
      FT_Size Size = nullptr;
      if (FT_New_Size(Face.get(), &Size) != 0) throw TGraphicsError("font size not available");
      Found = Sizes.emplace(APixelsPerEm, Size).first;
      // FT_Set_Pixel_Sizes changes the face's active size object, so the new one must be active
      // first or the previous size would be overwritten.
      FT_Activate_Size(Size);
      if (FT_Set_Pixel_Sizes(Face.get(), 0, static_cast<FT_UInt>(APixelsPerEm)) != 0) {
        throw TGraphicsError("font size not available");
      }
    }
    FT_Activate_Size(Found->second);
    ActiveSize = APixelsPerEm;
  }

  // A glyph that cannot be loaded draws nothing and takes no room.
  const TGlyph& Glyph(int APixelsPerEm, UChar32 AChar) {
    const auto Key = std::make_pair(APixelsPerEm, AChar);
    auto Found = Glyphs.find(Key);
    if (Found != Glyphs.end()) return Found->second;
    Activate(APixelsPerEm);
    TGlyph Loaded;
    if (FT_Load_Char(Face.get(), static_cast<FT_ULong>(AChar), FT_LOAD_RENDER) == 0) Loaded = CopyGlyph(Face->glyph);
    // A failed load is cached as an empty glyph and not tried again. Map entries do not move, so
    // the reference holds while this TFace exists.
    return Glyphs.emplace(Key, std::move(Loaded)).first->second;
  }

  const FT_Size_Metrics& Metrics(int APixelsPerEm) {
    // Needed even when all glyphs came from the cache, since the face may still be on another
    // size.
    Activate(APixelsPerEm);
    return Face->size->metrics;
  }
};

// Defined here, where TFace is complete, because the unique_ptr must be able to delete it.
TTextBitmap::TTextBitmap() = default;
TTextBitmap::~TTextBitmap() = default;

// Only stores the wish; the next text operation picks the face and size.
void TTextBitmap::SetFont(const TTextFont& AFont) { FFont = AFont; }

TTextBitmap::TFace& TTextBitmap::Face() {
  if (FFace && FFace->Bold == FFont.Bold) return *FFace;
  const TFontFile& File = FontFile(FFont.Bold);
  if (File.Bytes.empty()) throw TGraphicsError("no font file found");
  // Built aside and moved in at the end, so a failure keeps the old face and frees what was
  // opened. Changing the weight drops the cached glyphs of the other one.
  auto Opening = std::make_unique<TFace>();
  FT_Library Library = nullptr;
  if (FT_Init_FreeType(&Library) != 0) throw TGraphicsError("FreeType cannot start");
  Opening->Library.reset(Library);
  FT_Face Opened = nullptr;
  // FreeType does not copy the bytes; they must outlive the face, which the static in FontFile
  // provides.
  if (FT_New_Memory_Face(Library, reinterpret_cast<const FT_Byte*>(File.Bytes.data()),
                         static_cast<FT_Long>(File.Bytes.size()), File.FaceIndex, &Opened) != 0) {
    throw TGraphicsError("font file cannot be opened");
  }
  Opening->Face.reset(Opened);
  Opening->Bold = FFont.Bold;
  FFace = std::move(Opening);
  return *FFace;
}

TTextExtent TTextBitmap::TextExtent(std::string_view AText) {
  TFace& Opened = Face();
  FT_Pos Advance = 0;
  // Rounding happens once, on the sum: three advances of 410 make 1230, or 19 pixels, where
  // rounding each would give 18.
  ForEachCodePoint(AText, [&](UChar32 AChar) { Advance += Opened.Glyph(FFont.PixelsPerEm, AChar).Advance; });
  const FT_Size_Metrics& Metrics = Opened.Metrics(FFont.PixelsPerEm);
  return {RoundedPixels(Advance), RoundedPixels(Metrics.ascender) - RoundedPixels(Metrics.descender)};
}

size_t TTextBitmap::FittingPrefix(std::string_view AText, int AMaxWidth) {
  TFace& Opened = Face();
  FT_Pos Advance = 0;
  int32_t Offset = 0;
  const int32_t Length = static_cast<int32_t>(AText.size());
  while (Offset < Length) {
    const int32_t Start = Offset;
    UChar32 Char;
    U8_NEXT(AText.data(), Offset, Length, Char);
    Advance += Opened.Glyph(FFont.PixelsPerEm, Char < 0 ? 0xFFFD : Char).Advance;
    // The character that crosses the limit is left out by returning its start. With advances of
    // 410 and a limit of 12, one character measures 6 and two measure 13, so the first alone fits.
    if (RoundedPixels(Advance) > AMaxWidth) return static_cast<size_t>(Start);
  }
  return AText.size();
}

void TTextBitmap::TextOut(int X, int Y, std::string_view AText) {
  TFace& Opened = Face();
  const int Baseline = Y + RoundedPixels(Opened.Metrics(FFont.PixelsPerEm).ascender);
  // The pen keeps its fractions and only each glyph's position is rounded, so errors do not build
  // up along the line.
  FT_Pos Pen = static_cast<FT_Pos>(X) * 64;
  ForEachCodePoint(AText, [&](UChar32 AChar) {
    const TGlyph& Glyph = Opened.Glyph(FFont.PixelsPerEm, AChar);
    const int Left = RoundedPixels(Pen) + Glyph.Left;
    const int Top = Baseline - Glyph.Top;
    for (int Row = 0; Row < Glyph.Rows; ++Row) {
      for (int Column = 0; Column < Glyph.Width; ++Column) {
        BlendPixel(Left + Column, Top + Row, ClBlack, Glyph.Coverage[static_cast<size_t>(Row) * Glyph.Width + Column]);
      }
    }
    Pen += Glyph.Advance;
  });
}
