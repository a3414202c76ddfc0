// libFuzzer driver of one image decoder (ZUZI_FUZZ_LOADER): the own PNG
// decoder, BMP, TGA, the two raw formats, or the whole chain. A decoded image
// must describe a block that is all there: every row of it is read.
#include <cstdint>
#include <cstdio>
#include <cstdlib>

#include "Image/ImageBmp.h"
#include "Image/ImagePng.h"
#include "Image/ImageRaw.h"
#include "Image/ImageTga.h"

namespace {

int DecodeChain(ImageStream* stream, BASEIMAGE* image, int headerOnly) {
  ImageLoadParam param;
  BaseImage_InitLoadParam(&param, headerOnly);
  return BaseImage_DecodeStream(&param, stream, image);
}

constexpr ImageLoaderFunc kLoaders[] = {BaseImage_LoadPngInMemory, BaseImage_LoadBmp,     BaseImage_LoadTga,
                                        BaseImage_LoadRawBGRA,     BaseImage_LoadRawDBIM, DecodeChain};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > 0xFFFFFFFFu) return 0;
  MemoryStream* memory = File_CreateMemoryStream(data, static_cast<uint32_t>(size));
  ImageStream stream{*File_GetMemoryStreamFunctions(), reinterpret_cast<FileStreamId>(memory)};
  BASEIMAGE image{};
  if (kLoaders[ZUZI_FUZZ_LOADER](&stream, &image, 0) == 0) {
    const ColorFormat& f = image.Format;
    if (!image.Pixels || image.Width <= 0 || image.Height <= 0) abort();
    volatile uint8_t sum = 0;
    const auto* bytes = static_cast<const uint8_t*>(image.Pixels);
    if (f.Kind == ColorFormatKindPlain) {
      if (image.Pitch < image.Width * f.BytesPerPixel) abort();
      // The first and the last byte of every row: the sanitizer sees any row the block lacks.
      for (int64_t y = 0; y < image.Height; ++y) sum += bytes[y * image.Pitch] + bytes[(y + 1) * image.Pitch - 1];
    } else {
      // Blocks of 4 x 4 pixels, edges rounded up.
      const int64_t blocks = ((image.Width + 3) / 4) * static_cast<int64_t>((image.Height + 3) / 4);
      sum += bytes[blocks * (f.Kind == ColorFormatKindDXT1 ? 8 : 16) - 1];
    }
    std::free(image.Pixels);
  }
  stream.functions.Close(stream.word);
  return 0;
}
