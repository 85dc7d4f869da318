/*
 * Measures and draws UTF-8 text directly from FreeType's glyph slot, loading each character again
 * on every call. TextExtent and TextOut first call Face(), which brings the bitmap's open face in
 * line with the font last set: a new weight reopens it, a new size only rescales it. Both then
 * walk the code points and add up advances in 26.6 fixed point. The font bytes are shared through
 * function statics and stay loaded because the faces read from them. The slot belongs to the face
 * and is overwritten by each load, so a bitmap must not be used by two threads at once.
 */
#include "platform/graphics_text.h"

#include <fontconfig/fontconfig.h>
#include <ft2build.h>
#include FT_FREETYPE_H
#include <unicode/utf8.h>

#include <cmath>
#include <fstream>
#include <sstream>
#include <string>

namespace {

// Lets unique_ptr release a C library's object through the function given as template argument.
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
  FcPatternAddString(Pattern.get(), FC_FAMILY, reinterpret_cast<const FcChar8*>("Arial New"));
  FcPatternAddString(Pattern.get(), FC_FAMILY, reinterpret_cast<const FcChar8*>("Arial"));
  FcPatternAddInteger(Pattern.get(), FC_WEIGHT, ABold ? FC_WEIGHT_BOLD : FC_WEIGHT_REGULAR);
  FcPatternAddBool(Pattern.get(), FC_SCALABLE, FcTrue);
  // FcFontMatch expects a pattern that has been through both the configuration's substitutions and
  // the defaults.
  FcConfigSubstitute(nullptr, Pattern.get(), FcMatchPattern);
  FcDefaultSubstitute(Pattern.get());
  FcResult Outcome = FcResultNoMatch;
  TFcPattern Match(FcFontMatch(nullptr, Pattern.get(), &Outcome));
  FcChar8* Path = nullptr;
  // The path belongs to Match, which therefore has to live until the file has been opened.
  if (!Match || FcPatternGetString(Match.get(), FC_FILE, 0, &Path) != FcResultMatch) return Result;
  int Index = 0;
  FcPatternGetInteger(Match.get(), FC_INDEX, 0, &Index);
  std::ifstream File(reinterpret_cast<const char*>(Path), std::ios::binary);
  std::ostringstream Content;
  Content << File.rdbuf();
  // Empty if the file could not be read; Face() then throws just as when no match was found.
  Result.Bytes = Content.str();
  Result.FaceIndex = Index;
  return Result;
}

// Looked up on first use, thread-safe; never changed afterwards.
const TFontFile& FontFile(bool ABold) {
  // The first call looks up and reads both weights, whichever is asked for; later calls only pick
  // one.
  static const TFontFile Regular = FindFontFile(false);
  static const TFontFile Bold = FindFontFile(true);
  return ABold ? Bold : Regular;
}

// Rounds 26.6 fixed point to the nearest pixel: 100 units (1.56) give 132 >> 6 = 2, and 90 units
// (1.41) give 1.
int RoundedPixels(FT_Pos A26Dot6) { return static_cast<int>((A26Dot6 + 32) >> 6); }

// Calls AOnChar with every code point of AText; invalid bytes come as U+FFFD.
template <class TOnChar>
void ForEachCodePoint(std::string_view AText, TOnChar AOnChar) {
  int32_t Offset = 0;
  const int32_t Length = static_cast<int32_t>(AText.size());
  while (Offset < Length) {
    UChar32 Char;
    // Advances Offset past the sequence, by at least one byte when it is invalid, and sets Char
    // negative in that case.
    U8_NEXT(AText.data(), Offset, Length, Char);
    AOnChar(Char < 0 ? 0xFFFD : Char);
  }
}

}  // namespace

// 96 / 72 is 4/3, so 9 points give 12 pixels and 11 points (14.67) give 15.
int PointsToPixels(int APoints) { return static_cast<int>(std::lround(APoints * 96.0 / 72.0)); }

struct TTextBitmap::TFace {
  TFtLibrary Library;
  TFtFace Face;  // declared after the library, so released before it
  bool Bold = false;
  // The size last set on Face; 0 marks a newly opened face whose size is still to be set.
  int PixelsPerEm = 0;
};

// These stand after TFace because deleting it through unique_ptr needs the complete type.
TTextBitmap::TTextBitmap() = default;
TTextBitmap::~TTextBitmap() = default;

// Only stores the choice; the next Face() call applies it.
void TTextBitmap::SetFont(const TTextFont& AFont) { FFont = AFont; }

TTextBitmap::TFace& TTextBitmap::Face() {
  if (!FFace || FFace->Bold != FFont.Bold) {
    const TFontFile& File = FontFile(FFont.Bold);
    if (File.Bytes.empty()) throw TGraphicsError("no font file found");
    // FFace is replaced only once everything has succeeded, so a throw keeps the earlier face
    // usable.
    auto Opening = std::make_unique<TFace>();
    FT_Library Library = nullptr;
    if (FT_Init_FreeType(&Library) != 0) throw TGraphicsError("FreeType cannot start");
    Opening->Library.reset(Library);
    FT_Face Opened = nullptr;
    // The face keeps reading from File.Bytes, which is not copied.
    if (FT_New_Memory_Face(Library, reinterpret_cast<const FT_Byte*>(File.Bytes.data()),
                           static_cast<FT_Long>(File.Bytes.size()), File.FaceIndex, &Opened) != 0) {
      throw TGraphicsError("font file cannot be opened");
    }
    Opening->Face.reset(Opened);
    Opening->Bold = FFont.Bold;
    FFace = std::move(Opening);
  }
  // Outside the block above, so that it serves a new face as well as a changed size.
  if (FFace->PixelsPerEm != FFont.PixelsPerEm) {
    if (FT_Set_Pixel_Sizes(FFace->Face.get(), 0, static_cast<FT_UInt>(FFont.PixelsPerEm)) != 0) {
      throw TGraphicsError("font size not available");
    }
    // Recorded only after success, so a size that failed is tried again on the next call.
    FFace->PixelsPerEm = FFont.PixelsPerEm;
  }
  return *FFace;
}

TTextExtent TTextBitmap::TextExtent(std::string_view AText) {
  FT_Face FtFace = Face().Face.get();
  FT_Pos Advance = 0;
  ForEachCodePoint(AText, [&](UChar32 AChar) {
    // Loads without rendering, as only the advance is wanted. A character that fails to load adds
    // no width, and TextOut skips it in the same way.
    if (FT_Load_Char(FtFace, static_cast<FT_ULong>(AChar), FT_LOAD_DEFAULT) == 0) Advance += FtFace->glyph->advance.x;
  });
  const FT_Size_Metrics& Metrics = FtFace->size->metrics;
  // Rounded after summing, so fractions of single advances are not lost. The height does not
  // depend on the text.
  return {RoundedPixels(Advance), RoundedPixels(Metrics.ascender) - RoundedPixels(Metrics.descender)};
}

void TTextBitmap::TextOut(int X, int Y, std::string_view AText) {
  FT_Face FtFace = Face().Face.get();
  const int Baseline = Y + RoundedPixels(FtFace->size->metrics.ascender);
  // X in 1/64 pixel, the unit of the advances; the fraction is carried on between glyphs.
  FT_Pos Pen = static_cast<FT_Pos>(X) * 64;
  ForEachCodePoint(AText, [&](UChar32 AChar) {
    if (FT_Load_Char(FtFace, static_cast<FT_ULong>(AChar), FT_LOAD_RENDER) != 0) return;
    // Slot and its bitmap hold this glyph only until the next FT_Load_Char, so it is drawn before
    // the loop goes on.
    const FT_GlyphSlot Slot = FtFace->glyph;
    const FT_Bitmap& Glyph = Slot->bitmap;
    const int Left = RoundedPixels(Pen) + Slot->bitmap_left;
    // bitmap_top is measured upwards from the baseline, so it is subtracted to get the first row.
    const int Top = Baseline - Slot->bitmap_top;
    for (unsigned Row = 0; Row < Glyph.rows; ++Row) {
      const unsigned char* Line = Glyph.buffer + static_cast<ptrdiff_t>(Row) * Glyph.pitch;
      for (unsigned Column = 0; Column < Glyph.width; ++Column) {
        const bool Mono = Glyph.pixel_mode == FT_PIXEL_MODE_MONO;
        // Grey bitmaps store one byte per pixel; mono ones store one bit, highest first, widened
        // to 0 or 255. Column 3 is bit 4 of byte 0.
        const uint8_t Coverage = Mono ? ((Line[Column / 8] >> (7 - Column % 8)) & 1) * 255 : Line[Column];
        BlendPixel(Left + static_cast<int>(Column), Top + static_cast<int>(Row), ClBlack, Coverage);
      }
    }
    Pen += Slot->advance.x;
  });
}
