// The colour-converting blit for the integer mask formats (8-bit palette,
// 16, 24 and 32 bits): the general per-pixel conversion without the
// dedicated fast paths. Channel formats are refused.
#include <cstring>

#include "Main/VeDoviZoder.h"

namespace {

// One channel's place in a pixel word; width also fixes its maximum, (1 << width) - 1.
struct Channel {
  uint32_t mask;
  int location, width;
};

// Builds the word low byte first, so the pixel address needs no alignment. The top byte is cast to
// unsigned before its shift, which could otherwise reach the sign bit of an int.
uint32_t ReadWord(const uint8_t* pixel, int bitDepth) {
  switch (bitDepth) {
    case 8: return pixel[0];
    case 16: return pixel[0] | pixel[1] << 8;
    case 24: return pixel[0] | pixel[1] << 8 | static_cast<uint32_t>(pixel[2]) << 16;
    default: return pixel[0] | pixel[1] << 8 | static_cast<uint32_t>(pixel[2]) << 16 |
                    static_cast<uint32_t>(pixel[3]) << 24;
  }
}

void WriteWord(uint8_t* pixel, int bitDepth, uint32_t value) {
  for (int i = 0; i < bitDepth / 8; ++i) pixel[i] = static_cast<uint8_t>(value >> (8 * i));
}

// A palette pixel's colour is its entry read as 0xAARRGGBB.
uint32_t ReadColour(const uint8_t* pixel, const ColorFormat* format) {
  const uint32_t word = ReadWord(pixel, format->BitDepth);
  if (format->BitDepth != 8) return word;
  const ColorFormatPaletteEntry& entry = format->Palette[word];
  return entry.Blue | entry.Green << 8 | entry.Red << 16 | static_cast<uint32_t>(entry.Alpha) << 24;
}

// With the green mask 0x07E0 at location 5, 0xFFFF yields 63. An absent channel has mask 0 and so
// yields 0.
uint32_t Value(uint32_t colour, const Channel& c) { return (colour & c.mask) >> c.location; }

// floor(v * destination maximum / source maximum), or the high bits.
uint32_t Rescale(uint32_t v, int from, int to) {
  // A source width of 0 must leave here, because its maximum of 0 would be the divisor below.
  if (from == to || from == 0) return v;
  if (from > to) return v >> (from - to);
  // Widening 16 from 5 to 8 bits gives 16 * 255 / 31 = 131, and the maximum 31 maps exactly to
  // 255. The product is taken in 64 bits so that wide channels do not overflow it.
  return static_cast<uint32_t>((static_cast<uint64_t>(v) * ((1u << to) - 1)) / ((1u << from) - 1));
}

bool Supported(const ColorFormat* f) {
  return f->ChannelCount == 0 && (f->BitDepth == 8 || f->BitDepth == 16 || f->BitDepth == 24 ||
                                  f->BitDepth == 32);
}

}  // namespace

// Two paths: an 8-bit destination without alphaFromRed takes a plain index copy, and the rest goes
// pixel by pixel. There each source pixel is split into channels, an alpha is chosen, and
// everything is rescaled and packed into the destination layout. The formats' masks, locations and
// widths must already be set up, and the caller must keep the rectangle inside both images.
int BaseImage_ConvertBlt(void* destination, int destinationPitch, const ColorFormat* destinationFormat,
                         const void* source, int sourcePitch, const ColorFormat* sourceFormat,
                         const void* alpha, int alphaPitch, const ColorFormat* alphaFormat,
                         int x, int y, const GraphicsRect* sourceRect, int mirror, int transparent,
                         uint32_t transColor, int option16, int alphaOnly, int alphaFromRed,
                         int option19, int option20) {
  const ColorFormat& dst = *destinationFormat;
  const ColorFormat& src = *sourceFormat;
  const int width = sourceRect->right - sourceRect->left;
  const int height = sourceRect->bottom - sourceRect->top;
  if (width <= 0 || height <= 0) return -1;
  if (!Supported(&dst) || !Supported(&src) || (alpha && !Supported(alphaFormat))) return -1;
  // The row offset is widened to ptrdiff_t before it is multiplied by the pitch, so a large image
  // does not overflow int.
  auto destinationRow = [&](int r) {
    return static_cast<uint8_t*>(destination) + static_cast<ptrdiff_t>(y + r) * destinationPitch +
           x * dst.BytesPerPixel;
  };
  auto sourceRow = [&](const void* base, int pitch, const ColorFormat& f, int r) {
    return static_cast<const uint8_t*>(base) + static_cast<ptrdiff_t>(sourceRect->top + r) * pitch +
           sourceRect->left * f.BytesPerPixel;
  };

  // Indexes are copied without looking at either palette, so colours survive only if the palettes
  // agree. A source with real colours is refused, as no nearest-entry search is done.
  if (dst.BitDepth == 8 && !alphaFromRed) {
    if (src.BitDepth != 8) return -1;
    // Index copy: the largest index copied.
    int highest = 0;
    for (int r = 0; r < height; ++r) {
      const uint8_t* from = sourceRow(source, sourcePitch, src, r);
      std::memcpy(destinationRow(r), from, width);
      for (int i = 0; i < width; ++i) highest = from[i] > highest ? from[i] : highest;
    }
    return highest;
  }

  const Channel sourceChannels[3] = {{src.RedMask, src.RedLoc, src.RedWidth},
                                     {src.GreenMask, src.GreenLoc, src.GreenWidth},
                                     {src.BlueMask, src.BlueLoc, src.BlueWidth}};
  const Channel destinationChannels[3] = {{dst.RedMask, dst.RedLoc, dst.RedWidth},
                                          {dst.GreenMask, dst.GreenLoc, dst.GreenWidth},
                                          {dst.BlueMask, dst.BlueLoc, dst.BlueWidth}};
  const Channel sourceAlpha = {src.AlphaMask, src.AlphaLoc, src.AlphaWidth};
  // The opaque alpha in the destination's own width, for example 255 for 8 bits or 1 for 1 bit.
  const uint32_t alphaMax = dst.AlphaWidth ? (1u << dst.AlphaWidth) - 1 : 0;
  // The source's own alpha channel wins over a separate alpha image.
  const bool useAlphaImage = dst.AlphaWidth && alpha && !src.AlphaWidth;
  const bool alphaAvailable = dst.AlphaWidth && (alpha || src.AlphaWidth);
  // The colour key applies only when the destination can hold alpha and neither the source nor an
  // alpha image supplies it.
  const bool key = transparent && !alphaAvailable && dst.AlphaWidth && !alphaFromRed;
  // The key in source channel values: the high bits of each byte of 0xRRGGBB.
  uint32_t keyValues[3];
  for (int i = 0; i < 3; ++i) {
    const uint32_t byte = (transColor >> (16 - 8 * i)) & 0xFF;
    // For a 5-bit channel 0xFF becomes 0xFF >> 3 = 31. A channel of width 0 shifts by 8 and gives
    // 0, which matches the 0 that Value returns for it.
    keyValues[i] = sourceChannels[i].width >= 8 ? byte : byte >> (8 - sourceChannels[i].width);
  }

  for (int r = 0; r < height; ++r) {
    const uint8_t* from = sourceRow(source, sourcePitch, src, r);
    const uint8_t* alphaFrom = useAlphaImage ? sourceRow(alpha, alphaPitch, *alphaFormat, r) : nullptr;
    uint8_t* to = destinationRow(r);
    for (int i = 0; i < width; ++i, from += src.BytesPerPixel, to += dst.BytesPerPixel) {
      const uint32_t colour = ReadColour(from, &src);
      uint32_t channels[3];
      bool isKey = true;
      for (int c = 0; c < 3; ++c) {
        channels[c] = Value(colour, sourceChannels[c]);
        // The comparison uses unscaled source values, so key 0xFF00FF matches the RGB565 pixel
        // 0xF81F (31, 0, 31).
        isKey = isKey && channels[c] == keyValues[c];
      }
      uint32_t a = alphaMax;
      if (key) {
        // Matching pixels keep their colour bits and only become fully transparent.
        a = isKey ? 0 : alphaMax;
      } else {
        if (useAlphaImage) {
          const uint32_t alphaColour = ReadColour(alphaFrom, alphaFormat);
          // The loop header advances just the source and destination pointers, so the alpha
          // pointer must move here to stay in step.
          alphaFrom += alphaFormat->BytesPerPixel;
          const Channel red = {alphaFormat->RedMask, alphaFormat->RedLoc, alphaFormat->RedWidth};
          // The alpha image carries its values in its red channel; its other channels are not
          // used.
          a = Rescale(Value(alphaColour, red), red.width, dst.AlphaWidth);
        } else if (src.AlphaWidth) {
          a = dst.AlphaWidth ? Rescale(Value(colour, sourceAlpha), src.AlphaWidth, dst.AlphaWidth) : 0;
        }
        // Red takes precedence over the alpha picked above.
        if (alphaFromRed) a = channels[0];
      }
      // Bits outside the destination's channels stay 0, and with alphaOnly so do the colour bits.
      uint32_t pixel = dst.AlphaWidth ? a << dst.AlphaLoc : 0;
      if (!alphaOnly)
        for (int c = 0; c < 3; ++c)
          pixel |= Rescale(channels[c], sourceChannels[c].width, destinationChannels[c].width)
                   << destinationChannels[c].location;
      WriteWord(to, dst.BitDepth, pixel);
    }
  }
  return 0;
}
