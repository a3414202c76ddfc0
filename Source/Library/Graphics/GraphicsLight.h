#pragma once
// The lights: a table of up to 4096 lights kept outside the handle manager.
// Before a lit draw the enabled ones are sent to the hardware back end as
// device lights 0, 1, ... in type order (directional, spot, point); each
// light also says which of the three shadow maps used for drawing cast its
// shadow.
#include <cstdint>

#include "Graphics/Math3D.h"

// A light in the fixed-function order (104 bytes).
struct LightDesc {
  int32_t type;  // 1 point, 2 spot, 3 directional
  Color4F diffuse, specular, ambient;
  Vector3F position, direction;
  float range, falloff, attenuation0, attenuation1, attenuation2, theta, phi;
};

constexpr int GraphicsLightSlots = 4096;
constexpr int GraphicsListedLights = 256;
constexpr int GraphicsShadowMapSlots = 3;

struct GraphicsLight {
  int32_t check;
  int32_t handle;
  LightDesc desc;
  int32_t deviceIndex;  // the device light it was last sent as, -1 none
  int32_t enabled;
  int32_t changed;
  int32_t noShadow[GraphicsShadowMapSlots];  // 1: the shadow map of that slot casts none of its shadow
};

struct GraphicsLightState {
  GraphicsLight* slots[GraphicsLightSlots];
  int32_t count;
  int32_t slotEnd;  // the index after the highest used slot
  int32_t checkCounter;
  int32_t resendAll;
  // The enabled lights as last sent, by device index; null for one deleted since.
  GraphicsLight* enabled[GraphicsListedLights];
  int32_t enabledCount;
  int32_t defaultLight;  // -1 none
};
extern GraphicsLightState Graphics_LightState;

// A new enabled light with the defaults, or -1 when the table is full or
// its memory cannot be had.
int Graphics_Light_CreateHandle();
// Null for anything but a live light handle.
GraphicsLight* Graphics_Light_Get(int handle);
// Sends the lighting switch, and the enabled lights when the set changed,
// then the shadow-map parameters that depend on them.
int Graphics_Light_RefreshEnabled();
// The draw-setting reset's light: a directional light along (1, -1, 1),
// replacing the one an earlier reset made.
int Graphics_Light_CreateDefault();
// Every light, the default one included, deleted.
void Graphics_Light_Terminate();

int CreateDirectionalLight(Vector3F direction);
int DeleteLight(int handle);
// Every light but the default one.
int DeleteAllLights();
// Whether the light's shadow is taken from the shadow map of slot 0-2.
int SetLightUseShadowMap(int handle, int slot, int use);
