#pragma once
// The Direct3D 11 device state as last sent. Every setter compares with the
// cache, draws the pending batch before a real change, then sends the value
// or marks a descriptor dirty; blend, depth, rasterizer and sampler
// descriptors become state objects, shared through tables keyed by their
// values, only right before a draw.
#include <d3d11.h>

#include <cstdint>

#include "Graphics/Math3D.h"

constexpr int D3D11SamplerCount = 16;
constexpr int D3D11ShaderResourceSlots = 128;
constexpr int D3D11ConstantBufferSlots = 14;
constexpr int D3D11LightCount = 6;
constexpr int D3D11BlendTableSize = 66;
constexpr int D3D11DepthTableSize = 36;
constexpr int D3D11RasterizerTableSize = 64;
constexpr int D3D11SamplerTableSize = 11664;

// The nine blend parameters: library mode (-1 the caller descriptor, 0-32),
// the custom blend (enable, factors 0-10, operations 0-4) and the
// keep-destination-alpha flag.
struct D3D11BlendParams {
  int32_t mode;
  int32_t customEnable, customSource, customDestination, customOperation;
  int32_t customAlphaSource, customAlphaDestination, customAlphaOperation;
  int32_t keepDestAlpha;
};

// A light in the fixed-function record's order (104 bytes).
struct D3D11LightRecord {
  int32_t type;  // 1 point, 2 spot, 3 directional
  float diffuse[4], specular[4], ambient[4];
  float position[3], direction[3];
  float range, falloff, attenuation0, attenuation1, attenuation2, theta, phi;
};

struct D3D11MaterialRecord {
  float diffuse[4], ambient[4], specular[4], emissive[4];
  float power;
};

struct D3D11DeviceStateCache {
  int32_t force;
  int32_t stateChanged;
  D3D11_VIEWPORT viewport;
  ID3D11Texture2D* targetTextures[8];
  D3D11_TEXTURE2D_DESC targetDescs[8];
  ID3D11RenderTargetView* targetViews[8];
  ID3D11Texture2D* depthTexture;
  D3D11_TEXTURE2D_DESC depthDesc;
  ID3D11DepthStencilView* depthView;

  D3D11_RASTERIZER_DESC rasterizer;
  int32_t rasterizerDirty, rasterizerPrivate;
  ID3D11RasterizerState* rasterizerObject;
  D3D11_DEPTH_STENCIL_DESC depth;
  int32_t depthDirty, depthPrivate;
  ID3D11DepthStencilState* depthObject;
  D3D11BlendParams blend;
  D3D11_BLEND_DESC callerBlend;
  int32_t blendDirty, blendPrivate;
  ID3D11BlendState* blendObject;
  D3D11_SAMPLER_DESC samplers[D3D11SamplerCount];
  int32_t samplerDirty[D3D11SamplerCount], anySamplerDirty;
  int32_t samplerPrivate[D3D11SamplerCount];
  ID3D11SamplerState* samplerObjects[D3D11SamplerCount];
  int32_t drawMode, maxAnisotropy;

  ID3D11ShaderResourceView* psViews[D3D11ShaderResourceSlots];
  int32_t alphaTestEnable, alphaTestFunction, alphaTestReference, generalAlphaTest;
  float factorColor[4];
  D3D11_PRIMITIVE_TOPOLOGY topology;
  ID3D11Buffer* vsConstantBuffers[D3D11ConstantBufferSlots];
  ID3D11Buffer* psConstantBuffers[D3D11ConstantBufferSlots];
  ID3D11VertexShader* vertexShader;
  int32_t vertexShaderLibrary;
  ID3D11GeometryShader* geometryShader;
  ID3D11PixelShader* pixelShader;
  int32_t pixelShaderLibrary;
  ID3D11Buffer* indexBuffer;
  DXGI_FORMAT indexFormat;
  ID3D11InputLayout* inputLayout;
  ID3D11Buffer* vertexBuffer;
  UINT vertexStride;

  int32_t fogEnable, fogMode;
  uint32_t fogColor;
  float fogStart, fogEnd, fogDensity;
  int32_t lighting, specularEnable, useVertexDiffuse, useVertexSpecular;
  D3D11LightRecord lights[D3D11LightCount];
  int32_t lightEnabled[D3D11LightCount];
  int32_t highestEnabledLight;
  D3D11MaterialRecord material;
  float ambient[4];
  int32_t textureTransformUse;
  Matrix4F textureTransform;
  Matrix4F viewMatrix;
};
extern D3D11DeviceStateCache Graphics_D3D11_StateCache;

// The shared state objects, made on first use.
struct D3D11StateObjectTables {
  ID3D11BlendState* blend[D3D11BlendTableSize];
  ID3D11DepthStencilState* depth[D3D11DepthTableSize];
  ID3D11RasterizerState* rasterizer[D3D11RasterizerTableSize];
  ID3D11SamplerState* sampler[D3D11SamplerTableSize];
};
extern D3D11StateObjectTables Graphics_D3D11_StateObjects;

// The library's blend modes 0-32: shader kind, device blend and whether an
// alpha test at 0 is added while the row blends.
struct D3D11BlendModeRow {
  int32_t shaderKind;
  D3D11_RENDER_TARGET_BLEND_DESC desc;
  int32_t alphaTestAtZero;
};
extern const D3D11BlendModeRow Graphics_D3D11_BlendModeTable[33];

// Setters: -1 without a device context, else 0.
int Graphics_D3D11_StateCache_SetViewport(const D3D11_VIEWPORT& viewport);
int Graphics_D3D11_StateCache_SetViewportRect(float x1, float y1, float x2, float y2);
int Graphics_D3D11_StateCache_SetRenderTarget(ID3D11Texture2D* texture, ID3D11RenderTargetView* view, int index);
int Graphics_D3D11_StateCache_SetDepthStencilTarget(ID3D11Texture2D* texture, ID3D11DepthStencilView* view);
int Graphics_D3D11_StateCache_ApplyRenderTargets();
int Graphics_D3D11_StateCache_SetFillMode(D3D11_FILL_MODE mode);
int Graphics_D3D11_StateCache_SetCullMode(int mode);
int Graphics_D3D11_StateCache_SetDepthBias(int bias);
int Graphics_D3D11_StateCache_SetDepthEnable(int enable);
int Graphics_D3D11_StateCache_SetDepthWriteEnable(int enable);
int Graphics_D3D11_StateCache_SetDepthFunc(D3D11_COMPARISON_FUNC function);
int Graphics_D3D11_StateCache_SetBlendMode(const D3D11BlendParams& params);
int Graphics_D3D11_StateCache_SetDrawMode(int drawMode);
int Graphics_D3D11_StateCache_SetSampleFilter(D3D11_FILTER filter, int sampler);
int Graphics_D3D11_StateCache_SetMaxAnisotropy(int value, int sampler);
int Graphics_D3D11_StateCache_SetTextureAddress(D3D11_TEXTURE_ADDRESS_MODE mode, int sampler);
int Graphics_D3D11_StateCache_SetTextureAddressU(D3D11_TEXTURE_ADDRESS_MODE mode, int sampler);
int Graphics_D3D11_StateCache_SetTextureAddressV(D3D11_TEXTURE_ADDRESS_MODE mode, int sampler);
int Graphics_D3D11_StateCache_SetTextureAddressW(D3D11_TEXTURE_ADDRESS_MODE mode, int sampler);
int Graphics_D3D11_StateCache_SetTextureAddressUVW(D3D11_TEXTURE_ADDRESS_MODE u, D3D11_TEXTURE_ADDRESS_MODE v,
                                                   D3D11_TEXTURE_ADDRESS_MODE w, int sampler);
int Graphics_D3D11_StateCache_SetAlphaTestRef(int reference);
int Graphics_D3D11_StateCache_SetAlphaTestFunc(int function);
int Graphics_D3D11_StateCache_SetFactorColor(const float color[4]);
int Graphics_D3D11_StateCache_SetPremultiplyByAlpha(int flag);
int Graphics_D3D11_StateCache_SetFogEnable(int enable);
// The graphics core's fog switch, when the cache holds another.
int Graphics_D3D11_StateCache_ApplyCoreFogEnable();
int Graphics_D3D11_StateCache_SetFogMode(int mode);
int Graphics_D3D11_StateCache_SetFogColor(uint32_t color);
int Graphics_D3D11_StateCache_SetFogStartEnd(float start, float end);
int Graphics_D3D11_StateCache_SetFogDensity(float density);
int Graphics_D3D11_StateCache_SetLighting(int enable);
int Graphics_D3D11_StateCache_SetLightEnable(int index, int enable);
int Graphics_D3D11_StateCache_SetLightState(int index, const D3D11LightRecord& light);
int Graphics_D3D11_StateCache_SetMaterial(const D3D11MaterialRecord& material);
int Graphics_D3D11_StateCache_SetAmbient(const float ambient[4]);
int Graphics_D3D11_StateCache_SetSpecularEnable(int enable);
int Graphics_D3D11_StateCache_SetUseVertexDiffuse(int enable);
int Graphics_D3D11_StateCache_SetUseVertexSpecular(int enable);
int Graphics_D3D11_StateCache_SetOutlineWidth(float width);
int Graphics_D3D11_StateCache_SetScreenMatrix(const Matrix4F& matrix);
int Graphics_D3D11_StateCache_SetProjectionMatrix(const Matrix4F& matrix);
int Graphics_D3D11_StateCache_SetViewMatrix(const Matrix4F& matrix);
int Graphics_D3D11_StateCache_SetWorldMatrix(const Matrix4F& matrix);
int Graphics_D3D11_StateCache_SetTextureTransform(int use, const Matrix4F* matrix);
int Graphics_D3D11_StateCache_SetPrimitiveTopology(D3D11_PRIMITIVE_TOPOLOGY topology);
int Graphics_D3D11_StateCache_SetInputLayout(ID3D11InputLayout* layout);
int Graphics_D3D11_StateCache_SetVertexBuffer(ID3D11Buffer* buffer, UINT stride);
int Graphics_D3D11_StateCache_SetIndexBuffer(ID3D11Buffer* buffer, DXGI_FORMAT format);
int Graphics_D3D11_StateCache_SetVertexShader(ID3D11VertexShader* shader, int library);
int Graphics_D3D11_StateCache_SetPixelShader(ID3D11PixelShader* shader, int library);
int Graphics_D3D11_StateCache_SetGeometryShader(ID3D11GeometryShader* shader);
// A Shader handle's object bound as the user's shader of its stage; -1 for
// anything but a live handle of that stage's kind with its object.
int Graphics_D3D11_StateCache_SetVertexShaderHandle(int handle);
int Graphics_D3D11_StateCache_SetPixelShaderHandle(int handle);
int Graphics_D3D11_StateCache_SetGeometryShaderHandle(int handle);
int Graphics_D3D11_StateCache_ClearVertexShader(int keepLibraryShader);
int Graphics_D3D11_StateCache_ClearGeometryShader();
int Graphics_D3D11_StateCache_SetPSShaderResources(int firstSlot, int count, ID3D11ShaderResourceView* const* views);
int Graphics_D3D11_StateCache_SetVSConstantBuffers(int firstSlot, int count, ID3D11Buffer* const* buffers);
int Graphics_D3D11_StateCache_SetPSConstantBuffers(int firstSlot, int count, ID3D11Buffer* const* buffers);
// Unbinds a constant buffer that is about to go from every slot that holds it.
void Graphics_D3D11_StateCache_ForgetConstantBuffer(ID3D11Buffer* buffer);

// Samplers, rasterizer, depth-stencil and blend objects for their dirty
// descriptors, then the shared constant buffers' uploads.
void Graphics_D3D11_StateCache_CommitBeforeDraw();
int Graphics_D3D11_StateCache_ApplyBaseState();
int Graphics_D3D11_StateCache_ReapplyAll();
// The device's first state; `screenWidth` and `screenHeight` size the viewport.
int Graphics_D3D11_StateCache_SetDefaults(int screenWidth, int screenHeight);
void Graphics_D3D11_StateCache_UpdateLightConstants();
void Graphics_D3D11_StateCache_UpdateFogConstants();
// Shutdown: the current private object and every shared one of a kind.
void Graphics_D3D11_StateCache_ReleaseBlendStates();
void Graphics_D3D11_StateCache_ReleaseDepthStencilStates();
void Graphics_D3D11_StateCache_ReleaseRasterizerStates();
void Graphics_D3D11_StateCache_ReleaseSamplerStates();
// The whole cache back to zero (after the four releases).
void Graphics_D3D11_StateCache_Reset();

// The shared-table keys; -1 for a descriptor that gets a private object.
int Graphics_D3D11_StateCache_DepthKey(const D3D11_DEPTH_STENCIL_DESC& desc);
int Graphics_D3D11_StateCache_RasterizerKey(const D3D11_RASTERIZER_DESC& desc);
int Graphics_D3D11_StateCache_SamplerKey(const D3D11_SAMPLER_DESC& desc);
