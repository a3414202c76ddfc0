#include "Direct3D11/GraphicsD3D11Batch.h"

#include <algorithm>
#include <cstring>

#include "Core/ASyncLoad.h"
#include "Core/Log.h"
#include "Direct3D11/GraphicsD3D11Device.h"
#include "Direct3D11/GraphicsD3D11Formats.h"
#include "Direct3D11/GraphicsD3D11HandleObjects.h"
#include "Direct3D11/GraphicsD3D11Shader.h"
#include "Direct3D11/GraphicsD3D11StateCache.h"
#include "Direct3D11/GraphicsD3D11Wrappers.h"
#include "Graphics/GraphicsDeviceHandles.h"
#include "Graphics/GraphicsDispatch.h"
#include "Graphics/GraphicsDrawState.h"
#include "Graphics/GraphicsLight.h"
#include "Graphics/GraphicsScreen.h"
#include "Model/Model.h"
#include "Windows/LibraryWin.h"

D3D11DrawSettings Graphics_D3D11_DrawSettings;
D3D11VertexBatch Graphics_D3D11_Batch;

namespace {

D3D11DrawSettings& settings = Graphics_D3D11_DrawSettings;
D3D11VertexBatch& batch = Graphics_D3D11_Batch;
D3D11DeviceStateCache& cache = Graphics_D3D11_StateCache;

bool HasContext() { return Graphics_D3D11_Objects.context != nullptr; }

void FlushPending() {
  Graphics_Hardware_FlushVertices_Platform(0);
  MV1_FlushPendingMeshDraw();
}

// The common shape of the draw-state setters.
template <typename Store>
int SetSetting(bool unchanged, bool flushUnderForce, bool marksState, Store store) {
  if (!HasContext()) return -1;
  if (unchanged && !cache.force) return 0;
  if (!cache.force || flushUnderForce) FlushPending();
  store();
  settings.settingsChanged = 1;
  if (marksState) cache.stateChanged = 1;
  return 0;
}

int Capacity(int kind) { return D3D11BatchBytes / Graphics_D3D11_VertexStrides[kind]; }

int VertexKindOfBatch() {
  if (!batch.is3D) return batch.kind;
  return batch.kind == 2 ? 0 : batch.kind + 3;
}

void MapBatch() {
  if (batch.mapped || !batch.buffer) return;
  D3D11_MAPPED_SUBRESOURCE mapped{};
  if (ID3D11DeviceContext_Map(batch.buffer, 0, D3D11_MAP_WRITE_DISCARD, 0, &mapped) == S_OK) {
    batch.mapped = static_cast<uint8_t*>(mapped.pData);
  }
  batch.write = batch.mapped;
}

void UnmapBatch() {
  if (!batch.mapped) return;
  ID3D11DeviceContext_Unmap(batch.buffer, 0);
  batch.mapped = batch.write = nullptr;
}

int32_t FlushOnMainThread(MainThreadRequest* request) {
  const int next3D = *static_cast<int*>(request->arguments);
  return Graphics_D3D11_FlushVertexBatch(next3D, 0);
}

constexpr const wchar_t* kVertexBufferFailure = L"汎用描画用の頂点バッファの作成に失敗しました( サイズ %d byte )\n";
constexpr const wchar_t* kIndexBufferFailure = L"汎用描画用のインデックスバッファの作成に失敗しました( サイズ %d byte )\n";

// Releases a common buffer, unbinding it first where the cache holds it.
void Drop(ID3D11Buffer*& buffer, int32_t& size, UINT bind) {
  if (!buffer) return;
  if (bind == D3D11_BIND_VERTEX_BUFFER && cache.vertexBuffer == buffer) {
    cache.vertexBuffer = nullptr;
    ID3D11Buffer* none = nullptr;
    const UINT zero = 0;
    ID3D11DeviceContext_IASetVertexBuffers(0, 1, &none, &zero, &zero);
  }
  if (bind == D3D11_BIND_INDEX_BUFFER && cache.indexBuffer == buffer) {
    cache.indexBuffer = nullptr;
    cache.indexFormat = DXGI_FORMAT_R16_UINT;
  }
  ID3D11Buffer_Release(buffer);
  buffer = nullptr;
  size = 0;
}

// Grows a common buffer to at least `bytes`.
int Reserve(ID3D11Buffer*& buffer, int32_t& size, int bytes, UINT bind, const wchar_t* failure) {
  if (buffer && size >= bytes) return 0;
  Drop(buffer, size, bind);
  const int rounded = ((bytes + 16384 + 15) / 16) * 16;
  D3D11_BUFFER_DESC desc{};
  desc.ByteWidth = static_cast<UINT>(rounded);
  desc.Usage = D3D11_USAGE_DYNAMIC;
  desc.BindFlags = bind;
  desc.CPUAccessFlags = D3D11_CPU_ACCESS_WRITE;
  if (ID3D11Device_CreateBuffer(&desc, nullptr, &buffer) != S_OK) {
    buffer = nullptr;
    Log_FormatUTF16(failure, rounded);
    return -1;
  }
  size = rounded;
  return 0;
}

// Copies into a common buffer, its old content discarded. A buffer that
// cannot be mapped (Wine makes buffers near 2 GB but maps them to null) is
// dropped like one that could not be made, so the next draw makes one of
// its own size.
int Upload(ID3D11Buffer*& buffer, int32_t& size, UINT bind, const wchar_t* failure, const void* data, size_t bytes) {
  D3D11_MAPPED_SUBRESOURCE mapped{};
  const HRESULT result = ID3D11DeviceContext_Map(buffer, 0, D3D11_MAP_WRITE_DISCARD, 0, &mapped);
  if (result == S_OK && mapped.pData) {
    std::memcpy(mapped.pData, data, bytes);
    ID3D11DeviceContext_Unmap(buffer, 0);
    return 0;
  }
  if (result == S_OK) ID3D11DeviceContext_Unmap(buffer, 0);
  Log_FormatUTF16(failure, size);
  Drop(buffer, size, bind);
  return -1;
}

}  // namespace

// ---- Draw-state setters

int Graphics_D3D11_DrawState_SetTexture(ID3D11Texture2D* texture, ID3D11ShaderResourceView* view) {
  if (!HasContext()) return -1;
  if (settings.texture == texture && !cache.force) return 0;
  // A forced change still draws what is batched: the next vertices belong
  // to the new texture.
  FlushPending();
  if (!settings.texture != !texture) settings.settingsChanged = 1;
  settings.texture = texture;
  settings.textureView = view;
  settings.textureChanged = 1;
  cache.stateChanged = 1;
  return 0;
}

int Graphics_D3D11_DrawState_SetBlendTexture(ID3D11Texture2D* texture, ID3D11ShaderResourceView* view, int width,
                                             int height) {
  if (!HasContext()) return -1;
  if (settings.blendTexture == texture && !cache.force) return 0;
  FlushPending();
  if (!settings.blendTexture != !texture) settings.settingsChanged = 1;
  settings.blendTexture = texture;
  settings.blendTextureView = view;
  if (texture && width > 0 && height > 0) {
    settings.blendTextureSize[0] = static_cast<float>(width);
    settings.blendTextureSize[1] = static_cast<float>(height);
    settings.blendTextureInverseSize[0] = 1.0f / width;
    settings.blendTextureInverseSize[1] = 1.0f / height;
  }
  settings.textureChanged = 1;
  cache.stateChanged = 1;
  return 0;
}

int Graphics_D3D11_DrawState_SetBlendGraphParam(int kind, const int* p) {
  const bool unchanged = settings.blendGraphKind == kind &&
                         (kind == 0   ? settings.crossFadeRatio == p[0]
                          : kind == 1 ? settings.wipeBorder == p[0] && settings.wipeRange == p[1]
                                      : true);
  return SetSetting(unchanged, false, true, [&] {
    settings.blendGraphKind = kind;
    if (kind == 0) settings.crossFadeRatio = p[0];
    if (kind == 1) {
      settings.wipeBorder = p[0];
      settings.wipeRange = p[1];
    }
  });
}

int Graphics_D3D11_DrawState_SetUserAlphaTest(int function, int reference) {
  const bool unchanged =
      settings.userAlphaTestFunction == function && settings.userAlphaTestReference == reference;
  return SetSetting(unchanged, true, true, [&] {
    settings.userAlphaTestFunction = function;
    settings.userAlphaTestReference = reference;
  });
}

int Graphics_D3D11_DrawState_SetBlendSettings(int mode, const int custom[7], int alphaTest, int alphaChannel) {
  const bool unchanged = settings.blendMode == mode && std::equal(custom, custom + 7, settings.custom) &&
                         settings.alphaTest == alphaTest && settings.alphaChannel == alphaChannel;
  return SetSetting(unchanged, true, true, [&] {
    settings.blendMode = mode;
    std::copy(custom, custom + 7, settings.custom);
    settings.alphaTest = alphaTest;
    settings.alphaChannel = alphaChannel;
  });
}

int Graphics_D3D11_DrawState_SetKeepDestAlpha(int flag) {
  return SetSetting(settings.keepDestAlpha == flag, true, true, [&] { settings.keepDestAlpha = flag; });
}

int Graphics_D3D11_DrawState_SetIgnoreTextureColor(int flag) {
  return SetSetting(settings.ignoreTextureColor == flag, true, false, [&] {
    settings.ignoreTextureColor = flag;
    const float value[3] = {flag ? 1.0f : 0.0f, flag ? 1.0f : 0.0f, flag ? 1.0f : 0.0f};
    Graphics_D3D11_ConstantBuffer_Write(Graphics_D3D11_Constants.psBase, D3D11Offsets::IgnoreTextureColor, value,
                                        12);
  });
}

int Graphics_D3D11_DrawState_SetIgnoreTextureAlpha(int flag) {
  return SetSetting(settings.ignoreTextureAlpha == flag, true, false, [&] {
    settings.ignoreTextureAlpha = flag;
    const float value = flag ? 1.0f : 0.0f;
    Graphics_D3D11_ConstantBuffer_Write(Graphics_D3D11_Constants.psBase, D3D11Offsets::IgnoreTextureAlpha, &value,
                                        4);
  });
}

int Graphics_D3D11_DrawState_SetPixelShaderFlag(int flag) {
  return SetSetting(settings.pixelShaderFlag == flag, true, false, [&] {
    settings.pixelShaderFlag = flag;
    const int32_t value = flag ? 1 : 0;
    Graphics_D3D11_ConstantBuffer_Write(Graphics_D3D11_Constants.psBase, D3D11Offsets::PixelFlag, &value, 4);
  });
}

void Graphics_D3D11_DrawState_ReapplyTexture() {
  Graphics_D3D11_DrawState_SetTexture(settings.texture, settings.textureView);
}

void Graphics_D3D11_DrawState_ResetSettings() {
  const int32_t saved = cache.force;
  cache.force = 1;
  Graphics_D3D11_DrawState_SetIgnoreTextureColor(0);
  Graphics_D3D11_DrawState_SetIgnoreTextureAlpha(0);
  Graphics_D3D11_DrawState_SetPixelShaderFlag(0);
  Graphics_D3D11_DrawState_SetKeepDestAlpha(0);
  cache.force = saved;
  settings.blendMode = 0;
  std::fill(std::begin(settings.custom), std::end(settings.custom), 0);
  settings.userAlphaTestFunction = -1;
  settings.userAlphaTestReference = 0;
  settings.blendTexture = nullptr;
  settings.blendTextureView = nullptr;
  settings.blendGraphKind = 0;
  settings.wipeBorder = -1;
  settings.texture = nullptr;
  settings.textureView = nullptr;
  settings.alphaChannel = settings.alphaTest = 0;
  settings.settingsChanged = 1;
}

// ---- Draw preparation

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
      FlushPending();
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
    FlushPending();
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

}  // namespace

int Graphics_D3D11_DrawSetting_ApplyShaderAndBlend() {
  if (!HasContext()) return -1;
  // Vertices written so far belong to the state before this choice.
  if (batch.count > 0) Graphics_D3D11_FlushVertexBatch(-1, 0);
  settings.settingsChanged = settings.textureChanged = 0;
  cache.stateChanged = 1;
  ID3D11ShaderResourceView* views[16] = {};
  int viewCount = 0;
  bool factorChosen = false;
  float factor[4] = {0, 0, 0, 0};

  int m = settings.blendMode;
  if (m < 0 || m > 32) m = 0;
  if (m == GraphicsBlend_Subtract) m = kSubtractRow;
  const bool hasTexture = settings.texture != nullptr;
  const bool hasBlend = settings.blendTexture != nullptr;
  if (m == 0) {
    // Into a draw screen with an alpha channel, an unblended draw writes its alpha too.
    if (Graphics_DrawState.drawScreenHasAlpha) m = GraphicsBlend_Write;
    if (hasTexture) {
      if (hasBlend) {
        if (((settings.blendGraphKind == 0 || settings.blendGraphKind == 2) &&
             (settings.alphaTest || settings.alphaChannel)) ||
            settings.blendGraphKind == 1)
          m = 1;
      } else if (settings.alphaChannel) {
        m = 1;
      }
    }
  }
  const D3D11BlendModeRow& row = Graphics_D3D11_BlendModeTable[m];
  const int kind = row.shaderKind;
  const bool rowBlends = row.desc.BlendEnable != 0;
  const int ita = (!settings.alphaChannel && !settings.alphaTest && (!cache.depth.DepthEnable || hasBlend)) ? 1 : 0;
  const int itc = settings.ignoreTextureColor ? 1 : 0;

  const bool user = settings.userAlphaTestFunction != -1;
  int testOn = user ? 1 : 0;
  int function = user ? settings.userAlphaTestFunction : D3D11AlphaTest_Greater;
  int reference = user ? settings.userAlphaTestReference : 0;
  int group = -1;
  ID3D11PixelShader* shader = nullptr;
  batch.skipDraw = 0;
  if (!hasTexture) {
    batch.kind = 0;
    shader = Graphics_D3D11_Shaders.noTexture[kind * 2 + Graphics_D3D11_IsGeneralAlphaTest(testOn, function)];
  } else if (!hasBlend) {
    batch.kind = 1;
    views[0] = settings.textureView;
    viewCount = 1;
    if (!user) {
      if (settings.alphaTest) {
        testOn = 1;
        reference = kAlphaTestFlagReference;
        function = D3D11AlphaTest_Greater;
      } else if (rowBlends && row.alphaTestAtZero) {
        testOn = 1;
        reference = 0;
        function = D3D11AlphaTest_Greater;
      }
    }
    group = 0;
  } else {
    batch.kind = 2;
    views[0] = settings.textureView;
    views[1] = settings.blendTextureView;
    viewCount = 2;
    switch (settings.blendGraphKind) {
      case 0:
        if (!user && (settings.alphaTest || rowBlends || settings.alphaChannel)) {
          testOn = 1;
          reference = 0;
          function = D3D11AlphaTest_Greater;
        }
        factor[0] = factor[1] = factor[2] = 1.0f;
        factor[3] = settings.crossFadeRatio / 255.0f;
        factorChosen = true;
        group = 1;
        break;
      case 1: {
        const int border = settings.wipeBorder, range = settings.wipeRange;
        batch.skipDraw = border == 255;
        factor[0] = factor[1] = 0.0f;
        if (range <= 1) {
          testOn = 1;
          reference = (border == 0 && (settings.alphaChannel || settings.alphaTest)) ? 1 : border;
          function = D3D11AlphaTest_GreaterEqual;
          m = 0;
          factor[2] = 1.0f;
          factor[3] = 0.0f;
        } else {
          testOn = 0;
          function = D3D11AlphaTest_Greater;
          WipeFactor(border, range, factor);
        }
        factorChosen = true;
        group = 2;
        break;
      }
      case 2:
        if (!user && rowBlends) {
          testOn = 1;
          reference = 0;
          function = D3D11AlphaTest_Greater;
        }
        group = 3;
        break;
      default: break;
    }
  }
  const int general = Graphics_D3D11_IsGeneralAlphaTest(testOn, function);
  if (group >= 0) {
    shader = Graphics_D3D11_Shaders.textured[group * kTexturedShadersPerGroup + ((kind * 2 + itc) * 2 + ita) * 2 + general];
  }
  // The core's shadow maps sit behind the draw's own textures, in slots 8-10,
  // clamped; not the one being drawn into. Their filter is the draw mode's,
  // which every draw sets for all samplers.
  const GraphicsDrawState& core = Graphics_DrawState;
  for (int i = 0; i < GraphicsShadowMapSlots; ++i) {
    ShadowMapHandleEntry* shadowMap = Graphics_ShadowMap_GetEntry(core.shadowMaps[i], 0);
    if (!shadowMap || core.shadowMaps[i] == core.renderTargets[0]) continue;
    const int slot = 8 + i;
    views[slot] = Graphics_D3D11_ShadowMapObjects(shadowMap)->view;
    Graphics_D3D11_StateCache_SetTextureAddressUVW(D3D11_TEXTURE_ADDRESS_CLAMP, D3D11_TEXTURE_ADDRESS_CLAMP,
                                                   D3D11_TEXTURE_ADDRESS_CLAMP, slot);
    viewCount = slot + 1;
  }
  if (viewCount > 0) Graphics_D3D11_StateCache_SetPSShaderResources(0, viewCount, views);
  if (testOn) {
    if (cache.alphaTestReference != reference) Graphics_D3D11_StateCache_SetAlphaTestRef(reference);
    if (cache.alphaTestFunction != function) Graphics_D3D11_StateCache_SetAlphaTestFunc(function);
  } else {
    if (cache.alphaTestReference != -1) Graphics_D3D11_StateCache_SetAlphaTestRef(-1);
    if (cache.alphaTestFunction != 5) Graphics_D3D11_StateCache_SetAlphaTestFunc(5);
  }
  cache.alphaTestEnable = testOn;
  cache.generalAlphaTest = general;
  if (factorChosen) Graphics_D3D11_StateCache_SetFactorColor(factor);
  const D3D11BlendParams params = {m,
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
  MapBatch();
  return 0;
}

// ---- The batch

int Graphics_D3D11_Batch_Create() {
  if (batch.buffer) return 0;
  D3D11_BUFFER_DESC desc{};
  desc.ByteWidth = D3D11BatchBytes;
  desc.Usage = D3D11_USAGE_DYNAMIC;
  desc.BindFlags = D3D11_BIND_VERTEX_BUFFER;
  desc.CPUAccessFlags = D3D11_CPU_ACCESS_WRITE;
  if (ID3D11Device_CreateBuffer(&desc, nullptr, &batch.buffer) != S_OK) {
    batch.buffer = nullptr;
    return -1;
  }
  return 0;
}

void Graphics_D3D11_Batch_Release() {
  UnmapBatch();
  for (ID3D11Buffer** buffer : {&batch.buffer, &batch.commonVertices, &batch.commonIndices}) {
    if (*buffer) ID3D11Buffer_Release(*buffer);
    *buffer = nullptr;
  }
  batch = {};
}

void Graphics_D3D11_Batch_Reset() {
  batch.kind = 1;
  batch.vertexColor = 0xFFFFFFFF;
  batch.count = 0;
  batch.is3D = 0;
  MapBatch();
  batch.write = batch.mapped;
}

uint8_t* Graphics_D3D11_Batch_Append(int count, D3D11_PRIMITIVE_TOPOLOGY topology, int is3D) {
  if (!HasContext()) return nullptr;
  MV1_FlushPendingMeshDraw();
  const int kind = is3D && batch.kind == 2 ? 0 : batch.kind + (is3D ? 3 : 0);
  if (count > D3D11BatchBytes / Graphics_D3D11_VertexStrides[kind]) return nullptr;
  if (batch.is3D != is3D || batch.topology != topology || batch.count + count >= Capacity(kind)) {
    Graphics_D3D11_FlushVertexBatch(is3D, 0);
    batch.topology = topology;
  }
  MapBatch();
  if (!batch.mapped) return nullptr;
  uint8_t* at = batch.write;
  batch.write += count * Graphics_D3D11_VertexStrides[kind];
  batch.count += count;
  return at;
}

int Graphics_D3D11_FlushVertexBatch(int next3D, int fromLoaderThread) {
  if (fromLoaderThread) {
    int argument = next3D;
    MainThreadRequest request{};
    request.function = &FlushOnMainThread;
    request.arguments = &argument;
    return ASyncLoad_RequestMainThreadCall(&request);
  }
  if (!HasContext()) return -1;
  if (batch.count > 0 && !System_GetEndRequest() && !batch.skipDraw) {
    const int kind = VertexKindOfBatch();
    UnmapBatch();
    Graphics_D3D11_StateCache_SetPrimitiveTopology(batch.topology);
    Graphics_D3D11_StateCache_SetInputLayout(Graphics_D3D11_InputLayouts[kind]);
    Graphics_D3D11_StateCache_SetVertexShader(Graphics_D3D11_Shaders.baseVertex[kind], 1);
    if (cache.geometryShader) Graphics_D3D11_StateCache_ClearGeometryShader();
    Graphics_D3D11_StateCache_SetVertexBuffer(batch.buffer, static_cast<UINT>(Graphics_D3D11_VertexStrides[kind]));
    Graphics_D3D11_StateCache_CommitBeforeDraw();
    ID3D11DeviceContext_Draw(static_cast<UINT>(batch.count), 0);
    ++Graphics_Present.drawCalls;
  }
  batch.count = 0;
  if (next3D >= 0) batch.is3D = next3D;
  MapBatch();
  batch.write = batch.mapped;
  return 0;
}

uint32_t Graphics_D3D11_GetVertexColorWord() {
  const GraphicsDrawState& core = Graphics_DrawState;
  // The core has no alpha-in-no-blend switch yet: it counts as off.
  const uint32_t alpha = core.blendMode == 0 ? 255u : static_cast<uint32_t>(std::clamp(core.blendParam, 0, 255));
  const uint32_t r = (core.brightness >> 16) & 0xFF, g = (core.brightness >> 8) & 0xFF, b = core.brightness & 0xFF;
  if (Graphics_D3D11_Caps.bgraVertexColor) return (alpha << 24) | (r << 16) | (g << 8) | b;
  return (alpha << 24) | (b << 16) | (g << 8) | r;
}

// ---- Caller vertex arrays

int Graphics_D3D11_CommonBuffer_ReserveVertices(int bytes) {
  return Reserve(batch.commonVertices, batch.commonVertexBytes, bytes, D3D11_BIND_VERTEX_BUFFER, kVertexBufferFailure);
}

void Graphics_D3D11_CommonBuffer_ReleaseIndices() {
  Drop(batch.commonIndices, batch.commonIndexBytes, D3D11_BIND_INDEX_BUFFER);
}

int Graphics_D3D11_CommonBuffer_ReserveIndices(int bytes) {
  return Reserve(batch.commonIndices, batch.commonIndexBytes, bytes, D3D11_BIND_INDEX_BUFFER, kIndexBufferFailure);
}

int Graphics_D3D11_DrawUserIndexedPrimitive(int vertexKind, D3D11_PRIMITIVE_TOPOLOGY topology, const void* vertices,
                                            int vertexCount, const void* indices, int indexCount,
                                            DXGI_FORMAT indexFormat, int setShader) {
  if (!HasContext()) return -1;
  if (vertexKind < 0 || vertexKind > 6 || vertexCount <= 0) return -1;
  const int stride = Graphics_D3D11_VertexStrides[vertexKind];
  const int indexBytes = indexFormat == DXGI_FORMAT_R16_UINT ? 2 : indexFormat == DXGI_FORMAT_R32_UINT ? 4 : 0;
  const bool indexed = indices != nullptr;
  // A buffer that cannot grow draws nothing.
  if (Graphics_D3D11_CommonBuffer_ReserveVertices(vertexCount * stride) != 0) return -1;
  if (indexed && Graphics_D3D11_CommonBuffer_ReserveIndices(indexCount * indexBytes) != 0) return -1;
  if (Upload(batch.commonVertices, batch.commonVertexBytes, D3D11_BIND_VERTEX_BUFFER, kVertexBufferFailure, vertices,
             static_cast<size_t>(vertexCount) * stride) != 0)
    return -1;
  if (indexed && Upload(batch.commonIndices, batch.commonIndexBytes, D3D11_BIND_INDEX_BUFFER, kIndexBufferFailure,
                        indices, static_cast<size_t>(indexCount) * indexBytes) != 0)
    return -1;
  Graphics_D3D11_StateCache_SetPrimitiveTopology(topology);
  Graphics_D3D11_StateCache_SetInputLayout(Graphics_D3D11_InputLayouts[vertexKind]);
  if (setShader) {
    if (vertexKind == 5) {
      if (!Graphics_D3D11_Shader_Normal3DDraw_Setup()) return -1;
    } else {
      Graphics_D3D11_StateCache_SetVertexShader(Graphics_D3D11_Shaders.baseVertex[vertexKind], 1);
    }
    if (indexed && cache.geometryShader) Graphics_D3D11_StateCache_ClearGeometryShader();
  }
  Graphics_D3D11_StateCache_SetVertexBuffer(batch.commonVertices, static_cast<UINT>(stride));
  if (indexed) Graphics_D3D11_StateCache_SetIndexBuffer(batch.commonIndices, indexFormat);
  Graphics_D3D11_StateCache_CommitBeforeDraw();
  if (indexed) {
    ID3D11DeviceContext_DrawIndexed(static_cast<UINT>(indexCount), 0, 0);
  } else {
    ID3D11DeviceContext_Draw(static_cast<UINT>(vertexCount), 0);
  }
  ++Graphics_Present.drawCalls;
  return 0;
}

int Graphics_D3D11_DrawUserPrimitive(int vertexKind, D3D11_PRIMITIVE_TOPOLOGY topology, const void* vertices,
                                     int vertexCount, int setShader) {
  return Graphics_D3D11_DrawUserIndexedPrimitive(vertexKind, topology, vertices, vertexCount, nullptr, 0,
                                                 DXGI_FORMAT_UNKNOWN, setShader);
}

// One band of 2c indices must fit the 1000-entry list: more than 499
// columns are refused instead of overrunning it; so are grids whose last
// vertices a 16-bit index cannot reach.
int Graphics_D3D11_DrawIndexedGridStrip(const void* vertices, int columns, int rows) {
  if (!HasContext()) return 0;
  const int c = columns, r = rows;
  if (c < 2 || r < 2 || c > 499 || r > 65536 / c) return -1;
  FlushPending();
  uint16_t list[1000];
  int length = 0;
  const auto draw = [&] {
    return Graphics_D3D11_DrawUserIndexedPrimitive(1, D3D11_PRIMITIVE_TOPOLOGY_TRIANGLESTRIP, vertices, c * r, list,
                                                   length, DXGI_FORMAT_R16_UINT, 1);
  };
  for (int band = 0; band < r - 1; ++band) {
    if (length > 0 && length + 2 * c + 2 > 1000) {
      if (draw() != 0) return -1;
      length = 0;
    }
    if (length > 0) {
      // Degenerate joint: the last index again, then the band's first.
      list[length] = list[length - 1];
      list[length + 1] = static_cast<uint16_t>(c + band * c);
      length += 2;
    }
    for (int i = 0; i < c; ++i) {
      list[length++] = static_cast<uint16_t>(c + band * c + i);
      list[length++] = static_cast<uint16_t>(band * c + i);
    }
  }
  return length > 0 ? draw() : 0;
}
