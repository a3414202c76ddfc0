/*
 * Fills a rectangle by ordering its corners, clipping it to the draw area and the image, and
 * letting the kernel's type choose between a plain store and a blend of each row.
 */
#include "Software/MemImgFill.h"

#include <algorithm>
#include <type_traits>

#include "Software/MemImgBlend.h"

void MemImgFillRect(MEMIMG* image, const GraphicsRect* rect, uint32_t colour) {
  const MemImgBase* base = image->Base;
  if (base->UsePalette || base->UseAlpha) return;
  GraphicsRect r = {0, 0, image->Width, image->Height};
  // Corners (10, 8) and (2, 3) become left 2, top 3, right 10, bottom 8.
  if (rect != nullptr)
    r = {std::min(rect->left, rect->right), std::min(rect->top, rect->bottom),
         std::max(rect->left, rect->right), std::max(rect->top, rect->bottom)};
  Graphics_ClipRect(&r, &MemImgDrawState.DrawArea);
  // DrawArea lies inside the image by contract; this guards against a
  // caller that breaks it, and changes nothing for one that keeps it.
  const GraphicsRect bounds = {0, 0, image->Width, image->Height};
  Graphics_ClipRect(&r, &bounds);
  const int w = r.right - r.left;
  const int h = r.bottom - r.top;
  if (w == 0 || h == 0) return;
  uint8_t* line = MemImgPixelAddress(image, r.left, r.top);
  const int32_t pitch = base->Pitch;
  MemImgBlendWithColorKernel(base->PixelFormat, colour, [&](const auto& kernel) {
    using Kernel = std::decay_t<decltype(kernel)>;
    using Pixel = typename Kernel::Pixel;
    // A copy does not depend on the old pixel, so one Apply gives the value for the whole
    // rectangle and the rows need no reading.
    if constexpr (Kernel::Kind == MemImgKernel::Copy) {
      const Pixel value = kernel.Apply(0);
      for (int y = 0; y < h; ++y, line += pitch) MemImgFillRow(reinterpret_cast<Pixel*>(line), w, value);
    } else {
      for (int y = 0; y < h; ++y, line += pitch) kernel.ApplyRow(reinterpret_cast<Pixel*>(line), w);
    }
  });
}
