/*
 * Checks pixel conversion and halving by comparing whole output buffers with bytes worked out
 * here. A Model describes a format twice over: FormatOf turns it into the library's ColorFormat,
 * while Reference and RowPixel compute the expected pixel from its masks alone. The random tests
 * fill an Image, convert a rectangle and compare everything, padding included, so a stray write
 * shows as well as a wrong value. The fixed tests go through RunCases or Blt with bytes written
 * out by hand. The table fastRows serves both as the list of pairs to test and as a step inside
 * Reference, so a change to it moves both.
 */
#include "Image/BaseImageConvert.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <random>
#include <string>
#include <vector>

namespace {

// The formats by their own description, independent of ColorFormat.
enum class Kind { Palette, Packed, Float, Half, Wide, Bytes };

// One pixel format in terms the expected values can be computed from. Palette and Packed use the
// masks and leave channels at 0; the other kinds leave the masks at 0 and count channels instead.
// Models are told apart by address in RowFor, so tests must pass the constants below and not
// copies of them.
struct Model {
  const char* name;
  Kind kind;
  int bytes;         // per pixel
  uint32_t mask[4];  // red, green, blue, alpha of the word (palette: of the entry value)
  int channels;      // channel formats
};

// The stored pixel is a one-byte index; the masks apply to the 0xAARRGGBB value that Entry builds
// from the palette. Pal8 and Pal8A differ in the alpha mask alone, which decides whether the
// entry's alpha byte counts as alpha.
const Model Pal8{"Pal8", Kind::Palette, 1, {0xFF0000, 0xFF00, 0xFF, 0}, 0};
const Model Pal8A{"Pal8A", Kind::Palette, 1, {0xFF0000, 0xFF00, 0xFF, 0xFF000000}, 0};
// In packed formats the masks apply to the little-endian word. A last mask of 0 means the format
// has no alpha, and bits covered by no mask are reported by Unused.
const Model R5G6B5{"R5G6B5", Kind::Packed, 2, {0xF800, 0x07E0, 0x001F, 0}, 0};
const Model X1R5G5B5{"X1R5G5B5", Kind::Packed, 2, {0x7C00, 0x03E0, 0x001F, 0}, 0};
const Model A1R5G5B5{"A1R5G5B5", Kind::Packed, 2, {0x7C00, 0x03E0, 0x001F, 0x8000}, 0};
const Model A4R4G4B4{"A4R4G4B4", Kind::Packed, 2, {0x0F00, 0x00F0, 0x000F, 0xF000}, 0};
const Model R5G5B5X1{"R5G5B5X1", Kind::Packed, 2, {0xF800, 0x07C0, 0x003E, 0}, 0};
const Model R5G5B5A1{"R5G5B5A1", Kind::Packed, 2, {0xF800, 0x07C0, 0x003E, 0x0001}, 0};
const Model RGB24{"RGB24", Kind::Packed, 3, {0xFF0000, 0xFF00, 0xFF, 0}, 0};
const Model BGR24{"BGR24", Kind::Packed, 3, {0xFF, 0xFF00, 0xFF0000, 0}, 0};
const Model XRGB8{"XRGB8", Kind::Packed, 4, {0xFF0000, 0xFF00, 0xFF, 0}, 0};
const Model ARGB8{"ARGB8", Kind::Packed, 4, {0xFF0000, 0xFF00, 0xFF, 0xFF000000}, 0};
const Model XBGR8{"XBGR8", Kind::Packed, 4, {0xFF, 0xFF00, 0xFF0000, 0}, 0};
const Model ABGR8{"ABGR8", Kind::Packed, 4, {0xFF, 0xFF00, 0xFF0000, 0xFF000000}, 0};
// An empty mask list leaves all four masks 0, so Get, Max and Width return 0 for these formats and
// channel values must be read by position instead.
const Model F32x4{"F32x4", Kind::Float, 16, {}, 4};
const Model F32x1{"F32x1", Kind::Float, 4, {}, 1};
const Model F16x4{"F16x4", Kind::Half, 8, {}, 4};
const Model F16x2{"F16x2", Kind::Half, 4, {}, 2};
const Model W16x4{"W16x4", Kind::Wide, 8, {}, 4};
const Model W16x1{"W16x1", Kind::Wide, 2, {}, 1};
const Model G8{"G8", Kind::Bytes, 1, {}, 1};
const Model GA8{"GA8", Kind::Bytes, 2, {}, 2};

// G8 and GA8 are left out because Reference has no handling for Kind::Bytes; ByteChannelImages
// covers them with fixed bytes. A model added here is paired with every other one in both
// directions, so Reference must be able to answer for it as source and as destination.
const Model* const commonModels[] = {&Pal8,  &Pal8A, &R5G6B5, &X1R5G5B5, &A1R5G5B5, &A4R4G4B4, &R5G5B5X1,
                                     &R5G5B5A1, &RGB24, &BGR24, &XRGB8, &ARGB8,    &XBGR8,    &ABGR8,
                                     &F32x4, &F32x1, &F16x4, &F16x2, &W16x4, &W16x1};

// Builds the library's format through one of two argument groups: total bits and four masks, or
// channel count, bits per channel and a flag that is 1 for floating point. The unused group is
// passed as 0.
ColorFormat FormatOf(const Model& m) {
  ColorFormat f;
  switch (m.kind) {
    case Kind::Palette:
    case Kind::Packed: ColorFormat_Setup(&f, m.bytes * 8, m.mask[0], m.mask[1], m.mask[2], m.mask[3], 0, 0, 0); break;
    case Kind::Float: ColorFormat_Setup(&f, 0, 0, 0, 0, 0, m.channels, 32, 1); break;
    case Kind::Half: ColorFormat_Setup(&f, 0, 0, 0, 0, 0, m.channels, 16, 1); break;
    case Kind::Wide: ColorFormat_Setup(&f, 0, 0, 0, 0, 0, m.channels, 16, 0); break;
    case Kind::Bytes: ColorFormat_Setup(&f, 0, 0, 0, 0, 0, m.channels, 8, 0); break;
  }
  return f;
}

// True for the kinds whose pixels are converted by way of float or 16-bit channel values.
// Reference tests this first, because masks mean nothing for such a side.
bool ChannelWorld(const Model& m) { return m.kind == Kind::Float || m.kind == Kind::Half || m.kind == Kind::Wide; }

// Position of the lowest set bit, so 0x07E0 gives 5. The zero mask needs its own return: the loop
// would find no set bit and shift past the width of the word.
int Shift(uint32_t m) {
  if (!m) return 0;
  int s = 0;
  while (!((m >> s) & 1)) ++s;
  return s;
}
// Counts set bits, which equals the width of the field as long as the mask is contiguous; 0x07E0
// gives 6.
int Width(uint32_t m) {
  int w = 0;
  for (int i = 0; i < 32; ++i) w += (m >> i) & 1;
  return w;
}
// Largest value a channel can hold, 63 for 0x07E0. A missing channel gives 0, which callers use as
// the sign that there is nothing to scale by.
uint32_t Max(uint32_t m) { return m ? m >> Shift(m) : 0; }
// Channel value moved down to bit 0. For example 0xFC28 under 0x07E0 is 0x0420, which shifted by 5
// gives 33.
uint32_t Get(uint32_t word, uint32_t m) { return m ? (word & m) >> Shift(m) : 0; }
uint32_t Unused(const Model& m) {
  // Four bytes are a case of their own because shifting a 32-bit one by 32 is undefined. For
  // X1R5G5B5 the result is 0x8000, and for RGB24 it is 0.
  const uint32_t all = m.bytes == 4 ? 0xFFFFFFFF : (1u << (8 * m.bytes)) - 1;
  return all & ~(m.mask[0] | m.mask[1] | m.mask[2] | m.mask[3]);
}

// Narrowing keeps the top bits, widening is floor(v * new max / old max).
uint32_t Rescale(uint32_t v, int from, int to) {
  // A width of 0 must leave early, since the division below would be by zero.
  if (from == 0 || from == to) return v;
  // Narrowing drops low bits without rounding, so a 5-bit 31 becomes 15 in 4 bits, and a target
  // width of 0 gives 0.
  if (from > to) return v >> (from - to);
  // Widening maps the old maximum exactly to the new one: a 4-bit 8 becomes 8 * 255 / 15 = 136, or
  // 0x88. The dedicated loops widen by shifting instead, which is why RowPixel does not call this.
  return static_cast<uint32_t>(uint64_t{v} * ((1u << to) - 1) / ((1u << from) - 1));
}

// Copies the bit pattern with memcpy, because reading a float through an integer pointer would
// break the aliasing rules.
float FloatOf(uint32_t bits) {
  float f;
  std::memcpy(&f, &bits, 4);
  return f;
}
// Inverse of FloatOf; the sign of -0.0 survives as 0x80000000, which FloatToHalf depends on being
// handled.
uint32_t BitsOf(float f) {
  uint32_t b;
  std::memcpy(&b, &f, 4);
  return b;
}

// The library's half floats: exponent rebiased by 112, no special values.
float HalfToFloat(uint32_t h) {
  // Without this case a zero word would get exponent 112 and read as 2^-15. The test is on the
  // whole word, so 0x8000 is not caught and does read as -2^-15.
  if (h == 0) return 0.0f;
  // Traced for 0x3C00: sign 0, exponent 15, mantissa 0. The rebiased exponent is 127, which is 1.0
  // as a float. Exponent 31 becomes 143, an ordinary number, so no half pattern turns into an
  // infinity or NaN.
  const uint32_t sign = (h >> 15) & 1, exponent = (h >> 10) & 31, mantissa = h & 1023;
  return FloatOf(sign << 31 | (exponent + 112) << 23 | mantissa << 13);
}
uint32_t FloatToHalf(float f) {
  const uint32_t b = BitsOf(f);
  // Catches +0.0 only. For -0.0 the pattern is nonzero, but its exponent comes out as -112 and the
  // next check returns 0, so the sign is lost.
  if (b == 0) return 0;
  const int exponent = static_cast<int>((b >> 23) & 255) - 112;
  // Magnitudes below 2^-15 have no exponent in this encoding and become plain 0 whatever their
  // sign.
  if (exponent < 0) return 0;
  // Exponents above 31 are held at 31 while the mantissa is kept, so too large a value does not
  // saturate to one fixed pattern. The mantissa loses its low 13 bits without rounding.
  return ((b >> 31) << 15) | static_cast<uint32_t>(exponent > 31 ? 31 : exponent) << 10 | ((b >> 13) & 1023);
}

// Scales 0..1 to 0..max, truncating: 0.5 with max 255 is 127.5 and gives 127. Negative values give
// 0, and so does a NaN, because both comparisons are false for it.
uint32_t Clamp(float v, uint32_t max) {
  if (v > 1) return max;
  return v > 0 ? static_cast<uint32_t>(v * static_cast<float>(max)) : 0;
}

// Assembles the word byte by byte, so the pointer need not be aligned and the host's byte order
// does not matter. Three bytes 0x56, 0x34, 0x12 read as 0x123456. The word is 32 bits, so n must
// not exceed 4.
uint32_t LoadLE(const uint8_t* p, int n) {
  uint32_t v = 0;
  for (int i = 0; i < n; ++i) v |= static_cast<uint32_t>(p[i]) << (8 * i);
  return v;
}
// Counterpart of LoadLE; bits above the n bytes are dropped, so a caller may pass a word with
// extra high bits.
void StoreLE(uint8_t* p, uint32_t v, int n) {
  for (int i = 0; i < n; ++i) p[i] = static_cast<uint8_t>(v >> (8 * i));
}

// Gives the entry as 0xAARRGGBB, the layout the palette models' masks expect. Alpha is cast before
// shifting because a value of 128 or more would reach the sign bit of an int.
uint32_t Entry(const ColorFormat& f, int index) {
  const ColorFormatPaletteEntry& e = f.Palette[index];
  return static_cast<uint32_t>(e.Alpha) << 24 | e.Red << 16 | e.Green << 8 | e.Blue;
}

// The integer word of a palette or packed pixel.
uint32_t WordOf(const Model& m, const ColorFormat& f, const uint8_t* p) {
  // After this step the callers can treat a palette source like a 32-bit packed one: both are a
  // word to be read with the model's masks.
  return m.kind == Kind::Palette ? Entry(f, p[0]) : LoadLE(p, m.bytes);
}

// Squared distance over red, green and blue; the entry's alpha plays no part. The strict
// comparison keeps the lowest index on a tie, which matters for palettes with repeated entries.
// The starting distance is above the largest possible one, 3 * 255 * 255 = 195075.
int Nearest(const ColorFormat& f, int r, int g, int b) {
  int best = 0, bestDistance = 1 << 30;
  for (int i = 0; i < 256; ++i) {
    const ColorFormatPaletteEntry& e = f.Palette[i];
    const int d = (e.Red - r) * (e.Red - r) + (e.Green - g) * (e.Green - g) + (e.Blue - b) * (e.Blue - b);
    if (d < bestDistance) {
      bestDistance = d;
      best = i;
    }
  }
  return best;
}

// A model together with the format built from it. The format is needed as well because palette
// entries live there and not in the model.
struct Side {
  const Model* m;
  ColorFormat f;
};

// The transparent colour in source channel values.
void KeyOf(const Side& s, uint32_t t, uint32_t key[3]) {
  // Splits the 0xRRGGBB colour into red, green and blue; a top byte in t is ignored here.
  const int bytes[3] = {static_cast<int>((t >> 16) & 255), static_cast<int>((t >> 8) & 255), static_cast<int>(t & 255)};
  if (s.m->kind == Kind::Palette) {
    // For a palette the key becomes the colour of the nearest entry, so a colour missing from the
    // palette still picks out some entry. The dedicated palette rows compare differently, with the
    // entry's whole value.
    const uint32_t e = Entry(s.f, Nearest(s.f, bytes[0], bytes[1], bytes[2]));
    for (int c = 0; c < 3; ++c) key[c] = Get(e, s.m->mask[c]);
  } else {
    // Drops low bits to reach the source's width, so that IntegerPixel can compare raw channel
    // values: green 0x84 becomes 33 in six bits and 16 in five.
    for (int c = 0; c < 3; ++c) key[c] = static_cast<uint32_t>(bytes[c]) >> (8 - Width(s.m->mask[c]));
  }
}

// Integer channels of a described word into an integer destination pixel.
void IntegerPixel(const uint32_t sourceMask[4], uint32_t word, const Model& d, bool keyed, const uint32_t key[3],
                  uint8_t* out) {
  // Takes the word's channels in source widths, picks an alpha, then places everything by the
  // destination's masks. The key is read only when keyed is true, which is why Reference may pass
  // a null pointer for channel formats.
  uint32_t c[3];
  int sw[4], dw[4];
  for (int i = 0; i < 4; ++i) {
    sw[i] = Width(sourceMask[i]);
    dw[i] = Width(d.mask[i]);
  }
  for (int i = 0; i < 3; ++i) c[i] = Get(word, sourceMask[i]);
  // Only red and green widths decide whether values are rescaled. When both match, as from
  // X1R5G5B5 to R5G5B5X1, channels are moved to their new places unchanged, and alpha is passed on
  // unscaled too.
  const bool convert = sw[0] != dw[0] || sw[1] != dw[1];
  uint32_t a;
  // Three cases for alpha, in this order: with a key, 0 on a match and the maximum otherwise; with
  // source alpha, that alpha brought to the new width; with neither, the maximum. Without alpha in
  // the destination each case ends at 0.
  if (keyed)
    a = c[0] == key[0] && c[1] == key[1] && c[2] == key[2] ? 0 : Max(d.mask[3]);
  else if (sourceMask[3])
    a = d.mask[3] ? (convert ? Rescale(Get(word, sourceMask[3]), sw[3], dw[3]) : Get(word, sourceMask[3])) : 0;
  else
    a = Max(d.mask[3]);
  // Colour uses the values read above even for a transparent pixel; the key changes alpha alone
  // and leaves the colour in place.
  uint32_t pixel = 0;
  for (int i = 0; i < 3; ++i) pixel |= (convert ? Rescale(c[i], sw[i], dw[i]) : c[i]) << Shift(d.mask[i]);
  if (d.mask[3]) pixel |= a << Shift(d.mask[3]);
  if (d.kind == Kind::Palette) {
    // For a palette destination the low byte of the packed value is stored, which under the
    // palette masks is blue. Reference gets here from a channel-format source; its other route to
    // a palette searches for the nearest entry.
    out[0] = static_cast<uint8_t>(pixel);
  } else {
    // Bits that belong to no channel are written as 1, so X1R5G5B5 gets its top bit set. The
    // dedicated loops do not all follow this, hence the Spare setting per row.
    StoreLE(out, d.bytes == 3 ? pixel : pixel | Unused(d), d.bytes);
  }
}

// The dedicated loops, row by row: how each sets the bits outside its
// destination's colour channels, and what a keyed row compares with the key.
enum class Spare { Zero, Ones, Alpha, Key };
// Applies to rows with Spare::Key; the others keep None. The choices give different answers for
// nearly equal colours, so a row must name the one its loop really uses. None falls through in
// RowPixel with both sides 0.
enum class Compared {
  None,
  Entry,      // the whole palette entry value against the colour as given
  Colour,     // 0xRRGGBB of the pixel against the colour
  Narrow555,  // the pixel's colour in 5-5-5 against the colour truncated to 5-5-5
  Raw,        // the 16-bit pixel against the colour truncated to the source's widths
};

// Expected behaviour of one dedicated loop. The last two fields have defaults so that plain rows
// can be written with three values.
struct FastRow {
  const Model* source;
  const Model* destination;
  Spare spare;
  Compared compared = Compared::None;
  bool repeatLowBit = false;  // widening repeats the low bit instead of adding a 0
};

// Plain rows come first, then the keyed ones. The same pair may appear in both groups, as Pal8 to
// ARGB8 does, because RowFor chooses by the transparent switch as well. Pal8 stands for Pal8A too,
// so the latter has no rows of its own.
const FastRow fastRows[] = {
    {&Pal8, &R5G6B5, Spare::Zero},        {&Pal8, &X1R5G5B5, Spare::Zero},      {&Pal8, &XRGB8, Spare::Ones},
    {&Pal8, &ABGR8, Spare::Alpha},        {&Pal8, &ARGB8, Spare::Alpha},        {&ARGB8, &ABGR8, Spare::Alpha},
    {&ARGB8, &XRGB8, Spare::Alpha},       {&RGB24, &R5G6B5, Spare::Zero},       {&RGB24, &X1R5G5B5, Spare::Zero},
    {&RGB24, &XRGB8, Spare::Ones},        {&RGB24, &ARGB8, Spare::Ones},        {&RGB24, &XBGR8, Spare::Ones},
    {&RGB24, &ABGR8, Spare::Ones},        {&BGR24, &R5G6B5, Spare::Zero},       {&BGR24, &X1R5G5B5, Spare::Ones},
    {&BGR24, &XRGB8, Spare::Ones},        {&BGR24, &ARGB8, Spare::Ones},        {&BGR24, &XBGR8, Spare::Ones},
    {&BGR24, &ABGR8, Spare::Ones},        {&XRGB8, &R5G6B5, Spare::Zero},       {&XRGB8, &X1R5G5B5, Spare::Zero},
    {&XRGB8, &ABGR8, Spare::Ones},        {&XBGR8, &XRGB8, Spare::Ones},        {&XBGR8, &ARGB8, Spare::Ones},
    {&XBGR8, &R5G6B5, Spare::Zero},       {&XBGR8, &X1R5G5B5, Spare::Zero},     {&A1R5G5B5, &ABGR8, Spare::Alpha},
    {&R5G6B5, &RGB24, Spare::Zero},       {&R5G6B5, &XRGB8, Spare::Zero},       {&R5G6B5, &ABGR8, Spare::Ones},
    {&R5G6B5, &X1R5G5B5, Spare::Zero},    {&R5G6B5, &A1R5G5B5, Spare::Ones},    {&X1R5G5B5, &A1R5G5B5, Spare::Ones},
    {&X1R5G5B5, &A4R4G4B4, Spare::Ones},  {&X1R5G5B5, &ARGB8, Spare::Ones},     {&X1R5G5B5, &ABGR8, Spare::Ones},
    {&R5G5B5X1, &R5G6B5, Spare::Zero},    {&R5G5B5X1, &X1R5G5B5, Spare::Ones},  {&R5G5B5X1, &A1R5G5B5, Spare::Ones},
    {&R5G5B5X1, &A4R4G4B4, Spare::Ones},  {&R5G5B5X1, &ABGR8, Spare::Ones},     {&R5G5B5X1, &ARGB8, Spare::Ones},
    {&X1R5G5B5, &R5G6B5, Spare::Zero, Compared::None, true},
    // Transparent colour on.
    {&Pal8, &A1R5G5B5, Spare::Key, Compared::Entry},       {&Pal8, &ARGB8, Spare::Key, Compared::Entry},
    {&Pal8, &ABGR8, Spare::Key, Compared::Entry},          {&RGB24, &A1R5G5B5, Spare::Key, Compared::Colour},
    {&RGB24, &ARGB8, Spare::Key, Compared::Colour},        {&RGB24, &ABGR8, Spare::Key, Compared::Colour},
    {&BGR24, &A1R5G5B5, Spare::Key, Compared::Colour},     {&BGR24, &ARGB8, Spare::Key, Compared::Colour},
    {&BGR24, &ABGR8, Spare::Key, Compared::Colour},        {&XRGB8, &ABGR8, Spare::Key, Compared::Colour},
    {&R5G6B5, &R5G5B5A1, Spare::Key, Compared::Narrow555}, {&R5G6B5, &A1R5G5B5, Spare::Key, Compared::Narrow555},
    {&R5G6B5, &ARGB8, Spare::Key, Compared::Raw},          {&R5G6B5, &ABGR8, Spare::Key, Compared::Raw},
    {&X1R5G5B5, &R5G5B5A1, Spare::Key, Compared::Narrow555}, {&X1R5G5B5, &A1R5G5B5, Spare::Key, Compared::Narrow555},
    {&X1R5G5B5, &ARGB8, Spare::Key, Compared::Raw},        {&X1R5G5B5, &ABGR8, Spare::Key, Compared::Raw},
};

// The row for a pair under the effective transparent-colour switch, if any.
const FastRow* RowFor(const Model& s, const Model& d, bool keyed) {
  // Compares addresses of the shared constants. A keyed request finds keyed rows and a plain
  // request plain ones; a pair listed in just the other group gives null, and Reference then falls
  // back to IntegerPixel.
  for (const FastRow& row : fastRows) {
    const bool source = &s == row.source || (row.source == &Pal8 && &s == &Pal8A);
    if (source && &d == row.destination && (row.spare == Spare::Key) == keyed) return &row;
  }
  return nullptr;
}

// The colour's channels truncated to the widths of masks and placed at them.
uint32_t Truncated(uint32_t t, const uint32_t mask[3]) {
  // Traced for 0xFF8040 with the R5G6B5 masks: the channels become 31, 32 and 8, which give 0xF800
  // | 0x0400 | 0x0008 = 0xFC08. Masks wider than 8 bits would make the shift count negative.
  uint32_t v = 0;
  for (int c = 0; c < 3; ++c) v |= (((t >> (16 - 8 * c)) & 255) >> (8 - Width(mask[c]))) << Shift(mask[c]);
  return v;
}

// One pixel through a row; word is the pixel, or the entry value of a palette
// index; s is the source as it is (a palette with or without alpha).
uint32_t RowPixel(const FastRow& row, const Model& s, uint32_t word, uint32_t t) {
  // The masks come from s and not from row.source, so that a Pal8 row run with Pal8A sees the
  // alpha mask.
  const Model& d = *row.destination;
  uint32_t out = 0, channel[3];
  for (int c = 0; c < 3; ++c) {
    const uint32_t v = channel[c] = Get(word, s.mask[c]);
    const int from = Width(s.mask[c]), to = Width(d.mask[c]);
    // Both directions are plain shifts. A 5-bit 31 becomes 0xF8 in eight bits, where Rescale would
    // give 0xFF, so these rows must not be computed with Rescale.
    uint32_t w = from >= to ? v >> (from - to) : v << (to - from);
    // Fills the new lowest bit with the old one: green 1 going from five to six bits becomes 3 and
    // not 2, so 0x0020 turns into 0x0060. Adding one bit is all this covers.
    if (row.repeatLowBit && to > from) w |= v & 1;
    out |= w << Shift(d.mask[c]);
  }
  const uint32_t all = d.bytes == 4 ? 0xFFFFFFFF : (1u << (8 * d.bytes)) - 1;
  // Everything outside the three colour masks, so it includes the destination's alpha as well as
  // bits no channel uses. That is how ARGB8 to XRGB8 can carry alpha into the unused byte.
  const uint32_t spare = all & ~(d.mask[0] | d.mask[1] | d.mask[2]);
  switch (row.spare) {
    case Spare::Zero: break;
    case Spare::Ones: out |= spare; break;
    case Spare::Alpha: {
      // A source without alpha counts as opaque and sets all spare bits. A one-bit alpha is spread
      // over all of them, giving 0 or 0xFF for A1R5G5B5 to ABGR8; a wider alpha is shifted to the
      // lowest spare bit without scaling.
      const uint32_t a = Get(word, s.mask[3]);
      if (!s.mask[3]) out |= spare;
      else out |= Width(s.mask[3]) == 1 ? (a ? spare : 0) : a << Shift(spare);
      break;
    }
    case Spare::Key: {
      // Both sides are brought to the same form before comparing. A match leaves the spare bits 0,
      // which makes the pixel transparent while its colour stays.
      uint32_t compared = 0, key = 0;
      const uint32_t five[3] = {0x7C00, 0x03E0, 0x001F};
      switch (row.compared) {
        // Nothing is masked off, so an entry 0x12FF8440 does not match 0xFF8440, and a key with a
        // top byte matches just the entries that have that alpha byte.
        case Compared::Entry: compared = word, key = t; break;
        case Compared::Colour: compared = channel[0] << 16 | channel[1] << 8 | channel[2], key = t & 0xFFFFFF; break;
        case Compared::Narrow555:
          // Places the channels at 10, 5 and 0 after cutting them to five bits. From R5G6B5 both
          // 0xFC08 and 0xFC28 become 0x7E08, so green's low bit cannot prevent a match.
          for (int c = 0; c < 3; ++c) compared |= (channel[c] >> (Width(s.mask[c]) - 5)) << (10 - 5 * c);
          key = Truncated(t, five);
          break;
        // The word is compared with its unused bit in place. A key truncated for X1R5G5B5 has bit
        // 15 clear, so pixel 0x7E08 can match 0xFF8040 while 0xFE08 cannot.
        case Compared::Raw: compared = word, key = Truncated(t, s.mask); break;
        case Compared::None: break;
      }
      if (compared != key) out |= spare;
      break;
    }
  }
  return out;
}

// Layout of the intermediate word through which channel formats reach palette and packed
// destinations.
const uint32_t argb8Mask[4] = {0xFF0000, 0xFF00, 0xFF, 0xFF000000};

// One source pixel converted as the blit does without alpha image, alpha-only or alpha-from-red.
void Reference(const Side& s, const uint8_t* in, const Side& d, bool transparent, uint32_t t, uint8_t* out) {
  // The steps below are in order of precedence and each one that applies returns. Moving the
  // dedicated rows ahead of the same-layout key, or the general conversion ahead of the rows,
  // would change which rule answers for a pair.
  const Model& sm = *s.m;
  const Model& dm = *d.m;
  if (ChannelWorld(sm) || ChannelWorld(dm)) {
    // Equal layouts are copied as bytes, without clamping, so a float 7.5 stays 7.5.
    if (sm.kind == dm.kind && sm.channels == dm.channels) {
      std::memcpy(out, in, sm.bytes);
      return;
    }
    // The pixel is held in two forms, as floats and as 16-bit integers, and the destination takes
    // the one that suits it. Going from float through integers and back would lose values outside
    // 0..1.
    float f[4];
    uint32_t w[4];
    for (int c = 0; c < 4; ++c) {
      // Channels the source lacks read as full. A one-channel float 0.5 therefore becomes
      // 0xFF7FFFFF in ARGB8: red 0x7F, the rest 0xFF.
      const bool present = c < sm.channels;
      switch (sm.kind) {
        case Kind::Float: f[c] = present ? FloatOf(LoadLE(in + 4 * c, 4)) : 1.0f; w[c] = Clamp(f[c], 65535); break;
        case Kind::Half: f[c] = present ? HalfToFloat(LoadLE(in + 2 * c, 2)) : 1.0f; w[c] = Clamp(f[c], 65535); break;
        case Kind::Wide: w[c] = present ? LoadLE(in + 2 * c, 2) : 65535; f[c] = static_cast<float>(w[c]) / 65535.0f; break;
        default: {
          // Palette and packed sources are scaled by the channel's own maximum. For an 8-bit alpha
          // of 0x80 the integer form is 128 * 65535 / 255 = 0x8080; a channel with no mask counts
          // as full.
          const uint32_t v = Get(WordOf(sm, s.f, in), sm.mask[c]), max = Max(sm.mask[c]);
          f[c] = max ? static_cast<float>(v) / static_cast<float>(max) : 1.0f;
          w[c] = max ? v * 65535 / max : 65535;
        }
      }
    }
    if (ChannelWorld(dm)) {
      // Writes as many channels as the destination has and drops the others. Float and half
      // outputs are not clamped to 0..1; the wide form was clamped when it was made.
      for (int c = 0; c < dm.channels; ++c) {
        if (dm.kind == Kind::Float) StoreLE(out + 4 * c, BitsOf(f[c]), 4);
        if (dm.kind == Kind::Half) StoreLE(out + 2 * c, FloatToHalf(f[c]), 2);
        if (dm.kind == Kind::Wide) StoreLE(out + 2 * c, w[c], 2);
      }
      return;
    }
    uint32_t word = 0;
    // Bit positions of red, green, blue and alpha in the ARGB8 word.
    const int place[4] = {16, 8, 0, 24};
    // A wide source gives its high byte, so 0x1234 becomes 0x12, while the other sources scale the
    // float by 255 and truncate.
    for (int c = 0; c < 4; ++c)
      word |= (sm.kind == Kind::Wide ? w[c] >> 8 : Clamp(f[c], 255)) << place[c];
    // The key is switched off for channel formats whatever the caller asked for, hence the null
    // key.
    IntegerPixel(argb8Mask, word, dm, false, nullptr, out);
    return;
  }
  if (dm.kind == Kind::Palette) {
    if (sm.kind == Kind::Palette) {
      // The index is passed on without looking at either palette; this models a call with palette
      // matching off, as Convert makes it.
      out[0] = in[0];
    } else {
      const uint32_t word = LoadLE(in, sm.bytes);
      // Channel values are searched as they stand, so a 5-bit 31 looks for an entry near 31 and
      // not near 255.
      out[0] = static_cast<uint8_t>(Nearest(d.f, Get(word, sm.mask[0]), Get(word, sm.mask[1]), Get(word, sm.mask[2])));
    }
    return;
  }
  // The key takes effect only where there is an alpha to write and the source brings none. In all
  // other cases the call is treated as a plain one, including the choice of row.
  const bool keyed = transparent && dm.mask[3] && !sm.mask[3];
  const bool sameColour = sm.bytes == dm.bytes && sm.mask[0] == dm.mask[0] && sm.mask[1] == dm.mask[1] &&
                          sm.mask[2] == dm.mask[2] && sm.kind == dm.kind;
  // Same masks throughout: the bytes are copied, so bits no channel uses keep their source values
  // instead of being set as in IntegerPixel.
  if (!keyed && sameColour && sm.mask[3] == dm.mask[3]) {
    std::memcpy(out, in, sm.bytes);
    return;
  }
  if (keyed && sameColour) {
    // Colour bits equal to the key's: alpha bits cleared; else set.
    const uint32_t p = LoadLE(in, sm.bytes), colour = dm.mask[0] | dm.mask[1] | dm.mask[2];
    // The key is cut to the channel widths and compared with the colour bits alone. For X1R5G5B5
    // both 0x7E08 and 0xFE08 match 0xFF8040, unlike in a Raw row.
    uint32_t key = 0;
    const int bytes[3] = {static_cast<int>((t >> 16) & 255), static_cast<int>((t >> 8) & 255), static_cast<int>(t & 255)};
    for (int c = 0; c < 3; ++c) key |= (static_cast<uint32_t>(bytes[c]) >> (8 - Width(dm.mask[c]))) << Shift(dm.mask[c]);
    StoreLE(out, (p & colour) == key ? p & ~dm.mask[3] : p | dm.mask[3], dm.bytes);
    return;
  }
  // From here on the layouts differ, so a dedicated row answers if there is one for this pair and
  // key state; otherwise the general conversion below does.
  if (const FastRow* row = RowFor(sm, dm, keyed)) {
    StoreLE(out, RowPixel(*row, sm, WordOf(sm, s.f, in), t), dm.bytes);
    return;
  }
  uint32_t key[3] = {};
  if (keyed) KeyOf(s, t, key);
  IntegerPixel(sm.mask, WordOf(sm, s.f, in), dm, keyed, key, out);
}

// A random picture in a given format. The default padding of 3 bytes makes the pitch differ from
// the row length and puts most rows off alignment, so code that assumes tight or aligned rows
// fails.
struct Image {
  Side side;
  int width, height, pitch;
  std::vector<uint8_t> bytes;
  Image(const Model& m, int w, int h, std::mt19937& random, int padding = 3)
      : side{&m, FormatOf(m)}, width(w), height(h), pitch(w * m.bytes + padding),
        bytes(static_cast<size_t>(pitch) * h) {
    // Padding is filled as well, so a comparison of the whole buffer notices writes past the end
    // of a row.
    for (auto& b : bytes) b = static_cast<uint8_t>(random());
    // Four separate random bytes per entry, alpha included. With 256 random entries the
    // nearest-colour search and the whole-entry key both get varied input.
    for (auto& e : side.f.Palette) e = {uint8_t(random()), uint8_t(random()), uint8_t(random()), uint8_t(random())};
    // Raw random bits would give mostly huge or tiny floats and some NaNs, which hardly test the
    // range 0 to 1. Halves need no such care, since every pattern decodes to an ordinary number.
    if (m.kind == Kind::Float) {
      // Values around 0 and 1, with the edges themselves.
      const float picks[] = {-0.5f, 0.0f, -0.0f, 0.25f, 0.5f, 1.0f, 1.5f, 1e-6f, 0.999f};
      std::uniform_real_distribution<float> near(-0.2f, 1.2f);
      for (int y = 0; y < h; ++y)
        for (int i = 0; i < w * m.channels; ++i) {
          // About two values in three come from the range just around 0..1, the rest from the list
          // of edges. The copy goes through memcpy because padding can leave a row unaligned for
          // floats.
          const float v = random() % 3 ? near(random) : picks[random() % 9];
          std::memcpy(&bytes[y * pitch + 4 * i], &v, 4);
        }
    }
  }
  // Address of a pixel, with no range check; the caller must stay inside width and height.
  uint8_t* At(int x, int y) { return &bytes[static_cast<size_t>(y) * pitch + x * side.m->bytes]; }
};

// The rectangle is in source pixels with right and bottom exclusive; x and y are where its
// top-left corner lands in the destination.
struct Placement {
  GraphicsRect rect;
  int x, y;
};

// The full conversion without an alpha image, alpha-only, alpha-from-red or palette matching,
// which is the set of options Reference models.
int Convert(Image& d, Image& s, const Placement& p, int transparent, uint32_t t) {
  return BaseImage_ConvertBlt(d.bytes.data(), d.pitch, &d.side.f, s.bytes.data(), s.pitch, &s.side.f, nullptr, 0,
                              nullptr, p.x, p.y, &p.rect, transparent, t, 0, 0, 0);
}

// A transparent colour that some pixel of the rectangle has.
uint32_t ColourOfSomePixel(Image& s, const Placement& p, std::mt19937& random) {
  // The remainder needs a nonzero side, so the rectangle must not be empty.
  const int x = p.rect.left + static_cast<int>(random() % (p.rect.right - p.rect.left));
  const int y = p.rect.top + static_cast<int>(random() % (p.rect.bottom - p.rect.top));
  const Model& m = *s.side.m;
  // Formats without masks have no colour to read back, and the key has no effect on them, so a
  // random one will do.
  if (m.kind != Kind::Palette && m.kind != Kind::Packed) return random() & 0xFFFFFF;
  const uint32_t word = WordOf(m, s.side.f, s.At(x, y));
  uint32_t t = 0;
  // Each channel is moved to the top of its byte, so that cutting the colour back to the source
  // width returns the same value: a 5-bit 16 becomes 0x80, and 0x80 >> 3 is 16. This is what makes
  // a key hit certain instead of a rare accident.
  for (int c = 0; c < 3; ++c) t |= (Get(word, m.mask[c]) << (8 - Width(m.mask[c]))) << (16 - 8 * c);
  return t;
}

TEST(BaseImageConvertBlt, EveryPairAgainstTheReference) {
  // A fixed seed, so a failing pair fails again with the same pixels.
  std::mt19937 random(12345);
  // Five by two pixels from (1, 1) to (2, 1). Both images are larger on every side, which leaves a
  // border to check.
  const Placement p = {{1, 1, 6, 3}, 2, 1};
  for (const Model* sm : commonModels)
    for (const Model* dm : commonModels)
      for (int transparent : {0, 1})
        for (int round = 0; round < 4; ++round) {
          SCOPED_TRACE(std::string(sm->name) + " -> " + dm->name + (transparent ? " keyed" : ""));
          Image s(*sm, 7, 3, random), d(*dm, 9, 4, random);
          const uint32_t t = ColourOfSomePixel(s, p, random);
          // Starts as a copy of the destination and has just the rectangle replaced, so the final
          // comparison also demands that everything else is unchanged.
          std::vector<uint8_t> expected = d.bytes;
          int highest = 0;
          for (int y = 0; y < 2; ++y)
            for (int x = 0; x < 5; ++x) {
              Reference(s.side, s.At(1 + x, 1 + y), d.side, transparent, t,
                        &expected[static_cast<size_t>(1 + y) * d.pitch + (2 + x) * dm->bytes]);
              // Takes the first byte of each source pixel. That is an index only for palette
              // sources, and the value is used only when both sides are palettes.
              highest = std::max<int>(highest, *s.At(1 + x, 1 + y));
            }
          const bool indexCopy = sm->kind == Kind::Palette && dm->kind == Kind::Palette;
          // The return value is the highest index copied when indices pass through unchanged, and
          // 0 for the other conversions.
          ASSERT_EQ(Convert(d, s, p, transparent, t), indexCopy ? highest : 0);
          ASSERT_EQ(d.bytes, expected);
        }
}

TEST(BaseImageConvertBlt, DedicatedLoopsFollowTheirRows) {
  std::mt19937 random(777);
  // Pal8 rows are run a second time with Pal8A, where the same loop has a real alpha to deal with.
  for (const FastRow& row : fastRows)
    for (const Model* source : {row.source, row.source == &Pal8 ? &Pal8A : row.source})
      for (int round = 0; round < 24; ++round) {
        const bool keyed = row.spare == Spare::Key;
        if (keyed && source->mask[3]) continue;  // a source with alpha turns the key off
        SCOPED_TRACE(std::string(source->name) + " -> " + row.destination->name + (keyed ? " keyed" : "") +
                     " round " + std::to_string(round));
        // Widths from 1 to 40 give odd and even rows and ones too short for a loop that handles
        // several pixels at a step.
        const int width = 1 + static_cast<int>(random() % 40), height = 1 + static_cast<int>(random() % 4);
        // A left offset of 0 to 2 pixels changes where the first pixel lies in memory, which
        // varies alignment as well as position.
        const int left = static_cast<int>(random() % 3), top = static_cast<int>(random() % 2);
        Image s(*source, width + left + 1, height + top, random);
        Image fast(*row.destination, width + 4, height + 2, random, static_cast<int>(random() % 5));
        std::vector<uint8_t> expected = fast.bytes;
        // Taken before the conversion, so the full entry point can start from the same untouched
        // destination afterwards.
        Image whole = fast;
        const Placement p = {{left, top, left + width, top + height}, static_cast<int>(random() % 4),
                             static_cast<int>(random() % 3)};
        // A colour of the image, or one no pixel has; palettes also hit an entry's value exactly.
        uint32_t t = round % 4 == 3 ? random() & 0xFFFFFF : ColourOfSomePixel(s, p, random);
        // Palette rows compare the whole entry value. A colour with top byte 0 would seldom match
        // a random entry, so one round in four uses the value of the pixel in the corner, alpha
        // byte included.
        if (source->kind == Kind::Palette && round % 4 == 1) t = Entry(s.side.f, *s.At(left, top));
        const int pixel = row.destination->bytes;
        // Expected pixels come from RowPixel directly and not through Reference, so this tests the
        // row itself and not the choice of row.
        for (int y = 0; y < height; ++y)
          for (int x = 0; x < width; ++x)
            StoreLE(&expected[static_cast<size_t>(p.y + y) * fast.pitch + (p.x + x) * pixel],
                    RowPixel(row, *source, WordOf(*source, s.side.f, s.At(left + x, top + y)), t), pixel);
        // A return of 1 means the dedicated loop took the pair. Without that check a declined call
        // would show up as nothing more than wrong pixels.
        ASSERT_EQ(BaseImage_ConvertBltFast(fast.bytes.data(), fast.pitch, &fast.side.f, s.bytes.data(), s.pitch,
                                           &s.side.f, nullptr, 0, nullptr, p.x, p.y, &p.rect, keyed, t, 0, 0),
                  1);
        ASSERT_EQ(fast.bytes, expected);
        // The same layout's colour key comes first in the full order.
        const bool keyInSameLayout = keyed && source->bytes == pixel && source->mask[0] == row.destination->mask[0] &&
                                     source->mask[1] == row.destination->mask[1] &&
                                     source->mask[2] == row.destination->mask[2];
        // For such a pair, X1R5G5B5 to A1R5G5B5 for one, the full entry point answers by an
        // earlier step, so the second comparison would say nothing about the dedicated loop.
        if (keyInSameLayout) continue;
        // Same picture through the full entry point, which must reach the same pixels but reports
        // 0 for a finished conversion.
        ASSERT_EQ(Convert(whole, s, p, keyed, t), 0);
        ASSERT_EQ(whole.bytes, expected);
      }
}

// A return of 0 means the loop declined. These cases guard the conditions of the table: an exact
// pair, the right key state, and none of the options that the loops do not handle.
TEST(BaseImageConvertBlt, NoDedicatedLoopOutsideItsConditions) {
  const ColorFormat a4 = FormatOf(A4R4G4B4), argb = FormatOf(ARGB8), xrgb = FormatOf(XRGB8), a1 = FormatOf(A1R5G5B5);
  const ColorFormat rgb24 = FormatOf(RGB24), r565 = FormatOf(R5G6B5);
  // One pixel is converted at most, so 16 bytes are enough for every format used here.
  uint8_t source[16] = {}, destination[16] = {}, alpha[16] = {};
  const GraphicsRect rect = {0, 0, 1, 1};
  const struct {
    const char* name;
    // The destination is listed before the source, the reverse of how the names read: "ARGB8 to
    // R5G6B5" is written as r565, argb.
    const ColorFormat *d, *s;
    int transparent, alphaOnly, alphaFromRed;
    bool alphaImage;
  } cases[] = {
      {"pair without a loop", &argb, &a4, 0, 0, 0, false},
      {"ARGB8 to R5G6B5", &r565, &argb, 0, 0, 0, false},
      {"XRGB8 to ARGB8", &argb, &xrgb, 0, 0, 0, false},
      {"R5G6B5 to ARGB8: the row wants alpha mask 0", &argb, &r565, 0, 0, 0, false},
      {"A1R5G5B5 to A4R4G4B4", &a4, &a1, 0, 0, 0, false},
      {"keyed pair only in the plain table", &argb, &xrgb, 1, 0, 0, false},
      {"plain pair only in the keyed table", &a1, &rgb24, 0, 0, 0, false},
      {"alpha-only", &r565, &rgb24, 0, 1, 0, false},
      {"alpha-from-red", &r565, &rgb24, 0, 0, 1, false},
      {"an alpha image pointer", &r565, &rgb24, 0, 0, 0, true},
  };
  for (const auto& c : cases)
    EXPECT_EQ(BaseImage_ConvertBltFast(destination, 16, c.d, source, 16, c.s, c.alphaImage ? alpha : nullptr, 16,
                                       c.alphaImage ? &xrgb : nullptr, 0, 0, &rect, c.transparent, 0, c.alphaOnly,
                                       c.alphaFromRed),
              0)
        << c.name;
}

// Small fixed conversions.
struct Case {
  // Shown by SCOPED_TRACE on a failure, so it should say what the case is meant to prove.
  const char* name;
  const Model* source;
  std::vector<uint8_t> sourceBytes;  // one row
  const Model* destination;
  std::vector<uint8_t> expected;  // one row
  // These defaults describe a plain conversion; a case that needs a later field must spell out the
  // ones before it.
  int transparent = 0;
  uint32_t transColor = 0;
  int alphaOnly = 0, alphaFromRed = 0;
  // Expected return value of the full entry point. It is not looked at when fastOnly is set, since
  // the dedicated loop reports 1.
  int result = 0;
  bool fastOnly = false;  // through the dedicated loop alone, where an earlier step takes the pair
};

// Lets expected pixels be written as words and stored low byte first: 0x1234 with two bytes gives
// 0x34, 0x12. Bits above the given size are dropped.
std::vector<uint8_t> Le(std::initializer_list<uint32_t> words, int bytes) {
  std::vector<uint8_t> out;
  for (uint32_t w : words)
    for (int i = 0; i < bytes; ++i) out.push_back(static_cast<uint8_t>(w >> (8 * i)));
  return out;
}
// Stores the exact bit pattern of each value, so -0.0 and small negatives can be told from 0.
std::vector<uint8_t> Floats(std::initializer_list<float> values) {
  std::vector<uint8_t> out;
  for (float f : values) {
    const auto b = Le({BitsOf(f)}, 4);
    out.insert(out.end(), b.begin(), b.end());
  }
  return out;
}

// Runs each case as a picture of one row. A palette, if given, replaces the source's entries; the
// destination's palette is left as FormatOf made it.
void RunCases(const std::vector<Case>& cases, const ColorFormat* palette = nullptr) {
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ColorFormat s = FormatOf(*c.source), d = FormatOf(*c.destination);
    if (palette) std::memcpy(s.Palette, palette->Palette, sizeof s.Palette);
    // The width follows from the source bytes, which must therefore be a whole number of pixels.
    const int width = static_cast<int>(c.sourceBytes.size()) / c.source->bytes;
    // The 0xCD fill has two uses: the bytes after the row show an overrun, and a case can expect
    // 0xCD where nothing should be written. With a single row the pitch of 64 is never stepped
    // over.
    std::vector<uint8_t> out(c.expected.size() + 4, 0xCD);
    const GraphicsRect rect = {0, 0, width, 1};
    if (c.fastOnly)
      EXPECT_EQ(BaseImage_ConvertBltFast(out.data(), 64, &d, c.sourceBytes.data(), 64, &s, nullptr, 0, nullptr, 0, 0,
                                         &rect, c.transparent, c.transColor, c.alphaOnly, c.alphaFromRed),
                1);
    else
      EXPECT_EQ(BaseImage_ConvertBlt(out.data(), 64, &d, c.sourceBytes.data(), 64, &s, nullptr, 0, nullptr, 0, 0,
                                     &rect, c.transparent, c.transColor, c.alphaOnly, c.alphaFromRed, 0),
                c.result);
    // Vectors are compared and not raw memory, so a failure prints both rows.
    EXPECT_EQ(std::vector<uint8_t>(out.begin(), out.begin() + c.expected.size()), c.expected);
    EXPECT_EQ(out[c.expected.size()], 0xCD) << "nothing past the row";
  }
}

// Covers the general and channel conversions with numbers that can be checked by hand. Example: a
// float pixel (1.5, 0.5, -1, 1) clamps to 255, 127, 0 and 255, which is 0xFFFF7F00 in ARGB8.
TEST(BaseImageConvertBlt, WorkedConversions) {
  RunCases({
      {"A1R5G5B5 to A4R4G4B4: top bits, alpha 1 to 15", &A1R5G5B5, Le({0xFFFF, 0x7C00, 0x8421}, 2), &A4R4G4B4,
       Le({0xFFFF, 0x0F00, 0xF000}, 2)},
      {"A4R4G4B4 to ARGB8: v * 17", &A4R4G4B4, Le({0xF8F8, 0x0123}, 2), &ARGB8, Le({0xFF88FF88, 0x00112233}, 4)},
      {"ARGB8 to RGB24 drops alpha", &ARGB8, Le({0x80123456}, 4), &RGB24, {0x56, 0x34, 0x12}},
      {"XRGB8 to ARGB8: alpha 255", &XRGB8, Le({0x00123456}, 4), &ARGB8, Le({0xFF123456}, 4)},
      {"RGB24 key 0xFF00FF", &RGB24, {0xFF, 0x00, 0xFF, 0xFE, 0x00, 0xFF}, &ARGB8, Le({0x00FF00FF, 0xFFFF00FE}, 4), 1,
       0xFF00FF},
      {"float (1.5, 0.5, -1, 1)", &F32x4, Floats({1.5f, 0.5f, -1.0f, 1.0f}), &ARGB8, Le({0xFFFF7F00}, 4)},
      {"one-channel float: green, blue, alpha 255", &F32x1, Floats({0.5f}), &ARGB8, Le({0xFF7FFFFF}, 4)},
      {"half 0x8000 reads as a tiny negative", &F16x2, Le({0x8000, 0x3C00}, 2), &F32x4,
       Floats({-std::ldexp(1.0f, -15), 1.0f, 1.0f, 1.0f})},
      {"float -0.0 as half is 0x0000", &F32x1, Floats({-0.0f}), &F16x2, Le({0x0000, 0x3C00}, 2)},
      {"wide 0x1234 to an 8-bit channel", &W16x1, Le({0x1234}, 2), &ARGB8, Le({0xFF12FFFF}, 4)},
      {"wide to float", &W16x1, Le({0xFFFF}, 2), &F32x1, Floats({1.0f})},
      {"ARGB8 to wide", &ARGB8, Le({0x80FF0001}, 4), &W16x4, Le({0xFFFF, 0, 257, 0x8080}, 2)},
      {"float to wide", &F32x4, Floats({0.5f, 2.0f, -1.0f, 1.0f}), &W16x4, Le({32767, 65535, 0, 65535}, 2)},
      {"alpha-only with alpha-from-red", &XRGB8, Le({0x00AB1234}, 4), &ARGB8, Le({0xAB000000}, 4), 0, 0, 1, 1},
      {"alpha-from-red to 16 bits", &XRGB8, Le({0x00F81234}, 4), &A4R4G4B4, Le({0x8F13}, 2), 0, 0, 0, 1},
      {"alpha-only to a float", &XRGB8, Le({0x00FF1234}, 4), &F32x4, Floats({0, 0, 0, 1.0f}), 0, 0, 1, 0},
      {"same layout: copied with its unused bits", &XRGB8, Le({0x00123456, 0x7F000000}, 4), &XRGB8,
       Le({0x00123456, 0x7F000000}, 4)},
      {"same float layout copied", &F32x1, Floats({7.5f}), &F32x1, Floats({7.5f})},
  });
}

// Red 0xFF, green 0x84, blue 0x40 in every layout.
const std::vector<uint8_t> rgb24Sample = {0x40, 0x84, 0xFF}, bgr24Sample = {0xFF, 0x84, 0x40};
// A white pixel and a black one read the same in either byte order, so both names can share the
// data. Between them they show the largest and smallest channel values and, on black, which spare
// bits are set.
const std::vector<uint8_t> rgb24Extremes = {0xFF, 0xFF, 0xFF, 0, 0, 0}, bgr24Extremes = rgb24Extremes;

// Takes the first vector by value and extends that copy, so the shared samples stay as they are.
std::vector<uint8_t> Cat(std::vector<uint8_t> a, const std::vector<uint8_t>& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

TEST(BaseImageConvertBlt, DedicatedLoopPixels) {
  // Three pixels per row: the sample, white and black. The sample 0xFF8440 has channels 31, 33, 8
  // in 5-6-5, giving 0xFC28, and 31, 16, 8 in 5-5-5, giving 0x7E08.
  const std::vector<uint8_t> rgb = Cat(rgb24Sample, rgb24Extremes), bgr = Cat(bgr24Sample, bgr24Extremes);
  // Unlike DedicatedLoopsFollowTheirRows, these expected values do not depend on fastRows, so a
  // mistake made in both the table and the loop would still be caught here.
  RunCases({
      {"ARGB8 to ABGR8: swap, alpha kept", &ARGB8, Le({0x80123456, 0, 0xFFFFFFFF}, 4), &ABGR8,
       Le({0x80563412, 0, 0xFFFFFFFF}, 4)},
      {"ARGB8 to XRGB8: the alpha byte lands in the unused byte", &ARGB8, Le({0x80123456, 0x00FFFFFF}, 4), &XRGB8,
       Le({0x80123456, 0x00FFFFFF}, 4)},
      {"RGB24 to R5G6B5", &RGB24, rgb, &R5G6B5, Le({0xFC28, 0xFFFF, 0}, 2)},
      {"RGB24 to X1R5G5B5: unused bit 0", &RGB24, rgb, &X1R5G5B5, Le({0x7E08, 0x7FFF, 0}, 2)},
      {"RGB24 red to X1R5G5B5 clears the top bit", &RGB24, {0, 0, 0xFF}, &X1R5G5B5, Le({0x7C00}, 2)},
      {"RGB24 to XRGB8: top byte 0xFF", &RGB24, rgb, &XRGB8, Le({0xFFFF8440, 0xFFFFFFFF, 0xFF000000}, 4)},
      {"RGB24 to ARGB8: top byte 0xFF", &RGB24, rgb, &ARGB8, Le({0xFFFF8440, 0xFFFFFFFF, 0xFF000000}, 4)},
      {"RGB24 to XBGR8: swap, top byte 0xFF", &RGB24, rgb, &XBGR8, Le({0xFF4084FF, 0xFFFFFFFF, 0xFF000000}, 4)},
      {"RGB24 to ABGR8: swap, top byte 0xFF", &RGB24, rgb, &ABGR8, Le({0xFF4084FF, 0xFFFFFFFF, 0xFF000000}, 4)},
      {"BGR24 to R5G6B5", &BGR24, bgr, &R5G6B5, Le({0xFC28, 0xFFFF, 0}, 2)},
      {"BGR24 to X1R5G5B5: unused bit 1", &BGR24, bgr, &X1R5G5B5, Le({0xFE08, 0xFFFF, 0x8000}, 2)},
      {"BGR24 to XRGB8: swap, top byte 0xFF", &BGR24, bgr, &XRGB8, Le({0xFFFF8440, 0xFFFFFFFF, 0xFF000000}, 4)},
      {"BGR24 to ARGB8: swap, top byte 0xFF", &BGR24, bgr, &ARGB8, Le({0xFFFF8440, 0xFFFFFFFF, 0xFF000000}, 4)},
      {"BGR24 to XBGR8: bytes copied, top byte 0xFF", &BGR24, bgr, &XBGR8, Le({0xFF4084FF, 0xFFFFFFFF, 0xFF000000}, 4)},
      {"BGR24 to ABGR8: bytes copied, top byte 0xFF", &BGR24, bgr, &ABGR8, Le({0xFF4084FF, 0xFFFFFFFF, 0xFF000000}, 4)},
      {"XRGB8 to R5G6B5 ignores the top byte", &XRGB8, Le({0xFFFF8440, 0x00FFFFFF, 0}, 4), &R5G6B5,
       Le({0xFC28, 0xFFFF, 0}, 2)},
      {"XRGB8 to X1R5G5B5: unused bit 0", &XRGB8, Le({0xFFFF8440, 0x00FFFFFF, 0}, 4), &X1R5G5B5,
       Le({0x7E08, 0x7FFF, 0}, 2)},
      {"XRGB8 to ABGR8: swap, alpha 0xFF", &XRGB8, Le({0x00FF8440, 0x7F000000}, 4), &ABGR8,
       Le({0xFF4084FF, 0xFF000000}, 4)},
      {"XBGR8 to XRGB8: swap, top byte 0xFF", &XBGR8, Le({0x004084FF, 0x7F000000}, 4), &XRGB8,
       Le({0xFFFF8440, 0xFF000000}, 4)},
      {"XBGR8 to ARGB8: swap, top byte 0xFF", &XBGR8, Le({0x004084FF, 0x7F000000}, 4), &ARGB8,
       Le({0xFFFF8440, 0xFF000000}, 4)},
      {"XBGR8 to R5G6B5", &XBGR8, Le({0x004084FF, 0xFFFFFFFF, 0}, 4), &R5G6B5, Le({0xFC28, 0xFFFF, 0}, 2)},
      {"XBGR8 to X1R5G5B5: unused bit 0", &XBGR8, Le({0x004084FF, 0xFFFFFFFF, 0}, 4), &X1R5G5B5,
       Le({0x7E08, 0x7FFF, 0}, 2)},
      {"A1R5G5B5 to ABGR8: shifted, alpha bit to 0 or 0xFF", &A1R5G5B5, Le({0xFFFF, 0x7C00, 0x8000, 0x801F, 0x0421}, 2),
       &ABGR8, Le({0xFFF8F8F8, 0x000000F8, 0xFF000000, 0xFFF80000, 0x00080808}, 4)},
      {"R5G6B5 to RGB24", &R5G6B5, Le({0xF800, 0xFFFF, 0x07E0, 0x0821}, 2), &RGB24,
       {0x00, 0x00, 0xF8, 0xF8, 0xFC, 0xF8, 0x00, 0xFC, 0x00, 0x08, 0x04, 0x08}},
      {"R5G6B5 to XRGB8: low bits and unused byte 0", &R5G6B5, Le({0xFFFF, 0x0821, 0}, 2), &XRGB8,
       Le({0x00F8FCF8, 0x00080408, 0}, 4)},
      {"R5G6B5 to ABGR8: swap, alpha 0xFF", &R5G6B5, Le({0xFFFF, 0x001F, 0xF800, 0}, 2), &ABGR8,
       Le({0xFFF8FCF8, 0xFFF80000, 0xFF0000F8, 0xFF000000}, 4)},
      {"R5G6B5 to X1R5G5B5: green's top 5 bits", &R5G6B5, Le({0xFFFF, 0x0020, 0x07E0, 0xFC28}, 2), &X1R5G5B5,
       Le({0x7FFF, 0x0000, 0x03E0, 0x7E08}, 2)},
      {"R5G6B5 to A1R5G5B5, odd width", &R5G6B5, Le({0, 0xFFFF, 0x0020}, 2), &A1R5G5B5, Le({0x8000, 0xFFFF, 0x8000}, 2)},
      {"R5G6B5 to A1R5G5B5, even width", &R5G6B5, Le({0xF800, 0x001F}, 2), &A1R5G5B5, Le({0xFC00, 0x801F}, 2)},
      {"X1R5G5B5 to R5G6B5 repeats green's low bit", &X1R5G5B5, Le({0x0020, 0x03E0, 0x8000, 0x7FFF, 0x0200}, 2),
       &R5G6B5, Le({0x0060, 0x07E0, 0x0000, 0xFFFF, 0x0400}, 2)},
      {"X1R5G5B5 to A1R5G5B5: top bit set", &X1R5G5B5, Le({0x0000, 0x7FFF, 0x8001}, 2), &A1R5G5B5,
       Le({0x8000, 0xFFFF, 0x8001}, 2)},
      {"X1R5G5B5 to A4R4G4B4: top 4 bits, alpha 15", &X1R5G5B5, Le({0x7FFF, 0x0020, 0x4210, 0x8000}, 2), &A4R4G4B4,
       Le({0xFFFF, 0xF000, 0xF888, 0xF000}, 2)},
      {"X1R5G5B5 to ARGB8: shifted, alpha 0xFF", &X1R5G5B5, Le({0x7FFF, 0x0421, 0x8000}, 2), &ARGB8,
       Le({0xFFF8F8F8, 0xFF080808, 0xFF000000}, 4)},
      {"X1R5G5B5 to ABGR8: shifted, swap, alpha 0xFF", &X1R5G5B5, Le({0x7C00, 0x001F}, 2), &ABGR8,
       Le({0xFF0000F8, 0xFFF80000}, 4)},
      {"R5G5B5X1 to R5G6B5: green's new low bit 0", &R5G5B5X1, Le({0x0040, 0x07C0, 0xFFFF, 0x0001}, 2), &R5G6B5,
       Le({0x0040, 0x07C0, 0xFFDF, 0x0000}, 2)},
      {"R5G5B5X1 to X1R5G5B5: shifted down, top bit set", &R5G5B5X1, Le({0xFFFF, 0x0000, 0x0002}, 2), &X1R5G5B5,
       Le({0xFFFF, 0x8000, 0x8001}, 2)},
      {"R5G5B5X1 to A1R5G5B5: shifted down, top bit set", &R5G5B5X1, Le({0xFFFF, 0x0000, 0x0002}, 2), &A1R5G5B5,
       Le({0xFFFF, 0x8000, 0x8001}, 2)},
      {"R5G5B5X1 to A4R4G4B4: top 4 bits, alpha 15", &R5G5B5X1, Le({0xFFFF, 0x0000, 0x8420}, 2), &A4R4G4B4,
       Le({0xFFFF, 0xF000, 0xF888}, 2)},
      {"R5G5B5X1 to ABGR8: shifted, swap, alpha 0xFF", &R5G5B5X1, Le({0xF800, 0x003E, 0x0001}, 2), &ABGR8,
       Le({0xFF0000F8, 0xFFF80000, 0xFF000000}, 4)},
      {"R5G5B5X1 to ARGB8: shifted, alpha 0xFF", &R5G5B5X1, Le({0xF800, 0x07C0, 0x003E}, 2), &ARGB8,
       Le({0xFFF80000, 0xFF00F800, 0xFF0000F8}, 4)},
      // Transparent colour 0xFF8040 against colours equal to it and one blue step off.
      {"RGB24 key to A1R5G5B5: the 24-bit colour decides", &RGB24, {0x40, 0x80, 0xFF, 0x41, 0x80, 0xFF}, &A1R5G5B5,
       Le({0x7E08, 0xFE08}, 2), 1, 0xFF8040},
      {"RGB24 key to ARGB8", &RGB24, {0x40, 0x80, 0xFF, 0x41, 0x80, 0xFF}, &ARGB8, Le({0x00FF8040, 0xFFFF8041}, 4), 1,
       0xFF8040},
      {"RGB24 key to ABGR8", &RGB24, {0x40, 0x80, 0xFF, 0x41, 0x80, 0xFF}, &ABGR8, Le({0x004080FF, 0xFF4180FF}, 4), 1,
       0xFF8040},
      {"BGR24 key to A1R5G5B5", &BGR24, {0xFF, 0x80, 0x40, 0xFF, 0x80, 0x41}, &A1R5G5B5, Le({0x7E08, 0xFE08}, 2), 1,
       0xFF8040},
      {"BGR24 key to ARGB8", &BGR24, {0xFF, 0x80, 0x40, 0xFF, 0x80, 0x41}, &ARGB8, Le({0x00FF8040, 0xFFFF8041}, 4), 1,
       0xFF8040},
      {"BGR24 key to ABGR8", &BGR24, {0xFF, 0x80, 0x40, 0xFF, 0x80, 0x41}, &ABGR8, Le({0x004080FF, 0xFF4180FF}, 4), 1,
       0xFF8040},
      {"XRGB8 key to ABGR8 ignores the top byte", &XRGB8, Le({0xFFFF8040, 0x00FF8041}, 4), &ABGR8,
       Le({0x004080FF, 0xFF4180FF}, 4), 1, 0xFF8040},
      {"R5G6B5 key to R5G5B5A1: green's low bit ignored", &R5G6B5, Le({0xFC08, 0xFC28, 0xFC09}, 2), &R5G5B5A1,
       Le({0xFC10, 0xFC10, 0xFC13}, 2), 1, 0xFF8040},
      {"R5G6B5 key to A1R5G5B5: green's low bit ignored", &R5G6B5, Le({0xFC08, 0xFC28, 0xFC09}, 2), &A1R5G5B5,
       Le({0x7E08, 0x7E08, 0xFE09}, 2), 1, 0xFF8040},
      {"R5G6B5 key to ARGB8: the raw pixel", &R5G6B5, Le({0xFC08, 0xFC28}, 2), &ARGB8, Le({0x00F88040, 0xFFF88440}, 4),
       1, 0xFF8040},
      {"R5G6B5 key to ABGR8: the raw pixel", &R5G6B5, Le({0xFC08, 0xFC28}, 2), &ABGR8, Le({0x004080F8, 0xFF4084F8}, 4),
       1, 0xFF8040},
      {"X1R5G5B5 key to R5G5B5A1 without the top bit", &X1R5G5B5, Le({0x7E08, 0xFE08, 0x7E09}, 2), &R5G5B5A1,
       Le({0xFC10, 0xFC10, 0xFC13}, 2), 1, 0xFF8040},
      {"X1R5G5B5 key to A1R5G5B5 without the top bit", &X1R5G5B5, Le({0x7E08, 0xFE08, 0x7E09}, 2), &A1R5G5B5,
       Le({0x7E08, 0x7E08, 0xFE09}, 2), 1, 0xFF8040, 0, 0, 0, true},
      {"X1R5G5B5 key to ARGB8 with the top bit", &X1R5G5B5, Le({0x7E08, 0xFE08}, 2), &ARGB8,
       Le({0x00F88040, 0xFFF88040}, 4), 1, 0xFF8040},
      {"X1R5G5B5 key to ABGR8 with the top bit", &X1R5G5B5, Le({0x7E08, 0xFE08}, 2), &ABGR8,
       Le({0x004080F8, 0xFF4080F8}, 4), 1, 0xFF8040},
      // The same layout's colour key (earlier in the order) for the same pair.
      {"X1R5G5B5 key to A1R5G5B5 in the full order", &X1R5G5B5, Le({0x7E08, 0xFE08, 0x7E09}, 2), &A1R5G5B5,
       Le({0x7E08, 0x7E08, 0xFE09}, 2), 1, 0xFF8040},
      {"XRGB8 key to ARGB8 whatever the top byte", &XRGB8, Le({0x00FF8040, 0xFFFF8040, 0x00FF8041}, 4), &ARGB8,
       Le({0x00FF8040, 0x00FF8040, 0xFFFF8041}, 4), 1, 0xFF8040},
  });
}

TEST(BaseImageConvertBlt, AnyAlphaMaskRowsSetTheTopByte) {
  // The alpha mask covers four of the eight bits in the top byte. The whole byte must still come
  // out as 0xFF, the bits outside the mask too.
  const Model oddAlpha{"XRGB8 alpha 0x0F000000", Kind::Packed, 4, {0xFF0000, 0xFF00, 0xFF, 0x0F000000}, 0};
  const Model oddAlphaBgr{"XBGR8 alpha 0x0F000000", Kind::Packed, 4, {0xFF, 0xFF00, 0xFF0000, 0x0F000000}, 0};
  RunCases({{"RGB24", &RGB24, rgb24Sample, &oddAlpha, Le({0xFFFF8440}, 4)},
            {"RGB24 swapped", &RGB24, rgb24Sample, &oddAlphaBgr, Le({0xFF4084FF}, 4)},
            {"BGR24 swapped", &BGR24, bgr24Sample, &oddAlpha, Le({0xFFFF8440}, 4)},
            {"BGR24", &BGR24, bgr24Sample, &oddAlphaBgr, Le({0xFF4084FF}, 4)}});
}

TEST(BaseImageConvertBlt, PaletteRows) {
  // Index 0 is not filled in and serves as the black entry with alpha 0.
  ColorFormat palette{};
  // Entries are written in the order blue, green, red, alpha, as the words beside them show.
  palette.Palette[1] = {0xFF, 0xFF, 0xFF, 0xFF};  // 0xFFFFFFFF
  // Entries 2 and 3 have the same colour and differ in alpha, 0x12 against 0. With key 0xFF8440
  // index 3 becomes transparent and index 2 does not.
  palette.Palette[2] = {0x40, 0x84, 0xFF, 0x12};  // 0x12FF8440
  palette.Palette[3] = {0x40, 0x84, 0xFF, 0x00};  // 0x00FF8440
  // With the alpha byte at 0xFF, this entry misses key 0xFF8040 and is hit by 0xFFFF8040.
  palette.Palette[4] = {0x40, 0x80, 0xFF, 0xFF};  // 0xFFFF8040
  RunCases(
      {
          {"Pal8 to R5G6B5", &Pal8, {0, 1, 2}, &R5G6B5, Le({0, 0xFFFF, 0xFC28}, 2)},
          {"Pal8 to X1R5G5B5: unused bit 0", &Pal8, {0, 1, 2}, &X1R5G5B5, Le({0, 0x7FFF, 0x7E08}, 2)},
          {"Pal8 to XRGB8: top byte 0xFF", &Pal8, {0, 1, 2}, &XRGB8, Le({0xFF000000, 0xFFFFFFFF, 0xFFFF8440}, 4)},
          {"Pal8A to XRGB8: top byte 0xFF", &Pal8A, {0, 1, 2}, &XRGB8, Le({0xFF000000, 0xFFFFFFFF, 0xFFFF8440}, 4)},
          {"Pal8 without alpha to ABGR8: alpha 0xFF", &Pal8, {0, 1, 2}, &ABGR8,
           Le({0xFF000000, 0xFFFFFFFF, 0xFF4084FF}, 4)},
          {"Pal8 with alpha to ABGR8: the entry's alpha", &Pal8A, {0, 1, 2}, &ABGR8,
           Le({0x00000000, 0xFFFFFFFF, 0x124084FF}, 4)},
          {"Pal8 without alpha to ARGB8: alpha 0xFF", &Pal8, {0, 1, 2}, &ARGB8,
           Le({0xFF000000, 0xFFFFFFFF, 0xFFFF8440}, 4)},
          {"Pal8 with alpha to ARGB8: the entry's alpha", &Pal8A, {0, 1, 2}, &ARGB8,
           Le({0x00000000, 0xFFFFFFFF, 0x12FF8440}, 4)},
          // The whole entry value is compared, its alpha byte included.
          {"Pal8 key to A1R5G5B5", &Pal8, {3, 2, 1}, &A1R5G5B5, Le({0x7E08, 0xFE08, 0xFFFF}, 2), 1, 0xFF8440},
          {"Pal8 key to ARGB8", &Pal8, {3, 2, 1}, &ARGB8, Le({0x00FF8440, 0xFFFF8440, 0xFFFFFFFF}, 4), 1, 0xFF8440},
          {"Pal8 key to ABGR8", &Pal8, {3, 2, 1}, &ABGR8, Le({0x004084FF, 0xFF4084FF, 0xFFFFFFFF}, 4), 1, 0xFF8440},
          {"an entry with alpha byte 0xFF does not match", &Pal8, {4}, &ARGB8, Le({0xFFFF8040}, 4), 1, 0xFF8040},
          {"the colour as given, top byte included", &Pal8, {4, 3}, &ARGB8, Le({0x00FF8040, 0xFFFF8440}, 4), 1,
           0xFFFF8040},
      },
      &palette);
}

// One channel is repeated across the destination's bytes and a pair is repeated as a pair; other
// destinations get black. In the case that is not converted the expected 0xCD is the fill from
// RunCases, so it proves the byte was left alone although the call returned 0.
TEST(BaseImageConvertBlt, ByteChannelImages) {
  RunCases({
      {"G8 to G8", &G8, {1, 2, 3, 4, 5}, &G8, {1, 2, 3, 4, 5}},
      {"G8 to GA8", &G8, {1, 2, 3, 4, 5}, &GA8, {1, 1, 2, 2, 3, 3, 4, 4, 5, 5}},
      {"G8 to ARGB8", &G8, {7, 9}, &ARGB8, {7, 7, 7, 7, 9, 9, 9, 9}},
      {"G8 to XBGR8", &G8, {7}, &XBGR8, {7, 7, 7, 7}},
      {"GA8 to GA8", &GA8, {1, 2, 3, 4}, &GA8, {1, 2, 3, 4}},
      {"GA8 to ABGR8", &GA8, {1, 2, 3, 4}, &ABGR8, {1, 2, 1, 2, 3, 4, 3, 4}},
      {"GA8 to XRGB8", &GA8, {1, 2}, &XRGB8, {1, 2, 1, 2}},
      {"G8 elsewhere: black", &G8, {7, 9}, &R5G6B5, {0, 0, 0, 0}},
      {"G8 elsewhere: black, full alpha", &G8, {7}, &A4R4G4B4, Le({0xF000}, 2)},
      {"GA8 to G8 is not converted", &GA8, {1, 2}, &G8, {0xCD}},
      {"G8 row of 11 to GA8: eight at a step and the rest", &G8, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11}, &GA8,
       {1, 1, 2, 2, 3, 3, 4, 4, 5, 5, 6, 6, 7, 7, 8, 8, 9, 9, 10, 10, 11, 11}},
      {"GA8 row of 9 to ARGB8", &GA8, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18}, &ARGB8,
       {1, 2, 1, 2, 3, 4, 3, 4, 5, 6, 5, 6, 7, 8, 7, 8, 9, 10, 9, 10, 11, 12, 11, 12, 13, 14, 13, 14, 15, 16, 15, 16,
        17, 18, 17, 18}},
  });
}

// Like Image, but with contents chosen by the test. The pitch must be set by hand to match the
// bytes given.
struct Buffer {
  ColorFormat format;
  std::vector<uint8_t> bytes;
  int pitch;
};

// Passes a null pointer, a pitch of 0 and a null format together when there is no alpha image, and
// exposes the options that Convert fixes at 0.
int Blt(Buffer& d, const Buffer& s, const Buffer* alpha, const GraphicsRect& rect, int x, int y, int transparent = 0,
        uint32_t t = 0, int alphaOnly = 0, int alphaFromRed = 0, int paletteMatching = 0) {
  return BaseImage_ConvertBlt(d.bytes.data(), d.pitch, &d.format, s.bytes.data(), s.pitch, &s.format,
                              alpha ? alpha->bytes.data() : nullptr, alpha ? alpha->pitch : 0,
                              alpha ? &alpha->format : nullptr, x, y, &rect, transparent, t, alphaOnly, alphaFromRed,
                              paletteMatching);
}

TEST(BaseImageConvertBlt, EmptyRectangleWritesNothing) {
  Buffer s{FormatOf(XRGB8), std::vector<uint8_t>(16, 1), 8};
  Buffer d{FormatOf(R5G6B5), std::vector<uint8_t>(8, 0xCD), 4};
  // One rectangle has no width and the other no height; each alone must be enough for the result
  // -1.
  for (const GraphicsRect& rect : {GraphicsRect{1, 0, 1, 2}, GraphicsRect{0, 1, 2, 1}}) {
    EXPECT_EQ(Blt(d, s, nullptr, rect, 0, 0), -1);
    EXPECT_EQ(d.bytes, std::vector<uint8_t>(8, 0xCD));
  }
}

TEST(BaseImageConvertBlt, IndexCopyReturnsTheHighestIndex) {
  // Two rows of four. The 9 in the first row lies outside the copied rectangle and must not count
  // towards the highest index.
  Buffer s{FormatOf(Pal8), {3, 7, 0, 9, 1, 2, 250, 4}, 4};
  s.format.Palette[5] = {1, 2, 3, 0};
  // With matching on, equal palettes still lead to a plain copy; with matching off, the copy is
  // made although entry 9 differs. Either way indices pass through and their maximum is returned.
  for (int matching : {0, 1}) {
    Buffer d{FormatOf(Pal8), std::vector<uint8_t>(8, 0xCD), 4};
    std::memcpy(d.format.Palette, s.format.Palette, sizeof d.format.Palette);
    if (!matching) d.format.Palette[9] = {9, 9, 9, 9};  // palettes differ, but matching is off
    // Copies 3, 7 and 0 to row 1, column 1, which is byte 5 of the destination; the result is 7.
    EXPECT_EQ(Blt(d, s, nullptr, {0, 0, 3, 1}, 1, 1), 7);
    EXPECT_EQ(d.bytes, (std::vector<uint8_t>{0xCD, 0xCD, 0xCD, 0xCD, 0xCD, 3, 7, 0}));
    // The call that really passes the matching switch; the one above leaves it at its default of
    // 0.
    EXPECT_EQ(Blt(d, s, nullptr, {0, 0, 1, 1}, 0, 0, 0, 0, 0, 0, matching), 3);
  }
}

TEST(BaseImageConvertBlt, PaletteMatchingMapsToNearestEntries) {
  Buffer s{FormatOf(Pal8), {0, 1, 2}, 3};
  Buffer d{FormatOf(Pal8), std::vector<uint8_t>(3, 0xCD), 3};
  // All source entries differ from the destination's, so the palettes cannot be taken as equal and
  // the search has to run.
  for (auto& e : s.format.Palette) e = {200, 200, 200, 0};
  // Every entry starts black, so source index 0 ties with many of them and the lowest index must
  // win.
  for (auto& e : d.format.Palette) e = {0, 0, 0, 0};
  s.format.Palette[0] = {0, 0, 0, 0};
  s.format.Palette[1] = {30, 20, 10, 0};
  s.format.Palette[2] = {250, 250, 250, 0};
  // One step off the source colour {30, 20, 10} and with another alpha: it is chosen at distance
  // 1, although the alpha bytes differ by 255.
  d.format.Palette[5] = {31, 20, 10, 255};
  d.format.Palette[6] = {255, 255, 255, 0};
  // Mapped indices return 0 and not the highest index.
  EXPECT_EQ(Blt(d, s, nullptr, {0, 0, 3, 1}, 0, 0, 0, 0, 0, 0, 1), 0);
  EXPECT_EQ(d.bytes, (std::vector<uint8_t>{0, 5, 6}));
}

TEST(BaseImageConvertBlt, NearestIndicesFromChannelValuesAsTheyStand) {
  // A 16-bit source offers its 5- and 6-bit values to the palette search.
  Buffer s{FormatOf(R5G6B5), Le({0xFFFF, 0x0000}, 2), 4};
  Buffer d{FormatOf(Pal8), std::vector<uint8_t>(2, 0xCD), 2};
  // A grey fill keeps the other entries far from both pixels, so one of the three set below has to
  // win.
  for (auto& e : d.format.Palette) e = {128, 128, 128, 0};
  // White in R5G6B5 reads as 31, 63, 31 and hits this entry exactly. If the channels were widened
  // first, entry 8 would win instead.
  d.format.Palette[4] = {31, 63, 31, 0};
  d.format.Palette[8] = {255, 255, 255, 0};
  d.format.Palette[9] = {0, 0, 0, 0};
  EXPECT_EQ(Blt(d, s, nullptr, {0, 0, 2, 1}, 0, 0), 0);
  EXPECT_EQ(d.bytes, (std::vector<uint8_t>{4, 9}));
  // Other sources write nothing.
  Buffer grey{FormatOf(G8), {7}, 1};
  Buffer one{FormatOf(Pal8), {0xCD}, 1};
  // The call still reports 0, so the return value does not tell that nothing was stored; the 0xCD
  // below does.
  EXPECT_EQ(Blt(one, grey, nullptr, {0, 0, 1, 1}, 0, 0), 0);
  EXPECT_EQ(one.bytes[0], 0xCD);
}

TEST(BaseImageConvertBlt, FourBitDestination) {
  ColorFormat four;
  // Four bits per pixel with no masks and no channels, a format that has no Model of its own.
  ColorFormat_Setup(&four, 4, 0, 0, 0, 0, 0, 0, 0);
  Buffer s{FormatOf(Pal8), {1, 2, 3, 0x1F, 0x24}, 5};
  Buffer d{four, std::vector<uint8_t>(8, 0xCD), 4};
  EXPECT_EQ(Blt(d, s, nullptr, {0, 0, 3, 1}, 0, 0), 0);
  // The first pixel of a byte goes to its low half: 1 and 2 give 0x21. The odd third pixel leaves
  // the high half 0.
  EXPECT_EQ(d.bytes, (std::vector<uint8_t>{0x21, 0x03, 0xCD, 0xCD, 0xCD, 0xCD, 0xCD, 0xCD}));
  EXPECT_EQ(Blt(d, s, nullptr, {1, 0, 5, 1}, 2, 1), 0) << "an even x counts half bytes";
  // Column 2 is one byte into the second row, so writing starts at byte 5. Indices 2, 3, 0x1F and
  // 0x24 keep their low four bits and give 0x32 and 0x4F.
  EXPECT_EQ(d.bytes, (std::vector<uint8_t>{0x21, 0x03, 0xCD, 0xCD, 0xCD, 0x32, 0x4F, 0xCD}));
  // An odd column would start in the middle of a byte and is refused.
  EXPECT_EQ(Blt(d, s, nullptr, {0, 0, 2, 1}, 1, 0), -1);
  Buffer wide{FormatOf(R5G6B5), std::vector<uint8_t>(4), 4};
  // A source that is not a palette image is refused as well, since there are no indices to pack.
  EXPECT_EQ(Blt(d, wide, nullptr, {0, 0, 2, 1}, 0, 0), -1);
}

TEST(BaseImageConvertBlt, AlphaImage) {
  // The first pixel is 0xFF00FF, the key passed further down, and the second 0x302010. If the key
  // were honoured, the first would come out with alpha 0.
  Buffer s{FormatOf(RGB24), {0xFF, 0x00, 0xFF, 0x10, 0x20, 0x30}, 6};
  // Reds 0x22 and 0x88 differ from the alphas 0x11 and 0x99, so the result shows which channel was
  // used.
  Buffer alpha{FormatOf(ARGB8), Le({0x11223344, 0x99887766}, 4), 8};
  // Reds 31 and 1. The first must reach 0xFF, which a plain shift to 0xF8 would miss; the second
  // gives 255 / 31 = 8.
  Buffer alpha16{FormatOf(X1R5G5B5), Le({0x7C00, 0x0400}, 2), 4};
  // Indices 1 and 0, so reading the index itself as alpha would not give the expected 0x5A and
  // 0xA5.
  Buffer alphaPal{FormatOf(Pal8), {1, 0}, 2};
  alphaPal.format.Palette[1] = {0, 0, 0x5A, 0};
  alphaPal.format.Palette[0] = {0, 0, 0xA5, 0};
  const struct {
    const char* name;
    const Buffer* alpha;
    const Model* destination;
    std::vector<uint8_t> expected;
  } cases[] = {
      {"its red, not its alpha; the key is ignored", &alpha, &ARGB8, Le({0x22FF00FF, 0x88302010}, 4)},
      {"its red narrowed to a 4-bit alpha", &alpha, &A4R4G4B4, Le({0x2F0F, 0x8321}, 2)},
      {"a 5-bit red widened to 8 bits", &alpha16, &ARGB8, Le({0xFFFF00FF, 0x08302010}, 4)},
      {"a palette entry's red", &alphaPal, &ARGB8, Le({0x5AFF00FF, 0xA5302010}, 4)},
      {"no alpha in the destination: unused", &alpha, &XRGB8, Le({0xFFFF00FF, 0xFF302010}, 4)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Buffer d{FormatOf(*c.destination), std::vector<uint8_t>(c.expected.size(), 0xCD), 8};
    // The key is switched on in every case to show that an alpha image takes precedence over it,
    // and that a destination without alpha ignores both.
    EXPECT_EQ(Blt(d, s, c.alpha, {0, 0, 2, 1}, 0, 0, 1, 0xFF00FF), 0);
    EXPECT_EQ(d.bytes, c.expected);
  }
  // A source with alpha keeps its own.
  Buffer argb{FormatOf(ARGB8), Le({0x40FF00FF}, 4), 4};
  Buffer d{FormatOf(ARGB8), std::vector<uint8_t>(4), 4};
  // The alpha image would have given 0x22; the expected 0x40 is the source's own alpha.
  EXPECT_EQ(Blt(d, argb, &alpha, {0, 0, 1, 1}, 0, 0), 0);
  EXPECT_EQ(d.bytes, Le({0x40FF00FF}, 4));
}

TEST(BaseImageConvertBlt, PlacesRowsByPitch) {
  std::mt19937 random(5);
  // The paddings make the pitches 25 and 36 bytes, neither of which can be mistaken for the other
  // or for a row length.
  Image s(RGB24, 6, 5, random, 7), d(ARGB8, 8, 7, random, 4);
  std::vector<uint8_t> before = d.bytes;
  const Placement p = {{2, 1, 5, 4}, 4, 2};
  ASSERT_EQ(Convert(d, s, p, 0, 0), 0);
  for (int y = 0; y < 7; ++y)
    for (int x = 0; x < 8; ++x) {
      const bool inside = x >= 4 && x < 7 && y >= 2 && y < 5;
      // Column 4 comes from source column 2 and row 2 from source row 1, hence the offsets of 2
      // and 1. Pixels outside the area must equal the saved copy.
      const uint32_t expected = inside ? (LoadLE(s.At(x - 2, y - 1), 3) | 0xFF000000) : LoadLE(&before[y * d.pitch + x * 4], 4);
      ASSERT_EQ(LoadLE(d.At(x, y), 4), expected) << x << "," << y;
    }
  // Pixels end at byte 32 of a row, so bytes 32 to 35 are padding.
  for (int y = 0; y < 7; ++y)
    for (int i = 32; i < d.pitch; ++i) ASSERT_EQ(d.bytes[y * d.pitch + i], before[y * d.pitch + i]) << "padding";
}

}  // namespace

// Each channel of a box is the floor of its mean, 16-bit words as well as
// 32-bit ones; bits outside the channels become 0; a side of 1 pairs along
// the other only; the output lands at its own position whatever the source's.
TEST(BaseImageHalveBlt, BoxesAverageEachChannelRoundingDown) {
  ColorFormat argb{}, rgb565{}, x1rgb555{};
  ColorFormat_SetARGB8(&argb);
  ColorFormat_SetR5G6B5(&rgb565);
  ColorFormat_SetX1R5G5B5(&x1rgb555);
  // Blue (0 + 1 + 1 + 1) / 4 rounds down; the other bytes average as they are.
  const uint32_t box[4] = {0xFF000000, 0xFF000001, 0xFF000001, 0xFF000001};
  uint32_t out = 0;
  ASSERT_EQ(BaseImage_HalveBlt(&argb, &out, 4, box, 8, 0, 0, 0, 0, 2, 2), 0);
  EXPECT_EQ(out, 0xFF000000u);
  const uint32_t mixed[4] = {0x10203040, 0x11213141, 0x12223242, 0x13233344};
  ASSERT_EQ(BaseImage_HalveBlt(&argb, &out, 4, mixed, 8, 0, 0, 0, 0, 2, 2), 0);
  EXPECT_EQ(out, 0x11213141u) << "(0x10 + 0x11 + 0x12 + 0x13) / 4 = 0x11 per byte; (0x40+0x41+0x42+0x44) / 4 = 0x41";
  // R5G6B5: red 31 and 0 twice each -> 15; green 63, 62, 0, 0 -> 31; blue 1, 0, 0, 0 -> 0.
  const uint16_t narrow[4] = {0xFFE1, 0x0000, 0x07C0, 0xF800};
  uint16_t halved = 0;
  ASSERT_EQ(BaseImage_HalveBlt(&rgb565, &halved, 2, narrow, 4, 0, 0, 0, 0, 2, 2), 0);
  EXPECT_EQ(halved, (15 << 11) | (31 << 5) | 0);
  // The unused top bit is dropped, the channels kept.
  const uint16_t withTop[4] = {0x8000 | 0x7C00, 0x8000 | 0x7C00, 0x8000 | 0x001F, 0x8000 | 0x001F};
  ASSERT_EQ(BaseImage_HalveBlt(&x1rgb555, &halved, 2, withTop, 4, 0, 0, 0, 0, 2, 2), 0);
  EXPECT_EQ(halved, (15 << 10) | 15);
  // A column of 1 pairs rows, a row of 1 pairs columns.
  const uint32_t column[4] = {0x00000010, 0x00000021, 0x00000030, 0x00000033};
  uint32_t pairs[2] = {};
  // One wide and four high with a pitch of one pixel. The means are (0x10 + 0x21) / 2 = 0x18 and
  // (0x30 + 0x33) / 2 = 0x31, both rounded down.
  ASSERT_EQ(BaseImage_HalveBlt(&argb, pairs, 4, column, 4, 0, 0, 0, 0, 1, 4), 0);
  EXPECT_EQ(pairs[0], 0x18u);
  EXPECT_EQ(pairs[1], 0x31u);
  // Now four wide and one high. The output pitch plays no part, since there is a single row.
  ASSERT_EQ(BaseImage_HalveBlt(&argb, pairs, 8, column, 16, 0, 0, 0, 0, 4, 1), 0);
  EXPECT_EQ(pairs[0], 0x18u);
  EXPECT_EQ(pairs[1], 0x31u);
  // Destination row 3 and column 1, from source (2, 1).
  uint32_t source[4 * 3] = {};
  // Fills the two by two box whose corner is column 2, row 1. The arguments give the destination
  // position before the source position, and the width and height are those of the source area.
  source[1 * 4 + 2] = source[1 * 4 + 3] = source[2 * 4 + 2] = source[2 * 4 + 3] = 0x80808080;
  uint32_t dest[4 * 4] = {};
  ASSERT_EQ(BaseImage_HalveBlt(&argb, dest, 16, source, 16, 1, 3, 2, 1, 2, 2), 0);
  // Exactly one destination pixel may change; scaling the destination position by the halving
  // would put it elsewhere.
  for (int i = 0; i < 16; ++i) EXPECT_EQ(dest[i], i == 3 * 4 + 1 ? 0x80808080u : 0u) << i;
}

// In place: the halved picture is written over its own top-left quarter.
TEST(BaseImageHalveBlt, HalvesInPlace) {
  ColorFormat argb{};
  ColorFormat_SetARGB8(&argb);
  uint32_t pixels[4 * 4];
  for (int i = 0; i < 16; ++i) pixels[i] = static_cast<uint32_t>(i * 4);
  // The pitch stays 16 for the output too, so its second row starts at index 4. All four results
  // land on pixels of the first box, so that box has to be summed before any result is stored.
  ASSERT_EQ(BaseImage_HalveBlt(&argb, pixels, 16, pixels, 16, 0, 0, 0, 0, 4, 4), 0);
  // Pixel (x, y) holds 4 (4y + x): the mean of box (k, j) is 4 (8j + 2k) + 10.
  EXPECT_EQ(pixels[0], 10u);
  EXPECT_EQ(pixels[1], 18u);
  EXPECT_EQ(pixels[4], 42u);
  EXPECT_EQ(pixels[5], 50u);
}

// Sides other than 1 or even, and formats other than 16- or 32-bit words,
// are refused; a single pixel is copied as it is (a 1 x 1 area of another
// format writes nothing).
TEST(BaseImageHalveBlt, RefusesOddSidesAndOtherFormats) {
  ColorFormat argb{}, palette{}, rgb24{};
  ColorFormat_SetARGB8(&argb);
  ColorFormat_SetPal8(&palette, 0);
  ColorFormat_SetRGB24(&rgb24);
  // Large enough for the sides tried below; the refused calls are checked by their result alone.
  uint32_t in[4 * 3] = {}, out[4] = {};
  EXPECT_EQ(BaseImage_HalveBlt(&argb, out, 8, in, 16, 0, 0, 0, 0, 3, 2), -1);
  EXPECT_EQ(BaseImage_HalveBlt(&argb, out, 8, in, 16, 0, 0, 0, 0, 2, 3), -1);
  // Zero is even but still not a valid side, even when the other side is 1.
  EXPECT_EQ(BaseImage_HalveBlt(&argb, out, 8, in, 16, 0, 0, 0, 0, 0, 1), -1);
  EXPECT_EQ(BaseImage_HalveBlt(&palette, out, 8, in, 16, 0, 0, 0, 0, 2, 2), -1);
  EXPECT_EQ(BaseImage_HalveBlt(&rgb24, out, 8, in, 16, 0, 0, 0, 0, 2, 2), -1);
  // Four different bytes, so a copy that swapped or dropped a channel would show.
  const uint32_t one = 0x80402010;
  uint32_t single = 0;
  ASSERT_EQ(BaseImage_HalveBlt(&argb, &single, 4, &one, 4, 0, 0, 0, 0, 1, 1), 0);
  EXPECT_EQ(single, one);
  // Nonzero in the source and 0 in the destination, so a copy of the index could not pass for an
  // untouched pixel.
  const uint8_t index = 7;
  uint8_t untouched = 0;
  EXPECT_EQ(BaseImage_HalveBlt(&palette, &untouched, 1, &index, 1, 0, 0, 0, 0, 1, 1), 0);
  EXPECT_EQ(untouched, 0);
}
