/*
 * Creates, fills, copies and reads CPU-side images, and packs and unpacks colour codes for their
 * formats. A ColorFormat describes a pixel by masks, by a palette or by equal channels; the
 * creators set it first and then allocate rows by its pixel size. Drawing turns a colour into a
 * pixel code once and writes its bytes, while reading goes the opposite way through the same
 * masks. Screen colour codes depend on the state set by BaseImage_SetScreenColorSource, and the
 * shared lookup tables are filled by BaseImage_InitializeManager, which must run before they are
 * used.
 */
#include "Image/BaseImage.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <utility>

#include "Core/Memory.h"
#include "Image/BaseImageBlocks.h"
#include "Software/MemImg.h"
#include "Windows/ImageWic.h"

// Value v sits at index v + 512, so sums from -512 to 767 can be clamped by lookup: 300 is read at
// index 812 and gives 255.
uint8_t BaseImage_ClampTable[1280];
// Integer terms per input byte. The chroma rows are zero at 128 and the luma row at 16, with
// negative entries on one side of that point.
int32_t BaseImage_YuvTable[5][256];
// i * j / 255 rounded down, so 255 leaves the other factor unchanged and 128 by 128 gives 64.
uint8_t BaseImage_MulTable[256][256];
// 255 * i / j, capped at 255 and 0 where j is 0: row 64, column 128 gives 127.
uint8_t BaseImage_DivTable[256][256];

namespace {

bool managerStarted;
bool platformDecoderLast;
// Decides how screen colour codes are laid out; until it is set, the 32-bit software format
// applies.
struct {
  bool hardwareActive;
  int colorBitDepth = 32;
} screenSource;

// Finds the lowest set bit, then the length of the run of ones from there: 0x07E0 gives location 5
// and width 6. Bits above a gap in the mask aren't counted.
void MaskPosition(uint32_t mask, uint8_t* location, uint8_t* width) {
  *location = 0;
  *width = 0;
  // Without this test the first loop would never end, as a zero mask has no bit to stop at.
  if (mask == 0) return;
  while (!(mask & 1)) {
    mask >>= 1;
    ++*location;
  }
  while (mask & 1) {
    mask >>= 1;
    ++*width;
  }
}

// A 32-bit value can't be shifted by 32, so full depth is answered apart; 16 gives 0xFFFF.
uint32_t DepthMask(int bitDepth) { return bitDepth >= 32 ? 0xFFFFFFFFu : (1u << bitDepth) - 1; }

// Everything before the palette.
void ClearHeader(ColorFormat* format) { std::memset(format, 0, offsetof(ColorFormat, Palette)); }

void SetupMaskHeader(ColorFormat* format, int bitDepth, uint32_t redMask, uint32_t greenMask,
                     uint32_t blueMask, uint32_t alphaMask, uint32_t noneMask) {
  // The palette survives, so a caller of ColorFormat_SetPal8Header keeps the entries it already
  // has.
  ClearHeader(format);
  format->BitDepth = static_cast<uint8_t>(bitDepth);
  format->BytesPerPixel = static_cast<uint8_t>(bitDepth / 8);
  format->RedMask = redMask;
  format->GreenMask = greenMask;
  format->BlueMask = blueMask;
  format->AlphaMask = alphaMask;
  format->NoneMask = noneMask;
  // Locations and widths are derived from the masks here, so code that changes a mask afterwards
  // has to bring them up to date too.
  MaskPosition(redMask, &format->RedLoc, &format->RedWidth);
  MaskPosition(greenMask, &format->GreenLoc, &format->GreenWidth);
  MaskPosition(blueMask, &format->BlueLoc, &format->BlueWidth);
  MaskPosition(alphaMask, &format->AlphaLoc, &format->AlphaWidth);
  MaskPosition(noneMask, &format->NoneLoc, &format->NoneWidth);
}

struct StandardFormat {
  int bitDepth;
  uint32_t red, green, blue, alpha, none;
  int maxPaletteIndex;
};

int SetStandard(ColorFormat* format, const StandardFormat& s) {
  SetupMaskHeader(format, s.bitDepth, s.red, s.green, s.blue, s.alpha, s.none);
  format->MaxPaletteIndex = s.maxPaletteIndex;
  return 0;
}

constexpr StandardFormat ARGB8 = {32, 0x00FF0000, 0x0000FF00, 0x000000FF, 0xFF000000, 0, 0};
constexpr StandardFormat XRGB8 = {32, 0x00FF0000, 0x0000FF00, 0x000000FF, 0, 0xFF000000, 0};
constexpr StandardFormat ABGR8 = {32, 0x000000FF, 0x0000FF00, 0x00FF0000, 0xFF000000, 0, 0};
// Masks apply to a pixel read lowest byte first, so with red at 0xFF0000 the bytes in memory run
// blue, green, red.
constexpr StandardFormat RGB24 = {24, 0xFF0000, 0x00FF00, 0x0000FF, 0, 0, 0};
constexpr StandardFormat BGR24 = {24, 0x0000FF, 0x00FF00, 0xFF0000, 0, 0, 0};
constexpr StandardFormat R5G6B5 = {16, 0xF800, 0x07E0, 0x001F, 0, 0, 0};
constexpr StandardFormat X1R5G5B5 = {16, 0x7C00, 0x03E0, 0x001F, 0, 0x8000, 0};
// The pixel itself is an 8-bit palette index, which is why the masks reach beyond the bit depth.
constexpr StandardFormat Pal8 = {8, 0xFF0000, 0x00FF00, 0x0000FF, 0, 0xFF000000, 255};
constexpr StandardFormat Pal8Alpha = {8, 0xFF0000, 0x00FF00, 0x0000FF, 0xFF000000, 0, 255};

// Rows padded to a multiple of 4 bytes where the format asks for it.
int CreateImage(int width, int height, int pitch, BASEIMAGE* image) {
  image->Width = width;
  image->Height = height;
  image->Pitch = pitch;
  // Null before any return, so an image whose creation failed can still go to BaseImage_Release,
  // which frees only a non-null block.
  image->Pixels = nullptr;
  image->MipCount = 0;
  image->ImageCount = 0;
  // A size that doesn't fit the 32-bit fields would allocate a short block.
  const int64_t bytes = static_cast<int64_t>(pitch) * height;
  // The pitch test also catches the -1 that PlainPitch and PaddedPitch return for a row too long
  // for an int.
  if (width < 0 || height < 0 || pitch < 0 || bytes > 0x7FFFFFFF) return -1;
  image->Pixels = Memory_Alloc(static_cast<size_t>(bytes), __FILE__, __LINE__);
  return image->Pixels ? 0 : -1;
}

int64_t RowBytes(int width, int bytesPerPixel) { return static_cast<int64_t>(width) * bytesPerPixel; }
int PaddedPitch(int width, int bytesPerPixel) {
  // Adding 3 and clearing the low two bits rounds up to a multiple of 4: 5 pixels of 3 bytes take
  // 15 bytes and get a pitch of 16.
  const int64_t bytes = (RowBytes(width, bytesPerPixel) + 3) & ~int64_t{3};
  return bytes > 0x7FFFFFFF ? -1 : static_cast<int>(bytes);
}
int PlainPitch(int width, int bytesPerPixel) {
  const int64_t bytes = RowBytes(width, bytesPerPixel);
  return bytes > 0x7FFFFFFF ? -1 : static_cast<int>(bytes);
}

// Assembles the value byte by byte, so the address needs no alignment and a 3-byte pixel isn't
// read past its end. bytes may be at most 4.
uint32_t ReadLittle(const uint8_t* p, int bytes) {
  uint32_t v = 0;
  for (int i = 0; i < bytes; ++i) v |= static_cast<uint32_t>(p[i]) << (8 * i);
  return v;
}

uint32_t Channel(uint32_t code, uint32_t mask, int location) { return (code & mask) >> location; }

// value * 255 / (2^width - 1); 0 for a missing channel.
int ScaleTo8(uint32_t value, int width) {
  if (width == 0) return 0;
  // 64 bits hold both the shift for a 32-bit channel and the product. A 5-bit 31 gives 255 and 16
  // gives 131, rounded down.
  const uint64_t max = (uint64_t{1} << width) - 1;
  return static_cast<int>(uint64_t{value} * 255 / max);
}

// A byte narrowed to its top bits; channels wider than a byte take it at their top.
uint32_t ByteToWidth(int v, int width) {
  // Values outside a byte wrap instead of clamping, so 256 counts as 0. In 5 bits 200 becomes 25,
  // in 10 bits 800.
  const uint32_t byte = static_cast<uint32_t>(v) & 0xFF;
  return width <= 8 ? byte >> (8 - width) : byte << (width - 8);
}

// The top of a channel placed at the top of a byte ending at bit end.
uint32_t ChannelToByteTop(uint32_t value, int width, int end) {
  // Low bits are left at zero instead of being scaled: a 5-bit 31 ending at bit 8 becomes 248, not
  // 255. A channel wider than end has a negative shift and loses its lowest bits.
  const int shift = end - width;
  return shift >= 0 ? value << shift : value >> -shift;
}

// The software screen's pixel format.
const ColorFormat* SoftwareScreenFormat() {
  return MemImgGetColorFormat(screenSource.colorBitDepth == 16 ? MemImgFormatRGB565 : MemImgFormatXRGB8888, 0, 0);
}

uint32_t FloatBits(float f) {
  uint32_t bits;
  // Copying the bytes reads the bit pattern without the aliasing trouble of a pointer cast.
  std::memcpy(&bits, &f, sizeof bits);
  return bits;
}

// Truncated toward zero; values beyond int, which the cast can't take, saturate.
int TruncateToInt(double v) {
  // Written as a negated comparison so that NaN, for which every ordering test is false, comes in
  // here too and is told apart by v != v.
  if (!(v > -2147483648.0)) return v != v ? 0 : INT32_MIN;
  return v < 2147483647.0 ? static_cast<int>(v) : INT32_MAX;
}

float BitsFloat(uint32_t bits) {
  float f;
  std::memcpy(&f, &bits, sizeof f);
  return f;
}

}  // namespace

int ColorFormat_Setup(ColorFormat* format, int bitDepth, uint32_t redMask, uint32_t greenMask,
                      uint32_t blueMask, uint32_t alphaMask, int channelCount, int channelBits,
                      int isFloat) {
  std::memset(format, 0, sizeof *format);
  // A channel count and size together select the equal-channel layout, and the masks are then
  // ignored and stay zero. Four channels of 32 bits make 16 bytes per pixel.
  if (channelCount != 0 && channelBits != 0) {
    format->ChannelCount = static_cast<uint8_t>(channelCount);
    format->ChannelBits = static_cast<uint8_t>(channelBits);
    format->IsFloat = static_cast<uint8_t>(isFloat);
    format->BytesPerPixel = static_cast<uint8_t>(channelCount * channelBits / 8);
    return 0;
  }
  // Bits that no channel claims go into the none mask: 16 bits with 5-5-5 masks covering 0x7FFF
  // leave 0x8000.
  SetupMaskHeader(format, bitDepth, redMask, greenMask, blueMask, alphaMask,
                  DepthMask(bitDepth) & ~(redMask | greenMask | blueMask | alphaMask));
  return 0;
}

int ColorFormat_UpdateUnusedMask(ColorFormat* format) {
  // When the channel widths add up to the depth no bit is spare; otherwise the mask is worked out
  // again from the current channel masks.
  const int widths = format->RedWidth + format->GreenWidth + format->BlueWidth + format->AlphaWidth;
  format->NoneMask = widths == format->BitDepth
                         ? 0
                         : DepthMask(format->BitDepth) &
                               ~(format->RedMask | format->GreenMask | format->BlueMask | format->AlphaMask);
  return 0;
}

int ColorFormat_SetARGB8(ColorFormat* format) { return SetStandard(format, ARGB8); }
int ColorFormat_SetXRGB8(ColorFormat* format) { return SetStandard(format, XRGB8); }
int ColorFormat_SetABGR8(ColorFormat* format) { return SetStandard(format, ABGR8); }
int ColorFormat_SetRGB24(ColorFormat* format) { return SetStandard(format, RGB24); }
int ColorFormat_SetBGR24(ColorFormat* format) { return SetStandard(format, BGR24); }
int ColorFormat_SetR5G6B5(ColorFormat* format) { return SetStandard(format, R5G6B5); }
int ColorFormat_SetX1R5G5B5(ColorFormat* format) { return SetStandard(format, X1R5G5B5); }
int ColorFormat_SetPal8Header(ColorFormat* format) { return SetStandard(format, Pal8); }

int ColorFormat_SetGray8(ColorFormat* format) {
  SetStandard(format, Pal8);
  // Each index maps to the grey of the same value, so a pixel byte can be read as a brightness
  // directly.
  for (int i = 0; i < 256; ++i) {
    const auto v = static_cast<uint8_t>(i);
    format->Palette[i] = {v, v, v, 0};
  }
  return 0;
}

// Builds a fixed palette with red in bits 0 to 2 and green in bits 3 to 5. Index 32 shows the
// shared bit: green is 4 * 255 / 7 = 145, blue is 85 and red is 0.
int ColorFormat_SetPal8(ColorFormat* format, int alphaFlag) {
  SetStandard(format, alphaFlag ? Pal8Alpha : Pal8);
  // Blue's two bits come from a shift by 5, so bit 5 feeds green and blue.
  for (int i = 0; i < 256; ++i)
    format->Palette[i] = {static_cast<uint8_t>(((i >> 5) & 3) * 85), static_cast<uint8_t>(((i >> 3) & 7) * 255 / 7),
                          static_cast<uint8_t>((i & 7) * 255 / 7), static_cast<uint8_t>(alphaFlag ? 255 : 0)};
  return 0;
}

int BaseImage_CreateARGB8(int width, int height, BASEIMAGE* image) {
  ColorFormat_SetARGB8(&image->Format);
  // Four-byte pixels end on a multiple of 4 anyway, so no padding is needed.
  return CreateImage(width, height, PlainPitch(width, 4), image);
}

int BaseImage_CreateXRGB8(int width, int height, BASEIMAGE* image) {
  ColorFormat_SetXRGB8(&image->Format);
  return CreateImage(width, height, PlainPitch(width, 4), image);
}

int BaseImage_CreateRGB24(int width, int height, BASEIMAGE* image) {
  ColorFormat_SetRGB24(&image->Format);
  return CreateImage(width, height, PaddedPitch(width, 3), image);
}

int BaseImage_CreatePal8(int width, int height, BASEIMAGE* image, int alphaFlag) {
  ColorFormat_SetPal8(&image->Format, alphaFlag);
  return CreateImage(width, height, PaddedPitch(width, 1), image);
}

int BaseImage_CreateARGBF32(int width, int height, BASEIMAGE* image) {
  // The depth and masks are zero because the four 32-bit float channels describe the pixel.
  ColorFormat_Setup(&image->Format, 0, 0, 0, 0, 0, 4, 32, 1);
  return CreateImage(width, height, PlainPitch(width, 16), image);
}

int BaseImage_CreateWithFormat(int width, int height, const ColorFormat* format, BASEIMAGE* image) {
  // The format is copied whole, palette included, so the caller's copy isn't needed afterwards.
  image->Format = *format;
  return CreateImage(width, height, PaddedPitch(width, format->BytesPerPixel), image);
}

int BaseImage_Release(BASEIMAGE* image) {
  if (image->Pixels) Memory_Free(image->Pixels);
  // Zeroing the struct makes a second release harmless: it finds null Pixels and frees nothing.
  std::memset(image, 0, sizeof *image);
  return 0;
}

namespace {
// The bytes of one pixel of that colour; one-byte pixels take r itself: a palette index or a grey level.
void PixelBytes(const BASEIMAGE* image, int r, int g, int b, int a, uint8_t pixel[4]) {
  const uint32_t value = image->Format.BytesPerPixel == 1 ? static_cast<uint32_t>(r)
                                                          : MakeColorCodeForFormat(&image->Format, r, g, b, a);
  for (int i = 0; i < 4; ++i) pixel[i] = static_cast<uint8_t>(value >> (8 * i));
}
}  // namespace

namespace {
// The rectangle cut to the image; false when nothing is left.
bool ClipToImage(const BASEIMAGE* image, int* x, int* y, int* width, int* height) {
  if (*x < 0) *width += *x, *x = 0;
  else if (*x + static_cast<int64_t>(*width) > image->Width) *width = image->Width - *x;
  if (*y < 0) *height += *y, *y = 0;
  else if (*y + static_cast<int64_t>(*height) > image->Height) *height = image->Height - *y;
  return *width > 0 && *height > 0;
}

// Each pixel of the rectangle set to the given bytes (null: zero bytes).
void SetRect(BASEIMAGE* image, int x, int y, int width, int height, const uint8_t* pixel) {
  const int bytes = image->Format.BytesPerPixel;
  auto* row = static_cast<uint8_t*>(image->Pixels) + static_cast<ptrdiff_t>(y) * image->Pitch + x * bytes;
  for (int j = 0; j < height; ++j, row += image->Pitch) {
    if (!pixel) std::memset(row, 0, static_cast<size_t>(width) * bytes);
    else
      for (int i = 0; i < width; ++i) std::memcpy(row + i * bytes, pixel, bytes);
  }
}
}  // namespace

int BaseImage_Fill(BASEIMAGE* image, int r, int g, int b, int a) {
  const int bytes = image->Format.BytesPerPixel;
  // A colour code fills at most four bytes, so wider pixels such as the float formats are left
  // unchanged, with 0 returned all the same.
  if (bytes < 1 || bytes > 4 || !image->Pixels) return 0;
  uint8_t pixel[4];
  PixelBytes(image, r, g, b, a, pixel);
  SetRect(image, 0, 0, image->Width, image->Height, pixel);
  return 0;
}

int BaseImage_FillRect(BASEIMAGE* image, int x, int y, int width, int height, int r, int g, int b, int a) {
  // A start past the right or bottom edge, or an empty size, is an error. A rectangle lying wholly
  // to the left or above is not: x = -10 with width 5 draws nothing and returns 0.
  if (x >= image->Width || width <= 0 || y >= image->Height || height <= 0) return -1;
  const int bytes = image->Format.BytesPerPixel;
  if (bytes < 1 || bytes > 4 || !image->Pixels || !ClipToImage(image, &x, &y, &width, &height)) return 0;
  uint8_t pixel[4];
  PixelBytes(image, r, g, b, a, pixel);
  SetRect(image, x, y, width, height, pixel);
  return 0;
}

// Zero bytes need no colour code, so unlike BaseImage_FillRect this also takes pixels wider than 4
// bytes.
int BaseImage_ZeroRect(BASEIMAGE* image, int x, int y, int width, int height) {
  if (x >= image->Width || width <= 0 || y >= image->Height || height <= 0) return -1;
  if (image->Format.BytesPerPixel < 1 || !image->Pixels || !ClipToImage(image, &x, &y, &width, &height)) return 0;
  SetRect(image, x, y, width, height, nullptr);
  return 0;
}

// Both images are brought to the plain format first, so the source may be changed by the call as
// well, which is why it isn't const.
int BaseImage_CopyRect(int srcX, int srcY, int width, int height, int destX, int destY, BASEIMAGE* source,
                       BASEIMAGE* dest) {
  if (BaseImage_ConvertToPlainFormat(source, 1) != 0 || BaseImage_ConvertToPlainFormat(dest, 1) != 0) return -1;
  // Cutting one image's left or top edge moves the other's start by the same amount, so pixels
  // stay paired: destX = -10 with srcX = 0 and width 50 becomes srcX = 10, destX = 0, width 40.
  // The adjustments only raise the other coordinate, so one already brought to 0 doesn't turn
  // negative again.
  if (srcX < 0) width += srcX, destX -= srcX, srcX = 0;
  if (srcY < 0) height += srcY, destY -= srcY, srcY = 0;
  if (destX < 0) srcX -= destX, width += destX, destX = 0;
  if (destY < 0) srcY -= destY, height += destY, destY = 0;
  // Done after the starts are final, in 64 bits so the subtraction can't wrap. A start beyond an
  // edge gives a negative size, and nothing is copied.
  width = static_cast<int>(std::min<int64_t>(width, static_cast<int64_t>(dest->Width) - destX));
  height = static_cast<int>(std::min<int64_t>(height, static_cast<int64_t>(dest->Height) - destY));
  width = static_cast<int>(std::min<int64_t>(width, static_cast<int64_t>(source->Width) - srcX));
  height = static_cast<int>(std::min<int64_t>(height, static_cast<int64_t>(source->Height) - srcY));
  if (width > 0 && height > 0) {
    // right and bottom are one past the last pixel.
    const GraphicsRect rect{srcX, srcY, srcX + width, srcY + height};
    BaseImage_ConvertBlt(dest->Pixels, dest->Pitch, &dest->Format, source->Pixels, source->Pitch, &source->Format,
                         nullptr, 0, nullptr, destX, destY, &rect, 0, 0, 0, 0, 1);
  }
  return 0;
}

int BaseImage_BltWhole(int destX, int destY, BASEIMAGE* source, BASEIMAGE* dest) {
  return BaseImage_CopyRect(0, 0, source->Width, source->Height, destX, destY, source, dest);
}

int BaseImage_DrawCircle(BASEIMAGE* image, int cx, int cy, int radius, int r, int g, int b, int a, int fill) {
  const int bytes = image->Format.BytesPerPixel;
  if (bytes < 1 || bytes > 4 || !image->Pixels) return 0;
  // One-byte images take the nearest palette index, as any colour code.
  const uint32_t code = MakeColorCodeForFormat(&image->Format, r, g, b, a);
  uint8_t pixel[4];
  for (int i = 0; i < 4; ++i) pixel[i] = static_cast<uint8_t>(code >> (8 * i));
  auto* pixels = static_cast<uint8_t*>(image->Pixels);
  const int width = image->Width, height = image->Height;
  // Each point is checked by itself, so a circle may lie partly or wholly outside. The 64-bit
  // coordinates keep centre plus radius from wrapping.
  const auto put = [&](int64_t px, int64_t py) {
    if (px < 0 || px >= width || py < 0 || py >= height) return;
    std::memcpy(pixels + static_cast<ptrdiff_t>(py) * image->Pitch + static_cast<ptrdiff_t>(px) * bytes, pixel, bytes);
  };
  // Each row is filled once, by the first span that reaches it.
  MemoryBuffer done;
  if (fill) {
    // At least one byte is asked for, so an image of zero height doesn't look like a failed
    // allocation.
    done.reset(static_cast<uint8_t*>(Memory_AllocZero(static_cast<size_t>(std::max(height, 1)), __FILE__, __LINE__)));
    if (!done) return -1;
  }
  uint8_t* rowDone = done.get();
  const auto span = [&](int64_t py, int64_t left, int64_t right) {
    // The row range is tested before rowDone[py] is read; reordering these tests would index
    // outside the array.
    if (py < 0 || py >= height || rowDone[py] || right < 0 || left >= width) return;
    for (int64_t px = std::max<int64_t>(left, 0); px <= std::min<int64_t>(right, width - 1); ++px) put(px, py);
    rowDone[py] = 1;
  };
  // The midpoint circle, one octant stepped and mirrored.
  int64_t x = radius, y = 0, d = 3 - 2 * static_cast<int64_t>(radius);
  // d tells when x must step inward. For radius 3 it starts at -3 and the octant is (3, 0), (3,
  // 1), (2, 2), after which y passes x and the loop ends. A negative radius draws nothing.
  while (y <= x) {
    if (fill) {
      span(cy + y, cx - x, cx + x);
      span(cy - y, cx - x, cx + x);
      // The rows at distance x are filled only when x is about to shrink, because y, their half
      // width, grows until then. Filling earlier would mark the row done with too short a span.
      if (d >= 0) {
        span(cy + x, cx - y, cx + y);
        span(cy - x, cx - y, cx + y);
      }
    } else if (y == 0) {
      put(cx + x, cy), put(cx - x, cy), put(cx, cy + x), put(cx, cy - x);
    } else {
      for (const auto& [px, py] : {std::pair{x, y}, std::pair{y, x}}) {
        put(cx + px, cy + py), put(cx - px, cy + py), put(cx + px, cy - py), put(cx - px, cy - py);
      }
    }
    if (d >= 0) {
      --x;
      d -= 4 * x;
    }
    ++y;
    d += 4 * y + 2;
  }
  return 0;
}

// Gives a packed 0xAARRGGBB value and leaves the image unchanged. Narrow channels are shifted, not
// scaled, so a 5-bit 31 reads as 248 here but as 255 through BaseImage_GetPixelRGBA. One-byte
// pixels give 0, and a format without alpha leaves the top byte 0.
uint32_t BaseImage_GetPixelARGB(const BASEIMAGE* image, int x, int y) {
  const ColorFormat& f = image->Format;
  const int bytes = f.BytesPerPixel;
  // Checked: a point outside would read outside the block.
  if (!image->Pixels || bytes < 2 || bytes > 4 || static_cast<unsigned>(x) >= static_cast<unsigned>(image->Width) ||
      static_cast<unsigned>(y) >= static_cast<unsigned>(image->Height))
    return 0;
  const uint32_t word =
      ReadLittle(static_cast<const uint8_t*>(image->Pixels) + static_cast<ptrdiff_t>(y) * image->Pitch + x * bytes, bytes);
  uint32_t argb = ChannelToByteTop(Channel(word, f.BlueMask, f.BlueLoc), f.BlueWidth, 8) |
                  ChannelToByteTop(Channel(word, f.GreenMask, f.GreenLoc), f.GreenWidth, 16) |
                  ChannelToByteTop(Channel(word, f.RedMask, f.RedLoc), f.RedWidth, 24);
  // With no alpha channel the shift would be by 32, which is undefined for a 32-bit value.
  if (f.AlphaWidth) argb |= ChannelToByteTop(Channel(word, f.AlphaMask, f.AlphaLoc), f.AlphaWidth, 32);
  return argb;
}

int BaseImage_GetPixelRGBA(BASEIMAGE* image, int x, int y, int* r, int* g, int* b, int* a) {
  // A reference, so the code below sees the format as it stands after the conversion.
  const ColorFormat& f = image->Format;
  // Blocks are decoded in place once; every later read takes the plain pixels.
  if (BaseImage_ConvertToPlainFormat(image, 1) != 0 || !image->Pixels) return -1;
  // The unsigned casts turn negative coordinates into huge ones, so one comparison covers both
  // ends.
  if (static_cast<unsigned>(x) >= static_cast<unsigned>(image->Width) ||
      static_cast<unsigned>(y) >= static_cast<unsigned>(image->Height))
    return -1;
  const uint8_t* pixel =
      static_cast<const uint8_t*>(image->Pixels) + static_cast<ptrdiff_t>(y) * image->Pitch + x * f.BytesPerPixel;
  int* outputs[4] = {r, g, b, a};
  if (f.IsFloat) {
    if (f.ChannelBits != 16 && f.ChannelBits != 32) return -1;
    // Channels are stored in the order r, g, b, a; outputs for channels the format lacks keep
    // their old values. 1.0 becomes 255 and 2.0 becomes 510, as results aren't limited to a byte.
    for (int c = 0; c < 4 && c < f.ChannelCount; ++c) {
      if (!outputs[c]) continue;
      float value;
      if (f.ChannelBits == 16) {
        value = HalfFloatToFloat(ReadLittle(pixel + 2 * c, 2));
      } else {
        std::memcpy(&value, pixel + 4 * c, sizeof value);
      }
      *outputs[c] = TruncateToInt(value * 255.0);
    }
    return 0;
  }
  switch (f.BytesPerPixel) {
    case 1: {
      const ColorFormatPaletteEntry& e = f.Palette[pixel[0]];
      const int values[4] = {e.Red, e.Green, e.Blue, e.Alpha};
      for (int c = 0; c < 4; ++c)
        if (outputs[c]) *outputs[c] = values[c];
      return 0;
    }
    case 2:
    case 3:
    case 4: return SplitColorCodeForFormat(&f, ReadLittle(pixel, f.BytesPerPixel), r, g, b, a);
    default: return -1;
  }
}

// Works from the top level alone: each further mip level counts as a quarter of the one before.
// The 4 x 4 blocks take 8 bytes for DXT1 and 16 for the others, so 256 x 256 in DXT1 is 64 * 64 *
// 8 = 32768 bytes, then 8192. ImageCount isn't included.
int BaseImage_GetDataSize(const BASEIMAGE* image) {
  const int kind = image->Format.Kind;
  int64_t level;
  if (kind == ColorFormatKindPlain) {
    level = static_cast<int64_t>(image->Pitch) * image->Height;
  } else if (kind <= ColorFormatKindBC7SRGB) {
    level = static_cast<int64_t>(image->Height / 4) * (image->Width / 4) * (kind == ColorFormatKindDXT1 ? 8 : 16);
  } else {
    return -1;
  }
  int64_t total = level;
  for (int i = 1; i < image->MipCount; ++i) {
    // 8 bytes is the smallest step, one DXT1 block.
    level = level / 4 < 8 ? 8 : level / 4;
    total += level;
  }
  return static_cast<int>(total);
}

int BaseImage_GetMaxPaletteIndexUsed(const BASEIMAGE* image) {
  if (image->Format.Kind != ColorFormatKindPlain || image->Format.BytesPerPixel != 1) return -1;
  int highest = 0;
  const auto* row = static_cast<const uint8_t*>(image->Pixels);
  for (int y = 0; y < image->Height; ++y, row += image->Pitch)
    for (int x = 0; x < image->Width; ++x) {
      // No byte can be higher, so the scan may stop here.
      if (row[x] == 255) return 255;
      if (row[x] > highest) highest = row[x];
    }
  return highest;
}

// Takes one of three routes: equal 8-bit channels are packed in order, one-byte formats give the
// nearest palette index, and the rest are placed by their masks.
uint32_t MakeColorCodeForFormat(const ColorFormat* format, int r, int g, int b, int a) {
  const ColorFormat& f = *format;
  if (f.ChannelCount != 0 && f.ChannelBits == 8) {
    const uint32_t channels[4] = {static_cast<uint32_t>(r), static_cast<uint32_t>(g), static_cast<uint32_t>(b),
                                  static_cast<uint32_t>(a)};
    uint32_t code = 0;
    // Nothing is masked here, so each value must lie in 0 to 255 or it spills into the channels
    // above.
    for (int c = 0; c < 4 && c < f.ChannelCount; ++c) code |= channels[c] << (8 * c);
    return code;
  }
  if (f.BytesPerPixel == 1) {
    // Every entry is searched; the lowest index wins ties.
    int best = 0xFFFFFF, index = 0;
    for (int i = 0; i < 256; ++i) {
      const ColorFormatPaletteEntry& e = f.Palette[i];
      // Squared distance over the three colours; alpha plays no part in the choice.
      const int distance = (e.Blue - b) * (e.Blue - b) + (e.Green - g) * (e.Green - g) + (e.Red - r) * (e.Red - r);
      if (distance < best) {
        best = distance;
        index = i;
      }
    }
    return static_cast<uint32_t>(index);
  }
  // Unused bits are set to ones: white in X1R5G5B5 is 0x7FFF plus 0x8000, or 0xFFFF. The fields
  // don't overlap, so adding works like combining bits.
  uint32_t code = (ByteToWidth(g, f.GreenWidth) << f.GreenLoc) + (ByteToWidth(b, f.BlueWidth) << f.BlueLoc) +
                  (ByteToWidth(r, f.RedWidth) << f.RedLoc) + f.NoneMask;
  if (f.AlphaWidth) code += ByteToWidth(a, f.AlphaWidth) << f.AlphaLoc;
  return code;
}

int SplitColorCodeForFormat(const ColorFormat* format, uint32_t code, int* r, int* g, int* b, int* a) {
  const ColorFormat& f = *format;
  // Full bytes need no scaling, so the division is skipped for them.
  const bool bytes = f.RedWidth == 8 && f.GreenWidth == 8 && f.BlueWidth == 8;
  auto split = [&](uint32_t mask, int location, int width) {
    const uint32_t value = Channel(code, mask, location);
    // Scaling reaches the full 0 to 255, but a round trip isn't exact: 200 is stored in 5 bits as
    // 25 and comes back as 205. A missing channel gives 0.
    return bytes && width == 8 ? static_cast<int>(value) : ScaleTo8(value, width);
  };
  if (r) *r = split(f.RedMask, f.RedLoc, f.RedWidth);
  if (g) *g = split(f.GreenMask, f.GreenLoc, f.GreenWidth);
  if (b) *b = split(f.BlueMask, f.BlueLoc, f.BlueWidth);
  if (a) *a = split(f.AlphaMask, f.AlphaLoc, f.AlphaWidth);
  return 0;
}

uint32_t MakeARGB8ColorCode(int r, int g, int b, int a) {
  return static_cast<uint32_t>(a & 0xFF) << 24 | static_cast<uint32_t>(r & 0xFF) << 16 |
         static_cast<uint32_t>(g & 0xFF) << 8 | static_cast<uint32_t>(b & 0xFF);
}

Color4F* Color4F_Make(Color4F* colour, float r, float g, float b, float a) {
  *colour = {r, g, b, a};
  return colour;
}

// Colour codes carry no mark of their layout, so those made before a change here must not be split
// after it. In software mode 16 selects RGB565 and other depths XRGB8888.
int BaseImage_SetScreenColorSource(int hardwareActive, int screenColorBitDepth) {
  screenSource.hardwareActive = hardwareActive != 0;
  screenSource.colorBitDepth = screenColorBitDepth;
  return 0;
}

uint32_t GetScreenColorCode(int r, int g, int b) {
  if (screenSource.hardwareActive) return MakeARGB8ColorCode(r, g, b, 0xFF);
  const ColorFormat& f = *SoftwareScreenFormat();
  return (ByteToWidth(r, f.RedWidth) << f.RedLoc) + (ByteToWidth(g, f.GreenWidth) << f.GreenLoc) +
         (ByteToWidth(b, f.BlueWidth) << f.BlueLoc) + f.NoneMask;
}

// Must run under the same screen setting as the GetScreenColorCode call that made the code. Null
// outputs are skipped.
int SplitScreenColorCode(uint32_t code, int* r, int* g, int* b) {
  int values[3];
  if (screenSource.hardwareActive) {
    values[0] = (code >> 16) & 0xFF;
    values[1] = (code >> 8) & 0xFF;
    values[2] = code & 0xFF;
  } else {
    const ColorFormat& f = *SoftwareScreenFormat();
    values[0] = ScaleTo8(Channel(code, f.RedMask, f.RedLoc), f.RedWidth);
    values[1] = ScaleTo8(Channel(code, f.GreenMask, f.GreenLoc), f.GreenWidth);
    values[2] = ScaleTo8(Channel(code, f.BlueMask, f.BlueLoc), f.BlueWidth);
  }
  if (r) *r = values[0];
  if (g) *g = values[1];
  if (b) *b = values[2];
  return 0;
}

float HalfFloatToFloat(uint32_t bits) {
  const uint32_t h = bits & 0xFFFF;
  // Zero needs its own case, as rebiasing its exponent would turn it into 2^-15.
  if (h == 0) return 0.0f;
  // No subnormal, infinity or NaN cases: every pattern rebiases its exponent.
  return BitsFloat((h & 0x8000) << 16 | (h & 0x3FF) << 13 | (((h >> 10) & 0x1F) + 112) << 23);
}

// Moves the exponent bias from 127 to 15, a difference of 112, and cuts the mantissa to 10 bits
// without rounding. 1.0 has exponent 127, which becomes 15 and gives 0x3C00.
uint32_t FloatToHalfFloat(float value) {
  const uint32_t bits = FloatBits(value);
  if (bits == 0) return 0;
  int exponent = static_cast<int>((bits >> 23) & 0xFF) - 112;
  // Magnitudes too small for the range become 0, and larger exponents are held at 31.
  if (exponent < 0) return 0;
  if (exponent > 31) exponent = 31;
  return (bits >> 16 & 0x8000) | (bits >> 13 & 0x3FF) | static_cast<uint32_t>(exponent) << 10;
}

int BaseImage_InitializeManager() {
  // A second start without BaseImage_TerminateManager in between is refused, which keeps the WIC
  // start and stop calls paired.
  if (managerStarted) return -1;
  for (int i = 0; i < 1280; ++i) {
    const int v = i - 512;
    BaseImage_ClampTable[i] = static_cast<uint8_t>(v < 0 ? 0 : v > 255 ? 255 : v);
  }
  for (int k = 0; k < 256; ++k) {
    BaseImage_YuvTable[BaseImageYuvRedV][k] = 26148 * (k - 128);
    BaseImage_YuvTable[BaseImageYuvGreenU][k] = 6406 * (128 - k);
    BaseImage_YuvTable[BaseImageYuvGreenV][k] = 13320 * (128 - k);
    BaseImage_YuvTable[BaseImageYuvBlueU][k] = 33062 * (k - 128);
    BaseImage_YuvTable[BaseImageYuvLuma][k] = 19070 * (k - 16);
  }
  for (int i = 0; i < 256; ++i)
    for (int j = 0; j < 256; ++j) {
      BaseImage_MulTable[i][j] = static_cast<uint8_t>(i * j / 255);
      const int quotient = j == 0 ? 0 : 255 * i / j;
      BaseImage_DivTable[i][j] = static_cast<uint8_t>(quotient > 255 ? 255 : quotient);
    }
  BaseImage_StartWic();
  managerStarted = true;
  return 0;
}

int BaseImage_TerminateManager() {
  if (!managerStarted) return -1;
  BaseImage_StopWic();
  managerStarted = false;
  return 0;
}

void BaseImage_SetPlatformDecoderLast() { platformDecoderLast = true; }
bool BaseImage_IsPlatformDecoderLast() { return platformDecoderLast; }

namespace {
uint32_t g_randomSeed;
}  // namespace

int Random_Seed(uint32_t seed) {
  g_randomSeed = seed;
  return 0;
}

// Halves once per level, rounding down, and stops at 1, so the short side of a long image stays
// valid: 4 at level 3 is 1.
int BaseImage_LevelSize(int size, int level) { return std::max(size >> level, 1); }

int BaseImage_IsBlockKind(int kind) { return kind >= 1 && kind <= 7 ? 1 : 0; }

size_t BaseImage_BlockLevelBytes(int width, int height, int bitsPerPixel) {
  // A block covers 16 pixels, so its bytes are bits * 16 / 8, or bits * 2. Partial blocks count
  // whole: 10 x 10 at 4 bits is 3 x 3 blocks of 8 bytes, 72 in all.
  return static_cast<size_t>(bitsPerPixel) * 2 * static_cast<size_t>((width + 3) / 4) *
         static_cast<size_t>((height + 3) / 4);
}

// Faces follow one another, each holding its full chain of levels from the largest down. The
// offset is therefore the whole faces before this one plus the earlier levels of this one.
const uint8_t* BaseImage_LevelPixels(const BASEIMAGE* image, int face, int level) {
  if (!image) return nullptr;
  // The creators leave MipCount at 0, which still means one level.
  const int levels = std::max(1, static_cast<int>(image->MipCount));
  const bool block = BaseImage_IsBlockKind(image->Format.Kind);
  const auto levelBytes = [&](int k) {
    const int w = BaseImage_LevelSize(image->Width, k), h = BaseImage_LevelSize(image->Height, k);
    if (block) return BaseImage_BlockLevelBytes(w, h, image->Format.BitDepth);
    return static_cast<size_t>(BaseImage_LevelPitch(image, k)) * static_cast<size_t>(h);
  };
  size_t faceBytes = 0;
  for (int k = 0; k < levels; ++k) faceBytes += levelBytes(k);
  size_t offset = faceBytes * static_cast<size_t>(face);
  for (int k = 0; k < level; ++k) offset += levelBytes(k);
  return static_cast<const uint8_t*>(image->Pixels) + offset;
}

size_t BaseImage_StoredBytes(const BASEIMAGE* image) {
  if (!image || !image->Pixels) return 0;
  const int faces = std::max(1, static_cast<int>(image->ImageCount));
  // The start of the face after the last is the end of the data, so its offset is the total size.
  return static_cast<size_t>(BaseImage_LevelPixels(image, faces, 0) - static_cast<const uint8_t*>(image->Pixels));
}

int BaseImage_LevelPitch(const BASEIMAGE* image, int level) {
  if (!image) return 0;
  // Rows in a mip chain are packed without padding; a single level uses the stored Pitch, which
  // may include it.
  return image->MipCount > 1 ? image->Format.BytesPerPixel * BaseImage_LevelSize(image->Width, level) : image->Pitch;
}
