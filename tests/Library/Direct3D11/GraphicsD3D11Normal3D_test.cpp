// The lit 3D vertices (VERTEX3D) drawn through the built-in normal 3D
// shaders on Direct3D 11 and through the fixed-function pipeline on
// Direct3D 9: lit by one, three and six lights, in fog, unlit, and under a
// shadow map.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "Core/Handle.h"
#include "Direct3D11/GraphicsD3D11Batch.h"
#include "Direct3D11/GraphicsD3D11Device.h"
#include "Direct3D11/GraphicsD3D11DrawPrepare.h"
#include "Direct3D11/GraphicsD3D11DrawState.h"
#include "Direct3D11/GraphicsD3D11Formats.h"
#include "Direct3D11/GraphicsD3D11HandleObjects.h"
#include "Direct3D11/GraphicsD3D11Normal3DPack.h"
#include "Direct3D11/GraphicsD3D11Shader.h"
#include "Direct3D11/GraphicsD3D11StateCache.h"
#include "Direct3D11/GraphicsD3D11Texture.h"
#include "Direct3D9/GraphicsD3D9Batch.h"
#include "Direct3D9/GraphicsD3D9Texture.h"
#include "Graphics/Camera.h"
#include "Graphics/GraphicsDeviceHandles.h"
#include "Graphics/GraphicsDispatch.h"
#include "Graphics/GraphicsDrawState.h"
#include "Graphics/GraphicsLight.h"
#include "Support/D3D11LibrarySupport.h"
#include "Support/RendererSheet.h"
#include "Support/D3D11TestSupport.h"
#include "Support/LightSupport.h"
#include "Support/ShadowMapSupport.h"
#include "Graphics/GraphicsCapture.h"
#include "Graphics/GraphicsHandle.h"
#include "Graphics/GraphicsShape.h"

namespace {

constexpr int kWidth = 320, kHeight = 240;

struct Vertex3D {
  float position[3];
  float normal[3];
  uint32_t diffuse, specular;
  float u, v, u2, v2;
};
static_assert(sizeof(Vertex3D) == 48);

// A colour word in the byte order of the running back end's vertices.
uint32_t VertexColour(uint32_t argb) {
  if (Graphics_GetBackendSelector() == 1 || Graphics_D3D11_Caps.bgraVertexColor) return argb;
  return (argb & 0xFF00FF00u) | ((argb >> 16) & 0xFF) | ((argb & 0xFF) << 16);
}

// A quad facing the camera from (-40, -30) to (40, 30) at z = 0, its
// vertex colours greyish, over the texture's whole image.
std::vector<Vertex3D> Quad() {
  const float corners[4][2] = {{-40, 30}, {40, 30}, {-40, -30}, {40, -30}};
  const uint32_t colours[4] = {0xFFFFFFFF, 0xFFE0C0A0, 0xFFA0C0E0, 0xFFC0C0C0};
  std::vector<Vertex3D> quad(4);
  for (int i = 0; i < 4; ++i)
    quad[i] = {{corners[i][0], corners[i][1], 0}, {0, 0, -1}, VertexColour(colours[i]), 0, (i & 1) ? 1.0f : 0.0f,
               (i & 2) ? 1.0f : 0.0f, 0, 0};
  return quad;
}


using light_support::Light;
using light_support::UseLinearFog;
using light_support::UseLights;

// Dim directional lights from the front, that six of them stay below white.
std::vector<LightDesc> FrontLights(int count) {
  std::vector<LightDesc> lights;
  for (int i = 0; i < count; ++i)
    lights.push_back(Light(3, {0, 0, 0}, {0.1f * (i - 2), -0.05f * i, 1}, {0.12f + 0.02f * i, 0.1f, 0.15f - 0.01f * i, 1}));
  return lights;
}

int Channel(uint32_t pixel, int shift) { return static_cast<int>((pixel >> shift) & 0xFF); }

// Pixels of the quad (two pixels in from the edges of what `reference`
// draws, between columns x0 and x1) that differ by more than `tolerance` in
// a channel.
int CountDiffering(const std::vector<uint32_t>& picture, const std::vector<uint32_t>& reference, int tolerance,
                   int x0 = 0, int x1 = kWidth) {
  int left = kWidth, right = -1, top = kHeight, bottom = -1;
  for (int y = 0; y < kHeight; ++y)
    for (int x = 0; x < kWidth; ++x)
      if (reference[y * kWidth + x] != 0) {
        left = std::min(left, x), right = std::max(right, x);
        top = std::min(top, y), bottom = std::max(bottom, y);
      }
  EXPECT_GT(right - left, 40) << "the quad is drawn";
  int differing = 0;
  for (int y = top + 2; y <= bottom - 2; ++y)
    for (int x = std::max(left + 2, x0); x <= right - 2 && x < x1; ++x)
      for (int shift : {0, 8, 16})
        if (std::abs(Channel(picture[y * kWidth + x], shift) - Channel(reference[y * kWidth + x], shift)) > tolerance) {
          ++differing;
          break;
        }
  return differing;
}

// The draw's texture: a soft ramp, opaque.
int MakeTexture() {
  return d3d11_library_test::MakeGraph(16, 16, [](int x, int y) {
    return 0xFF000000u | static_cast<uint32_t>(255 - x * 4) << 16 | static_cast<uint32_t>(200 + y * 3) << 8 | 0xE0u;
  });
}

constexpr int kFlags = D3D11DrawFlag::Lighting | D3D11DrawFlag::Z3D | D3D11DrawFlag::Fog | D3D11DrawFlag::Texture;

// The quad drawn over a black screen by the running back end, read back;
// on Direct3D 11 graph -1 draws without a texture.
std::vector<uint32_t> DrawQuad(int graph, int flags, bool* drawn) {
  ClearDrawScreenWhole();
  const GraphHandleEntry* entry = Graphics_Image_GetGraphEntry(graph, 0);
  const std::vector<Vertex3D> quad = Quad();
  int result = -1;
  if (Graphics_GetBackendSelector() == 2) {
    const D3D11GraphTexture* texture = entry ? Graphics_D3D11_GraphTexture(entry->pieces[0].texture) : nullptr;
    Graphics_D3D11_DrawState_SetTexture(texture ? texture->texture : nullptr, texture ? texture->view : nullptr);
    Graphics_D3D11_PrepareDraw(flags);
    result = Graphics_D3D11_DrawUserPrimitive(5, D3D11_PRIMITIVE_TOPOLOGY_TRIANGLESTRIP, quad.data(), 4, 1);
  } else {
    Graphics_D3D9_DrawInput_SetTexture(Graphics_D3D9_TextureSet(entry->pieces[0].texture)->texture);
    // Shaded across the triangles, as Direct3D 11 always is.
    Graphics_D3D9_PrepareDraw(flags | D3D9DrawFlag::Gouraud);
    result = Graphics_D3D9_DrawUserPrimitive(7, D3DPT_TRIANGLESTRIP, quad.data(), 4);
  }
  *drawn = result == 0;
  Graphics_FlushPending();
  return d3d11_library_test::ReadDrawScreen(kWidth, kHeight);
}

void Start(int selector) {
  renderer_sheet::StartLibrary(selector);
  // Bilinear: the two pipelines' pixel centres lie half a pixel apart,
  // which moves the nearest texel's edges by a pixel.
  Graphics_DrawState.drawMode = 1;
  Graphics_Camera_LookAt({0, 0, -100}, {0, 0, 0}, {0, 1, 0});
}

struct Case {
  const char* what;
  void (*change)();
  int flags = kFlags;
};

const Case kCases[] = {
    {"one directional light", [] { UseLights({Light(3, {0, 0, 0}, {0.3f, -0.2f, 1}, {0.9f, 0.7f, 0.5f, 1})}); }},
    // Directional, spot and point (sent in that order), lit per vertex on both.
    {"three lights of every kind",
     [] {
       UseLights({Light(1, {-30, 20, -60}, {0, 0, 1}, {0.3f, 0.3f, 0.2f, 1}),
                  Light(3, {0, 0, 0}, {0.5f, 0.3f, 0.8f}, {0.3f, 0.2f, 0.4f, 1}),
                  Light(2, {10, -10, -90}, {0, 0, 1}, {0.3f, 0.4f, 0.3f, 1})});
     }},
    // Past three lights Direct3D 11 lights the pixels; directional lights
    // on a flat quad light every pixel alike either way.
    {"six lights", [] { UseLights(FrontLights(6)); }},
    {"one light in linear fog",
     [] {
       UseLights({Light(3, {0, 0, 0}, {0.3f, -0.2f, 1}, {0.9f, 0.7f, 0.5f, 1})});
       UseLinearFog();
     }},
    {"unlit", [] { UseLights({}); }, kFlags & ~D3D11DrawFlag::Lighting},
};

// Direct3D 11 draws the quad as Direct3D 9 does, within the rounding of the
// two pipelines, in every case.
TEST(D3D11Normal3D, LitQuadsDrawAsOnDirect3D9) {
  std::vector<std::vector<uint32_t>> pictures[2];
  for (int selector : {2, 1}) {
    Start(selector);
    const int graph = MakeTexture();
    ASSERT_GE(graph, 0);
    SetLightingEnable(1);
    for (const Case& c : kCases) {
      c.change();
      bool drawn = false;
      pictures[selector - 1].push_back(DrawQuad(graph, c.flags, &drawn));
      EXPECT_TRUE(drawn) << c.what << " on " << selector;
      SetFogEnable(0);
    }
    Library_Terminate();
  }
  for (size_t i = 0; i < std::size(kCases); ++i) {
    SCOPED_TRACE(kCases[i].what);
    const std::vector<uint32_t>& d3d9 = pictures[0][i];
    const std::vector<uint32_t>& d3d11 = pictures[1][i];
    ASSERT_EQ(d3d9.size(), d3d11.size());
    ASSERT_EQ(d3d11.size(), static_cast<size_t>(kWidth * kHeight));
    EXPECT_EQ(CountDiffering(d3d9, d3d11, 3), 0);
  }
}

// The shaders chosen: per vertex up to three lights, per pixel past them,
// the unlit ones without lighting; each made once and bound as the
// library's own 3D shaders.
TEST(D3D11Normal3D, TheShadersFollowTheLightsAndFog) {
  Start(2);
  const int graph = MakeTexture();
  ASSERT_GE(graph, 0);
  SetLightingEnable(1);
  const D3D11ShaderObjects& shaders = Graphics_D3D11_Shaders;
  const auto bound = [&](int group, int index) {
    return shaders.normal3D[Graphics_D3D11_Normal3DGroupStart(group) + index];
  };
  const D3D11DeviceStateCache& cache = Graphics_D3D11_StateCache;
  bool drawn = false;
  UseLights(FrontLights(2));
  DrawQuad(graph, kFlags, &drawn);
  ASSERT_TRUE(drawn);
  // Two directional lights: combination (3, 3, 0), simplified (2, 2, 0);
  // the blend kind and alpha test last.
  const D3D11ShaderCodeTables& t = Graphics_D3D11_ShaderCode;
  const int kindAndTest =
      Graphics_D3D11_BlendModeTable[Graphics_D3D11_DrawSetting_BlendRow(true, false)].shaderKind * 2 +
      cache.generalAlphaTest;
  EXPECT_EQ(cache.vertexShader, bound(Normal3DShader_PerVertexVertex, t.threeLight[3 * 16 + 3 * 4]));
  EXPECT_EQ(cache.pixelShader,
            bound(Normal3DShader_PerVertexPixel, t.simplifiedThreeLight[2 * 9 + 2 * 3] * 14 + kindAndTest));
  EXPECT_NE(cache.pixelShader, nullptr);
  EXPECT_EQ(cache.vertexShaderLibrary, 0);
  EXPECT_EQ(cache.pixelShaderLibrary, 0);
  UseLights(FrontLights(4));
  UseLinearFog();
  DrawQuad(graph, kFlags, &drawn);
  ASSERT_TRUE(drawn);
  EXPECT_EQ(cache.vertexShader, bound(Normal3DShader_PerPixelVertex, 3));
  // Four directional lights: (3, 3, 3, 3, 0, 0).
  EXPECT_EQ(cache.pixelShader,
            bound(Normal3DShader_PerPixelPixel, t.sixLight[(((3 * 4 + 3) * 4 + 3) * 4 + 3) * 16] * 14 + kindAndTest));
  SetFogEnable(0);
  DrawQuad(graph, kFlags & ~D3D11DrawFlag::Lighting, &drawn);
  ASSERT_TRUE(drawn);
  EXPECT_EQ(cache.vertexShader, bound(Normal3DShader_UnlitVertex, 0));
  EXPECT_EQ(cache.pixelShader, bound(Normal3DShader_UnlitPixel, kindAndTest));
  // A 2D draw after it takes its own shaders again.
  DrawRectangleShape(0, 0, 4, 4, 0xFFFFFF, 1);
  Graphics_FlushPending();
  EXPECT_EQ(cache.vertexShaderLibrary, 1);
  EXPECT_EQ(cache.pixelShaderLibrary, 1);
  Library_Terminate();
}

// Without a texture the quad draws as with a white one, whatever texture
// the draw before it left bound, lit or not.
TEST(D3D11Normal3D, WithoutATextureTheQuadDrawsAsWithAWhiteOne) {
  Start(2);
  const int ramp = MakeTexture();
  const int white = d3d11_library_test::MakeGraph(16, 16, [](int, int) { return 0xFFFFFFFFu; });
  ASSERT_GE(ramp, 0);
  ASSERT_GE(white, 0);
  SetLightingEnable(1);
  UseLights({Light(3, {0, 0, 0}, {0.3f, -0.2f, 1}, {0.9f, 0.7f, 0.5f, 1})});
  for (int flags : {kFlags, kFlags & ~D3D11DrawFlag::Lighting}) {
    bool drawn = false;
    const std::vector<uint32_t> expected = DrawQuad(white, flags, &drawn);
    ASSERT_TRUE(drawn);
    DrawQuad(ramp, flags, &drawn);
    const std::vector<uint32_t> picture = DrawQuad(-1, flags & ~D3D11DrawFlag::Texture, &drawn);
    ASSERT_TRUE(drawn);
    EXPECT_EQ(CountDiffering(picture, expected, 0), 0) << flags;
  }
  Library_Terminate();
}

// Under a shadow map that holds depth 0 over its left half and 1 over its
// right, the quad (at depth 0.5 in the map) loses the direct share of the
// light that takes the map on the left only: the right half is drawn as
// without the map, the left as without that light. A second light takes
// no shadow from the map.
TEST(D3D11Normal3D, AShadowMapDarkensTheLitQuad) {
  Start(2);
  const int graph = MakeTexture();
  ASSERT_GE(graph, 0);
  SetLightingEnable(1);
  LightDesc shadowed = Light(3, {0, 0, 0}, {0.3f, -0.2f, 1}, {0.6f, 0.5f, 0.3f, 1});
  const LightDesc other = Light(3, {0, 0, 0}, {-0.2f, 0.1f, 1}, {0.2f, 0.3f, 0.3f, 1});
  bool drawn = false;
  UseLights({shadowed, other});
  const std::vector<uint32_t> lit = DrawQuad(graph, kFlags, &drawn);
  ASSERT_TRUE(drawn);
  shadowed.diffuse = {0, 0, 0, 0};
  UseLights({shadowed, other});
  const std::vector<uint32_t> dark = DrawQuad(graph, kFlags, &drawn);
  ASSERT_TRUE(drawn);
  ASSERT_GT(CountDiffering(lit, dark, 8), 1000);

  constexpr int kSize = 32;
  const int map = Handle_Create(HandleType_ShadowMap, 0, -1);
  ShadowMapHandleEntry* entry = Graphics_ShadowMap_GetEntry(map, 0);
  ASSERT_NE(entry, nullptr);
  entry->width = entry->height = kSize;
  entry->bits = 32;
  // x and y over -40..40 of the map, z -50..50 to depth 0..1.
  entry->viewProjection = {{{1 / 40.0f, 0, 0, 0}, {0, 1 / 40.0f, 0, 0}, {0, 0, 0.01f, 0}, {0, 0, 0.5f, 1}}};
  ASSERT_EQ(Graphics_D3D11_CreateShadowMapTextures(entry, 0), 0);
  std::vector<float> depths(kSize * kSize);
  for (int i = 0; i < kSize * kSize; ++i) depths[i] = i % kSize < kSize / 2 ? 0.0f : 1.0f;
  const D3D11_BOX box = {0, 0, 0, kSize, kSize, 1};
  ID3D11DeviceContext_UpdateSubresource(Graphics_D3D11_ShadowMapObjects(entry)->texture, 0, &box, depths.data(),
                                        kSize * 4, kSize * kSize * 4);
  ASSERT_EQ(SetUseShadowMap(0, map), 0);
  shadowed.diffuse = {0.6f, 0.5f, 0.3f, 1};
  const std::vector<int> lights = UseLights({shadowed, other});
  ASSERT_EQ(SetLightUseShadowMap(lights[1], 0, 0), 0);
  const std::vector<uint32_t> picture = DrawQuad(graph, kFlags, &drawn);
  ASSERT_TRUE(drawn);
  // The map's middle falls on the screen's middle column.
  EXPECT_EQ(CountDiffering(picture, dark, 2, 0, kWidth / 2 - 3), 0);
  EXPECT_EQ(CountDiffering(picture, lit, 2, kWidth / 2 + 3, kWidth), 0);
  SetUseShadowMap(0, -1);
  Library_Terminate();
}

// Drawn into a shadow map, seen from its light along +z over x, y -40..40
// and z -50..50, the quad (x -40..40, y -30..30 at z = 0) leaves depth 0.5
// where it covers the map, through the shadow-map shaders, lit or not.
TEST(D3D11Normal3D, DrawnIntoAShadowMapTheQuadLeavesItsDepth) {
  Start(2);
  const int graph = MakeTexture();
  ASSERT_GE(graph, 0);
  SetLightingEnable(1);
  UseLights(FrontLights(4));
  int map = -1;
  ShadowMapHandleEntry* entry = shadow_map_support::NewShadowMap(&map);
  ASSERT_NE(entry, nullptr);
  constexpr int kSize = 32;
  shadow_map_support::SetShadowMapFormat(entry, kSize, kSize, 32);
  ASSERT_EQ(Graphics_D3D11_CreateShadowMapTextures(entry, 0), 0);
  shadow_map_support::SetDrawnArea(entry);
  const D3D11ShadowMapObjects& objects = *Graphics_D3D11_ShadowMapObjects(entry);
  Graphics_DrawState.renderTargets[0] = map;
  ASSERT_EQ(Graphics_D3D11_SetDrawScreen(map, 0, 0, nullptr, nullptr, entry, nullptr), 0);
  const float one[4] = {1, 1, 1, 1};
  ID3D11DeviceContext_ClearRenderTargetView(objects.target, one);
  ID3D11DeviceContext_ClearDepthStencilView(objects.depthView, D3D11_CLEAR_DEPTH, 1.0f, 0);
  ASSERT_EQ(shadow_map_support::AimAtShadowMap(map, kSize), 0);
  const GraphHandleEntry* image = Graphics_Image_GetGraphEntry(graph, 0);
  const D3D11GraphTexture* texture = Graphics_D3D11_GraphTexture(image->pieces[0].texture);
  Graphics_D3D11_DrawState_SetTexture(texture->texture, texture->view);
  Graphics_D3D11_PrepareDraw(kFlags);
  const std::vector<Vertex3D> quad = Quad();
  ASSERT_EQ(Graphics_D3D11_DrawUserPrimitive(5, D3D11_PRIMITIVE_TOPOLOGY_TRIANGLESTRIP, quad.data(), 4, 1), 0);
  const D3D11DeviceStateCache& cache = Graphics_D3D11_StateCache;
  EXPECT_EQ(cache.vertexShader,
            Graphics_D3D11_Shaders.normal3D[Graphics_D3D11_Normal3DGroupStart(Normal3DShader_ShadowMapVertex)]);
  const std::vector<uint8_t> bytes = d3d11_test::ReadTexture(objects.texture, 4);
  ASSERT_EQ(bytes.size(), static_cast<size_t>(kSize * kSize * 4));
  std::vector<float> depths(kSize * kSize);
  std::memcpy(depths.data(), bytes.data(), bytes.size());
  // The centres of rows 4-27 lie within y -30..30.
  for (int y = 0; y < kSize; ++y)
    for (int x = 0; x < kSize; ++x)
      ASSERT_NEAR(depths[y * kSize + x], y >= 4 && y <= 27 ? 0.5f : 1.0f, 1e-5) << x << "," << y;
  Library_Terminate();
}

}  // namespace
