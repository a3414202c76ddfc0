#include "Core/Memory.h"
#include "Direct3D9/GraphicsD3D9Device.h"
#include "Direct3D9/GraphicsD3D9Shader.h"
#include "Direct3D9/GraphicsD3D9StateCache.h"
#include "Direct3D9/GraphicsD3D9Wrappers.h"
#include "Direct3D9/ModelD3D9Pack.h"
#include "Graphics/GraphicsDrawState.h"
#include "Graphics/ShaderPackEntries.h"
#include "Model/ModelDraw.h"

D3D9ModelShaderSelection Graphics_D3D9_ModelShaderSelection;

void Graphics_D3D9_ModelShader_UpdateSelection() {
  if (!Graphics_D3D9_Shaders.usable) return;
  const D3D9DeviceStateCache& cache = Graphics_D3D9_StateCache;
  const D3D9ShaderPacks& packs = Graphics_D3D9_ShaderPacks;
  D3D9ModelShaderSelection& selection = Graphics_D3D9_ModelShaderSelection;
  // The core hands the lights over sorted by type, directional first; a
  // type outside 0-3 counts as no light.
  int k[6];
  for (int i = 0; i < 6; ++i) {
    const int type = static_cast<int>(cache.lights[i].Type);
    k[i] = cache.lighting && cache.lightEnabled[i] && type >= 0 && type <= 3 ? type : 0;
  }
  selection.manyLights = cache.lightEnabled[3] || cache.lightEnabled[4] || cache.lightEnabled[5];
  int shadow = 0;
  for (int handle : Graphics_DrawState.shadowMaps) shadow |= handle > 0;
  const int q = shadow + 4 * (MV1_DrawsIntoShadowMap() ? 1 : 0);
  const int fog = cache.fogEnable ? cache.fogVertexMode & 3 : 0;
  selection.vertexIndex = 2 * (packs.triple[k[0] * 16 + k[1] * 4 + k[2]] + (fog + 24 * q) * 20);
  selection.pixelIndex =
      2 * (packs.kindTriple[MV1_D3D9_LightClass(k[0]) * 9 + MV1_D3D9_LightClass(k[1]) * 3 + MV1_D3D9_LightClass(k[2])] +
           9600 * q);
  selection.fogIndex = fog + 24 * shadow;
  int six = 0;
  for (int i = 0; i < 6; ++i) six = six * 4 + k[i];
  selection.perPixelIndex = 80640 * shadow + 2 * packs.sixLight[six];
}

namespace {

// The code of a vertex and a pixel pack, one copy of each distinct entry,
// which the tables of the two kinds point into.
template <int VertexCount, int PixelCount>
struct ModelPackCode {
  void* vertexBlock = nullptr;
  void* pixelBlock = nullptr;
  D3D11ShaderCode vertex[VertexCount];
  D3D11ShaderCode pixel[PixelCount];

  // Both packs with their tables set, or neither.
  bool Unpack(const char* vertexText, const char* pixelText, int vertexKind, int pixelKind) {
    vertexBlock = Graphics_D3D11_UnpackShaderPack(vertexText, vertex, VertexCount);
    pixelBlock = Graphics_D3D11_UnpackShaderPack(pixelText, pixel, PixelCount);
    if (!vertexBlock || !pixelBlock) {
      Free();
      return false;
    }
    vertexBlock = Graphics_KeepDistinctShaderEntries(vertexBlock, vertex, VertexCount);
    pixelBlock = Graphics_KeepDistinctShaderEntries(pixelBlock, pixel, PixelCount);
    Graphics_D3D9_ModelShaders[vertexKind] = {vertex, VertexCount, nullptr};
    Graphics_D3D9_ModelShaders[pixelKind] = {pixel, PixelCount, nullptr};
    return true;
  }
  void Free() {
    Memory_Free(vertexBlock);
    Memory_Free(pixelBlock);
    vertexBlock = pixelBlock = nullptr;
  }
};
ModelPackCode<MV1_D3D9_ModelVertexPackCount, MV1_D3D9_ModelPixelPackCount> g_packCode;
// The per-pixel pairs' code (about 5.4 MB), unpacked when a mesh first asks
// for a per-pixel pair, once the ordinary pairs' is: without it the
// ordinary pairs still draw.
ModelPackCode<MV1_D3D9_PerPixelVertexPackCount, MV1_D3D9_PerPixelPixelPackCount> g_perPixelCode;
bool g_perPixelTried = false;

void EnsurePerPixelCode() {
  if (g_perPixelTried || !g_packCode.vertexBlock) return;
  g_perPixelTried = true;
  g_perPixelCode.Unpack(Graphics_D3D9_ModelPerPixelVertexPackText, Graphics_D3D9_ModelPerPixelPixelPackText,
                        D3D9ModelShader_PerPixelVertex, D3D9ModelShader_PerPixelPixel);
}

// Where a variant's code lies: the ordinary pairs' at the variant in their
// tables (into a shadow map at the depth shaders'), the per-pixel pairs' at
// the slot of their choice (the vertex choice read with the selection's fog
// index); the toon kinds', which the per-pixel pixel choice `choice` names,
// in sections of the ordinary tables, the per-pixel toon pixel shaders'
// after the plain ones of the per-pixel table.
struct Place {
  int kind, slot;
};
Place Where(int kind, int variant, int choice) {
  const bool toon = MV1_D3D9_ToonKindOf(choice) != 0;
  switch (kind) {
    case D3D9ModelShader_PerPixelVertex:
      return {kind, MV1_D3D9_PerPixelVertexSlotOf(variant, Graphics_D3D9_ModelShaderSelection.fogIndex)};
    case D3D9ModelShader_PerPixelPixel:
      return {kind, toon ? MV1_D3D9_PerPixelToonPixelSlotOf(choice) : MV1_D3D9_PerPixelPixelSlotOf(variant)};
    case D3D9ModelShader_Vertex: {
      const int depth = MV1_D3D9_ShadowDepthVertexSlotOf(variant);
      return {kind, depth >= 0 ? depth : toon ? MV1_D3D9_ToonVertexSlotOf(variant) : variant};
    }
    default: {
      const int depth = MV1_D3D9_ShadowDepthPixelSlotOf(variant);
      return {kind, depth >= 0 ? depth : toon ? MV1_D3D9_ToonPixelSlotOf(choice) : variant};
    }
  }
}

bool HasCode(const Place& place) {
  if (place.kind == D3D9ModelShader_PerPixelVertex || place.kind == D3D9ModelShader_PerPixelPixel)
    EnsurePerPixelCode();
  const D3D9ModelShaderTable& table = Graphics_D3D9_ModelShaders[place.kind];
  return place.slot >= 0 && place.slot < table.count && table.code && table.code[place.slot].code;
}

// The object of a variant, made from its code when its slot is empty; null
// when the variant has no code or the device refuses it.
IUnknown* ModelShader(int kind, int variant, int choice) {
  const Place place = Where(kind, variant, choice);
  D3D9ModelShaderTable& table = Graphics_D3D9_ModelShaders[place.kind];
  if (!HasCode(place)) return nullptr;
  const int slot = place.slot;
  if (!table.objects) {
    table.objects = static_cast<IUnknown**>(
        Memory_AllocZero(sizeof(IUnknown*) * static_cast<size_t>(table.count), __FILE__, __LINE__));
    if (!table.objects) return nullptr;
  }
  IUnknown*& object = table.objects[slot];
  if (!object) {
    const auto* code = reinterpret_cast<const DWORD*>(table.code[slot].code);
    const bool vertex = kind == D3D9ModelShader_Vertex || kind == D3D9ModelShader_PerPixelVertex;
    HRESULT result;
    if (vertex) {
      IDirect3DVertexShader9* shader = nullptr;
      result = IDirect3DDevice9_CreateVertexShader(code, &shader);
      object = shader;
    } else {
      IDirect3DPixelShader9* shader = nullptr;
      result = IDirect3DDevice9_CreatePixelShader(code, &shader);
      object = shader;
    }
    if (result != D3D_OK) object = nullptr;
  }
  return object;
}

// Both shaders of a pair; a variant of -1 binds nothing for its stage
// (the user's shader is bound there).
bool BindPair(int vertexKind, int vertex, int pixelKind, int pixel, int choice) {
  IUnknown* vertexShader = vertex < 0 ? nullptr : ModelShader(vertexKind, vertex, choice);
  IUnknown* pixelShader = pixel < 0 ? nullptr : ModelShader(pixelKind, pixel, choice);
  if ((vertex >= 0 && !vertexShader) || (pixel >= 0 && !pixelShader)) return false;
  if (vertexShader) Graphics_D3D9_StateCache_SetVertexShader(static_cast<IDirect3DVertexShader9*>(vertexShader), 0);
  if (pixelShader) Graphics_D3D9_StateCache_SetPixelShader(static_cast<IDirect3DPixelShader9*>(pixelShader), 0);
  return true;
}

bool PerPixelEligible(int perPixelVertex, int perPixelPixel) {
  const D3D9CapsFlags& caps = Graphics_D3D9_Objects.capsFlags;
  return caps.vertexShader30 && caps.pixelShader30 &&
         HasCode(Where(D3D9ModelShader_PerPixelVertex, perPixelVertex, perPixelPixel)) &&
         HasCode(Where(D3D9ModelShader_PerPixelPixel, perPixelPixel, perPixelPixel));
}

bool BindPerPixelPair(int perPixelVertex, int perPixelPixel) {
  return BindPair(D3D9ModelShader_PerPixelVertex, perPixelVertex, D3D9ModelShader_PerPixelPixel, perPixelPixel,
                  perPixelPixel);
}

}  // namespace

int Graphics_D3D9_ModelShader_Bind(int vertex, int perPixelVertex, int pixel, int perPixelPixel) {
  const D3D9ModelShaderSelection& selection = Graphics_D3D9_ModelShaderSelection;
  // A per-pixel pair takes both stages, so not where a user's shader is.
  const bool perPixelMay = vertex >= 0 && pixel >= 0;
  // The per-pixel pairs' code is asked for only where they may draw.
  if (perPixelMay && (selection.manyLights || selection.perPixelLighting) &&
      PerPixelEligible(perPixelVertex, perPixelPixel))
    return BindPerPixelPair(perPixelVertex, perPixelPixel) ? 1 : 0;
  // The ordinary toon pair lights three lights: past them the stages, which
  // light them all (unless the user's shaders take both stages); unlit, it
  // draws.
  if (selection.manyLights && MV1_D3D9_ToonKindOf(perPixelPixel) != 0 && MV1_D3D9_PerPixelChoiceLit(perPixelPixel) &&
      (vertex >= 0 || pixel >= 0))
    return 0;
  if (BindPair(D3D9ModelShader_Vertex, vertex, D3D9ModelShader_Pixel, pixel, perPixelPixel)) return 1;
  if (!perPixelMay) return 0;
  return PerPixelEligible(perPixelVertex, perPixelPixel) && BindPerPixelPair(perPixelVertex, perPixelPixel) ? 1 : 0;
}

int Graphics_D3D9_ModelShader_BindPerPixel(int perPixelVertex, int perPixelPixel) {
  return PerPixelEligible(perPixelVertex, perPixelPixel) && BindPerPixelPair(perPixelVertex, perPixelPixel) ? 1 : 0;
}

int Graphics_D3D9_ModelShader_SetupCode() {
  if (g_packCode.vertexBlock) return 0;
  if (!g_packCode.Unpack(Graphics_D3D9_ModelVertexPackText, Graphics_D3D9_ModelPixelPackText, D3D9ModelShader_Vertex,
                         D3D9ModelShader_Pixel))
    return -1;
  return 0;
}

void Graphics_D3D9_ModelShader_FreeCode() {
  Graphics_D3D9_ModelShader_Release();
  for (D3D9ModelShaderTable& table : Graphics_D3D9_ModelShaders) {
    Memory_Free(table.objects);
    table = D3D9ModelShaderTable{};
  }
  g_packCode.Free();
  g_perPixelCode.Free();
  g_perPixelTried = false;
}
