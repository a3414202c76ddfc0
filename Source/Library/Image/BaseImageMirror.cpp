#include "Image/BaseImageMirror.h"

#include <algorithm>
#include <cstddef>

int BaseImage_MirrorH(BASEIMAGE* image) {
  if (image->Width == 0 || image->Height == 0) return -1;
  const int bytes = image->Format.BytesPerPixel;
  if (bytes < 1 || bytes > 4 || !image->Pixels) return 0;
  auto* row = static_cast<uint8_t*>(image->Pixels);
  for (int y = 0; y < image->Height; ++y, row += image->Pitch) {
    uint8_t* left = row;
    uint8_t* right = row + (image->Width - 1) * bytes;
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
