#pragma once
// The lights and fog of the tests' lit draws, set through the core.
#include <gtest/gtest.h>

#include <vector>

#include "Graphics/GraphicsDispatch.h"
#include "Graphics/GraphicsDrawState.h"
#include "Graphics/GraphicsLight.h"

namespace light_support {

// Exactly `lights` enabled (the default light off), sent again at the next
// lit draw; their handles.
inline std::vector<int> UseLights(const std::vector<LightDesc>& lights) {
  DeleteAllLights();
  if (GraphicsLight* light = Graphics_Light_Get(Graphics_LightState.defaultLight)) light->enabled = 0;
  std::vector<int> handles;
  for (const LightDesc& desc : lights) {
    handles.push_back(Graphics_Light_CreateHandle());
    GraphicsLight* light = Graphics_Light_Get(handles.back());
    EXPECT_NE(light, nullptr);
    if (light) light->desc = desc;
  }
  Graphics_DrawState.lightsChanged = 1;
  Graphics_LightState.resendAll = 1;
  return handles;
}

// A light of the type, white in its specular colour, a little ambient, no
// attenuation but the constant one, in range for the tests' scenes.
inline LightDesc Light(int type, Vector3F position, Vector3F direction, Color4F diffuse) {
  LightDesc light{};
  light.type = type;
  light.position = position;
  light.direction = direction;
  light.diffuse = diffuse;
  light.ambient = {0.1f, 0.05f, 0, 0};
  light.specular = {1, 1, 1, 1};
  light.range = 2000;
  light.falloff = 1;
  light.attenuation0 = 1;
  light.theta = 0.4f;
  light.phi = 0.8f;
  return light;
}

// Linear fog from 60 to 150 towards a dark blue.
inline void UseLinearFog() {
  SetFogEnable(1);
  Graphics_DrawState.fogMode = 3;
  Graphics_Hardware_SetFogMode_Platform(3);
  Graphics_Hardware_SetFogColor_Platform(0x2060A0);
  Graphics_Hardware_SetFogStartEnd_Platform(60, 150);
}

}  // namespace light_support
