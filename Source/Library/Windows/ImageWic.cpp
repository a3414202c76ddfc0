/*
 * Decodes the first frame of an image in memory through Windows Imaging Component into a
 * BASEIMAGE. The start creates one shared factory and registers the loader, and each load builds
 * its own chain of stream, decoder and frame from that factory. Pixel formats in a short table are
 * copied as they are; others go through a converter to 32-bit BGRA. The image is written only
 * after the pixels have been copied.
 */
#include "Windows/ImageWic.h"

#include <wincodec.h>

#include <cstring>

#include "Core/Memory.h"
#include "Windows/DeviceWrappers.h"
#include "Windows/WinAPI.h"

namespace {

constexpr GUID kFactoryClass = {0xCACAF262, 0x9370, 0x4615, {0xA1, 0x3B, 0x9F, 0x55, 0x39, 0xDA, 0x4C, 0x0A}};
constexpr GUID kFactoryInterface = {0xEC5EC8A9, 0xC395, 0x4314, {0x9C, 0x77, 0x54, 0xD7, 0xA9, 0x35, 0xFF, 0x70}};
constexpr GUID kBGRA32 = {0x6FDDC324, 0x4E03, 0x4BFE, {0xB1, 0x85, 0x3D, 0x77, 0x76, 0x8D, 0xC9, 0x0F}};
constexpr GUID kRGBA32 = {0xF5C7AD2D, 0x6A8D, 0x43DD, {0xA7, 0xA8, 0xA2, 0x99, 0x35, 0x26, 0x1A, 0xE9}};
constexpr GUID kBGR32 = {0x6FDDC324, 0x4E03, 0x4BFE, {0xB1, 0x85, 0x3D, 0x77, 0x76, 0x8D, 0xC9, 0x0E}};
constexpr GUID kRGB32 = {0xD98C6B95, 0x3EFE, 0x47D6, {0xBB, 0x25, 0xEB, 0x17, 0x48, 0xAB, 0x0C, 0xF1}};
constexpr GUID kBGR24 = {0x6FDDC324, 0x4E03, 0x4BFE, {0xB1, 0x85, 0x3D, 0x77, 0x76, 0x8D, 0xC9, 0x0C}};
constexpr GUID kRGB24 = {0x6FDDC324, 0x4E03, 0x4BFE, {0xB1, 0x85, 0x3D, 0x77, 0x76, 0x8D, 0xC9, 0x0D}};

// For kRGB32, whose red byte comes first in memory and so lies in the low 8 bits of the pixel. The
// fourth byte carries no alpha.
int SetRGBX32(ColorFormat* format) { return ColorFormat_Setup(format, 32, 0xFF, 0xFF00, 0xFF0000, 0, 0, 0, 0); }

// What WIC delivers as it is, in the order it is looked for.
struct DirectFormat {
  const GUID* pixelFormat;
  int (*setup)(ColorFormat*);
  int bytesPerPixel;
};
// WIC names the bytes in memory order, while the 32-bit setup names run from the high bits down.
// On a little-endian machine BGRA bytes are therefore ARGB8.
const DirectFormat kDirectFormats[] = {
    {&kBGRA32, ColorFormat_SetARGB8, 4}, {&kRGBA32, ColorFormat_SetABGR8, 4}, {&kBGR32, ColorFormat_SetXRGB8, 4},
    {&kRGB32, SetRGBX32, 4},             {&kBGR24, ColorFormat_SetRGB24, 3},  {&kRGB24, ColorFormat_SetBGR24, 3},
};

IWICImagingFactory* g_factory;

// The objects of one decode, released whatever happens.
struct Decode {
  IWICStream* stream = nullptr;
  IWICBitmapDecoder* decoder = nullptr;
  IWICBitmapFrameDecode* frame = nullptr;
  IWICFormatConverter* converter = nullptr;
  // Runs on every return from the loader, including the early ones, when later members are still
  // null. Objects go in the reverse order of their creation.
  ~Decode() {
    ReleaseCom(converter);
    ReleaseCom(frame);
    ReleaseCom(decoder);
    ReleaseCom(stream);
  }
};

}  // namespace

int BaseImage_StartWic() {
  WinAPI_Prepare();
  void* factory = nullptr;
  // A factory that already exists is kept, so a repeated start does not leak one. Failure is not
  // reported; the loader checks for the null factory itself.
  if (!g_factory && WinAPI_FunctionTable.CoCreateInstanceFunc &&
      SUCCEEDED(WinAPI_FunctionTable.CoCreateInstanceFunc(kFactoryClass, nullptr, CLSCTX_INPROC_SERVER,
                                                          kFactoryInterface, &factory)))
    g_factory = static_cast<IWICImagingFactory*>(factory);
  BaseImage_SetPlatformDecoderLast();
  return 0;
}

int BaseImage_StopWic() {
  ReleaseCom(g_factory);
  return 0;
}

int BaseImage_LoadWic(ImageStream* stream, BASEIMAGE* image, int headerOnly) {
  const MemoryStream* memory = ImageStream_Memory(stream);
  if (!g_factory || !memory) return -1;
  Decode d;
  UINT width = 0, height = 0;
  WICPixelFormatGUID pixelFormat;
  // Each call needs the object made by the one before, and the first failure ends the chain. The
  // WIC stream reads the caller's memory without copying it, so that memory must last until the
  // decode is over.
  if (FAILED(g_factory->CreateStream(&d.stream)) ||
      FAILED(d.stream->InitializeFromMemory(static_cast<BYTE*>(const_cast<void*>(memory->data)),
                                            static_cast<DWORD>(memory->size))) ||
      FAILED(g_factory->CreateDecoderFromStream(d.stream, nullptr, WICDecodeMetadataCacheOnDemand, &d.decoder)) ||
      FAILED(d.decoder->GetFrame(0, &d.frame)) || FAILED(d.frame->GetSize(&width, &height)) ||
      FAILED(d.frame->GetPixelFormat(&pixelFormat)))
    return -1;
  const DirectFormat* direct = nullptr;
  for (const DirectFormat& f : kDirectFormats)
    if (IsEqualGUID(pixelFormat, *f.pixelFormat)) {
      direct = &f;
      break;
    }
  const int bytesPerPixel = direct ? direct->bytesPerPixel : 4;
  // The size is checked before anything is allocated, which also keeps the narrowing casts of the
  // byte count and pitch below in range.
  const int64_t bytes = Image_CheckedSize(width, height, bytesPerPixel);
  if (bytes < 0) return -1;
  IWICBitmapSource* source = d.frame;
  // Palette, grey and other formats outside the table end up here and cost 4 bytes a pixel.
  if (!direct) {
    BOOL canConvert = FALSE;
    if (FAILED(g_factory->CreateFormatConverter(&d.converter)) ||
        FAILED(d.converter->CanConvert(pixelFormat, kBGRA32, &canConvert)) || !canConvert ||
        FAILED(d.converter->Initialize(d.frame, kBGRA32, WICBitmapDitherTypeErrorDiffusion, nullptr, 0.0,
                                       WICBitmapPaletteTypeMedianCut)))
      return -1;
    source = d.converter;
  }
  // Holds the pixels until release hands them to the image, so a failed copy frees them.
  ImageBlock pixels(Image_AllocBytes(bytes));
  if (!pixels) return -1;
  // Rows are packed without padding: 5 pixels of 24 bits take 15 bytes, not 16.
  const UINT pitch = width * static_cast<UINT>(bytesPerPixel);
  if (FAILED(source->CopyPixels(nullptr, pitch, static_cast<UINT>(bytes), pixels.get()))) return -1;
  if (direct) direct->setup(&image->Format);
  else ColorFormat_SetARGB8(&image->Format);
  image->Width = static_cast<int32_t>(width);
  image->Height = static_cast<int32_t>(height);
  image->Pitch = static_cast<int32_t>(pitch);
  image->MipCount = 0;
  image->ImageCount = 0;
  image->Pixels = pixels.release();
  return 0;
}
