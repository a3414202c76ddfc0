/*
 * Draws untextured 2D shapes by appending vertices to the shared batch. Each shape first goes
 * through Begin, which clears the texture, renews the draw state if it is out of date and works
 * out the vertex colour; Emit then copies the points into the batch. Clearing the draw screen
 * flushes that batch, then either clears the target view or draws a box in the background colour
 * under a temporary draw state.
 */
#include "Windows/GraphicsD3D11Shape.h"

#include <d3d11.h>

#include <algorithm>
#include <cstring>
#include <utility>

#include "Graphics/GraphicsDrawState.h"
#include "Graphics/GraphicsRect.h"
#include "Image/BaseImage.h"
#include "Windows/GraphicsD3D11Batch.h"
#include "Windows/GraphicsD3D11Device.h"
#include "Windows/GraphicsD3D11Formats.h"
#include "Windows/GraphicsD3D11StateCache.h"
#include "Windows/GraphicsD3D11StretchBlt.h"
#include "Windows/GraphicsD3D11Wrappers.h"

namespace {

struct ShapeVertex {
  float x, y, z, rhw;
  uint32_t color;
};
static_assert(sizeof(ShapeVertex) == 20, "the untextured 2D vertex");

constexpr int kShapeFlags = 0x20;

// The shapes' common start: no texture, the draw preparation, the colour.
bool Begin(uint32_t screenColor, uint32_t* color) {
  if (!Graphics_D3D11_Objects.context) return false;
  Graphics_D3D11_DrawState_SetTexture(nullptr, nullptr);
  // Preparation is skipped only while neither change flag is set and the last draw used the same
  // flags, so a run of shapes pays for it once.
  if (Graphics_DrawState.stateChanged || Graphics_D3D11_StateCache.stateChanged ||
      Graphics_D3D11_DrawSettings.lastDrawFlags != kShapeFlags)
    Graphics_D3D11_PrepareDraw(kShapeFlags);
  *color = Graphics_D3D11_ShapeColor(screenColor);
  return true;
}

// Writes the points as batch vertices of `topology`.
void Emit(D3D11_PRIMITIVE_TOPOLOGY topology, const float (*points)[2], int count, uint32_t color) {
  uint8_t* at = Graphics_D3D11_Batch_Append(count, topology, 0);
  // Without room in the batch the shape is dropped silently: the callers still return 0.
  if (!at) return;
  const float z = Graphics_DrawState.drawZ;
  for (int i = 0; i < count; ++i) {
    const ShapeVertex v = {points[i][0], points[i][1], z, 1.0f, color};
    std::memcpy(at + i * sizeof v, &v, sizeof v);
  }
}

// A quad as two triangles: top-left, top-right, bottom-left, bottom-right,
// bottom-left, top-right.
void EmitBar(float left, float top, float right, float bottom, uint32_t color) {
  // Both triangles run the same way round, so culling treats the two halves alike.
  const float points[6][2] = {{left, top},     {right, top},    {left, bottom},
                              {right, bottom}, {left, bottom}, {right, top}};
  Emit(D3D11_PRIMITIVE_TOPOLOGY_TRIANGLELIST, points, 6, color);
}

}  // namespace

// Scales the screen colour by the current vertex colour word, byte by byte, and keeps the word's
// top byte. Red goes to the high byte with bgraVertexColor and to the low byte without it.
// Division truncates: word 0x80FF8040 with r 255, g 100, b 255 in BGRA order gives 128 * 100 / 255
// = 50 in the middle, so 0x80FF3240.
uint32_t Graphics_D3D11_ShapeColor(uint32_t screenColor) {
  int r = 0, g = 0, b = 0;
  SplitScreenColorCode(screenColor, &r, &g, &b);
  const uint32_t word = Graphics_D3D11_GetVertexColorWord();
  const uint32_t c0 = word & 0xFF, c1 = (word >> 8) & 0xFF, c2 = (word >> 16) & 0xFF;
  const bool bgra = Graphics_D3D11_Caps.bgraVertexColor != 0;
  const uint32_t high = c2 * static_cast<uint32_t>(bgra ? r : b) / 255;
  const uint32_t middle = c1 * static_cast<uint32_t>(g) / 255;
  const uint32_t low = c0 * static_cast<uint32_t>(bgra ? b : r) / 255;
  return (word & 0xFF000000u) | high << 16 | middle << 8 | low;
}

int Graphics_D3D11_DrawFilledBoxShape(int x1, int y1, int x2, int y2, uint32_t screenColor) {
  uint32_t color;
  if (!Begin(screenColor, &color)) return -1;
  // The corners may come in either order: (20, 5) and (10, 15) become 10, 5, 20, 15. Right and
  // bottom are exclusive, so columns 10 to 19 are filled.
  GraphicsRect box = {std::min(x1, x2), std::min(y1, y2), std::max(x1, x2), std::max(y1, y2)};
  Graphics_ClipRect(&box, &Graphics_DrawState.drawArea);
  // Nothing left after clipping counts as success.
  if (box.right <= box.left || box.bottom <= box.top) return 0;
  EmitBar(static_cast<float>(box.left), static_cast<float>(box.top), static_cast<float>(box.right),
          static_cast<float>(box.bottom), color);
  return 0;
}

// Pixel centres, nudged along the line so that its first pixel is drawn
// and its last is not.
int Graphics_D3D11_DrawLineShape(int x1, int y1, int x2, int y2, uint32_t screenColor) {
  if (!Graphics_D3D11_Objects.context) return -1;
  if (x1 == x2 && y1 == y2) return 0;
  uint32_t color;
  if (!Begin(screenColor, &color)) return -1;
  float points[2][2] = {{x1 + 0.5f, y1 + 0.5f}, {x2 + 0.5f, y2 + 0.5f}};
  if (x1 == x2) {
    // The shift goes back towards the start and moves both ends, so the length stays: y 10 to 20
    // becomes 10.4 to 20.4, and 20 to 10 becomes 20.6 to 10.6. Slanted lines keep the plain
    // centres.
    const float shift = y1 < y2 ? -0.1f : 0.1f;
    points[0][1] += shift;
    points[1][1] += shift;
  } else if (y1 == y2) {
    const float shift = x1 < x2 ? -0.1f : 0.1f;
    points[0][0] += shift;
    points[1][0] += shift;
  }
  Emit(D3D11_PRIMITIVE_TOPOLOGY_LINELIST, points, 2, color);
  return 0;
}

// Four bars that do not overlap, so a blended outline blends each pixel once.
int Graphics_D3D11_DrawLineBoxShape(int x1, int y1, int x2, int y2, uint32_t screenColor) {
  uint32_t color;
  if (!Begin(screenColor, &color)) return -1;
  if (x2 < x1 || y2 < y1) {
    std::swap(x1, x2);
    std::swap(y1, y2);
  }
  const auto f = [](int v) { return static_cast<float>(v); };
  // The top bar owns both upper corners, the side bars the lower ones, and the bottom bar only
  // what lies between. For (0, 0) to (10, 5) that is 10 + 4 + 4 + 8 = 26 pixels, the exact outline
  // of a 10 by 5 box.
  EmitBar(f(x1), f(y1), f(x2), f(y1 + 1), color);
  EmitBar(f(x2 - 1), f(y1 + 1), f(x2), f(y2), color);
  EmitBar(f(x1), f(y1 + 1), f(x1 + 1), f(y2), color);
  EmitBar(f(x1 + 1), f(y2 - 1), f(x2 - 1), f(y2), color);
  return 0;
}

int Graphics_D3D11_DrawTriangleShape(int x1, int y1, int x2, int y2, int x3, int y3, uint32_t screenColor,
                                     int fill) {
  uint32_t color;
  if (!Begin(screenColor, &color)) return -1;
  const float p1[2] = {static_cast<float>(x1), static_cast<float>(y1)};
  const float p2[2] = {static_cast<float>(x2), static_cast<float>(y2)};
  const float p3[2] = {static_cast<float>(x3), static_cast<float>(y3)};
  if (!fill) {
    const float lines[6][2] = {{p1[0], p1[1]}, {p2[0], p2[1]}, {p2[0], p2[1]},
                               {p3[0], p3[1]}, {p3[0], p3[1]}, {p1[0], p1[1]}};
    Emit(D3D11_PRIMITIVE_TOPOLOGY_LINELIST, lines, 6, color);
    return 0;
  }
  // Twice the signed area, widened before multiplying so that the products do not overflow 32
  // bits. Exchanging the last two points flips its sign, so mode 1 emits a positive order, mode 2
  // a negative one, and other modes the caller's. With (0, 0), (0, 10), (10, 0), c is -100 and
  // mode 1 swaps.
  const int64_t c = static_cast<int64_t>(x2 - x1) * (y3 - y1) - static_cast<int64_t>(x3 - x1) * (y2 - y1);
  const int cull = Graphics_DrawState.cullMode;
  const bool swap = (cull == 1 && c <= 0) || (cull == 2 && c >= 0);
  const float points[3][2] = {{p1[0], p1[1]},
                              {swap ? p3[0] : p2[0], swap ? p3[1] : p2[1]},
                              {swap ? p2[0] : p3[0], swap ? p2[1] : p3[1]}};
  Emit(D3D11_PRIMITIVE_TOPOLOGY_TRIANGLELIST, points, 3, color);
  return 0;
}

int Graphics_D3D11_DrawQuadShape(float x1, float y1, float x2, float y2, float x3, float y3, float x4, float y4,
                                 uint32_t screenColor, int fill) {
  uint32_t color;
  if (!Begin(screenColor, &color)) return -1;
  const float p[4][2] = {{x1, y1}, {x2, y2}, {x3, y3}, {x4, y4}};
  if (!fill) {
    for (int i = 0; i < 4; ++i) {
      // The modulo closes the outline: the last edge runs from point 4 back to point 1.
      const float line[2][2] = {{p[i][0], p[i][1]}, {p[(i + 1) % 4][0], p[(i + 1) % 4][1]}};
      Emit(D3D11_PRIMITIVE_TOPOLOGY_LINELIST, line, 2, color);
    }
    return 0;
  }
  // The corners follow the perimeter; the quad is split along the diagonal from point 2 to point
  // 4.
  const float points[6][2] = {{x1, y1}, {x2, y2}, {x4, y4}, {x3, y3}, {x4, y4}, {x2, y2}};
  Emit(D3D11_PRIMITIVE_TOPOLOGY_TRIANGLELIST, points, 6, color);
  return 0;
}

int Graphics_D3D11_ClearDrawScreen(const GraphicsRect* rect) {
  if (!Graphics_D3D11_Objects.context) return -1;
  // Shapes still waiting in the batch must reach the target first, or they would appear on top of
  // the cleared screen.
  Graphics_D3D11_FlushVertexBatch(-1, 0);
  const D3D11DeviceStateCache& cache = Graphics_D3D11_StateCache;
  ID3D11RenderTargetView* target = cache.targetViews[0];
  if (!target) return -1;
  const int32_t* c = Graphics_DrawState.backgroundColor;
  const float colour[4] = {c[0] / 255.0f, c[1] / 255.0f, c[2] / 255.0f, c[3] / 255.0f};
  if (!rect) {
    ID3D11DeviceContext_ClearRenderTargetView(target, colour);
    if (cache.depthView) ID3D11DeviceContext_ClearDepthStencilView(cache.depthView, D3D11_CLEAR_DEPTH, 1.0f, 0);
    return 0;
  }
  // A part: a box of the background colour, unblended.
  GraphicsDrawState& core = Graphics_DrawState;
  const GraphicsDrawState saved = core;
  core.blendMode = 0;
  core.brightness = 0xFFFFFF;
  // The box is clipped to the draw area, so that is widened to the whole target; the caller's area
  // must not limit the clear.
  core.drawArea = {0, 0, static_cast<int32_t>(cache.targetDescs[0].Width),
                   static_cast<int32_t>(cache.targetDescs[0].Height)};
  const uint32_t code = static_cast<uint32_t>(c[0]) << 16 | static_cast<uint32_t>(c[1]) << 8 | static_cast<uint32_t>(c[2]);
  const int result = Graphics_D3D11_DrawFilledBoxShape(rect->left, rect->top, rect->right, rect->bottom, code);
  // The box has to be drawn before the saved state returns, since it is only batched until now.
  Graphics_D3D11_FlushVertexBatch(-1, 0);
  core = saved;
  // Set after the copy, which also brought back the old flag; the next draw then prepares its
  // state again.
  core.stateChanged = 1;
  return result;
}
