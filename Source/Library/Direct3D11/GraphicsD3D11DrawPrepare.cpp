#include "Direct3D11/GraphicsD3D11DrawPrepare.h"

#include <algorithm>

#include "Direct3D11/GraphicsD3D11Batch.h"
#include "Direct3D11/GraphicsD3D11Device.h"
#include "Direct3D11/GraphicsD3D11DrawState.h"
#include "Direct3D11/GraphicsD3D11HandleObjects.h"
#include "Direct3D11/GraphicsD3D11Shader.h"
#include "Direct3D11/GraphicsD3D11StateCache.h"
#include "Direct3D11/GraphicsD3D11Wrappers.h"
#include "Graphics/GraphicsDeviceHandles.h"
#include "Graphics/GraphicsDrawState.h"
#include "Graphics/GraphicsLight.h"

namespace {

D3D11DrawSettings& settings = Graphics_D3D11_DrawSettings;
D3D11VertexBatch& batch = Graphics_D3D11_Batch;
D3D11DeviceStateCache& cache = Graphics_D3D11_StateCache;

bool HasContext() { return Graphics_D3D11_Objects.context != nullptr; }

}  // namespace

int Graphics_D3D11_PrepareDraw(int flags) {
  if (!HasContext()) return -1;
  using namespace D3D11DrawFlag;
  GraphicsDrawState& core = Graphics_DrawState;
  cache.stateChanged = 0;
  core.stateChanged = 0;

  // Lighting: a changed light set is sent again first.
  const int lighting = (flags & Lighting) && !core.lightingOff;
  if (lighting && core.lightsChanged) Graphics_Light_RefreshEnabled();
  if (lighting != cache.lighting) Graphics_D3D11_StateCache_SetLighting(lighting);
  // The core has no diffuse/specular-from-material switches: vertex colours are used.
  if (!cache.useVertexDiffuse) Graphics_D3D11_StateCache_SetUseVertexDiffuse(1);
  if (!cache.useVertexSpecular) Graphics_D3D11_StateCache_SetUseVertexSpecular(1);
  const int specular = (flags & Specular) ? 1 : 0;
  if (specular != cache.specularEnable) Graphics_D3D11_StateCache_SetSpecularEnable(specular);

  // Z: the core's 3D or 2D set.
  const bool z3D = flags & Z3D;
  const int zEnable = z3D ? core.zEnable3D : core.zEnable2D;
  const int zWrite = z3D ? core.zWrite3D : core.zWrite2D;
  const int zCompare = z3D ? core.zCompare3D : core.zCompare2D;
  const int zBias = z3D ? core.depthBias3D : core.depthBias2D;
  if (zEnable) {
    if (!cache.depth.DepthEnable) Graphics_D3D11_StateCache_SetDepthEnable(1);
    if ((zWrite != 0) != (cache.depth.DepthWriteMask == D3D11_DEPTH_WRITE_MASK_ALL))
      Graphics_D3D11_StateCache_SetDepthWriteEnable(zWrite);
    if (zCompare >= 1 && zCompare <= 8 && cache.depth.DepthFunc != zCompare)
      Graphics_D3D11_StateCache_SetDepthFunc(static_cast<D3D11_COMPARISON_FUNC>(zCompare));
    if (cache.rasterizer.DepthBias != zBias) Graphics_D3D11_StateCache_SetDepthBias(zBias);
  } else {
    if (cache.depth.DepthEnable) Graphics_D3D11_StateCache_SetDepthEnable(0);
    if (cache.depth.DepthWriteMask != D3D11_DEPTH_WRITE_MASK_ZERO) {
      Graphics_D3D11_FlushPendingDraws();
      cache.depth.DepthWriteMask = D3D11_DEPTH_WRITE_MASK_ZERO;
      cache.depthDirty = 1;
      cache.stateChanged = 1;
    }
  }
  if ((core.fillMode == D3D11_FILL_WIREFRAME || core.fillMode == D3D11_FILL_SOLID) &&
      core.fillMode != cache.rasterizer.FillMode)
    Graphics_D3D11_StateCache_SetFillMode(static_cast<D3D11_FILL_MODE>(core.fillMode));
  const int fog = (flags & Fog) ? core.fogEnable : 0;
  if (fog != cache.fogEnable) Graphics_D3D11_StateCache_SetFogEnable(fog);

  if (!(flags & KeepBlend)) {
    int alphaTest = 0, alphaChannel = 0;
    if ((flags & (Texture | Transparent)) == (Texture | Transparent) &&
        (flags & (TextureAlpha | TextureTransparentColor))) {
      const bool blended = core.blendMode != 0 && core.blendMode != 8;
      if (blended || (!(flags & IntegerCoordinates) && core.drawMode == 1)) {
        alphaChannel = 1;
      } else {
        alphaTest = (flags & TextureTransparentColor) ? 1 : 0;
        alphaChannel = (flags & TextureAlpha) ? 1 : 0;
      }
    }
    // The core keeps no ignore-texture-colour, keep-destination-alpha or
    // custom-blend settings yet: they stay off.
    const int custom[7] = {};
    if (settings.blendMode != core.blendMode || !std::equal(custom, custom + 7, settings.custom) ||
        settings.alphaTest != alphaTest || settings.alphaChannel != alphaChannel)
      Graphics_D3D11_DrawState_SetBlendSettings(core.blendMode, custom, alphaTest, alphaChannel);
    if (settings.userAlphaTestFunction != core.alphaTestMode ||
        settings.userAlphaTestReference != core.alphaTestRef)
      Graphics_D3D11_DrawState_SetUserAlphaTest(core.alphaTestMode, core.alphaTestRef);
    if (settings.settingsChanged || settings.textureChanged || !cache.pixelShaderLibrary)
      Graphics_D3D11_DrawSetting_ApplyShaderAndBlend();
  }

  if (core.drawMode != cache.drawMode) Graphics_D3D11_StateCache_SetDrawMode(core.drawMode);
  if (core.maxAnisotropy != cache.maxAnisotropy) Graphics_D3D11_StateCache_SetMaxAnisotropy(core.maxAnisotropy, -1);

  if (flags & Culling) {
    const int cull = cache.rasterizer.CullMode == D3D11_CULL_BACK ? 1 : cache.rasterizer.CullMode == D3D11_CULL_FRONT ? 2 : 0;
    if (cull != core.cullMode) Graphics_D3D11_StateCache_SetCullMode(core.cullMode);
  } else if (cache.rasterizer.CullMode != D3D11_CULL_NONE) {
    Graphics_D3D11_FlushPendingDraws();
    cache.rasterizer.CullMode = D3D11_CULL_NONE;
    cache.rasterizerDirty = 1;
    cache.stateChanged = 1;
  }

  if (flags & TextureAddressing) {
    for (int s = 0; s < 16; ++s) {
      const auto u = static_cast<D3D11_TEXTURE_ADDRESS_MODE>(core.textureAddressU[s]);
      const auto v = static_cast<D3D11_TEXTURE_ADDRESS_MODE>(core.textureAddressV[s]);
      if (u < 1 || u > 5 || v < 1 || v > 5) continue;
      if (u == v) {
        if (cache.samplers[s].AddressU != u || cache.samplers[s].AddressV != u)
          Graphics_D3D11_StateCache_SetTextureAddress(u, s);
      } else {
        if (cache.samplers[s].AddressU != u) Graphics_D3D11_StateCache_SetTextureAddressU(u, s);
        if (cache.samplers[s].AddressV != v) Graphics_D3D11_StateCache_SetTextureAddressV(v, s);
      }
    }
  } else {
    for (int s = 0; s < 4; ++s) {
      if (cache.samplers[s].AddressU != D3D11_TEXTURE_ADDRESS_CLAMP ||
          cache.samplers[s].AddressV != D3D11_TEXTURE_ADDRESS_CLAMP)
        Graphics_D3D11_StateCache_SetTextureAddress(D3D11_TEXTURE_ADDRESS_CLAMP, s);
    }
  }
  settings.lastDrawFlags = flags;
  return 0;
}

namespace {

// Blend mode 3 is drawn by the blend table's reverse-subtract row.
constexpr int kSubtractRow = 16;
// The reference of the alpha test a draw turns on with its alpha-test flag.
constexpr int kAlphaTestFlagReference = 16;
// The textured pixel shaders come in four groups: without a blend graph,
// then blend-graph kinds 0, 1 and 2.
constexpr int kTexturedShadersPerGroup = D3D11TexturedPixelShaderCount / 4;
constexpr int kBlendGraphKinds = 3;
// The core's shadow maps sit behind the draw's own textures, from this slot.
constexpr int kFirstShadowMapSlot = 8;

// The alpha test of a draw; off, it keeps the function the shader choice reads.
struct AlphaTestChoice {
  int on;
  int function;
  int reference;
};
constexpr AlphaTestChoice kAboveZero = {1, D3D11AlphaTest_Greater, 0};

// What a kind of draw sets besides its shader: the alpha test, the blend
// table row, and the factor colour where the kind has one.
struct PixelStageChoice {
  AlphaTestChoice test;
  int row;
  bool factorChosen;
  float factor[4];
};

// A texture without a blend graph: its alpha-test flag, or a row that tests
// at zero, turns the test on where the user set none.
void ChooseTextured(bool user, const D3D11BlendModeRow& row, PixelStageChoice& choice) {
  if (user) return;
  if (settings.alphaTest) {
    choice.test = {1, D3D11AlphaTest_Greater, kAlphaTestFlagReference};
  } else if (row.desc.BlendEnable && row.alphaTestAtZero) {
    choice.test = kAboveZero;
  }
}

// Blend-graph kind 0, the cross-fade: the ratio in the factor's alpha.
void ChooseCrossFade(bool user, const D3D11BlendModeRow& row, PixelStageChoice& choice) {
  if (!user && (settings.alphaTest || row.desc.BlendEnable || settings.alphaChannel)) choice.test = kAboveZero;
  choice.factor[0] = choice.factor[1] = choice.factor[2] = 1.0f;
  choice.factor[3] = settings.crossFadeRatio / 255.0f;
  choice.factorChosen = true;
}

// The wipe's soft-ramp factor: scale in blue, offset in alpha.
void WipeFactor(int border, int range, float factor[4]) {
  const int ks = range <= 64 ? 1280 : range <= 128 ? 768 : 512;
  const float scale = range <= 64 ? 4.0f : range <= 128 ? 2.0f : 1.0f;
  const int ts = range <= 64 ? 1024 : range <= 128 ? 512 : 256;
  const int w = ks - (border * ks) / 255;
  float offset;
  if (w < ts) {
    offset = -(255 - (w * 255) / ts) / 255.0f;
  } else {
    const int spread = range <= 64 ? 64 : range <= 128 ? 128 : 255;
    offset = static_cast<float>(((w - ts) * spread / 256)) / 255.0f;
  }
  factor[2] = scale;
  factor[3] = offset;
}

// Blend-graph kind 1, the wipe: a hard edge is the alpha test at the border,
// drawn unblended; a soft one is the ramp factor. A full border draws nothing.
void ChooseWipe(PixelStageChoice& choice) {
  const int border = settings.wipeBorder, range = settings.wipeRange;
  batch.skipDraw = border == 255;
  choice.factor[0] = choice.factor[1] = 0.0f;
  if (range <= 1) {
    const bool alpha = settings.alphaChannel || settings.alphaTest;
    choice.test = {1, D3D11AlphaTest_GreaterEqual, border == 0 && alpha ? 1 : border};
    choice.row = GraphicsBlend_None;
    choice.factor[2] = 1.0f;
    choice.factor[3] = 0.0f;
  } else {
    choice.test.on = 0;
    choice.test.function = D3D11AlphaTest_Greater;
    WipeFactor(border, range, choice.factor);
  }
  choice.factorChosen = true;
}

// Blend-graph kind 2, the alpha mask: a blending row tests at zero.
void ChooseAlphaMask(bool user, const D3D11BlendModeRow& row, PixelStageChoice& choice) {
  if (!user && row.desc.BlendEnable) choice.test = kAboveZero;
}

}  // namespace

// The blend table row of the blend mode. An unblended draw writes its alpha
// into a draw screen with alpha, and blends where its texture or blend graph
// brings alpha.
int Graphics_D3D11_DrawSetting_BlendRow(bool hasTexture, bool hasBlend) {
  int row = settings.blendMode;
  if (row < 0 || row > 32) row = GraphicsBlend_None;
  if (row == GraphicsBlend_Subtract) row = kSubtractRow;
  if (row != GraphicsBlend_None) return row;
  if (Graphics_DrawState.drawScreenHasAlpha) row = GraphicsBlend_Write;
  if (!hasTexture) return row;
  if (hasBlend) {
    const int kind = settings.blendGraphKind;
    if (((kind == 0 || kind == 2) && (settings.alphaTest || settings.alphaChannel)) || kind == 1)
      row = GraphicsBlend_Alpha;
  } else if (settings.alphaChannel) {
    row = GraphicsBlend_Alpha;
  }
  return row;
}

int Graphics_D3D11_DrawSetting_ApplyShaderAndBlend() {
  if (!HasContext()) return -1;
  // Vertices written so far belong to the state before this choice.
  if (batch.count > 0) Graphics_D3D11_FlushVertexBatch(-1, 0);
  settings.settingsChanged = settings.textureChanged = 0;
  cache.stateChanged = 1;
  ID3D11ShaderResourceView* views[16] = {};
  int viewCount = 0;

  const bool hasTexture = settings.texture != nullptr;
  const bool hasBlend = settings.blendTexture != nullptr;
  const int rowIndex = Graphics_D3D11_DrawSetting_BlendRow(hasTexture, hasBlend);
  const D3D11BlendModeRow& row = Graphics_D3D11_BlendModeTable[rowIndex];
  const int kind = row.shaderKind;
  const int ita = (!settings.alphaChannel && !settings.alphaTest && (!cache.depth.DepthEnable || hasBlend)) ? 1 : 0;
  const int itc = settings.ignoreTextureColor ? 1 : 0;

  const bool user = settings.userAlphaTestFunction != -1;
  PixelStageChoice choice = {};
  choice.test = user ? AlphaTestChoice{1, settings.userAlphaTestFunction, settings.userAlphaTestReference}
                     : AlphaTestChoice{0, D3D11AlphaTest_Greater, 0};
  choice.row = rowIndex;
  int group = -1;
  batch.skipDraw = 0;
  if (!hasTexture) {
    batch.kind = 0;
  } else if (!hasBlend) {
    batch.kind = 1;
    views[0] = settings.textureView;
    viewCount = 1;
    ChooseTextured(user, row, choice);
    group = 0;
  } else {
    batch.kind = 2;
    views[0] = settings.textureView;
    views[1] = settings.blendTextureView;
    viewCount = 2;
    switch (settings.blendGraphKind) {
      case 0: ChooseCrossFade(user, row, choice); break;
      case 1: ChooseWipe(choice); break;
      case 2: ChooseAlphaMask(user, row, choice); break;
      default: break;
    }
    if (settings.blendGraphKind >= 0 && settings.blendGraphKind < kBlendGraphKinds) group = settings.blendGraphKind + 1;
  }
  const AlphaTestChoice& test = choice.test;
  const int general = Graphics_D3D11_IsGeneralAlphaTest(test.on, test.function);
  ID3D11PixelShader* shader = nullptr;
  if (!hasTexture) {
    shader = Graphics_D3D11_Shaders.noTexture[kind * 2 + general];
  } else if (group >= 0) {
    const int inGroup = ((kind * 2 + itc) * 2 + ita) * 2 + general;
    shader = Graphics_D3D11_Shaders.textured[group * kTexturedShadersPerGroup + inGroup];
  }
  // The core's shadow maps, clamped and filtered bilinearly; not the one
  // being drawn into. A draw preparation's draw-mode step after this sets
  // every sampler's filter again.
  const GraphicsDrawState& core = Graphics_DrawState;
  for (int i = 0; i < GraphicsShadowMapSlots; ++i) {
    ShadowMapHandleEntry* shadowMap = Graphics_ShadowMap_GetEntry(core.shadowMaps[i], 0);
    if (!shadowMap || core.shadowMaps[i] == core.renderTargets[0]) continue;
    const int slot = kFirstShadowMapSlot + i;
    views[slot] = Graphics_D3D11_ShadowMapObjects(shadowMap)->view;
    Graphics_D3D11_StateCache_SetTextureAddressUVW(D3D11_TEXTURE_ADDRESS_CLAMP, D3D11_TEXTURE_ADDRESS_CLAMP,
                                                   D3D11_TEXTURE_ADDRESS_CLAMP, slot);
    Graphics_D3D11_StateCache_SetSampleFilter(D3D11_FILTER_MIN_MAG_MIP_LINEAR, slot);
    viewCount = slot + 1;
  }
  if (viewCount > 0) Graphics_D3D11_StateCache_SetPSShaderResources(0, viewCount, views);
  if (test.on) {
    if (cache.alphaTestReference != test.reference) Graphics_D3D11_StateCache_SetAlphaTestRef(test.reference);
    if (cache.alphaTestFunction != test.function) Graphics_D3D11_StateCache_SetAlphaTestFunc(test.function);
  } else {
    // Off: the reference -1 and the function the shaders assume.
    if (cache.alphaTestReference != -1) Graphics_D3D11_StateCache_SetAlphaTestRef(-1);
    if (cache.alphaTestFunction != D3D11AlphaTest_Greater)
      Graphics_D3D11_StateCache_SetAlphaTestFunc(D3D11AlphaTest_Greater);
  }
  cache.alphaTestEnable = test.on;
  cache.generalAlphaTest = general;
  if (choice.factorChosen) Graphics_D3D11_StateCache_SetFactorColor(choice.factor);
  const D3D11BlendParams params = {choice.row,
                                   settings.custom[0],
                                   settings.custom[1],
                                   settings.custom[2],
                                   settings.custom[3],
                                   settings.custom[4],
                                   settings.custom[5],
                                   settings.custom[6],
                                   settings.keepDestAlpha};
  Graphics_D3D11_StateCache_SetBlendMode(params);
  if (cache.pixelShader != shader || !cache.pixelShaderLibrary) {
    cache.pixelShader = shader;
    cache.pixelShaderLibrary = 1;
    ID3D11DeviceContext_PSSetShader(shader, nullptr, 0);
  }
  Graphics_D3D11_Batch_Map();
  return 0;
}

