#include "Image/ImageRaw.h"

#include <cstring>

#include "Core/Log.h"
#include "Core/Memory.h"
#include "Core/Size.h"

namespace {

// The bytes the levels and faces of a dumped image occupy, or -1 when its
// fields do not describe a readable image.
int64_t DumpedImageBytes(const BASEIMAGE& image) {
  const ColorFormat& f = image.Format;
  if (image.Width <= 0 || image.Height <= 0 || image.MipCount < 0 || image.MipCount > 32 ||
      (image.ImageCount != 0 && image.ImageCount != 1 && image.ImageCount != 6))
    return -1;
  int64_t level;
  if (f.Kind == ColorFormatKindPlain) {
    if (Image_CheckedSize(image.Width, image.Height, f.BytesPerPixel, image.Pitch) < 0 || image.Pitch <= 0) return -1;
    level = static_cast<int64_t>(image.Pitch) * image.Height;
  } else if (f.Kind <= ColorFormatKindBC7SRGB) {
    // Partial blocks at the right and bottom edges are whole blocks in the data.
    level = Size_Mul((static_cast<int64_t>(image.Height) + 3) / 4, (static_cast<int64_t>(image.Width) + 3) / 4,
                     f.Kind == ColorFormatKindDXT1 ? 8 : 16);
  } else {
    return -1;
  }
  int64_t total = level;
  for (int i = 1; i < image.MipCount; ++i) {
    level = level / 4 < 8 ? 8 : level / 4;
    total = Size_Add(total, level);
  }
  total = Size_Mul(total, image.ImageCount > 1 ? image.ImageCount : 1);
  return Size_Fits(total, 0x7FFFFFFF) ? total : -1;
}

}  // namespace

int BaseImage_LoadRawBGRA(ImageStream* stream, BASEIMAGE* image, int headerOnly) {
  uint8_t h[16];
  if (ImageStream_Read(stream, h, sizeof h) != sizeof h || std::memcmp(h, "BGRA", 4) != 0) return -1;
  const uint32_t code = Image_Le32(h + 4);
  if (code != 0x08080808 && code != 0x10101010) return -1;
  const int width = static_cast<int32_t>(Image_Le32(h + 8)), height = static_cast<int32_t>(Image_Le32(h + 12));
  const int64_t bytes = Image_CheckedSize(width, height, 4);
  if (bytes < 0) return -1;
  // The pixels must all be there before a block is made for them.
  const int64_t position = ImageStream_Tell(stream);
  const int64_t available = ImageStream_Size(stream) - position;
  ImageStream_Seek(stream, position);
  if (available < (code == 0x08080808 ? bytes : 2 * bytes)) return -1;
  image->Width = width;
  image->Height = height;
  image->Pitch = width * 4;
  ColorFormat_SetARGB8(&image->Format);
  if (headerOnly) return 0;
  ImageBlock pixels(Image_AllocBytes(bytes));
  if (!pixels) return -1;
  if (code == 0x08080808) {
    if (ImageStream_Read(stream, pixels.get(), static_cast<size_t>(bytes)) != static_cast<size_t>(bytes)) return -1;
  } else {
    ImageBlock row(Image_AllocBytes(static_cast<int64_t>(width) * 8));
    if (!row) return -1;
    uint8_t* out = pixels.get();
    for (int y = 0; y < height; ++y) {
      if (ImageStream_Read(stream, row.get(), static_cast<size_t>(width) * 8) != static_cast<size_t>(width) * 8)
        return -1;
      // The high byte of each little-endian word.
      for (int x = 0; x < width; ++x, out += 4)
        for (int c = 0; c < 4; ++c) out[c] = row.get()[8 * x + 2 * c + 1];
    }
  }
  image->Pixels = pixels.release();
  return 0;
}

int BaseImage_LoadRawDBIM(ImageStream* stream, BASEIMAGE* image, int headerOnly) {
  uint8_t h[41];
  if (ImageStream_Read(stream, h, 4) != 4 || std::memcmp(h, "DBIM", 4) != 0) return -1;
  if (ImageStream_Read(stream, h + 4, sizeof h - 4) != sizeof h - 4) return -1;
  std::memset(image, 0, sizeof *image);
  image->Width = static_cast<int32_t>(Image_Le32(h + 4));
  image->Height = static_cast<int32_t>(Image_Le32(h + 8));
  image->Pitch = static_cast<int32_t>(Image_Le32(h + 12));
  image->MipCount = static_cast<int32_t>(Image_Le32(h + 16));
  image->ImageCount = static_cast<int32_t>(Image_Le32(h + 20));
  const uint32_t dataOffset = Image_Le32(h + 24);
  const uint32_t dataSize = Image_Le32(h + 28);
  ColorFormat& f = image->Format;
  f.Kind = h[36];
  f.ChannelCount = h[37];
  f.ChannelBits = h[38];
  f.IsFloat = h[39];
  f.BytesPerPixel = h[40];
  if (f.Kind == ColorFormatKindPlain && (f.ChannelCount == 0 || f.ChannelBits == 0)) {
    uint8_t m[31];
    if (ImageStream_Read(stream, m, sizeof m) != sizeof m) return -1;
    f.BitDepth = m[0];
    f.NoneLoc = m[1], f.NoneWidth = m[2];
    f.RedWidth = m[3], f.GreenWidth = m[4], f.BlueWidth = m[5], f.AlphaWidth = m[6];
    f.RedLoc = m[7], f.GreenLoc = m[8], f.BlueLoc = m[9], f.AlphaLoc = m[10];
    f.RedMask = Image_Le32(m + 11), f.GreenMask = Image_Le32(m + 15), f.BlueMask = Image_Le32(m + 19), f.AlphaMask = Image_Le32(m + 23);
    f.NoneMask = Image_Le32(m + 27);
    if (f.BitDepth == 0 || f.BitDepth > 32 || f.BytesPerPixel == 0 || f.BytesPerPixel > 4) return -1;
    if (f.BitDepth <= 8) {
      uint8_t index[4];
      if (ImageStream_Read(stream, index, 4) != 4) return -1;
      f.MaxPaletteIndex = static_cast<int32_t>(Image_Le32(index));
      const size_t paletteBytes = (size_t{1} << f.BitDepth) * 4;
      if (ImageStream_Read(stream, f.Palette, paletteBytes) != paletteBytes) return -1;
    }
  } else if (f.Kind == ColorFormatKindPlain && f.BytesPerPixel != f.ChannelCount * f.ChannelBits / 8) {
    return -1;
  }
  // Every consumer reads as many bytes as the fields describe.
  const int64_t bytes = DumpedImageBytes(*image);
  if (bytes < 0 || dataSize < bytes) {
    Log_AddUTF16(L"ダンプ画像のヘッダーが示すデータのサイズが不正です\n");
    return -1;
  }
  if (headerOnly) return 0;
  if (static_cast<int64_t>(dataOffset) + dataSize > ImageStream_Size(stream)) {
    Log_AddUTF16(L"ダンプ画像のデータがファイルに収まっていません\n");
    return -1;
  }
  ImageBlock pixels(Image_AllocBytes(dataSize));
  if (!pixels || ImageStream_Seek(stream, dataOffset) != 0 ||
      ImageStream_Read(stream, pixels.get(), dataSize) != dataSize)
    return -1;
  image->Pixels = pixels.release();
  return 0;
}
