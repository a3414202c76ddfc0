#pragma once
// The Direct3D 9 blend set-up: the draw settings become the alpha-test and
// blend render states, the texture factor, the stage textures and either a
// built-in pixel shader or a list of fixed-function texture-stage
// operations.
#include "Direct3D9/D3D9Api.h"

#include <cstdint>

// One library blend mode as device state. Factors and operations are
// D3DBLEND / D3DBLENDOP values, -1 where the device value stays.
struct D3D9BlendModeRow {
  int32_t srcBlend, destBlend, blendOp;
  int32_t srcBlendAlpha, destBlendAlpha, blendOpAlpha;
  int32_t stageGroup;  // 0-6: pixel-shader type and texture-stage rows
  int32_t alphaBlendEnable, separateAlphaEnable;
  int32_t unread;
  int32_t alphaTestAtZero;  // while blending without a transparency test
};
constexpr int D3D9BlendModeCount = 33;
extern const D3D9BlendModeRow Graphics_D3D9_BlendModeTable[D3D9BlendModeCount];

// One fixed-function stage; -1 leaves a value as it is.
struct D3D9TextureStageEntry {
  int32_t texCoordIndex;
  int32_t resultTemp;  // 0 D3DTA_CURRENT, else D3DTA_TEMP
  int16_t alphaArg1, alphaArg2, alphaOp;
  int16_t colorArg1, colorArg2, colorOp;
};

// The stages of one record and the disabling entry that closes them.
constexpr int D3D9StageRecordMax = 8;
struct D3D9TextureStageRecord {
  int32_t count;
  D3D9TextureStageEntry stages[D3D9StageRecordMax];
};

constexpr int D3D9StageGroups = 7, D3D9BlendKinds = 4, D3D9TextureAlphaModes = 3;
// [group][blend-texture kind + 1][use diffuse colour][use diffuse alpha][texture alpha mode]
struct D3D9TextureStageTable {
  D3D9TextureStageRecord records[D3D9StageGroups][D3D9BlendKinds][2][2][D3D9TextureAlphaModes];
};
extern const D3D9TextureStageTable Graphics_D3D9_TextureStageTable;

// A caller's description. The header's values are -1 where the device
// value stays; stage textures are handles when the set-up resolves them.
struct D3D9BlendStage {
  void* texture;
  D3D9TextureStageEntry entry;
};
struct D3D9BlendDesc {
  int32_t alphaTestEnable, alphaRef, alphaFunc;
  int32_t alphaBlendEnable, separateAlphaEnable;
  int32_t textureFactor;
  int32_t srcBlend, destBlend, blendOp, srcBlendAlpha, destBlendAlpha, blendOpAlpha;
  int32_t stageCount;
  D3D9BlendStage stages[16];
};

// A description that draws unblended with the alpha test given (enable 0:
// none) and keeps the blend factors; stageCount stages to fill.
D3D9BlendDesc Graphics_D3D9_UnblendedDesc(int alphaTestEnable, int alphaRef, int alphaFunc, int stageCount);

// Without a description the draw settings decide. 0, or -1 without a device
// and when only textures would be rebound but none changed.
int Graphics_D3D9_StateCache_ApplyBlend(const D3D9BlendDesc* desc, int keepShader, int resolveHandles, int allowShader);
// The description applied after the batch was drawn; the next ordinary draw
// derives everything again.
int Graphics_D3D9_StateCache_SetBlendDesc(const D3D9BlendDesc& desc, int resolveHandles);
