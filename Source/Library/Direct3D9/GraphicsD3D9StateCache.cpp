/*
 * Keeps a copy of the device's state, so that many setters can skip a Direct3D call that would
 * change nothing. Such a setter checks for a device, compares, flushes batched vertices and
 * pending model meshes where they depend on the old state, calls the device, stores the value and
 * sets stateChanged. Values the shaders also need are written to constant registers, often
 * computed from the cache, so the cache must be updated first. The two replay functions run the
 * same setters with cache.force set, which turns off the comparisons and the flushes.
 */
#include "Direct3D9/GraphicsD3D9StateCache.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <utility>

#include "Core/Log.h"
#include "Direct3D9/GraphicsD3D9Batch.h"
#include "Direct3D9/GraphicsD3D9Blend.h"
#include "Direct3D9/GraphicsD3D9Device.h"
#include "Direct3D9/GraphicsD3D9HandleObjects.h"
#include "Direct3D9/GraphicsD3D9Shader.h"
#include "Direct3D9/GraphicsD3D9Wrappers.h"
#include "Graphics/Camera.h"
#include "Graphics/GraphicsDispatch.h"
#include "Graphics/GraphicsDrawState.h"
#include "Graphics/GraphicsShader.h"
#include "Model/Model.h"

// Must agree with the device: code that calls the device directly has to store the value here too,
// or a later setter will skip a call that is needed.
D3D9DeviceStateCache Graphics_D3D9_StateCache;

namespace {

D3D9DeviceStateCache& cache = Graphics_D3D9_StateCache;

bool HasDevice() { return Graphics_D3D9_Objects.device != nullptr; }

// Only D3D_OK counts as success; other success codes give -1 as well.
int Result(HRESULT result) { return result == D3D_OK ? 0 : -1; }

// Step 3 of every flushing setter: what was batched belongs to the old state.
void FlushUnlessForced() {
  // During a replay the device holds a mix of old and new state, so drawing then would use the
  // wrong one.
  if (cache.force) return;
  Graphics_D3D9_FlushVertexBatch(0);
  MV1_FlushPendingMeshDraw();
}

// Copies the bits without converting, as the float render states expect: 0.5f becomes 0x3F000000.
DWORD FloatBits(float value) {
  DWORD bits;
  std::memcpy(&bits, &value, 4);
  return bits;
}

template <typename T>
bool Same(const T& a, const T& b) {
  // Compares bytes, so 0.0f and -0.0f count as different. That costs at most one needless call and
  // never hides a change.
  return std::memcmp(&a, &b, sizeof(T)) == 0;
}

// The common render-state setter: compare, flush, send, store, mark.
template <typename T>
int SetRenderStateField(T& field, T value, D3DRENDERSTATETYPE state, DWORD deviceValue) {
  if (!HasDevice()) return -1;
  // The comparison uses the caller's value, not the device's, because the two can differ: cull
  // mode 2 is kept as 2 but sent as D3DCULL_CW.
  if (field == value && !cache.force) return 0;
  FlushUnlessForced();
  const HRESULT result = IDirect3DDevice9_SetRenderState(state, deviceValue);
  // Stored even when the device refused it, so repeating the same value returns 0 and sends
  // nothing unless a replay forces it.
  field = value;
  cache.stateChanged = 1;
  return Result(result);
}

void WriteVector(int bank, int start, float x, float y, float z, float w) {
  const float values[4] = {x, y, z, w};
  Graphics_D3D9_StateCache_WriteConstants(bank, start, values, 1);
}

void WriteBool(int bank, int start, int flag) {
  // Any non-zero flag becomes exactly TRUE, and one BOOL fills one bool register.
  const BOOL value = flag ? TRUE : FALSE;
  Graphics_D3D9_StateCache_WriteConstants(bank, start, &value, 1);
}

void WriteColor(int bank, int start, const D3DCOLORVALUE& color) {
  WriteVector(bank, start, color.r, color.g, color.b, color.a);
}

// A matrix as the shaders read it: its columns, one register each.
void WriteTransposed(int start, const Matrix4F& matrix) {
  float columns[4][4];
  for (int r = 0; r < 4; ++r) {
    // Matrices here keep the translation in row 3, so after the swap m[3][0] is the fourth value
    // of the first register. A shader can then get each coordinate with one dot product.
    for (int c = 0; c < 4; ++c) columns[r][c] = matrix.m[c][r];
  }
  Graphics_D3D9_StateCache_WriteConstants(D3D9Bank_VertexFloat, start, columns, 4);
}

bool ShadersUsable() { return Graphics_D3D9_Shaders.usable != 0; }

// Register offsets of a light's block.
constexpr int kVertexLightBase = 14, kPixelLightBase = 32, kLightBlock = 7;
// With seven registers a light, four lights fill vertex registers 14 to 41 and six fill pixel
// registers 32 to 73. A larger vertex count would run over register 43, which holds the colour
// sources.
constexpr int kVertexLights = 4, kPixelLights = 6;
// The copies of the first lights' colours; a fourth would run into the
// shadow-map parameters of pixel registers 18-21.
constexpr int kPixelLightColorBase = 9, kPixelLightColors = 3;

// The light's position and direction in view space.
void ViewSpace(const D3DLIGHT9& light, float position[4], float direction[4]) {
  // Reads the cached view matrix, so a new view must be stored before this is called.
  const Matrix4F& v = cache.viewMatrix;
  const float p[3] = {light.Position.x, light.Position.y, light.Position.z};
  const float d[3] = {light.Direction.x, light.Direction.y, light.Direction.z};
  for (int c = 0; c < 3; ++c) {
    // Row vector times matrix: the position takes the translation in row 3, the direction leaves
    // it out. The fourth values 1 and 0 below express the same difference.
    position[c] = p[0] * v.m[0][c] + p[1] * v.m[1][c] + p[2] * v.m[2][c] + v.m[3][c];
    direction[c] = d[0] * v.m[0][c] + d[1] * v.m[1][c] + d[2] * v.m[2][c];
  }
  position[3] = 1.0f;
  direction[3] = 0.0f;
}

// Fills the first two registers of a light's block. Light 2 goes to vertex registers 28 and 29 and
// pixel registers 46 and 47; lights 4 and 5 exist only in the pixel bank.
void WriteLightPlace(int index) {
  float position[4], direction[4];
  ViewSpace(cache.lights[index], position, direction);
  const auto write = [&](int bank, int start) {
    Graphics_D3D9_StateCache_WriteConstants(bank, start, position, 1);
    Graphics_D3D9_StateCache_WriteConstants(bank, start + 1, direction, 1);
  };
  if (index < kVertexLights) write(D3D9Bank_VertexFloat, kVertexLightBase + kLightBlock * index);
  if (index < kPixelLights) write(D3D9Bank_PixelFloat, kPixelLightBase + kLightBlock * index);
}

// Depends on both the light and the material, so it has to be written again when either one
// changes.
D3DCOLORVALUE AmbientProduct(const D3DLIGHT9& light) {
  const D3DCOLORVALUE& m = cache.material.Ambient;
  return {light.Ambient.r * m.r, light.Ambient.g * m.g, light.Ambient.b * m.b, light.Ambient.a * m.a};
}

// The whole constant block of one light.
void WriteLightBlock(int index) {
  // Lights from index 6 on have no registers; they reach the device and the cache only.
  if (index >= kPixelLights) return;
  const D3DLIGHT9& light = cache.lights[index];
  // Phi and Theta are full cone angles, while the angle to the axis is measured from the middle,
  // hence the halves.
  const float cosPhi = std::cos(light.Phi * 0.5f), cosTheta = std::cos(light.Theta * 0.5f);
  const float spread = cosTheta - cosPhi;
  // Scales the cosine range between the outer and inner cone to 0 to 1. With Theta 60 and Phi 90
  // degrees the spread is 0.866 - 0.707 = 0.159 and the scale about 6.29. Equal cones would divide
  // by zero, so a large factor gives a hard edge instead.
  const float spotScale = std::fabs(spread) < 1e-7f ? 100000.0f : 1.0f / spread;
  const D3DCOLORVALUE ambient = AmbientProduct(light);
  // Five registers that follow the two for position and direction. The range is squared so that it
  // can be compared with a squared distance without a root.
  const float block[5][4] = {
      {light.Diffuse.r, light.Diffuse.g, light.Diffuse.b, light.Diffuse.a},
      {light.Specular.r, light.Specular.g, light.Specular.b, light.Specular.a},
      {ambient.r, ambient.g, ambient.b, ambient.a},
      {light.Range * light.Range, light.Falloff, light.Attenuation0, light.Attenuation1},
      {light.Attenuation2, cosPhi, spotScale, 0.0f},
  };
  WriteLightPlace(index);
  if (index < kVertexLights) {
    Graphics_D3D9_StateCache_WriteConstants(D3D9Bank_VertexFloat, kVertexLightBase + kLightBlock * index + 2, block,
                                            5);
    // The first three rows are diffuse, specular and ambient. Light 2 uses pixel registers 15 to
    // 17, the last ones free before the shadow-map parameters.
    if (index < kPixelLightColors)
      Graphics_D3D9_StateCache_WriteConstants(D3D9Bank_PixelFloat, kPixelLightColorBase + 3 * index, block, 3);
    // Each light has three bool registers: enabled, has a position, is a spot. Directional lights
    // set neither of the last two. Light 3 ends at register 15, the last of Direct3D 9's sixteen
    // bool registers.
    WriteBool(D3D9Bank_VertexBool, 5 + 3 * index, light.Type == D3DLIGHT_POINT || light.Type == D3DLIGHT_SPOT);
    WriteBool(D3D9Bank_VertexBool, 6 + 3 * index, light.Type == D3DLIGHT_SPOT);
  }
  Graphics_D3D9_StateCache_WriteConstants(D3D9Bank_PixelFloat, kPixelLightBase + kLightBlock * index + 2, block, 5);
}

void WriteMaterialConstants() {
  const D3DMATERIAL9& m = cache.material;
  // The power shares its register with the first three source values; the fourth is kept in the
  // cache but not sent.
  const float power[4] = {m.Power, cache.materialSource[0], cache.materialSource[1], cache.materialSource[2]};
  for (int bank : {D3D9Bank_VertexFloat, D3D9Bank_PixelFloat}) {
    // The same three registers sit at 11 to 13 in the vertex bank and at 2 to 4 in the pixel bank.
    const int base = bank == D3D9Bank_VertexFloat ? 11 : 2;
    WriteColor(bank, base, m.Diffuse);
    WriteColor(bank, base + 1, m.Specular);
    Graphics_D3D9_StateCache_WriteConstants(bank, base + 2, power, 1);
  }
}

// A start equal to the end would divide by zero: the fog then steps from
// none to full at that distance.
void WriteFogConstants() {
  const float range = cache.fogEnd - cache.fogStart;
  const float scale = range == 0.0f ? 1.0e30f : 1.0f / range;
  // The first two values turn the linear fog into one multiply and add: end * scale - distance *
  // scale. With start 100 and end 300 they are 1.5 and -0.005, so distance 200 gives 0.5. The
  // density and the base e serve the exponential modes.
  WriteVector(D3D9Bank_VertexFloat, 10, cache.fogEnd * scale, -scale, cache.fogDensity, 2.71828f);
}

void WriteColorSourceConstants() {
  // Both flags share register 43, so a change of either one writes both. The start value 255
  // counts as taken from the vertex.
  WriteVector(D3D9Bank_VertexFloat, 43, cache.diffuseFromVertex ? 1.0f : 0.0f, cache.specularFromVertex ? 1.0f : 0.0f,
              0.0f, 0.0f);
}

// One address or filter of one sampler; the draw is flushed once by the caller.
int SendSampler(int sampler, int32_t D3D9SamplerCache::*field, D3DSAMPLERSTATETYPE state, int value) {
  // The member pointer picks the cached field, which must be the one that belongs to `state`; a
  // wrong pair would leave the cache out of step with the device.
  int32_t& held = cache.samplers[sampler].*field;
  if (held == value && !cache.force) return 0;
  const HRESULT result = IDirect3DDevice9_SetSamplerState(static_cast<DWORD>(sampler), state, static_cast<DWORD>(value));
  held = value;
  cache.stateChanged = 1;
  return Result(result);
}

// Samplers `first` .. `last` (inclusive): compare, flush once, send.
int SetSamplerRange(int first, int last, int32_t D3D9SamplerCache::*field, D3DSAMPLERSTATETYPE state, int value) {
  bool changed = cache.force != 0;
  // One differing sampler is enough to need the flush. SendSampler compares again, so samplers
  // that already match are still not sent.
  for (int s = first; s <= last && !changed; ++s) changed = cache.samplers[s].*field != value;
  if (!changed) return 0;
  FlushUnlessForced();
  int result = 0;
  // Joining the results with OR keeps a -1 from one sampler while the rest are still set.
  for (int s = first; s <= last; ++s) result |= SendSampler(s, field, state, value);
  return result;
}

int SetAddress(int mode, int sampler, int32_t D3D9SamplerCache::*field, D3DSAMPLERSTATETYPE state) {
  if (!HasDevice()) return -1;
  // -1 stands for all samplers; other values outside the range are refused before they can index
  // the cache.
  if (sampler < -1 || sampler >= D3D9SamplerCount) return -1;
  return sampler == -1 ? SetSamplerRange(0, D3D9SamplerCount - 1, field, state, mode)
                       : SetSamplerRange(sampler, sampler, field, state, mode);
}

// Neither checks the stage nor flushes: the caller passes a stage within the cache and draws the
// batch first.
int SetTextureStage(int stage, int32_t D3D9StageCache::*field, D3DTEXTURESTAGESTATETYPE state, int value) {
  int32_t& held = cache.stages[stage].*field;
  if (held == value && !cache.force) return 0;
  const HRESULT result = IDirect3DDevice9_SetTextureStageState(static_cast<DWORD>(stage), state, static_cast<DWORD>(value));
  held = value;
  cache.stateChanged = 1;
  return Result(result);
}

// The handle's object when it is a live Shader of `kind`; its pending load is completed first.
void* UserShaderObject(int handle, int kind) {
  // The kind test guards the cast in the two handle setters: a pixel shader's handle given to the
  // vertex setter yields null.
  const ShaderHandleEntry* entry = Graphics_Shader_GetEntry(handle, 0);
  return entry && entry->kind == kind ? entry->backendShader : nullptr;
}

}  // namespace

// The constants of this cache go through here into the shared banks. The count is in registers:
// four floats each in the float banks, one BOOL each in the bool bank.
void Graphics_D3D9_StateCache_WriteConstants(int bank, int start, const void* values, int count) {
  Graphics_D3D9_ShaderConstBank_Set(&Graphics_D3D9_ConstBanks, bank, 0, start, values, count, 1);
}

// Makes no comparison: each call flushes and sends, even for the colour already set.
int Graphics_D3D9_StateCache_SetAmbient(uint32_t color) {
  if (!HasDevice()) return -1;
  FlushUnlessForced();
  const HRESULT result = IDirect3DDevice9_SetRenderState(D3DRS_AMBIENT, color);
  // The colour is packed as alpha, red, green, blue, and the cache holds red first: 0x80FF0000
  // becomes 1, 0, 0 and 0.502.
  const int shifts[4] = {16, 8, 0, 24};
  for (int c = 0; c < 4; ++c) cache.ambient[c] = static_cast<float>((color >> shifts[c]) & 0xFF) / 255.0f;
  // Reads cache.ambient, so it has to follow the loop above.
  Graphics_D3D9_StateCache_UpdateLightConstants();
  cache.stateChanged = 1;
  return Result(result);
}

int Graphics_D3D9_StateCache_SetCullMode(int mode) {
  // Values other than 0 and 2 cull counter-clockwise faces.
  const DWORD value = mode == 0 ? D3DCULL_NONE : mode == 2 ? D3DCULL_CW : D3DCULL_CCW;
  return SetRenderStateField(cache.cullMode, mode, D3DRS_CULLMODE, value);
}

int Graphics_D3D9_StateCache_SetDepthBias(int bias) {
  return SetRenderStateField(cache.depthBias, bias, D3DRS_DEPTHBIAS, static_cast<DWORD>(bias));
}

int Graphics_D3D9_StateCache_SetDiffuseFromVertex(int flag) {
  if (!HasDevice()) return -1;
  // The common setter compares again, but this early return also saves the constant write below
  // when nothing changed.
  if (cache.diffuseFromVertex == flag && !cache.force) return 0;
  const int result =
      SetRenderStateField(cache.diffuseFromVertex, flag, D3DRS_DIFFUSEMATERIALSOURCE, flag ? D3DMCS_COLOR1 : D3DMCS_MATERIAL);
  // Built from the cache, which the common setter has just updated; written earlier it would carry
  // the old flag.
  WriteColorSourceConstants();
  return result;
}

int Graphics_D3D9_StateCache_SetSpecularFromVertex(int flag) {
  if (!HasDevice()) return -1;
  if (cache.specularFromVertex == flag && !cache.force) return 0;
  const int result = SetRenderStateField(cache.specularFromVertex, flag, D3DRS_SPECULARMATERIALSOURCE,
                                         flag ? D3DMCS_COLOR2 : D3DMCS_MATERIAL);
  WriteColorSourceConstants();
  return result;
}

int Graphics_D3D9_StateCache_SetDrawMode(int mode) {
  if (!HasDevice()) return -1;
  // The cache may hold 3 for filters that match no draw mode. That value is refused here, so
  // replaying it leaves the filters alone.
  if (mode < 0 || mode > 2) return -1;
  if (cache.drawMode == mode && !cache.force) return 0;
  // Columns are magnify, minify and mip. Mode 2 differs from mode 1 only in minifying, where the
  // anisotropic filter applies.
  static constexpr int kFilters[3][3] = {
      {D3DTEXF_POINT, D3DTEXF_POINT, D3DTEXF_POINT},
      {D3DTEXF_LINEAR, D3DTEXF_LINEAR, D3DTEXF_LINEAR},
      {D3DTEXF_LINEAR, D3DTEXF_ANISOTROPIC, D3DTEXF_LINEAR},
  };
  const int* filters = kFilters[mode];
  SetSamplerRange(0, D3D9SamplerCount - 1, &D3D9SamplerCache::magFilter, D3DSAMP_MAGFILTER, filters[0]);
  SetSamplerRange(0, D3D9SamplerCount - 1, &D3D9SamplerCache::minFilter, D3DSAMP_MINFILTER, filters[1]);
  SetSamplerRange(0, D3D9SamplerCount - 1, &D3D9SamplerCache::mipFilter, D3DSAMP_MIPFILTER, filters[2]);
  // The shadow maps' stages read them linear whatever the draw mode.
  for (int s = D3D9ShadowMapStage; s < D3D9ShadowMapStage + 3; ++s) {
    // Only a stage that really has a shadow map bound is changed back to linear; another texture
    // there follows the draw mode.
    if (!cache.stages[s].texture || !Graphics_D3D9_IsShadowMapTexture(cache.stages[s].texture)) continue;
    for (auto [field, state] : {std::pair{&D3D9SamplerCache::magFilter, D3DSAMP_MAGFILTER},
                                std::pair{&D3D9SamplerCache::minFilter, D3DSAMP_MINFILTER},
                                std::pair{&D3D9SamplerCache::mipFilter, D3DSAMP_MIPFILTER}})
      SetSamplerRange(s, s, field, state, D3DTEXF_LINEAR);
  }
  // Records the mode although shadow-map stages may have other filters, so setting the same mode
  // again does not visit them.
  cache.drawMode = mode;
  cache.stateChanged = 1;
  return 0;
}

int Graphics_D3D9_StateCache_SetSamplerFilter(int sampler, int kind, int filter) {
  if (!HasDevice()) return -1;
  if (sampler < 0 || sampler >= D3D9SamplerCount) return -1;
  int32_t D3D9SamplerCache::*field;
  // The switch also limits which sampler states can reach the device, which makes the cast of
  // `kind` below valid.
  switch (kind) {
    case D3DSAMP_MAGFILTER: field = &D3D9SamplerCache::magFilter; break;
    case D3DSAMP_MINFILTER: field = &D3D9SamplerCache::minFilter; break;
    case D3DSAMP_MIPFILTER: field = &D3D9SamplerCache::mipFilter; break;
    default: return -1;
  }
  // Set one by one, never forced.
  int32_t& held = cache.samplers[sampler].*field;
  if (held == filter) return 0;
  const HRESULT result = IDirect3DDevice9_SetSamplerState(static_cast<DWORD>(sampler),
                                                          static_cast<D3DSAMPLERSTATETYPE>(kind), static_cast<DWORD>(filter));
  held = filter;
  // The filters may no longer match a draw mode. Without this mark, setting the former mode again
  // would look unchanged and leave this one filter in place.
  cache.drawMode = 3;
  cache.stateChanged = 1;
  return Result(result);
}

int Graphics_D3D9_StateCache_SetMaxAnisotropy(int value, int sampler) {
  if (!HasDevice()) return -1;
  // A sampler out of range is ignored with 0 here, while the address setters answer -1.
  if (sampler < -1 || sampler >= D3D9SamplerCount) return 0;
  int anisotropy = value <= 0 ? 1 : value;
  const int deviceMax = static_cast<int>(Graphics_D3D9_Objects.caps.MaxAnisotropy);
  // A request of 16 on a device that allows 8 becomes 8, and 0 or less becomes 1. A device that
  // reports no maximum leaves the value as it is.
  if (deviceMax > 0) anisotropy = std::min(anisotropy, deviceMax);
  if (sampler >= 0) {
    // A single sampler now may differ from the rest, so no common value is recorded.
    cache.maxAnisotropy = -1;
    return SetSamplerRange(sampler, sampler, &D3D9SamplerCache::maxAnisotropy, D3DSAMP_MAXANISOTROPY, anisotropy);
  }
  // Covers the blend's stages but at least four samplers: a stage count of 2 gives 4 and one of 6
  // gives 6, capped at the cached samplers.
  const int count = std::min(std::max(4, cache.blend.stageCount), D3D9SamplerCount);
  cache.maxAnisotropy = anisotropy;
  return SetSamplerRange(0, count - 1, &D3D9SamplerCache::maxAnisotropy, D3DSAMP_MAXANISOTROPY, anisotropy);
}

int Graphics_D3D9_StateCache_SetTextureAddress(int mode, int sampler) {
  if (!HasDevice()) return -1;
  if (sampler < -1 || sampler >= D3D9SamplerCount) return -1;
  return Graphics_D3D9_StateCache_SetTextureAddressUVW(mode, mode, mode, sampler);
}

int Graphics_D3D9_StateCache_SetTextureAddressU(int mode, int sampler) {
  return SetAddress(mode, sampler, &D3D9SamplerCache::addressU, D3DSAMP_ADDRESSU);
}

int Graphics_D3D9_StateCache_SetTextureAddressV(int mode, int sampler) {
  return SetAddress(mode, sampler, &D3D9SamplerCache::addressV, D3DSAMP_ADDRESSV);
}

int Graphics_D3D9_StateCache_SetTextureAddressW(int mode, int sampler) {
  return SetAddress(mode, sampler, &D3D9SamplerCache::addressW, D3DSAMP_ADDRESSW);
}

int Graphics_D3D9_StateCache_SetTextureAddressUVW(int modeU, int modeV, int modeW, int sampler) {
  const int u = Graphics_D3D9_StateCache_SetTextureAddressU(modeU, sampler);
  const int v = Graphics_D3D9_StateCache_SetTextureAddressV(modeV, sampler);
  const int w = Graphics_D3D9_StateCache_SetTextureAddressW(modeW, sampler);
  // All three axes are tried even when one fails, and a -1 from one of them makes the whole result
  // -1.
  return u | v | w;
}

int Graphics_D3D9_StateCache_SetFillMode(int mode) {
  // Takes Direct3D's own fill mode numbers, unlike the cull mode, which is translated.
  return SetRenderStateField(cache.fillMode, mode, D3DRS_FILLMODE, static_cast<DWORD>(mode));
}

int Graphics_D3D9_StateCache_SetFogEnable(int flag) {
  if (!HasDevice()) return -1;
  if (cache.fogEnable == flag && !cache.force) return 0;
  const int result = SetRenderStateField(cache.fogEnable, flag, D3DRS_FOGENABLE, flag ? TRUE : FALSE);
  WriteBool(D3D9Bank_VertexBool, 3, flag);
  // Runs after the cache and the constant are up to date, so that the shader choice follows the
  // new fog state.
  Graphics_D3D9_ModelShader_UpdateSelection();
  return result;
}

int Graphics_D3D9_StateCache_SetFogVertexMode(int mode) {
  if (!HasDevice()) return -1;
  if (cache.fogVertexMode == mode && !cache.force) return 0;
  const int result = SetRenderStateField(cache.fogVertexMode, mode, D3DRS_FOGVERTEXMODE, static_cast<DWORD>(mode));
  if (ShadersUsable()) {
    // One flag for each mode and one for any fog at all: D3DFOG_EXP gives 0, 1, 0, 1. A shader can
    // branch on these without comparing mode numbers.
    const BOOL flags[4] = {mode == D3DFOG_LINEAR, mode == D3DFOG_EXP, mode == D3DFOG_EXP2, mode != D3DFOG_NONE};
    Graphics_D3D9_StateCache_WriteConstants(D3D9Bank_VertexBool, 0, flags, 4);
  }
  Graphics_D3D9_ModelShader_UpdateSelection();
  return result;
}

int Graphics_D3D9_StateCache_SetFogColor(uint32_t color) {
  if (!HasDevice()) return -1;
  if (cache.fogColor == color && !cache.force) return 0;
  const int result = SetRenderStateField(cache.fogColor, color, D3DRS_FOGCOLOR, color);
  // The pixel shaders get the colour as fractions: 0x00FF8000 becomes 1.0, 0.502 and 0.0. The
  // fourth value is 1 whatever alpha was given.
  WriteVector(D3D9Bank_PixelFloat, 8, ((color >> 16) & 0xFF) / 255.0f, ((color >> 8) & 0xFF) / 255.0f,
              (color & 0xFF) / 255.0f, 1.0f);
  return result;
}

int Graphics_D3D9_StateCache_SetFogStartEnd(float start, float end) {
  if (!HasDevice()) return -1;
  // Compared separately so that only the changed end is sent, with a single flush for both.
  const bool startChanged = cache.fogStart != start || cache.force;
  const bool endChanged = cache.fogEnd != end || cache.force;
  if (!startChanged && !endChanged) return 0;
  FlushUnlessForced();
  int result = 0;
  if (startChanged) result |= Result(IDirect3DDevice9_SetRenderState(D3DRS_FOGSTART, FloatBits(start)));
  if (endChanged) result |= Result(IDirect3DDevice9_SetRenderState(D3DRS_FOGEND, FloatBits(end)));
  // Both ends must be stored before the constants are written, because the scale comes from their
  // difference.
  cache.fogStart = start;
  cache.fogEnd = end;
  WriteFogConstants();
  cache.stateChanged = 1;
  return result;
}

int Graphics_D3D9_StateCache_SetFogDensity(float density) {
  if (!HasDevice()) return -1;
  if (cache.fogDensity == density && !cache.force) return 0;
  const int result = SetRenderStateField(cache.fogDensity, density, D3DRS_FOGDENSITY, FloatBits(density));
  // The density shares register 10 with the linear values, so the whole register is computed
  // again.
  WriteFogConstants();
  return result;
}

int Graphics_D3D9_StateCache_SetLighting(int flag) {
  if (!HasDevice()) return -1;
  if (cache.lighting == flag && !cache.force) return 0;
  // The lighting switch draws nothing first: batched 2D vertices are never lit.
  const HRESULT result = IDirect3DDevice9_SetRenderState(D3DRS_LIGHTING, flag ? TRUE : FALSE);
  cache.lighting = flag;
  cache.stateChanged = 1;
  // Lighting on or off also affects which model shader applies, so the choice is renewed after the
  // cache is set.
  Graphics_D3D9_ModelShader_UpdateSelection();
  return Result(result);
}

int Graphics_D3D9_StateCache_SetLightEnable(int index, int flag) {
  if (!HasDevice()) return -1;
  FlushUnlessForced();
  const HRESULT result = IDirect3DDevice9_LightEnable(static_cast<DWORD>(index), flag ? TRUE : FALSE);
  // The device may accept a higher index, but the cache and the constants follow only this range.
  if (index >= 0 && index < D3D9LightCount) {
    cache.lightEnabled[index] = flag ? 1 : 0;
    if (flag && index > cache.highestEnabledLight) {
      cache.highestEnabledLight = index;
    } else if (!flag && index == cache.highestEnabledLight) {
      // Looks downwards for the next enabled light. With 0, 2 and 5 on, turning 5 off passes 4 and
      // 3 and stops at 2.
      int highest = index - 1;
      while (highest > 0 && !cache.lightEnabled[highest]) --highest;
      // Stays at 0 even when no light is on, so users of this bound must still check lightEnabled.
      cache.highestEnabledLight = std::max(highest, 0);
    }
    // First of the light's three bool registers; the type flags in the next two come from
    // WriteLightBlock.
    if (index < kVertexLights && ShadersUsable()) WriteBool(D3D9Bank_VertexBool, 4 + 3 * index, flag);
    Graphics_D3D9_StateCache_UpdateLightConstants();
  }
  cache.stateChanged = 1;
  return Result(result);
}

int Graphics_D3D9_StateCache_SetLightState(int index, const D3DLIGHT9& light) {
  if (!HasDevice()) return -1;
  FlushUnlessForced();
  const HRESULT result = IDirect3DDevice9_SetLight(static_cast<DWORD>(index), &light);
  if (index >= 0 && index < D3D9LightCount) {
    // Stored first, because the block and the ambient products below are computed from the cached
    // light.
    cache.lights[index] = light;
    WriteLightBlock(index);
    Graphics_D3D9_StateCache_UpdateLightConstants();
  }
  cache.stateChanged = 1;
  return Result(result);
}

int Graphics_D3D9_StateCache_SetMaterial(const D3DMATERIAL9& material, const float* colorSource) {
  if (!HasDevice()) return -1;
  float source[4];
  std::copy(cache.materialSource, cache.materialSource + 4, source);
  // A null source keeps the values already held, so a caller can change the material alone.
  if (colorSource) std::copy(colorSource, colorSource + 4, source);
  // Skipped only when both the material and the source values are unchanged, as they share one
  // group of registers.
  if (Same(cache.material, material) && std::equal(source, source + 4, cache.materialSource) && !cache.force) return 0;
  FlushUnlessForced();
  const HRESULT result = IDirect3DDevice9_SetMaterial(&material);
  cache.material = material;
  std::copy(source, source + 4, cache.materialSource);
  WriteMaterialConstants();
  // Each light's ambient constant is multiplied by the material's, so a new material makes the old
  // products stale.
  Graphics_D3D9_StateCache_UpdateLightConstants();
  cache.stateChanged = 1;
  return Result(result);
}

int Graphics_D3D9_StateCache_SetShadeMode(int mode) {
  return SetRenderStateField(cache.shadeMode, mode, D3DRS_SHADEMODE, static_cast<DWORD>(mode));
}

int Graphics_D3D9_StateCache_SetSpecularEnable(int flag) {
  return SetRenderStateField(cache.specularEnable, flag, D3DRS_SPECULARENABLE, flag ? TRUE : FALSE);
}

int Graphics_D3D9_StateCache_SetZEnable(int flag) {
  // Only exactly 1 turns the depth test on; other non-zero flags switch it off, unlike the setters
  // that treat every non-zero value as true.
  return SetRenderStateField(cache.zEnable, flag, D3DRS_ZENABLE, flag == 1 ? D3DZB_TRUE : D3DZB_FALSE);
}

int Graphics_D3D9_StateCache_SetZWriteEnable(int flag) {
  return SetRenderStateField(cache.zWriteEnable, flag, D3DRS_ZWRITEENABLE, flag ? TRUE : FALSE);
}

int Graphics_D3D9_StateCache_SetZFunc(int function) {
  return SetRenderStateField(cache.zFunc, function, D3DRS_ZFUNC, static_cast<DWORD>(function));
}

int Graphics_D3D9_StateCache_SetTextureTransform(int use, const Matrix4F& matrix, int stage) {
  if (!HasDevice()) return -1;
  // The device may have fewer stages than the cache, so the loop below stops at whichever ends
  // first.
  const int stages = static_cast<int>(Graphics_D3D9_Objects.caps.MaxTextureBlendStages);
  const int first = stage == -1 ? 0 : stage;
  const int last = stage == -1 ? D3D9TextureTransformStages - 1 : stage;
  // A stage outside the cached range is ignored with 0 and touches neither the batch nor the
  // device.
  if (first < 0 || last >= D3D9TextureTransformStages) return 0;
  FlushUnlessForced();
  for (int s = first; s <= last && s < stages; ++s) {
    IDirect3DDevice9_SetTextureStageState(static_cast<DWORD>(s), D3DTSS_TEXTURETRANSFORMFLAGS,
                                          use ? D3DTTFF_COUNT3 : D3DTTFF_DISABLE);
    if (use) {
      IDirect3DDevice9_SetTransform(static_cast<D3DTRANSFORMSTATETYPE>(D3DTS_TEXTURE0 + s),
                                    reinterpret_cast<const D3DMATRIX*>(&matrix));
    }
    cache.textureTransformUse[s] = use ? 1 : 0;
    // The matrix is kept even when the transform is off, together with the use flag, so a replay
    // can restore each stage as it was.
    cache.textureTransforms[s] = matrix;
  }
  cache.stateChanged = 1;
  return 0;
}

int Graphics_D3D9_StateCache_SetViewMatrix(const Matrix4F& matrix) {
  if (!HasDevice()) return -1;
  if (Same(cache.viewMatrix, matrix) && !cache.force) return 0;
  FlushUnlessForced();
  IDirect3DDevice9_SetTransform(D3DTS_VIEW, reinterpret_cast<const D3DMATRIX*>(&matrix));
  cache.viewMatrix = matrix;
  // Takes vertex registers 6 to 9, just below the fog's register 10.
  WriteTransposed(6, matrix);
  // Light places are held in view space, so a new view moves all six. The matrix must already be
  // in the cache here, since ViewSpace reads it there.
  for (int i = 0; i < kPixelLights; ++i) WriteLightPlace(i);
  cache.stateChanged = 1;
  return 0;
}

int Graphics_D3D9_StateCache_SetWorldMatrix(const Matrix4F& matrix) {
  if (!HasDevice()) return -1;
  if (Same(cache.worldMatrix, matrix) && !cache.force) return 0;
  FlushUnlessForced();
  IDirect3DDevice9_SetTransform(D3DTS_WORLD, reinterpret_cast<const D3DMATRIX*>(&matrix));
  cache.worldMatrix = matrix;
  // Takes vertex registers 94 to 97. The lights need no update, because their positions are
  // transformed by the view matrix only.
  WriteTransposed(94, matrix);
  cache.stateChanged = 1;
  return 0;
}

int Graphics_D3D9_StateCache_SetViewport(const D3DVIEWPORT9& viewport) {
  if (!HasDevice()) return -1;
  if (Same(cache.viewport, viewport) && !cache.force) return 0;
  FlushUnlessForced();
  // Ends the scene and does not begin it again; whoever draws next has to make sure that one is
  // open.
  Graphics_D3D9_EndScene();
  const HRESULT result = IDirect3DDevice9_SetViewport(&viewport);
  if (result != D3D_OK) {
    // A refused viewport is not stored, so the same request is tried again next time instead of
    // being taken as already set.
    return Log_FormatUTF16(L"ビューポートのセットに失敗しました ErrorCode %x\n", static_cast<unsigned>(result));
  }
  cache.viewport = viewport;
  cache.stateChanged = 1;
  return 0;
}

int Graphics_D3D9_StateCache_SetViewportRect(int x1, int y1, int x2, int y2) {
  // A reversed rectangle is an empty viewport, not a huge one.
  D3DVIEWPORT9 viewport{};
  viewport.X = static_cast<DWORD>(std::max(x1, 0));
  viewport.Y = static_cast<DWORD>(std::max(y1, 0));
  // With x1 = 50 and x2 = 20 the width is -30. Cast without the clamp, that would become
  // 4294967266.
  viewport.Width = static_cast<DWORD>(std::max(x2 - x1, 0));
  viewport.Height = static_cast<DWORD>(std::max(y2 - y1, 0));
  viewport.MinZ = 0.0f;
  viewport.MaxZ = 1.0f;
  return Graphics_D3D9_StateCache_SetViewport(viewport);
}

int Graphics_D3D9_StateCache_SetScissorRect(const RECT& rect) {
  if (!HasDevice()) return -1;
  if (Same(cache.scissor, rect) && !cache.force) return 0;
  FlushUnlessForced();
  Graphics_D3D9_EndScene();
  const HRESULT result = IDirect3DDevice9_SetScissorRect(&rect);
  cache.scissor = rect;
  return Result(result);
}

int Graphics_D3D9_StateCache_SetRenderTarget(IDirect3DSurface9* surface, int index) {
  if (!HasDevice()) return -1;
  // Checked before the index reaches the cached targets.
  if (index < 0 || index >= D3D9RenderTargetCount) return -1;
  if (cache.renderTargets[index] == surface && !cache.force) return 0;
  FlushUnlessForced();
  const HRESULT result = IDirect3DDevice9_SetRenderTarget(static_cast<DWORD>(index), surface);
  cache.renderTargets[index] = surface;
  cache.stateChanged = 1;
  // Direct3D resets the viewport to the full surface when target 0 changes. Setting the same
  // rectangle here brings the cache in line, so that a smaller viewport wanted afterwards is not
  // skipped as unchanged.
  if (index == 0 && surface) {
    D3DSURFACE_DESC desc{};
    if (IDirect3DSurface9_GetDesc(surface, &desc) == D3D_OK) {
      Graphics_D3D9_StateCache_SetViewportRect(0, 0, static_cast<int>(desc.Width), static_cast<int>(desc.Height));
    }
  }
  return Result(result);
}

int Graphics_D3D9_StateCache_SetVertexShader(IDirect3DVertexShader9* shader, int library) {
  if (!HasDevice()) return -1;
  // The library flag is part of the comparison, because ResetVertexShader decides by it whether
  // the shader may stay. No flush happens here: what was batched for the old shader must be drawn
  // before the call.
  if (cache.vertexShader == shader && cache.vertexShaderLibrary == library && !cache.force) return 0;
  const HRESULT result = IDirect3DDevice9_SetVertexShader(shader);
  cache.vertexShader = shader;
  cache.vertexShaderLibrary = library;
  cache.stateChanged = 1;
  return Result(result);
}

int Graphics_D3D9_StateCache_SetPixelShader(IDirect3DPixelShader9* shader, int library) {
  if (!HasDevice()) return -1;
  if (cache.pixelShader == shader && cache.pixelShaderLibrary == library && !cache.force) return 0;
  const HRESULT result = IDirect3DDevice9_SetPixelShader(shader);
  cache.pixelShader = shader;
  cache.pixelShaderLibrary = library;
  // A library shader leaves stateChanged as it was, while the vertex shader setter marks the
  // change in both cases.
  if (!library) cache.stateChanged = 1;
  return Result(result);
}

int Graphics_D3D9_StateCache_SetVertexShaderHandle(int handle) {
  auto* shader = static_cast<IDirect3DVertexShader9*>(UserShaderObject(handle, 0));
  // A handle without a usable vertex shader returns -1 and leaves the bound shader in place.
  return shader ? Graphics_D3D9_StateCache_SetVertexShader(shader, 0) : -1;
}

int Graphics_D3D9_StateCache_SetPixelShaderHandle(int handle) {
  auto* shader = static_cast<IDirect3DPixelShader9*>(UserShaderObject(handle, 1));
  return shader ? Graphics_D3D9_StateCache_SetPixelShader(shader, 0) : -1;
}

int Graphics_D3D9_StateCache_SetVertexDeclarationObject(IDirect3DVertexDeclaration9* declaration) {
  if (!HasDevice()) return -1;
  if (cache.vertexDeclaration == declaration && !cache.force) return 0;
  const HRESULT result = IDirect3DDevice9_SetVertexDeclaration(declaration);
  cache.vertexDeclaration = declaration;
  // A declaration and an FVF replace each other on the device. Clearing the cached FVF makes the
  // next real FVF count as a change.
  cache.fvf = 0;
  cache.stateChanged = 1;
  return Result(result);
}

int Graphics_D3D9_StateCache_SetVertexDeclaration(int tangents, int skinning, int texCoords) {
  // The ranges give 2 * 3 * 9 = 54 combinations. The largest, 1, 2 and 8, has index 27 + 18 + 8 =
  // 53, so the check keeps the lookup inside that table.
  if (tangents < 0 || tangents > 1 || skinning < 0 || skinning > 2 || texCoords < 0 || texCoords > 8) return -1;
  return Graphics_D3D9_StateCache_SetVertexDeclarationObject(
      Graphics_D3D9_VertexDecls.model[tangents * 27 + skinning * 9 + texCoords]);
}

int Graphics_D3D9_StateCache_SetFVF(DWORD fvf) {
  if (!HasDevice()) return -1;
  // An equal FVF is not enough: with a declaration bound, the device is not using it.
  if (cache.fvf == fvf && !cache.vertexDeclaration && !cache.force) return 0;
  if (cache.vertexDeclaration) {
    IDirect3DDevice9_SetVertexDeclaration(nullptr);
    cache.vertexDeclaration = nullptr;
  }
  HRESULT result = D3D_OK;
  // An FVF of 0 is only recorded, except in a replay, where it is sent too.
  if (fvf || cache.force) result = IDirect3DDevice9_SetFVF(fvf);
  cache.fvf = fvf;
  cache.stateChanged = 1;
  return Result(result);
}

int Graphics_D3D9_StateCache_SetVertexBuffer(IDirect3DVertexBuffer9* buffer, UINT stride) {
  if (!HasDevice()) return -1;
  // Null is accepted and changes nothing; the buffer bound before stays bound.
  if (!buffer) return 0;
  // The stride is compared as well, since the same buffer can be read with another vertex size.
  if (cache.vertexBuffer == buffer && cache.vertexStride == stride && !cache.force) return 0;
  const HRESULT result = IDirect3DDevice9_SetStreamSource(0, buffer, 0, stride);
  cache.vertexBuffer = buffer;
  cache.vertexStride = stride;
  cache.stateChanged = 1;
  return Result(result);
}

int Graphics_D3D9_StateCache_SetIndexBuffer(IDirect3DIndexBuffer9* buffer) {
  if (!HasDevice()) return -1;
  // As with the vertex buffer, null leaves the present binding alone.
  if (!buffer) return 0;
  if (cache.indexBuffer == buffer && !cache.force) return 0;
  const HRESULT result = IDirect3DDevice9_SetIndices(buffer);
  cache.indexBuffer = buffer;
  cache.stateChanged = 1;
  return Result(result);
}

int Graphics_D3D9_StateCache_ResetVertexShader(int keepLibrary) {
  if (!HasDevice()) return -1;
  if (!cache.force) {
    // With keepLibrary set, a bound shader of the library stays, and so does its declaration; one
    // set through a handle is still removed.
    if (keepLibrary && cache.vertexShaderLibrary && cache.vertexShader) return 0;
    // A declaration can be bound without a shader, so both must be gone before there is nothing to
    // do.
    if (!cache.vertexShader && !cache.vertexDeclaration) return 0;
  }
  IDirect3DDevice9_SetVertexShader(nullptr);
  IDirect3DDevice9_SetVertexDeclaration(nullptr);
  cache.vertexShader = nullptr;
  cache.vertexShaderLibrary = 0;
  cache.vertexDeclaration = nullptr;
  // Makes the next fixed-function draw send its FVF again.
  cache.fvf = 0;
  cache.stateChanged = 1;
  return 0;
}

int Graphics_D3D9_StateCache_ResetPixelShader(int keepLibrary) {
  if (!HasDevice()) return -1;
  if (!cache.force) {
    // Same rule as for the vertex shader, but there is no declaration to consider.
    if (keepLibrary && cache.pixelShaderLibrary && cache.pixelShader) return 0;
    if (!cache.pixelShader) return 0;
  }
  IDirect3DDevice9_SetPixelShader(nullptr);
  cache.pixelShader = nullptr;
  cache.pixelShaderLibrary = 0;
  cache.stateChanged = 1;
  return 0;
}

int Graphics_D3D9_StateCache_ResetTexCoordIndex() {
  if (!HasDevice()) return -1;
  for (int s = 0; s < D3D9StageCount; ++s) {
    // Tested before flushing, so the batch is drawn only if some stage is off its own index.
    // Matching stages are skipped even in a replay.
    if (cache.stages[s].texCoordIndex == s) continue;
    FlushUnlessForced();
    SetTextureStage(s, &D3D9StageCache::texCoordIndex, D3DTSS_TEXCOORDINDEX, s);
  }
  return 0;
}

int Graphics_D3D9_StateCache_SetTexture(int stage, IDirect3DBaseTexture9* texture) {
  if (!HasDevice()) return -1;
  if (stage < 0 || stage >= D3D9StageCount) return -1;
  if (cache.stages[stage].texture == texture && !cache.force) return 0;
  const HRESULT result = IDirect3DDevice9_SetTexture(static_cast<DWORD>(stage), texture);
  // The first four stages are also bound to the vertex texture samplers, so a vertex shader can
  // read the same textures. A caller with a batch for the old texture must flush it first.
  if (stage < 4) IDirect3DDevice9_SetTexture(D3DVERTEXTEXTURESAMPLER0 + static_cast<DWORD>(stage), texture);
  cache.stages[stage].texture = texture;
  cache.stateChanged = 1;
  return Result(result);
}

// Sends its states without comparing them and stores what it changes. Shaders are unbound too, so
// a caller that needs one has to set it afterwards.
int Graphics_D3D9_StateCache_SetBaseState() {
  if (!HasDevice()) return -1;
  FlushUnlessForced();
  for (int s = 0; s < 4; ++s) {
    IDirect3DDevice9_SetSamplerState(static_cast<DWORD>(s), D3DSAMP_ADDRESSU, static_cast<DWORD>(cache.samplers[s].addressU));
    IDirect3DDevice9_SetSamplerState(static_cast<DWORD>(s), D3DSAMP_ADDRESSV, static_cast<DWORD>(cache.samplers[s].addressV));
  }
  // Stages 0 and 3 read the first coordinate set, stages 1 and 2 the second.
  static constexpr int kCoordinates[4] = {0, 1, 1, 0};
  for (int s = 0; s < 4; ++s) {
    IDirect3DDevice9_SetTextureStageState(static_cast<DWORD>(s), D3DTSS_TEXCOORDINDEX, static_cast<DWORD>(kCoordinates[s]));
    cache.stages[s].texCoordIndex = kCoordinates[s];
    // The result argument exists only on devices with the temporary register, so others are left
    // alone and their cached value stays.
    if (Graphics_D3D9_Objects.capsFlags.textureStageTempRegister) {
      IDirect3DDevice9_SetTextureStageState(static_cast<DWORD>(s), D3DTSS_RESULTARG, D3DTA_CURRENT);
      cache.stages[s].resultArg = D3DTA_CURRENT;
    }
  }
  IDirect3DDevice9_SetRenderState(D3DRS_SHADEMODE, static_cast<DWORD>(cache.shadeMode));
  IDirect3DDevice9_SetRenderState(D3DRS_LIGHTING, cache.lighting ? TRUE : FALSE);
  IDirect3DDevice9_SetRenderState(D3DRS_CULLMODE, D3DCULL_NONE);
  // Culling ends up off whatever was set before; ReapplyAll, which sends the cull mode later, then
  // sends this 0.
  cache.cullMode = 0;
  IDirect3DDevice9_SetRenderState(D3DRS_DITHERENABLE, FALSE);
  // Fixed numbers for the shaders in register 0 of each float bank.
  WriteVector(D3D9Bank_VertexFloat, 0, 0.0f, 1.0f, 0.0f, 0.0f);
  WriteVector(D3D9Bank_PixelFloat, 0, 0.0f, 0.5f, 1.0f, 2.0f);
  IDirect3DDevice9_SetVertexShader(nullptr);
  IDirect3DDevice9_SetPixelShader(nullptr);
  cache.vertexShader = nullptr;
  cache.vertexShaderLibrary = 0;
  cache.pixelShader = nullptr;
  cache.pixelShaderLibrary = 0;
  // The buffers are only forgotten, not unbound. The next buffer set then always differs from the
  // cache and is sent.
  cache.vertexBuffer = nullptr;
  cache.vertexStride = 0;
  cache.indexBuffer = nullptr;
  cache.stateChanged = 1;
  return 0;
}

// Sends the cached basic state again through the normal setters. Matrices, lights and the fog's
// colour, mode and distances are not part of it; ApplyDefaults covers those for a new device.
int Graphics_D3D9_StateCache_ReapplyAll() {
  if (!HasDevice()) return -1;
  // From here to the reset at the end the setters neither compare nor flush. Leaving it set would
  // make later changes skip the flush and draw batched vertices with the wrong state.
  cache.force = 1;
  cache.stateChanged = 1;
  Graphics_D3D9_StateCache_SetFogEnable(cache.fogEnable);
  Graphics_D3D9_StateCache_SetViewport(cache.viewport);
  Graphics_D3D9_StateCache_SetScissorRect(cache.scissor);
  for (int s = 0; s < D3D9StageCount; ++s) Graphics_D3D9_StateCache_SetTexture(s, cache.stages[s].texture);
  // Clears the cached shaders, buffers and cull mode, so the calls after it replay the values it
  // leaves behind.
  Graphics_D3D9_StateCache_SetBaseState();
  // Has no effect while the held mode is 3; filters set one by one are then not sent from here.
  Graphics_D3D9_StateCache_SetDrawMode(cache.drawMode);
  Graphics_D3D9_StateCache_ApplyBlend(nullptr, 0, 1, 0);
  Graphics_D3D9_StateCache_ApplyBlend(nullptr, 0, 1, 1);
  Graphics_D3D9_StateCache_SetZEnable(cache.zEnable);
  Graphics_D3D9_StateCache_SetZWriteEnable(cache.zWriteEnable);
  Graphics_D3D9_StateCache_SetZFunc(cache.zFunc);
  Graphics_D3D9_StateCache_SetDepthBias(cache.depthBias);
  Graphics_D3D9_StateCache_SetFillMode(cache.fillMode);
  Graphics_D3D9_StateCache_SetCullMode(cache.cullMode);
  Graphics_D3D9_StateCache_SetShadeMode(cache.shadeMode);
  Graphics_D3D9_StateCache_SetMaterial(cache.material, nullptr);
  Graphics_D3D9_StateCache_SetSpecularEnable(cache.specularEnable);
  Graphics_D3D9_StateCache_SetDiffuseFromVertex(cache.diffuseFromVertex);
  Graphics_D3D9_StateCache_SetSpecularFromVertex(cache.specularFromVertex);
  // The banks go out as a whole, after the setters above have written their constants.
  Graphics_D3D9_ShaderConstBank_UploadAll(&Graphics_D3D9_ConstBanks);
  cache.force = 0;
  return 0;
}

void Graphics_D3D9_StateCache_SetFixedStates() {
  // SetTexture also binds the first four stages to these vertex samplers. Their addressing and
  // filters are fixed here, with point sampling and no mip levels, whatever the draw mode.
  for (DWORD s = D3DVERTEXTEXTURESAMPLER0; s <= D3DVERTEXTEXTURESAMPLER3; ++s) {
    for (D3DSAMPLERSTATETYPE address : {D3DSAMP_ADDRESSU, D3DSAMP_ADDRESSV, D3DSAMP_ADDRESSW})
      IDirect3DDevice9_SetSamplerState(s, address, D3DTADDRESS_CLAMP);
    IDirect3DDevice9_SetSamplerState(s, D3DSAMP_MAGFILTER, D3DTEXF_POINT);
    IDirect3DDevice9_SetSamplerState(s, D3DSAMP_MINFILTER, D3DTEXF_POINT);
    IDirect3DDevice9_SetSamplerState(s, D3DSAMP_MIPFILTER, D3DTEXF_NONE);
  }
  IDirect3DDevice9_SetRenderState(D3DRS_AMBIENTMATERIALSOURCE, D3DMCS_MATERIAL);
  // Keeps lighting right when a world matrix scales, since scaled normals would change the
  // brightness.
  IDirect3DDevice9_SetRenderState(D3DRS_NORMALIZENORMALS, TRUE);
  IDirect3DDevice9_SetRenderState(D3DRS_DITHERENABLE, FALSE);
}

// Carries the remembered state over to a new device. Unlike ReapplyAll it also sends matrices,
// lights, fog and anisotropy, then ends with that smaller replay.
int Graphics_D3D9_StateCache_ApplyDefaults() {
  if (!HasDevice()) return -1;
  // A new device starts from its own defaults, also in the states no setter keeps.
  Graphics_D3D9_StateCache_SetFixedStates();
  // Its stages hold none of what the cache remembers of the old device's.
  for (D3D9StageCache& stage : cache.stages) stage = {nullptr, -1, -1, -1, -1, -1, -1, -1, -1};
  // Emptied together with the stages, so that blend values of the old device are not mistaken for
  // ones the new device has.
  cache.blend = D3D9BlendCache{};
  cache.force = 1;
  cache.stateChanged = 1;
  // The blend and the draw inputs are set up again at the next draw.
  D3D9DrawSettings& settings = Graphics_D3D9_DrawSettings;
  settings.blendChanged = settings.textureChanged = 1;

  Graphics_D3D9_StateCache_SetCullMode(cache.cullMode);
  // Held mode 3 would be refused by SetDrawMode, so such filters are sent one at a time instead.
  if (cache.drawMode >= 0 && cache.drawMode <= 2) {
    Graphics_D3D9_StateCache_SetDrawMode(cache.drawMode);
  } else {
    // Filters set one by one; one never set keeps the device's default.
    for (int s = 0; s < D3D9SamplerCount; ++s) {
      for (auto [field, state] : {std::pair{&D3D9SamplerCache::magFilter, D3DSAMP_MAGFILTER},
                                  std::pair{&D3D9SamplerCache::minFilter, D3DSAMP_MINFILTER},
                                  std::pair{&D3D9SamplerCache::mipFilter, D3DSAMP_MIPFILTER}})
        if (cache.samplers[s].*field != 0) SendSampler(s, field, state, cache.samplers[s].*field);
    }
  }
  Graphics_D3D9_StateCache_SetShadeMode(cache.shadeMode);
  // An entry that was never set is 0, and the lowest valid anisotropy is 1.
  for (int s = 0; s < D3D9SamplerCount; ++s)
    SendSampler(s, &D3D9SamplerCache::maxAnisotropy, D3DSAMP_MAXANISOTROPY, std::max(1, cache.samplers[s].maxAnisotropy));
  for (int s = 0; s < D3D9SamplerCount; ++s) {
    // Each sampler is sent by itself, because their address modes may differ.
    Graphics_D3D9_StateCache_SetTextureAddressUVW(cache.samplers[s].addressU, cache.samplers[s].addressV,
                                                  cache.samplers[s].addressW, s);
  }
  for (int s = 0; s < D3D9TextureTransformStages; ++s)
    Graphics_D3D9_StateCache_SetTextureTransform(cache.textureTransformUse[s], cache.textureTransforms[s], s);

  Graphics_D3D9_StateCache_SetFogEnable(cache.fogEnable);
  Graphics_D3D9_StateCache_SetFogVertexMode(cache.fogVertexMode);
  Graphics_D3D9_StateCache_SetFogColor(cache.fogColor);
  Graphics_D3D9_StateCache_SetFogStartEnd(cache.fogStart, cache.fogEnd);
  Graphics_D3D9_StateCache_SetFogDensity(cache.fogDensity);

  Graphics_D3D9_StateCache_SetZEnable(cache.zEnable);
  Graphics_D3D9_StateCache_SetZWriteEnable(cache.zWriteEnable);
  Graphics_D3D9_StateCache_SetZFunc(cache.zFunc);
  Graphics_D3D9_StateCache_SetDepthBias(cache.depthBias);
  Graphics_D3D9_StateCache_SetFillMode(cache.fillMode);

  // The core's camera: it still counts its matrices as sent.
  const GraphicsCameraState& camera = Graphics_CameraState;
  // The camera's own copies are used rather than the cached matrices. The view must precede the
  // lights further down, whose view-space places are computed from it.
  Graphics_D3D9_StateCache_SetWorldMatrix(camera.world.copy);
  Graphics_D3D9_StateCache_SetViewMatrix(camera.view.copy);
  Graphics_Hardware_ApplyProjection_Platform(&camera.projection.copy);

  // The null source keeps the cached source values and sends them with the material's constants.
  Graphics_D3D9_StateCache_SetMaterial(cache.material, nullptr);
  Graphics_D3D9_StateCache_SetSpecularEnable(cache.specularEnable);
  // The start marker 255 becomes a plain 0 here, so the new device takes the colour from the
  // material until a draw asks otherwise.
  Graphics_D3D9_StateCache_SetDiffuseFromVertex(cache.diffuseFromVertex == 255 ? 0 : cache.diffuseFromVertex);
  Graphics_D3D9_StateCache_SetSpecularFromVertex(cache.specularFromVertex == 255 ? 0 : cache.specularFromVertex);
  uint32_t ambient = 0;
  // Reverses the split in SetAmbient. Rounding matters: 128 / 255 * 255 can come out just below
  // 128, and cutting it off would darken the colour by one step.
  for (int c = 0, shifts[4] = {16, 8, 0, 24}; c < 4; ++c)
    ambient |= static_cast<uint32_t>(std::lround(cache.ambient[c] * 255.0f)) << shifts[c];
  Graphics_D3D9_StateCache_SetAmbient(ambient);
  Graphics_D3D9_ModelShader_UpdateSelection();
  Graphics_D3D9_StateCache_SetLighting(cache.lighting);
  for (int i = 0; i < D3D9LightCount; ++i) {
    // Direct3D's light types start at 1, so a type of 0 marks an entry that was never set.
    if (cache.lights[i].Type == 0) continue;
    // The light is defined before it is switched, because enabling an undefined light makes
    // Direct3D supply a default one.
    Graphics_D3D9_StateCache_SetLightState(i, cache.lights[i]);
    Graphics_D3D9_StateCache_SetLightEnable(i, cache.lightEnabled[i]);
  }

  const GraphicsRect& area = Graphics_DrawState.drawArea;
  // An empty or reversed draw area is not applied; the closing replay then sends the viewport and
  // scissor that the cache already holds.
  if (area.right > area.left && area.bottom > area.top) {
    Graphics_D3D9_StateCache_SetViewportRect(area.left, area.top, area.right, area.bottom);
    Graphics_D3D9_StateCache_SetScissorRect(RECT{area.left, area.top, area.right, area.bottom});
  }
  const int stages = std::min(static_cast<int>(Graphics_D3D9_Objects.caps.MaxTextureBlendStages), D3D9StageCount);
  // Gives each stage its own coordinate set. The closing replay changes the first four to 0, 1, 1,
  // 0 through SetBaseState, so this lasts for the later stages.
  for (int s = 0; s < stages; ++s) SetTextureStage(s, &D3D9StageCache::texCoordIndex, D3DTSS_TEXCOORDINDEX, s);

  Graphics_D3D9_StateCache_ApplyBlend(nullptr, 0, 1, 0);
  Graphics_D3D9_StateCache_ApplyBlend(nullptr, 0, 1, 1);
  // Runs last, so it sends the values stored above, and it clears the force flag itself.
  Graphics_D3D9_StateCache_ReapplyAll();
  cache.force = 0;
  return 0;
}

// Only clears pointers and makes no device or release call, since the objects are released
// elsewhere. The stage textures are not touched.
void Graphics_D3D9_StateCache_ForgetBoundObjects() {
  for (IDirect3DSurface9*& target : cache.renderTargets) target = nullptr;
  cache.fvf = 0;
  cache.vertexDeclaration = nullptr;
  cache.indexBuffer = nullptr;
  cache.vertexBuffer = nullptr;
  cache.vertexStride = 0;
  cache.vertexShader = nullptr;
  cache.vertexShaderLibrary = 0;
  cache.pixelShader = nullptr;
  cache.pixelShaderLibrary = 0;
}

// Renews the constants that combine light and material. It must run after a change of the global
// ambient, the material, a light or its enable flag.
void Graphics_D3D9_StateCache_UpdateLightConstants() {
  const D3DMATERIAL9& m = cache.material;
  for (int bank : {D3D9Bank_VertexFloat, D3D9Bank_PixelFloat}) {
    // Global ambient times the material's ambient, plus its emission: 0.5 * 0.8 + 0.1 gives 0.5.
    // Register 1 of both banks gets the same value.
    WriteVector(bank, 1, cache.ambient[0] * m.Ambient.r + m.Emissive.r, cache.ambient[1] * m.Ambient.g + m.Emissive.g,
                cache.ambient[2] * m.Ambient.b + m.Emissive.b, cache.ambient[3] * m.Ambient.a + m.Emissive.a);
  }
  for (int i = 0; i <= cache.highestEnabledLight && i < kPixelLights; ++i) {
    // The products of a disabled light may be out of date; enabling it comes through here and
    // writes them again.
    if (!cache.lightEnabled[i]) continue;
    const D3DCOLORVALUE ambient = AmbientProduct(cache.lights[i]);
    if (i < kVertexLights) {
      // Offset 4 is the ambient row, after position, direction, diffuse and specular. For light 1
      // that is vertex register 25, with copies in pixel registers 14 and 43.
      WriteColor(D3D9Bank_VertexFloat, kVertexLightBase + kLightBlock * i + 4, ambient);
      if (i < kPixelLightColors) WriteColor(D3D9Bank_PixelFloat, kPixelLightColorBase + 3 * i + 2, ambient);
    }
    WriteColor(D3D9Bank_PixelFloat, kPixelLightBase + kLightBlock * i + 4, ambient);
  }
}
