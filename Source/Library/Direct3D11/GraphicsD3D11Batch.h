#pragma once
// The 2D vertex batch and the draw settings it is drawn with: 2D vertices
// collect in one mapped 64 KiB buffer until a state change, another
// topology or vertex kind, or a full buffer draws them.
#include <d3d11.h>

#include <cstdint>

// The draw-flag word's bits.
namespace D3D11DrawFlag {
constexpr int Transparent = 0x0001;
constexpr int IntegerCoordinates = 0x0002;
constexpr int Fog = 0x0080;
constexpr int KeepBlend = 0x0100;
constexpr int Lighting = 0x0200;
constexpr int Specular = 0x0400;
constexpr int Z3D = 0x0800;
constexpr int TextureAddressing = 0x1000;
constexpr int Culling = 0x4000;
constexpr int Texture = 0x8000;
constexpr int TextureAlpha = 0x10000;
constexpr int TextureTransparentColor = 0x20000;
}  // namespace D3D11DrawFlag

struct D3D11DrawSettings {
  int32_t lastDrawFlags;
  int32_t alphaChannel, alphaTest;
  int32_t userAlphaTestFunction, userAlphaTestReference;  // function -1: none
  int32_t blendMode;
  int32_t custom[7];  // enable, source, destination, operation, alpha source, alpha destination, alpha operation
  int32_t settingsChanged, textureChanged;
  int32_t keepDestAlpha, ignoreTextureColor, ignoreTextureAlpha, pixelShaderFlag;
  int32_t blendGraphKind;  // 0 cross-fade, 1 wipe, 2 alpha mask
  int32_t crossFadeRatio, wipeBorder, wipeRange;
  float blendTextureSize[2], blendTextureInverseSize[2];
  ID3D11Texture2D* texture;
  ID3D11ShaderResourceView* textureView;
  ID3D11Texture2D* blendTexture;
  ID3D11ShaderResourceView* blendTextureView;
};
extern D3D11DrawSettings Graphics_D3D11_DrawSettings;

constexpr int D3D11BatchBytes = 65536;

struct D3D11VertexBatch {
  ID3D11Buffer* buffer;
  uint8_t* mapped;  // null while unmapped
  uint8_t* write;
  int32_t count;
  int32_t is3D;
  int32_t kind;  // 0-2
  D3D11_PRIMITIVE_TOPOLOGY topology;
  uint32_t vertexColor;
  int32_t skipDraw;
  // The common buffers for caller vertex arrays.
  ID3D11Buffer* commonVertices;
  int32_t commonVertexBytes;
  ID3D11Buffer* commonIndices;
  int32_t commonIndexBytes;
};
extern D3D11VertexBatch Graphics_D3D11_Batch;

// Draws what is batched, the pending model mesh too.
void Graphics_D3D11_FlushPendingDraws();
// Maps the batch for writing unless it is mapped.
void Graphics_D3D11_Batch_Map();
// Creates the batch buffer; 0 or -1.
int Graphics_D3D11_Batch_Create();
// Unmaps and releases the batch and the common buffers.
void Graphics_D3D11_Batch_Release();
// Vertex kind 1, colour white, empty, 2D, mapped.
void Graphics_D3D11_Batch_Reset();
// Room for `count` vertices of the batch kind with `topology`, drawing the
// batch first when it holds other vertices or would fill up; the caller
// writes the vertices at the pointer returned. Null without a device.
uint8_t* Graphics_D3D11_Batch_Append(int count, D3D11_PRIMITIVE_TOPOLOGY topology, int is3D);
int Graphics_D3D11_FlushVertexBatch(int next3D, int fromLoaderThread);
uint32_t Graphics_D3D11_GetVertexColorWord();

int Graphics_D3D11_DrawUserPrimitive(int vertexKind, D3D11_PRIMITIVE_TOPOLOGY topology, const void* vertices,
                                     int vertexCount, int setShader);
int Graphics_D3D11_DrawUserIndexedPrimitive(int vertexKind, D3D11_PRIMITIVE_TOPOLOGY topology, const void* vertices,
                                            int vertexCount, const void* indices, int indexCount,
                                            DXGI_FORMAT indexFormat, int setShader);
int Graphics_D3D11_DrawIndexedGridStrip(const void* vertices, int columns, int rows);
int Graphics_D3D11_CommonBuffer_ReserveVertices(int bytes);
int Graphics_D3D11_CommonBuffer_ReserveIndices(int bytes);
void Graphics_D3D11_CommonBuffer_ReleaseIndices();
