/*
 * Keeps a fixed table of lights addressed by handle and passes them on to the hardware layer.
 * Creating, deleting or altering a light only marks the state as changed;
 * Graphics_Light_RefreshEnabled later packs the enabled lights into consecutive device indices and
 * sends those that are new, moved or altered. The default light is held apart, so deleting all
 * lights spares it until termination.
 */
#include "Graphics/GraphicsLight.h"

#include "Core/Handle.h"
#include "Core/Log.h"
#include "Core/Memory.h"
#include "Graphics/GraphicsDispatch.h"
#include "Graphics/GraphicsDrawState.h"

GraphicsLightState Graphics_LightState = {{}, 0, 0, 0, 0, {}, 0, -1};

namespace {

GraphicsLightState& ls = Graphics_LightState;

// Lights are numbered like handles, with a kind of their own.
constexpr int LightKind = 11;

// Prefers the slot past the highest one used and searches for gaps only when the end is reached:
// with slots 0 to 2 made and 1 deleted, the next light gets 3.
int FreeSlot() {
  if (ls.slotEnd < GraphicsLightSlots) return ls.slotEnd;
  for (int slot = 0; slot < GraphicsLightSlots; ++slot)
    if (!ls.slots[slot]) return slot;
  return -1;
}

// The slot must hold a light. slotEnd then falls past trailing gaps: with slots 0 and 3 in use,
// freeing 3 takes it from 4 to 1.
void FreeLight(int slot) {
  // The list as sent keeps its places until the next refresh, without the light.
  for (int i = 0; i < ls.enabledCount; ++i)
    if (ls.enabled[i] == ls.slots[slot]) ls.enabled[i] = nullptr;
  Memory_Free(ls.slots[slot]);
  ls.slots[slot] = nullptr;
  --ls.count;
  while (ls.slotEnd > 0 && !ls.slots[ls.slotEnd - 1]) --ls.slotEnd;
  Graphics_DrawState.lightsChanged = 1;
}

}  // namespace

// The type stays 0 here, and the refresh sends only types 1 to 3, so the caller must set one.
int Graphics_Light_CreateHandle() {
  const int slot = FreeSlot();
  if (slot < 0) return -1;
  GraphicsLight* light = static_cast<GraphicsLight*>(Memory_AllocZero(sizeof(GraphicsLight), __FILE__, __LINE__));
  if (!light) {
    Log_AddUTF16(L"ライト用のメモリの確保に失敗しました\n");
    return -1;
  }
  LightDesc& d = light->desc;
  d.ambient = {0.33f, 0.33f, 0.33f, 0.33f};
  d.diffuse = d.specular = {1.0f, 1.0f, 1.0f, 1.0f};
  d.range = 2000.0f;
  d.falloff = 1.0f;
  d.attenuation0 = 0.1f;
  d.theta = d.phi = 2.0f;
  light->deviceIndex = -1;
  // The check number goes into the handle, so an old handle no longer matches once its slot is
  // reused.
  light->check = ls.checkCounter;
  ls.checkCounter = ls.checkCounter + 1 >= Handle_CheckLimit ? 0 : ls.checkCounter + 1;
  light->handle = slot | (light->check << Handle_CheckShift) | (LightKind << Handle_TypeShift);
  ls.slots[slot] = light;
  if (slot >= ls.slotEnd) ls.slotEnd = slot + 1;
  ++ls.count;
  light->enabled = light->changed = 1;
  Graphics_DrawState.lightsChanged = 1;
  return light->handle;
}

// Compares the whole handle, not just the slot. Negative values give null, so a failed creation
// can be passed straight in.
GraphicsLight* Graphics_Light_Get(int handle) {
  if (handle < 0 || ((handle & Handle_TypeMask) >> Handle_TypeShift) != LightKind) return nullptr;
  const int slot = handle & Handle_IndexMask;
  if (slot >= GraphicsLightSlots || !ls.slots[slot] || ls.slots[slot]->handle != handle) return nullptr;
  return ls.slots[slot];
}

int CreateDirectionalLight(Vector3F direction) {
  // A direction without length has no way to point.
  const float length = Math_VectorLength(direction);
  if (length <= 0.0f) return -1;
  const int handle = Graphics_Light_CreateHandle();
  GraphicsLight* light = Graphics_Light_Get(handle);
  if (!light) return -1;
  light->desc.type = 3;
  // Scaled to length 1: (3, 0, 4) becomes (0.6, 0, 0.8).
  light->desc.direction = {direction.x / length, direction.y / length, direction.z / length};
  return handle;
}

int DeleteLight(int handle) {
  if (!Graphics_Light_Get(handle)) return -1;
  FreeLight(handle & Handle_IndexMask);
  return 0;
}

int DeleteAllLights() {
  for (int slot = ls.slotEnd - 1; slot >= 0; --slot)
    if (ls.slots[slot] && ls.slots[slot]->handle != ls.defaultLight) FreeLight(slot);
  return 0;
}

int Graphics_Light_CreateDefault() {
  if (Graphics_Light_Get(ls.defaultLight)) DeleteLight(ls.defaultLight);
  ls.defaultLight = CreateDirectionalLight({1.0f, -1.0f, 1.0f});
  return ls.defaultLight < 0 ? -1 : 0;
}

void Graphics_Light_Terminate() {
  DeleteAllLights();
  if (Graphics_Light_Get(ls.defaultLight)) DeleteLight(ls.defaultLight);
  ls.defaultLight = -1;
  ls.enabledCount = 0;
}

int SetLightUseShadowMap(int handle, int slot, int use) {
  GraphicsLight* light = Graphics_Light_Get(handle);
  if (!light || slot < 0 || slot >= GraphicsShadowMapSlots) return -1;
  // Stored inverted, so a zeroed new light uses every shadow map.
  const int32_t noShadow = use ? 0 : 1;
  if (light->noShadow[slot] == noShadow) return 0;
  light->noShadow[slot] = noShadow;
  light->changed = 1;
  Graphics_DrawState.lightsChanged = 1;
  return 0;
}

int Graphics_Light_RefreshEnabled() {
  GraphicsDrawState& ds = Graphics_DrawState;
  Graphics_Hardware_SetLighting_Platform(ds.lightingOff ? 0 : 1);
  if (!ds.lightsChanged && !ls.resendAll) return 0;
  int count = 0;
  // Type 3 is placed first, then 2, then 1, so when the list is full the later types lose out.
  for (int type : {3, 2, 1}) {
    for (int slot = 0; slot < ls.slotEnd; ++slot) {
      GraphicsLight* light = ls.slots[slot];
      if (!light || light->desc.type != type) continue;
      if (!light->enabled || count >= GraphicsListedLights) {
        // With -1 the light differs from any index it gets later, which forces a resend even
        // though `changed` is cleared.
        light->deviceIndex = -1;
        light->changed = 0;
        continue;
      }
      // If the first of three lights goes, the others move to indices 0 and 1 and are sent again.
      if (light->deviceIndex != count || light->changed || ls.resendAll) {
        Graphics_Hardware_SetLight_Platform(count, &light->desc);
        Graphics_Hardware_SetLightEnable_Platform(count, 1);
      }
      light->deviceIndex = count;
      light->changed = 0;
      ls.enabled[count++] = light;
    }
  }
  // Switches off the indices left over from the longer previous list, so the old enabledCount must
  // still be in place.
  for (int index = count; index < ls.enabledCount; ++index) Graphics_Hardware_SetLightEnable_Platform(index, 0);
  ls.enabledCount = count;
  ds.lightsChanged = 0;
  ls.resendAll = 0;
  Graphics_Hardware_ShadowMap_RefreshParams_Platform();
  return 0;
}
