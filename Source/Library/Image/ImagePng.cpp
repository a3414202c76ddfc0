#include "Image/ImagePng.h"

#include <zlib.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "Core/Memory.h"

namespace {

constexpr uint8_t kSignature[8] = {0x89, 0x50, 0x4E, 0x47, 0x0D, 0x0A, 0x1A, 0x0A};

uint32_t Be32(const uint8_t* p) {
  return static_cast<uint32_t>(p[0]) << 24 | static_cast<uint32_t>(p[1]) << 16 | static_cast<uint32_t>(p[2]) << 8 | p[3];
}
uint32_t Be16(const uint8_t* p) { return static_cast<uint32_t>(p[0]) << 8 | p[1]; }

// Calls visit(type, data, length) for each chunk before IEND; visit returns
// 0 to go on, 1 to stop, -1 to refuse. 1 at IEND or a stop, -1 for a refusal,
// a chunk that runs past the data, or data that end without IEND.
template <class Visit>
int WalkChunks(const uint8_t* data, size_t size, Visit&& visit) {
  size_t position = 8;
  for (;;) {
    if (size - position < 12) return -1;
    const uint32_t length = Be32(data + position);
    if (length > size - position - 12) return -1;
    const uint8_t* type = data + position + 4;
    if (std::memcmp(type, "IEND", 4) == 0) return 1;
    const int result = visit(type, data + position + 8, length);
    if (result != 0) return result;
    position += 12 + static_cast<size_t>(length);
  }
}

// What the second walk and the rows need to know.
struct PngHeader {
  uint32_t width, height;
  int depth, colorType;
  int channels;
  const uint8_t* palette = nullptr;
  uint32_t paletteLength = 0;
  const uint8_t* transparency = nullptr;
  uint32_t transparencyLength = 0;
  bool keyed = false;
  uint32_t key[3] = {};  // comparable form: the low byte, or the high byte of 16-bit samples
};

// Samples of one row: the raw value of sample i of a packed row, or the high
// byte of a 16-bit one; and the gray level it stands for.
template <int Depth>
inline uint32_t Sample(const uint8_t* row, size_t i) {
  if constexpr (Depth == 8) return row[i];
  if constexpr (Depth == 16) return row[2 * i];
  if constexpr (Depth < 8) {
    const size_t bit = i * Depth;
    return (row[bit >> 3] >> (8 - Depth - (bit & 7))) & ((1u << Depth) - 1);
  }
}
template <int Depth>
inline uint8_t Level(uint32_t sample) {
  if constexpr (Depth < 8) return static_cast<uint8_t>(sample * (255 / ((1u << Depth) - 1)));
  return static_cast<uint8_t>(sample);
}

using RowConverter = void (*)(const uint8_t* in, uint8_t* out, uint32_t width, const PngHeader& h);

template <int Depth>
void GrayRow(const uint8_t* in, uint8_t* out, uint32_t width, const PngHeader&) {
  if constexpr (Depth == 8) {
    std::memcpy(out, in, width);
  } else {
    for (uint32_t x = 0; x < width; ++x) out[x] = Level<Depth>(Sample<Depth>(in, x));
  }
}
template <int Depth>
void GrayKeyRow(const uint8_t* in, uint8_t* out, uint32_t width, const PngHeader& h) {
  for (uint32_t x = 0; x < width; ++x, out += 4) {
    const uint32_t s = Sample<Depth>(in, x);
    const uint8_t level = Level<Depth>(s);
    out[0] = out[1] = out[2] = level;
    out[3] = s == h.key[0] ? 0 : 255;
  }
}
template <int Depth>
void PaletteRow(const uint8_t* in, uint8_t* out, uint32_t width, const PngHeader&) {
  if constexpr (Depth == 8) {
    std::memcpy(out, in, width);
  } else {
    for (uint32_t x = 0; x < width; ++x) out[x] = static_cast<uint8_t>(Sample<Depth>(in, x));
  }
}
template <int Depth>
void RgbRow(const uint8_t* in, uint8_t* out, uint32_t width, const PngHeader&) {
  constexpr int step = Depth / 8;
  for (uint32_t x = 0; x < width; ++x, in += 3 * step, out += 3) {
    out[0] = in[2 * step];
    out[1] = in[step];
    out[2] = in[0];
  }
}
template <int Depth>
void RgbKeyRow(const uint8_t* in, uint8_t* out, uint32_t width, const PngHeader& h) {
  constexpr int step = Depth / 8;
  for (uint32_t x = 0; x < width; ++x, in += 3 * step, out += 4) {
    out[0] = in[2 * step];
    out[1] = in[step];
    out[2] = in[0];
    out[3] = in[0] == h.key[0] && in[step] == h.key[1] && in[2 * step] == h.key[2] ? 0 : 255;
  }
}
template <int Depth>
void GrayAlphaRow(const uint8_t* in, uint8_t* out, uint32_t width, const PngHeader&) {
  constexpr int step = Depth / 8;
  for (uint32_t x = 0; x < width; ++x, in += 2 * step, out += 4) {
    out[0] = out[1] = out[2] = in[0];
    out[3] = in[step];
  }
}
template <int Depth>
void RgbaRow(const uint8_t* in, uint8_t* out, uint32_t width, const PngHeader&) {
  constexpr int step = Depth / 8;
  for (uint32_t x = 0; x < width; ++x, in += 4 * step, out += 4) {
    out[0] = in[2 * step];
    out[1] = in[step];
    out[2] = in[0];
    out[3] = in[3 * step];
  }
}

// The converter and output bytes per pixel for a header, or null when the
// colour type and depth are not a valid pair.
RowConverter ChooseConverter(const PngHeader& h, int* outBytes) {
  struct Row {
    int colorType, depth, keyed, outBytes;
    RowConverter convert;
  };
  static constexpr Row kRows[] = {
      {0, 1, 0, 1, GrayRow<1>},       {0, 2, 0, 1, GrayRow<2>},       {0, 4, 0, 1, GrayRow<4>},
      {0, 8, 0, 1, GrayRow<8>},       {0, 16, 0, 1, GrayRow<16>},     {0, 1, 1, 4, GrayKeyRow<1>},
      {0, 2, 1, 4, GrayKeyRow<2>},    {0, 4, 1, 4, GrayKeyRow<4>},    {0, 8, 1, 4, GrayKeyRow<8>},
      {0, 16, 1, 4, GrayKeyRow<16>},  {2, 8, 0, 3, RgbRow<8>},        {2, 16, 0, 3, RgbRow<16>},
      {2, 8, 1, 4, RgbKeyRow<8>},     {2, 16, 1, 4, RgbKeyRow<16>},   {3, 1, 0, 1, PaletteRow<1>},
      {3, 2, 0, 1, PaletteRow<2>},    {3, 4, 0, 1, PaletteRow<4>},    {3, 8, 0, 1, PaletteRow<8>},
      {4, 8, 0, 4, GrayAlphaRow<8>},  {4, 16, 0, 4, GrayAlphaRow<16>}, {6, 8, 0, 4, RgbaRow<8>},
      {6, 16, 0, 4, RgbaRow<16>},
  };
  for (const Row& row : kRows)
    if (row.colorType == h.colorType && row.depth == h.depth && row.keyed == (h.keyed ? 1 : 0)) {
      *outBytes = row.outBytes;
      return row.convert;
    }
  return nullptr;
}

inline uint8_t Paeth(int a, int b, int c) {
  const int p = a + b - c;
  const int pa = std::abs(p - a), pb = std::abs(p - b), pc = std::abs(p - c);
  if (pa <= pb && pa <= pc) return static_cast<uint8_t>(a);
  return static_cast<uint8_t>(pb <= pc ? b : c);
}

// Reconstructs one row in place over the reconstructed row above (zeros for
// the first). false for a filter type PNG does not define.
template <int B>
bool Unfilter(int type, uint8_t* row, const uint8_t* above, size_t n) {
  switch (type) {
    case 0:
      return true;
    case 1:
      for (size_t i = B; i < n; ++i) row[i] = static_cast<uint8_t>(row[i] + row[i - B]);
      return true;
    case 2:
      for (size_t i = 0; i < n; ++i) row[i] = static_cast<uint8_t>(row[i] + above[i]);
      return true;
    case 3:
      for (size_t i = 0; i < B && i < n; ++i) row[i] = static_cast<uint8_t>(row[i] + (above[i] >> 1));
      for (size_t i = B; i < n; ++i) row[i] = static_cast<uint8_t>(row[i] + ((row[i - B] + above[i]) >> 1));
      return true;
    case 4:
      for (size_t i = 0; i < B && i < n; ++i) row[i] = static_cast<uint8_t>(row[i] + above[i]);
      for (size_t i = B; i < n; ++i) row[i] = static_cast<uint8_t>(row[i] + Paeth(row[i - B], above[i], above[i - B]));
      return true;
    default:
      return false;
  }
}

using Unfilterer = bool (*)(int, uint8_t*, const uint8_t*, size_t);

Unfilterer ChooseUnfilter(int bytesPerPixel) {
  switch (bytesPerPixel) {
    case 1: return Unfilter<1>;
    case 2: return Unfilter<2>;
    case 3: return Unfilter<3>;
    case 4: return Unfilter<4>;
    case 6: return Unfilter<6>;
    default: return Unfilter<8>;
  }
}

int ReadHeader(const uint8_t* data, size_t size, PngHeader* h) {
  const uint8_t* ihdr = nullptr;
  uint32_t ihdrLength = 0;
  bool idat = false;
  const int walked = WalkChunks(data, size, [&](const uint8_t* type, const uint8_t* chunk, uint32_t length) {
    if (std::memcmp(type, "IHDR", 4) == 0) {
      if (ihdr) return -1;
      ihdr = chunk;
      ihdrLength = length;
    } else if (std::memcmp(type, "PLTE", 4) == 0) {
      if (h->palette) return -1;
      h->palette = chunk;
      h->paletteLength = length;
    } else if (std::memcmp(type, "tRNS", 4) == 0) {
      h->transparency = chunk;
      h->transparencyLength = length;
    } else if (std::memcmp(type, "IDAT", 4) == 0) {
      idat = true;
    }
    return 0;
  });
  if (walked < 0 || !ihdr || ihdrLength < 13 || !idat) return -1;
  h->width = Be32(ihdr);
  h->height = Be32(ihdr + 4);
  h->depth = ihdr[8];
  h->colorType = ihdr[9];
  if (ihdr[10] != 0 || ihdr[11] != 0 || ihdr[12] != 0) return -1;
  if (h->width == 0 || h->height == 0 || h->width > 0x7FFFFFFF || h->height > 0x7FFFFFFF) return -1;
  static constexpr int kChannels[7] = {1, 0, 3, 1, 2, 0, 4};
  if (h->colorType > 6 || kChannels[h->colorType] == 0) return -1;
  h->channels = kChannels[h->colorType];
  if (h->colorType == 3) {
    // Palettes hold 1 to 256 whole entries.
    if (!h->palette || h->paletteLength == 0 || h->paletteLength % 3 != 0 || h->paletteLength > 768) return -1;
  } else if (h->transparency && (h->colorType == 0 || h->colorType == 2)) {
    // A key chunk too short for its key is ignored, as libpng does.
    const uint32_t need = h->colorType == 0 ? 2 : 6;
    h->keyed = h->transparencyLength >= need;
    for (int c = 0; h->keyed && c < (h->colorType == 0 ? 1 : 3); ++c) {
      const uint32_t key = Be16(h->transparency + 2 * c);
      h->key[c] = h->depth == 16 ? key >> 8 : key & 0xFF;
    }
  }
  return 0;
}

void SetOutputFormat(const PngHeader& h, ColorFormat* format) {
  if (h.colorType == 3) {
    const bool alpha = h.transparency != nullptr;
    ColorFormat_SetPal8(format, alpha ? 1 : 0);
    const uint32_t count = h.paletteLength / 3;
    const uint32_t alphas = h.transparencyLength < 256 ? h.transparencyLength : 256;
    for (uint32_t i = 0; i < count; ++i) {
      const uint8_t* rgb = h.palette + 3 * i;
      const uint8_t a = alpha ? (i < alphas ? h.transparency[i] : 255) : 0;
      format->Palette[i] = {rgb[2], rgb[1], rgb[0], a};
    }
    format->MaxPaletteIndex = static_cast<int32_t>(count) - 1;
  } else if (h.colorType == 0 && !h.keyed) {
    ColorFormat_SetGray8(format);
  } else if (h.colorType == 2 && !h.keyed) {
    ColorFormat_SetRGB24(format);
  } else {
    ColorFormat_SetARGB8(format);
  }
}

// Inflates every IDAT up to the stream end into exactly `bytes` bytes, a
// slice at a time; after each slice `rows` gets the bytes inflated so far,
// so the rows are rebuilt while they are still in the cache. false when the
// data are not exactly the image or `rows` refused.
template <class Rows>
bool InflateImage(const uint8_t* data, size_t size, uint8_t* out, size_t bytes, Rows&& rows) {
  constexpr size_t kSlice = 64 * 1024;
  z_stream z;
  std::memset(&z, 0, sizeof z);
  if (inflateInit(&z) != Z_OK) return false;
  z.next_out = out;
  int last = Z_OK;
  bool refused = false;
  WalkChunks(data, size, [&](const uint8_t* type, const uint8_t* chunk, uint32_t length) {
    if (std::memcmp(type, "IDAT", 4) != 0) return 0;
    z.next_in = const_cast<Bytef*>(chunk);
    z.avail_in = length;
    do {
      if (z.avail_out == 0) z.avail_out = static_cast<uInt>(std::min<size_t>(kSlice, bytes - z.total_out));
      last = inflate(&z, Z_NO_FLUSH);
      if (!rows(static_cast<size_t>(z.total_out))) {
        refused = true;
        return -1;
      }
      if (last == Z_STREAM_END) return 1;
      // A buffer error also ends it: an empty IDAT, or more data than the image holds.
      if (last != Z_OK) return -1;
    } while (z.avail_in > 0);
    return 0;
  });
  const bool whole = !refused && last == Z_STREAM_END && z.total_out == bytes;
  inflateEnd(&z);
  return whole;
}

}  // namespace

int BaseImage_LoadPngInMemory(ImageStream* stream, BASEIMAGE* image, int headerOnly) {
  const MemoryStream* memory = ImageStream_Memory(stream);
  if (!memory || !memory->data || memory->size < 8) return -1;
  const auto* data = static_cast<const uint8_t*>(memory->data);
  const size_t size = memory->size;
  if (std::memcmp(data, kSignature, 8) != 0) return -1;

  PngHeader h;
  if (ReadHeader(data, size, &h) != 0) return -1;
  int outBytes = 0;
  const RowConverter convert = ChooseConverter(h, &outBytes);
  if (!convert) return -1;
  const int64_t bitsPerPixel = static_cast<int64_t>(h.depth) * h.channels;
  const int64_t rowBytes = (static_cast<int64_t>(h.width) * bitsPerPixel + 7) / 8;
  const int64_t filteredBytes = Image_CheckedSize(rowBytes + 1, h.height, 1);
  const int64_t pixelBytes = Image_CheckedSize(h.width, h.height, outBytes);
  if (filteredBytes < 0 || pixelBytes < 0) return -1;

  image->Width = static_cast<int32_t>(h.width);
  image->Height = static_cast<int32_t>(h.height);
  image->Pitch = static_cast<int32_t>(h.width) * outBytes;
  SetOutputFormat(h, &image->Format);
  if (headerOnly) return 0;

  ImageBlock pixels(Image_AllocBytes(pixelBytes));
  ImageBlock filtered(Image_AllocBytes(filteredBytes));
  ImageBlock zeros(static_cast<uint8_t*>(Memory_AllocZero(static_cast<size_t>(rowBytes), __FILE__, __LINE__)));
  if (!pixels || !filtered || !zeros) return -1;

  const int pixelStep = static_cast<int>(bitsPerPixel < 8 ? 1 : bitsPerPixel / 8);
  const Unfilterer unfilter = ChooseUnfilter(pixelStep);
  const size_t n = static_cast<size_t>(rowBytes);
  const uint8_t* above = zeros.get();
  uint32_t y = 0;
  const auto rebuildRows = [&](size_t inflated) {
    for (; y < h.height && (y + 1) * (n + 1) <= inflated; ++y) {
      uint8_t* row = filtered.get() + y * (n + 1);
      if (!unfilter(row[0], row + 1, above, n)) return false;
      convert(row + 1, pixels.get() + static_cast<size_t>(y) * image->Pitch, h.width, h);
      above = row + 1;
    }
    return true;
  };
  if (!InflateImage(data, size, filtered.get(), static_cast<size_t>(filteredBytes), rebuildRows) || y != h.height)
    return -1;
  image->Pixels = pixels.release();
  return 0;
}
