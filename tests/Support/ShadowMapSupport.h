#pragma once
// Shadow maps made as the model drawing makes them, for the back ends' tests.
#include <gtest/gtest.h>

#include <vector>

#include "Core/Handle.h"
#include "Graphics/Camera.h"
#include "Graphics/GraphicsDeviceHandles.h"
#include "Graphics/GraphicsDispatch.h"
#include "Graphics/GraphicsLight.h"
#include "Graphics/Math3D.h"
#include "Model/ModelRecords.h"
#include "Support/ModelBuilder.h"

namespace shadow_map_support {

// A new shadow map's entry, its handle in `handle`; null when none is made.
inline ShadowMapHandleEntry* NewShadowMap(int* handle) {
  *handle = Handle_Create(HandleType_ShadowMap, 0, -1);
  return Graphics_ShadowMap_GetEntry(*handle, 0);
}
// The size and depth format the back end makes the textures by.
inline void SetShadowMapFormat(ShadowMapHandleEntry* entry, int width, int height, int bits, int isFloat = 0) {
  entry->width = width;
  entry->height = height;
  entry->bits = bits;
  entry->floatFormat = isFloat;
}

// The map set up for drawing into over x, y -40..40 and z -50..50.
inline void SetDrawnArea(ShadowMapHandleEntry* entry) {
  for (int i = 0; i < 8; ++i)
    entry->corners[i] = {(i & 1) ? 40.0f : -40.0f, (i & 2) ? 40.0f : -40.0f, (i & 4) ? 50.0f : -50.0f};
  entry->setUpForDrawing = 1;
}
// A quad's vertices from -20 to 20 moved over the left half of that area
// and past its top and bottom, at z = -20: depth 0.3.
inline void MoveOverTheLeftHalf(std::vector<ModelMeshVertex>& vertices) {
  for (ModelMeshVertex& vertex : vertices) {
    vertex.position[0] = vertex.position[0] < 0 ? -45.0f : 0.0f;
    vertex.position[1] *= 2.5f;
    vertex.position[2] = -20.0f;
  }
}
// How the caster's material blends into a map that holds 1, its blend
// parameter and whether its model's colours come premultiplied by alpha;
// the depth its left half leaves there: its own, blended as usual. The
// opaque one comes last.
struct CasterLook {
  const char* name;
  int blendMode, blendParameter, premultiplied;
  float depth;
};
inline constexpr CasterLook kCasterLooks[] = {
    {"premultiplied, half opaque, unblended", GraphicsBlend_None, 128, 1, 0.3f},
    {"premultiplied, half opaque, blended by its alpha", GraphicsBlend_Alpha, 128, 1, 0.3f + 127 / 255.0f},
    {"opaque", GraphicsBlend_Alpha, 255, 0, 0.3f},
};
// The caster of `desc`'s quad: an outlined toon over the left half, in `look`;
// null when it is not made.
inline ModelHandleEntry* MakeCaster(model_test::ModelDesc desc, const CasterLook& look) {
  MoveOverTheLeftHalf(desc.meshes[0].vertices);
  model_test::MakeOutlinedToon(desc);
  desc.materials[0].blendMode = look.blendMode;
  desc.materials[0].blendParameter = look.blendParameter;
  ModelHandleEntry* caster = model_test::CreateDrawableModel(desc);
  if (caster) caster->base->premultipliedAlpha = look.premultiplied;
  return caster;
}

// The camera on the `size`-square map being drawn into, its light looking
// along +z: the target's size, draw area and camera centre, as a new draw
// screen sets them. 0, or -1 when a step fails.
inline int AimAtShadowMap(int handle, int size) {
  Graphics_CameraTarget.width = Graphics_CameraTarget.height = size;
  if (Graphics_Camera_SetDrawAreaViewport(0, 0, size, size) != 0 ||
      Graphics_Hardware_SetDrawArea_Platform(0, 0, size, size) != 0 ||
      Graphics_Camera_SetScreenCentreD(size / 2.0, size / 2.0) != 0)
    return -1;
  return SetShadowMapLightDirection(handle, {0, 0, 1});
}

// The formats by bits and float switch: the colour kind and depth index
// both back ends choose.
struct ShadowMapFormatCase {
  int bits, isFloat, kind, depthIndex;
};
inline constexpr ShadowMapFormatCase kShadowMapFormats[] = {{16, 0, 42, 0}, {16, 1, 43, 0}, {32, 0, 44, 2}};

// A 32 x 32 shadow map of 16 bits with the back end's textures, or -1.
inline int MakeShadowMap(int (*createTextures)(ShadowMapHandleEntry* entry, int fromLoaderThread)) {
  int handle;
  ShadowMapHandleEntry* entry = NewShadowMap(&handle);
  if (!entry) return -1;
  SetShadowMapFormat(entry, 32, 32, 16);
  return createTextures(entry, 0) == 0 ? handle : -1;
}

// Entries 1 to 16 in row order: a light matrix whose transposition shows.
inline Matrix4F CountingMatrix() {
  Matrix4F matrix{};
  for (int r = 0; r < 4; ++r)
    for (int c = 0; c < 4; ++c) matrix.m[r][c] = static_cast<float>(r * 4 + c + 1);
  return matrix;
}

// The slot tests' start: map a with parameters (0.25, 0.5), map b with its
// second 0.125 (and `bLight` as its light matrix where given), after the
// default light a second one that takes no shadow from slot 1, and a in slot
// 0, b in slot 1.
struct TwoSlots {
  int a = -1, b = -1, second = -1;
};
inline void FillTwoSlots(int (*createTextures)(ShadowMapHandleEntry* entry, int fromLoaderThread),
                         const Matrix4F* bLight, TwoSlots* slots) {
  slots->a = MakeShadowMap(createTextures);
  slots->b = MakeShadowMap(createTextures);
  ASSERT_GE(slots->a, 0);
  ASSERT_GE(slots->b, 0);
  ASSERT_EQ(SetShadowMapParam(slots->a, 0, 0.25f), 0);
  ASSERT_EQ(SetShadowMapParam(slots->a, 1, 0.5f), 0);
  ASSERT_EQ(SetShadowMapParam(slots->b, 1, 0.125f), 0);
  if (bLight) Graphics_ShadowMap_GetEntry(slots->b, 0)->viewProjection = *bLight;
  slots->second = CreateDirectionalLight({0.0f, -2.0f, 0.0f});
  ASSERT_GE(slots->second, 0);
  ASSERT_EQ(SetLightUseShadowMap(slots->second, 1, 0), 0);
  ASSERT_EQ(Graphics_Light_RefreshEnabled(), 0);  // as the next lit draw does
  ASSERT_EQ(SetUseShadowMap(0, slots->a), 0);
  ASSERT_EQ(SetUseShadowMap(1, slots->b), 0);
}

}  // namespace shadow_map_support
