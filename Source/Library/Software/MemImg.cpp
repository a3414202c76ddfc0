/*
 * Creates, shares, loads, copies and clears software images, and keeps the draw settings and
 * product tables that blending reads. An image record points into a reference-counted base:
 * creation starts the count at one, a view adds one, and releasing the last record frees pixels
 * and palette. Pixel layouts come from static descriptions built on first request, which both the
 * converter and the address arithmetic use. MemImgInitTables has to run before a blend looks up a
 * product.
 */
#include "Software/MemImg.h"

#include <cstdint>

#include "Core/BaseFunc.h"
#include "Core/Memory.h"
#include "Software/MemImgFill.h"

// Starts zeroed, and a Bright of 0 scales constant colours to black rather than leaving them
// alone, so the setters must run before drawing.
MemImgDrawStateRecord MemImgDrawState;
int32_t MemImgMulTable[256][256];
int32_t MemImgSignedMulTable[256][512];

namespace {

constexpr int PaletteBytes = 256 * 4;

// Bases keep plain pointers to these formats; static storage means they never dangle and need no
// freeing.
struct FormatSlot {
  bool built;
  ColorFormat format;
};

// Formats 0 and 1 by (alpha, palette); format 2 has one.
FormatSlot formatSlots[2][3];
FormatSlot eightBitSlot;

// Must agree with the bit depths in MemImgGetColorFormat: this sizes the lines, while pixel
// addresses use the format's own BytesPerPixel. Alpha widens RGB565 to 4 bytes, with alpha above
// the 16 colour bits.
int BytesPerPixel(int pixelFormat, int usePalette, int useAlpha) {
  if (usePalette || pixelFormat == MemImgFormat8Bit) return 1;
  if (pixelFormat == MemImgFormatXRGB8888 || useAlpha) return 4;
  return 2;
}

void FreeBase(MemImgBase* base) {
  Memory_Free(base->PixelBuffer);
  Memory_Free(base->Palette);
  Memory_Free(base);
}

}  // namespace

const ColorFormat* MemImgGetColorFormat(int pixelFormat, int useAlpha, int usePalette) {
  if (pixelFormat == MemImgFormat8Bit) {
    if (!eightBitSlot.built) {
      eightBitSlot.built = true;
      ColorFormat& f = eightBitSlot.format;
      f.BytesPerPixel = 1;
      f.BitDepth = 8;
      f.RedWidth = f.GreenWidth = f.BlueWidth = f.AlphaWidth = 8;
      f.RedMask = f.GreenMask = f.BlueMask = f.AlphaMask = 0xFF;
    }
    return &eightBitSlot.format;
  }
  if (pixelFormat != MemImgFormatRGB565 && pixelFormat != MemImgFormatXRGB8888) return nullptr;
  struct Layout {
    int bitDepth;
    uint32_t red, green, blue, alpha;
  };
  // By pixel format, then plain, alpha, palette.
  static constexpr Layout layouts[2][3] = {
      {{16, 0xF800, 0x07E0, 0x001F, 0}, {32, 0xF800, 0x07E0, 0x001F, 0x00FF0000}, {8, 0xF800, 0x07E0, 0x001F, 0}},
      {{32, 0x00FF0000, 0x0000FF00, 0x000000FF, 0},
       {32, 0x00FF0000, 0x0000FF00, 0x000000FF, 0xFF000000},
       {8, 0x00FF0000, 0x0000FF00, 0x000000FF, 0}}};
  const int kind = usePalette ? 2 : useAlpha ? 1 : 0;
  FormatSlot& slot = formatSlots[pixelFormat][kind];
  if (!slot.built) {
    slot.built = true;
    const Layout& l = layouts[pixelFormat][kind];
    ColorFormat_Setup(&slot.format, l.bitDepth, l.red, l.green, l.blue, l.alpha, 0, 0, 0);
  }
  return &slot.format;
}

int MemImgCreate(MEMIMG* image, int width, int height, uint32_t transColor, int pixelFormat,
                 int usePalette, int useAlpha) {
  if (image->InitCheck == MemImgInitCheckValue) return -1;
  // Refused before allocating: a size whose block can't be addressed would
  // give a small block under a full-size image.
  if (width < 0 || height < 0 || MemImgGetColorFormat(pixelFormat, 0, 0) == nullptr) return -1;
  if (pixelFormat == MemImgFormat8Bit) usePalette = useAlpha = 0;
  if (usePalette) useAlpha = 0;
  usePalette = usePalette != 0;
  useAlpha = useAlpha != 0;
  // Rounds the line up to 16 bytes: 5 pixels of 4 bytes take 20, and (20 + 15) & ~15 gives 32.
  const int64_t pitch = (static_cast<int64_t>(BytesPerPixel(pixelFormat, usePalette, useAlpha)) * width + 15) & ~15;
  // The pitch is tested first, which also keeps the 64-bit product with the height from
  // overflowing.
  if (pitch > INT32_MAX || pitch * height > INT32_MAX) return -1;

  // Zeroed, so the pointers not yet set are null if a later failure hands the base to FreeBase.
  auto* base = static_cast<MemImgBase*>(Memory_AllocZero(sizeof(MemImgBase), __FILE__, __LINE__));
  if (base == nullptr) return -1;
  base->RefCount = 1;
  base->Width = width;
  base->Height = height;
  base->UseTransColor = 1;
  base->TransColor = transColor;
  base->PixelFormat = pixelFormat;
  base->UsePalette = usePalette;
  base->UseAlpha = useAlpha;
  if (usePalette) {
    base->Palette = Memory_AllocZero(PaletteBytes, __FILE__, __LINE__);
    if (base->Palette == nullptr) {
      FreeBase(base);
      return -1;
    }
  }
  base->Pitch = static_cast<int32_t>(pitch);
  base->ColorFormatDesc = MemImgGetColorFormat(pixelFormat, useAlpha, usePalette);
  base->PixelBuffer = static_cast<uint8_t*>(
      Memory_Alloc(static_cast<size_t>(pitch * height), __FILE__, __LINE__));
  if (base->PixelBuffer == nullptr) {
    FreeBase(base);
    return -1;
  }
  // The record is written only once everything is allocated, so a failed call leaves it as it was.
  image->Width = width;
  image->Height = height;
  image->InitCheck = MemImgInitCheckValue;
  image->Pixels = base->PixelBuffer;
  image->Base = base;
  return 0;
}

int MemImgCreateSimple(MEMIMG* image, int width, int height, int pixelFormat) {
  // Clears stale contents that could pass for a held image. A record that does hold one must be
  // released first, or its reference is lost.
  BaseFunc_MemFill(image, 0, sizeof *image);
  if (pixelFormat == -1) pixelFormat = MemImgDrawState.DefaultPixelFormat;
  return MemImgCreate(image, width, height, 0, pixelFormat, 0, 0);
}

void MemImgMakeView(MEMIMG* view, const MEMIMG* source, int x, int y, int width, int height) {
  // Widened so that x + width can't wrap; negative sizes are refused too.
  if (x < 0 || y < 0 || width < 0 || height < 0 ||
      static_cast<int64_t>(x) + width > source->Width ||
      static_cast<int64_t>(y) + height > source->Height)
    return;
  view->Width = width;
  view->Height = height;
  view->InitCheck = MemImgInitCheckValue;
  // Taken from the source's own Pixels, so a view of a view works. The added reference lets source
  // and view be released in either order; whatever the view record held before is overwritten, not
  // released.
  view->Pixels = MemImgPixelAddress(source, x, y);
  view->Base = source->Base;
  ++view->Base->RefCount;
}

int MemImgIsValid(const MEMIMG* image) {
  return image->InitCheck == MemImgInitCheckValue && image->Base != nullptr;
}

void MemImgRelease(MEMIMG* image) {
  // Clearing InitCheck below makes a second release of the same record do nothing, so the count
  // drops once per record.
  if (image->InitCheck != MemImgInitCheckValue) return;
  if (--image->Base->RefCount == 0) FreeBase(image->Base);
  image->Base = nullptr;
  image->InitCheck = 0;
}

// Draw state and tables.

int MemImgInitTables() {
  for (int a = 0; a < 256; ++a) {
    // The 255 offset makes room for negative differences, using columns 0 to 510. Division
    // truncates toward zero: a = 128, x = -3 gives -384 / 255 = -1, not -2.
    for (int x = -255; x <= 255; ++x) MemImgSignedMulTable[a][255 + x] = a * x / 255;
    for (int c = 0; c < 256; ++c) MemImgMulTable[a][c] = a * c / 255;
  }
  return 0;
}

int MemImgSetDrawArea(const GraphicsRect* rect) {
  // Stored unclipped. As draws clip to this area alone, the caller must keep it inside the image
  // being drawn to.
  MemImgDrawState.DrawArea = *rect;
  return 0;
}

int MemImgSetBlendMode(int mode, int param) {
  MemImgDrawState.BlendMode = mode;
  MemImgDrawState.BlendParam = param < 0 ? 0 : param > 255 ? 255 : param;
  return 0;
}

int MemImgSetDrawBright(uint32_t bright) {
  MemImgDrawState.Bright = bright;
  return 0;
}

void MemImgSetBlendGraphRamp(int borderParam, int borderRange) {
  uint8_t* ramp = MemImgDrawState.BlendGraphRamp;
  if (borderRange == 0) {
    // A hard threshold; the line below would give 256 - p at g = p.
    for (int g = 0; g < 256; ++g)
      ramp[g] = borderParam == 255 ? (g == 255 ? 1 : 0) : (g >= borderParam ? 255 : 0);
    return;
  }
  // The range sets the slope and the parameter slides the ramp. With range 255 and parameter 128,
  // weight is 128 * 512 / 256 = 256 and offset 0, so ramp[g] = g. With range 127, weight is 384
  // and offset -128, so the ramp climbs twice as fast, from 0 at g = 64 to 255 at g = 192.
  // Parameter 0 gives 255 everywhere.
  const int weight = borderParam * (65536 / (borderRange + 1) + 256) / 256;
  const int offset = 256 - weight;
  for (int g = 0; g < 256; ++g) {
    const int value = g * 256 / (borderRange + 1) + offset;
    ramp[g] = static_cast<uint8_t>(value > 255 ? 255 : value < 0 ? 0 : value);
  }
}

int MemImgSetDefaultPixelFormat(int pixelFormat) {
  MemImgDrawState.DefaultPixelFormat = pixelFormat;
  return 0;
}

// Loading, copy and clear.

int MemImgFromBaseImage(const BASEIMAGE* source, const BASEIMAGE* alphaSource, MEMIMG* image,
                        int sourceX, int sourceY, int width, int height, int destinationX,
                        int destinationY, int transparent) {
  MemImgBase* base = image->Base;
  const GraphicsRect rect = {sourceX, sourceY, sourceX + width, sourceY + height};
  // This path returns early: the alpha source and the transparent flag are ignored, and
  // UseTransColor stays unchanged.
  if (base->PixelFormat == MemImgFormat8Bit) {
    // Every channel of the 8-bit format reads one byte: write the source red.
    return BaseImage_ConvertBlt(image->Pixels, base->Pitch, base->ColorFormatDesc, source->Pixels,
                                source->Pitch, &source->Format, nullptr, 0, nullptr, destinationX,
                                destinationY, &rect, 0, 0, 1, 1, 0);
  }
  const int result = BaseImage_ConvertBlt(
      image->Pixels, base->Pitch, base->ColorFormatDesc, source->Pixels, source->Pitch,
      &source->Format, alphaSource ? alphaSource->Pixels : nullptr, alphaSource ? alphaSource->Pitch : 0,
      alphaSource ? &alphaSource->Format : nullptr, destinationX, destinationY, &rect, transparent,
      base->TransColor, 0, 0, 0);
  if (result < 0) return result;
  // All 256 entries are replaced even when only part of the image is loaded, so pixels loaded
  // earlier take the new colours too. In RGB565, (255, 128, 8) packs to 0xF800 | 0x0400 | 1 =
  // 0xFC01.
  if (base->UsePalette) {
    for (int i = 0; i < 256; ++i) {
      const ColorFormatPaletteEntry& e = source->Format.Palette[i];
      if (base->PixelFormat == MemImgFormatRGB565)
        static_cast<uint16_t*>(base->Palette)[i] =
            static_cast<uint16_t>((e.Red >> 3) << 11 | (e.Green >> 2) << 5 | e.Blue >> 3);
      else
        static_cast<uint32_t*>(base->Palette)[i] =
            static_cast<uint32_t>(e.Red) << 16 | e.Green << 8 | e.Blue;
    }
  }
  // The flag lives in the base, so the latest load decides it for every view. Alpha images keep
  // the 1 set at creation.
  if (!base->UseAlpha) base->UseTransColor = transparent != 0;
  return 0;
}

int MemImgCopyRect(MEMIMG* destination, const MEMIMG* source, const GraphicsRect* rect,
                   int destinationX, int destinationY) {
  const GraphicsRect whole = {0, 0, source->Width, source->Height};
  const MemImgBase* to = destination->Base;
  const MemImgBase* from = source->Base;
  // Only pixels are converted; the destination keeps its own palette, TransColor and
  // UseTransColor.
  return BaseImage_ConvertBlt(destination->Pixels, to->Pitch, to->ColorFormatDesc, source->Pixels,
                              from->Pitch, from->ColorFormatDesc, nullptr, 0, nullptr, destinationX,
                              destinationY, rect ? rect : &whole, 0, 0, 0, 0, 0);
}

namespace {

template <typename Pixel>
void ClearLines(uint8_t* line, int32_t pitch, int w, int h, uint32_t value) {
  // The raw value is cut to the pixel size: 0x12345678 fills 16-bit pixels with 0x5678. Stepping
  // by the pitch leaves pixels beside a view untouched.
  const Pixel pixel = static_cast<Pixel>(value);
  for (int y = 0; y < h; ++y, line += pitch) MemImgFillRow(reinterpret_cast<Pixel*>(line), w, pixel);
}

}  // namespace

void MemImgClear(MEMIMG* image, const GraphicsRect* rect, uint32_t value) {
  const GraphicsRect bounds = {0, 0, image->Width, image->Height};
  GraphicsRect r = bounds;
  if (rect != nullptr) {
    r = *rect;
    Graphics_ClipRect(&r, &bounds);
  }
  const int w = r.right - r.left;
  const int h = r.bottom - r.top;
  if (w == 0 || h == 0) return;
  uint8_t* line = MemImgPixelAddress(image, r.left, r.top);
  const int32_t pitch = image->Base->Pitch;
  switch (MemImgBytesPerPixel(image)) {
    case 1: ClearLines<uint8_t>(line, pitch, w, h, value); break;
    case 2: ClearLines<uint16_t>(line, pitch, w, h, value); break;
    case 4: ClearLines<uint32_t>(line, pitch, w, h, value); break;
    default: break;
  }
}
