#pragma once
// The Direct3D 9 device state as last sent. Every setter compares with the
// cache and sends only a change (every value while the force flag is set);
// before a real change it draws the pending batch and any pending model
// draw. The setters also keep the built-in shaders' copies of the
// fixed-function state (lights, material, fog, matrices) in the constant
// banks' layer 0.
#include "Direct3D9/D3D9Api.h"

#include <cstdint>

#include "Graphics/Math3D.h"

constexpr int D3D9SamplerCount = 16;
constexpr int D3D9StageCount = 16;
constexpr int D3D9LightCount = 256;
constexpr int D3D9TextureTransformStages = 4;
constexpr int D3D9RenderTargetCount = 8;
// The draw state's three shadow maps are bound from this stage on.
constexpr int D3D9ShadowMapStage = 8;

struct D3D9SamplerCache {
  int32_t addressU, addressV, addressW;
  int32_t magFilter, minFilter, mipFilter;
  int32_t maxAnisotropy;
};

// One texture stage as last sent; -1 where nothing was sent yet.
struct D3D9StageCache {
  IDirect3DBaseTexture9* texture;
  int32_t texCoordIndex, resultArg;
  int32_t alphaArg1, alphaArg2, alphaOp;
  int32_t colorArg1, colorArg2, colorOp;
};

// The render states of the blend set-up.
struct D3D9BlendCache {
  int32_t alphaTestEnable, alphaRef, alphaFunc;
  int32_t alphaBlendEnable, separateAlphaEnable;
  uint32_t textureFactor;
  int32_t srcBlend, destBlend, blendOp, srcBlendAlpha, destBlendAlpha, blendOpAlpha;
  int32_t stageCount;  // stages written by the last set-up, its closing entry included
  float textureFactorF[4];
};

struct D3D9DeviceStateCache {
  int32_t force;         // while 1 every setter sends its value
  int32_t stateChanged;  // read and cleared by the draw preparation

  int32_t cullMode;  // library value: 0 none, 2 clockwise, other counter-clockwise
  int32_t depthBias;
  int32_t drawMode;  // 0 nearest, 1 bilinear, 2 anisotropic, 3 filters set one by one
  int32_t fillMode;
  int32_t fogEnable, fogVertexMode;
  uint32_t fogColor;  // 0x00RRGGBB
  float fogStart, fogEnd, fogDensity;
  float ambient[4];  // red, green, blue, alpha / 255
  int32_t lighting, shadeMode, specularEnable;
  int32_t zEnable, zWriteEnable, zFunc;
  int32_t diffuseFromVertex, specularFromVertex;  // 255: not sent yet
  int32_t maxAnisotropy;                          // -1: set per sampler

  D3DMATERIAL9 material;
  float materialSource[4];  // the colour-source record that goes with the material
  D3DLIGHT9 lights[D3D9LightCount];
  int32_t lightEnabled[D3D9LightCount];
  int32_t highestEnabledLight;

  D3D9SamplerCache samplers[D3D9SamplerCount];
  Matrix4F textureTransforms[D3D9TextureTransformStages];
  int32_t textureTransformUse[D3D9TextureTransformStages];
  D3D9StageCache stages[D3D9StageCount];
  D3D9BlendCache blend;

  D3DVIEWPORT9 viewport;
  RECT scissor;
  IDirect3DSurface9* renderTargets[D3D9RenderTargetCount];
  Matrix4F viewMatrix, worldMatrix;

  IDirect3DVertexShader9* vertexShader;
  int32_t vertexShaderLibrary;  // 1: one of the back end's own 2D shaders
  IDirect3DPixelShader9* pixelShader;
  int32_t pixelShaderLibrary;
  IDirect3DVertexDeclaration9* vertexDeclaration;
  DWORD fvf;
  IDirect3DVertexBuffer9* vertexBuffer;
  UINT vertexStride;
  IDirect3DIndexBuffer9* indexBuffer;
};
extern D3D9DeviceStateCache Graphics_D3D9_StateCache;

// Setters: 0, or -1 without a device. A setter that returns the device's
// result gives -1 when the device refused; the cache holds the value anyway.
int Graphics_D3D9_StateCache_SetAmbient(uint32_t color);  // 0xAARRGGBB
int Graphics_D3D9_StateCache_SetCullMode(int mode);
int Graphics_D3D9_StateCache_SetDepthBias(int bias);
int Graphics_D3D9_StateCache_SetDiffuseFromVertex(int flag);
int Graphics_D3D9_StateCache_SetSpecularFromVertex(int flag);
// 0 nearest, 1 bilinear, 2 anisotropic; any other -1 and nothing changes.
int Graphics_D3D9_StateCache_SetDrawMode(int mode);
// kind D3DSAMP_MAGFILTER, D3DSAMP_MINFILTER or D3DSAMP_MIPFILTER; the draw
// mode then reads 3.
int Graphics_D3D9_StateCache_SetSamplerFilter(int sampler, int kind, int filter);
// sampler -1: samplers 0 .. max(4, stages in use) - 1.
int Graphics_D3D9_StateCache_SetMaxAnisotropy(int value, int sampler);
// sampler -1: all sixteen; above 15: -1.
int Graphics_D3D9_StateCache_SetTextureAddress(int mode, int sampler);
int Graphics_D3D9_StateCache_SetTextureAddressU(int mode, int sampler);
int Graphics_D3D9_StateCache_SetTextureAddressV(int mode, int sampler);
int Graphics_D3D9_StateCache_SetTextureAddressW(int mode, int sampler);
int Graphics_D3D9_StateCache_SetTextureAddressUVW(int modeU, int modeV, int modeW, int sampler);
int Graphics_D3D9_StateCache_SetFillMode(int mode);
int Graphics_D3D9_StateCache_SetFogEnable(int flag);
int Graphics_D3D9_StateCache_SetFogVertexMode(int mode);
int Graphics_D3D9_StateCache_SetFogColor(uint32_t color);  // 0x00RRGGBB
int Graphics_D3D9_StateCache_SetFogStartEnd(float start, float end);
int Graphics_D3D9_StateCache_SetFogDensity(float density);
int Graphics_D3D9_StateCache_SetLighting(int flag);
int Graphics_D3D9_StateCache_SetLightEnable(int index, int flag);
int Graphics_D3D9_StateCache_SetLightState(int index, const D3DLIGHT9& light);
// `colorSource` null keeps the record held.
int Graphics_D3D9_StateCache_SetMaterial(const D3DMATERIAL9& material, const float* colorSource);
int Graphics_D3D9_StateCache_SetShadeMode(int mode);
int Graphics_D3D9_StateCache_SetSpecularEnable(int flag);
int Graphics_D3D9_StateCache_SetZEnable(int flag);
int Graphics_D3D9_StateCache_SetZWriteEnable(int flag);
int Graphics_D3D9_StateCache_SetZFunc(int function);
// stage -1: stages 0-3. Always sent.
int Graphics_D3D9_StateCache_SetTextureTransform(int use, const Matrix4F& matrix, int stage);
int Graphics_D3D9_StateCache_SetViewMatrix(const Matrix4F& matrix);
int Graphics_D3D9_StateCache_SetWorldMatrix(const Matrix4F& matrix);
int Graphics_D3D9_StateCache_SetViewport(const D3DVIEWPORT9& viewport);
int Graphics_D3D9_StateCache_SetViewportRect(int x1, int y1, int x2, int y2);
int Graphics_D3D9_StateCache_SetScissorRect(const RECT& rect);
// Index 0 also sets the viewport to the surface's size.
int Graphics_D3D9_StateCache_SetRenderTarget(IDirect3DSurface9* surface, int index);
int Graphics_D3D9_StateCache_SetVertexShader(IDirect3DVertexShader9* shader, int library);
int Graphics_D3D9_StateCache_SetPixelShader(IDirect3DPixelShader9* shader, int library);
// A Shader handle's object bound as a user shader; -1 for anything but a
// live handle of that stage with its object.
int Graphics_D3D9_StateCache_SetVertexShaderHandle(int handle);
int Graphics_D3D9_StateCache_SetPixelShaderHandle(int handle);
int Graphics_D3D9_StateCache_SetVertexDeclarationObject(IDirect3DVertexDeclaration9* declaration);
// The model declaration of (tangents 0-1, skinning 0-2, texture coordinates 0-8).
int Graphics_D3D9_StateCache_SetVertexDeclaration(int tangents, int skinning, int texCoords);
int Graphics_D3D9_StateCache_SetFVF(DWORD fvf);
int Graphics_D3D9_StateCache_SetVertexBuffer(IDirect3DVertexBuffer9* buffer, UINT stride);
int Graphics_D3D9_StateCache_SetIndexBuffer(IDirect3DIndexBuffer9* buffer);
// Unbinds the shader (the vertex shader with its declaration); with
// `keepLibrary` a bound library shader stays unless forced.
int Graphics_D3D9_StateCache_ResetVertexShader(int keepLibrary);
int Graphics_D3D9_StateCache_ResetPixelShader(int keepLibrary);
int Graphics_D3D9_StateCache_ResetTexCoordIndex();
// One texture stage's texture, the vertex sampler of the same number too for
// stages 0-3.
int Graphics_D3D9_StateCache_SetTexture(int stage, IDirect3DBaseTexture9* texture);

// Sent whatever the cache holds: addresses, coordinate indexes, result
// arguments, shade, lighting, no culling, no dithering, the constant
// registers 0, no shaders.
int Graphics_D3D9_StateCache_SetBaseState();
// Everything the cache holds, sent again (after device creation or restore).
int Graphics_D3D9_StateCache_ReapplyAll();
// The device states that no setter keeps, as every device is given them.
void Graphics_D3D9_StateCache_SetFixedStates();
// Everything the cache and the core's camera hold, sent to a new device
// (after a restore); the blend is set up again at the next draw.
int Graphics_D3D9_StateCache_ApplyDefaults();
// The bound-object entries forgotten, as a new device has none bound.
void Graphics_D3D9_StateCache_ForgetBoundObjects();

// Layer-0 constant registers of a bank (D3D9ConstantBank) written through the banks.
void Graphics_D3D9_StateCache_WriteConstants(int bank, int start, const void* values, int count);
// The ambient products of the enabled lights and the global ambient register.
void Graphics_D3D9_StateCache_UpdateLightConstants();
