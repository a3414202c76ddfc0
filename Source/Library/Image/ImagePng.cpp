#include "Image/ImagePng.h"

#include <emmintrin.h>
#include <libdeflate.h>

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <new>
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
// distance, a before b before c. Each reconstructed pixel is also handed to
// emit(x, lanes), which may write it into the image at once.
template <int B, int Type, class Emit>
void UnfilterPixels(const uint8_t* in, uint8_t* out, const uint8_t* above, size_t n, Emit&& emit) {
  const __m128i zero = _mm_setzero_si128(), low = _mm_set1_epi16(0xFF);
  __m128i a = zero, c = zero;  // left and above-left
  for (size_t i = 0, x = 0; i < n; i += B, ++x) {
    const __m128i v = LoadWide(in + i);
    const __m128i b = Type == 1 ? zero : LoadWide(above + i);
    __m128i predictor;
    if constexpr (Type == 1) {
      predictor = a;
    } else if constexpr (Type == 3) {
      predictor = _mm_srli_epi16(_mm_add_epi16(a, b), 1);
    } else {
      const __m128i bc = _mm_sub_epi16(b, c), ac = _mm_sub_epi16(a, c);
      const auto distance = [zero](__m128i d) { return _mm_max_epi16(d, _mm_sub_epi16(zero, d)); };
      const __m128i pa = distance(bc), pb = distance(ac), pc = distance(_mm_add_epi16(bc, ac));
      const __m128i least = _mm_min_epi16(_mm_min_epi16(pa, pb), pc);
      const __m128i takeA = _mm_cmpeq_epi16(least, pa), takeB = _mm_cmpeq_epi16(least, pb);
      const __m128i bOrC = _mm_or_si128(_mm_and_si128(takeB, b), _mm_andnot_si128(takeB, c));
      predictor = _mm_or_si128(_mm_and_si128(takeA, a), _mm_andnot_si128(takeA, bOrC));
    }
    a = _mm_and_si128(_mm_add_epi16(v, predictor), low);
    StoreNarrow(out + i, a);
    emit(x, a);
    c = b;
  }
}

struct NoEmit {
  void operator()(size_t, __m128i) const {}
};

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
      case 1: UnfilterPixels<B, 1>(in, out, above, n, NoEmit{}); return true;
      case 3: UnfilterPixels<B, 3>(in, out, above, n, NoEmit{}); return true;
      case 4: UnfilterPixels<B, 4>(in, out, above, n, NoEmit{}); return true;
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

// One row reconstructed from its filtered bytes over the row above and
// written into the image: false for a filter type PNG does not define.
// `current` receives the reconstructed row, the next row's `above`.
using RowDecoder = bool (*)(int type, const uint8_t* in, uint8_t* current, const uint8_t* above, size_t n,
                            uint8_t* out, uint32_t width, const PngHeader& h);

// The row reconstructed first, then converted.
template <int B, RowConverter Convert>
bool UnfilterThenConvert(int type, const uint8_t* in, uint8_t* current, const uint8_t* above, size_t n, uint8_t* out,
                         uint32_t width, const PngHeader& h) {
  if (!Unfilter<B>(type, in, current, above, n)) return false;
  Convert(current, out, width, h);
  return true;
}

// The common 8-bit layouts: the pixel loops of Sub, Average and Paeth write
// each pixel into the image as it is made; the other filters are converted
// row by row. Pixel takes the pixel's bytes in 16-bit lanes.
//
// Four lanes of the pixel, picked by Shuffle, stored as four bytes at steps
// of Step: a three-byte pixel's fourth byte is the next pixel's, written over
// next (the image block has room behind its last row).
template <int Shuffle, int Step, RowConverter Row>
struct EmitLanes {
  static constexpr RowConverter kRow = Row;
  static void Pixel(uint8_t* out, size_t x, __m128i p) {
    const __m128i s = _mm_shufflelo_epi16(p, Shuffle);
    const int32_t word = _mm_cvtsi128_si32(_mm_packus_epi16(s, s));
    std::memcpy(out + Step * x, &word, 4);
  }
};
using EmitBgr = EmitLanes<_MM_SHUFFLE(3, 0, 1, 2), 3, RgbRow<8>>;
using EmitBgra = EmitLanes<_MM_SHUFFLE(3, 0, 1, 2), 4, RgbaRow<8>>;
using EmitGrayAlpha = EmitLanes<_MM_SHUFFLE(1, 0, 0, 0), 4, GrayAlphaRow<8>>;

struct EmitHighByte {  // 16-bit gray: the high byte
  static constexpr RowConverter kRow = GrayRow<16>;
  static void Pixel(uint8_t* out, size_t x, __m128i p) { out[x] = static_cast<uint8_t>(_mm_cvtsi128_si32(p)); }
};

template <int B, class Emit>
bool UnfilterIntoImage(int type, const uint8_t* in, uint8_t* current, const uint8_t* above, size_t n, uint8_t* out,
                       uint32_t width, const PngHeader& h) {
  const auto emit = [out](size_t x, __m128i p) { Emit::Pixel(out, x, p); };
  switch (type) {
    case 1: UnfilterPixels<B, 1>(in, current, above, n, emit); return true;
    case 3: UnfilterPixels<B, 3>(in, current, above, n, emit); return true;
    case 4: UnfilterPixels<B, 4>(in, current, above, n, emit); return true;
    default: return UnfilterThenConvert<B, Emit::kRow>(type, in, current, above, n, out, width, h);
  }
}

// How the rows of a header are made: bytes per pixel out, and either a row
// decoder or, where the image keeps the bytes as they are (8-bit gray and
// palette), reconstruction straight into the image over its previous row.
struct RowPlan {
  int outBytes;
  RowDecoder decode;  // null: straight into the image
};

// Null when the colour type and depth are not a valid pair.
const RowPlan* ChoosePlan(const PngHeader& h) {
  struct Row {
    int colorType, depth, keyed;
    RowPlan plan;
  };
  static constexpr Row kRows[] = {
      {0, 1, 0, {1, UnfilterThenConvert<1, GrayRow<1>>}},
      {0, 2, 0, {1, UnfilterThenConvert<1, GrayRow<2>>}},
      {0, 4, 0, {1, UnfilterThenConvert<1, GrayRow<4>>}},
      {0, 8, 0, {1, nullptr}},
      {0, 16, 0, {1, UnfilterIntoImage<2, EmitHighByte>}},
      {0, 1, 1, {4, UnfilterThenConvert<1, GrayKeyRow<1>>}},
      {0, 2, 1, {4, UnfilterThenConvert<1, GrayKeyRow<2>>}},
      {0, 4, 1, {4, UnfilterThenConvert<1, GrayKeyRow<4>>}},
      {0, 8, 1, {4, UnfilterThenConvert<1, GrayKeyRow<8>>}},
      {0, 16, 1, {4, UnfilterThenConvert<2, GrayKeyRow<16>>}},
      {2, 8, 0, {3, UnfilterIntoImage<3, EmitBgr>}},
      {2, 16, 0, {3, UnfilterThenConvert<6, RgbRow<16>>}},
      {2, 8, 1, {4, UnfilterThenConvert<3, RgbKeyRow<8>>}},
      {2, 16, 1, {4, UnfilterThenConvert<6, RgbKeyRow<16>>}},
      {3, 1, 0, {1, UnfilterThenConvert<1, PaletteRow<1>>}},
      {3, 2, 0, {1, UnfilterThenConvert<1, PaletteRow<2>>}},
      {3, 4, 0, {1, UnfilterThenConvert<1, PaletteRow<4>>}},
      {3, 8, 0, {1, nullptr}},
      {4, 8, 0, {4, UnfilterIntoImage<2, EmitGrayAlpha>}},
      {4, 16, 0, {4, UnfilterThenConvert<4, GrayAlphaRow<16>>}},
      {6, 8, 0, {4, UnfilterIntoImage<4, EmitBgra>}},
      {6, 16, 0, {4, UnfilterThenConvert<8, RgbaRow<16>>}},
  };
  for (const Row& row : kRows)
    if (row.colorType == h.colorType && row.depth == h.depth && row.keyed == (h.keyed ? 1 : 0)) return &row.plan;
  return nullptr;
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

// Work space kept from one decode to the next: the inflated rows, the two
// row buffers, the joined data stream and the inflater. A fresh block pays a
// page fault at the first touch of each of its pages, which on large
// pictures costs a good part of what inflating them does. A few decodes at a
// time find a slot; one more makes its own for as long as it runs. The space
// belongs to no image and outlives the library's start and end, so it is
// held outside the library allocator.
class DecodeWork {
 public:
  DecodeWork() = default;
  DecodeWork(const DecodeWork&) = delete;
  DecodeWork& operator=(const DecodeWork&) = delete;
  ~DecodeWork() {
    delete[] block_;
    if (inflater_) libdeflate_free_decompressor(inflater_);
  }
  uint8_t* Reserve(size_t bytes) {
    if (bytes > size_) {
      delete[] block_;
      block_ = new (std::nothrow) uint8_t[bytes];
      size_ = block_ ? bytes : 0;
    }
    return block_;
  }
  libdeflate_decompressor* Inflater() {
    if (!inflater_) inflater_ = libdeflate_alloc_decompressor();
    return inflater_;
  }
  // What a slot keeps for the next decode.
  void Trim() {
    constexpr size_t kKeptBytes = 8 << 20;
    if (size_ <= kKeptBytes) return;
    delete[] block_;
    block_ = nullptr;
    size_ = 0;
  }

 private:
  uint8_t* block_ = nullptr;
  size_t size_ = 0;
  libdeflate_decompressor* inflater_ = nullptr;
};

constexpr int kWorkSlots = 4;
DecodeWork g_work[kWorkSlots];
std::atomic<bool> g_workTaken[kWorkSlots];

class WorkLease {
 public:
  WorkLease() {
    for (int i = 0; i < kWorkSlots; ++i)
      if (!g_workTaken[i].exchange(true, std::memory_order_acquire)) {
        slot_ = i;
        work_ = &g_work[i];
        return;
      }
  }
  WorkLease(const WorkLease&) = delete;
  WorkLease& operator=(const WorkLease&) = delete;
  ~WorkLease() {
    if (slot_ < 0) return;
    work_->Trim();
    g_workTaken[slot_].store(false, std::memory_order_release);
  }
  DecodeWork* operator->() const { return work_; }

 private:
  DecodeWork own_;
  DecodeWork* work_ = &own_;
  int slot_ = -1;
};

// The data chunks: the first one's bytes, how many and their total length.
struct DataChunks {
  const uint8_t* first = nullptr;
  size_t total = 0;
  int count = 0;
};

DataChunks FindDataChunks(const uint8_t* data, size_t size) {
  DataChunks chunks;
  WalkChunks(data, size, [&](const uint8_t* type, const uint8_t* chunk, uint32_t length) {
    if (std::memcmp(type, "IDAT", 4) != 0) return 0;
    if (chunks.count++ == 0) chunks.first = chunk;
    chunks.total += length;
    return 0;
  });
  return chunks;
}

// Inflates the data stream into exactly `bytes` bytes: from the chunk itself
// when there is one, else from the chunks joined into `joined`. false when
// the data are not exactly the image.
bool InflateImage(const uint8_t* data, size_t size, const DataChunks& chunks, uint8_t* joined,
                  libdeflate_decompressor* inflater, uint8_t* out, size_t bytes) {
  const uint8_t* input = chunks.first;
  if (chunks.count > 1) {
    uint8_t* at = joined;
    WalkChunks(data, size, [&](const uint8_t* type, const uint8_t* chunk, uint32_t length) {
      if (std::memcmp(type, "IDAT", 4) == 0) at = static_cast<uint8_t*>(std::memcpy(at, chunk, length)) + length;
      return 0;
    });
    input = joined;
  }
  size_t produced = 0;
  const libdeflate_result result = libdeflate_zlib_decompress(inflater, input, chunks.total, out, bytes, &produced);
  return result == LIBDEFLATE_SUCCESS && produced == bytes;
}

// Room behind the image's last row for the pixel loops' four-byte stores.
constexpr size_t kImageSlack = 4;

}  // namespace

int BaseImage_LoadPngInMemory(ImageStream* stream, BASEIMAGE* image, int headerOnly) {
  const MemoryStream* memory = ImageStream_Memory(stream);
  if (!memory || !memory->data || memory->size < 8) return -1;
  const auto* data = static_cast<const uint8_t*>(memory->data);
  const size_t size = memory->size;
  if (std::memcmp(data, kSignature, 8) != 0) return -1;

  PngHeader h;
  if (ReadHeader(data, size, &h) != 0) return -1;
  const RowPlan* plan = ChoosePlan(h);
  if (!plan) return -1;
  const int64_t bitsPerPixel = static_cast<int64_t>(h.depth) * h.channels;
  const int64_t rowBytes = (static_cast<int64_t>(h.width) * bitsPerPixel + 7) / 8;
  const int64_t filteredBytes = Image_CheckedSize(rowBytes + 1, h.height, 1);
  const int64_t pixelBytes = Image_CheckedSize(h.width, h.height, plan->outBytes);
  if (filteredBytes < 0 || pixelBytes < 0) return -1;

  image->Width = static_cast<int32_t>(h.width);
  image->Height = static_cast<int32_t>(h.height);
  image->Pitch = static_cast<int32_t>(h.width) * plan->outBytes;
  SetOutputFormat(h, &image->Format);
  if (headerOnly) return 0;

  // The work space: the filtered data and the two rows (above, current),
  // each with room behind for the pixel loops' whole-word loads and stores,
  // then the joined data stream.
  const size_t n = static_cast<size_t>(rowBytes), stride = n + kRowSlack;
  const DataChunks chunks = FindDataChunks(data, size);
  // Deflate gives at most 258 bytes for every 2 bits of its data: rows that
  // many bytes cannot hold are refused before anything is allocated.
  if (filteredBytes > static_cast<int64_t>(chunks.total) * 1032) return -1;
  const int64_t workBytes = filteredBytes + static_cast<int64_t>(kRowSlack + 2 * stride) +
                            (chunks.count > 1 ? static_cast<int64_t>(chunks.total) : 0);
  if (workBytes > 0x7FFFFFFF) return -1;
  WorkLease work;
  uint8_t* filtered = work->Reserve(static_cast<size_t>(workBytes));
  libdeflate_decompressor* inflater = work->Inflater();
  if (!filtered || !inflater) return -1;
  uint8_t* above = filtered + filteredBytes + kRowSlack;
  uint8_t* current = above + stride;
  std::memset(above, 0, 2 * stride);
  if (!InflateImage(data, size, chunks, current + stride, inflater, filtered, static_cast<size_t>(filteredBytes)))
    return -1;

  ImageBlock pixels(Image_AllocBytes(pixelBytes + static_cast<int64_t>(kImageSlack)));
  if (!pixels) return -1;
  const size_t pitch = static_cast<size_t>(image->Pitch);
  for (uint32_t y = 0; y < h.height; ++y) {
    const uint8_t* row = filtered + static_cast<size_t>(y) * (n + 1);
    uint8_t* out = pixels.get() + static_cast<size_t>(y) * pitch;
    if (!plan->decode) {
      // The image row is the reconstructed row, and the row above it is in the image too.
      if (!Unfilter<1>(row[0], row + 1, out, y ? out - pitch : above, n)) return -1;
      continue;
    }
    if (!plan->decode(row[0], row + 1, current, above, n, out, h.width, h)) return -1;
    std::swap(above, current);
  }
  image->Pixels = pixels.release();
  return 0;
}
