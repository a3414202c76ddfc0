#pragma once
// The graphics core's draw state on the Direct3D 11 device: the draw area
// as viewport and screen matrix, the projection, the vertex colour, the
// colour offset, fog, and pixel reads of the draw screen.
#include <cstdint>

#include "Graphics/Math3D.h"

struct D3D11ConstantBuffer;
struct LightDesc;

// The core's draw area: the viewport, and the matrix from pixels to clip
// space over it.
int Graphics_D3D11_SetDrawArea(int left, int top, int right, int bottom);
int Graphics_D3D11_ApplyProjection(const void* unused);
int Graphics_D3D11_ApplyDrawColor(int unused);
int Graphics_D3D11_SetDrawMode(int drawMode);
int Graphics_D3D11_SetDrawAddColor(int red, int green, int blue);
int Graphics_D3D11_SetFogEnable(int flag);
int Graphics_D3D11_SetFogMode(int mode);
int Graphics_D3D11_SetFogColor(int color);
int Graphics_D3D11_SetFogStartEnd(float start, float end);
int Graphics_D3D11_SetLighting(int flag);
int Graphics_D3D11_SetLightEnable(int index, int flag);
int Graphics_D3D11_SetLightState(int index, const LightDesc* light);
int Graphics_D3D11_SetTextureAddressUV(int modeU, int modeV, int stage);
int Graphics_D3D11_SetTextureTransform(int useFlag, const Matrix4F* matrix, int stage);
int Graphics_D3D11_SetViewMatrix(const Matrix4F* view);
int Graphics_D3D11_SetWorldMatrix(const Matrix4F* world);
// Whether the draw screen is a graph with an alpha channel, which unblended
// draws then write; a change makes the next draw prepare again.
int Graphics_D3D11_UpdateDrawTargetAlphaFlag();
// The front screen as draw screen keeps its repaint timer going.
int Graphics_D3D11_SetDrawScreenPost(int screen);
// 0xFFRRGGBB of the draw screen's pixel; -1 outside it or when it cannot be read.
int Graphics_D3D11_GetScreenPixel(int x, int y);

// The core's three shadow-map slots in the shader constants: each map's two
// parameters with the factors of the first three enabled lights (pixel), and
// its light view-projection matrix (vertex). Both return the buffer written,
// null without a device.
D3D11ConstantBuffer* Graphics_D3D11_UpdateShadowMapParams();
D3D11ConstantBuffer* Graphics_D3D11_UpdateShadowMapMatrices();
// A slot's shadow map changed: the next draw chooses its shader and textures again.
int Graphics_D3D11_ShadowMap_DetachSlot(int slot, int reserved);
void Graphics_D3D11_ShadowMap_RefreshTextures();
