/*
 * Edits pixels in place, stepping rows by Pitch so that padding bytes stay where they are.
 * Mirroring and flipping swap whole pixels or rows from both ends towards the middle and need no
 * second buffer. Writing a single pixel may first turn a non-plain image into its plain form,
 * after which the new format decides how the channels are encoded.
 */
#include "Image/BaseImageMirror.h"

#include <algorithm>
#include <cstddef>
#include <cstring>

#include "Image/BaseImageBlocks.h"

int BaseImage_MirrorH(BASEIMAGE* image) {
  if (image->Width == 0 || image->Height == 0) return -1;
  const int bytes = image->Format.BytesPerPixel;
  if (bytes < 1 || bytes > 4 || !image->Pixels) return 0;
  auto* row = static_cast<uint8_t*>(image->Pixels);
  for (int y = 0; y < image->Height; ++y, row += image->Pitch) {
    uint8_t* left = row;
    uint8_t* right = row + (image->Width - 1) * bytes;
    // Whole pixels are swapped, so channel order survives. Five 3-byte pixels swap offsets 0 and
    // 12, then 3 and 9; the middle one at 6 stays.
    for (; left < right; left += bytes, right -= bytes) std::swap_ranges(left, left + bytes, right);
  }
  return 0;
}

int BaseImage_FlipVertical(BASEIMAGE* image) {
  if (image->Format.Kind != ColorFormatKindPlain) return -1;
  const int bytes = image->Format.BytesPerPixel;
  if (bytes < 1 || bytes > 4 || !image->Pixels || image->Height < 2) return 0;
  const size_t rowBytes = static_cast<size_t>(image->Width) * bytes;
  auto* top = static_cast<uint8_t*>(image->Pixels);
  uint8_t* bottom = top + static_cast<ptrdiff_t>(image->Height - 1) * image->Pitch;
  for (; top < bottom; top += image->Pitch, bottom -= image->Pitch) std::swap_ranges(top, top + rowBytes, bottom);
  return 0;
}

int BaseImage_SetPixel(BASEIMAGE* image, int x, int y, int red, int green, int blue, int alpha) {
  // Runs before the bounds check, so coordinates outside a non-plain image still leave it
  // converted.
  if (image->Format.Kind != ColorFormatKindPlain && BaseImage_ConvertToPlainFormat(image, 1) != 0) return -1;
  // The unsigned casts reject negatives too: -1 becomes 4294967295, beyond any width.
  if (static_cast<unsigned>(x) >= static_cast<unsigned>(image->Width) ||
      static_cast<unsigned>(y) >= static_cast<unsigned>(image->Height) || !image->Pixels)
    return -1;
  const ColorFormat& format = image->Format;
  auto* pixel = static_cast<uint8_t*>(image->Pixels) + static_cast<ptrdiff_t>(y) * image->Pitch +
                static_cast<ptrdiff_t>(x) * format.BytesPerPixel;
  if (format.IsFloat) {
    if (format.ChannelBits != 16 && format.ChannelBits != 32) return -1;
    const int values[4] = {red, green, blue, alpha};
    for (int c = 0; c < format.ChannelCount && c < 4; ++c) {
      // Not clamped: 255 gives 1.0 and 510 gives 2.0.
      const float value = static_cast<float>(values[c]) / 255.0f;
      if (format.ChannelBits == 32) {
        std::memcpy(pixel + c * 4, &value, 4);
      } else {
        const auto half = static_cast<uint16_t>(FloatToHalfFloat(value));
        std::memcpy(pixel + c * 2, &half, 2);
      }
    }
    return 0;
  }
  const uint32_t code = MakeColorCodeForFormat(&format, red, green, blue, alpha);
  // Little-endian: the low bytes of the code are the pixel's bytes.
  if (format.BytesPerPixel >= 1 && format.BytesPerPixel <= 4) std::memcpy(pixel, &code, format.BytesPerPixel);
  return 0;
}
