/*
 * Keeps a copy of the Direct3D 11 pipeline state so that repeated settings cost no device calls.
 * Most draw-state setters compare with the cache, flush queued drawing, store the value and mark
 * it; CommitBeforeDraw then turns marked descriptors into state objects and uploads the shared
 * constant buffers. Viewport, render targets, shaders and buffers are sent at once instead. State
 * objects come from shared tables under a small integer key, or are private to the cache when no
 * key fits. The force flag defeats the comparisons, which is how SetDefaults and ReapplyAll push
 * the whole cache to a device. Reset only forgets, so the Release functions must run before it.
 */
#include "Direct3D11/GraphicsD3D11StateCache.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstring>
#include <iterator>

#include "Core/BaseFunc.h"
#include "Core/Log.h"
#include "Direct3D11/GraphicsD3D11Batch.h"
#include "Direct3D11/GraphicsD3D11Device.h"
#include "Direct3D11/GraphicsD3D11DrawPrepare.h"
#include "Direct3D11/GraphicsD3D11DrawState.h"
#include "Direct3D11/GraphicsD3D11Output.h"
#include "Direct3D11/GraphicsD3D11Platform.h"
#include "Direct3D11/GraphicsD3D11Shader.h"
#include "Direct3D11/GraphicsD3D11Wrappers.h"
#include "Graphics/GraphicsDrawState.h"
#include "Graphics/GraphicsDispatch.h"
#include "Graphics/GraphicsShader.h"
#include "Model/Model.h"

// Other parts of the back end read this directly, for example the draw-screen clear, which takes
// its target view and size from slot 0.
D3D11DeviceStateCache Graphics_D3D11_StateCache;
// Owns the shared state objects. A slot is filled on first use and stays until the matching
// Release function runs.
D3D11StateObjectTables Graphics_D3D11_StateObjects;

namespace {

D3D11DeviceStateCache& cache = Graphics_D3D11_StateCache;
D3D11StateObjectTables& tables = Graphics_D3D11_StateObjects;
namespace off = D3D11Offsets;

// The closing 15 is the write mask with the red, green, blue and alpha bits set.
constexpr D3D11_RENDER_TARGET_BLEND_DESC Row(D3D11_BLEND source, D3D11_BLEND destination, D3D11_BLEND_OP operation,
                                             D3D11_BLEND alphaSource, D3D11_BLEND alphaDestination,
                                             D3D11_BLEND_OP alphaOperation, BOOL enable = TRUE) {
  return {enable, source, destination, operation, alphaSource, alphaDestination, alphaOperation, 15};
}

constexpr D3D11_BLEND kZero = D3D11_BLEND_ZERO, kOne = D3D11_BLEND_ONE, kSrcColor = D3D11_BLEND_SRC_COLOR,
                      kInvSrcColor = D3D11_BLEND_INV_SRC_COLOR, kSrcAlpha = D3D11_BLEND_SRC_ALPHA,
                      kInvSrcAlpha = D3D11_BLEND_INV_SRC_ALPHA, kDestAlpha = D3D11_BLEND_DEST_ALPHA,
                      kInvDestAlpha = D3D11_BLEND_INV_DEST_ALPHA, kDestColor = D3D11_BLEND_DEST_COLOR,
                      kInvDestColor = D3D11_BLEND_INV_DEST_COLOR, kSrcAlphaSat = D3D11_BLEND_SRC_ALPHA_SAT;
constexpr D3D11_BLEND_OP kAdd = D3D11_BLEND_OP_ADD, kRevSub = D3D11_BLEND_OP_REV_SUBTRACT;

// The position is the custom factor number, so the order must not change: 4 means source alpha and
// 10 saturated source alpha.
constexpr D3D11_BLEND kFactorMap[11] = {kZero,      kOne,          kSrcColor,  kInvSrcColor,  kSrcAlpha,   kInvSrcAlpha,
                                        kDestColor, kInvDestColor, kDestAlpha, kInvDestAlpha, kSrcAlphaSat};
// Indexed by the custom operation number, 0 to 4.
constexpr D3D11_BLEND_OP kOperationMap[5] = {D3D11_BLEND_OP_ADD, D3D11_BLEND_OP_SUBTRACT, D3D11_BLEND_OP_REV_SUBTRACT,
                                             D3D11_BLEND_OP_MIN, D3D11_BLEND_OP_MAX};

// The 18 filters of the shared sampler table, by filter index.
constexpr int kSharedFilters[18] = {0, 1, 4, 5, 16, 17, 20, 21, 85, 128, 129, 132, 133, 144, 145, 148, 149, 213};

bool HasContext() { return Graphics_D3D11_Objects.context != nullptr; }

// Step 3 of every setter: the pending batch and a pending model draw.
void FlushPending() {
  // Queued vertices were issued under the old state. Drawing them before the cache changes keeps
  // them from being rendered with the new one.
  Graphics_Hardware_FlushVertices_Platform(0);
  MV1_FlushPendingMeshDraw();
}

// Compares raw bytes. Values that are equal but differ in bits, such as 0.0 and -0.0, count as
// different, which costs a redundant update and nothing more.
template <typename T>
bool Same(const T& a, const T& b) {
  return std::memcmp(&a, &b, sizeof(T)) == 0;
}

// The common shape of the descriptor setters: compare, flush, store, mark.
template <typename T>
int SetField(T& field, const T& value, int32_t& dirty) {
  if (!HasContext()) return -1;
  // An unchanged value returns 0 just like a stored one, so callers that write a constant
  // afterwards do so in both cases.
  if (field == value && !cache.force) return 0;
  FlushPending();
  // Stored only after the flush, because the flush itself commits whatever the cache holds.
  field = value;
  // Marks the descriptor for CommitBeforeDraw. Setters whose value belongs to no descriptor pass a
  // throwaway variable here.
  dirty = 1;
  cache.stateChanged = 1;
  return 0;
}

void WriteConstant(D3D11ConstantBuffer* buffer, int offset, const void* data, int size) {
  Graphics_D3D11_ConstantBuffer_Write(buffer, offset, data, size);
}

void WriteFloat(D3D11ConstantBuffer* buffer, int offset, float value) { WriteConstant(buffer, offset, &value, 4); }

// A matrix stored as its columns (the transpose), `rows` of them.
void WriteColumns(D3D11ConstantBuffer* buffer, int offset, const Matrix4F& m, int rows) {
  // The matrices put translation in their fourth row; after the transpose it sits in the fourth
  // column. Three rows therefore hold a complete affine transform, and the dropped row is the
  // constant 0, 0, 0, 1.
  float t[4][4];
  for (int r = 0; r < 4; ++r) {
    for (int c = 0; c < 4; ++c) t[r][c] = m.m[c][r];
  }
  // Each row is four floats, so two rows write 32 bytes and four rows 64.
  WriteConstant(buffer, offset, t, rows * 16);
}

// The sampler table key's anisotropy index.
int AnisotropyIndex(UINT anisotropy) {
  // Only these three levels have a place in the key. Another level gives -1, and the sampler
  // becomes a private object.
  switch (anisotropy) {
    case 1: return 0;
    case 2: return 1;
    case 16: return 2;
    default: return -1;
  }
}

// The current object dropped; released first where it is the cache's own,
// not a shared table's.
template <typename Object>
void DropCurrent(Object*& current, int32_t& isPrivate, ULONG (*release)(Object*)) {
  // A shared object is merely forgotten: its table still points at it and will hand it out again.
  if (isPrivate) ReleaseCom(current, release);
  current = nullptr;
  isPrivate = 0;
}

int ApplyBlendState() {
  // Cleared before the object is made, so a failed creation is not repeated at each draw, only
  // once the blend state is marked or applied again.
  cache.blendDirty = 0;
  DropCurrent(cache.blendObject, cache.blendPrivate, ID3D11BlendState_Release);
  const D3D11BlendParams& p = cache.blend;
  ID3D11BlendState* object = nullptr;
  // Mode -1 takes the caller's complete descriptor. It has no key, so the object is private and is
  // released when replaced.
  if (p.mode == -1) {
    if (ID3D11Device_CreateBlendState(&cache.callerBlend, &object) != S_OK) {
      Log_AddUTF16(L"ID3D11BlendState の作成に失敗しました　箇所１\n");
      cache.blendObject = nullptr;
      return -1;
    }
    cache.blendPrivate = 1;
  } else if (p.mode == 32) {
    // The custom values were checked where they entered; clamped again here
    // so that no value can index past the maps.
    const auto factor = [](int i) { return kFactorMap[std::clamp(i, 0, 10)]; };
    const auto operation = [](int i) { return kOperationMap[std::clamp(i, 0, 4)]; };
    // Zeroed, which leaves alpha-to-coverage and independent blending off; the loop still gives
    // each target the same row.
    D3D11_BLEND_DESC desc{};
    for (D3D11_RENDER_TARGET_BLEND_DESC& target : desc.RenderTarget) {
      target = Row(factor(p.customSource), factor(p.customDestination), operation(p.customOperation),
                   factor(p.customAlphaSource), factor(p.customAlphaDestination), operation(p.customAlphaOperation),
                   p.customEnable ? TRUE : FALSE);
    }
    if (ID3D11Device_CreateBlendState(&desc, &object) != S_OK) {
      Log_AddUTF16(L"ID3D11BlendState の作成に失敗しました　箇所３\n");
      cache.blendObject = nullptr;
      return -1;
    }
    cache.blendPrivate = 1;
  } else {
    // Modes -1 and 32 were handled above. The clamp keeps any other number within the rows that
    // have table slots.
    const int mode = std::clamp(p.mode, 0, 31);
    // Two slots per mode, the odd one for kept destination alpha: mode 1 uses keys 2 and 3, and
    // the highest key is 63.
    const int key = mode * 2 + (p.keepDestAlpha ? 1 : 0);
    if (!tables.blend[key]) {
      D3D11_BLEND_DESC desc{};
      D3D11_RENDER_TARGET_BLEND_DESC row = Graphics_D3D11_BlendModeTable[mode].desc;
      // Source alpha times zero plus destination alpha times one leaves the target's alpha as it
      // was, while colour still follows the mode.
      if (p.keepDestAlpha) {
        row.SrcBlendAlpha = kZero;
        row.DestBlendAlpha = kOne;
        row.BlendOpAlpha = kAdd;
      }
      for (D3D11_RENDER_TARGET_BLEND_DESC& target : desc.RenderTarget) target = row;
      // Created straight into the table, so later changes back to this mode reuse the object.
      if (ID3D11Device_CreateBlendState(&desc, &tables.blend[key]) != S_OK) {
        tables.blend[key] = nullptr;
        Log_AddUTF16(L"ID3D11BlendState の作成に失敗しました　箇所２\n");
        cache.blendObject = nullptr;
        return -1;
      }
    }
    object = tables.blend[key];
  }
  cache.blendObject = object;
  const float factor[4] = {0, 0, 0, 0};
  // The constant blend factor is zero and the sample mask lets all samples through. A failed
  // creation returns earlier and leaves the previous state on the device.
  ID3D11DeviceContext_OMSetBlendState(object, factor, 0xFFFFFFFF);
  return 0;
}

// A descriptor's object: from the shared table when the key allows it
// (made on a miss), else a private one that goes when it is replaced.
template <typename Desc, typename Object, size_t N>
int KeyedObject(const Desc& desc, int key, Object*& current, int32_t& isPrivate, Object* (&table)[N],
                HRESULT (*create)(const Desc*, Object**), ULONG (*release)(Object*), const wchar_t* privateFailure,
                const wchar_t* sharedFailure) {
  // The old object goes first, so after a failure the current pointer is null rather than stale.
  DropCurrent(current, isPrivate, release);
  // A negative key means that the descriptor has a field the key cannot express.
  if (key < 0) {
    if (create(&desc, &current) != S_OK) {
      current = nullptr;
      Log_AddUTF16(privateFailure);
      return -1;
    }
    isPrivate = 1;
    return 0;
  }
  // Creation runs only for an empty slot. The key must stay below the table size; the key
  // functions bound it through their range tests.
  if (!table[key] && create(&desc, &table[key]) != S_OK) {
    table[key] = nullptr;
    Log_AddUTF16(sharedFailure);
    return -1;
  }
  current = table[key];
  return 0;
}

int ApplyDepthState() {
  cache.depthDirty = 0;
  const int result = KeyedObject(cache.depth, Graphics_D3D11_StateCache_DepthKey(cache.depth), cache.depthObject,
                                 cache.depthPrivate, tables.depth, ID3D11Device_CreateDepthStencilState,
                                 ID3D11DepthStencilState_Release,
                                 L"ID3D11DepthStencilState の作成に失敗しました　箇所１\n",
                                 L"ID3D11DepthStencilState の作成に失敗しました　箇所２\n");
  // Bound even after a failure: a null object then selects Direct3D's default depth state, and the
  // caller learns of it through the result.
  ID3D11DeviceContext_OMSetDepthStencilState(cache.depthObject, 0);
  return result;
}

int ApplyRasterizerState() {
  cache.rasterizerDirty = 0;
  const int result =
      KeyedObject(cache.rasterizer, Graphics_D3D11_StateCache_RasterizerKey(cache.rasterizer), cache.rasterizerObject,
                  cache.rasterizerPrivate, tables.rasterizer, ID3D11Device_CreateRasterizerState,
                  ID3D11RasterizerState_Release, L"ID3D11RasterizerState の作成に失敗しました　箇所１\n",
                  L"ID3D11RasterizerState の作成に失敗しました　箇所２\n");
  // As with depth, null selects the default rasterizer state.
  ID3D11DeviceContext_RSSetState(cache.rasterizerObject);
  return result;
}

int SamplerObject(int slot) {
  const D3D11_SAMPLER_DESC& desc = cache.samplers[slot];
  return KeyedObject(desc, Graphics_D3D11_StateCache_SamplerKey(desc), cache.samplerObjects[slot],
                     cache.samplerPrivate[slot], tables.sampler, ID3D11Device_CreateSamplerState,
                     ID3D11SamplerState_Release, L"ID3D11SamplerState の作成に失敗しました　箇所１\n",
                     L"ID3D11SamplerState の作成に失敗しました　箇所２\n");
}

// Dirty slots (all when forced), sent in runs of consecutive slots.
int ApplySamplerStates() {
  int result = 0;
  int runStart = -1;
  // Runs one step past the last slot, where dirty is false by definition, so that a run reaching
  // the final slot is still sent.
  for (int slot = 0; slot <= D3D11SamplerCount; ++slot) {
    const bool dirty = slot < D3D11SamplerCount && (cache.samplerDirty[slot] || cache.force);
    if (dirty) {
      // A slot whose object could not be made stays in the run as null; the other slots are sent
      // as usual and the call reports -1.
      if (SamplerObject(slot) != 0) result = -1;
      cache.samplerDirty[slot] = 0;
      if (runStart < 0) runStart = slot;
    } else if (runStart >= 0) {
      // With slots 0, 1 and 3 dirty this is called twice, once for two samplers from slot 0 and
      // once for one from slot 3.
      ID3D11DeviceContext_PSSetSamplers(static_cast<UINT>(runStart), static_cast<UINT>(slot - runStart),
                                        cache.samplerObjects + runStart);
      runStart = -1;
    }
  }
  cache.anySamplerDirty = 0;
  return result;
}

void UploadSharedConstants() {
  D3D11SharedConstantBuffers& c = Graphics_D3D11_Constants;
  for (D3D11ConstantBuffer* buffer :
       {c.common, c.vsBase, c.vsOtherMatrix, c.vsLocalMatrix, c.psBase, c.psShadow, c.psFilter}) {
    Graphics_D3D11_ConstantBuffer_Upload(buffer);
  }
}

// Writes one light's slot of the common buffer.
void WriteLightSlot(int index) {
  // Lays the light out as floats in shader order. Position and direction are stored in view space,
  // so the slot depends on the cached view matrix and must be rewritten when that changes.
  // UpdateLightConstants has to follow, since it replaces the ambient part written here.
  const D3D11LightRecord& light = cache.lights[index];
  // Zeroed, so the floats that are never assigned, such as index 1 to 3, upload as zero.
  uint8_t slot[off::LightSlot] = {};
  float* f = reinterpret_cast<float*>(slot);
  std::memcpy(slot, &light.type, 4);
  const Matrix4F& v = cache.viewMatrix;
  for (int c = 0; c < 3; ++c) {
    f[4 + c] = light.position[0] * v.m[0][c] + light.position[1] * v.m[1][c] + light.position[2] * v.m[2][c] +
               v.m[3][c];
    // A direction has no place in space, so the matrix's translation row is left out here, unlike
    // for the position.
    f[8 + c] = light.direction[0] * v.m[0][c] + light.direction[1] * v.m[1][c] + light.direction[2] * v.m[2][c];
  }
  // Stored squared: a range of 10 is written as 100.
  f[7] = light.range * light.range;
  f[11] = light.falloff;
  std::copy(light.diffuse, light.diffuse + 3, f + 12);
  float sine, cosTheta, cosPhi;
  // Both cone angles are full angles, so the cosine is taken of half of each.
  BaseFunc_SinCosF(light.theta / 2.0f, &sine, &cosTheta);
  BaseFunc_SinCosF(light.phi / 2.0f, &sine, &cosPhi);
  f[15] = cosPhi;
  std::copy(light.specular, light.specular + 3, f + 16);
  const float difference = cosTheta - cosPhi;
  // The reciprocal turns the falloff between the two cones into a multiplication: cosines 0.9 and
  // 0.7 give 5. Nearly equal cones would divide by zero, and the large constant gives them an
  // almost hard edge instead.
  f[19] = std::fabs(difference) < 1e-7f ? 100000.0f : 1.0f / difference;
  // Floats 20 to 23, byte 80 of the slot; UpdateLightConstants later writes ambient times material
  // to the same place.
  std::copy(light.ambient, light.ambient + 4, f + 20);
  f[24] = light.attenuation0;
  f[25] = light.attenuation1;
  f[26] = light.attenuation2;
  WriteConstant(Graphics_D3D11_Constants.common, off::LightSlot * index, slot, off::LightSlot);
}

// Applies one change to a range of slots through a plain function pointer, which is why the
// callers' lambdas capture nothing and take the value as an argument. Only slots that really
// differ are marked, unless force is set.
void SetAllSamplers(int first, int count, void (*change)(D3D11_SAMPLER_DESC&, int), int value, bool* changed) {
  for (int slot = first; slot < first + count; ++slot) {
    D3D11_SAMPLER_DESC before = cache.samplers[slot];
    change(cache.samplers[slot], value);
    if (!Same(before, cache.samplers[slot]) || cache.force) {
      cache.samplerDirty[slot] = 1;
      cache.anySamplerDirty = 1;
      *changed = true;
    }
  }
}

// One address coordinate of one sampler or all (negative), shared by U, V and W.
int SetAddress(D3D11_TEXTURE_ADDRESS_MODE D3D11_SAMPLER_DESC::*coordinate, D3D11_TEXTURE_ADDRESS_MODE mode,
               int sampler) {
  if (!HasContext()) return -1;
  // -1 means all samplers. Other numbers outside 0 to 15 are refused.
  if (sampler > 15 || sampler < -1) return -1;
  const int first = sampler < 0 ? 0 : sampler;
  const int count = sampler < 0 ? D3D11SamplerCount : 1;
  bool unchanged = !cache.force;
  // The flush is saved only when each slot in the range already has the mode; a single different
  // slot marks the whole range.
  for (int slot = first; slot < first + count; ++slot) unchanged = unchanged && cache.samplers[slot].*coordinate == mode;
  if (unchanged) return 0;
  FlushPending();
  for (int slot = first; slot < first + count; ++slot) {
    cache.samplers[slot].*coordinate = mode;
    cache.samplerDirty[slot] = 1;
  }
  cache.anySamplerDirty = 1;
  cache.stateChanged = 1;
  return 0;
}

}  // namespace

// ---- The blend-mode table

const D3D11BlendModeRow Graphics_D3D11_BlendModeTable[33] = {
    {0, Row(kOne, kZero, kAdd, kOne, kZero, kAdd, FALSE), 1},
    {0, Row(kSrcAlpha, kInvSrcAlpha, kAdd, kSrcAlpha, kInvSrcAlpha, kAdd), 1},
    {0, Row(kSrcAlpha, kOne, kAdd, kSrcAlpha, kOne, kAdd), 1},
    {0, Row(kInvDestColor, kZero, kAdd, kInvDestAlpha, kZero, kAdd), 1},
    {0, Row(kZero, kSrcColor, kAdd, kZero, kSrcAlpha, kAdd), 0},
    {0, Row(kSrcAlpha, kOne, kAdd, kSrcAlpha, kOne, kAdd), 1},
    {0, Row(kOne, kZero, kAdd, kOne, kZero, kAdd, FALSE), 1},
    {0, Row(kOne, kZero, kAdd, kOne, kZero, kAdd, FALSE), 1},
    {0, Row(kZero, kOne, kAdd, kZero, kOne, kAdd), 0},
    {0, Row(kInvDestColor, kZero, kAdd, kInvDestAlpha, kZero, kAdd), 0},
    {2, Row(kSrcAlpha, kInvSrcAlpha, kAdd, kSrcAlpha, kInvSrcAlpha, kAdd), 1},
    {1, Row(kZero, kSrcColor, kAdd, kZero, kSrcAlpha, kAdd), 1},
    {3, Row(kSrcAlpha, kInvSrcAlpha, kAdd, kSrcAlpha, kInvSrcAlpha, kAdd), 1},
    {3, Row(kSrcAlpha, kOne, kAdd, kSrcAlpha, kOne, kAdd), 1},
    {0, Row(kOne, kZero, kAdd, kOne, kZero, kAdd), 0},
    {0, Row(kOne, kInvSrcAlpha, kAdd, kOne, kInvSrcAlpha, kAdd), 0},
    {0, Row(kSrcAlpha, kOne, kRevSub, kSrcAlpha, kOne, kRevSub), 1},
    {4, Row(kOne, kInvSrcAlpha, kAdd, kOne, kInvSrcAlpha, kAdd), 1},
    {4, Row(kOne, kOne, kAdd, kOne, kOne, kAdd), 1},
    {4, Row(kOne, kOne, kRevSub, kOne, kOne, kRevSub), 1},
    {5, Row(kOne, kInvSrcAlpha, kAdd, kOne, kInvSrcAlpha, kAdd), 1},
    {6, Row(kOne, kInvSrcAlpha, kAdd, kOne, kInvSrcAlpha, kAdd), 1},
    {6, Row(kOne, kOne, kAdd, kOne, kOne, kAdd), 1},
    {0, Row(kZero, kZero, kAdd, kZero, kZero, kAdd), 0},
    {0, Row(kOne, kInvSrcAlpha, kAdd, kOne, kInvSrcAlpha, kAdd), 0},
    {0, Row(kOne, kOne, kAdd, kZero, kOne, kAdd), 0},
    {0, Row(kDestColor, kInvSrcAlpha, kAdd, kZero, kOne, kAdd), 0},
    {0, Row(kZero, kInvSrcColor, kAdd, kZero, kInvSrcAlpha, kAdd), 0},
    {0, Row(kSrcAlpha, kInvSrcAlpha, kAdd, kOne, kInvSrcAlpha, kAdd), 0},
    {0, Row(kSrcAlpha, kOne, kAdd, kOne, kOne, kAdd), 0},
    {0, Row(kDestColor, kInvSrcAlpha, kAdd, kInvSrcAlpha, kInvSrcAlpha, kAdd), 0},
    {0, Row(kOne, kInvSrcColor, kAdd, kInvSrcColor, kInvSrcColor, kAdd), 0},
    {0, Row(kSrcAlpha, kInvSrcAlpha, kAdd, kSrcAlpha, kInvSrcAlpha, kAdd), 0},
};

// ---- Keys

int Graphics_D3D11_StateCache_DepthKey(const D3D11_DEPTH_STENCIL_DESC& d) {
  // A face counts as plain when the stencil test always passes and never changes the buffer.
  const auto plainFace = [](const D3D11_DEPTH_STENCILOP_DESC& f) {
    return f.StencilFailOp == D3D11_STENCIL_OP_KEEP && f.StencilDepthFailOp == D3D11_STENCIL_OP_KEEP &&
           f.StencilPassOp == D3D11_STENCIL_OP_KEEP && f.StencilFunc == D3D11_COMPARISON_ALWAYS;
  };
  // Stencil settings have no digit in the key, so a descriptor that departs from the plain ones
  // gets a private object.
  if (d.StencilEnable || d.StencilReadMask != 0xFF || d.StencilWriteMask != 0xFF || !plainFace(d.FrontFace) ||
      !plainFace(d.BackFace) || d.DepthFunc < 0 || d.DepthFunc > 8)
    return -1;
  // A mixed-radix number with nine places for the function. Depth test on, writes on and
  // less-equal (4) give 18 + 9 + 4 = 31; the highest key is 35.
  return (d.DepthEnable ? 1 : 0) * 18 + (d.DepthWriteMask == D3D11_DEPTH_WRITE_MASK_ALL ? 1 : 0) * 9 + d.DepthFunc;
}

int Graphics_D3D11_StateCache_RasterizerKey(const D3D11_RASTERIZER_DESC& d) {
  // Bias, scissor, line smoothing and reversed winding are not part of the key. The limits of 3
  // keep cull and fill mode within two bits each.
  if (d.FrontCounterClockwise || d.DepthBias || d.DepthBiasClamp != 0.0f || d.SlopeScaledDepthBias != 0.0f ||
      d.ScissorEnable || d.AntialiasedLineEnable || d.CullMode > 3 || d.FillMode > 3)
    return -1;
  // Solid fill (3) without culling (1), with depth clip and multisampling, gives 16 + 12 + 2 + 1 =
  // 31. The highest key is 63.
  return d.CullMode * 16 + d.FillMode * 4 + (d.DepthClipEnable ? 2 : 0) + (d.MultisampleEnable ? 1 : 0);
}

int Graphics_D3D11_StateCache_SamplerKey(const D3D11_SAMPLER_DESC& d) {
  // Shared samplers need zero bias, a zero border colour, the full mip range and the always
  // comparison. Everything that varies among them is in the key: filter, three address modes and
  // anisotropy.
  const int anisotropy = AnisotropyIndex(d.MaxAnisotropy);
  const int* filter = std::find(std::begin(kSharedFilters), std::end(kSharedFilters), static_cast<int>(d.Filter));
  if (d.MipLODBias != 0.0f || anisotropy < 0 || d.ComparisonFunc != D3D11_COMPARISON_ALWAYS ||
      d.BorderColor[0] != 0.0f || d.BorderColor[1] != 0.0f || d.BorderColor[2] != 0.0f ||
      d.BorderColor[3] != 0.0f || d.MinLOD != -FLT_MAX || d.MaxLOD != FLT_MAX || filter == std::end(kSharedFilters) ||
      d.AddressU > 5 || d.AddressV > 5 || d.AddressW > 5)
    return -1;
  // Three anisotropy levels and six places per address mode give the factors 3, 18, 108 and 648.
  // Point filtering with clamp (3) on each axis and anisotropy 16 gives 0 + 324 + 54 + 9 + 2 =
  // 389; the highest key is 11663.
  return static_cast<int>(filter - kSharedFilters) * 648 + d.AddressU * 108 + d.AddressV * 18 + d.AddressW * 3 +
         anisotropy;
}

// ---- Setters

int Graphics_D3D11_StateCache_SetViewport(const D3D11_VIEWPORT& viewport) {
  if (!HasContext()) return -1;
  const D3D11_VIEWPORT& v = cache.viewport;
  const bool same = v.TopLeftX == viewport.TopLeftX && v.TopLeftY == viewport.TopLeftY &&
                    v.Width == viewport.Width && v.Height == viewport.Height;
  if (same && !cache.force) return 0;
  // Under force ReapplyAll hands the cached viewport back in, so queued vertices would see no
  // other rectangle.
  if (!cache.force) FlushPending();
  cache.viewport = viewport;
  // Sent at once rather than marked, as there is no state object to build.
  ID3D11DeviceContext_RSSetViewports(1, &cache.viewport);
  cache.stateChanged = 1;
  return 0;
}

int Graphics_D3D11_StateCache_SetViewportRect(float x1, float y1, float x2, float y2) {
  // Takes opposite corners, not a size: (10, 20) and (110, 70) make a viewport 100 wide and 50
  // high, with depth from 0 to 1.
  return Graphics_D3D11_StateCache_SetViewport({x1, y1, x2 - x1, y2 - y1, 0.0f, 1.0f});
}

int Graphics_D3D11_StateCache_SetRenderTarget(ID3D11Texture2D* texture, ID3D11RenderTargetView* view, int index) {
  if (!HasContext()) return -1;
  if (index < 0 || index > 7) return -1;
  if (cache.targetTextures[index] == texture && cache.targetViews[index] == view && !cache.force) return 0;
  FlushPending();
  cache.targetTextures[index] = texture;
  cache.targetViews[index] = view;
  // Emptied first, so an unbound slot does not keep the size of its old texture.
  cache.targetDescs[index] = {};
  if (texture) ID3D11Texture2D_GetDesc(texture, &cache.targetDescs[index]);
  cache.stateChanged = 1;
  // The return value can be -1 although the target was stored, when the sizes of the bound targets
  // differ.
  return Graphics_D3D11_StateCache_ApplyRenderTargets();
}

int Graphics_D3D11_StateCache_SetDepthStencilTarget(ID3D11Texture2D* texture, ID3D11DepthStencilView* view) {
  if (!HasContext()) return -1;
  if (cache.depthTexture == texture && cache.depthView == view && !cache.force) return 0;
  FlushPending();
  cache.depthTexture = texture;
  cache.depthView = view;
  cache.depthDesc = {};
  if (texture) ID3D11Texture2D_GetDesc(texture, &cache.depthDesc);
  cache.stateChanged = 1;
  return Graphics_D3D11_StateCache_ApplyRenderTargets();
}

// Targets of another size than the first one are left unbound, logged and
// reported with -1; the depth buffer is bound only when it matches (a draw
// screen change meets the old one for a moment): the device then renders
// into exactly what the cache names.
int Graphics_D3D11_StateCache_ApplyRenderTargets() {
  if (!HasContext()) return -1;
  // The lowest slot with a texture sets the size that the others have to match.
  int first = -1;
  for (int i = 0; i < 8 && first < 0; ++i) {
    if (cache.targetTextures[i]) first = i;
  }
  ID3D11RenderTargetView* views[8] = {};
  bool mismatch = false;
  UINT width = 0, height = 0;
  if (first >= 0) {
    width = cache.targetDescs[first].Width;
    height = cache.targetDescs[first].Height;
  }
  for (int i = 0; i < 8; ++i) {
    if (!cache.targetTextures[i]) continue;
    if (cache.targetDescs[i].Width == width && cache.targetDescs[i].Height == height) {
      views[i] = cache.targetViews[i];
    } else {
      mismatch = true;
    }
  }
  ID3D11DepthStencilView* depth = cache.depthView;
  // With no colour target, or with a depth view given without its texture, there is no size to
  // compare and the view is bound as it is.
  if (cache.depthTexture && first >= 0 && (cache.depthDesc.Width != width || cache.depthDesc.Height != height))
    depth = nullptr;
  // Once per mismatched state, not at every later change that keeps it.
  static bool logged = false;
  if (mismatch && !logged) Log_AddUTF16(L"描画先と大きさの違うレンダーターゲットは使われません\n");
  logged = mismatch;
  // Always sends eight entries, so null ones also unbind targets left from before.
  ID3D11DeviceContext_OMSetRenderTargets(8, views, depth);
  return mismatch ? -1 : 0;
}

int Graphics_D3D11_StateCache_SetFillMode(D3D11_FILL_MODE mode) {
  return SetField(cache.rasterizer.FillMode, mode, cache.rasterizerDirty);
}

int Graphics_D3D11_StateCache_SetCullMode(int mode) {
  // 1 culls back faces, 2 front faces, and any other number none. ReapplyAll converts the cached
  // value back by the same numbers.
  const D3D11_CULL_MODE cull = mode == 1 ? D3D11_CULL_BACK : mode == 2 ? D3D11_CULL_FRONT : D3D11_CULL_NONE;
  return SetField(cache.rasterizer.CullMode, cull, cache.rasterizerDirty);
}

int Graphics_D3D11_StateCache_SetDepthBias(int bias) {
  return SetField(cache.rasterizer.DepthBias, static_cast<INT>(bias), cache.rasterizerDirty);
}

int Graphics_D3D11_StateCache_SetDepthEnable(int enable) {
  return SetField(cache.depth.DepthEnable, static_cast<BOOL>(enable ? TRUE : FALSE), cache.depthDirty);
}

int Graphics_D3D11_StateCache_SetDepthWriteEnable(int enable) {
  const D3D11_DEPTH_WRITE_MASK mask = enable ? D3D11_DEPTH_WRITE_MASK_ALL : D3D11_DEPTH_WRITE_MASK_ZERO;
  return SetField(cache.depth.DepthWriteMask, mask, cache.depthDirty);
}

int Graphics_D3D11_StateCache_SetDepthFunc(D3D11_COMPARISON_FUNC function) {
  return SetField(cache.depth.DepthFunc, function, cache.depthDirty);
}

int Graphics_D3D11_StateCache_SetBlendMode(const D3D11BlendParams& params) {
  if (!HasContext()) return -1;
  // Compares the whole parameter block, so custom factors and the alpha option count as well as
  // the mode.
  if (Same(cache.blend, params) && !cache.force) return 0;
  FlushPending();
  cache.blend = params;
  cache.blendDirty = 1;
  cache.stateChanged = 1;
  return 0;
}

int Graphics_D3D11_StateCache_SetDrawMode(int drawMode) {
  if (!HasContext()) return -1;
  static constexpr D3D11_FILTER kFilters[3] = {D3D11_FILTER_MIN_MAG_MIP_POINT, D3D11_FILTER_MIN_MAG_MIP_LINEAR,
                                               D3D11_FILTER_ANISOTROPIC};
  if (drawMode < 0 || drawMode > 2) return -1;
  if (cache.drawMode == drawMode && !cache.force) return 0;
  if (!cache.force) FlushPending();
  // Must come before drawMode is stored, because SetSampleFilter sets it to -1 for these filters.
  Graphics_D3D11_StateCache_SetSampleFilter(kFilters[drawMode], -1);
  cache.drawMode = drawMode;
  return 0;
}

int Graphics_D3D11_StateCache_SetSampleFilter(D3D11_FILTER filter, int sampler) {
  if (!HasContext()) return -1;
  // Numbers past the last sampler are ignored with success, unlike in SetAddress, which refuses
  // them.
  if (sampler > 15) return 0;
  const bool all = sampler < 0;
  const int first = all ? 0 : sampler;
  const int count = all ? D3D11SamplerCount : 1;
  // drawMode then no longer describes the samplers; -1 keeps a later SetDrawMode from being
  // skipped as unchanged.
  if (!all || filter == D3D11_FILTER_MIN_MAG_MIP_POINT || filter == D3D11_FILTER_MIN_MAG_MIP_LINEAR ||
      filter == D3D11_FILTER_ANISOTROPIC)
    cache.drawMode = -1;
  bool unchanged = !cache.force;
  for (int slot = first; slot < first + count; ++slot) unchanged = unchanged && cache.samplers[slot].Filter == filter;
  if (unchanged) return 0;
  FlushPending();
  bool changed = false;
  // The filter travels as an int and is cast back inside the lambda.
  SetAllSamplers(first, count, [](D3D11_SAMPLER_DESC& d, int value) { d.Filter = static_cast<D3D11_FILTER>(value); },
                 filter, &changed);
  cache.stateChanged = 1;
  return 0;
}

int Graphics_D3D11_StateCache_SetMaxAnisotropy(int value, int sampler) {
  if (!HasContext()) return -1;
  // Clamped before the comparisons, so 0 and 1, or 16 and 40, count as the same setting.
  value = std::clamp(value, 1, 16);
  if (sampler > 15) return 0;
  if (sampler < 0) {
    if (cache.maxAnisotropy == value && !cache.force) return 0;
    cache.maxAnisotropy = value;
  } else {
    // A single sampler now may differ from the rest. No clamped value equals -1, so the next call
    // for all samplers gets past its early return.
    cache.maxAnisotropy = -1;
  }
  const int first = sampler < 0 ? 0 : sampler;
  const int count = sampler < 0 ? D3D11SamplerCount : 1;
  bool unchanged = !cache.force;
  for (int slot = first; slot < first + count; ++slot) {
    unchanged = unchanged && cache.samplers[slot].MaxAnisotropy == static_cast<UINT>(value);
  }
  if (unchanged) return 0;
  FlushPending();
  bool changed = false;
  SetAllSamplers(first, count, [](D3D11_SAMPLER_DESC& d, int v) { d.MaxAnisotropy = static_cast<UINT>(v); }, value,
                 &changed);
  cache.stateChanged = 1;
  return 0;
}

int Graphics_D3D11_StateCache_SetTextureAddressU(D3D11_TEXTURE_ADDRESS_MODE mode, int sampler) {
  return SetAddress(&D3D11_SAMPLER_DESC::AddressU, mode, sampler);
}
int Graphics_D3D11_StateCache_SetTextureAddressV(D3D11_TEXTURE_ADDRESS_MODE mode, int sampler) {
  return SetAddress(&D3D11_SAMPLER_DESC::AddressV, mode, sampler);
}
int Graphics_D3D11_StateCache_SetTextureAddressW(D3D11_TEXTURE_ADDRESS_MODE mode, int sampler) {
  return SetAddress(&D3D11_SAMPLER_DESC::AddressW, mode, sampler);
}

int Graphics_D3D11_StateCache_SetTextureAddressUVW(D3D11_TEXTURE_ADDRESS_MODE u, D3D11_TEXTURE_ADDRESS_MODE v,
                                                   D3D11_TEXTURE_ADDRESS_MODE w, int sampler) {
  // Stops at the first failure. An invalid sampler number is refused by the U call already, before
  // anything is changed.
  if (Graphics_D3D11_StateCache_SetTextureAddressU(u, sampler) != 0) return -1;
  if (Graphics_D3D11_StateCache_SetTextureAddressV(v, sampler) != 0) return -1;
  return Graphics_D3D11_StateCache_SetTextureAddressW(w, sampler);
}

int Graphics_D3D11_StateCache_SetTextureAddress(D3D11_TEXTURE_ADDRESS_MODE mode, int sampler) {
  if (sampler > 15) return -1;
  // Turns any negative number into -1, the only one that SetAddress accepts for all samplers.
  return Graphics_D3D11_StateCache_SetTextureAddressUVW(mode, mode, mode, sampler < 0 ? -1 : sampler);
}

int Graphics_D3D11_StateCache_SetAlphaTestRef(int reference) {
  // The reference lives in a constant buffer, not in a state object, so there is no dirty flag to
  // raise.
  int32_t unused = 0;
  if (SetField(cache.alphaTestReference, static_cast<int32_t>(reference), unused) != 0) return -1;
  // Scales 0 to 255 down to 0 to 1, so 128 is written as about 0.502. SetField has already
  // flushed, so queued vertices keep the old reference.
  WriteFloat(Graphics_D3D11_Constants.psBase, off::AlphaReference, static_cast<float>(reference) / 255.0f);
  return 0;
}

int Graphics_D3D11_StateCache_SetAlphaTestFunc(int function) {
  int32_t unused = 0;
  if (SetField(cache.alphaTestFunction, static_cast<int32_t>(function), unused) != 0) return -1;
  const int32_t value = function;
  WriteConstant(Graphics_D3D11_Constants.psBase, off::AlphaFunction, &value, 4);
  return 0;
}

int Graphics_D3D11_StateCache_SetFactorColor(const float color[4]) {
  if (!HasContext()) return -1;
  if (std::equal(color, color + 4, cache.factorColor) && !cache.force) return 0;
  FlushPending();
  std::copy(color, color + 4, cache.factorColor);
  WriteConstant(Graphics_D3D11_Constants.psBase, off::FactorColor, color, 16);
  cache.stateChanged = 1;
  return 0;
}

int Graphics_D3D11_StateCache_SetPremultiplyByAlpha(int flag) {
  if (!HasContext()) return -1;
  // No copy of the flag is cached, so each call flushes, even one that repeats the value.
  FlushPending();
  WriteFloat(Graphics_D3D11_Constants.psBase, off::MultiplyByAlpha, flag ? 1.0f : 0.0f);
  cache.stateChanged = 1;
  return 0;
}

int Graphics_D3D11_StateCache_SetFogEnable(int enable) {
  int32_t unused = 0;
  return SetField(cache.fogEnable, static_cast<int32_t>(enable), unused);
}

int Graphics_D3D11_StateCache_ApplyCoreFogEnable() {
  const int32_t core = Graphics_DrawState.fogEnable;
  // Called only on a difference, so the usual case neither flushes nor marks the state.
  if (core != cache.fogEnable) Graphics_D3D11_StateCache_SetFogEnable(core);
  return 0;
}

int Graphics_D3D11_StateCache_SetFogMode(int mode) {
  int32_t unused = 0;
  return SetField(cache.fogMode, static_cast<int32_t>(mode), unused);
}

int Graphics_D3D11_StateCache_SetFogColor(uint32_t color) {
  int32_t unused = 0;
  if (SetField(cache.fogColor, color, unused) != 0) return -1;
  // Red is in bits 16 to 23, green in 8 to 15 and blue in 0 to 7; the top byte is ignored and
  // alpha is 1. 0xFF8000 becomes 1.0, about 0.502, 0.0.
  const float rgba[4] = {((color >> 16) & 0xFF) / 255.0f, ((color >> 8) & 0xFF) / 255.0f, (color & 0xFF) / 255.0f,
                         1.0f};
  WriteConstant(Graphics_D3D11_Constants.common, off::FogColor, rgba, 16);
  return 0;
}

int Graphics_D3D11_StateCache_SetFogStartEnd(float start, float end) {
  if (!HasContext()) return -1;
  // Flushes and marks the state even for equal values; only the constants are spared.
  FlushPending();
  if (cache.fogStart != start || cache.fogEnd != end || cache.force) {
    cache.fogStart = start;
    cache.fogEnd = end;
    Graphics_D3D11_StateCache_UpdateFogConstants();
  }
  cache.stateChanged = 1;
  return 0;
}

int Graphics_D3D11_StateCache_SetFogDensity(float density) {
  int32_t unused = 0;
  if (SetField(cache.fogDensity, density, unused) != 0) return -1;
  Graphics_D3D11_StateCache_UpdateFogConstants();
  return 0;
}

// A start equal to the end would divide by zero: the fog then steps from
// none to full at that distance.
void Graphics_D3D11_StateCache_UpdateFogConstants() {
  // Prepares linear fog as an offset and a slope, so that offset plus distance times slope equals
  // (end - distance) / (end - start).
  const float range = cache.fogEnd - cache.fogStart;
  float fog[4];
  if (range == 0.0f) {
    fog[0] = 1.0e30f * cache.fogEnd;
    fog[1] = -1.0e30f;
  } else {
    // Start 100 and end 300 give 1.5 and -0.005: a distance of 100 yields 1, 200 yields 0.5 and
    // 300 yields 0.
    fog[0] = cache.fogEnd / range;
    fog[1] = -1.0f / range;
  }
  fog[2] = cache.fogDensity;
  fog[3] = 2.7182817f;
  WriteConstant(Graphics_D3D11_Constants.common, off::Fog, fog, 16);
}

int Graphics_D3D11_StateCache_SetLighting(int enable) {
  int32_t unused = 0;
  return SetField(cache.lighting, static_cast<int32_t>(enable), unused);
}

int Graphics_D3D11_StateCache_SetLightEnable(int index, int enable) {
  if (!HasContext()) return -1;
  if (index < 0 || index >= D3D11LightCount) return -1;
  // Reduced to 0 or 1, so that two different non-zero arguments do not look like a change.
  enable = enable ? 1 : 0;
  if (cache.lightEnabled[index] == enable && !cache.force) return 0;
  FlushPending();
  cache.lightEnabled[index] = enable;
  // highestEnabledLight is an upper bound that lets UpdateLightConstants stop early. It stays 0
  // when no light is on, so lightEnabled must still be checked for each index.
  if (enable && index > cache.highestEnabledLight) cache.highestEnabledLight = index;
  // Switching off the top light searches downwards for the next one: with 0 and 2 on, switching
  // off 2 leaves 0.
  if (!enable && index == cache.highestEnabledLight) {
    int highest = index;
    while (highest > 0 && !cache.lightEnabled[highest]) --highest;
    cache.highestEnabledLight = highest;
  }
  Graphics_D3D11_StateCache_UpdateLightConstants();
  cache.stateChanged = 1;
  return 0;
}

int Graphics_D3D11_StateCache_SetLightState(int index, const D3D11LightRecord& light) {
  if (!HasContext()) return -1;
  if (index < 0 || index >= D3D11LightCount) return -1;
  if (Same(cache.lights[index], light) && !cache.force) return 0;
  FlushPending();
  cache.lights[index] = light;
  // The order matters: this writes the light's own ambient colour, and the next call replaces it
  // with the product with the material.
  WriteLightSlot(index);
  Graphics_D3D11_StateCache_UpdateLightConstants();
  cache.stateChanged = 1;
  return 0;
}

int Graphics_D3D11_StateCache_SetMaterial(const D3D11MaterialRecord& material) {
  if (!HasContext()) return -1;
  if (Same(cache.material, material) && !cache.force) return 0;
  FlushPending();
  cache.material = material;
  D3D11ConstantBuffer* common = Graphics_D3D11_Constants.common;
  WriteConstant(common, off::MaterialDiffuse, material.diffuse, 16);
  WriteConstant(common, off::MaterialSpecular, material.specular, 16);
  // Keeps the specular exponent above zero, whatever the material holds.
  WriteFloat(common, off::MaterialPower, std::max(material.power, 1e-11f));
  // The ambient products contain the material's colour, so they are out of date once it changes.
  Graphics_D3D11_StateCache_UpdateLightConstants();
  cache.stateChanged = 1;
  return 0;
}

int Graphics_D3D11_StateCache_SetAmbient(const float ambient[4]) {
  if (!HasContext()) return -1;
  if (std::equal(ambient, ambient + 4, cache.ambient) && !cache.force) return 0;
  FlushPending();
  std::copy(ambient, ambient + 4, cache.ambient);
  Graphics_D3D11_StateCache_UpdateLightConstants();
  cache.stateChanged = 1;
  return 0;
}

void Graphics_D3D11_StateCache_UpdateLightConstants() {
  D3D11ConstantBuffer* common = Graphics_D3D11_Constants.common;
  // Slots of disabled lights are skipped; SetLightEnable calls this function again, so their
  // products are made when they come on.
  for (int i = 0; i <= cache.highestEnabledLight && i < D3D11LightCount; ++i) {
    if (!cache.lightEnabled[i]) continue;
    float ambient[4];
    for (int c = 0; c < 4; ++c) ambient[c] = cache.lights[i].ambient[c] * cache.material.ambient[c];
    // Byte 80 is float 20 of the slot that WriteLightSlot lays out. A light ambient of 0.5 with a
    // material ambient of 0.8 writes 0.4.
    WriteConstant(common, off::LightSlot * i + 80, ambient, 16);
  }
  float colour[4];
  // The part that no single light changes: global ambient times the material's ambient, plus its
  // emission.
  for (int c = 0; c < 4; ++c) colour[c] = cache.ambient[c] * cache.material.ambient[c] + cache.material.emissive[c];
  WriteConstant(common, off::AmbientEmissive, colour, 16);
}

namespace {

int SetVSBaseFlag(int32_t& field, int enable, int offset) {
  // Caches the switch as 0 or 1 and writes it to the vertex shader's constants as a float.
  // SetField flushes first, so queued vertices keep the old setting.
  int32_t unused = 0;
  if (SetField(field, static_cast<int32_t>(enable ? 1 : 0), unused) != 0) return -1;
  WriteFloat(Graphics_D3D11_Constants.vsBase, offset, enable ? 1.0f : 0.0f);
  return 0;
}

}  // namespace

int Graphics_D3D11_StateCache_SetSpecularEnable(int enable) {
  return SetVSBaseFlag(cache.specularEnable, enable, off::SpecularEnable);
}
int Graphics_D3D11_StateCache_SetUseVertexDiffuse(int enable) {
  return SetVSBaseFlag(cache.useVertexDiffuse, enable, off::UseVertexDiffuse);
}
int Graphics_D3D11_StateCache_SetUseVertexSpecular(int enable) {
  return SetVSBaseFlag(cache.useVertexSpecular, enable, off::UseVertexSpecular);
}

int Graphics_D3D11_StateCache_SetOutlineWidth(float width) {
  if (!HasContext()) return -1;
  // The width is not cached, so each call flushes.
  FlushPending();
  // The same value in all four components fills a whole 16-byte constant.
  const float four[4] = {width, width, width, width};
  WriteConstant(Graphics_D3D11_Constants.vsBase, off::OutlineWidth, four, 16);
  return 0;
}

int Graphics_D3D11_StateCache_SetScreenMatrix(const Matrix4F& matrix) {
  if (!HasContext()) return -1;
  // Written without a flush, a comparison or a stateChanged mark. A caller that changes it while
  // vertices are queued has to flush them first.
  WriteColumns(Graphics_D3D11_Constants.vsBase, off::ScreenMatrix, matrix, 4);
  return 0;
}

int Graphics_D3D11_StateCache_SetProjectionMatrix(const Matrix4F& matrix) {
  if (!HasContext()) return -1;
  WriteColumns(Graphics_D3D11_Constants.vsBase, off::ProjectionMatrix, matrix, 4);
  return 0;
}

int Graphics_D3D11_StateCache_SetViewMatrix(const Matrix4F& matrix) {
  if (!HasContext()) return -1;
  // Kept because WriteLightSlot transforms lights with it; the store must precede the loop below.
  cache.viewMatrix = matrix;
  // Three rows are enough, since the fourth column of a view matrix is constant. The projection
  // needs all four.
  WriteColumns(Graphics_D3D11_Constants.vsBase, off::ViewMatrix, matrix, 3);
  // Disabled lights are rewritten as well, because SetLightEnable does not rebuild a slot when it
  // switches one on.
  for (int i = 0; i < D3D11LightCount; ++i) WriteLightSlot(i);
  Graphics_D3D11_StateCache_UpdateLightConstants();
  return 0;
}

int Graphics_D3D11_StateCache_SetWorldMatrix(const Matrix4F& matrix) {
  if (!HasContext()) return -1;
  WriteColumns(Graphics_D3D11_Constants.vsBase, off::WorldMatrix, matrix, 3);
  return 0;
}

int Graphics_D3D11_StateCache_SetTextureTransform(int use, const Matrix4F* matrix) {
  if (!HasContext()) return -1;
  // Only off after off is skipped. While the transform is in use, each call writes the matrix
  // without comparing it.
  if (!use && !cache.textureTransformUse && !cache.force) return 0;
  FlushPending();
  cache.textureTransformUse = use ? 1 : 0;
  if (use && matrix) {
    cache.textureTransform = *matrix;
  } else {
    // Switching off, or passing no matrix, stores the identity, so coordinates pass through
    // unchanged.
    cache.textureTransform = {};
    for (int i = 0; i < 4; ++i) cache.textureTransform.m[i][i] = 1.0f;
  }
  // Two rows cover the two texture coordinates, u and v.
  WriteColumns(Graphics_D3D11_Constants.vsOtherMatrix, off::TextureTransform, cache.textureTransform, 2);
  cache.stateChanged = 1;
  return 0;
}

// ---- Direct bindings (never flush)

int Graphics_D3D11_StateCache_SetPrimitiveTopology(D3D11_PRIMITIVE_TOPOLOGY topology) {
  if (!HasContext()) return -1;
  if (cache.topology == topology && !cache.force) return 0;
  cache.topology = topology;
  ID3D11DeviceContext_IASetPrimitiveTopology(topology);
  return 0;
}

int Graphics_D3D11_StateCache_SetInputLayout(ID3D11InputLayout* layout) {
  if (!HasContext()) return -1;
  if (cache.inputLayout == layout && !cache.force) return 0;
  cache.inputLayout = layout;
  // A null layout is recorded but not sent. The cache then differs from any real layout, so the
  // next one is bound for certain.
  if (layout) ID3D11DeviceContext_IASetInputLayout(layout);
  cache.stateChanged = 1;
  return 0;
}

int Graphics_D3D11_StateCache_SetVertexBuffer(ID3D11Buffer* buffer, UINT stride) {
  if (!HasContext()) return -1;
  if (cache.vertexBuffer == buffer && cache.vertexStride == stride && !cache.force) return 0;
  cache.vertexBuffer = buffer;
  cache.vertexStride = stride;
  // As with the layout, null only clears the cache entry and the device keeps its binding.
  if (buffer) {
    const UINT offset = 0;
    ID3D11DeviceContext_IASetVertexBuffers(0, 1, &buffer, &stride, &offset);
  }
  return 0;
}

int Graphics_D3D11_StateCache_SetIndexBuffer(ID3D11Buffer* buffer, DXGI_FORMAT format) {
  if (!HasContext()) return -1;
  if (cache.indexBuffer == buffer && cache.indexFormat == format && !cache.force) return 0;
  cache.indexBuffer = buffer;
  cache.indexFormat = format;
  if (buffer) ID3D11DeviceContext_IASetIndexBuffer(buffer, format, 0);
  return 0;
}

namespace {

// A stage's library or user shader; a user one leaves the draw state changed.
template <typename Shader>
int SetStageShader(Shader* shader, int library, Shader*& current, int32_t& currentLibrary,
                   void (*set)(Shader*, ID3D11ClassInstance* const*, UINT)) {
  if (!HasContext()) return -1;
  // The library mark is part of the comparison, so the same shader object under another mark is
  // set again.
  if (current == shader && currentLibrary == library && !cache.force) return 0;
  current = shader;
  currentLibrary = library;
  set(shader, nullptr, 0);
  if (!library) cache.stateChanged = 1;
  return 0;
}

}  // namespace

int Graphics_D3D11_StateCache_SetVertexShader(ID3D11VertexShader* shader, int library) {
  return SetStageShader(shader, library, cache.vertexShader, cache.vertexShaderLibrary,
                        ID3D11DeviceContext_VSSetShader);
}

int Graphics_D3D11_StateCache_SetPixelShader(ID3D11PixelShader* shader, int library) {
  return SetStageShader(shader, library, cache.pixelShader, cache.pixelShaderLibrary, ID3D11DeviceContext_PSSetShader);
}

int Graphics_D3D11_StateCache_SetGeometryShader(ID3D11GeometryShader* shader) {
  if (!HasContext()) return -1;
  if (cache.geometryShader == shader && !cache.force) return 0;
  cache.geometryShader = shader;
  ID3D11DeviceContext_GSSetShader(shader, nullptr, 0);
  cache.stateChanged = 1;
  return 0;
}

namespace {

// The handle's object when it is a live Shader of `kind`; its pending load is completed first.
template <typename Shader>
Shader* UserShaderObject(int handle, int kind) {
  const ShaderHandleEntry* entry = Graphics_Shader_GetEntry(handle, 0);
  // The kind must match before the cast, because the back-end pointer alone does not tell which
  // stage it belongs to. A null result makes the callers return -1 and leave the bound shader
  // alone.
  return entry && entry->kind == kind ? static_cast<Shader*>(entry->backendShader) : nullptr;
}

}  // namespace

int Graphics_D3D11_StateCache_SetVertexShaderHandle(int handle) {
  ID3D11VertexShader* shader = UserShaderObject<ID3D11VertexShader>(handle, 0);
  return shader ? Graphics_D3D11_StateCache_SetVertexShader(shader, 0) : -1;
}

int Graphics_D3D11_StateCache_SetPixelShaderHandle(int handle) {
  ID3D11PixelShader* shader = UserShaderObject<ID3D11PixelShader>(handle, 1);
  return shader ? Graphics_D3D11_StateCache_SetPixelShader(shader, 0) : -1;
}

int Graphics_D3D11_StateCache_SetGeometryShaderHandle(int handle) {
  ID3D11GeometryShader* shader = UserShaderObject<ID3D11GeometryShader>(handle, 2);
  return shader ? Graphics_D3D11_StateCache_SetGeometryShader(shader) : -1;
}

int Graphics_D3D11_StateCache_ClearVertexShader(int keepLibraryShader) {
  if (!HasContext()) return -1;
  // With the flag set, a library shader stays bound, so that library drawing does not have to set
  // it again; a user shader is still removed.
  if (keepLibraryShader && cache.vertexShaderLibrary && cache.vertexShader && !cache.force) return 0;
  cache.vertexShader = nullptr;
  cache.vertexShaderLibrary = 0;
  // An input layout is made against a vertex shader's input, so it goes together with the shader.
  cache.inputLayout = nullptr;
  ID3D11DeviceContext_VSSetShader(nullptr, nullptr, 0);
  ID3D11DeviceContext_IASetInputLayout(nullptr);
  cache.stateChanged = 1;
  return 0;
}

int Graphics_D3D11_StateCache_ClearGeometryShader() {
  if (!HasContext()) return -1;
  if (!cache.geometryShader && !cache.force) return 0;
  cache.geometryShader = nullptr;
  ID3D11DeviceContext_GSSetShader(nullptr, nullptr, 0);
  cache.stateChanged = 1;
  return 0;
}

int Graphics_D3D11_StateCache_SetPSShaderResources(int firstSlot, int count, ID3D11ShaderResourceView* const* views) {
  if (!HasContext()) return -1;
  if (count <= 0) return 0;
  if (firstSlot < 0 || firstSlot >= D3D11ShaderResourceSlots) return -1;
  // A range that runs past the end is cut short, while a first slot outside the table is refused
  // above.
  count = std::min(count, D3D11ShaderResourceSlots - firstSlot);
  int low = -1, high = -1;
  for (int i = 0; i < count; ++i) {
    // Finds the first and last view that differ. If only entries 1 and 3 of five changed, slots 1
    // to 3 go out in one call, the unchanged one between them included.
    if (cache.psViews[firstSlot + i] != views[i] || cache.force) {
      if (low < 0) low = i;
      high = i;
    }
  }
  if (low < 0) return 0;
  for (int i = low; i <= high; ++i) cache.psViews[firstSlot + i] = views[i];
  ID3D11DeviceContext_PSSetShaderResources(static_cast<UINT>(firstSlot + low), static_cast<UINT>(high - low + 1),
                                           views + low);
  return 0;
}

namespace {

int SetConstantBuffers(ID3D11Buffer** cached, int firstSlot, int count, ID3D11Buffer* const* buffers,
                       void (*send)(UINT, UINT, ID3D11Buffer* const*)) {
  if (!HasContext()) return -1;
  // Refuses a range past the table outright, where the shader resource setter shortens it.
  if (firstSlot < 0 || count < 0 || firstSlot + count > D3D11ConstantBufferSlots) return -1;
  // One difference sends the whole range. A count of 0 compares equal and ends here, unless force
  // is set.
  if (std::equal(buffers, buffers + count, cached + firstSlot) && !cache.force) return 0;
  send(static_cast<UINT>(firstSlot), static_cast<UINT>(count), buffers);
  std::copy(buffers, buffers + count, cached + firstSlot);
  return 0;
}

}  // namespace

int Graphics_D3D11_StateCache_SetVSConstantBuffers(int firstSlot, int count, ID3D11Buffer* const* buffers) {
  return SetConstantBuffers(cache.vsConstantBuffers, firstSlot, count, buffers,
                            ID3D11DeviceContext_VSSetConstantBuffers);
}

int Graphics_D3D11_StateCache_SetPSConstantBuffers(int firstSlot, int count, ID3D11Buffer* const* buffers) {
  return SetConstantBuffers(cache.psConstantBuffers, firstSlot, count, buffers,
                            ID3D11DeviceContext_PSSetConstantBuffers);
}

void Graphics_D3D11_StateCache_ForgetConstantBuffer(ID3D11Buffer* buffer) {
  ID3D11Buffer* none = nullptr;
  // Clears each slot of both stages that names the buffer. Otherwise the cache would keep its old
  // address, and a new buffer created at that address would look already bound and be skipped.
  for (int slot = 0; slot < D3D11ConstantBufferSlots; ++slot) {
    if (cache.vsConstantBuffers[slot] == buffer) {
      cache.vsConstantBuffers[slot] = nullptr;
      // The cache entry is cleared even without a context; only the device call depends on one.
      if (HasContext()) ID3D11DeviceContext_VSSetConstantBuffers(static_cast<UINT>(slot), 1, &none);
    }
    if (cache.psConstantBuffers[slot] == buffer) {
      cache.psConstantBuffers[slot] = nullptr;
      if (HasContext()) ID3D11DeviceContext_PSSetConstantBuffers(static_cast<UINT>(slot), 1, &none);
    }
  }
}

// ---- Commit, re-apply, defaults, release

void Graphics_D3D11_StateCache_CommitBeforeDraw() {
  // Each group is rebuilt only when marked, so draws under unchanged state create and bind no
  // state objects. Results are ignored here: a failure is logged where it happens and the draw
  // goes on.
  if (cache.anySamplerDirty) ApplySamplerStates();
  if (cache.rasterizerDirty) ApplyRasterizerState();
  if (cache.depthDirty) ApplyDepthState();
  if (cache.blendDirty) ApplyBlendState();
  // Runs for each draw, since setters such as the matrix ones write constants without raising any
  // flag in the cache.
  UploadSharedConstants();
}

int Graphics_D3D11_StateCache_ApplyBaseState() {
  if (!HasContext()) return -1;
  FlushPending();
  // Library drawing uses no tessellation, and this cache has no entry for the hull and domain
  // stages, so they are simply unbound.
  ID3D11DeviceContext_HSSetShader(nullptr, nullptr, 0);
  ID3D11DeviceContext_DSSetShader(nullptr, nullptr, 0);
  ID3D11DeviceContext_GSSetShader(nullptr, nullptr, 0);
  cache.geometryShader = nullptr;
  // With each slot marked, the samplers go out as a single run.
  for (int slot = 0; slot < D3D11SamplerCount; ++slot) cache.samplerDirty[slot] = 1;
  ApplySamplerStates();
  ApplyRasterizerState();
  ApplyDepthState();
  ApplyBlendState();
  return 0;
}

int Graphics_D3D11_StateCache_ReapplyAll() {
  if (!HasContext()) return -1;
  // Without force the calls below would compare the cache with itself and do nothing. It stays set
  // until the end of this function.
  cache.force = 1;
  cache.stateChanged = 1;
  Graphics_D3D11_StateCache_SetFogEnable(cache.fogEnable);
  Graphics_D3D11_StateCache_SetViewport(cache.viewport);
  Graphics_D3D11_DrawState_ReapplyTexture();
  Graphics_D3D11_StateCache_ApplyBaseState();
  // -1 means that the filters were set one by one; the samplers have then already been sent by
  // ApplyBaseState.
  if (cache.drawMode >= 0) Graphics_D3D11_StateCache_SetDrawMode(cache.drawMode);
  Graphics_D3D11_DrawSetting_ApplyShaderAndBlend();
  // These calls store the same values again but mark depth and rasterizer state dirty, so the next
  // commit binds them once more.
  Graphics_D3D11_StateCache_SetDepthEnable(cache.depth.DepthEnable);
  Graphics_D3D11_StateCache_SetDepthWriteEnable(cache.depth.DepthWriteMask == D3D11_DEPTH_WRITE_MASK_ALL);
  Graphics_D3D11_StateCache_SetDepthFunc(cache.depth.DepthFunc);
  Graphics_D3D11_StateCache_SetDepthBias(cache.rasterizer.DepthBias);
  Graphics_D3D11_StateCache_SetFillMode(cache.rasterizer.FillMode);
  Graphics_D3D11_StateCache_SetCullMode(cache.rasterizer.CullMode == D3D11_CULL_FRONT  ? 2
                                        : cache.rasterizer.CullMode == D3D11_CULL_BACK ? 1
                                                                                       : 0);
  Graphics_D3D11_StateCache_SetMaterial(cache.material);
  Graphics_D3D11_StateCache_SetSpecularEnable(cache.specularEnable);
  Graphics_D3D11_StateCache_SetUseVertexDiffuse(cache.useVertexDiffuse);
  Graphics_D3D11_StateCache_SetUseVertexSpecular(cache.useVertexSpecular);
  Graphics_D3D11_StateCache_SetPrimitiveTopology(cache.topology);
  Graphics_D3D11_StateCache_SetInputLayout(cache.inputLayout);
  Graphics_D3D11_StateCache_SetVertexShader(cache.vertexShader, cache.vertexShaderLibrary);
  Graphics_D3D11_StateCache_SetIndexBuffer(cache.indexBuffer, cache.indexFormat);
  if (cache.geometryShader) {
    Graphics_D3D11_StateCache_SetGeometryShader(cache.geometryShader);
  } else {
    Graphics_D3D11_StateCache_ClearGeometryShader();
  }
  Graphics_D3D11_StateCache_SetPixelShader(cache.pixelShader, cache.pixelShaderLibrary);
  Graphics_D3D11_StateCache_SetVertexBuffer(cache.vertexBuffer, cache.vertexStride);
  Graphics_D3D11_StateCache_ApplyRenderTargets();
  ID3D11DeviceContext_RSSetViewports(1, &cache.viewport);
  D3D11SharedConstantBuffers& c = Graphics_D3D11_Constants;
  for (D3D11ConstantBuffer* buffer :
       {c.common, c.vsBase, c.vsOtherMatrix, c.vsLocalMatrix, c.psBase, c.psShadow, c.psFilter}) {
    // The device's copies may be new or out of date, so each buffer is marked for a full upload.
    if (buffer) buffer->dirty = 1;
  }
  UploadSharedConstants();
  const auto object = [](D3D11ConstantBuffer* b) { return b ? b->buffer : nullptr; };
  // The array position is the shader slot. Common constants take slot 0 in both stages, and the
  // other slots differ between them.
  ID3D11Buffer* vs[4] = {object(c.common), object(c.vsBase), object(c.vsOtherMatrix), object(c.vsLocalMatrix)};
  ID3D11Buffer* ps[4] = {object(c.common), object(c.psBase), object(c.psShadow), object(c.psFilter)};
  Graphics_D3D11_StateCache_SetVSConstantBuffers(0, 4, vs);
  Graphics_D3D11_StateCache_SetPSConstantBuffers(0, 4, ps);
  // Cleared last; left set, it would make each later setter flush and resend.
  cache.force = 0;
  return 0;
}

int Graphics_D3D11_StateCache_SetDefaults(int screenWidth, int screenHeight) {
  if (!HasContext()) return -1;
  // A default that happens to equal what the cache holds must still be written, because the new
  // constant buffers do not contain it yet.
  cache.force = 1;
  // These values fit the shared table, as do the depth defaults below, so neither needs a private
  // object.
  cache.rasterizer = {D3D11_FILL_SOLID, D3D11_CULL_NONE, FALSE, 0, 0.0f, 0.0f, TRUE, FALSE, TRUE, FALSE};
  cache.depth = {};
  cache.depth.DepthEnable = FALSE;
  cache.depth.DepthWriteMask = D3D11_DEPTH_WRITE_MASK_ZERO;
  cache.depth.DepthFunc = D3D11_COMPARISON_LESS_EQUAL;
  // Full masks and plain faces are what DepthKey requires for a shared object. Together with depth
  // off, writes off and less-equal, the key is 4.
  cache.depth.StencilReadMask = cache.depth.StencilWriteMask = 0xFF;
  const D3D11_DEPTH_STENCILOP_DESC face = {D3D11_STENCIL_OP_KEEP, D3D11_STENCIL_OP_KEEP, D3D11_STENCIL_OP_KEEP,
                                           D3D11_COMPARISON_ALWAYS};
  cache.depth.FrontFace = cache.depth.BackFace = face;
  cache.callerBlend = {};
  // Gives mode -1 a valid descriptor, plain copying without blending, until a caller supplies one.
  for (D3D11_RENDER_TARGET_BLEND_DESC& target : cache.callerBlend.RenderTarget) {
    target = Row(kOne, kZero, kAdd, kOne, kZero, kAdd, FALSE);
  }
  for (D3D11_SAMPLER_DESC& sampler : cache.samplers) {
    // Clamp, full mip range and anisotropy 16 keep the sampler within the shared table.
    sampler = {D3D11_FILTER_MIN_MAG_MIP_POINT,
               D3D11_TEXTURE_ADDRESS_CLAMP,
               D3D11_TEXTURE_ADDRESS_CLAMP,
               D3D11_TEXTURE_ADDRESS_CLAMP,
               0.0f,
               16,
               D3D11_COMPARISON_ALWAYS,
               {0, 0, 0, 0},
               -FLT_MAX,
               FLT_MAX};
  }
  for (int slot = 0; slot < D3D11SamplerCount; ++slot) cache.samplerDirty[slot] = 1;
  cache.anySamplerDirty = 1;
  cache.rasterizerDirty = cache.depthDirty = cache.blendDirty = 1;
  cache.drawMode = 0;
  // Must agree with the 16 in the sampler descriptors above, since SetMaxAnisotropy trusts this
  // value to skip work.
  cache.maxAnisotropy = 16;
  Graphics_D3D11_StateCache_SetTextureTransform(0, nullptr);
  cache.lighting = 1;
  const D3D11MaterialRecord material = {
      {0.8f, 0.8f, 0.8f, 1.0f}, {0, 0, 0, 0}, {0.8f, 0.8f, 0.8f, 0.0f}, {0, 0, 0, 0}, 20.0f};
  Graphics_D3D11_StateCache_SetMaterial(material);
  Graphics_D3D11_StateCache_SetUseVertexDiffuse(1);
  Graphics_D3D11_StateCache_SetUseVertexSpecular(1);
  Graphics_D3D11_StateCache_SetSpecularEnable(1);
  cache.fogEnable = 0;
  Graphics_D3D11_StateCache_SetFogColor(0);
  cache.fogMode = 0;
  cache.fogDensity = 1.0f;
  Graphics_D3D11_StateCache_SetFogStartEnd(0.0f, 1.0f);
  const float noAmbient[4] = {0, 0, 0, 0};
  Graphics_D3D11_StateCache_SetAmbient(noAmbient);
  // Assigned directly, without a device call; ReapplyAll sends it below.
  cache.viewport = {0.0f, 0.0f, static_cast<float>(screenWidth), static_cast<float>(screenHeight), 0.0f, 1.0f};
  Graphics_D3D11_DrawState_ResetSettings();
  // The window's back buffer, or the sub back buffer when it already exists.
  const D3D11OutputState& output = Graphics_D3D11_Output;
  const D3D11OutputWindow& main = output.windows[output.mainIndex];
  // The sub back buffer takes precedence, so drawing goes to it and not straight to the window's
  // buffer. With neither present, no target is set here.
  if (output.subBackBuffer) {
    Graphics_D3D11_StateCache_SetRenderTarget(output.subBackBuffer, output.subBackBufferTarget, 0);
  } else if (main.backBuffer) {
    Graphics_D3D11_StateCache_SetRenderTarget(main.backBuffer, main.backBufferTarget, 0);
  }
  cache.blend = {};
  cache.topology = D3D11_PRIMITIVE_TOPOLOGY_TRIANGLELIST;
  cache.alphaTestFunction = -1;
  cache.alphaTestReference = 0;
  cache.indexFormat = DXGI_FORMAT_R16_UINT;
  // The direct assignments above bypass the setters. ReapplyAll raises force again on its own when
  // it sends them.
  cache.force = 0;
  // The new constant buffers hold zeros; the shadow constants read (1, 0)
  // and a matrix behind the light for an empty slot.
  Graphics_D3D11_UpdateShadowMapParams();
  // Runs before ReapplyAll, so that its upload carries these constants too.
  Graphics_D3D11_UpdateShadowMapMatrices();
  Graphics_D3D11_StateCache_ReapplyAll();
  Graphics_D3D11_Batch_Reset();
  // The reset batch kind need not suit the shader chosen above: the next
  // draw preparation chooses both again.
  Graphics_D3D11_DrawSettings.settingsChanged = 1;
  return 0;
}

void Graphics_D3D11_StateCache_ReleaseBlendStates() {
  // The current object first: a private one is released here, while a shared one is only forgotten
  // and then released once through the table.
  DropCurrent(cache.blendObject, cache.blendPrivate, ID3D11BlendState_Release);
  for (ID3D11BlendState*& object : tables.blend) ReleaseCom(object, ID3D11BlendState_Release);
}

void Graphics_D3D11_StateCache_ReleaseDepthStencilStates() {
  DropCurrent(cache.depthObject, cache.depthPrivate, ID3D11DepthStencilState_Release);
  for (ID3D11DepthStencilState*& object : tables.depth) ReleaseCom(object, ID3D11DepthStencilState_Release);
}

void Graphics_D3D11_StateCache_ReleaseRasterizerStates() {
  DropCurrent(cache.rasterizerObject, cache.rasterizerPrivate, ID3D11RasterizerState_Release);
  for (ID3D11RasterizerState*& object : tables.rasterizer) ReleaseCom(object, ID3D11RasterizerState_Release);
}

void Graphics_D3D11_StateCache_ReleaseSamplerStates() {
  for (int slot = 0; slot < D3D11SamplerCount; ++slot) {
    DropCurrent(cache.samplerObjects[slot], cache.samplerPrivate[slot], ID3D11SamplerState_Release);
    // With the marks gone, a commit after the release does not make the samplers again from the
    // old descriptors.
    cache.samplerDirty[slot] = 0;
  }
  cache.anySamplerDirty = 0;
  for (ID3D11SamplerState*& object : tables.sampler) ReleaseCom(object, ID3D11SamplerState_Release);
}

// Overwrites pointers without releasing anything, so private state objects must already be gone.
// The back end's release calls it last, after the Release functions and the device.
void Graphics_D3D11_StateCache_Reset() { cache = {}; }
