#pragma once
// The Direct3D 9 draw settings that the blend set-up reads, and the 2D
// vertex batch's entry points. The batch's arrays and writers do not exist
// yet: a flush only forgets what was counted, and nothing is drawn.
#include "Direct3D9/D3D9Api.h"

#include <cstdint>

struct MainThreadRequest;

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

struct D3D9VertexBatch {
  int32_t is3D;
  int32_t kind;  // 0 plain, 1 textured, 2 blend-textured
  int32_t count;
  D3DPRIMITIVETYPE primitive;
  int32_t skipDraw;  // set by a wipe at its last step: a flush discards
};
extern D3D9VertexBatch Graphics_D3D9_Batch;

// The batch kind that the blend set-up chose; the batched count stays.
void Graphics_D3D9_Batch_SetKind(int kind);
// 0, or -1 without a device (the batch then keeps its count). With the
// flag set the flush runs on the main thread.
int Graphics_D3D9_FlushVertexBatch(int fromLoaderThread);
int Graphics_D3D9_FlushVertexBatch_MainThreadEntry(MainThreadRequest* request);
// Closes an open scene; the device's result, 0 when there is none to close.
int Graphics_D3D9_EndScene();
