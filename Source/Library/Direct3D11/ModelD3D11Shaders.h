#pragma once
// The model shaders of Direct3D 11: the model pack's groups, the choice of
// a vertex and a pixel shader for a mesh's triangle list, their objects
// made on first use, and the model input layouts.
#include <d3d11.h>

#include "Direct3D11/GraphicsD3D11Shader.h"

struct ModelMesh;

// The model pack's groups, in pack order.
enum ModelShaderGroup : int {
  ModelShader_PassModePixelFlat,      // 1: model pass mode 1, without a normal map
  ModelShader_PassModePixelBump,      // 1: and with one
  ModelShader_PerPixelVertex,         // 48: [shadow 2][skin 3][bump 2][fog 4]
  ModelShader_PerPixelToon1Pixel,     // 192: [shadow 2][diffuse blend 2][specular blend 2][bump 2][lights 6][alpha test 2]
  ModelShader_PerPixelToon2Pixel,     // 72: [shadow 2][sphere 3][lights 6][alpha test 2]
  ModelShader_PerPixelPixel,          // 240: [shadow 2][second texture 5][bump 2][lights 6][alpha test 2]
  ModelShader_SpecialPassPixel,       // 18: kind 0, toon 1, toon 2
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
extern const int MV1_D3D11_ShaderGroupSizes[ModelShader_GroupCount];

struct ModelShaderChoice {
  int vertexGroup, vertex;
  int pixelGroup, pixel;
  bool perPixel;
};
// The shaders a triangle list of the mesh draws with (vertex type 0-3;
// outline pass or not), from the material and the draw state. Lit, more
// than three lights take the per-pixel tables when `perPixelAvailable`.
ModelShaderChoice MV1_D3D11_ChooseShaders(const ModelMesh& mesh, int vertexType, int outline, bool perPixelAvailable);

// 1 set up (or already), 0 when the pack does not decode.
int Graphics_D3D11_ShaderCode_SetupModel();
int Graphics_D3D11_ShaderCode_ReleaseModel();
// 1 ready to draw, 0 when a shader or the layout cannot be made (logged).
int MV1_D3D11_ShaderSetup(const ModelMesh& mesh, int vertexType, int outline);
// Layout [bump][skin]; 0, -1 when its signature shader cannot be made.
int Graphics_D3D11_InputLayout_Model_Create(int bump, int skin);
// The model shader objects and layouts, before the device goes.
int Graphics_D3D11_InputLayout_ReleaseModel();
