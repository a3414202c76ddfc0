/*
 * Clips an unscaled image blit to the destination's draw area and turns what remains into start
 * pointers and row skips for a 16-bit or 32-bit body. The bodies call back into the two helpers
 * here, which pick the vector level and test for shared memory, to decide between grouped and
 * scalar loops. The level is global state, settled at the first blit that asks for it and kept
 * afterwards.
 */
#include "Software/MemImgBlit.h"

#include <algorithm>
#include <cstdint>
#include <utility>

#include "Graphics/Graphics.h"
#include "Software/MemImgBlitBody.h"
#include "Software/MemImgPixelPath.h"
#include "Software/MemImgShape.h"

namespace {

// The source's rectangle at (x, y); an edge beyond the 32-bit range is held
// at its limit, which changes nothing once clipped to the draw area.
int32_t Edge(int32_t position, int32_t size) {
  // Summed in 64 bits because 2147483600 + 100 would overflow an int32_t.
  const int64_t edge = static_cast<int64_t>(position) + size;
  return static_cast<int32_t>(std::clamp<int64_t>(edge, INT32_MIN, INT32_MAX));
}

}  // namespace

int MemImgBlitVectorLevel = -1;

int MemImgBlitChooseVectorLevel() {
  if (MemImgBlitVectorLevel < 0) {
    __builtin_cpu_init();
    MemImgBlitVectorLevel = __builtin_cpu_supports("avx2") ? MemImgBlitAvx2 : MemImgBlitSse2;
  }
  return MemImgBlitVectorLevel;
}

bool MemImgBlitImagesOverlap(const MemImgBlitValues& v, int sourceBytes, int destinationBytes) {
  const auto span = [&v](const uint8_t* first, int32_t rowBytes, int32_t skip) {
    const uintptr_t begin = reinterpret_cast<uintptr_t>(first);
    // Row bytes plus skip make the pitch, so the range also covers the gaps between rows.
    // Side-by-side areas of one buffer therefore count as overlapping and merely take the scalar
    // loop.
    return std::pair<uintptr_t, uintptr_t>{begin, begin + static_cast<uintptr_t>(rowBytes + skip) * v.height};
  };
  const auto source = span(v.source, v.width * sourceBytes, v.sourceSkip);
  const auto destination = span(v.destination, v.width * destinationBytes, v.destinationSkip);
  return source.first < destination.second && destination.first < source.second;
}

void MemImgBlit(MEMIMG* destination, const MEMIMG* source, int x, int y, int transparency,
                const MEMIMG* blendGraph) {
  const MemImgBase* sourceBase = source->Base;
  const MemImgBase* destinationBase = destination->Base;
  // This also turns off the alpha tests: an alpha source without the flag gets no skip at alpha 0.
  if (!sourceBase->UseTransColor) transparency = 0;
  if (sourceBase->PixelFormat != destinationBase->PixelFormat || destinationBase->UsePalette ||
      destinationBase->UseAlpha)
    return;
  // The blend graph is read beside the source pixels.
  if (blendGraph && (blendGraph->Width < source->Width || blendGraph->Height < source->Height)) return;

  GraphicsRect rect{x, y, Edge(x, source->Width), Edge(y, source->Height)};
  GraphicsRect area;
  if (MemImgShapeArea(destination, &area) != 0) return;
  Graphics_ClipRect(&rect, &area);
  const int32_t w = rect.right - rect.left;
  const int32_t h = rect.bottom - rect.top;
  if (w == 0 || h == 0) return;
  // With x = -10 and a draw area starting at 0, rect.left is 0 and the first 10 source columns are
  // skipped.
  const int32_t skipX = rect.left - x;
  const int32_t skipY = rect.top - y;

  const int32_t sourceBytes = MemImgBytesPerPixel(source);
  const int32_t destinationBytes = MemImgBytesPerPixel(destination);
  MemImgBlitValues v = MemImgPixelPathValues(source, transparency, blendGraph);
  v.width = w;
  v.height = h;
  v.source = source->Pixels + skipX * sourceBytes + skipY * sourceBase->Pitch;
  // Added after each row's last pixel: pitch 400 with 60 visible 4-byte pixels leaves 160.
  v.sourceSkip = sourceBase->Pitch - sourceBytes * w;
  v.destination = destination->Pixels + rect.left * destinationBytes + rect.top * destinationBase->Pitch;
  v.destinationSkip = destinationBase->Pitch - destinationBytes * w;
  if (blendGraph) {
    // Graph pixels are one byte, so columns need no scaling.
    v.blendGraph += skipX + skipY * blendGraph->Base->Pitch;
    v.blendGraphSkip = blendGraph->Base->Pitch - w;
  }

  switch (sourceBase->PixelFormat) {
    case MemImgFormatRGB565: MemImgBlitBody16(v); break;
    case MemImgFormatXRGB8888: MemImgBlitBody32(v); break;
    default: break;
  }
}
