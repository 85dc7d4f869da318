/*
 * Cuts one square out of an embedded PNG strip and turns it into an icon. DecodeSquare runs the
 * bytes through a WIC chain (memory stream, decoder, first frame, converter to 32-bit BGRA) and
 * copies out just the square asked for. EmbeddedIcon can then clear the alpha of white pixels,
 * copies the buffer into a bitmap of the same layout and builds the icon from it. A failed
 * decoding step travels as an empty pixel buffer and ends as a null icon. COM must already be
 * initialized on the calling thread, or the factory cannot be created.
 */
#include "app/win32/shell_pictures_win32.h"

#include <wincodec.h>

#include <cstring>
#include <string_view>
#include <vector>

#include "platform/resources/embedded_files.h"

namespace {

// Holds one COM reference and releases it at the end of the scope, so the early returns need no
// cleanup. Copying is deleted because two holders would release the same reference twice. Out()
// does not release what is already held, so fill each object once.
template <typename T>
class TComPtr {
 public:
  TComPtr() = default;
  ~TComPtr() {
    if (FPtr) FPtr->Release();
  }
  TComPtr(const TComPtr&) = delete;
  TComPtr& operator=(const TComPtr&) = delete;
  T** Out() { return &FPtr; }
  T* operator->() const { return FPtr; }
  T* Get() const { return FPtr; }

 private:
  T* FPtr = nullptr;
};

// The pixels of the square at ALeft as 32-bit BGRA, top row first; empty on failure.
std::vector<BYTE> DecodeSquare(std::string_view APng, int ALeft, UINT& ASide) {
  TComPtr<IWICImagingFactory> Factory;
  if (FAILED(CoCreateInstance(CLSID_WICImagingFactory, nullptr, CLSCTX_INPROC_SERVER, IID_PPV_ARGS(Factory.Out()))))
    return {};
  TComPtr<IWICStream> Stream;
  // The stream reads the caller's bytes in place, so they must stay alive until CopyPixels is
  // done.
  if (FAILED(Factory->CreateStream(Stream.Out())) ||
      FAILED(Stream->InitializeFromMemory(reinterpret_cast<BYTE*>(const_cast<char*>(APng.data())),
                                          static_cast<DWORD>(APng.size()))))
    return {};
  TComPtr<IWICBitmapDecoder> Decoder;
  TComPtr<IWICBitmapFrameDecode> Frame;
  if (FAILED(Factory->CreateDecoderFromStream(Stream.Get(), nullptr, WICDecodeMetadataCacheOnDemand, Decoder.Out())) ||
      FAILED(Decoder->GetFrame(0, Frame.Out())))
    return {};
  TComPtr<IWICFormatConverter> Converter;
  if (FAILED(Factory->CreateFormatConverter(Converter.Out())) ||
      FAILED(Converter->Initialize(Frame.Get(), GUID_WICPixelFormat32bppBGRA, WICBitmapDitherTypeNone, nullptr, 0.0,
                                   WICBitmapPaletteTypeCustom)))
    return {};
  UINT Width = 0, Height = 0;
  Converter->GetSize(&Width, &Height);
  // In a strip 64 wide and 16 high, ALeft 48 passes (48 + 16 = 64) and 49 is refused.
  if (Height == 0 || static_cast<UINT>(ALeft) + Height > Width) return {};
  ASide = Height;
  std::vector<BYTE> Pixels(static_cast<size_t>(Height) * Height * 4);
  const WICRect Square{ALeft, 0, static_cast<INT>(Height), static_cast<INT>(Height)};
  if (FAILED(Converter->CopyPixels(&Square, Height * 4, static_cast<UINT>(Pixels.size()), Pixels.data()))) return {};
  return Pixels;
}

}  // namespace

HICON EmbeddedIcon(const char* AFileName, int ALeft, bool AWhiteTransparent) {
  UINT Side = 0;
  std::vector<BYTE> Pixels = DecodeSquare(EmbeddedFile(AFileName), ALeft, Side);
  if (Pixels.empty()) return nullptr;
  // Pixels are stored as B, G, R, A, so I + 3 is the alpha byte. Just exact white is cleared; a
  // pixel of 254, 255, 255 keeps its alpha.
  if (AWhiteTransparent)
    for (size_t I = 0; I < Pixels.size(); I += 4)
      if (Pixels[I] == 255 && Pixels[I + 1] == 255 && Pixels[I + 2] == 255) Pixels[I + 3] = 0;

  BITMAPV5HEADER Header{};
  Header.bV5Size = sizeof Header;
  Header.bV5Width = static_cast<LONG>(Side);
  Header.bV5Height = -static_cast<LONG>(Side);  // top row first
  Header.bV5Planes = 1;
  Header.bV5BitCount = 32;
  Header.bV5Compression = BI_BITFIELDS;
  Header.bV5RedMask = 0x00FF0000;
  Header.bV5GreenMask = 0x0000FF00;
  Header.bV5BlueMask = 0x000000FF;
  Header.bV5AlphaMask = 0xFF000000;
  void* Bits = nullptr;
  HDC Screen = GetDC(nullptr);
  HBITMAP Color = CreateDIBSection(Screen, reinterpret_cast<BITMAPINFO*>(&Header), DIB_RGB_COLORS, &Bits, nullptr, 0);
  ReleaseDC(nullptr, Screen);
  if (!Color) return nullptr;
  // Rows of 32-bit pixels need no padding, so buffer and bitmap have the same size and layout.
  std::memcpy(Bits, Pixels.data(), Pixels.size());
  HBITMAP Mask = CreateBitmap(static_cast<int>(Side), static_cast<int>(Side), 1, 1, nullptr);
  ICONINFO Info{TRUE, 0, 0, Mask, Color};
  HICON Icon = CreateIconIndirect(&Info);
  // CreateIconIndirect copies both bitmaps, so they are deleted here whether or not it succeeded.
  DeleteObject(Mask);
  DeleteObject(Color);
  return Icon;
}
