#pragma once
// Direct3D 9 draw preparation and the 2D vertex batch: the graphics core's
// draw state and a per-draw flag word become state-cache calls and the
// draw settings the blend set-up reads; 2D vertices collect in static
// arrays (one per vertex layout) until a state change, another primitive
// type or a full array draws them with one DrawPrimitiveUP.
#include "Direct3D9/D3D9Api.h"

#include <cstdint>

struct MainThreadRequest;

// The draw-flag word's bits.
namespace D3D9DrawFlag {
constexpr int Transparent = 0x0001;
constexpr int IntegerPosition = 0x0002;  // bilinear drawing keeps the alpha test
constexpr int Gouraud = 0x0008;
constexpr int DiffuseColor = 0x0020;
constexpr int DiffuseAlpha = 0x0040;
constexpr int Fog = 0x0080;
constexpr int KeepBlend = 0x0100;
constexpr int Lighting = 0x0200;
constexpr int Specular = 0x0400;
constexpr int Z3D = 0x0800;
constexpr int TextureAddressing = 0x1000;
constexpr int KeepShaders = 0x2000;
constexpr int Culling = 0x4000;
constexpr int Texture = 0x8000;
constexpr int TextureAlpha = 0x10000;
constexpr int TextureTransparentColor = 0x20000;
}  // namespace D3D9DrawFlag

struct D3D9DrawSettings {
  int32_t lastDrawFlags;
  int32_t textureAlpha, transparencyTest;
  int32_t userAlphaTestFunction, userAlphaTestReference;  // function -1: none
  int32_t blendMode;
  int32_t customEnable;
  int32_t custom[6];  // source, destination, operation, alpha source, alpha destination, alpha operation
  int32_t blendChanged, textureChanged;
  int32_t keepDestAlpha, ignoreTextureColor, useDiffuseColor, useDiffuseAlpha;
  int32_t blendTextureKind;  // 0 cross-fade, 1 wipe, 2 masked
  int32_t crossFadeFactor, borderParam, borderRange;
  float blendTextureSize[2], blendTextureInverseSize[2];
  IDirect3DBaseTexture9* texture;
  IDirect3DBaseTexture9* blendTexture;
  uint32_t batchColor;  // 0xAARRGGBB
};
extern D3D9DrawSettings Graphics_D3D9_DrawSettings;

// The 2D vertex layouts of the batch kinds.
struct D3D9PlainVertex {
  float x, y, z, rhw;
  uint32_t color;
};
struct D3D9TexturedVertex {
  float x, y, z, rhw;
  uint32_t color;
  float u, v;
};
struct D3D9BlendVertex {
  float x, y, z, rhw;
  uint32_t color, color2;
  float blendU, blendV;
  float u, v;
};
static_assert(sizeof(D3D9PlainVertex) == 20 && sizeof(D3D9TexturedVertex) == 28 && sizeof(D3D9BlendVertex) == 40,
              "the batch's vertex layouts");

constexpr int D3D9BatchCapacity[3] = {3225, 2340, 1638};
constexpr int D3D9BatchStride[3] = {20, 28, 40};

struct D3D9VertexBatch {
  int32_t is3D;  // nothing here batches 3D vertices: always 0
  int32_t kind;  // 0 plain, 1 textured, 2 blend-textured
  int32_t count;
  D3DPRIMITIVETYPE primitive;
  uint8_t* write;
  int32_t skipDraw;  // set by a wipe at its last step: a flush discards
};
extern D3D9VertexBatch Graphics_D3D9_Batch;

// The batch kind that the blend set-up chose; the batched count stays.
void Graphics_D3D9_Batch_SetKind(int kind);
// z 0, rhw 1 and the blend kind's second colour written once into every array.
void Graphics_D3D9_Batch_FillConstants();
// Empty, textured kind, triangles.
void Graphics_D3D9_Batch_Reset();
// Room for n vertices of primitive type `primitive` in the current kind,
// drawing the batch first when it holds another type or would fill up; the
// caller writes the vertices at the pointer returned and counts them with
// Graphics_D3D9_Batch_Commit.
uint8_t* Graphics_D3D9_Batch_Reserve(int n, D3DPRIMITIVETYPE primitive);
void Graphics_D3D9_Batch_Commit(int n);
// 0, or -1 without a device (the batch then keeps its vertices). With the
// flag set the flush runs on the main thread.
int Graphics_D3D9_FlushVertexBatch(int fromLoaderThread);
int Graphics_D3D9_FlushVertexBatch_MainThreadEntry(MainThreadRequest* request);
// Opens a scene when none is open; the next preparation applies everything.
void Graphics_D3D9_BeginScene();
// Closes an open scene; the device's result, 0 when there is none to close.
int Graphics_D3D9_EndScene();
// The primitives that `count` vertices make.
int Graphics_D3D9_PrimitiveCount(D3DPRIMITIVETYPE primitive, int count);
// The vertex input of a vertex kind 0-9: its FVF code (the core's 2D
// vertices arrive transformed, so the 2D vertex shader is not used).
void Graphics_D3D9_SetVertexInput(int kind);

// Brings the device into the state the draw state and the flag word ask for.
void Graphics_D3D9_PrepareDraw(int flags);
// Prepares when the flag word or the state asks for it.
void Graphics_D3D9_PrepareDrawIfNeeded(int flags);
// A draw with the user's shaders and texture slots (the filter passes):
// the draw state's blend mode and alpha test, the slots' textures in their
// stages, constant layers 0 and 1. The result of binding the user pixel
// shader: 0, or -1 for a bad handle.
int Graphics_D3D9_PrepareDrawToShader();

// Draw-setting setters: a change draws the batch first and marks the
// settings changed. -1 without a device.
int Graphics_D3D9_DrawInput_SetTexture(IDirect3DBaseTexture9* texture);
int Graphics_D3D9_DrawInput_SetBlendTexture(IDirect3DBaseTexture9* texture, int width, int height);
// Kind 0: parameters[0] the cross-fade factor; kind 1: border and range; kind 2 none.
int Graphics_D3D9_DrawInput_SetBlendTextureParam(int kind, const int* parameters);
int Graphics_D3D9_DrawInput_SetBlendMode(int mode, int customEnable, const int custom[6], int transparencyTest,
                                         int textureAlpha);
int Graphics_D3D9_DrawInput_SetAlphaTest(int function, int reference);
int Graphics_D3D9_DrawInput_SetUseDiffuseColor(int flag);
int Graphics_D3D9_DrawInput_SetUseDiffuseAlpha(int flag);
int Graphics_D3D9_DrawInput_SetIgnoreTextureColor(int flag);
int Graphics_D3D9_DrawInput_SetKeepDestAlpha(int flag);

// The caller's vertices drawn at once (the batch first), with the FVF of
// vertex kind `kind`; the vertex count gives the primitive count.
int Graphics_D3D9_DrawUserPrimitive(int kind, D3DPRIMITIVETYPE primitive, const void* vertices, int count);
