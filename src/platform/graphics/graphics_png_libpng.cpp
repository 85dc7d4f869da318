#include "platform/graphics/graphics_png.h"

#include <png.h>

#include <new>
#include <vector>

namespace {

// The picture is mostly smooth texture with flat white around it: the Sub filter with
// zlib's fastest level keeps it near the size of the slower settings at a fraction of the time.
constexpr int PngFilter = PNG_FILTER_SUB;
constexpr int PngCompressionLevel = 1;

// Owns a libpng write structure and its info structure.
struct TPngWriter {
  png_structp Png = nullptr;
  png_infop Info = nullptr;
  TPngWriter(const TPngWriter&) = delete;
  TPngWriter& operator=(const TPngWriter&) = delete;
  TPngWriter(png_error_ptr AOnError, png_error_ptr AOnWarning) {
    Png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, AOnError, AOnWarning);
    if (Png) Info = png_create_info_struct(Png);
  }
  ~TPngWriter() { png_destroy_write_struct(&Png, &Info); }
};

// libpng's errors leave through longjmp to the setjmp in WritePngImage; nothing is printed.
[[noreturn]] void OnPngError(png_structp APng, png_const_charp) { png_longjmp(APng, 1); }
void OnPngWarning(png_structp, png_const_charp) {}

void AppendToString(png_structp APng, png_bytep AData, size_t ALength) {
  bool OutOfMemory = false;
  try {
    static_cast<std::string*>(png_get_io_ptr(APng))->append(reinterpret_cast<const char*>(AData), ALength);
  } catch (const std::bad_alloc&) {
    OutOfMemory = true;
  }
  if (OutOfMemory) png_error(APng, "out of memory");
}

void FlushNothing(png_structp) {}

// Everything libpng needs for one image, as plain data: the longjmp out of libpng may
// skip this function's frame, so it holds no object with a destructor.
struct TPngWriteJob {
  png_structp Png;
  png_infop Info;
  png_bytepp Rows;
  png_uint_32 Width;
  png_uint_32 Height;
  bool HasTransparent;
  png_color_16 Transparent;
};

bool WritePngImage(const TPngWriteJob& AJob) {
  if (setjmp(png_jmpbuf(AJob.Png))) return false;
  png_set_IHDR(AJob.Png, AJob.Info, AJob.Width, AJob.Height, 8, PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE,
               PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  if (AJob.HasTransparent) {
    png_color_16 Transparent = AJob.Transparent;
    png_set_tRNS(AJob.Png, AJob.Info, nullptr, 0, &Transparent);
  }
  png_set_filter(AJob.Png, PNG_FILTER_TYPE_BASE, PngFilter);
  png_set_compression_level(AJob.Png, PngCompressionLevel);
  png_write_info(AJob.Png, AJob.Info);
  png_write_image(AJob.Png, AJob.Rows);
  png_write_end(AJob.Png, nullptr);
  return true;
}

}  // namespace

std::string EncodePng(const TBitmap& ABitmap, std::optional<TRgb> ATransparent) {
  if (ABitmap.Empty()) return {};
  try {
    TPngWriter Writer(OnPngError, OnPngWarning);
    if (!Writer.Info) return {};
    std::vector<png_bytep> Rows(static_cast<size_t>(ABitmap.Height()));
    const size_t RowBytes = static_cast<size_t>(ABitmap.Width()) * 3;
    // libpng only reads the rows it is given.
    png_bytep Pixels = const_cast<png_bytep>(ABitmap.Data());
    for (size_t Y = 0; Y < Rows.size(); ++Y) Rows[Y] = Pixels + Y * RowBytes;
    std::string Result;
    // Room for a typical part picture; reserving the raw size instead would hold on to far
    // more memory than the file needs and makes the allocator map and unmap it every time.
    Result.reserve(64 * 1024);
    png_set_write_fn(Writer.Png, &Result, AppendToString, FlushNothing);
    TPngWriteJob Job{Writer.Png, Writer.Info, Rows.data(), static_cast<png_uint_32>(ABitmap.Width()),
                     static_cast<png_uint_32>(ABitmap.Height()), ATransparent.has_value(), {}};
    if (ATransparent) Job.Transparent = {0, ATransparent->R, ATransparent->G, ATransparent->B, 0};
    if (!WritePngImage(Job)) return {};
    return Result;
  } catch (const std::bad_alloc&) {
    return {};
  }
}

std::string EncodeRgbaPng(const TRgbaImage& AImage) {
  if (AImage.Width <= 0 || AImage.Height <= 0 ||
      AImage.Rgba.size() != static_cast<size_t>(AImage.Width) * AImage.Height * 4) {
    return {};
  }
  png_image Image{};
  Image.version = PNG_IMAGE_VERSION;
  Image.width = static_cast<png_uint_32>(AImage.Width);
  Image.height = static_cast<png_uint_32>(AImage.Height);
  Image.format = PNG_FORMAT_RGBA;
  png_alloc_size_t Size = 0;
  if (!png_image_write_to_memory(&Image, nullptr, &Size, 0, AImage.Rgba.data(), 0, nullptr)) return {};
  std::string Result(Size, '\0');
  if (!png_image_write_to_memory(&Image, Result.data(), &Size, 0, AImage.Rgba.data(), 0, nullptr)) return {};
  Result.resize(Size);
  return Result;
}

std::optional<TRgbaImage> DecodePng(std::string_view ABytes) {
  png_image Image{};
  Image.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_memory(&Image, ABytes.data(), ABytes.size())) return std::nullopt;
  Image.format = PNG_FORMAT_RGBA;
  TRgbaImage Result;
  try {
    Result.Rgba.resize(PNG_IMAGE_SIZE(Image));
  } catch (const std::bad_alloc&) {
    png_image_free(&Image);
    return std::nullopt;
  }
  if (!png_image_finish_read(&Image, nullptr, Result.Rgba.data(), 0, nullptr)) return std::nullopt;
  Result.Width = static_cast<int>(Image.width);
  Result.Height = static_cast<int>(Image.height);
  return Result;
}
