#pragma once
// The model shaders of Direct3D 11: the model pack's groups, the choice of
// a vertex and a pixel shader for a mesh's triangle list, their objects
// made on first use, and the model input layouts.
#include <d3d11.h>

#include "Direct3D11/GraphicsD3D11Shader.h"
#include "Direct3D11/ModelD3D11Pack.h"

struct ModelMesh;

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
