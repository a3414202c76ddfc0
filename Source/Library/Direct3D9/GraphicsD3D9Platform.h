#pragma once
// The Direct3D 9 back end's platform functions that the graphics core
// reaches through its dispatchers: the draw area, projection, draw and add
// colours, the blend graph, and the constant upload of the shader banks.
#include "Graphics/Math3D.h"
#include "Direct3D9/GraphicsD3D9Shader.h"

struct GraphHandleEntry;
struct LightDesc;

// Sends count registers of a bank from `values`, or, with none, as the
// effective layers hold them (zero where no layer does), and records them as
// sent. Sent to the device only while the built-in shaders are usable.
// -1 without a device or for registers outside the bank; 0 for a bank
// outside 0-5.
int Graphics_D3D9_ShaderConstBank_Upload(D3D9ShaderConstBankSet* set, int bank, int first, const void* values,
                                         int count);

// The viewport and scissor of the draw area, and the projection over it;
// -1 for an empty area (nothing changes).
int Graphics_D3D9_SetDrawArea(int left, int top, int right, int bottom);
// The camera's device projection as the projection transform and vertex
// registers 2-5.
int Graphics_D3D9_ApplyProjection(const void* unused);
// The batch colour from the core's brightness, blend mode and parameter.
int Graphics_D3D9_ApplyDrawColor(int unused);
// The core's add colour into pixel register 22.
int Graphics_D3D9_SetDrawAddColor(int red, int green, int blue);
// A texture graph becomes the blend texture with its kind's parameters;
// none (or not a texture) removes it.
int Graphics_D3D9_SetBlendGraphParam(GraphHandleEntry* graph, int kind, const int* parameters);
int Graphics_D3D9_SetTextureAddressUV(int modeU, int modeV, int stage);
int Graphics_D3D9_SetTextureTransform(int useFlag, const Matrix4F* matrix, int stage);
int Graphics_D3D9_SetViewMatrix(const Matrix4F* view);
int Graphics_D3D9_SetWorldMatrix(const Matrix4F* world);
// The core's light (in the fixed-function order) as device light `index`;
// -1 without one.
int Graphics_D3D9_SetLightState(int index, const LightDesc* light);
// The draw state's three shadow maps for the built-in shaders: five floats
// each in pixel registers 18-21 (the two parameters, then per enabled light
// 0-2 whether the map shadows it), and the maps' matrices, transposed, in
// vertex registers 44-55 (no map: every point behind the light). The
// bank's result.
int Graphics_D3D9_UpdateShadowMapParams();
int Graphics_D3D9_UpdateShadowMapMatrices();
// A shadow-map slot or its texture changed: the next draw sets its stages
// and model shaders again. 0.
int Graphics_D3D9_OnShadowMapChanged();
// 300 for vertex and pixel shader 3.0, 200 for both at 2.0 or more, else 0.
int Graphics_D3D9_GetShaderModelVersion();
