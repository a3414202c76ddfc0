#include "Software/MemImgTriangle.h"

#include <climits>
#include <type_traits>
#include <utility>

#include "Software/MemImgBlend.h"
#include "Software/MemImgPixelPath.h"
#include "Software/MemImgShape.h"

namespace {

struct FixedVertex {
  uint32_t x, y, u, v;
};

// Toward zero; out of range or not a number gives INT32_MIN, as the
// processor's conversion does.
int32_t DoubleToInt(double value) {
  return value > -2147483649.0 && value < 2147483648.0 ? static_cast<int32_t>(value) : INT32_MIN;
}

int32_t Key(uint32_t fixed) { return static_cast<int32_t>(fixed); }

// Exchange sort of the indices 0, 1, 2 by a key; ties keep its outcome.
template <typename KeyOf>
void SortIndices(int (&order)[3], KeyOf key) {
  for (int i = 0; i < 2; ++i)
    for (int j = i + 1; j < 3; ++j)
      if (key(order[i]) > key(order[j])) std::swap(order[i], order[j]);
}

// Rows from the difference taken unsigned: a triangle taller than 8191 rows
// would otherwise get a negative count and walk 2^32 rows.
MemImgTriangleSegment Segment(uint32_t startX, uint32_t startY, const FixedVertex& end) {
  MemImgTriangleSegment segment;
  segment.StartX = startX;
  segment.StartRow = MemImgTriangleInt(startY);
  segment.Rows = (end.y - startY) / MemImgTriangleOne;
  segment.Step = static_cast<uint32_t>(Key(end.x - startX) / static_cast<int32_t>(segment.Rows));
  return segment;
}

}  // namespace

bool MemImgTriangleSetUp(const MemImgTriangleVertex* vertices, bool textured, MemImgTriangleSetup* setup) {
  FixedVertex f[3];
  for (int i = 0; i < 3; ++i) {
    const MemImgTriangleVertex& c = vertices[i];
    // A pixel's centre; the source position has no half-pixel offset.
    f[i] = {static_cast<uint32_t>(c.X) * MemImgTriangleOne + MemImgTriangleOne / 2,
            static_cast<uint32_t>(c.Y) * MemImgTriangleOne + MemImgTriangleOne / 2,
            static_cast<uint32_t>(c.U) * MemImgTriangleOne, static_cast<uint32_t>(c.V) * MemImgTriangleOne};
  }
  int byX[3] = {0, 1, 2}, byY[3] = {0, 1, 2};
  SortIndices(byX, [&](int i) { return Key(f[i].x); });
  SortIndices(byY, [&](int i) { return Key(f[i].y); });

  const FixedVertex& a = f[byX[0]];
  const FixedVertex& b = f[byX[1]];
  const FixedVertex& c = f[byX[2]];
  const auto delta = [](uint32_t to, uint32_t from) { return static_cast<uint32_t>(MemImgTriangleInt(to - from)); };
  const uint32_t dx1 = delta(b.x, a.x), dy1 = delta(b.y, a.y), dx2 = delta(c.x, a.x), dy2 = delta(c.y, a.y);
  const int32_t d = Key(dx2 * dy1 - dx1 * dy2);
  if (d == 0) return false;
  if (textured) {
    const uint32_t du1 = delta(b.u, a.u), dv1 = delta(b.v, a.v), du2 = delta(c.u, a.u), dv2 = delta(c.v, a.v);
    const auto gradient = [d](uint32_t numerator) {
      return DoubleToInt(static_cast<double>(Key(numerator)) * 262144.0 / d);
    };
    setup->Gux = gradient(du2 * dy1 - du1 * dy2);
    setup->Guy = gradient(du1 * dx2 - du2 * dx1);
    setup->Gvx = gradient(dv2 * dy1 - dv1 * dy2);
    setup->Gvy = gradient(dv1 * dx2 - dv2 * dx1);
  } else {
    setup->Gux = setup->Guy = setup->Gvx = setup->Gvy = 0;
  }
  setup->OriginX = MemImgTriangleInt(a.x);
  setup->OriginY = MemImgTriangleInt(a.y);
  setup->OriginU = a.u;
  setup->OriginV = a.v;

  const FixedVertex& p = f[byY[0]];
  const FixedVertex& q = f[byY[1]];
  const FixedVertex& r = f[byY[2]];
  setup->LeftSegments = setup->RightSegments = 1;
  if (p.y == q.y) {
    const bool swapped = Key(p.x) > Key(q.x);
    const FixedVertex& leftTop = swapped ? q : p;
    const FixedVertex& rightTop = swapped ? p : q;
    setup->Left[0] = Segment(leftTop.x, leftTop.y, r);
    setup->Right[0] = Segment(rightTop.x, rightTop.y, r);
  } else if (q.y == r.y) {
    const bool swapped = Key(q.x) > Key(r.x);
    setup->Left[0] = Segment(p.x, p.y, swapped ? r : q);
    setup->Right[0] = Segment(p.x, p.y, swapped ? q : r);
  } else {
    const auto slope = [&p](const FixedVertex& to) {
      return static_cast<double>(Key(to.x - p.x)) / (static_cast<double>(to.y - p.y) / 262144.0);
    };
    if (slope(r) > slope(q)) {
      setup->Left[0] = Segment(p.x, p.y, q);
      setup->Left[1] = Segment(q.x, q.y, r);
      setup->Right[0] = Segment(p.x, p.y, r);
      setup->LeftSegments = 2;
    } else {
      setup->Right[0] = Segment(p.x, p.y, q);
      setup->Right[1] = Segment(q.x + 1, q.y, r);
      setup->Left[0] = Segment(p.x, p.y, r);
      setup->RightSegments = 2;
    }
  }
  return true;
}

namespace {

// The colour after brightness, each channel scaled by the product table in
// its own range.
template <typename Format>
uint32_t PrepareColor(uint32_t colour, uint32_t bright) {
  uint32_t result = colour & ~MemImgChannelMask<Format>();
  for (int i = 0; i < 3; ++i) {
    const uint32_t b = (bright >> (16 - 8 * i)) & 0xFF;
    result |= static_cast<uint32_t>(MemImgMulTable[b][MemImgChannel<Format>(colour, i)]) << Format::Shift[i];
  }
  return result;
}

template <typename Format>
void FillTriangle(MEMIMG* destination, const MemImgTriangleSetup& setup, const GraphicsRect& area,
                  uint32_t colour) {
  // Only the low 16 bits are a 16-bit pixel: higher ones would index past
  // the table row.
  if constexpr (Format::PixelFormat == MemImgFormatRGB565) colour &= 0xFFFF;
  const uint32_t prepared = PrepareColor<Format>(colour, MemImgDrawState.Bright);
  auto fill = [&](const auto& kernel) {
    using Pixel = typename std::decay_t<decltype(kernel)>::Pixel;
    MemImgTriangleWalk(setup, area, [&](int32_t y, int32_t x, int32_t count, uint32_t, uint32_t) {
      kernel.ApplyRow(reinterpret_cast<Pixel*>(MemImgPixelAddress(destination, x, y)), count);
    });
  };
  MemImgBlendVisitPreparedColor<Format>(prepared, fill);
}

// Where a textured triangle reads: the source and the blend graph, and the
// bound of the source positions (14.18, compared unsigned).
struct Texture {
  const uint8_t* pixels;
  int32_t pitch, bytes;
  uint32_t limitU, limitV;
  const uint8_t* blendGraph;
  int32_t blendGraphPitch;
};

// Every pixel reads its own texel; a position outside the source leaves the
// pixel as it was.
template <typename Path>
void DrawTextured(MEMIMG* destination, const MemImgTriangleSetup& setup, const GraphicsRect& area,
                  const Texture& texture, const MemImgBlitValues& values) {
  MemImgTriangleWalk(setup, area, [&](int32_t y, int32_t x, int32_t count, uint32_t u, uint32_t v) {
    uint8_t* target = MemImgPixelAddress(destination, x, y);
    for (; count > 0; --count, u += static_cast<uint32_t>(setup.Gux), v += static_cast<uint32_t>(setup.Gvx),
                      target += Path::DestinationBytes) {
      if (u >= texture.limitU || v >= texture.limitV) continue;
      const int32_t column = static_cast<int32_t>(u / MemImgTriangleOne);
      const int32_t row = static_cast<int32_t>(v / MemImgTriangleOne);
      const uint8_t* texel = texture.pixels + row * texture.pitch + column * texture.bytes;
      const MemImgPixelOutcome outcome = Path::Test(texel, values);
      if (outcome == MemImgPixelOutcome::Skip) continue;
      const uint8_t* graph = Path::UsesGraph ? texture.blendGraph + row * texture.blendGraphPitch + column : nullptr;
      Path::Apply(target, texel, graph, outcome, values);
    }
  });
}

void TexturedTriangle(MEMIMG* destination, const MEMIMG* source, const MemImgTriangleSetup& setup,
                      const GraphicsRect& area, int32_t transparent, const MEMIMG* blendGraph) {
  if (source->Width <= 0 || source->Height <= 0) return;
  // Read at the texel's position without a test of its own: a smaller blend
  // graph would be read outside its pixels.
  if (blendGraph && (blendGraph->Width < source->Width || blendGraph->Height < source->Height)) return;
  const MemImgBase* base = source->Base;
  Texture texture{};
  texture.pixels = source->Pixels;
  texture.pitch = base->Pitch;
  texture.bytes = MemImgBytesPerPixel(source);
  // Wider sources wrap the bound to a smaller one, still inside the source.
  texture.limitU = static_cast<uint32_t>(source->Width) * MemImgTriangleOne;
  texture.limitV = static_cast<uint32_t>(source->Height) * MemImgTriangleOne;
  if (blendGraph) {
    texture.blendGraph = blendGraph->Pixels;
    texture.blendGraphPitch = blendGraph->Base->Pitch;
  }
  const MemImgBlitValues values = MemImgPixelPathValues(source, transparent, blendGraph);
  // Like the rotated blit, an alpha source skips alpha 0 only in the modes
  // that would leave the pixel as it is, and blends it by its alpha in the others.
  MemImgPixelPathVisit<MemImgAlphaZero::SkipInLowModes>(base->PixelFormat, values, [&](auto path) {
    DrawTextured<decltype(path)>(destination, setup, area, texture, values);
  });
}

}  // namespace

void MemImgTriangle(MEMIMG* destination, const MEMIMG* source, const MemImgTriangleVertex* vertices,
                    int32_t transparent, const MEMIMG* blendGraph, uint32_t colour) {
  const MemImgBase* base = destination->Base;
  if (source != nullptr && source->Base->PixelFormat != base->PixelFormat) return;
  if (base->UsePalette || base->UseAlpha) return;
  GraphicsRect area;
  if (MemImgShapeArea(destination, &area) < 0) return;
  MemImgTriangleSetup setup;
  if (!MemImgTriangleSetUp(vertices, source != nullptr, &setup)) return;
  if (source != nullptr) TexturedTriangle(destination, source, setup, area, transparent, blendGraph);
  else if (base->PixelFormat == MemImgFormatRGB565) FillTriangle<MemImgRGB565>(destination, setup, area, colour);
  else if (base->PixelFormat == MemImgFormatXRGB8888) FillTriangle<MemImgXRGB8888>(destination, setup, area, colour);
}
