// The colour-converting blit: special cases in a fixed order, dedicated loops
// for the common format pairs, and the per-pixel conversion behind them. The
// dedicated loops set their own low, alpha and unused bits.
#include "Image/BaseImageConvert.h"

#include <emmintrin.h>

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstring>
#include <iterator>
#include <utility>

namespace {

// How the bytes of a pixel are to be read. Float, Half and Wide hold one number per channel; the
// packed classes and palette entries are words taken apart by masks.
enum class PixelClass { None, Palette, Packed16, Packed24, Packed32, Nibble, Float, Half, Wide };

// The channel form is tested first and needs both of its fields non-zero; otherwise the bit depth
// decides. A format that fits neither gives None, which Reader::Word reads as 0.
PixelClass ClassOf(const ColorFormat& f) {
  if (f.ChannelCount != 0 && f.ChannelBits != 0) {
    if (f.ChannelCount > 4) return PixelClass::None;
    if (f.ChannelBits == 32 && f.IsFloat) return PixelClass::Float;
    if (f.ChannelBits == 16) return f.IsFloat ? PixelClass::Half : PixelClass::Wide;
    return PixelClass::None;  // 8-bit channels: only the dedicated loops read them
  }
  switch (f.BitDepth) {
    case 4: return PixelClass::Nibble;
    case 8: return PixelClass::Palette;
    case 16: return PixelClass::Packed16;
    case 24: return PixelClass::Packed24;
    case 32: return PixelClass::Packed32;
    default: return PixelClass::None;
  }
}

// Splits the formats into the two families that have separate conversions: one number per channel
// here, masked words or indices otherwise.
bool IsChannelWorld(PixelClass c) { return c == PixelClass::Float || c == PixelClass::Half || c == PixelClass::Wide; }

// Copying bytes allows any alignment and 3-byte pixels. The bytes not loaded stay 0, so a 16- or
// 24-bit pixel can be masked like a 32-bit one; bytes must not exceed 4.
uint32_t Load(const uint8_t* p, int bytes) {
  uint32_t v = 0;
  std::memcpy(&v, p, bytes);
  return v;
}

void Store(uint8_t* p, uint32_t v, int bytes) { std::memcpy(p, &v, bytes); }

// The entry's blue, green, red, alpha bytes read as the word 0xAARRGGBB, so the same mask code
// serves palette colours and packed pixels.
uint32_t EntryValue(const ColorFormatPaletteEntry& e) {
  uint32_t v;
  std::memcpy(&v, &e, sizeof v);
  return v;
}

// v from a channel of from bits (maximum max) to one of to bits: top bits
// when narrowing, floor(v * new maximum / max) when widening.
uint32_t Resize(uint32_t v, int from, int to, uint32_t max) {
  // A channel the source lacks has maximum 0; returning here avoids dividing by it.
  if (max == 0 || from == to) return v;
  if (from > to) return static_cast<uint32_t>(uint64_t{v} >> (from - to));
  // The new maximum is max * 2^k + (2^k - 1), so the scaling splits into a shift and a small
  // quotient. From 5 to 8 bits, 16 gives 16 * 7 / 31 + 128 = 3 + 128 = 131, and 31 gives 7 + 248 =
  // 255.
  const int k = to - from;
  // Up to 16 target bits the product fits 32 bits; wider targets need the 64-bit form below.
  if (to <= 16) return v * ((1u << k) - 1) / max + (v << k);
  return static_cast<uint32_t>(uint64_t{v} * ((uint64_t{1} << k) - 1) / max + (uint64_t{v} << k));
}

// A format's masks taken apart once per blit, so that the pixel loops need just a mask and a
// shift. Absent channels have all fields 0 and read as 0.
struct Channels {
  uint32_t mask[4];  // red, green, blue, alpha
  int loc[4], width[4];
  uint32_t max[4];
  uint32_t Get(uint32_t word, int c) const { return (word & mask[c]) >> loc[c]; }
};

// Derives position, width and maximum from each mask: 0x07E0 gives loc 5, width 6 and max 63. Each
// mask has to be one unbroken run of bits, because the width counts the lowest run while the
// maximum is the whole shifted mask.
Channels ChannelsOf(uint32_t r, uint32_t g, uint32_t b, uint32_t a) {
  Channels ch{};
  const uint32_t masks[4] = {r, g, b, a};
  for (int c = 0; c < 4; ++c) {
    uint32_t m = masks[c];
    ch.mask[c] = m;
    // A zero mask has no set bit to stop the loop below.
    if (!m) continue;
    while (!(m & 1)) {
      m >>= 1;
      ++ch.loc[c];
    }
    ch.max[c] = m;
    while (m & 1) {
      m >>= 1;
      ++ch.width[c];
    }
  }
  return ch;
}

// Float, half and wide-integer pixels take part in integer conversions as ARGB8.
Channels IntegerChannelsOf(const ColorFormat& f) {
  // Reader::Integers reduces such pixels to 8 bits per channel, so the widths and maxima used for
  // scaling must be those of ARGB8 and not come from the format's masks.
  return IsChannelWorld(ClassOf(f)) ? ChannelsOf(0xFF0000, 0xFF00, 0xFF, 0xFF000000)
                                    : ChannelsOf(f.RedMask, f.GreenMask, f.BlueMask, f.AlphaMask);
}

// One pixel of a format, in the forms the conversion needs.
struct Reader {
  // Borrowed, not copied: the descriptor and its palette must outlive the reader.
  const ColorFormat* format;
  PixelClass cls;
  Channels channels;

  explicit Reader(const ColorFormat& f) : format(&f), cls(ClassOf(f)), channels(IntegerChannelsOf(f)) {}

  // Palette and packed pixels: the word the masks describe; anything else 0.
  uint32_t Word(const uint8_t* p) const {
    switch (cls) {
      // A palette pixel turns into its entry's colour here, so callers go on with a colour word
      // and not with the index.
      case PixelClass::Palette: return EntryValue(format->Palette[p[0]]);
      case PixelClass::Packed16: return Load(p, 2);
      case PixelClass::Packed24: return Load(p, 3);
      case PixelClass::Packed32: return Load(p, 4);
      default: return 0;
    }
  }
  // Float and half pixels; missing channels 1.0.
  void Floats(const uint8_t* p, float v[4]) const {
    for (int c = 0; c < 4; ++c) {
      if (c >= format->ChannelCount) {
        v[c] = 1.0f;
      } else if (cls == PixelClass::Half) {
        v[c] = HalfFloatToFloat(Load(p + 2 * c, 2));
      } else {
        // Copied bytewise, since a pixel row need not be aligned for floats.
        std::memcpy(&v[c], p + 4 * c, sizeof(float));
      }
    }
  }
  // Wide-integer pixels; missing channels 65535.
  void Wides(const uint8_t* p, uint32_t v[4]) const {
    for (int c = 0; c < 4; ++c) v[c] = c < format->ChannelCount ? Load(p + 2 * c, 2) : 65535;
  }
  // The channel values in the integer description.
  void Integers(const uint8_t* p, uint32_t v[4]) const {
    if (cls == PixelClass::Float || cls == PixelClass::Half) {
      float f[4];
      Floats(p, f);
      // Clamping comes before the cast, so the cast stays in range; a NaN fails both comparisons
      // and becomes 0. For example 0.5 gives 127 and 1.0 gives 255.
      for (int c = 0; c < 4; ++c) v[c] = f[c] > 1 ? 255 : f[c] > 0 ? static_cast<uint32_t>(f[c] * 255.0f) : 0;
    } else if (cls == PixelClass::Wide) {
      Wides(p, v);
      // Keeps the high byte, so 65535 becomes 255 and the missing channels set by Wides stay
      // opaque.
      for (int c = 0; c < 4; ++c) v[c] >>= 8;
    } else {
      const uint32_t word = Word(p);
      for (int c = 0; c < 4; ++c) v[c] = channels.Get(word, c);
    }
  }
};

// The arguments of one blit with its switches settled, shared by the loops below. It owns nothing:
// the pixel pointers and descriptors are the caller's. Positions are not clipped, so the rectangle
// and its target must lie inside their buffers.
struct Blit {
  uint8_t* destination;
  int destinationPitch;
  const ColorFormat* df;
  const uint8_t* source;
  int sourcePitch;
  const ColorFormat* sf;
  const uint8_t* alpha;
  int alphaPitch;
  const ColorFormat* af;
  // x and y place the result in the destination; left and top are the corner in the source and
  // equally in the alpha image.
  int x, y, left, top, width, height;
  uint32_t transColor;
  bool alphaGiven, alphaOnly, alphaFromRed;
  // Effective switches.
  bool transparent, useAlphaImage;

  uint8_t* DestinationRow(int r) const {
    // Half-byte pixels: x is even whenever they are written.
    const ptrdiff_t column = df->BitDepth == 4 ? x / 2 : static_cast<ptrdiff_t>(x) * df->BytesPerPixel;
    // The row offset is computed in ptrdiff_t, so that a large image does not overflow int in the
    // product.
    return destination + static_cast<ptrdiff_t>(y + r) * destinationPitch + column;
  }
  const uint8_t* SourceRow(int r) const {
    return source + static_cast<ptrdiff_t>(top + r) * sourcePitch + static_cast<ptrdiff_t>(left) * sf->BytesPerPixel;
  }
  // Reads af, so it may be called just when an alpha image is in use. That image must cover the
  // same rectangle as the source.
  const uint8_t* AlphaRow(int r) const {
    return alpha + static_cast<ptrdiff_t>(top + r) * alphaPitch + static_cast<ptrdiff_t>(left) * af->BytesPerPixel;
  }
};

Blit MakeBlit(void* destination, int destinationPitch, const ColorFormat* destinationFormat, const void* source,
              int sourcePitch, const ColorFormat* sourceFormat, const void* alpha, int alphaPitch,
              const ColorFormat* alphaFormat, int x, int y, const GraphicsRect* rect, int transparent,
              uint32_t transColor, int alphaOnly, int alphaFromRed) {
  // Copies the arguments, then settles which source of alpha applies, so that the loops need not
  // weigh the flags against each other.
  Blit b{};
  b.destination = static_cast<uint8_t*>(destination);
  b.destinationPitch = destinationPitch;
  b.df = destinationFormat;
  b.source = static_cast<const uint8_t*>(source);
  b.sourcePitch = sourcePitch;
  b.sf = sourceFormat;
  b.alpha = static_cast<const uint8_t*>(alpha);
  b.alphaPitch = alphaPitch;
  b.af = alphaFormat;
  b.x = x;
  b.y = y;
  b.left = rect->left;
  b.top = rect->top;
  b.width = rect->right - rect->left;
  b.height = rect->bottom - rect->top;
  b.transColor = transColor;
  // An alpha image counts when both its pixels and its descriptor are given.
  b.alphaGiven = alpha && alphaFormat;
  b.alphaOnly = alphaOnly != 0;
  b.alphaFromRed = alphaFromRed != 0;
  const bool destinationAlpha = destinationFormat->AlphaWidth != 0;
  // Real alpha, from the source or from an alpha image, takes precedence over the transparent
  // colour.
  const bool alphaAvailable = destinationAlpha && (b.alphaGiven || sourceFormat->AlphaWidth);
  // The source's own alpha comes before the alpha image, which is used just for sources without
  // any.
  b.useAlphaImage = destinationAlpha && b.alphaGiven && !sourceFormat->AlphaWidth;
  // Keying works by writing alpha, so it is dropped for a destination without an alpha channel. It
  // is also dropped when real alpha is available or red supplies it. Example: RGB24 to ARGB8 can
  // be keyed, RGB24 to R5G6B5 cannot.
  b.transparent = transparent && !alphaAvailable && destinationAlpha && !b.alphaFromRed;
  // With a float, half or wide format on either side, neither keying nor the alpha image takes
  // part.
  if (IsChannelWorld(ClassOf(*destinationFormat)) || IsChannelWorld(ClassOf(*sourceFormat)))
    b.transparent = b.useAlphaImage = false;
  return b;
}

// A reversed rectangle, right before left or bottom above top, counts as empty too.
bool Empty(const Blit& b) { return b.width <= 0 || b.height <= 0; }

// Copies whole pixels without looking at them, so both formats must have the same pixel size and
// meaning. memmove permits source and destination to overlap within a row.
void CopyRows(const Blit& b) {
  const size_t bytes = static_cast<size_t>(b.width) * b.sf->BytesPerPixel;
  for (int r = 0; r < b.height; ++r) std::memmove(b.DestinationRow(r), b.SourceRow(r), bytes);
}

// The transparent colour in source channel values: the code the source
// format gives it (for a palette, the nearest entry's colour), split.
void KeyChannels(const Blit& b, const Reader& source, uint32_t key[3]) {
  const uint32_t t = b.transColor;
  // The key takes the path through the source format so that it loses the same precision as the
  // stored pixels; an 8-bit key could otherwise not equal a 5- or 6-bit channel.
  uint32_t code = MakeColorCodeForFormat(b.sf, (t >> 16) & 0xFF, (t >> 8) & 0xFF, t & 0xFF, 255);
  // The code is an index here. Comparing the entry's colour and not the index means that entries
  // of equal colour are all keyed.
  if (source.cls == PixelClass::Palette) code = EntryValue(b.sf->Palette[code & 0xFF]);
  for (int c = 0; c < 3; ++c) key[c] = source.channels.Get(code, c);
}

// General conversion into a packed or palette destination.
void IntegerWorld(const Blit& b) {
  // Each pixel is read as four integers, its alpha is chosen, channels are resized to the
  // destination's widths, and the word is assembled and stored. Everything that depends on the
  // formats alone is worked out before the loops.
  const ColorFormat& df = *b.df;
  const PixelClass dc = ClassOf(df);
  const Reader source(*b.sf);
  const Channels& s = source.channels;
  const Channels d = IntegerChannelsOf(df);
  const bool destinationAlpha = d.width[3] != 0;
  // Bound to the source format when no alpha image is used, just to have a valid descriptor; its
  // values are then not read.
  const Reader alphaImage(b.useAlphaImage ? *b.af : *b.sf);
  // The alpha image delivers its red channel, so the alpha is scaled from the width and maximum of
  // red.
  const int alphaFromWidth = b.useAlphaImage ? alphaImage.channels.width[0] : s.width[3];
  const uint32_t alphaFromMax = b.useAlphaImage ? alphaImage.channels.max[0] : s.max[3];
  const bool convert = s.width[0] != d.width[0] || s.width[1] != d.width[1] ||
                       (b.useAlphaImage && alphaImage.channels.width[0] != d.width[3]);
  uint32_t key[3] = {};
  if (b.transparent) KeyChannels(b, source, key);
  const int sourceBytes = b.sf->BytesPerPixel, destinationBytes = df.BytesPerPixel;
  const int alphaBytes = b.useAlphaImage ? b.af->BytesPerPixel : 0;

  for (int r = 0; r < b.height; ++r) {
    const uint8_t* from = b.SourceRow(r);
    const uint8_t* alphaFrom = b.useAlphaImage ? b.AlphaRow(r) : nullptr;
    uint8_t* to = b.DestinationRow(r);
    for (int i = 0; i < b.width; ++i, from += sourceBytes, to += destinationBytes) {
      uint32_t v[4];
      source.Integers(from, v);
      // Opaque unless something below supplies an alpha, which covers sources without one.
      uint32_t a = d.max[3];
      bool scaleAlpha = false;
      if (b.transparent) {
        // Already in destination units, so scaleAlpha stays false: the key colour gets 0, other
        // colours the maximum. Keying and the alpha image exclude each other, hence this branch
        // need not advance alphaFrom.
        a = v[0] == key[0] && v[1] == key[1] && v[2] == key[2] ? 0 : d.max[3];
      } else {
        if (b.useAlphaImage) {
          uint32_t alphaValues[4];
          alphaImage.Integers(alphaFrom, alphaValues);
          alphaFrom += alphaBytes;
          a = alphaValues[0];
          scaleAlpha = true;
        } else if (s.width[3]) {
          // The source alpha is still in the source's width; scaleAlpha leaves the resizing to the
          // step below.
          a = destinationAlpha ? v[3] : 0;
          scaleAlpha = destinationAlpha;
        }
        if (b.alphaFromRed) {
          a = v[0];
          scaleAlpha = false;
        }
      }
      if (convert) {
        for (int c = 0; c < 3; ++c) v[c] = Resize(v[c], s.width[c], d.width[c], s.max[c]);
        if (scaleAlpha) a = Resize(a, alphaFromWidth, d.width[3], alphaFromMax);
      }
      // Colour is blanked after alpha has been taken, as alpha may come from red.
      if (b.alphaOnly) v[0] = v[1] = v[2] = 0;
      uint32_t pixel = v[2] << d.loc[2] | v[1] << d.loc[1] | v[0] << d.loc[0];
      // A destination without alpha has no field for it.
      if (destinationAlpha) pixel |= a << d.loc[3];
      switch (dc) {
        // The bits outside every channel are written as ones in 16- and 32-bit words; 24-bit
        // pixels are stored without that step.
        case PixelClass::Packed16: Store(to, pixel | df.NoneMask, 2); break;
        case PixelClass::Packed32: Store(to, pixel | df.NoneMask, 4); break;
        case PixelClass::Packed24: Store(to, pixel, 3); break;
        case PixelClass::Palette: to[0] = static_cast<uint8_t>(pixel); break;
        default: break;
      }
    }
  }
}

// The comparisons keep the cast in range and send NaN to 0; 0.5 gives 32767.
uint32_t FloatToWide(float v) { return v > 1 ? 65535 : v > 0 ? static_cast<uint32_t>(v * 65535.0f) : 0; }

// General conversion into a float, half or wide-integer destination.
void ChannelWorld(const Blit& b) {
  // Each source pixel is brought into two forms, f as floats and w as 16-bit integers, so one
  // store loop can serve every destination class whatever the source was.
  const ColorFormat& df = *b.df;
  const PixelClass dc = ClassOf(df);
  const Reader source(*b.sf);
  // Integer sources are read through their own masks here.
  const Channels s = ChannelsOf(b.sf->RedMask, b.sf->GreenMask, b.sf->BlueMask, b.sf->AlphaMask);
  const bool sourceFloats = source.cls == PixelClass::Float || source.cls == PixelClass::Half;
  const int sourceBytes = b.sf->BytesPerPixel, destinationBytes = df.BytesPerPixel;
  const int channelCount = df.ChannelCount;

  for (int r = 0; r < b.height; ++r) {
    const uint8_t* from = b.SourceRow(r);
    uint8_t* to = b.DestinationRow(r);
    for (int i = 0; i < b.width; ++i, from += sourceBytes, to += destinationBytes) {
      float f[4];
      uint32_t w[4];
      if (sourceFloats) {
        source.Floats(from, f);
        for (int c = 0; c < 4; ++c) w[c] = FloatToWide(f[c]);
      } else if (source.cls == PixelClass::Wide) {
        source.Wides(from, w);
        // The reverse of FloatToWide's scale: 65535 becomes exactly 1.0.
        for (int c = 0; c < 4; ++c) f[c] = static_cast<float>(w[c]) / 65535.0f;
      } else {
        const uint32_t word = source.Word(from);
        for (int c = 0; c < 4; ++c) {
          const uint32_t v = s.Get(word, c);
          // A channel without a mask reads as full, so a source without alpha comes out opaque.
          f[c] = s.max[c] ? static_cast<float>(v) / static_cast<float>(s.max[c]) : 1.0f;
          // A 5-bit 16 gives 16 * 65535 / 31 = 33824. The product is 64-bit because a mask may be
          // wider than 16 bits.
          w[c] = s.max[c] ? static_cast<uint32_t>(uint64_t{v} * 65535 / s.max[c]) : 65535;
        }
      }
      // Must come before the alphaOnly step, which clears red; the other order would give alpha 0.
      if (b.alphaFromRed) {
        f[3] = f[0];
        w[3] = w[0];
      }
      if (b.alphaOnly) {
        f[0] = f[1] = f[2] = 0.0f;
        w[0] = w[1] = w[2] = 0;
      }
      // Just the destination's own channels are stored, in the order red, green, blue, alpha, so a
      // three-channel format drops the alpha.
      for (int c = 0; c < channelCount; ++c) {
        if (dc == PixelClass::Float)
          std::memcpy(to + 4 * c, &f[c], sizeof(float));
        else
          Store(to + 2 * c, dc == PixelClass::Half ? FloatToHalfFloat(f[c]) : w[c], 2);
      }
    }
  }
}

// The destination alone decides: a float source going to a packed format takes the integer path,
// where Reader::Integers clamps it to 8 bits.
void General(const Blit& b) {
  if (IsChannelWorld(ClassOf(*b.df)))
    ChannelWorld(b);
  else
    IntegerWorld(b);
}

// Two 8-bit pixels per byte, the first in the low nibble.
int PackNibbles(const Blit& b) {
  // An odd x would start in the middle of a byte, which the loop below cannot write, and other
  // source depths have no index to pack.
  if (b.sf->BitDepth != 8 || (b.x & 1)) return -1;
  for (int r = 0; r < b.height; ++r) {
    const uint8_t* from = b.SourceRow(r);
    uint8_t* to = b.DestinationRow(r);
    int i = 0;
    // Indices 3 and 10 give the byte 0xA3. Just the low four bits of each index survive.
    for (; i + 1 < b.width; i += 2) *to++ = static_cast<uint8_t>((from[i] & 0x0F) | from[i + 1] << 4);
    // The odd last pixel writes its whole byte; for an index below 16 the high nibble becomes 0.
    if (i < b.width) *to = from[i];
  }
  return 0;
}

// Asks for the matching destination index once per palette entry, 256 times in all, and then
// translates pixels by table. A search per pixel would give the same indices at far greater cost.
void MapPalette(const Blit& b) {
  uint8_t map[256];
  for (int i = 0; i < 256; ++i) {
    const ColorFormatPaletteEntry& e = b.sf->Palette[i];
    map[i] = static_cast<uint8_t>(MakeColorCodeForFormat(b.df, e.Red, e.Green, e.Blue, 0));
  }
  for (int r = 0; r < b.height; ++r) {
    const uint8_t* from = b.SourceRow(r);
    uint8_t* to = b.DestinationRow(r);
    for (int i = 0; i < b.width; ++i) to[i] = map[from[i]];
  }
}

// Channel values as they stand, matched to the nearest destination entry.
void NearestIndices(const Blit& b) {
  const Reader source(*b.sf);
  if (source.cls != PixelClass::Packed16 && source.cls != PixelClass::Packed24 && source.cls != PixelClass::Packed32)
    return;
  const Channels& s = source.channels;
  for (int r = 0; r < b.height; ++r) {
    const uint8_t* from = b.SourceRow(r);
    uint8_t* to = b.DestinationRow(r);
    for (int i = 0; i < b.width; ++i, from += b.sf->BytesPerPixel) {
      // The search runs for each pixel here, as a packed source has no small set of colours to
      // tabulate beforehand.
      const uint32_t word = source.Word(from);
      to[i] = static_cast<uint8_t>(MakeColorCodeForFormat(b.df, s.Get(word, 0), s.Get(word, 1), s.Get(word, 2),
                                                          s.Get(word, 3)));
    }
  }
}

// Copies indices unchanged, which keeps the colours just when both palettes agree or the caller
// wants raw indices. The highest index is gathered on the way and becomes the blit's result.
int CopyIndices(const Blit& b) {
  int highest = 0;
  for (int r = 0; r < b.height; ++r) {
    const uint8_t* from = b.SourceRow(r);
    std::memmove(b.DestinationRow(r), from, b.width);
    for (int i = 0; i < b.width; ++i) highest = from[i] > highest ? from[i] : highest;
  }
  return highest;
}

// Leaves alpha out, so XRGB8 and ARGB8 count as equal here; SameLayout checks the alpha mask on
// top.
bool SameColourMasks(const ColorFormat& a, const ColorFormat& b) {
  return a.BitDepth == b.BitDepth && a.RedMask == b.RedMask && a.GreenMask == b.GreenMask && a.BlueMask == b.BlueMask;
}

// True when the destination pixel would have the very bits of the source pixel, so that rows can
// be copied. Any switch that alters alpha or colour rules this out.
bool SameLayout(const Blit& b) {
  return !b.transparent && !b.useAlphaImage && !b.alphaOnly && !b.alphaFromRed && b.sf->ChannelCount == 0 &&
         b.df->ChannelCount == 0 && SameColourMasks(*b.sf, *b.df) && b.sf->AlphaMask == b.df->AlphaMask;
}

// Holds for pairs such as XRGB8 to ARGB8, where the colour bits sit in the same places and just
// the alpha has to be set. The pixel must fill 2 to 4 whole bytes, as KeyRows loads and stores it
// as one word.
bool KeyInSameLayout(const Blit& b) {
  const int bytes = b.df->BytesPerPixel;
  return b.df->AlphaWidth && b.transparent && !b.alphaOnly && !b.alphaFromRed && SameColourMasks(*b.sf, *b.df) &&
         b.df->BitDepth == bytes * 8 && bytes >= 2 && bytes <= 4;
}

// The pixel keeps its bits; its alpha bits are cleared where its colour bits
// are the key's and set elsewhere.
void KeyRows(const Blit& b) {
  const ColorFormat& df = *b.df;
  const uint32_t t = b.transColor;
  const uint32_t colourBits = df.RedMask | df.GreenMask | df.BlueMask;
  // The code is cut to the colour bits, because the pixels are compared without alpha. The
  // destination's descriptor serves for the source too, as their colour masks are equal.
  const uint32_t key = MakeColorCodeForFormat(&df, (t >> 16) & 0xFF, (t >> 8) & 0xFF, t & 0xFF, 255) & colourBits;
  const int bytes = df.BytesPerPixel;
  for (int r = 0; r < b.height; ++r) {
    const uint8_t* from = b.SourceRow(r);
    uint8_t* to = b.DestinationRow(r);
    for (int i = 0; i < b.width; ++i) {
      const uint32_t p = Load(from + i * bytes, bytes);
      // In ARGB8 with key 0xFF00FF, the pixel 0x00FF00FF stays as it is with alpha 0, while
      // 0x00102030 becomes 0xFF102030.
      Store(to + i * bytes, (p & colourBits) == key ? p & ~df.AlphaMask : p | df.AlphaMask, bytes);
    }
  }
}

// Dedicated loops. They narrow by keeping top bits and widen by shifting
// (new low bits 0), and set alpha and unused bits by a rule of their own, so
// their low bits differ from the per-pixel conversion's.

enum class Label { R5G6B5, X1R5G5B5, A1R5G5B5, A4R4G4B4, R5G5B5X1, R5G5B5A1, RGB24, BGR24, XRGB8, ARGB8, XBGR8, ABGR8,
                   Pal8 };

// Pixel size and the red, green, blue and alpha masks, known at compile time so that shifts and
// masks in the loops are constants.
struct Layout {
  int bytes;
  uint32_t mask[4];
};

// Pal8 describes the palette entry value, whose alpha byte is always there.
constexpr Layout Layouts[] = {
    {2, {0xF800, 0x07E0, 0x001F, 0}},      {2, {0x7C00, 0x03E0, 0x001F, 0}},
    {2, {0x7C00, 0x03E0, 0x001F, 0x8000}}, {2, {0x0F00, 0x00F0, 0x000F, 0xF000}},
    {2, {0xF800, 0x07C0, 0x003E, 0}},      {2, {0xF800, 0x07C0, 0x003E, 0x0001}},
    {3, {0xFF0000, 0xFF00, 0xFF, 0}},      {3, {0xFF, 0xFF00, 0xFF0000, 0}},
    {4, {0xFF0000, 0xFF00, 0xFF, 0}},      {4, {0xFF0000, 0xFF00, 0xFF, 0xFF000000}},
    {4, {0xFF, 0xFF00, 0xFF0000, 0}},      {4, {0xFF, 0xFF00, 0xFF0000, 0xFF000000}},
    {1, {0xFF0000, 0xFF00, 0xFF, 0xFF000000}},
};

constexpr Layout LayoutOf(Label l) { return Layouts[static_cast<int>(l)]; }

// The destination bits outside its colour channels: alpha and unused alike.
constexpr uint32_t SpareBits(const Layout& l) {
  // A 4-byte pixel is treated apart since shifting a 32-bit one by 32 is undefined. The result is
  // 0x8000 for A1R5G5B5, 0xFF000000 for XRGB8 and 0 for R5G6B5.
  const uint32_t all = l.bytes == 4 ? 0xFFFFFFFFu : (1u << (8 * l.bytes)) - 1;
  return all & ~(l.mask[0] | l.mask[1] | l.mask[2]);
}

// How a row sets the spare bits.
enum class Spare {
  Zero,
  Ones,
  Alpha,  // the source alpha (a 1-bit alpha fills them all); a palette without alpha counts as opaque
  Key,    // all ones, or 0 where the compared source bits equal the key
};

// Widening a channel shifts it; one row also repeats the low bit into the new one.
enum class Widen { Shift, RepeatLowBit };

// One dedicated conversion. The same pair of formats may occur twice, with and without keying, and
// the Key rule tells the two apart.
struct Row {
  Label source, destination;
  Spare spare;
  bool anyAlpha = false;  // the destination matches by its colour masks alone
  Widen widen = Widen::Shift;
  uint32_t compared = 0;  // keyed rows: the source bits held against the key
};

using L = Label;
constexpr Spare Zero = Spare::Zero, Ones = Spare::Ones, Alpha = Spare::Alpha, Key = Spare::Key;
constexpr bool AnyAlpha = true;

// Fast takes the first row that fits, and the row's index also selects its compiled loop. A pair
// without a row goes through the per-pixel conversion, which changes the result: X1R5G5B5 red 31
// becomes 248 in ARGB8 by the row here, but 255 there.
constexpr Row rows[] = {
    // Transparent colour off.
    {L::Pal8, L::R5G6B5, Zero},
    {L::Pal8, L::X1R5G5B5, Zero},
    {L::Pal8, L::XRGB8, Ones},
    {L::Pal8, L::ABGR8, Alpha},
    {L::Pal8, L::ARGB8, Alpha},
    {L::ARGB8, L::ABGR8, Alpha},
    {L::ARGB8, L::XRGB8, Alpha},
    {L::RGB24, L::R5G6B5, Zero},
    {L::RGB24, L::X1R5G5B5, Zero},
    {L::RGB24, L::XRGB8, Ones, AnyAlpha},
    {L::RGB24, L::XBGR8, Ones, AnyAlpha},
    {L::BGR24, L::R5G6B5, Zero},
    {L::BGR24, L::X1R5G5B5, Ones},
    {L::BGR24, L::XRGB8, Ones, AnyAlpha},
    {L::BGR24, L::XBGR8, Ones, AnyAlpha},
    {L::XRGB8, L::R5G6B5, Zero},
    {L::XRGB8, L::X1R5G5B5, Zero},
    {L::XRGB8, L::ABGR8, Ones},
    {L::XBGR8, L::XRGB8, Ones},
    {L::XBGR8, L::ARGB8, Ones},
    {L::XBGR8, L::R5G6B5, Zero},
    {L::XBGR8, L::X1R5G5B5, Zero},
    {L::A1R5G5B5, L::ABGR8, Alpha},
    {L::R5G6B5, L::RGB24, Zero},
    {L::R5G6B5, L::XRGB8, Zero},
    {L::R5G6B5, L::ABGR8, Ones},
    {L::R5G6B5, L::X1R5G5B5, Zero},
    {L::R5G6B5, L::A1R5G5B5, Ones},
    {L::X1R5G5B5, L::R5G6B5, Zero, false, Widen::RepeatLowBit},
    {L::X1R5G5B5, L::A1R5G5B5, Ones},
    {L::X1R5G5B5, L::A4R4G4B4, Ones},
    {L::X1R5G5B5, L::ARGB8, Ones},
    {L::X1R5G5B5, L::ABGR8, Ones},
    {L::R5G5B5X1, L::R5G6B5, Zero},
    {L::R5G5B5X1, L::X1R5G5B5, Ones},
    {L::R5G5B5X1, L::A1R5G5B5, Ones},
    {L::R5G5B5X1, L::A4R4G4B4, Ones},
    {L::R5G5B5X1, L::ABGR8, Ones},
    {L::R5G5B5X1, L::ARGB8, Ones},
    // Transparent colour on: the palette compares the whole entry value, alpha byte included.
    {L::Pal8, L::A1R5G5B5, Key, false, Widen::Shift, 0xFFFFFFFF},
    {L::Pal8, L::ARGB8, Key, false, Widen::Shift, 0xFFFFFFFF},
    {L::Pal8, L::ABGR8, Key, false, Widen::Shift, 0xFFFFFFFF},
    {L::RGB24, L::A1R5G5B5, Key, false, Widen::Shift, 0xFFFFFF},
    {L::RGB24, L::ARGB8, Key, false, Widen::Shift, 0xFFFFFF},
    {L::RGB24, L::ABGR8, Key, false, Widen::Shift, 0xFFFFFF},
    {L::BGR24, L::A1R5G5B5, Key, false, Widen::Shift, 0xFFFFFF},
    {L::BGR24, L::ARGB8, Key, false, Widen::Shift, 0xFFFFFF},
    {L::BGR24, L::ABGR8, Key, false, Widen::Shift, 0xFFFFFF},
    {L::XRGB8, L::ABGR8, Key, false, Widen::Shift, 0xFFFFFF},
    {L::R5G6B5, L::R5G5B5A1, Key, false, Widen::Shift, 0xFFDF},
    {L::R5G6B5, L::A1R5G5B5, Key, false, Widen::Shift, 0xFFDF},
    {L::R5G6B5, L::ARGB8, Key, false, Widen::Shift, 0xFFFF},
    {L::R5G6B5, L::ABGR8, Key, false, Widen::Shift, 0xFFFF},
    {L::X1R5G5B5, L::R5G5B5A1, Key, false, Widen::Shift, 0x7FFF},
    {L::X1R5G5B5, L::A1R5G5B5, Key, false, Widen::Shift, 0x7FFF},
    {L::X1R5G5B5, L::ARGB8, Key, false, Widen::Shift, 0xFFFF},
    {L::X1R5G5B5, L::ABGR8, Key, false, Widen::Shift, 0xFFFF},
};

bool Matches(const ColorFormat& f, Label label, bool anyAlpha) {
  const Layout& l = LayoutOf(label);
  // Position and size of every colour channel must agree exactly, because the compiled loop has
  // these masks built in and does not consult the descriptor.
  if (f.Kind != ColorFormatKindPlain || f.ChannelCount != 0 || f.ChannelBits != 0 || f.BitDepth != l.bytes * 8 ||
      f.RedMask != l.mask[0] || f.GreenMask != l.mask[1] || f.BlueMask != l.mask[2])
    return false;
  // A palette without an alpha mask matches as well; RunRow then makes its entries opaque where
  // alpha is wanted. With anyAlpha, an XRGB8 row also serves an ARGB8 destination.
  return anyAlpha || f.AlphaMask == l.mask[3] || (label == Label::Pal8 && f.AlphaMask == 0);
}

// Position of the lowest set bit; the test of m ends the loop for an empty mask, which gives 0.
constexpr int LowBit(uint32_t m) {
  int n = 0;
  while (m && !(m & 1)) {
    m >>= 1;
    ++n;
  }
  return n;
}

// Width of the lowest run of set bits: 0x07E0 gives 6, an empty mask 0.
constexpr int Bits(uint32_t m) {
  m >>= LowBit(m);
  int n = 0;
  while (m & 1) {
    m >>= 1;
    ++n;
  }
  return n;
}

// Two 16-bit pixels in one word: every mask applies to both halves.
struct Pair16 {
  uint32_t v;
};
// 0xF800 becomes 0xF800F800. Shifts do cross from one half to the other, so a value has to be
// masked first to bits that stay inside their half after the shift, as Move does.
constexpr uint32_t Twice(uint32_t m) { return m | m << 16; }
Pair16 operator&(Pair16 a, uint32_t m) { return {a.v & Twice(m)}; }
Pair16 operator|(Pair16 a, Pair16 b) { return {a.v | b.v}; }
Pair16 operator|(Pair16 a, uint32_t m) { return {a.v | Twice(m)}; }
Pair16 operator>>(Pair16 a, int n) { return {a.v >> n}; }
Pair16 operator<<(Pair16 a, int n) { return {a.v << n}; }

// Four 32-bit pixels at once.
struct Lanes {
  // Offers the same operators as Pair16 and plain words, so that Pixel is written once for all
  // three.
  __m128i v;
};
Lanes operator&(Lanes a, uint32_t m) { return {_mm_and_si128(a.v, _mm_set1_epi32(static_cast<int>(m)))}; }
Lanes operator|(Lanes a, Lanes b) { return {_mm_or_si128(a.v, b.v)}; }
Lanes operator|(Lanes a, uint32_t m) { return {_mm_or_si128(a.v, _mm_set1_epi32(static_cast<int>(m)))}; }
// A logical shift: zeros come in from the top, so alpha in the highest byte is not smeared by its
// sign bit.
Lanes operator>>(Lanes a, int n) { return {_mm_srli_epi32(a.v, n)}; }
Lanes operator<<(Lanes a, int n) { return {_mm_slli_epi32(a.v, n)}; }

uint32_t AlphaUnlessKey(uint32_t compared, uint32_t key, uint32_t alpha) { return compared != key ? alpha : 0; }
// Each half is tested by itself, as one pixel of a pair may be the key and the other not.
Pair16 AlphaUnlessKey(Pair16 compared, uint32_t key, uint32_t alpha) {
  const uint32_t low = AlphaUnlessKey(compared.v & 0xFFFF, key, alpha);
  return {low | AlphaUnlessKey(compared.v >> 16, key, alpha) << 16};
}
Lanes AlphaUnlessKey(Lanes compared, uint32_t key, uint32_t alpha) {
  // Matching lanes become all ones, and the and-not below then clears the alpha in exactly those
  // lanes.
  const __m128i isKey = _mm_cmpeq_epi32(compared.v, _mm_set1_epi32(static_cast<int>(key)));
  return {_mm_andnot_si128(isKey, _mm_set1_epi32(static_cast<int>(alpha)))};
}

template <int N, typename Word>
Word ShiftBy(Word v) {
  // The sign is resolved at compile time, because shifting by a negative count is undefined.
  if constexpr (N >= 0)
    return v << N;
  else
    return v >> -N;
}

// One channel from its source bits to its destination bits: the top bits
// when narrowing, shifted up when widening.
template <uint32_t From, uint32_t To, Widen W, typename Word>
Word Move(Word v) {
  // Red from 0xFF0000 to 0xF800 loses 3 bits: kept is 0xF80000, and the shift 11 - 16 - 3 = -8
  // brings it to 0xF800. Blue from 0x1F to 0xFF gains 3, so 31 moves up by 3 to 248.
  constexpr int lost = Bits(From) > Bits(To) ? Bits(From) - Bits(To) : 0;
  constexpr int gained = Bits(To) > Bits(From) ? Bits(To) - Bits(From) : 0;
  // Masking before the shift drops the lost low bits, which would otherwise land in the
  // neighbouring channel.
  constexpr uint32_t kept = From & ~((1u << (LowBit(From) + lost)) - 1);
  Word out = ShiftBy<LowBit(To) + gained - LowBit(From) - lost>(v & kept);
  // Green from 5 to 6 bits: 31 shifts to 62 and its low bit makes it 63, so full green stays full;
  // 16 has low bit 0 and gives 32.
  if constexpr (W == Widen::RepeatLowBit && gained > 0) {
    static_assert(gained == 1, "one new low bit to repeat");
    out = out | ShiftBy<LowBit(To) - LowBit(From)>(v & (From & (0u - From)));
  }
  return out;
}

// Row I's whole conversion, for a single pixel, a pair or four lanes alike. The constexpr branches
// leave just the row's own rule for the spare bits, and key matters to Key rows alone.
template <size_t I, typename Word>
Word Pixel(Word v, uint32_t key) {
  constexpr Row row = rows[I];
  constexpr Layout s = LayoutOf(row.source), d = LayoutOf(row.destination);
  constexpr uint32_t spare = SpareBits(d);
  Word p = Move<s.mask[0], d.mask[0], row.widen>(v) | Move<s.mask[1], d.mask[1], row.widen>(v) |
           Move<s.mask[2], d.mask[2], row.widen>(v);
  if constexpr (row.spare == Spare::Ones) {
    p = p | spare;
  } else if constexpr (row.spare == Spare::Key) {
    // Source bits outside the compared mask, such as the unused byte of XRGB8, do not take part in
    // the comparison.
    p = p | AlphaUnlessKey(v & row.compared, key, spare);
  } else if constexpr (row.spare == Spare::Alpha && Bits(s.mask[3]) == 1) {
    // Shifting one alpha bit up would give 0x80 for opaque, so it fills the spare bits instead.
    // The test needs a plain word, not a pair or lanes; the A1R5G5B5 row that uses it goes through
    // Rows, which supplies one.
    p = p | ((v & s.mask[3]) ? spare : 0);
  } else if constexpr (row.spare == Spare::Alpha) {
    // Alpha is moved to the spare bits and not to an alpha mask, so ARGB8 to XRGB8 carries it into
    // the unused byte.
    p = p | Move<s.mask[3], spare, Widen::Shift>(v);
  }
  return p;
}

// The key in the source's own bits: the palette compares the colour as given,
// the others its channels truncated to the source's widths.
template <size_t I>
uint32_t KeyOf(uint32_t t) {
  constexpr Row row = rows[I];
  constexpr Layout s = LayoutOf(row.source);
  if constexpr (row.spare != Spare::Key) {
    return 0;
  } else if constexpr (row.source == Label::Pal8) {
    return t;
  } else {
    // For R5G6B5 the colour 0xFF00FF becomes 0xF81F.
    const uint32_t placed = Move<0xFF0000, s.mask[0], Widen::Shift>(t) | Move<0xFF00, s.mask[1], Widen::Shift>(t) |
                            Move<0xFF, s.mask[2], Widen::Shift>(t);
    // Pixel masks its source with the same value. With 0xFFDF the lowest green bit is ignored on
    // both sides; if it stayed in the key, no pixel could match such a key.
    return placed & row.compared;
  }
}

// The plain loop, one pixel at a time as a 32-bit word. The sizes are template arguments, so each
// load and store has a fixed length, 3-byte pixels included.
template <int SourceBytes, int DestinationBytes, typename Convert>
void Rows(const Blit& b, Convert convert) {
  for (int r = 0; r < b.height; ++r) {
    const uint8_t* from = b.SourceRow(r);
    uint8_t* to = b.DestinationRow(r);
    for (int i = 0; i < b.width; ++i) Store(to + i * DestinationBytes, convert(Load(from + i * SourceBytes, SourceBytes)), DestinationBytes);
  }
}

// 16-bit to 16-bit: two pixels per word, the row's odd last pixel alone.
template <size_t I>
void PairRows(const Blit& b, uint32_t key) {
  for (int r = 0; r < b.height; ++r) {
    const uint8_t* from = b.SourceRow(r);
    uint8_t* to = b.DestinationRow(r);
    int i = 0;
    // The lower half of the word is the first pixel, both on loading and on storing, so the order
    // is kept.
    for (; i + 2 <= b.width; i += 2) Store(to + 2 * i, Pixel<I>(Pair16{Load(from + 2 * i, 4)}, key).v, 4);
    if (i < b.width) Store(to + 2 * i, Pixel<I>(Load(from + 2 * i, 2), key), 2);
  }
}

// 32-bit sources four pixels at a step, the row's last pixels one by one.
template <size_t I>
void LaneRows(const Blit& b, uint32_t key) {
  constexpr int destinationBytes = LayoutOf(rows[I].destination).bytes;
  for (int r = 0; r < b.height; ++r) {
    const uint8_t* from = b.SourceRow(r);
    uint8_t* to = b.DestinationRow(r);
    int i = 0;
    // A step needs four whole pixels, so the 16-byte load does not run past the end of the row.
    for (; i + 4 <= b.width; i += 4) {
      const Lanes v{_mm_loadu_si128(reinterpret_cast<const __m128i*>(from + 4 * i))};
      const __m128i p = Pixel<I>(v, key).v;
      if constexpr (destinationBytes == 4) {
        _mm_storeu_si128(reinterpret_cast<__m128i*>(to + 4 * i), p);
      } else {
        // Sign-extended low halves pack without saturating.
        const __m128i low = _mm_srai_epi32(_mm_slli_epi32(p, 16), 16);
        // A signed pack would turn 0x0000F800 into 0x7FFF; extended to 0xFFFFF800 it packs to
        // 0xF800. Eight bytes are stored, the four pixels of this step.
        _mm_storel_epi64(reinterpret_cast<__m128i*>(to + 2 * i), _mm_packs_epi32(low, low));
      }
    }
    for (; i < b.width; ++i) Store(to + destinationBytes * i, Pixel<I>(Load(from + 4 * i, 4), key), destinationBytes);
  }
}

template <size_t I>
void RunRow(const Blit& b) {
  constexpr Row row = rows[I];
  constexpr int sourceBytes = LayoutOf(row.source).bytes, destinationBytes = LayoutOf(row.destination).bytes;
  const uint32_t key = KeyOf<I>(b.transColor);
  if constexpr (row.source == Label::Pal8) {
    // Every entry converted once, read by index.
    uint32_t table[256];
    // A palette format without an alpha mask may hold anything in the entries' alpha bytes, so
    // they are set to 255 before the alpha is carried over.
    const uint32_t opaque = row.spare == Spare::Alpha && !b.sf->AlphaMask ? 0xFF000000 : 0;
    for (int i = 0; i < 256; ++i) table[i] = Pixel<I>(EntryValue(b.sf->Palette[i]) | opaque, key);
    // The index is loaded from one byte and so stays within the table's 256 entries.
    Rows<1, destinationBytes>(b, [&](uint32_t index) { return table[index]; });
  } else if constexpr (sourceBytes == 2 && destinationBytes == 2) {
    PairRows<I>(b, key);
  } else if constexpr (sourceBytes == 4 && destinationBytes != 3) {
    LaneRows<I>(b, key);
  } else {
    Rows<sourceBytes, destinationBytes>(b, [key](uint32_t v) { return Pixel<I>(v, key); });
  }
}

using Run = void (*)(const Blit&);

// Instantiates RunRow for each index in turn, so entry i is the loop compiled for rows[i].
template <size_t... I>
constexpr std::array<Run, sizeof...(I)> RunsOf(std::index_sequence<I...>) {
  return {&RunRow<I>...};
}
// Sized from the table, so a new row gets its loop without a second list to maintain.
constexpr auto rowRuns = RunsOf(std::make_index_sequence<std::size(rows)>());

// 8-bit channel images: 1 for G8, 2 for GA8, else 0.
int ByteChannels(const ColorFormat& f) {
  return f.ChannelBits == 8 && !f.IsFloat && (f.ChannelCount == 1 || f.ChannelCount == 2) ? f.ChannelCount : 0;
}

// 32-bit pixels with green in the second byte and red and blue in the outer two.
bool ByteQuad(const ColorFormat& f) {
  return f.ChannelCount == 0 && f.BitDepth == 32 && f.GreenMask == 0xFF00 &&
         ((f.RedMask == 0xFF0000 && f.BlueMask == 0xFF) || (f.RedMask == 0xFF && f.BlueMask == 0xFF0000));
}

// Destination byte j of a pixel takes source byte j mod the source pixel size.
template <int From, int To>
void BytePixels(const uint8_t* from, uint8_t* to, int count) {
  // One source byte is repeated over the whole destination pixel, so in a 32-bit pixel it fills
  // blue, green, red and alpha alike, whichever way round red and blue are.
  for (int i = 0; i < count; ++i)
    for (int j = 0; j < To; ++j) to[i * To + j] = from[i * From + j % From];
}

// Eight pixels per step, a fixed count the compiler unrolls.
template <int From, int To>
void ByteRows(const Blit& b) {
  for (int r = 0; r < b.height; ++r) {
    const uint8_t* from = b.SourceRow(r);
    uint8_t* to = b.DestinationRow(r);
    int i = 0;
    for (; i + 8 <= b.width; i += 8) BytePixels<From, To>(from + i * From, to + i * To, 8);
    // The remaining 0 to 7 pixels; with none left the call does nothing.
    BytePixels<From, To>(from + i * From, to + i * To, b.width - i);
  }
}

bool ByteChannelRows(const Blit& b) {
  const int from = ByteChannels(*b.sf);
  // The result is the destination's pixel size in bytes, or 0 when no loop can write it.
  const int to = ByteQuad(*b.df) ? 4 : ByteChannels(*b.df);
  // By source, then destination bytes; a GA8 source has no G8 loop.
  static constexpr Run runs[2][4] = {{ByteRows<1, 1>, ByteRows<1, 2>, nullptr, ByteRows<1, 4>},
                                     {nullptr, ByteRows<2, 2>, nullptr, ByteRows<2, 4>}};
  // The zero tests come first because the table is indexed with the sizes less one. A null entry
  // marks a combination without a loop.
  if (from == 0 || to == 0 || !runs[from - 1][to - 1]) return false;
  runs[from - 1][to - 1](b);
  return true;
}

// Runs a dedicated loop if one fits and tells whether it did. On false nothing has been written,
// so the caller can still choose another way.
bool Fast(const Blit& b) {
  // Any alpha pointer rules the loops out, even one that the settled switches would ignore, as
  // none of them reads an alpha image.
  if (b.alphaOnly || b.alphaFromRed || b.alpha) return false;
  // The byte loops know no transparent colour, so keyed blits go on to the table.
  if (!b.transparent && ByteChannelRows(b)) return true;
  for (size_t i = 0; i < std::size(rows); ++i) {
    const Row& row = rows[i];
    // Keyed rows serve keyed blits and the others unkeyed ones. The switch compared is the settled
    // one, so a transparent colour that was dropped in MakeBlit finds the ordinary rows.
    if ((row.spare == Spare::Key) == b.transparent && Matches(*b.sf, row.source, false) &&
        Matches(*b.df, row.destination, row.anyAlpha)) {
      rowRuns[i](b);
      return true;
    }
  }
  return false;
}

}  // namespace

int BaseImage_ConvertBlt(void* destination, int destinationPitch, const ColorFormat* destinationFormat,
                         const void* source, int sourcePitch, const ColorFormat* sourceFormat,
                         const void* alpha, int alphaPitch, const ColorFormat* alphaFormat, int x, int y,
                         const GraphicsRect* sourceRect, int transparent, uint32_t transColor, int alphaOnly,
                         int alphaFromRed, int paletteMatching) {
  // The cases below are tried in order and each relies on the earlier ones having returned. Moving
  // one can change both the pixels and the return value.
  const Blit b = MakeBlit(destination, destinationPitch, destinationFormat, source, sourcePitch, sourceFormat, alpha,
                          alphaPitch, alphaFormat, x, y, sourceRect, transparent, transColor, alphaOnly, alphaFromRed);
  if (Empty(b)) return -1;
  const ColorFormat& sf = *sourceFormat;
  const ColorFormat& df = *destinationFormat;
  // Handled first, as the tests further down go by bit depth and masks, which do not describe
  // these formats.
  if (IsChannelWorld(ClassOf(sf)) || IsChannelWorld(ClassOf(df))) {
    // Formats with equal channels need no conversion, so the rows are copied as bytes.
    if (!b.alphaOnly && !b.alphaFromRed && sf.IsFloat == df.IsFloat && sf.ChannelBits == df.ChannelBits &&
        sf.ChannelCount == df.ChannelCount && sf.BytesPerPixel == df.BytesPerPixel)
      CopyRows(b);
    else
      General(b);
    return 0;
  }
  if (df.BitDepth == 4) return PackNibbles(b);
  // Indices are translated just when asked for and when the palettes differ; with equal palettes
  // the plain index copy below gives the right colours and also reports the highest index.
  if (paletteMatching && sf.BitDepth == 8 && df.BitDepth == 8 &&
      std::memcmp(sf.Palette, df.Palette, sizeof sf.Palette) != 0) {
    MapPalette(b);
    return 0;
  }
  if (df.BitDepth == 8 && sf.BitDepth != 8 && !b.alphaFromRed) {
    NearestIndices(b);
    return 0;
  }
  // The source is 8-bit here, since other depths have returned above unless alpha comes from red.
  // This is the case whose result can be above 0.
  if (df.BitDepth == 8 && !b.alphaOnly && !b.alphaFromRed) return CopyIndices(b);
  if (SameLayout(b)) {
    if (df.BitDepth == 16 || df.BitDepth == 24 || df.BitDepth == 32) CopyRows(b);
    return 0;
  }
  // Tried before the dedicated loops, because with equal colour masks just the alpha bits need to
  // change and the colour keeps all its bits.
  if (KeyInSameLayout(b)) {
    KeyRows(b);
    return 0;
  }
  // A dedicated loop has priority, and its rounding differs from the per-pixel path, so adding or
  // removing one alters the output for that pair.
  if (!Fast(b)) General(b);
  return 0;
}

// Goes straight to the per-pixel conversion, without index copies, palette matching or dedicated
// loops. Channels are therefore widened by Resize, full 5-bit red to 255 and not 248.
int BaseImage_ConvertBltGeneral(void* destination, int destinationPitch, const ColorFormat* destinationFormat,
                                const void* source, int sourcePitch, const ColorFormat* sourceFormat,
                                const void* alpha, int alphaPitch, const ColorFormat* alphaFormat, int x, int y,
                                const GraphicsRect* sourceRect, int transparent, uint32_t transColor, int alphaOnly,
                                int alphaFromRed) {
  const Blit b = MakeBlit(destination, destinationPitch, destinationFormat, source, sourcePitch, sourceFormat, alpha,
                          alphaPitch, alphaFormat, x, y, sourceRect, transparent, transColor, alphaOnly, alphaFromRed);
  if (Empty(b)) return -1;
  General(b);
  return 0;
}

// Gives 1 when a dedicated loop did the work. 0 means that nothing was written, either because no
// loop fits or because the rectangle is empty. The copy and same-layout cases of
// BaseImage_ConvertBlt are not tried here.
int BaseImage_ConvertBltFast(void* destination, int destinationPitch, const ColorFormat* destinationFormat,
                             const void* source, int sourcePitch, const ColorFormat* sourceFormat, const void* alpha,
                             int alphaPitch, const ColorFormat* alphaFormat, int x, int y,
                             const GraphicsRect* sourceRect, int transparent, uint32_t transColor, int alphaOnly,
                             int alphaFromRed) {
  const Blit b = MakeBlit(destination, destinationPitch, destinationFormat, source, sourcePitch, sourceFormat, alpha,
                          alphaPitch, alphaFormat, x, y, sourceRect, transparent, transColor, alphaOnly, alphaFromRed);
  return !Empty(b) && Fast(b) ? 1 : 0;
}

namespace {

// Each output pixel the floor of the mean of its 2 x 2 (or 2 x 1, 1 x 2)
// source box, channel by channel; bits outside the channels become 0.
// Row by row and left to right, so that halving in place reads every
// source pixel before it is written over.
template <typename Word>
void HalveWords(const ColorFormat& f, uint8_t* dest, int destPitch, const uint8_t* src, int srcPitch, int destX,
                int destY, int srcX, int srcY, int width, int height) {
  const uint32_t masks[4] = {f.RedMask, f.GreenMask, f.BlueMask, f.AlphaMask};
  // Taken from the descriptor and not derived from the masks, so the two sets of fields must
  // agree.
  const int locations[4] = {f.RedLoc, f.GreenLoc, f.BlueLoc, f.AlphaLoc};
  // A side of length 1 has no neighbour to average with, so the box is one pixel wide or high
  // there.
  const int across = width == 1 ? 1 : 2, down = height == 1 ? 1 : 2;
  // The base-2 logarithm of the box's pixel count: 2 for 2 x 2, 1 for 2 x 1 or 1 x 2, so the shift
  // divides by that count.
  const int shift = (across - 1) + (down - 1);
  const auto at = [](const uint8_t* base, int pitch, int x, int y) {
    Word word;
    std::memcpy(&word, base + static_cast<ptrdiff_t>(y) * pitch + static_cast<ptrdiff_t>(x) * sizeof(Word),
                sizeof word);
    return word;
  };
  // Adding 1 turns a height of 1 into one output row; an even height such as 6 still gives 3.
  for (int j = 0; j < (height + 1) / 2; ++j) {
    for (int k = 0; k < (width + 1) / 2; ++k) {
      // 64 bits, since four values of a very wide channel could overflow 32.
      uint64_t sums[4] = {};
      for (int dy = 0; dy < down; ++dy)
        for (int dx = 0; dx < across; ++dx) {
          const uint32_t word = at(src, srcPitch, srcX + 2 * k + dx, srcY + 2 * j + dy);
          for (int c = 0; c < 4; ++c) sums[c] += (word & masks[c]) >> locations[c];
        }
      uint32_t out = 0;
      // Channel values 10, 11, 11 and 11 sum to 43, and 43 >> 2 gives 10. Summing each channel
      // apart keeps carries out of the neighbouring channel.
      for (int c = 0; c < 4; ++c) out |= static_cast<uint32_t>((sums[c] >> shift) << locations[c]) & masks[c];
      const Word word = static_cast<Word>(out);
      std::memcpy(dest + static_cast<ptrdiff_t>(destY + j) * destPitch +
                      static_cast<ptrdiff_t>(destX + k) * sizeof(Word),
                  &word, sizeof word);
    }
  }
}

}  // namespace

int BaseImage_HalveBlt(const ColorFormat* format, void* destPixels, int destPitch, const void* srcPixels,
                       int srcPitch, int destX, int destY, int srcX, int srcY, int width, int height) {
  // An odd size above 1 is refused because its last row or column would have no partner and the
  // box would reach past the area.
  const auto oneOrEven = [](int n) { return n == 1 || (n > 0 && n % 2 == 0); };
  if (!oneOrEven(width) || !oneOrEven(height)) return -1;
  const int depth = format->BitDepth;
  if (depth != 16 && depth != 32) return width == 1 && height == 1 ? 0 : -1;
  auto* dest = static_cast<uint8_t*>(destPixels);
  const auto* src = static_cast<const uint8_t*>(srcPixels);
  const int bytes = depth / 8;
  if (width == 1 && height == 1) {
    // A single pixel is moved whole, so its bits outside the channels survive, unlike in
    // HalveWords. memmove covers the case that source and destination are the same place.
    std::memmove(dest + static_cast<ptrdiff_t>(destY) * destPitch + static_cast<ptrdiff_t>(destX) * bytes,
                 src + static_cast<ptrdiff_t>(srcY) * srcPitch + static_cast<ptrdiff_t>(srcX) * bytes, bytes);
    return 0;
  }
  if (depth == 16)
    HalveWords<uint16_t>(*format, dest, destPitch, src, srcPitch, destX, destY, srcX, srcY, width, height);
  else
    HalveWords<uint32_t>(*format, dest, destPitch, src, srcPitch, destX, destY, srcX, srcY, width, height);
  return 0;
}
