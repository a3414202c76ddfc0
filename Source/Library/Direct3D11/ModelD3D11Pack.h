#pragma once
// The layout of the Direct3D 11 model shader pack, shared by the back end
// and the build's shader tool.
#include <initializer_list>
#include <utility>

// The model pack's groups, in pack order.
enum ModelShaderGroup : int {
  ModelShader_PassModePixelFlat,      // 1: model pass mode 1, without a normal map
  ModelShader_PassModePixelBump,      // 1: and with one
  ModelShader_PerPixelVertex,         // 48: [shadow 2][skin 3][bump 2][fog 4]
  ModelShader_PerPixelToon1Pixel,     // 192: [shadow 2][diffuse blend 2][specular blend 2][bump 2][lights 6][alpha test 2]
  ModelShader_PerPixelToon2Pixel,     // 72: [shadow 2][sphere 3][lights 6][alpha test 2]
  ModelShader_PerPixelPixel,          // 240: [shadow 2][second texture 5][bump 2][lights 6][alpha test 2]
  ModelShader_SpecialPassPixel,       // 18: kind 0 [alpha test 2], toon 1 and toon 2 from their starts below
  ModelShader_SpecialPassVertex,      // 6: [skin 3][bump 2]
  ModelShader_UnlitVertex,            // 24: [skin 3][bump 2][fog 4]
  ModelShader_SpecialOutlineVertex,   // 6: [skin 3][bump 2]
  ModelShader_OutlineVertex,          // 24: [skin 3][bump 2][fog 4]
  ModelShader_PerVertexVertex,        // 960: [shadow 2][skin 3][bump 2][fog 4][three lights 20]
  ModelShader_KindPixel,              // 24: kinds 3-8 by kind x 2 + alpha test
  ModelShader_UnlitPixel,             // 20: kind 0 [second texture 5][alpha test 2], toon 1 from 10, toon 2 from 14
  ModelShader_PerVertexToon1Pixel,    // 320
  ModelShader_PerVertexToon2Pixel,    // 120
  ModelShader_PerVertexPixel,         // 400
  ModelShader_GroupCount
};
// The special pass's pixel shaders of toon kind 1, [diffuse blend 2][alpha
// test 2], and of toon kind 2, [sphere 3] in entries of four by alpha test.
inline constexpr int MV1_D3D11_SpecialToon1Start = 2, MV1_D3D11_SpecialToon2Start = 6;
inline constexpr int MV1_D3D11_ShaderGroupSizes[ModelShader_GroupCount] = {1, 1,   48, 192, 72,  240, 18,  6, 24,
                                                                            6, 24, 960, 24,  20, 320, 120, 400};
// The first entry of a group.
constexpr int MV1_D3D11_ShaderGroupStart(int group) {
  int start = 0;
  for (int g = 0; g < group; ++g) start += MV1_D3D11_ShaderGroupSizes[g];
  return start;
}
// A mixed-radix table index: (value, dimension) digits, the last fastest.
constexpr int MV1_D3D11_ShaderIndex(std::initializer_list<std::pair<int, int>> digits) {
  int index = 0;
  for (const auto& digit : digits) index = index * digit.second + digit.first;
  return index;
}

