/*
 * Reads Windows bitmaps into a BASEIMAGE and writes one back as an 8- or 24-bit file. For loading,
 * ReadHeader first gathers the size, depth and colour table or masks into a BmpHeader. The loader
 * then picks one route from that: run-length decoding, unpacking palette indices, copying direct
 * colour rows, or handing the bits to GDI. On the routes decoded here, rows end up top-down in
 * memory whatever the file's order. The writer goes the other way and flips the rows to bottom-up.
 */
#include "Image/ImageBmp.h"

#include <cstring>

#include "Core/Log.h"
#include "Core/Memory.h"
#include "Image/BaseImageBlocks.h"
#include "Image/ImageWrite.h"
#include "Windows/ImageWin.h"

namespace {

constexpr int kFileHeaderBytes = 14;
constexpr int kInfoBytes = 40;

// Stores the value byte by byte, so neither the alignment of p nor the byte order of the machine
// matters: 0x01020304 becomes 04 03 02 01.
void PutLe32(uint8_t* p, uint32_t v) {
  for (int i = 0; i < 4; ++i) p[i] = static_cast<uint8_t>(v >> (8 * i));
}
void PutLe16(uint8_t* p, uint32_t v) {
  p[0] = static_cast<uint8_t>(v);
  p[1] = static_cast<uint8_t>(v >> 8);
}

// The 40-byte header with its colour table or masks after it, as GDI reads it.
struct BmpHeader {
  // 1024 bytes hold the largest colour table, 256 entries of four bytes.
  uint8_t info[kInfoBytes + 1024];
  int32_t width, height;  // height as stored: positive is bottom-up
  int bitCount;
  uint32_t compression;
  // Red, green and blue, in that order. Filled only for bit-field images above 8 bits.
  uint32_t masks[3];
};

// Expands run-length coded rows into one byte per pixel; out is |height|
// rows of `pitch` bytes, zeroed. Writes outside the image are dropped and the
// decode stops at the end of the data.
void DecodeRle(const uint8_t* data, size_t size, bool fourBit, const BmpHeader& h, uint8_t* out, int pitch) {
  const int width = h.width;
  const int rows = h.height < 0 ? -h.height : h.height;
  const int direction = h.height > 0 ? -1 : 1;
  // The position is 64-bit because deltas keep adding to it, past the image edges too.
  int64_t x = 0, row = h.height > 0 ? rows - 1 : 0;
  // x advances even when the pixel is dropped, so that later pixels of the row keep their place.
  const auto put = [&](uint8_t value) {
    if (x >= 0 && x < width && row >= 0 && row < rows) out[row * pitch + x] = value;
    ++x;
  };
  size_t i = 0;
  // Each step needs a whole byte pair. Leaving the image vertically ends the decode, as the row
  // only ever moves one way.
  while (i + 1 < size && row >= 0 && row < rows) {
    const uint8_t count = data[i], value = data[i + 1];
    i += 2;
    if (count > 0) {
      // In 4-bit data one byte holds two alternating pixels, high nibble first: count 5 with value
      // 0x12 gives 1, 2, 1, 2, 1.
      for (int k = 0; k < count && x < width; ++k) put(fourBit ? (k & 1 ? value & 15 : value >> 4) : value);
    } else if (value == 0) {
      x = 0;
      row += direction;
    } else if (value == 1) {
      return;
    } else if (value == 2) {
      // A delta moves right and onward by the next two bytes. The pixels it skips keep the zero of
      // the buffer.
      if (i + 1 >= size) return;
      x += data[i];
      row += direction * static_cast<int64_t>(data[i + 1]);
      i += 2;
    } else {
      // Values from 3 up announce that many literal pixels. Five 4-bit pixels take 3 bytes.
      const size_t bytes = fourBit ? (value + 1u) / 2 : value;
      // i is at most size here, so the subtraction can't wrap.
      if (bytes > size - i) return;
      for (int k = 0; k < value; ++k)
        put(fourBit ? (k & 1 ? data[i + k / 2] & 15 : data[i + k / 2] >> 4) : data[i + k]);
      // Literal runs are padded to an even length, so 3 bytes of pixels advance i by 4. Without
      // this the next pair would be read out of step.
      i += bytes + (bytes & 1);
    }
  }
}

// Bytes of one file row: the bits rounded up to whole bytes, then to a multiple of four. Five
// pixels of 4 bits are 20 bits, 3 bytes, stride 4. The product is taken in 64 bits because width
// times depth can exceed an int.
int64_t FileStride(int width, int bitCount) {
  return ((static_cast<int64_t>(width) * bitCount + 7) / 8 + 3) & ~int64_t{3};
}

void SetPaletteFormat(const BmpHeader& h, ColorFormat* format) {
  ColorFormat_SetPal8Header(format);
  // A 4-bit image has 16 entries, which ReadHeader has placed right behind the 40 header bytes.
  // The fourth byte of an entry is not taken over.
  const int entries = 1 << h.bitCount;
  const uint8_t* table = h.info + kInfoBytes;
  for (int i = 0; i < entries; ++i) format->Palette[i] = {table[4 * i], table[4 * i + 1], table[4 * i + 2], 0};
  format->MaxPaletteIndex = h.bitCount == 8 ? 255 : 15;
}

// The descriptor of a direct-colour layout this loader reads itself, or false.
bool DirectFormat(const BmpHeader& h, ColorFormat* format) {
  // Bit fields must match a known mask triple exactly. For a 16- or 32-bit image with other masks,
  // the false result is what sends the caller to GDI.
  const uint32_t r = h.masks[0], g = h.masks[1], b = h.masks[2];
  if (h.compression == 0) {
    switch (h.bitCount) {
      case 16: ColorFormat_SetX1R5G5B5(format); return true;
      case 24: ColorFormat_SetRGB24(format); return true;
      case 32: ColorFormat_SetARGB8(format); return true;
      default: return false;
    }
  }
  if (h.compression != 3) return false;
  if (h.bitCount == 16 && r == 0x7C00 && g == 0x03E0 && b == 0x001F) return ColorFormat_SetX1R5G5B5(format) == 0;
  if (h.bitCount == 16 && r == 0xF800 && g == 0x07E0 && b == 0x001F) return ColorFormat_SetR5G6B5(format) == 0;
  if (h.bitCount == 32 && r == 0x00FF0000 && g == 0x0000FF00 && b == 0x000000FF) return ColorFormat_SetXRGB8(format) == 0;
  // Red sits in the top byte and the lowest byte is unused, so the format is built from its masks,
  // with no alpha.
  if (h.bitCount == 32 && r == 0xFF000000 && g == 0x00FF0000 && b == 0x0000FF00) {
    ColorFormat_Setup(format, 32, r, g, b, 0, 0, 0, 0);
    return true;
  }
  return false;
}

// Needs the stream at its start, since the colour table is sought by absolute position. On success
// info holds a 40-byte header with the table or masks directly behind it, even if the file's
// header was longer.
int ReadHeader(ImageStream* stream, BmpHeader* h, uint32_t* dataOffset) {
  uint8_t file[kFileHeaderBytes];
  if (ImageStream_Read(stream, file, sizeof file) != sizeof file || file[0] != 'B' || file[1] != 'M') return -1;
  *dataOffset = Image_Le32(file + 10);
  std::memset(h->info, 0, sizeof h->info);
  if (ImageStream_Read(stream, h->info, kInfoBytes) != kInfoBytes) return -1;
  const uint32_t headerBytes = Image_Le32(h->info);
  h->width = static_cast<int32_t>(Image_Le32(h->info + 4));
  h->height = static_cast<int32_t>(Image_Le32(h->info + 8));
  h->bitCount = static_cast<int>(Image_Le16(h->info + 14));
  h->compression = Image_Le32(h->info + 16);
  // INT32_MIN is refused because callers negate the height and it has no positive counterpart.
  if (headerBytes < kInfoBytes || h->width <= 0 || h->height == 0 || h->height == INT32_MIN) return -1;
  // GDI reads the table or masks right after a 40-byte header.
  PutLe32(h->info, kInfoBytes);
  if (h->bitCount >= 1 && h->bitCount <= 8) {
    // Only these depths pass, so the table of 4 << bitCount bytes is at most 1024 and fits info. A
    // file with a shorter table fails the read.
    if (h->bitCount != 1 && h->bitCount != 4 && h->bitCount != 8) return -1;
    // The colour table follows the header, whatever its size.
    if (ImageStream_Seek(stream, kFileHeaderBytes + static_cast<int64_t>(headerBytes)) != 0 ||
        ImageStream_Read(stream, h->info + kInfoBytes, 4u << h->bitCount) != 4u << h->bitCount)
      return -1;
  } else if (h->bitCount == 0) {
    // The loader counts every depth up to 8 as a palette image, so zero has to stop here.
    return -1;
  } else if (h->compression == 3) {
    // Bit-field masks sit 40 bytes into every header form.
    uint8_t masks[12];
    // The stream already stands at byte 54, after the 14 and 40 bytes read so far, so no seek is
    // needed.
    if (ImageStream_Read(stream, masks, sizeof masks) != sizeof masks) return -1;
    for (int i = 0; i < 3; ++i) h->masks[i] = Image_Le32(masks + 4 * i);
    std::memcpy(h->info + kInfoBytes, masks, sizeof masks);
  }
  return 0;
}

}  // namespace

// Returns 0 or -1. Outside the GDI route and the header-only call, image is written only after the
// last step that can fail.
int BaseImage_LoadBmp(ImageStream* stream, BASEIMAGE* image, int headerOnly) {
  const int64_t size = ImageStream_Size(stream);
  auto header = std::make_unique<BmpHeader>();
  BmpHeader& h = *header;
  uint32_t dataOffset = 0;
  if (ReadHeader(stream, &h, &dataOffset) != 0) return -1;
  const int rows = h.height < 0 ? -h.height : h.height;
  const bool palette = h.bitCount <= 8;
  // Each run-length code goes with one depth. A mismatched pair matches none of the routes and is
  // refused below.
  const bool rle = (h.compression == 1 && h.bitCount == 8) || (h.compression == 2 && h.bitCount == 4);
  ColorFormat direct;
  const bool plainPalette = palette && h.compression == 0;
  // direct is filled only when this holds, so it must not be read on the other routes.
  const bool directLayout = !palette && DirectFormat(h, &direct);
  const bool gdi = !palette && !directLayout && h.compression == 3 && (h.bitCount == 16 || h.bitCount == 32);
  if (!rle && !plainPalette && !directLayout && !gdi) return -1;

  const int64_t fileStride = FileStride(h.width, h.bitCount);
  // The width limit keeps the rounding below within an int: 0x7FFFFFFC + 3 is 0x7FFFFFFF.
  if (fileStride > 0x7FFFFFFF || h.width > 0x7FFFFFFC) return -1;
  const int stride = static_cast<int>(fileStride);
  // Palette images take one byte per pixel in memory: a 4-bit image 5 pixels wide has stride 4 but
  // pitch 8. In the other cases the file's row layout is kept.
  const int pitch = palette && !(plainPalette && h.bitCount == 8) ? (h.width + 3) & ~3 : stride;
  const int64_t fileBytes = Image_CheckedSize(stride, rows, 1);
  const int64_t pixelBytes = Image_CheckedSize(pitch, rows, 1);
  // The offset is checked before it is subtracted, so dataBytes can't be negative.
  if (fileBytes < 0 || pixelBytes < 0 || dataOffset > size) return -1;
  const int64_t dataBytes = size - dataOffset;
  // Uncompressed rows must all be there.
  if (!rle && dataBytes < fileBytes) return -1;

  if (headerOnly) {
    if (gdi) ColorFormat_SetRGB24(&image->Format);
    else if (palette) SetPaletteFormat(h, &image->Format);
    else image->Format = direct;
    image->Width = h.width;
    image->Height = rows;
    // GDI output is 24-bit whatever the source depth, with rows padded to four bytes: width 5
    // gives 15 bytes, pitch 16.
    image->Pitch = gdi ? static_cast<int>((static_cast<int64_t>(h.width) * 3 + 3) & ~3) : pitch;
    return 0;
  }
  ImageBlock data(Image_AllocBytes(dataBytes));
  if (!data || ImageStream_Seek(stream, dataOffset) != 0 ||
      ImageStream_Read(stream, data.get(), static_cast<size_t>(dataBytes)) != static_cast<size_t>(dataBytes))
    return -1;

  if (gdi) {
    // The header's image size field is replaced by the computed one, so the file's own value is
    // not relied on.
    PutLe32(h.info + 20, static_cast<uint32_t>(fileBytes));
    return ImageWin_DrawDibToRGB24(h.info, data.get(), image);
  }
  ImageBlock pixels;
  if (rle || (plainPalette && h.bitCount < 8)) {
    // Zeroed, because run-length data may leave pixels unset and those must read as index 0.
    pixels.reset(static_cast<uint8_t*>(Memory_AllocZero(static_cast<size_t>(pixelBytes), __FILE__, __LINE__)));
    if (!pixels) return -1;
    if (rle) {
      DecodeRle(data.get(), static_cast<size_t>(dataBytes), h.bitCount == 4, h, pixels.get(), pitch);
    } else {
      const int perByte = 8 / h.bitCount;
      const int mask = (1 << h.bitCount) - 1;
      for (int fileRow = 0; fileRow < rows; ++fileRow) {
        const uint8_t* in = data.get() + static_cast<size_t>(fileRow) * stride;
        // A positive height means the first file row is the bottom one, so it goes to the last row
        // in memory.
        uint8_t* out = pixels.get() + static_cast<size_t>(h.height > 0 ? rows - 1 - fileRow : fileRow) * pitch;
        // The leftmost pixel is in the highest bits. At 4 bits, x = 3 takes byte 1 with shift 8 -
        // 4 * 2 = 0, the low nibble; at 1 bit, x = 0 shifts by 7.
        for (int x = 0; x < h.width; ++x)
          out[x] = static_cast<uint8_t>(in[x / perByte] >> (8 - h.bitCount * (x % perByte + 1)) & mask);
      }
    }
  } else if (h.height > 0) {
    pixels.reset(Image_AllocBytes(pixelBytes));
    if (!pixels) return -1;
    // Pitch equals stride on this route, so whole rows are copied with their padding.
    for (int y = 0; y < rows; ++y)
      std::memcpy(pixels.get() + static_cast<size_t>(y) * stride,
                  data.get() + static_cast<size_t>(rows - 1 - y) * stride, static_cast<size_t>(stride));
  } else {
    // Rows are already top-down, so the file buffer itself becomes the pixels, including whatever
    // bytes follow the last row.
    pixels = std::move(data);
  }
  if (palette) SetPaletteFormat(h, &image->Format);
  else image->Format = direct;
  image->Width = h.width;
  image->Height = rows;
  image->Pitch = pitch;
  // Ownership passes to the image here.
  image->Pixels = pixels.release();
  return 0;
}

int SaveBaseImageToBmp(const wchar_t* path, BASEIMAGE* image) {
  // Blocks are decoded in place first, as a pixel read would (DXT1-DXT5).
  if (BaseImage_IsBlockKind(image->Format.Kind) && BaseImage_ConvertToPlainFormat(image, 1) != 0) return -1;
  const ColorFormat& f = image->Format;
  const int width = image->Width, height = image->Height;
  // Formats described by channels get depth 0 and are refused by the next check.
  const int depth = f.Kind == ColorFormatKindPlain && f.ChannelCount == 0 ? f.BitDepth : 0;
  if (!image->Pixels || (depth != 8 && depth != 16 && depth != 24 && depth != 32)) return -1;
  const bool indexed = depth == 8;
  // Everything but 8-bit is written as 24-bit, so the row size comes from the width and not from
  // the image's pitch.
  const int stride = indexed ? (width + 3) & ~3 : (3 * width + 3) & ~3;
  const int headerBytes = kInfoBytes + (indexed ? 1024 : 0);
  const int64_t pixelBytes = Image_CheckedSize(width, height, 1, stride);
  if (pixelBytes < 0) return -1;

  ImageBlock info(static_cast<uint8_t*>(Memory_AllocZero(static_cast<size_t>(headerBytes), __FILE__, __LINE__)));
  if (!info) {
    Log_AddUTF16(L"BITMAPINFO構造体用メモリの確保に失敗しました\n");
    return -1;
  }
  PutLe32(info.get(), kInfoBytes);
  PutLe32(info.get() + 4, static_cast<uint32_t>(width));
  // The positive height declares bottom-up rows and must agree with the flip in the copy loop.
  PutLe32(info.get() + 8, static_cast<uint32_t>(height));
  PutLe16(info.get() + 12, 1);
  PutLe16(info.get() + 14, indexed ? 8 : 24);
  // Zeroed so that the padding at the end of each row is defined.
  ImageBlock pixels(static_cast<uint8_t*>(Memory_AllocZero(static_cast<size_t>(pixelBytes), __FILE__, __LINE__)));
  if (!pixels) {
    Log_AddUTF16(L"グラフィック保存用メモリの確保に失敗しました\n");
    return -1;
  }
  const auto* source = static_cast<const uint8_t*>(image->Pixels);
  const int bytes = f.BytesPerPixel;
  // The file wants blue, green, red. With red in the lowest byte, the outer two bytes are swapped;
  // with blue lowest they are copied in order.
  const bool rgbLow = f.RedMask == 0xFF && f.GreenMask == 0xFF00 && f.BlueMask == 0xFF0000;
  const bool rgbHigh = f.RedMask == 0xFF0000 && f.GreenMask == 0xFF00 && f.BlueMask == 0xFF;
  for (int y = 0; y < height; ++y) {
    const uint8_t* in = source + static_cast<size_t>(y) * image->Pitch;
    uint8_t* out = pixels.get() + static_cast<size_t>(height - 1 - y) * stride;
    if (indexed) {
      std::memcpy(out, in, static_cast<size_t>(width));
      continue;
    }
    for (int x = 0; x < width; ++x, in += bytes, out += 3) {
      if (bytes == 4 && rgbLow) {
        out[0] = in[2], out[1] = in[1], out[2] = in[0];
      } else if ((bytes == 4 || bytes == 3) && rgbHigh) {
        out[0] = in[0], out[1] = in[1], out[2] = in[2];
      } else if (bytes == 2) {
        const uint32_t p = in[0] | static_cast<uint32_t>(in[1]) << 8;
        const auto channel = [p](uint32_t mask, int location, int width) {
          // The channel is moved to the top of the byte without filling the low bits, so a full
          // 5-bit value of 31 becomes 248. An absent channel gives 0.
          return static_cast<uint8_t>(width ? ((p & mask) >> location) << (8 - width) : 0);
        };
        out[0] = channel(f.BlueMask, f.BlueLoc, f.BlueWidth);
        out[1] = channel(f.GreenMask, f.GreenLoc, f.GreenWidth);
        out[2] = channel(f.RedMask, f.RedLoc, f.RedWidth);
      } else {
        // Other layouts go through the general pixel reader, one call per pixel.
        int r = 0, g = 0, b = 0;
        BaseImage_GetPixelRGBA(image, x, y, &r, &g, &b, nullptr);
        out[0] = static_cast<uint8_t>(b), out[1] = static_cast<uint8_t>(g), out[2] = static_cast<uint8_t>(r);
      }
    }
  }
  if (indexed)
    for (int i = 0; i < 256; ++i) {
      uint8_t* entry = info.get() + kInfoBytes + 4 * i;
      entry[0] = f.Palette[i].Blue, entry[1] = f.Palette[i].Green, entry[2] = f.Palette[i].Red;
    }

  uint8_t file[kFileHeaderBytes] = {'B', 'M'};
  // The pixels start at byte 54 for 24-bit files and at 14 + 40 + 1024 = 1078 for indexed ones.
  const uint32_t offset = kFileHeaderBytes + headerBytes;
  PutLe32(file + 2, offset + static_cast<uint32_t>(pixelBytes));
  PutLe32(file + 10, offset);
  ImageWriteFile out;
  if (!ImageWrite_Open(&out, path)) {
    Log_AddUTF16(L"ＢＭＰセーブ用ファイルのオープンに失敗しました\n");
    return -1;
  }
  ImageWrite_Bytes(&out, file, sizeof file);
  ImageWrite_Bytes(&out, info.get(), static_cast<size_t>(headerBytes));
  ImageWrite_Bytes(&out, pixels.get(), static_cast<size_t>(pixelBytes));
  // The results of the single writes are not looked at; this call's result is what the caller
  // gets.
  return ImageWrite_Finish(&out, false);
}
