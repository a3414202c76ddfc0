#include "Image/ImagePng.h"

#include <emmintrin.h>
#include <libdeflate.h>

#include <cstdlib>
#include <cstring>
#include <utility>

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
  uint32_t x = 0;
  if constexpr (Depth == 8) {
    // Four pixels at a time: red and blue trade places in each word.
    const __m128i greenAlpha = _mm_set1_epi32(static_cast<int32_t>(0xFF00FF00));
    for (; x + 4 <= width; x += 4, in += 16, out += 16) {
      const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in));
      const __m128i redBlue = _mm_andnot_si128(greenAlpha, v);
      const __m128i swapped = _mm_or_si128(_mm_slli_epi32(redBlue, 16), _mm_srli_epi32(redBlue, 16));
      _mm_storeu_si128(reinterpret_cast<__m128i*>(out), _mm_or_si128(_mm_and_si128(v, greenAlpha), swapped));
    }
  }
  for (; x < width; ++x, in += 4 * step, out += 4) {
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

// Up: sixteen bytes at a time.
void UnfilterUp(const uint8_t* in, uint8_t* out, const uint8_t* above, size_t n) {
  size_t i = 0;
  for (; i + 16 <= n; i += 16) {
    const __m128i x = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in + i));
    const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(above + i));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out + i), _mm_add_epi8(x, b));
  }
  for (; i < n; ++i) out[i] = static_cast<uint8_t>(in[i] + above[i]);
}

constexpr size_t kRowSlack = 16;

// Eight bytes from p as 16-bit lanes, and eight bytes back: the rows have
// kRowSlack bytes of room behind them.
__m128i LoadWide(const uint8_t* p) {
  return _mm_unpacklo_epi8(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(p)), _mm_setzero_si128());
}
void StoreNarrow(uint8_t* p, __m128i x) { _mm_storel_epi64(reinterpret_cast<__m128i*>(p), _mm_packus_epi16(x, x)); }

// Sub, Average and Paeth of pixels of 2 to 8 bytes, a pixel at a time with
// each byte in a 16-bit lane (the lanes past the pixel are don't-cares that
// the next pixel overwrites). Paeth picks without branches: the smallest
// distance, a before b before c.
template <int B, int Type>
void UnfilterPixels(const uint8_t* in, uint8_t* out, const uint8_t* above, size_t n) {
  const __m128i zero = _mm_setzero_si128(), low = _mm_set1_epi16(0xFF);
  __m128i a = zero, c = zero;  // left and above-left
  for (size_t i = 0; i < n; i += B) {
    const __m128i x = LoadWide(in + i);
    const __m128i b = Type == 1 ? zero : LoadWide(above + i);
    __m128i predictor;
    if constexpr (Type == 1) {
      predictor = a;
    } else if constexpr (Type == 3) {
      predictor = _mm_srli_epi16(_mm_add_epi16(a, b), 1);
    } else {
      const __m128i bc = _mm_sub_epi16(b, c), ac = _mm_sub_epi16(a, c);
      const auto distance = [zero](__m128i v) { return _mm_max_epi16(v, _mm_sub_epi16(zero, v)); };
      const __m128i pa = distance(bc), pb = distance(ac), pc = distance(_mm_add_epi16(bc, ac));
      const __m128i least = _mm_min_epi16(_mm_min_epi16(pa, pb), pc);
      const __m128i takeA = _mm_cmpeq_epi16(least, pa), takeB = _mm_cmpeq_epi16(least, pb);
      const __m128i bOrC = _mm_or_si128(_mm_and_si128(takeB, b), _mm_andnot_si128(takeB, c));
      predictor = _mm_or_si128(_mm_and_si128(takeA, a), _mm_andnot_si128(takeA, bOrC));
    }
    a = _mm_and_si128(_mm_add_epi16(x, predictor), low);
    StoreNarrow(out + i, a);
    c = b;
  }
}

// Reconstructs one row from its filtered bytes over the reconstructed row
// above (zeros for the first). false for a filter type PNG does not define.
template <int B>
bool Unfilter(int type, const uint8_t* in, uint8_t* out, const uint8_t* above, size_t n) {
  if (type == 0) {
    std::memcpy(out, in, n);
    return true;
  }
  if (type == 2) {
    UnfilterUp(in, out, above, n);
    return true;
  }
  if constexpr (B > 1) {
    switch (type) {
      case 1: UnfilterPixels<B, 1>(in, out, above, n); return true;
      case 3: UnfilterPixels<B, 3>(in, out, above, n); return true;
      case 4: UnfilterPixels<B, 4>(in, out, above, n); return true;
      default: return false;
    }
  }
  switch (type) {
    case 1:
      out[0] = in[0];
      for (size_t i = 1; i < n; ++i) out[i] = static_cast<uint8_t>(in[i] + out[i - 1]);
      return true;
    case 3:
      out[0] = static_cast<uint8_t>(in[0] + (above[0] >> 1));
      for (size_t i = 1; i < n; ++i) out[i] = static_cast<uint8_t>(in[i] + ((out[i - 1] + above[i]) >> 1));
      return true;
    case 4:
      out[0] = static_cast<uint8_t>(in[0] + above[0]);
      for (size_t i = 1; i < n; ++i) out[i] = static_cast<uint8_t>(in[i] + Paeth(out[i - 1], above[i], above[i - 1]));
      return true;
    default:
      return false;
  }
}

using Unfilterer = bool (*)(int, const uint8_t*, uint8_t*, const uint8_t*, size_t);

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

// Inflates the IDAT data into exactly `bytes` bytes: from the chunk itself
// when there is one, else from the chunks joined. false when the data are not
// exactly the image.
bool InflateImage(const uint8_t* data, size_t size, uint8_t* out, size_t bytes) {
  const uint8_t* first = nullptr;
  size_t total = 0;
  int count = 0;
  WalkChunks(data, size, [&](const uint8_t* type, const uint8_t* chunk, uint32_t length) {
    if (std::memcmp(type, "IDAT", 4) != 0) return 0;
    if (count++ == 0) first = chunk;
    total += length;
    return 0;
  });
  ImageBlock joined;
  const uint8_t* input = first;
  if (count > 1) {
    joined.reset(Image_AllocBytes(static_cast<int64_t>(total)));
    if (!joined) return false;
    uint8_t* at = joined.get();
    WalkChunks(data, size, [&](const uint8_t* type, const uint8_t* chunk, uint32_t length) {
      if (std::memcmp(type, "IDAT", 4) == 0) at = static_cast<uint8_t*>(std::memcpy(at, chunk, length)) + length;
      return 0;
    });
    input = joined.get();
  }
  libdeflate_decompressor* inflater = libdeflate_alloc_decompressor();
  if (!inflater) return false;
  size_t produced = 0;
  const libdeflate_result result = libdeflate_zlib_decompress(inflater, input, total, out, bytes, &produced);
  libdeflate_free_decompressor(inflater);
  return result == LIBDEFLATE_SUCCESS && produced == bytes;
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

  // The filtered data and the two rows (above, current) have room behind
  // them for the pixel loops' whole-word loads and stores. Where a pixel row
  // is no longer than a filtered one, the pixels replace the filtered data in
  // the same block: pixel row y ends where filtered row y + 1 begins.
  const size_t n = static_cast<size_t>(rowBytes), stride = n + kRowSlack;
  const bool inPlace = static_cast<size_t>(image->Pitch) <= n;
  ImageBlock filtered(Image_AllocBytes(filteredBytes + kRowSlack));
  ImageBlock separate(inPlace ? nullptr : Image_AllocBytes(pixelBytes));
  ImageBlock rows(static_cast<uint8_t*>(Memory_AllocZero(2 * stride, __FILE__, __LINE__)));
  if (!filtered || (!inPlace && !separate) || !rows) return -1;
  if (!InflateImage(data, size, filtered.get(), static_cast<size_t>(filteredBytes))) return -1;

  const Unfilterer unfilter = ChooseUnfilter(static_cast<int>(bitsPerPixel < 8 ? 1 : bitsPerPixel / 8));
  uint8_t* out = inPlace ? filtered.get() : separate.get();
  uint8_t* above = rows.get();
  uint8_t* current = above + stride;
  for (uint32_t y = 0; y < h.height; ++y) {
    const uint8_t* row = filtered.get() + y * (n + 1);
    if (!unfilter(row[0], row + 1, current, above, n)) return -1;
    convert(current, out + static_cast<size_t>(y) * image->Pitch, h.width, h);
    std::swap(above, current);
  }
  if (!inPlace) {
    image->Pixels = separate.release();
  } else {
    // Gives the tail back: a shrinking block keeps its place.
    if (void* shrunk = Memory_Realloc(filtered.get(), static_cast<size_t>(pixelBytes), __FILE__, __LINE__)) {
      filtered.release();
      filtered.reset(static_cast<uint8_t*>(shrunk));
    }
    image->Pixels = filtered.release();
  }
  return 0;
}
