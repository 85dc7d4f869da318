// PNG on Windows. Writing: the PNG chunks over zlib, because the system's encoder (WIC)
// cannot name a transparent colour for a truecolour picture. Reading: the system's WIC
// decoder.
#include "platform/graphics/graphics_png.h"

#include "platform/process/com_windows.h"
#include <wincodec.h>
#include <zlib.h>

#include <cstdint>
#include <memory>
#include <vector>

namespace {

// As on Linux: the Sub filter with zlib's fastest level suits the smooth textures.
constexpr int PngCompressionLevel = 1;

// PNG stores its integers most significant byte first, so the shift runs from 24 down to 0: 300,
// which is 0x12C, becomes 00 00 01 2C whatever the byte order of the machine.
void AppendBigEndian(std::string& AOut, uint32_t AValue) {
  for (int Shift = 24; Shift >= 0; Shift -= 8) AOut += static_cast<char>((AValue >> Shift) & 0xFF);
}

// A chunk is length, type, data and checksum. AType is a four-letter literal, whose terminating
// zero makes up the fifth element and is not written. The 13 data bytes of IHDR add 25 bytes to
// AOut.
void AppendChunk(std::string& AOut, const char (&AType)[5], const std::string& AData) {
  // The length counts the data alone, not the type or the checksum.
  AppendBigEndian(AOut, static_cast<uint32_t>(AData.size()));
  const size_t TypeStart = AOut.size();
  AOut.append(AType, 4);
  AOut += AData;
  // The checksum covers the type and the data but not the length, hence the start at TypeStart.
  const uLong Crc = crc32(0, reinterpret_cast<const Bytef*>(AOut.data() + TypeStart),
                          static_cast<uInt>(AOut.size() - TypeStart));
  AppendBigEndian(AOut, static_cast<uint32_t>(Crc));
}

// 8 bits per sample, not interlaced; AColorType 2 (RGB) or 6 (RGBA). APixels holds the rows
// without padding. ATransparent: the tRNS chunk's contents, or empty.
std::string WritePng(int AWidth, int AHeight, int AColorType, const uint8_t* APixels, const std::string& ATransparent) {
  const size_t PixelBytes = AColorType == 6 ? 4 : 3;
  const size_t RowBytes = static_cast<size_t>(AWidth) * PixelBytes;
  // One extra byte per row names the row's filter: an RGB picture 2 pixels wide takes 7 bytes a
  // row.
  std::vector<Bytef> Filtered((RowBytes + 1) * static_cast<size_t>(AHeight));
  for (int Y = 0; Y < AHeight; ++Y) {
    const uint8_t* Row = APixels + RowBytes * static_cast<size_t>(Y);
    Bytef* Out = Filtered.data() + (RowBytes + 1) * static_cast<size_t>(Y);
    Out[0] = 1;  // Sub: each byte less the byte of the pixel to its left
    for (size_t I = 0; I < RowBytes; ++I) {
      // The difference wraps modulo 256, and a decoder undoes it by adding with the same wrap: 10
      // after 250 is stored as 16, and 16 + 250 gives 10 again. It is taken from the untouched
      // source row, not from Out. The first pixel has no left neighbour and is stored as it is.
      Out[I + 1] = static_cast<Bytef>(Row[I] - (I >= PixelBytes ? Row[I - PixelBytes] : 0));
    }
  }
  // The worst case for this input, so compress2 cannot run out of room. It then sets Size to the
  // length really used, to which the string is cut below.
  uLongf Size = compressBound(static_cast<uLong>(Filtered.size()));
  std::string Compressed(Size, '\0');
  if (compress2(reinterpret_cast<Bytef*>(Compressed.data()), &Size, Filtered.data(),
                static_cast<uLong>(Filtered.size()), PngCompressionLevel) != Z_OK) {
    return {};
  }
  Compressed.resize(Size);

  // The 13 bytes of IHDR in their fixed order: width, height, bit depth, colour type and three
  // method bytes.
  std::string Header;
  AppendBigEndian(Header, static_cast<uint32_t>(AWidth));
  AppendBigEndian(Header, static_cast<uint32_t>(AHeight));
  Header += static_cast<char>(8);
  Header += static_cast<char>(AColorType);
  Header.append(3, '\0');  // deflate, adaptive filtering, no interlace

  std::string Png("\x89PNG\r\n\x1A\n", 8);
  AppendChunk(Png, "IHDR", Header);
  // PNG requires tRNS to stand before the first IDAT.
  if (!ATransparent.empty()) AppendChunk(Png, "tRNS", ATransparent);
  AppendChunk(Png, "IDAT", Compressed);
  AppendChunk(Png, "IEND", {});
  return Png;
}



}  // namespace

std::string EncodePng(const TBitmap& ABitmap, std::optional<TRgb> ATransparent) {
  if (ABitmap.Empty()) return {};
  std::string Transparent;
  if (ATransparent) {
    for (const uint8_t Sample : {ATransparent->R, ATransparent->G, ATransparent->B}) {
      // tRNS holds two bytes per sample even at 8 bits, high byte first, so the high byte is zero:
      // the colour (255, 0, 128) becomes 00 FF 00 00 00 80.
      Transparent += '\0';
      Transparent += static_cast<char>(Sample);
    }
  }
  return WritePng(ABitmap.Width(), ABitmap.Height(), 2, ABitmap.Data(), Transparent);
}

std::string EncodeRgbaPng(const TRgbaImage& AImage) {
  // WritePng reads Width * Height * 4 bytes without checking, so a buffer of another length has to
  // be turned away here.
  if (AImage.Width <= 0 || AImage.Height <= 0 ||
      AImage.Rgba.size() != static_cast<size_t>(AImage.Width) * AImage.Height * 4) {
    return {};
  }
  return WritePng(AImage.Width, AImage.Height, 6, AImage.Rgba.data(), {});
}

std::optional<TRgbaImage> DecodePng(std::string_view ABytes) {
  if (ABytes.empty() || ABytes.size() > 0x7FFFFFFF) return std::nullopt;
  // Declared before the interface pointers, so it is destroyed after them on every return: COM
  // must stay initialised until the last interface is released.
  TComScope Com(TComApartment::MultiThreaded);
  IWICImagingFactory* RawFactory = nullptr;
  if (FAILED(CoCreateInstance(CLSID_WICImagingFactory, nullptr, CLSCTX_INPROC_SERVER, IID_PPV_ARGS(&RawFactory)))) {
    return std::nullopt;
  }
  const TComPtr<IWICImagingFactory> Factory(RawFactory);
  IWICStream* RawStream = nullptr;
  if (FAILED(Factory->CreateStream(&RawStream))) return std::nullopt;
  const TComPtr<IWICStream> Stream(RawStream);
  // The stream reads straight from the caller's bytes without copying them, so ABytes must stay
  // valid until decoding ends. The cast is there because the interface takes a non-const pointer.
  if (FAILED(Stream->InitializeFromMemory(reinterpret_cast<BYTE*>(const_cast<char*>(ABytes.data())),
                                          static_cast<DWORD>(ABytes.size())))) {
    return std::nullopt;
  }
  IWICBitmapDecoder* RawDecoder = nullptr;
  if (FAILED(Factory->CreateDecoderFromStream(Stream.get(), &GUID_ContainerFormatPng, WICDecodeMetadataCacheOnDemand,
                                              &RawDecoder))) {
    return std::nullopt;
  }
  const TComPtr<IWICBitmapDecoder> Decoder(RawDecoder);
  IWICBitmapFrameDecode* RawFrame = nullptr;
  if (FAILED(Decoder->GetFrame(0, &RawFrame))) return std::nullopt;
  const TComPtr<IWICBitmapFrameDecode> Frame(RawFrame);
  IWICBitmapSource* RawConverted = nullptr;
  // Palette, grey and RGB pictures all come out in the byte order of TRgbaImage, with colours not
  // multiplied by alpha.
  if (FAILED(WICConvertBitmapSource(GUID_WICPixelFormat32bppRGBA, Frame.get(), &RawConverted))) return std::nullopt;
  const TComPtr<IWICBitmapSource> Converted(RawConverted);
  UINT Width = 0;
  UINT Height = 0;
  if (FAILED(Converted->GetSize(&Width, &Height)) || Width == 0 || Height == 0 || Width > 65535 || Height > 65535) {
    return std::nullopt;
  }
  TRgbaImage Image;
  Image.Width = static_cast<int>(Width);
  Image.Height = static_cast<int>(Height);
  Image.Rgba.resize(static_cast<size_t>(Width) * Height * 4);
  // No rectangle means the whole picture; a stride of Width * 4 leaves no padding between rows.
  if (FAILED(Converted->CopyPixels(nullptr, Width * 4, static_cast<UINT>(Image.Rgba.size()), Image.Rgba.data()))) {
    return std::nullopt;
  }
  return Image;
}
