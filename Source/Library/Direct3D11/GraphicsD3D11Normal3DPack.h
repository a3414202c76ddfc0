#pragma once
// The layout of the Direct3D 11 normal 3D shader pack, shared by the back
// end and the build's shader tool. Digits: X whether the draw reads shadow
// maps, F the fog mode, K the blend table's shader kind, G the general
// alpha test; the light combinations are numbered as the model pack's.
#include "Direct3D11/ModelD3D11Pack.h"

// The pack's groups, in pack order.
enum Normal3DShaderGroup : int {
  Normal3DShader_PerPixelVertex,   // 8: [X 2][F 4]
  Normal3DShader_PerPixelPixel,    // 2352: [X 2][six lights 84][K 7][G 2]
  Normal3DShader_ShadowMapVertex,  // 2: the first is drawn with
  Normal3DShader_UnlitVertex,      // 4: [F 4]
  Normal3DShader_PerVertexVertex,  // 160: [X 2 x F 4][three lights 20]
  Normal3DShader_ShadowMapPixel,   // 2: [G 2]
  Normal3DShader_UnlitPixel,       // 14: [K 7][G 2]
  Normal3DShader_PerVertexPixel,   // 280: [X 2][simplified three lights 10][K 7][G 2]
  Normal3DShader_GroupCount
};
inline constexpr int Graphics_D3D11_Normal3DGroupSizes[Normal3DShader_GroupCount] = {8, 2352, 2, 4, 160, 2, 14, 280};
constexpr int Graphics_D3D11_Normal3DGroupStart(int group) {
  int start = 0;
  for (int g = 0; g < group; ++g) start += Graphics_D3D11_Normal3DGroupSizes[g];
  return start;
}
constexpr bool Graphics_D3D11_Normal3DGroupIsVertex(int group) {
  return group == Normal3DShader_PerPixelVertex || group == Normal3DShader_ShadowMapVertex ||
         group == Normal3DShader_UnlitVertex || group == Normal3DShader_PerVertexVertex;
}
