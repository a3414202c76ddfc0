#pragma once
// The lights of a lit test draw, set through the core's light records.
#include <gtest/gtest.h>

#include <vector>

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

}  // namespace light_support
