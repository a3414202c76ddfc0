/*
 * Translates between Windows bitmap headers with their rows and BASEIMAGE, working on header
 * fields at fixed byte offsets. Incoming top-down rows in a layout that ColorFormat can describe
 * are adopted or copied, while bottom-up rows go through GDI drawing. Outgoing images keep 8-bit
 * indexed or RGB24 pixels and are converted to RGB24 otherwise. Both directions report ownership
 * through the result: 0 means the pixels are shared with the input, 1 that they are a separate
 * block.
 */
#include "Image/BaseImageDib.h"

#include <cstring>

#include "Core/Memory.h"
#include "Image/ImageLoad.h"
#include "Windows/ImageWin.h"

namespace {

void PutLe16(uint8_t* p, uint32_t v) { p[0] = static_cast<uint8_t>(v), p[1] = static_cast<uint8_t>(v >> 8); }
void PutLe32(uint8_t* p, uint32_t v) { PutLe16(p, v), PutLe16(p + 2, v >> 16); }

// A new block of height rows of `stride` bytes holding each row's first rowBytes.
void* CopyRows(const BASEIMAGE& image, int64_t stride, int64_t rowBytes) {
  auto* block = static_cast<uint8_t*>(Image_Alloc(stride * image.Height));
  if (!block) return nullptr;
  for (int y = 0; y < image.Height; ++y) {
    uint8_t* row = block + y * stride;
    std::memcpy(row, static_cast<const uint8_t*>(image.Pixels) + static_cast<ptrdiff_t>(y) * image.Pitch,
                static_cast<size_t>(rowBytes));
    // Row padding gets a fixed value: 5 RGB24 pixels fill 15 of 16 bytes, so one byte is zeroed.
    std::memset(row + rowBytes, 0, static_cast<size_t>(stride - rowBytes));
  }
  return block;
}

}  // namespace

int BaseImage_FromDIB(const void* info, const void* bits, BASEIMAGE* image, int copyFlag) {
  const auto* h = static_cast<const uint8_t*>(info);
  // Cleared without freeing anything, so pixels the image already owned must be released before
  // the call.
  std::memset(image, 0, sizeof *image);
  const int32_t width = static_cast<int32_t>(Image_Le32(h + 4)), height = static_cast<int32_t>(Image_Le32(h + 8));
  const uint32_t bitCount = Image_Le16(h + 14), compression = Image_Le32(h + 16);
  // INT32_MIN is refused because its negation does not fit the 32-bit Height set below.
  if (width <= 0 || height == 0 || height == INT32_MIN || !bits) return -1;
  if (height > 0 || (bitCount != 16 && bitCount != 24 && bitCount != 32) || (compression != 0 && compression != 3))
    return ImageWin_DrawDibToRGB24(info, bits, image) == 0 ? 1 : -1;
  // Only top-down rows get here; bottom-up 32-bit ones without masks were already sent to GDI
  // above.
  if (compression == 0 && bitCount == 32) return -1;
  ColorFormat& f = image->Format;
  if (compression == 3) {
    ColorFormat_Setup(&f, static_cast<int>(bitCount), Image_Le32(h + 40), Image_Le32(h + 44), Image_Le32(h + 48), 0, 0,
                      0, 0);
  } else if (bitCount == 16) {
    ColorFormat_SetX1R5G5B5(&f);
  } else {
    ColorFormat_SetRGB24(&f);
  }
  ColorFormat_UpdateUnusedMask(&f);
  const int64_t pitch = (static_cast<int64_t>(width) * (bitCount / 8) + 3) & ~int64_t{3};
  const int64_t bytes = Image_CheckedSize(width, -static_cast<int64_t>(height), bitCount / 8, pitch);
  if (bytes < 0) return -1;
  image->Width = width;
  image->Height = -height;
  image->Pitch = static_cast<int32_t>(pitch);
  // Borrowed bits must outlive the image, and edits through it change the caller's memory.
  if (copyFlag != 1) {
    image->Pixels = const_cast<void*>(bits);
    return 0;
  }
  image->Pixels = Image_Alloc(bytes);
  if (!image->Pixels) return -1;
  std::memcpy(image->Pixels, bits, static_cast<size_t>(bytes));
  return 1;
}

int BaseImage_ToDIB(const BASEIMAGE* image, void* info, void** bitsOut) {
  const ColorFormat& f = image->Format;
  const bool indexed = f.Kind == ColorFormatKindPlain && f.BitDepth == 8 && f.BytesPerPixel == 1;
  auto* h = static_cast<uint8_t*>(info);
  // Covers the header and the first colour entry, so info needs 44 bytes even for 24-bit output.
  std::memset(h, 0, 44);
  PutLe32(h, 40);
  PutLe32(h + 4, static_cast<uint32_t>(image->Width));
  // A negative height marks the rows as top-down; 2 rows are stored as 0xFFFFFFFE.
  PutLe32(h + 8, static_cast<uint32_t>(-image->Height));
  PutLe16(h + 12, 1);
  PutLe16(h + 14, indexed ? 8 : 24);
  const int64_t rowBytes = static_cast<int64_t>(image->Width) * (indexed ? 1 : 3);
  const int64_t stride = (rowBytes + 3) & ~int64_t{3};
  // info is already partly filled by now, so a failure here leaves a header behind, with bitsOut
  // untouched.
  if (Image_CheckedSize(image->Width, image->Height, 1, stride) < 0 || !image->Pixels) return -1;
  if (indexed) {
    for (int i = 0; i < 256; ++i) {
      const ColorFormatPaletteEntry& e = f.Palette[i];
      uint8_t* entry = h + 40 + 4 * i;
      entry[0] = e.Blue, entry[1] = e.Green, entry[2] = e.Red, entry[3] = e.Alpha;
    }
  }
  const bool rgb24 = f.Kind == ColorFormatKindPlain && f.ChannelCount == 0 && f.BitDepth == 24 &&
                     f.RedMask == 0xFF0000 && f.GreenMask == 0xFF00 && f.BlueMask == 0xFF;
  if (indexed || rgb24) {
    // Sharing works only when the image's pitch is exactly the bitmap's 4-byte-aligned stride: 5
    // RGB24 pixels need 16, so a pitch of 20 forces a copy.
    if (stride == image->Pitch) {
      *bitsOut = image->Pixels;
      return 0;
    }
    *bitsOut = CopyRows(*image, stride, rowBytes);
    return *bitsOut ? 1 : -1;
  }
  auto* block = static_cast<uint8_t*>(Image_Alloc(stride * image->Height));
  if (!block) return -1;
  std::memset(block, 0, static_cast<size_t>(stride * image->Height));
  ColorFormat rgb;
  ColorFormat_SetRGB24(&rgb);
  const GraphicsRect whole{0, 0, image->Width, image->Height};
  if (BaseImage_ConvertBlt(block, static_cast<int>(stride), &rgb, image->Pixels, image->Pitch, &f, nullptr, 0, nullptr,
                           0, 0, &whole, 0, 0, 0, 0, 0) < 0) {
    Image_Free(block);
    return -1;
  }
  *bitsOut = block;
  return 1;
}
