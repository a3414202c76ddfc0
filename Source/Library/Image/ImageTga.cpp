#include "Image/ImageTga.h"

#include <cstring>

#include "Core/Memory.h"

namespace {

constexpr int kHeaderBytes = 18;
constexpr int kFooterBytes = 26;

bool EndsInFooter(ImageStream* stream, int64_t size) {
  uint8_t footer[kFooterBytes];
  if (size < kFooterBytes || ImageStream_Seek(stream, size - kFooterBytes) != 0 ||
      ImageStream_Read(stream, footer, sizeof footer) != sizeof footer)
    return false;
  return std::memcmp(footer + 8, "TRUEVISION-XFILE.", 18) == 0 && footer[0] == 0 && footer[1] == 0 &&
         footer[2] == 0 && footer[3] == 0;
}

// Writes `count` pixels of `bytes` bytes from the coded or plain data into
// out; each stored unit is a pixel, or an index into `map` when one is given.
// false when the data end before every pixel is written.
bool Unpack(const uint8_t* data, size_t size, bool runLength, const uint8_t* map, int bytes, size_t count,
            uint8_t* out) {
  const size_t unit = map ? 1 : static_cast<size_t>(bytes);
  const auto emit = [&](const uint8_t* stored) {
    std::memcpy(out, map ? map + static_cast<size_t>(*stored) * bytes : stored, static_cast<size_t>(bytes));
    out += bytes;
  };
  size_t i = 0, written = 0;
  if (!runLength) {
    if (size / unit < count) return false;
    for (; written < count; ++written, i += unit) emit(data + i);
    return true;
  }
  while (written < count) {
    if (i >= size) return false;
    const uint8_t packet = data[i++];
    size_t n = (packet & 0x7Fu) + 1;
    if (n > count - written) n = count - written;
    if (packet & 0x80) {
      if (size - i < unit) return false;
      for (size_t k = 0; k < n; ++k) emit(data + i);
      i += unit;
    } else {
      if ((size - i) / unit < n) return false;
      for (size_t k = 0; k < n; ++k, i += unit) emit(data + i);
    }
    written += n;
  }
  return true;
}

}  // namespace

int BaseImage_LoadTga(ImageStream* stream, BASEIMAGE* image, int headerOnly) {
  const int64_t size = ImageStream_Size(stream);
  const bool footer = EndsInFooter(stream, size);
  uint8_t h[kHeaderBytes];
  if (ImageStream_Seek(stream, 0) != 0 || ImageStream_Read(stream, h, sizeof h) != sizeof h) return -1;
  const int type = h[2];
  const uint32_t mapFirst = Image_Le16(h + 3), mapLength = Image_Le16(h + 5);
  const int mapEntryBits = h[7];
  const int width = static_cast<int>(Image_Le16(h + 12)), height = static_cast<int>(Image_Le16(h + 14));
  const int pixelBits = h[16], descriptor = h[17];
  const bool mapped = type == 1 || type == 9;
  if (!mapped && type != 2 && type != 10) return -1;
  if (Image_Le16(h + 8) != 0 || Image_Le16(h + 10) != 0 || width == 0 || height == 0 || width > 32768 || height > 32768)
    return -1;
  const int depth = mapped ? mapEntryBits : pixelBits;
  if (depth != 16 && depth != 24 && depth != 32) return -1;
  // Indices are single bytes into a map of at most 256 entries.
  if (mapped && (pixelBits != 8 || mapFirst + mapLength > 256)) return -1;
  const int bytes = depth / 8;
  image->Width = width;
  image->Height = height;
  image->Pitch = width * bytes;
  if (depth == 16) ColorFormat_SetX1R5G5B5(&image->Format);
  else if (depth == 24) ColorFormat_SetRGB24(&image->Format);
  else ColorFormat_SetARGB8(&image->Format);
  if (headerOnly) return 0;

  // The image ID, then the colour map, which a true-colour file may carry too.
  const int64_t mapBytes = static_cast<int64_t>(mapLength) * ((mapEntryBits + 7) / 8);
  const int64_t mapStart = kHeaderBytes + h[0];
  const int64_t dataStart = mapStart + mapBytes;
  const int64_t dataEnd = footer && size - kFooterBytes >= dataStart ? size - kFooterBytes : size;
  if (dataStart > dataEnd) return -1;
  uint8_t map[256 * 4] = {};
  if (mapped && mapLength > 0 &&
      (ImageStream_Seek(stream, mapStart) != 0 ||
       ImageStream_Read(stream, map + mapFirst * bytes, static_cast<size_t>(mapBytes)) != static_cast<size_t>(mapBytes)))
    return -1;
  // Nothing is allocated for pixels the data cannot hold: at best a run
  // packet gives 128 of them.
  const int64_t count = static_cast<int64_t>(width) * height, unit = mapped ? 1 : bytes;
  if (dataEnd - dataStart < (type >= 9 ? (count + 127) / 128 * (1 + unit) : count * unit)) return -1;
  const size_t dataBytes = static_cast<size_t>(dataEnd - dataStart);
  ImageBlock data(Image_AllocBytes(static_cast<int64_t>(dataBytes)));
  ImageBlock pixels(Image_AllocBytes(static_cast<int64_t>(image->Pitch) * height));
  if (!data || !pixels || ImageStream_Seek(stream, dataStart) != 0 ||
      ImageStream_Read(stream, data.get(), dataBytes) != dataBytes)
    return -1;
  if (!Unpack(data.get(), dataBytes, type >= 9, mapped ? map : nullptr, bytes,
              static_cast<size_t>(width) * height, pixels.get()))
    return -1;

  const bool bottomUp = (descriptor & 0x20) == 0;
  const bool rightToLeft = (descriptor & 0x10) != 0;
  if (bottomUp || rightToLeft) {
    // Rows top to bottom, pixels left to right.
    ImageBlock ordered(Image_AllocBytes(static_cast<int64_t>(image->Pitch) * height));
    if (!ordered) return -1;
    for (int y = 0; y < height; ++y) {
      const uint8_t* in = pixels.get() + static_cast<size_t>(bottomUp ? height - 1 - y : y) * image->Pitch;
      uint8_t* out = ordered.get() + static_cast<size_t>(y) * image->Pitch;
      if (!rightToLeft) {
        std::memcpy(out, in, static_cast<size_t>(image->Pitch));
        continue;
      }
      for (int x = 0; x < width; ++x)
        std::memcpy(out + x * bytes, in + static_cast<size_t>(width - 1 - x) * bytes, static_cast<size_t>(bytes));
    }
    pixels = std::move(ordered);
  }
  image->Pixels = pixels.release();
  return 0;
}
