#pragma once
// The device objects of the buffer and shadow-map handles: vertex and index
// buffers filled from their system copies, shadow-map textures; and the
// full-brightness lookup volume. Each is made again from its entry after the
// device was re-created.
#include <d3d11.h>

struct BufferHandleEntry;
struct HandleHeader;
struct ShadowMapHandleEntry;

// The objects kept in each entry's back-end room.
struct D3D11BufferObject {
  ID3D11Buffer* buffer;
};
struct D3D11ShadowMapObjects {
  ID3D11Texture2D* texture;
  ID3D11ShaderResourceView* view;
  ID3D11RenderTargetView* target;
  ID3D11Texture2D* depthTexture;
  ID3D11DepthStencilView* depthView;
};
D3D11BufferObject* Graphics_D3D11_BufferObject(BufferHandleEntry* entry);
D3D11ShadowMapObjects* Graphics_D3D11_ShadowMapObjects(ShadowMapHandleEntry* entry);

// The entry's device buffer of elementCount x elementSize bytes (vertex or
// index, by the handle's type), filled from the system copy.
int Graphics_D3D11_Buffer_Create(BufferHandleEntry* entry);
// Elements [first, first + count) of the device buffer; -1 for a range
// outside the buffer.
int Graphics_D3D11_Buffer_SetData(HandleHeader* buffer, int first, const void* data, int count);
int Graphics_D3D11_ReleaseBuffer(HandleHeader* buffer);
// The device buffer a user constant buffer holds in its entry, when any.
int Graphics_D3D11_ShaderConstantBuffer_Release(HandleHeader* buffer);

// The shadow map's depth and colour textures with their views; only what is missing.
int Graphics_D3D11_CreateShadowMapTextures(ShadowMapHandleEntry* entry, int fromLoaderThread);
int Graphics_D3D11_ReleaseShadowMapTextures(ShadowMapHandleEntry* entry);

// The 128 x 128 x 128 lookup of each colour at full brightness (texel x, y, z
// for red 2x, green 2y, blue 2z), for model shaders.
struct D3D11MaxBrightVolume {
  ID3D11Texture3D* texture;
  ID3D11ShaderResourceView* view;
};
extern D3D11MaxBrightVolume Graphics_D3D11_MaxBrightVolume;
int Graphics_D3D11_CreateMaxBrightVolumeTexture();
void Graphics_D3D11_ReleaseMaxBrightVolumeTexture();

// Around a device change: the objects of every buffer and shadow-map handle
// released, and made again from the entries afterwards.
void Graphics_D3D11_ReleaseProgrammableObjects();
void Graphics_D3D11_RecreateProgrammableObjects();
