#include "Software/MemImgStretch.h"

#include <cstdint>
#include <cstring>

#include "Core/ScratchBuffer.h"
#include "Software/MemImgBlit.h"
#include "Software/MemImgPixelPath.h"
#include "Software/MemImgShape.h"

namespace {

// The stepping of one draw: 16.16 accumulators, one per axis, count down by
// one destination pixel and take a source step each time they reach 0.
struct Stepping {
  int32_t width, height;  // clipped
  int32_t stepX, stepY;
  int32_t startX, startY;  // initial accumulators
  const uint8_t* source;
  int32_t sourcePixelStep, sourceRowStep;
  const uint8_t* blendGraph;
  int32_t blendGraphPixelStep, blendGraphRowStep;
  uint8_t* destination;
  int32_t destinationPitch;
};

// The source offset of each destination column, from the row's first
// source pixel: the stepping of one row, made once.
void ColumnOffsets(const Stepping& s, int32_t* offsets) {
  int32_t offset = 0, accumulator = s.startX;
  for (int32_t column = 0;;) {
    offsets[column] = offset;
    if (++column == s.width) break;
    accumulator -= 65536;
    while (accumulator <= 0) {
      accumulator += s.stepX;
      offset += s.sourcePixelStep;
    }
  }
}

template <typename Path>
void Run(const Stepping& s, const MemImgBlitValues& v, int32_t pixelFormat, bool shared) {
  const uint8_t* sourceRow = s.source;
  const uint8_t* graphRow = s.blendGraph;
  uint8_t* destinationRow = s.destination;
  int32_t rowAccumulator = s.startY;
  const uint8_t* previousSource = nullptr;
  // A path that writes the source pixel whatever the destination held
  // gathers each row through the column table; the plain kernels gather it
  // beside and draw it through the blit's loops, unless the images share bytes.
  constexpr bool blits = Path::BlitsGatheredRows && !Path::WritesSourceOnly;
  const bool tabled = Path::WritesSourceOnly || (blits && !shared);
  const size_t width = static_cast<size_t>(s.width);
  ScratchBuffer<int32_t, 1024> offsets(tabled ? width : 0, __FILE__, __LINE__);
  ScratchBuffer<uint8_t, 4096> row(tabled && blits ? width * Path::SourceBytes : 0, __FILE__, __LINE__);
  const bool gathers = tabled && offsets.data() && row.data();
  if (gathers) ColumnOffsets(s, offsets.data());
  for (int32_t rows = s.height;;) {
    if (blits && gathers) {
      // The same source row gathers the same pixels.
      if (sourceRow != previousSource) {
        previousSource = sourceRow;
        uint8_t* out = row.data();
        for (size_t column = 0; column < width; ++column, out += Path::SourceBytes)
          std::memcpy(out, sourceRow + offsets.data()[column], Path::SourceBytes);
      }
      MemImgPixelPathBlitGathered(v, pixelFormat, row.data(), s.width, destinationRow);
    } else if (Path::WritesSourceOnly && sourceRow == previousSource) {
      // The same row from the same source row: copy the one above.
      std::memcpy(destinationRow, destinationRow - s.destinationPitch,
                  static_cast<size_t>(s.width) * Path::DestinationBytes);
    } else if (gathers) {
      previousSource = sourceRow;
      const int32_t* offset = offsets.data();
      uint8_t* destination = destinationRow;
      for (int32_t count = s.width; count > 0; --count, destination += Path::DestinationBytes)
        std::memcpy(destination, sourceRow + *offset++, Path::DestinationBytes);
    } else {
      previousSource = sourceRow;
      const uint8_t* source = sourceRow;
      const uint8_t* graph = graphRow;
      uint8_t* destination = destinationRow;
      int32_t accumulator = s.startX;
      MemImgPixelOutcome outcome = Path::Test(source, v);
      for (int32_t count = s.width;;) {
        if (outcome != MemImgPixelOutcome::Skip) Path::Apply(destination, source, graph, outcome, v);
        destination += Path::DestinationBytes;
        if (--count == 0) break;
        accumulator -= 65536;
        if (accumulator <= 0) {
          do {
            accumulator += s.stepX;
            source += s.sourcePixelStep;
            if constexpr (Path::UsesGraph) graph += s.blendGraphPixelStep;
          } while (accumulator <= 0);
          outcome = Path::Test(source, v);
        }
      }
    }
    // No step after the last row: it could leave the source.
    if (--rows == 0) break;
    destinationRow += s.destinationPitch;
    rowAccumulator -= 65536;
    while (rowAccumulator <= 0) {
      rowAccumulator += s.stepY;
      sourceRow += s.sourceRowStep;
      if constexpr (Path::UsesGraph) graphRow += s.blendGraphRowStep;
    }
  }
}

}  // namespace

void MemImgBlitStretch(MEMIMG* destination, const MEMIMG* source, const GraphicsRect* rect, int transparency,
                       const MEMIMG* blendGraph) {
  const MemImgBase* base = source->Base;
  const MemImgBase* destinationBase = destination->Base;
  // Pixels of another size would overrun the destination's rows; a smaller
  // blend graph would be read outside its pixels.
  if (base->PixelFormat != destinationBase->PixelFormat || destinationBase->UsePalette ||
      destinationBase->UseAlpha)
    return;
  if (blendGraph && (blendGraph->Width < source->Width || blendGraph->Height < source->Height)) return;
  if (!base->UseTransColor) transparency = 0;

  const int32_t directionX = rect->left > rect->right ? -1 : 1;
  const int32_t directionY = rect->top > rect->bottom ? -1 : 1;
  const int32_t left = directionX > 0 ? rect->left : rect->right;
  const int32_t right = directionX > 0 ? rect->right : rect->left;
  const int32_t top = directionY > 0 ? rect->top : rect->bottom;
  const int32_t bottom = directionY > 0 ? rect->bottom : rect->top;
  // Widened: the difference of two 32-bit edges may not fit 32 bits.
  const int64_t w = int64_t{right} - left;
  const int64_t h = int64_t{bottom} - top;
  if (w == 0 || h == 0) return;
  if (w == source->Width && h == source->Height && directionX > 0 && directionY > 0) {
    MemImgBlit(destination, source, left, top, transparency, blendGraph);
    return;
  }
  // Beyond these the 16.16 values overflow, an empty source divides by zero
  // and a zero step never ends.
  constexpr int64_t maxSpan = 32767;
  constexpr int32_t maxSource = 65536;
  if (w > maxSpan || h > maxSpan || source->Width <= 0 || source->Height <= 0 || source->Width > maxSource ||
      source->Height > maxSource)
    return;

  Stepping s{};
  s.stepX = static_cast<int32_t>((static_cast<uint32_t>(w) << 16) / static_cast<uint32_t>(source->Width));
  s.stepY = static_cast<int32_t>((static_cast<uint32_t>(h) << 16) / static_cast<uint32_t>(source->Height));

  GraphicsRect clipped{left, top, right, bottom};
  GraphicsRect area;
  if (MemImgShapeArea(destination, &area) != 0) return;
  Graphics_ClipRect(&clipped, &area);
  s.width = clipped.right - clipped.left;
  s.height = clipped.bottom - clipped.top;
  if (s.width == 0 || s.height == 0) return;

  // Clipping changes no visible pixel's source pixel: start where the
  // unclipped stepping would be at the first visible one.
  const int32_t skipX = (clipped.left - left) << 16;
  const int32_t skipY = (clipped.top - top) << 16;
  const int32_t column0 = skipX / s.stepX;
  const int32_t row0 = skipY / s.stepY;
  s.startX = s.stepX - skipX % s.stepX;
  s.startY = s.stepY - skipY % s.stepY;
  const int32_t column = directionX > 0 ? column0 : source->Width - 1 - column0;
  const int32_t row = directionY > 0 ? row0 : source->Height - 1 - row0;

  const int32_t sourceBytes = MemImgBytesPerPixel(source);
  s.source = source->Pixels + row * base->Pitch + column * sourceBytes;
  s.sourcePixelStep = directionX * sourceBytes;
  s.sourceRowStep = directionY * base->Pitch;
  if (blendGraph) {
    const int32_t pitch = blendGraph->Base->Pitch;
    s.blendGraph = blendGraph->Pixels + row * pitch + column;
    s.blendGraphPixelStep = directionX;
    s.blendGraphRowStep = directionY * pitch;
  }
  s.destination = destination->Pixels + clipped.top * destinationBase->Pitch +
                  clipped.left * MemImgBytesPerPixel(destination);
  s.destinationPitch = destinationBase->Pitch;

  const MemImgBlitValues v = MemImgPixelPathValues(source, transparency, blendGraph);
  const bool shared = MemImgPixelPathImagesShareBytes(source, destination);
  MemImgPixelPathVisit(base->PixelFormat, v, [&](auto path) { Run<decltype(path)>(s, v, base->PixelFormat, shared); });
}
