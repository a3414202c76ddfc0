// libFuzzer driver of one image decoder (ZUZI_FUZZ_LOADER): the own PNG
// decoder, BMP, TGA, the two raw formats, the whole chain, DDS, or the glue
// of libjpeg (with its Exif query), libtiff and libpng (which takes every
// PNG the own decoder declines). A decoded
// image must describe a block that is all there: every row of it, every
// level and face, is read, and blocks are decoded to plain pixels.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "Image/BaseImageBlocks.h"
#include "Image/ImageBmp.h"
#include "Image/ImageDds.h"
#include "Image/ImageJpeg.h"
#include "Image/ImageLibPng.h"
#include "Image/ImagePng.h"
#include "Image/ImageRaw.h"
#include "Image/ImageTga.h"
#include "Image/ImageTiff.h"

namespace {

int DecodeChain(ImageStream* stream, BASEIMAGE* image, int headerOnly) {
  ImageLoadParam param;
  BaseImage_InitLoadParam(&param, headerOnly);
  return BaseImage_DecodeStream(&param, stream, image);
}

// The Exif block is asked for its size, then copied; the file is not decoded.
int QueryExif(ImageStream* stream, BASEIMAGE* image, int) {
  const int length = BaseImage_DecodeJpeg(stream, image, 0, 1, nullptr, 0);
  if (length <= 0) return -1;
  std::vector<uint8_t> block(static_cast<size_t>(length));
  stream->functions.Seek(stream->word, 0, 0);
  if (BaseImage_DecodeJpeg(stream, image, 0, 1, block.data(), block.size()) != length) abort();
  return -1;
}

constexpr ImageLoaderFunc kLoaders[] = {BaseImage_LoadPngInMemory, BaseImage_LoadBmp,     BaseImage_LoadTga,
                                        BaseImage_LoadRawBGRA,     BaseImage_LoadRawDBIM, DecodeChain,
                                        BaseImage_LoadDds,         BaseImage_LoadJpeg,    QueryExif,
                                        BaseImage_LoadTiff,        BaseImage_LoadPng};

// The bytes of all levels and faces as the DDS loader lays them out.
int64_t ChainBytes(const BASEIMAGE& image) {
  const ColorFormat& f = image.Format;
  const int64_t faces = image.ImageCount > 1 ? image.ImageCount : 1;
  if (f.Kind != ColorFormatKindPlain) return BaseImage_BlockChainBytes(f.Kind, image.Width, image.Height, image.MipCount) * faces;
  int64_t total = static_cast<int64_t>(image.Pitch) * image.Height;
  int64_t w = image.Width, h = image.Height;
  for (int level = 1; level < image.MipCount; ++level) {
    w = w > 1 ? w / 2 : 1;
    h = h > 1 ? h / 2 : 1;
    total += w * h * f.BytesPerPixel;
  }
  return total * faces;
}

// Legal images this large (a BMP of a hundred million rows) only zero-fill
// memory; the fuzzer explores more below it.
constexpr double kPixelCap = 1 << 24;

ImageStream OpenStream(const uint8_t* data, size_t size) {
  MemoryStream* memory = File_CreateMemoryStream(data, static_cast<uint32_t>(size));
  return ImageStream{*File_GetMemoryStreamFunctions(), reinterpret_cast<FileStreamId>(memory)};
}

// The size the header asks for (in floating point: headers may ask for more
// than 64 bits hold), or -1 when the header alone is refused.
double HeaderPixels(const uint8_t* data, size_t size) {
  ImageStream stream = OpenStream(data, size);
  BASEIMAGE image{};
  const double pixels = kLoaders[ZUZI_FUZZ_LOADER](&stream, &image, 1) == 0
                            ? static_cast<double>(image.Width) * image.Height * (image.ImageCount > 1 ? image.ImageCount : 1)
                            : -1;
  std::free(image.Pixels);
  stream.functions.Close(stream.word);
  return pixels;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > 0xFFFFFFFFu || HeaderPixels(data, size) > kPixelCap) return 0;
  ImageStream stream = OpenStream(data, size);
  BASEIMAGE image{};
  if (kLoaders[ZUZI_FUZZ_LOADER](&stream, &image, 0) == 0) {
    if (!image.Pixels || image.Width <= 0 || image.Height <= 0) abort();
    volatile uint8_t sum = 0;
    if (ZUZI_FUZZ_LOADER == 6) sum += static_cast<const uint8_t*>(image.Pixels)[ChainBytes(image) - 1];
    // BC7 stays blocks: nothing more to read.
    if (image.Format.Kind != ColorFormatKindPlain) BaseImage_ConvertToPlainFormat(&image, 1);
    const ColorFormat& f = image.Format;
    const auto* bytes = static_cast<const uint8_t*>(image.Pixels);
    if (f.Kind == ColorFormatKindPlain) {
      if (image.Pitch < image.Width * f.BytesPerPixel) abort();
      // The first and the last byte of every row: the sanitizer sees any row the block lacks.
      for (int64_t y = 0; y < image.Height; ++y) sum += bytes[y * image.Pitch] + bytes[(y + 1) * image.Pitch - 1];
    }
    (void)sum;
    std::free(image.Pixels);
  }
  stream.functions.Close(stream.word);
  return 0;
}
