/*
 * Draws graphs in ways that need their own preparation: tiled fills, vertex and quad lists,
 * temporary images and draws through a blend graph. The larger draws look up the graph, let its
 * source decide between hardware and software, and issue the work inside Graphics_DrawBracketed.
 * Settings live in the shared Graphics_DrawState, so functions that change them for a single draw
 * save them first and put them back afterwards. The blend graph setters all end in
 * Graphics_DrawSetting_SetBlendGraphParam, which updates that state and whichever renderer is
 * running.
 */
#include "Graphics/GraphicsTiledFill.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "Core/BaseFunc.h"
#include "Core/Memory.h"
#include "Graphics/Camera.h"
#include "Graphics/GraphicsBracket.h"
#include "Graphics/GraphicsDispatch.h"
#include "Graphics/GraphicsDrawState.h"
#include "Graphics/GraphicsDraw.h"
#include "Graphics/GraphicsHandle.h"
#include "Graphics/GraphicsLoad.h"
#include "Image/BaseImage.h"
#include "Movie/Movie.h"
#include "Software/MemImg.h"
#include "Software/MemImgStretch.h"
#include "Software/MemImgFourCorner.h"
#include "Windows/GraphicsDispatchWin.h"

namespace {

// The buffer and its byte count change together; the count decides whether the next list still
// fits.
struct TiledFillState {
  MemoryBuffer vertexColours;  // the scaled copy of a vertex list, never shrunk
  size_t vertexColourBytes;
};
TiledFillState g_tiles;

GraphicsDrawState& ds = Graphics_DrawState;
int Clamp255(int v) { return std::clamp(v, 0, 255); }

struct Point {
  float x, y;
};
Point operator+(Point a, Point b) { return {a.x + b.x, a.y + b.y}; }

}  // namespace

// Divides the rectangle's diagonal by the tile's shorter side, which is enough for any rotation. A
// 300 x 400 rectangle with 100 x 50 tiles at scale 1 has a diagonal of 500, so 10 tiles, plus 2
// for the margin, made odd: 13.
int Graphics_TiledFillCount(int x1, int y1, int x2, int y2, int width, int height, double scale) {
  // Keeps the division below away from zero and from negative counts.
  const double countScale = scale > 0 ? scale : 0.0001;
  const float dx = static_cast<float>(x2 - x1), dy = static_cast<float>(y2 - y1);
  const float d = std::sqrt(dx * dx + dy * dy);
  // Tiles smaller than a pixel still need no more than one per pixel of the
  // diagonal: the count is held there, so a tiny or zero scale cannot ask for
  // billions of tiles.
  const double wanted = static_cast<double>(d) / (std::min(width, height) * countScale);
  const double most = static_cast<double>(d) + 1;
  int n = static_cast<int>(std::min(wanted, most)) + 2;
  // An odd count puts the middle of one tile, not a seam, at the centre of the grid when nothing
  // is scrolled.
  if (n % 2 == 0) ++n;
  return n;
}

int FillRectWithTiledGraph(int x1, int y1, int x2, int y2, int scrollX, int scrollY, double scale, double angle,
                           int graph, int transparent) {
  Graphics_WaitWhileInactiveOutsidePump();
  GraphHandleEntry* entry = Graphics_Image_GetGraphEntry(graph, 0);
  if (!entry) return -1;
  // Tested after the graph lookup, so an invalid graph gives -1 even for an empty rectangle.
  if (x1 == x2 || y1 == y2) return 0;
  GraphHandleEntry* blend = ds.blendGraph > 0 ? Graphics_Image_GetGraphEntry(ds.blendGraph, 0) : nullptr;
  const bool onHardware = entry->source->format.usesTextures != 0;

  Graphics_DrawBracketed({x1, y1, x2, y2}, onHardware, [&] {
    int l = x1, t = y1, r = x2, b = y2;
    if (l > r) std::swap(l, r);
    if (t > b) std::swap(t, b);
    const int w = entry->width, h = entry->height;
    const float k = static_cast<float>(scale);
    // The pattern repeats with every tile, so only the remainder matters: a scroll of 130 over a
    // width of 100 acts as 30. The sign is kept, so -130 acts as -30.
    const int remainderX = scrollX % w, remainderY = scrollY % h;
    float s, c;
    BaseFunc_SinCosF(static_cast<float>(angle), &s, &c);
    // u leads from a tile to the next column and v to the next row, both scaled and rotated. At
    // angle 0 they are (w * k, 0) and (0, h * k).
    const Point u{w * c * k, w * s * k}, v{-h * s * k, h * c * k};
    const int n = Graphics_TiledFillCount(l, t, r, b, w, h, scale);

    // The grid reaches beyond the rectangle, so the draw area is narrowed to cut off the excess,
    // and set back after the loops.
    const GraphicsRect kept = ds.drawArea;
    SetDrawAreaRect(l, t, r, b);
    if (onHardware && !Graphics_CameraTarget.mode2D) Graphics_DrawSetting_Begin2D();
    // The grid's top-left corner relative to the rectangle's centre, before rotation. With 3 tiles
    // of width 100 and a scroll of 30 it is -30 - 150 = -180, times the scale.
    const float a = static_cast<float>(-remainderX - n * w / 2) * k;
    const float bb = static_cast<float>(-remainderY - n * h / 2) * k;
    const float cx = (r - l) * 0.5f + l, cy = (b - t) * 0.5f + t;
    Point rowStart{cx + a * c - bb * s, cy + bb * c + a * s};
    MEMIMG* target = ds.softwareRenderTarget;
    const MEMIMG* blendImage = blend ? &blend->memImg : nullptr;
    for (int row = 0; row < n; ++row, rowStart = rowStart + v) {
      Point p = rowStart;
      for (int column = 0; column < n; ++column, p = p + u) {
        const Point tr = p + u, bl = p + v, br = p + u + v;
        if (onHardware) {
          Graphics_Hardware_DrawQuadGraph_Platform(p.x, p.y, tr.x, tr.y, bl.x, bl.y, br.x, br.y, entry, blend,
                                                   transparent, 1);
        } else if (!target) {
          // Without a software target the tiles are skipped, but the loops still run to their end
          // so that the draw area is restored.
          continue;
        } else if (angle != 0) {
          // Two textured triangles, as every software quadrangle.
          const MemImgQuadCorner corners[4] = {
              {static_cast<int32_t>(p.x), static_cast<int32_t>(p.y)},
              {static_cast<int32_t>(tr.x), static_cast<int32_t>(tr.y)},
              {static_cast<int32_t>(bl.x), static_cast<int32_t>(bl.y)},
              {static_cast<int32_t>(br.x), static_cast<int32_t>(br.y)}};
          MemImgBlitQuad(target, &entry->memImg, corners, transparent, blendImage);
        } else {
          // The right edge is computed from the same sum as the next tile's left edge and
          // truncated the same way, so neighbours in a row meet without a gap.
          const GraphicsRect rect{static_cast<int32_t>(p.x), static_cast<int32_t>(p.y),
                                  static_cast<int32_t>(p.x + w * c * k), static_cast<int32_t>(p.y + h * c * k)};
          MemImgBlitStretch(target, &entry->memImg, &rect, transparent, blendImage);
        }
      }
    }
    SetDrawAreaRect(kept.left, kept.top, kept.right, kept.bottom);
    if (onHardware && !Graphics_CameraTarget.mode2D) Graphics_DrawSetting_Begin2D();
    return 0;
  });
  return 0;
}

int DrawVertexList2D(const Vertex2D* vertices, int count, int primitiveType, int graph, int transparent) {
  Graphics_WaitWhileInactiveOutsidePump();
  GraphHandleEntry* entry = nullptr;
  bool onHardware = Graphics_IsHardwareRunning();
  if (graph != -5) {
    if (!(entry = Graphics_Image_GetGraphEntry(graph, 0)) || !entry->source) return -1;
    // A graph held by the software renderer is not the back end's to draw.
    onHardware = entry->source->format.usesTextures != 0;
    // The movie's frame is updated before the draw, so that the list shows the current picture.
    if (entry->source->movieHandle >= 0) Movie_UpdateFrame(entry->source->movieHandle, 0);
  }
  // A negative count would size the colour copy from a wrapped product.
  if (count < 0 || static_cast<uint64_t>(count) * sizeof(Vertex2D) > Memory_MaxRequest) return -1;

  const uint32_t bright = ds.brightness & 0xFFFFFF;
  // The caller's list is const, so brightness and blend strength go into a copy. It is made only
  // when one of them applies; in blend mode 0 the blend parameter is ignored.
  if (bright != 0xFFFFFF || (ds.blendMode != 0 && ds.blendParam != 255)) {
    const size_t bytes = static_cast<size_t>(count) * sizeof(Vertex2D);
    if (bytes > g_tiles.vertexColourBytes) {
      // The new buffer is obtained before the old one is let go: if that fails, the old buffer and
      // its size still match.
      MemoryBuffer grown = Memory_AllocBuffer(bytes, __FILE__, __LINE__);
      if (!grown) return -1;
      g_tiles.vertexColours = std::move(grown);
      g_tiles.vertexColourBytes = bytes;
    }
    auto* copy = reinterpret_cast<Vertex2D*>(g_tiles.vertexColours.get());
    const int32_t(&mul)[256][256] = MemImgMulTable;
    const int alphaRow = ds.blendMode == 0 ? 255 : ds.blendParam;
    for (int i = 0; i < count; ++i) {
      copy[i] = vertices[i];
      copy[i].r = static_cast<uint8_t>(mul[bright >> 16 & 0xFF][vertices[i].r]);
      copy[i].g = static_cast<uint8_t>(mul[bright >> 8 & 0xFF][vertices[i].g]);
      copy[i].b = static_cast<uint8_t>(mul[bright & 0xFF][vertices[i].b]);
      copy[i].a = static_cast<uint8_t>(mul[alphaRow][vertices[i].a]);
    }
    vertices = copy;
  }
  if (Graphics_IsHardwareRunning() && !Graphics_CameraTarget.mode2D) Graphics_DrawSetting_Begin2D();
  // The current draw area serves as the bounds; the vertices themselves are not measured.
  return Graphics_DrawBracketed(ds.drawArea, onHardware, [&] {
    // The software renderer draws no vertex lists.
    return onHardware ? Graphics_Hardware_DrawVertexList2D_Platform(vertices, count, primitiveType, entry,
                                                                    transparent, 0, 0, 0, 0)
                      : 0;
  });
}

// Clearing the size with the buffer makes a later draw allocate again.
void Graphics_FreeVertexListBuffer() {
  g_tiles.vertexColours.reset();
  g_tiles.vertexColourBytes = 0;
}

int DrawTexturedQuadList(const TexturedQuadList* list) {
  if (!ds.graphicsInitialised) return -1;
  GraphDrawTarget t;
  const int ready = Graphics_Draw_Prepare(list->graph, &t);
  // A result of 0 or below ends the draw and is returned as it came.
  if (ready <= 0) return ready;
  const bool onHardware = t.graph->source->format.usesTextures != 0;
  const auto bounds = [list] {
    // A negative count is treated as 0. Without vertices the start values remain, which leaves the
    // left edge beyond the right one.
    int minX = 0x0FFFFFFF, minY = 0x0FFFFFFF, maxX = 0, maxY = 0;
    for (int i = 0; i < 4 * std::max(list->count, 0); ++i) {
      const int x = static_cast<int>(list->vertices[i].x), y = static_cast<int>(list->vertices[i].y);
      minX = std::min(minX, x);
      minY = std::min(minY, y);
      maxX = std::max(maxX, x);
      maxY = std::max(maxY, y);
    }
    // One pixel is added on each side because the coordinates were truncated: a vertex at x = 10.7
    // counts as 10, and the right edge becomes 11.
    return GraphicsRect{minX - 1, minY - 1, maxX + 1, maxY + 1};
  };
  return Graphics_DrawBracketed(
      bounds, onHardware,
      [&] { return onHardware ? Graphics_Hardware_DrawTexturedQuadList_Platform(list, t.graph, t.blend) : 0; },
      GraphicsBoundsClamp::None);
}

int DrawBaseImageAt(int x, int y, const BASEIMAGE* image) {
  const int graph = Graphics_Image_CreateGraphFromBaseImage(image, nullptr, 1, 0);
  if (graph < 0) return 0;
  // Either way of describing alpha in the pixel format, by width or by mask, turns on the
  // transparent draw.
  const int alpha = image->Format.AlphaWidth != 0 || image->Format.AlphaMask != 0;
  DrawGraphAt(x, y, graph, alpha);
  Handle_Delete(graph);
  return 0;
}

int DrawGraphThroughBlendGraph(int x, int y, int graph, int transparent, int blendGraph, int borderParam,
                               int borderRange) {
  const int keptGraph = ds.blendGraph, keptParam = ds.blendGraphBorderParam, keptRange = ds.blendGraphBorderRange;
  SetBlendGraphImage(blendGraph, 1, borderParam, borderRange);
  DrawGraphAt(x, y, graph, transparent);
  SetBlendGraphImage(keptGraph, 1, keptParam, keptRange);
  return 0;
}

int LoadBlendImageGraph(const char* fileName) {
  const int kept = Graphics_Image_CreateSettings.blendImage;
  // The setting is switched on just around this call and then put back, so that later loads are
  // not affected.
  Graphics_Image_CreateSettings.blendImage = 1;
  const int graph = LoadImageToGraph(fileName, 0);
  Graphics_Image_CreateSettings.blendImage = kept;
  return graph;
}

// The parameters are read only for an existing blend graph with kind 0 or 1, so other calls may
// pass anything there. An invalid handle returns before any state changes.
int Graphics_DrawSetting_SetBlendGraphParam(int blendGraph, int kind, const int* parameters) {
  GraphHandleEntry* entry = nullptr;
  if (blendGraph > 0) {
    if (!(entry = Graphics_Image_GetGraphEntry(blendGraph, 0))) return -1;
    ds.blendGraph = blendGraph;
  } else {
    ds.blendGraph = -1;
  }
  Graphics_WaitWhileInactiveOutsidePump();
  int clamped[2] = {0, 0};
  if (entry && kind == 0) {
    clamped[0] = Clamp255(parameters[0]);
  } else if (entry && kind == 1) {
    // Only kind 1 stores its values in the draw state, from where DrawGraphThroughBlendGraph saves
    // them. They are held to 0 to 255, so 300 becomes 255.
    clamped[0] = ds.blendGraphBorderParam = Clamp255(parameters[0]);
    clamped[1] = ds.blendGraphBorderRange = Clamp255(parameters[1]);
    if (!Graphics_IsHardwareRunning()) MemImgSetBlendGraphRamp(clamped[0], clamped[1]);
  }
  // A null entry switches the blend graph off in either renderer.
  if (Graphics_IsHardwareRunning()) Graphics_Hardware_SetBlendGraph_Platform(entry, kind, clamped);
  else ds.softwareBlendGraph = entry ? &entry->source->memImg : nullptr;
  return 0;
}

int SetBlendGraphImage(int blendGraph, int kind, int parameter1, int parameter2) {
  if (kind > 2) return -1;
  const int parameters[2] = {parameter1, parameter2};
  return Graphics_DrawSetting_SetBlendGraphParam(blendGraph, kind, parameters);
}

int SetBlendGraphWipe(int blendGraph, int borderParam, int borderRange) {
  return SetBlendGraphImage(blendGraph, 1, borderParam, borderRange);
}
