#pragma once
// Shadow maps made as the model drawing makes them, for the back ends' tests.
#include "Core/Handle.h"
#include "Graphics/GraphicsDeviceHandles.h"

namespace shadow_map_support {

// A 32 x 32 shadow map of 16 bits with the back end's textures, or -1.
inline int MakeShadowMap(int (*createTextures)(ShadowMapHandleEntry* entry, int fromLoaderThread)) {
  const int handle = Handle_Create(HandleType_ShadowMap, 0, -1);
  ShadowMapHandleEntry* entry = Graphics_ShadowMap_GetEntry(handle, 0);
  if (!entry) return -1;
  entry->width = entry->height = 32;
  entry->bits = 16;
  return createTextures(entry, 0) == 0 ? handle : -1;
}

}  // namespace shadow_map_support
