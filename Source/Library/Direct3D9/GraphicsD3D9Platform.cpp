/*
 * Carries the core's draw state over to the Direct3D 9 device. Draw area, matrices, lights and
 * texture addressing go to the state cache or the device, while projection, added colour and
 * shadow-map values also or only go into shader constant banks. Several setters ignore their
 * arguments and read the core's state instead, so that state has to be up to date before the call.
 * The constant upload at the top sends a run of registers and records what was sent.
 */
#include "Direct3D9/GraphicsD3D9Platform.h"

#include <algorithm>
#include <cstring>

#include "Graphics/Camera.h"
#include "Graphics/GraphicsDispatch.h"
#include "Graphics/GraphicsDrawState.h"
#include "Graphics/GraphicsHandle.h"
#include "Graphics/GraphicsDeviceHandles.h"
#include "Graphics/GraphicsLight.h"
#include "Direct3D9/GraphicsD3D9Batch.h"
#include "Direct3D9/GraphicsD3D9Device.h"
#include "Direct3D9/GraphicsD3D9StateCache.h"
#include "Direct3D9/GraphicsD3D9Texture.h"
#include "Direct3D9/GraphicsD3D9Wrappers.h"

namespace {

bool HasDevice() { return Graphics_D3D9_Objects.device != nullptr; }

}  // namespace

// Null values means the bank's own contents: each register is taken from the layer in effect for
// it. A bank number out of range is ignored with 0, whereas a register range that does not fit
// gives -1.
int Graphics_D3D9_ShaderConstBank_Upload(D3D9ShaderConstBankSet* set, int bank, int first, const void* values,
                                         int count) {
  if (!Graphics_D3D9_Objects.device || !set) return -1;
  if (bank < 0 || bank >= D3D9ConstBankCount) return 0;
  D3D9ConstBank& b = set->banks[bank];
  const int size = b.layers[0].registerSize;
  if (first < 0 || count <= 0 || first + count > b.layers[0].registerCount) return -1;
  uint8_t gathered[D3D9ConstRegisterLimit * D3D9ConstRegisterBytes];
  if (!values) {
    for (int r = first; r < first + count; ++r) {
      // The gathered run starts at 0 whatever first is: with first = 10, register 12 lands at 2 *
      // size.
      uint8_t* to = gathered + (r - first) * size;
      const uint8_t layer = b.effectiveLayer[r];
      // A register that no layer has set is sent as zeros.
      if (layer == D3D9ConstNoLayer) {
        std::memset(to, 0, static_cast<size_t>(size));
      } else {
        std::memcpy(to, b.layers[layer].values + r * size, static_cast<size_t>(size));
      }
    }
    values = gathered;
  }
  // Without usable shaders the device calls are skipped, but the sent copy below is still updated.
  if (Graphics_D3D9_Shaders.usable) {
    const auto* f = static_cast<const float*>(values);
    const auto* i = static_cast<const int*>(values);
    const auto* flags = static_cast<const BOOL*>(values);
    // The count is in registers: four floats or four ints each, but a single BOOL each in the
    // boolean banks.
    const UINT start = static_cast<UINT>(first), n = static_cast<UINT>(count);
    switch (bank) {
      case D3D9Bank_VertexFloat:
        IDirect3DDevice9_SetVertexShaderConstantF(start, f, n);
        break;
      case D3D9Bank_VertexInt:
        IDirect3DDevice9_SetVertexShaderConstantI(start, i, n);
        break;
      case D3D9Bank_VertexBool:
        IDirect3DDevice9_SetVertexShaderConstantB(start, flags, n);
        break;
      case D3D9Bank_PixelFloat:
        IDirect3DDevice9_SetPixelShaderConstantF(start, f, n);
        break;
      case D3D9Bank_PixelInt:
        IDirect3DDevice9_SetPixelShaderConstantI(start, i, n);
        break;
      default:
        IDirect3DDevice9_SetPixelShaderConstantB(start, flags, n);
        break;
    }
  }
  // memmove, since values may point into the sent copy itself.
  std::memmove(b.sent + first * size, values, static_cast<size_t>(count * size));
  return 0;
}

int Graphics_D3D9_SetDrawArea(int left, int top, int right, int bottom) {
  if (!HasDevice()) return -1;
  // right and bottom are exclusive: 0, 0, 640, 480 makes a 640 by 480 viewport. An empty or
  // reversed area is refused and the previous one stands.
  if (right <= left || bottom <= top) return -1;
  const D3DVIEWPORT9 viewport = {static_cast<DWORD>(left), static_cast<DWORD>(top), static_cast<DWORD>(right - left),
                                 static_cast<DWORD>(bottom - top), 0.0f, 1.0f};
  Graphics_D3D9_StateCache_SetViewport(viewport);
  Graphics_D3D9_StateCache_SetScissorRect({left, top, right, bottom});
  Graphics_D3D9_ApplyProjection(nullptr);
  Graphics_CameraState.applied3D = 1;
  return 0;
}

// The argument is unused; the matrix comes from the camera state.
int Graphics_D3D9_ApplyProjection(const void*) {
  if (!HasDevice()) return -1;
  Matrix4F m;
  Graphics_Camera_GetDeviceProjection(&m);
  // Vertices still in the batch were queued under the old projection, so they are drawn before it
  // changes.
  Graphics_Hardware_FlushVertices_Platform(0);
  IDirect3DDevice9_SetTransform(D3DTS_PROJECTION, reinterpret_cast<const D3DMATRIX*>(&m));
  // The fixed pipeline takes the matrix as it is, while the shader constants take it transposed,
  // one column of m to a register, in vertex registers 2 to 5.
  float transposed[4][4];
  for (int r = 0; r < 4; ++r)
    for (int c = 0; c < 4; ++c) transposed[r][c] = m.m[c][r];
  return Graphics_D3D9_ShaderConstBank_Set(&Graphics_D3D9_ConstBanks, D3D9Bank_VertexFloat, 0, 2, transposed, 4, 1);
}

int Graphics_D3D9_ApplyDrawColor(int) {
  const GraphicsDrawState& core = Graphics_DrawState;
  // The core has no alpha-in-no-blend switch: unblended drawing is opaque.
  const uint32_t alpha = core.blendMode == 0 ? 255u : static_cast<uint32_t>(std::clamp(core.blendParam, 0, 255));
  // Packed as ARGB: a blend parameter of 128 with brightness 0xFFFFFF gives 0x80FFFFFF, and a
  // parameter of 300 counts as 255.
  Graphics_D3D9_DrawSettings.batchColor = alpha << 24 | (core.brightness & 0xFFFFFFu);
  return 0;
}

// The arguments are unused; the offsets are read from the draw state.
int Graphics_D3D9_SetDrawAddColor(int, int, int) {
  if (!HasDevice()) return -1;
  // While the cache is forcing its states out, the batch is left alone.
  if (!Graphics_D3D9_StateCache.force) Graphics_Hardware_FlushVertices_Platform(0);
  const int32_t* c = Graphics_DrawState.colorOffset;
  // The first component stays 0 and the three offsets follow it, scaled so that 51 becomes 0.2;
  // the register is pixel constant 22.
  const float value[4] = {0.0f, c[0] / 255.0f, c[1] / 255.0f, c[2] / 255.0f};
  Graphics_D3D9_ShaderConstBank_Set(&Graphics_D3D9_ConstBanks, D3D9Bank_PixelFloat, 0, 22, value, 1, 1);
  return 0;
}

int Graphics_D3D9_SetBlendGraphParam(GraphHandleEntry* graph, int kind, const int* parameters) {
  if (!HasDevice()) return -1;
  D3D9DrawSettings& settings = Graphics_D3D9_DrawSettings;
  if (graph && graph->source && graph->source->format.usesTextures && graph->source->textureCount > 0) {
    // Only the graph's first texture is used for blending, even when its source has several.
    const GraphSourceTexture& t = graph->source->textures[0];
    Graphics_D3D9_DrawInput_SetBlendTexture(Graphics_D3D9_TextureSet(&t)->texture, t.textureWidth, t.textureHeight);
    return Graphics_D3D9_DrawInput_SetBlendTextureParam(kind, parameters);
  }
  // A null graph, or one without textures, switches the blend graph off in the core's state too,
  // and this counts as success.
  Graphics_DrawState.blendGraph = -1;
  if (settings.blendTexture) Graphics_D3D9_DrawInput_SetBlendTexture(nullptr, 0, 0);
  return 0;
}

int Graphics_D3D9_SetTextureAddressUV(int modeU, int modeV, int stage) {
  if (!HasDevice()) return -1;
  Graphics_D3D9_StateCache_SetTextureAddressU(modeU, stage);
  Graphics_D3D9_StateCache_SetTextureAddressV(modeV, stage);
  return 0;
}

int Graphics_D3D9_SetTextureTransform(int useFlag, const Matrix4F* matrix, int stage) {
  // The matrix is required even when useFlag is 0.
  if (!HasDevice() || !matrix) return -1;
  return Graphics_D3D9_StateCache_SetTextureTransform(useFlag, *matrix, stage);
}

int Graphics_D3D9_SetViewMatrix(const Matrix4F* view) {
  if (!HasDevice() || !view) return -1;
  return Graphics_D3D9_StateCache_SetViewMatrix(*view);
}

int Graphics_D3D9_SetWorldMatrix(const Matrix4F* world) {
  if (!HasDevice() || !world) return -1;
  return Graphics_D3D9_StateCache_SetWorldMatrix(*world);
}

// Both stages must reach 2.0: a device with pixel shader 1.x runs none of the built-in shaders.
int Graphics_D3D9_GetShaderModelVersion() {
  if (!HasDevice() || !Graphics_D3D9_Shaders.usable) return 0;
  const D3DCAPS9& caps = Graphics_D3D9_Objects.caps;
  // The low word holds the major version in its high byte, so 3.0 reads as 0x300; the bits above
  // only tag the shader type.
  const DWORD vs = caps.VertexShaderVersion & 0xFFFF, ps = caps.PixelShaderVersion & 0xFFFF;
  // Either stage at 2.0 counts; 3.0 needs both.
  if (vs < 0x200 && ps < 0x200) return 0;
  // Vertex 3.0 with pixel 2.0 therefore gives 200.
  return vs >= 0x300 && ps >= 0x300 ? 300 : 200;
}

int Graphics_D3D9_SetLightState(int index, const LightDesc* light) {
  if (!light) return -1;
  static_assert(sizeof(D3DLIGHT9) == sizeof(LightDesc), "the core keeps lights in the device's order");
  D3DLIGHT9 device;
  // The size check above guards this byte copy; a field added to or moved in LightDesc would break
  // it.
  std::memcpy(&device, light, sizeof device);
  return Graphics_D3D9_StateCache_SetLightState(index, device);
}

int Graphics_D3D9_UpdateShadowMapParams() {
  const GraphicsLightState& lights = Graphics_LightState;
  // Only the first three enabled lights have a shadow switch.
  const int listed = std::min<int>(lights.enabledCount, 3);
  float values[16] = {};
  for (int slot = 0; slot < GraphicsShadowMapSlots; ++slot) {
    const ShadowMapHandleEntry* shadowMap = Graphics_ShadowMap_GetEntry(Graphics_DrawState.shadowMaps[slot], 0);
    // Five floats per slot, packed without regard to registers: slot 1 with light 2 is float 5 + 2
    // + 2 = 9, the y of register 20, as the block starts at pixel register 18.
    float* block = values + 5 * slot;
    // A slot without a shadow map gets the neutral 1 and 0, and 1 for each light.
    block[0] = shadowMap ? shadowMap->params[0] : 1.0f;
    block[1] = shadowMap ? shadowMap->params[1] : 0.0f;
    for (int j = 0; j < 3; ++j)
      block[2 + j] = shadowMap && j < listed && lights.enabled[j] && lights.enabled[j]->noShadow[slot] ? 0.0f : 1.0f;
  }
  return Graphics_D3D9_ShaderConstBank_Set(&Graphics_D3D9_ConstBanks, D3D9Bank_PixelFloat, 0, 18, values, 4, 1);
}

int Graphics_D3D9_UpdateShadowMapMatrices() {
  Matrix4F rows[GraphicsShadowMapSlots];
  for (int slot = 0; slot < GraphicsShadowMapSlots; ++slot) {
    const ShadowMapHandleEntry* shadowMap = Graphics_ShadowMap_GetEntry(Graphics_DrawState.shadowMaps[slot], 0);
    // For an empty slot each row gives -1 for a position whose w is 1, so the shader still reads
    // defined values.
    rows[slot] = {{{0, 0, 0, -1}, {0, 0, 0, -1}, {0, 0, 0, -1}, {0, 0, 0, -1}}};
    if (shadowMap) Math_TransposeMatrix(&rows[slot], &shadowMap->viewProjection);
  }
  // Four registers per slot from vertex register 44, so slot 1 starts at 48.
  return Graphics_D3D9_ShaderConstBank_Set(&Graphics_D3D9_ConstBanks, D3D9Bank_VertexFloat, 0, 44, rows, 12, 1);
}

// The shader choice depends on whether a shadow-map handle is set, so this has to run after the
// draw state's slots have changed. The matrices and parameters are not sent from here; the two
// functions above do that.
int Graphics_D3D9_OnShadowMapChanged() {
  Graphics_D3D9_ModelShader_UpdateSelection();
  Graphics_D3D9_DrawSettings.blendChanged = 1;
  Graphics_D3D9_StateCache.stateChanged = 1;
  return 0;
}
