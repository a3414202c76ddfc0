/*
 * Supplies the built-in shaders with constants, code and vertex layouts, and takes the back end
 * down. Constants lie in banks of layers: a register takes its value from the highest active layer
 * that uses it, and effectiveLayer remembers that choice so that only affected registers are sent.
 * Graphics_D3D9_ShaderConstBank_Clear has to run first, since it sets the register counts that the
 * range checks rely on. Shader objects are made from packs that Graphics_D3D9_Shaders_Create opens
 * itself. Graphics_D3D9_Shutdown releases the device objects but keeps the packs for a restart;
 * Graphics_D3D9_ShutdownAll drops them too.
 */
#include "Direct3D9/GraphicsD3D9Shader.h"

#include <algorithm>
#include <cstring>
#include <string>

#include "Core/Log.h"
#include "Core/Memory.h"
#include "Direct3D9/GraphicsD3D9Device.h"
#include "Direct3D9/GraphicsD3D9Platform.h"
#include "Direct3D9/GraphicsD3D9StateCache.h"
#include "Direct3D9/GraphicsD3D9Texture.h"
#include "Direct3D9/GraphicsD3D9Wrappers.h"
#include "Files/Archive.h"
#include "Files/ArchiveTable.h"
#include "Graphics/LightCombinations.h"
#include "Model/Model.h"
#include "Text/Char.h"
#include "Windows/DirectDrawWin.h"
#include "Windows/GraphicsStartupWin.h"
#include "Windows/WinAPI.h"

D3D9ShaderConstBankSet Graphics_D3D9_ConstBanks;
D3D9ShaderPacks Graphics_D3D9_ShaderPacks;
D3D9ShaderObjects Graphics_D3D9_Shaders;
D3D9VertexDecls Graphics_D3D9_VertexDecls;
D3D9ModelShaderTable Graphics_D3D9_ModelShaders[D3D9ModelShader_KindCount];

// ---- Constant banks

namespace {

// These are Direct3D 9's shader 3.0 limits: 256 float registers for vertex shaders, 224 for pixel
// shaders, and 16 integer and 16 boolean ones for either.
constexpr int kRegisterCounts[D3D9ConstBankCount] = {256, 16, 16, 224, 16, 16};
// In bytes: a float or integer register holds four 4-byte values, a boolean one a single 4-byte
// value.
constexpr int kRegisterSizes[D3D9ConstBankCount] = {16, 16, 4, 16, 16, 4};

// Refuses empty ranges and ranges past the bank's end: in a bank of 16, start 15 with count 1
// passes and count 2 does not. Before the set is cleared the register counts are zero, so nothing
// passes.
bool ValidRange(const D3D9ShaderConstBankSet* set, int bank, int layer, int start, int count) {
  return set && bank >= 0 && bank < D3D9ConstBankCount && layer >= 0 && layer < D3D9ConstLayerCount && start >= 0 &&
         count > 0 && start + count <= set->banks[bank].layers[layer].registerCount;
}

// Sends each run of the marked registers as the effective layers hold them.
int UploadRuns(D3D9ShaderConstBankSet* set, int bank, const bool* marked, int registerCount) {
  // Marks on registers 3, 4, 5 and 9 become two uploads, 3 with count 3 and 9 with count 1. A
  // failed run does not stop the later ones; it only turns the result into -1.
  int result = 0;
  for (int r = 0; r < registerCount;) {
    if (!marked[r]) {
      ++r;
      continue;
    }
    int end = r;
    while (end < registerCount && marked[end]) ++end;
    if (Graphics_D3D9_ShaderConstBank_Upload(set, bank, r, nullptr, end - r) != 0) result = -1;
    r = end;
  }
  return result;
}

}  // namespace

// Leaves no layer active, so values set afterwards are only stored until
// Graphics_D3D9_ShaderConstBank_SetLayerMask switches their layer on.
int Graphics_D3D9_ShaderConstBank_Clear(D3D9ShaderConstBankSet* set) {
  if (!set) return -1;
  std::memset(set, 0, sizeof *set);
  for (int b = 0; b < D3D9ConstBankCount; ++b) {
    D3D9ConstBank& bank = set->banks[b];
    // Zero would name layer 0 as the holder, so the mark for no layer has to be written
    // separately.
    std::memset(bank.effectiveLayer, D3D9ConstNoLayer, sizeof bank.effectiveLayer);
    for (D3D9ConstLayer& layer : bank.layers) {
      layer.registerCount = kRegisterCounts[b];
      layer.registerSize = kRegisterSizes[b];
    }
  }
  return 0;
}

// Keeps a layer's ranges sorted, half-open and apart from one another. The new list is built aside
// and copied at the end, so a refused call leaves the layer as it was.
int Graphics_D3D9_ShaderConstBank_UpdateRanges(D3D9ConstLayer* layer, int add, int start, int count) {
  if (!layer || start < 0 || count <= 0 || start + count > D3D9ConstRegisterLimit) return -1;
  const int end = start + count;
  D3D9ConstRange out[D3D9ConstRegisterLimit + 1];
  int n = 0;
  if (add) {
    D3D9ConstRange merged{static_cast<uint16_t>(start), static_cast<uint16_t>(end)};
    bool placed = false;
    for (int i = 0; i < layer->rangeCount; ++i) {
      const D3D9ConstRange range = layer->ranges[i];
      // The strict comparisons join ranges that merely touch: adding registers 4-7 to {0, 4} and
      // {8, 12} leaves the single range {0, 12}.
      if (range.end < merged.start) {
        out[n++] = range;
      } else if (range.start > merged.end) {
        // The first range beyond the merged one shows that it can grow no further, so it goes in
        // here and the order is kept.
        if (!placed) out[n++] = merged;
        placed = true;
        out[n++] = range;
      } else {
        merged.start = std::min(merged.start, range.start);
        merged.end = std::max(merged.end, range.end);
      }
    }
    // Reached with an empty list, or when no range lay beyond the new one.
    if (!placed) out[n++] = merged;
  } else {
    for (int i = 0; i < layer->rangeCount; ++i) {
      const D3D9ConstRange range = layer->ranges[i];
      if (range.end <= start || range.start >= end) {
        out[n++] = range;
        continue;
      }
      // A range that sticks out on both sides is split: taking registers 4-7 out of {0, 12} leaves
      // {0, 4} and {8, 12}.
      if (range.start < start) out[n++] = {range.start, static_cast<uint16_t>(start)};
      if (range.end > end) out[n++] = {static_cast<uint16_t>(end), range.end};
    }
  }
  // Ranges that never touch number at most half the registers.
  if (n > D3D9ConstRegisterLimit) return -1;
  std::copy(out, out + n, layer->ranges);
  layer->rangeCount = n;
  return 0;
}

// The values are stored in the layer in any case, but reach the device only if the layer is
// active, and then only for registers that no higher layer holds.
int Graphics_D3D9_ShaderConstBank_Set(D3D9ShaderConstBankSet* set, int bank, int layer, int start, const void* values,
                                      int count, int markUsed) {
  if (!values || !ValidRange(set, bank, layer, start, count)) return -1;
  D3D9ConstBank& b = set->banks[bank];
  D3D9ConstLayer& l = b.layers[layer];
  const int size = l.registerSize;
  // Without markUsed the values are stored and may be sent, but the register is not claimed: a
  // later change of layers does not take it into account.
  if (markUsed) {
    Graphics_D3D9_ShaderConstBank_UpdateRanges(&l, 1, start, count);
    // The flags repeat what the ranges say. ResetRange looks up single registers in the flags
    // while SetLayerMask walks the ranges, so the two must change together.
    std::memset(l.used + start, 1, static_cast<size_t>(count));
  }
  std::memcpy(l.values + start * size, values, static_cast<size_t>(count * size));
  if (!set->active[layer]) return 0;
  bool heldAbove = false;
  for (int r = start; r < start + count; ++r) {
    uint8_t& effective = b.effectiveLayer[r];
    // A higher layer keeps its register; otherwise a marked register passes to this layer, even
    // from a lower one.
    if (effective != D3D9ConstNoLayer && effective > layer) {
      heldAbove = true;
    } else if (markUsed) {
      effective = static_cast<uint8_t>(layer);
    }
  }
  // With nothing held above, the caller's values can go out directly without being gathered.
  if (!heldAbove) return Graphics_D3D9_ShaderConstBank_Upload(set, bank, start, values, count);
  // Registers of a higher layer keep that layer's values.
  uint8_t gathered[D3D9ConstRegisterLimit * D3D9ConstRegisterBytes];
  for (int r = start; r < start + count; ++r) {
    const uint8_t effective = b.effectiveLayer[r];
    // If layer 1 holds register 5 and layer 0 writes 4-6, registers 4 and 6 go out with the new
    // values and 5 with layer 1's, all in one upload.
    const uint8_t* from = effective != D3D9ConstNoLayer && effective > layer ? b.layers[effective].values : l.values;
    std::memcpy(gathered + (r - start) * size, from + r * size, static_cast<size_t>(size));
  }
  return Graphics_D3D9_ShaderConstBank_Upload(set, bank, start, gathered, count);
}

// Gives up a layer's claim on the registers. The stored values stay in the layer, but no longer
// count when the holder of a register is chosen.
int Graphics_D3D9_ShaderConstBank_ResetRange(D3D9ShaderConstBankSet* set, int bank, int layer, int start, int count) {
  if (!ValidRange(set, bank, layer, start, count)) return -1;
  D3D9ConstBank& b = set->banks[bank];
  Graphics_D3D9_ShaderConstBank_UpdateRanges(&b.layers[layer], 0, start, count);
  std::memset(b.layers[layer].used + start, 0, static_cast<size_t>(count));
  bool changed[D3D9ConstRegisterLimit] = {};
  for (int r = start; r < start + count; ++r) {
    // A register held by another layer, or by none, does not change on the device.
    if (b.effectiveLayer[r] != layer) continue;
    // The next lower layer that is active and uses the register takes it.
    uint8_t next = D3D9ConstNoLayer;
    // Searched downwards, so the highest of the remaining layers wins, as in SetLayerMask.
    for (int below = layer - 1; below >= 0; --below) {
      if (set->active[below] && b.layers[below].used[r]) {
        next = static_cast<uint8_t>(below);
        break;
      }
    }
    b.effectiveLayer[r] = next;
    // Without a successor nothing is sent, and the device keeps the last value.
    changed[r] = next != D3D9ConstNoLayer;
  }
  return UploadRuns(set, bank, changed, b.layers[0].registerCount);
}

// Bit i switches layer i: a mask of 5 makes layers 0 and 2 active. Repeating the present mask does
// nothing.
int Graphics_D3D9_ShaderConstBank_SetLayerMask(D3D9ShaderConstBankSet* set, int mask) {
  if (!set || !Graphics_D3D9_Objects.device) return -1;
  if (mask == set->layerMask) return 0;
  set->layerMask = mask;
  for (int i = 0; i < D3D9ConstLayerCount; ++i) set->active[i] = (mask >> i) & 1;
  int result = 0;
  for (int bank = 0; bank < D3D9ConstBankCount; ++bank) {
    D3D9ConstBank& b = set->banks[bank];
    uint8_t effective[D3D9ConstRegisterLimit];
    std::memset(effective, D3D9ConstNoLayer, sizeof effective);
    // Walked from the lowest layer up, so a higher layer overwrites the entries of those below it.
    for (int layer = 0; layer < D3D9ConstLayerCount; ++layer) {
      if (!set->active[layer]) continue;
      const D3D9ConstLayer& l = b.layers[layer];
      for (int i = 0; i < l.rangeCount; ++i) {
        std::memset(effective + l.ranges[i].start, layer, l.ranges[i].end - l.ranges[i].start);
      }
    }
    // Registers now held by another layer are sent; those no layer holds
    // keep their device values.
    bool changed[D3D9ConstRegisterLimit] = {};
    for (int r = 0; r < D3D9ConstRegisterLimit; ++r) {
      changed[r] = effective[r] != b.effectiveLayer[r] && effective[r] != D3D9ConstNoLayer;
    }
    // Has to be stored before the upload, which is given no values and looks up the holder of a
    // register here.
    std::memcpy(b.effectiveLayer, effective, sizeof effective);
    if (UploadRuns(set, bank, changed, b.layers[0].registerCount) != 0) result = -1;
  }
  return result;
}

// Sends whole banks whatever the device already holds, unlike the functions above, which send only
// what they changed.
int Graphics_D3D9_ShaderConstBank_UploadAll(D3D9ShaderConstBankSet* set) {
  if (!set) return -1;
  int result = 0;
  for (int bank = 0; bank < D3D9ConstBankCount; ++bank) {
    if (Graphics_D3D9_ShaderConstBank_Upload(set, bank, 0, nullptr, set->banks[bank].layers[0].registerCount) != 0)
      result = -1;
  }
  return result;
}

// ---- Shader packs

namespace {

D3D9ShaderPacks& packs = Graphics_D3D9_ShaderPacks;
// Both archives are opened over the images in `packs`, so they must be closed before those images
// are freed.
ArchiveObject baseArchive;
ArchiveObject filterArchive;

// An archive image from its text, opened where it lies; null on failure.
void* OpenArchive(const char* text, ArchiveObject* archive, uint64_t* size, const wchar_t* name) {
  const size_t length = std::strlen(text);
  // Decoded twice: the first pass has no output buffer and only gives the size, the second fills a
  // block of that size and must report the same length.
  const int64_t decoded = Archive_DecodeBuiltInData(text, length, nullptr, 0);
  if (decoded <= 0) return nullptr;
  void* image = Memory_Alloc(static_cast<size_t>(decoded), __FILE__, __LINE__);
  if (!image) return nullptr;
  if (Archive_DecodeBuiltInData(text, length, image, static_cast<uint64_t>(decoded)) != decoded ||
      Archive_OpenFromMemory(archive, image, static_cast<uint64_t>(decoded), 0, 1, nullptr, name) != 0) {
    Memory_Free(image);
    return nullptr;
  }
  *size = static_cast<uint64_t>(decoded);
  // The caller owns the image and must keep it for as long as the archive is open.
  return image;
}

void BuildLightCombinations() {
  NumberLightCombinations<6, 4>(packs.sixLight, packs.sixLightKinds);
  NumberLightCombinations<3, 4>(packs.triple, packs.tripleKinds);
  NumberLightCombinations<3, 3>(packs.kindTriple, packs.kindTripleKinds);
  // Kind 2 of the kind triples stands for light type 3.
  for (auto& kinds : packs.kindTripleKinds) {
    // Kinds 0 and 1 pass unchanged, so a triple 0, 1, 2 becomes 0, 1, 3.
    for (uint8_t& kind : kinds) kind = kind == 2 ? 3 : kind;
  }
}

}  // namespace

// Returns 1 when the packs are open, also when they already were, and 0 on failure. It is all or
// nothing: if one pack fails, the others are closed again.
int Graphics_D3D9_ShaderPacks_Open() {
  if (packs.open) return 1;
  packs.baseImage = OpenArchive(Graphics_D3D9_BasePackText, &baseArchive, &packs.baseSize, L"D3D9BaseShaders");
  packs.filterImage =
      OpenArchive(Graphics_D3D9_FilterPackText, &filterArchive, &packs.filterSize, L"D3D9FilterShaders");
  packs.indexedBlock =
      Graphics_D3D11_UnpackShaderPack(Graphics_D3D9_IndexedPackText, packs.indexed, D3D9IndexedPackCount);
  if (!packs.baseImage || !packs.filterImage || !packs.indexedBlock) {
    Graphics_D3D9_ShaderPacks_Close();
    return 0;
  }
  BuildLightCombinations();
  packs.open = 1;
  return 1;
}

// Also used on half-opened packs, hence the tests: an archive is open only if its image exists.
// Code pointers handed out by Graphics_D3D9_ShaderPacks_Find end with this call.
void Graphics_D3D9_ShaderPacks_Close() {
  if (packs.baseImage) Archive_CloseAndClear(&baseArchive);
  if (packs.filterImage) Archive_CloseAndClear(&filterArchive);
  Memory_Free(packs.baseImage);
  Memory_Free(packs.filterImage);
  Memory_Free(packs.indexedBlock);
  packs = D3D9ShaderPacks{};
}

// The archives are unkeyed and uncompressed: a file's bytes lie in the image.
int Graphics_D3D9_ShaderPacks_Find(int filter, const char* name, D3D11ShaderCode* code) {
  if (!packs.open || !name || !code) return -1;
  ArchiveObject* archive = filter ? &filterArchive : &baseArchive;
  const auto* image = static_cast<const uint8_t*>(filter ? packs.filterImage : packs.baseImage);
  const uint64_t imageSize = filter ? packs.filterSize : packs.baseSize;
  int64_t position = 0, size = 0;
  // The entry has to lie wholly inside the image, since the pointer below is used without any
  // further check.
  if (Archive_GetFileInfo(archive, CharCode_Ascii, name, &position, &size) != 0 || size <= 0 || position < 0 ||
      static_cast<uint64_t>(position + size) > imageSize)
    return -1;
  // Points into the image rather than at a copy: the caller must not free it, and it lasts until
  // the packs are closed.
  code->code = image + position;
  code->size = static_cast<uint32_t>(size);
  return 0;
}

// ---- Shader objects

namespace {

D3D9ShaderObjects& shaders = Graphics_D3D9_Shaders;

// Graphics_D3D9_Shaders_Release reaches the pixel shaders through this walk, so a new slot array
// has to be added here or its objects are never released.
template <typename F>
void ForEachPixelShader(F f) {
  for (auto& variants : shaders.noTexture)
    for (auto& shader : variants) f(shader);
  for (auto& groups : shaders.textured)
    for (auto& colors : groups)
      for (auto& alphas : colors)
        for (auto& variants : alphas)
          for (auto& shader : variants) f(shader);
  f(shaders.mask);
  for (auto& shader : shaders.channelMask) f(shader);
  for (auto& shader : shaders.channelMaskReverse) f(shader);
}

// 0 made or not in the pack (the slot stays empty), -1 refused.
int CreatePixelShader(const std::string& name, IDirect3DPixelShader9** shader) {
  D3D11ShaderCode code{};
  // Not each combination of numbers needs a shader in the pack. A missing one is no error, and its
  // slot keeps the null left by the release.
  if (Graphics_D3D9_ShaderPacks_Find(0, name.c_str(), &code) != 0) return 0;
  if (IDirect3DDevice9_CreatePixelShader(reinterpret_cast<const DWORD*>(code.code), shader) == D3D_OK) return 0;
  *shader = nullptr;
  return -1;
}

// Same results as CreatePixelShader: a name that is not in the pack also gives 0.
int CreateVertexShader(const char* name, IDirect3DVertexShader9** shader) {
  D3D11ShaderCode code{};
  if (Graphics_D3D9_ShaderPacks_Find(0, name, &code) != 0) return 0;
  if (IDirect3DDevice9_CreateVertexShader(reinterpret_cast<const DWORD*>(code.code), shader) == D3D_OK) return 0;
  *shader = nullptr;
  return -1;
}

// The shaders of one kind; on the first refusal the message and no more.
bool CreatePixelShaders() {
  const auto n = [](int value) { return std::to_string(value); };
  for (int g = 0; g < D3D9PixelGroupCount; ++g) {
    for (int v = 0; v < D3D9PixelVariantCount; ++v) {
      if (CreatePixelShader("ps_nonetex_type" + n(g) + "_ach" + n(v) + ".pso", &shaders.noTexture[g][v]) != 0)
        return false;
    }
  }
  for (int b = 0; b < D3D9BlendShaderCount; ++b) {
    for (int g = 0; g < D3D9PixelGroupCount; ++g) {
      for (int c = 0; c < 2; ++c) {
        for (int a = 0; a < 2; ++a) {
          for (int v = 0; v < D3D9PixelVariantCount; ++v) {
            // The numbers in the name are the slot's indices in the same order: slot
            // [1][0][1][0][0] is ps_blend1_type0_igcolor1_igtalpha0_ach0.pso.
            const std::string name =
                "ps_blend" + n(b) + "_type" + n(g) + "_igcolor" + n(c) + "_igtalpha" + n(a) + "_ach" + n(v) + ".pso";
            if (CreatePixelShader(name, &shaders.textured[b][g][c][a][v]) != 0) return false;
          }
        }
      }
    }
  }
  return true;
}

bool CreateMaskShaders() {
  if (CreatePixelShader("ps_mask_blend.pso", &shaders.mask) != 0) return false;
  // The position in this string is the slot index: index 1 loads the shaders ending in chr.pso and
  // chr_reverse.pso.
  const char channels[] = "argb";
  for (int i = 0; i < D3D9MaskChannelCount; ++i) {
    const std::string name = std::string("ps_mask_blend_use_grhandle_ch") + channels[i];
    if (CreatePixelShader(name + ".pso", &shaders.channelMask[i]) != 0 ||
        CreatePixelShader(name + "_reverse.pso", &shaders.channelMaskReverse[i]) != 0)
      return false;
  }
  return true;
}

}  // namespace

// Returns 1 in any case; whether the built-in shaders can be used is told by shaders.usable alone.
// It releases the old objects first, so it can be called again for a new device.
int Graphics_D3D9_Shaders_Create() {
  Graphics_D3D9_Shaders_Release();
  shaders.usable = 0;
  const D3D9CapsFlags& caps = Graphics_D3D9_Objects.capsFlags;
  // The vertex and pixel sides must support the same version; 3.0 on one side alone is not enough.
  if ((caps.vertexShader30 && caps.pixelShader30) || (caps.vertexShader20 && caps.pixelShader20)) {
    shaders.usable = 1;
    // The packs come first, because the creation steps after this one look up their code in them.
    if (!Graphics_D3D9_ShaderPacks_Open()) {
      Log_AddUTF16(L"シェーダーコードを展開するメモリ領域の確保に失敗しました\n");
      shaders.usable = 0;
    } else if (CreateVertexShader("Base2DVertexShader.vso", &shaders.base2D) != 0) {
      Log_AddUTF16(L"２Ｄ描画用基本頂点シェーダーオブジェクトの作成に失敗しました\n");
      shaders.usable = 0;
    } else if (!CreatePixelShaders()) {
      Log_AddUTF16(L"基本シェーダーオブジェクトの作成に失敗しました\n");
      shaders.usable = 0;
    } else if (!CreateMaskShaders()) {
      Log_AddUTF16(L"マスク処理用シェーダーオブジェクトの作成に失敗しました\n");
      shaders.usable = 0;
    }
  }
  Log_AddUTF16(shaders.usable ? L"プログラマブルシェーダーを使用します\n"
                              : L"プログラマブルシェーダーを使用しません\n");
  // The constants every built-in shader reads.
  const float vertexConstants[4] = {0.0f, 1.0f, 0.0f, 0.0f};
  const float pixelConstants[4] = {0.0f, 0.5f, 1.0f, 2.0f};
  // Set only after usable is decided, because uploads reach the device only while it is set.
  // Either way the values stay in layer 0 of the banks for a later upload.
  Graphics_D3D9_ShaderConstBank_Set(&Graphics_D3D9_ConstBanks, D3D9Bank_VertexFloat, 0, 0, vertexConstants, 1, 1);
  Graphics_D3D9_ShaderConstBank_Set(&Graphics_D3D9_ConstBanks, D3D9Bank_PixelFloat, 0, 0, pixelConstants, 1, 1);
  return 1;
}

// The shaders in use are reset before the objects go, so that no released shader remains bound.
// The packs stay open, and Graphics_D3D9_Shaders_Create can make the objects again from them.
void Graphics_D3D9_Shaders_Release() {
  Graphics_D3D9_StateCache_ResetVertexShader(0);
  Graphics_D3D9_StateCache_ResetPixelShader(0);
  ReleaseCom(shaders.base2D);
  ForEachPixelShader([](IDirect3DPixelShader9*& shader) { ReleaseCom(shader); });
  Graphics_D3D9_ModelShader_Release();
}

// Releases the objects but leaves the tables and their counts in place; a kind without a table is
// skipped.
void Graphics_D3D9_ModelShader_Release() {
  for (D3D9ModelShaderTable& table : Graphics_D3D9_ModelShaders) {
    if (!table.objects) continue;
    for (int i = 0; i < table.count; ++i) ReleaseCom(table.objects[i]);
  }
}

// ---- Vertex declarations

namespace {

D3D9VertexDecls& decls = Graphics_D3D9_VertexDecls;

// One vertex element without its offset, which Lay works out from the elements before it.
struct Element {
  uint8_t type;
  uint8_t usage;
  uint8_t index;
};

constexpr Element Float4(uint8_t usage, uint8_t index = 0) { return {D3DDECLTYPE_FLOAT4, usage, index}; }
constexpr Element Float3(uint8_t usage, uint8_t index = 0) { return {D3DDECLTYPE_FLOAT3, usage, index}; }
constexpr Element Float2(uint8_t usage, uint8_t index = 0) { return {D3DDECLTYPE_FLOAT2, usage, index}; }
constexpr Element Color(uint8_t index = 0) { return {D3DDECLTYPE_D3DCOLOR, D3DDECLUSAGE_COLOR, index}; }
constexpr Element UByte4(uint8_t usage, uint8_t index = 0) { return {D3DDECLTYPE_UBYTE4, usage, index}; }

int TypeSize(uint8_t type) {
  switch (type) {
    case D3DDECLTYPE_FLOAT4:
      return 16;
    case D3DDECLTYPE_FLOAT3:
      return 12;
    case D3DDECLTYPE_FLOAT2:
      return 8;
    // Covers the two other types used here, D3DCOLOR and UBYTE4, both 4 bytes. A new type of
    // another size needs its own case, or the offsets after it are wrong.
    default:
      return 4;
  }
}

// The count is written by hand and must match the elements listed: too low drops the last ones,
// too high adds zeroed ones.
struct ElementList {
  Element elements[D3D9DeclElementLimit];
  int count;
};

constexpr Element kPosition4 = Float4(D3DDECLUSAGE_POSITION);
constexpr Element kPosition3 = Float3(D3DDECLUSAGE_POSITION);

// Laid out, the position lies at 0, the colour at 16 and the coordinates at 20, for a vertex of 28
// bytes.
const ElementList k2DPlain = {{kPosition4, Color(), Float2(D3DDECLUSAGE_TEXCOORD)}, 3};
const ElementList k2DNoTexture = {{kPosition4, Color()}, 2};
const ElementList k2DTwoTextures = {
    {kPosition4, Color(), Color(1), Float2(D3DDECLUSAGE_TEXCOORD), Float2(D3DDECLUSAGE_TEXCOORD, 1)}, 5};
const ElementList k3DNoTexture = {{kPosition3, Color()}, 2};
const ElementList k3DOneTexture = {{kPosition3, Color(), Float2(D3DDECLUSAGE_TEXCOORD)}, 3};
// 48 bytes: position at 0, normal at 12, the colours at 24 and 28, the coordinates at 32 and 40.
const ElementList k3DLit = {{kPosition3, Float3(D3DDECLUSAGE_NORMAL), Color(), Color(1), Float2(D3DDECLUSAGE_TEXCOORD),
                             Float2(D3DDECLUSAGE_TEXCOORD, 1)},
                            6};
// 88 bytes: the second position takes 12-27, which puts the normal at 28, the tangent at 40, the
// binormal at 52 and the first colour at 64.
const ElementList k3DLitTangents = {
    {kPosition3, Float4(D3DDECLUSAGE_POSITION, 1), Float3(D3DDECLUSAGE_NORMAL), Float3(D3DDECLUSAGE_TANGENT),
     Float3(D3DDECLUSAGE_BINORMAL), Color(), Color(1), Float2(D3DDECLUSAGE_TEXCOORD), Float2(D3DDECLUSAGE_TEXCOORD, 1)},
    9};
const ElementList k2DEightTextures = {
    {kPosition4, Color(), Float2(D3DDECLUSAGE_TEXCOORD, 0), Float2(D3DDECLUSAGE_TEXCOORD, 1),
     Float2(D3DDECLUSAGE_TEXCOORD, 2), Float2(D3DDECLUSAGE_TEXCOORD, 3), Float2(D3DDECLUSAGE_TEXCOORD, 4),
     Float2(D3DDECLUSAGE_TEXCOORD, 5), Float2(D3DDECLUSAGE_TEXCOORD, 6), Float2(D3DDECLUSAGE_TEXCOORD, 7)},
    10};

// By vertex-input kind 0-9, then the user vertex types 0 and 1.
const ElementList* const kFixed[D3D9FixedDeclCount] = {
    &k2DPlain,      &k2DNoTexture, &k2DPlain,       &k2DTwoTextures,   &k2DTwoTextures, &k3DNoTexture,
    &k3DOneTexture, &k3DLit,       &k3DLitTangents, &k2DEightTextures, &k3DLit,         &k3DLitTangents};

// Model heads by skinning, without the tangent pair, which goes in front of
// the normal.
const ElementList kModelHeads[3] = {
    {{kPosition3, Float3(D3DDECLUSAGE_NORMAL), Color(), Color(1)}, 4},
    {{kPosition3, UByte4(D3DDECLUSAGE_BLENDINDICES), Float4(D3DDECLUSAGE_BLENDWEIGHT), Float3(D3DDECLUSAGE_NORMAL),
      Color(), Color(1)},
     6},
    {{kPosition3, UByte4(D3DDECLUSAGE_BLENDINDICES), UByte4(D3DDECLUSAGE_BLENDINDICES, 1),
      Float4(D3DDECLUSAGE_BLENDWEIGHT), Float4(D3DDECLUSAGE_BLENDWEIGHT, 1), Float3(D3DDECLUSAGE_NORMAL), Color(),
      Color(1)},
     8},
};

// Offsets follow from the sizes; the list ends with D3DDECL_END.
int Lay(const Element* list, int count, D3DVERTEXELEMENT9* out) {
  // Elements follow one another in stream 0 without padding, so the vertices in the buffers must
  // be packed the same way. `out` needs room for one entry more than count.
  WORD offset = 0;
  for (int i = 0; i < count; ++i) {
    out[i] = {0, offset, list[i].type, D3DDECLMETHOD_DEFAULT, list[i].usage, list[i].index};
    offset = static_cast<WORD>(offset + TypeSize(list[i].type));
  }
  // Direct3D finds the end of the list by this mark; the returned count leaves it out.
  out[count] = D3DDECL_END();
  return count;
}

// A refused declaration leaves its own slot null and the rest are still made. The buffer has one
// place beyond the limit for the end mark.
template <typename T>
void CreateAll(T* slots, int count, int (*elementsOf)(int, D3DVERTEXELEMENT9*)) {
  D3DVERTEXELEMENT9 elements[D3D9DeclElementLimit + 1];
  for (int i = 0; i < count; ++i) {
    elementsOf(i, elements);
    if (IDirect3DDevice9_CreateVertexDeclaration(elements, &slots[i]) != D3D_OK) slots[i] = nullptr;
  }
}

}  // namespace

int Graphics_D3D9_VertexDecls_FixedElements(int number, D3DVERTEXELEMENT9* elements) {
  if (number < 0 || number >= D3D9FixedDeclCount || !elements) return -1;
  return Lay(kFixed[number]->elements, kFixed[number]->count, elements);
}

// The number packs three choices as texcoords + 9 * skinning + 27 * tangents. Number 40 gives 4
// coordinate sets, skinning 1 and tangents: 40 % 9 = 4, 40 / 9 % 3 = 1, 40 / 27 = 1.
int Graphics_D3D9_VertexDecls_ModelElements(int number, D3DVERTEXELEMENT9* elements) {
  if (number < 0 || number >= D3D9ModelDeclCount || !elements) return -1;
  const int texcoords = number % 9, skin = number / 9 % 3, tangents = number / 27;
  const ElementList& head = kModelHeads[skin];
  Element list[D3D9DeclElementLimit];
  int count = 0;
  for (int i = 0; i < head.count; ++i) {
    if (tangents && head.elements[i].usage == D3DDECLUSAGE_NORMAL) {
      list[count++] = Float3(D3DDECLUSAGE_TANGENT);
      list[count++] = Float3(D3DDECLUSAGE_BINORMAL);
    }
    list[count++] = head.elements[i];
  }
  // A set takes four floats, 16 bytes, with its usage index counted from 0; a number divisible by
  // 9 has none.
  for (int k = 0; k < texcoords; ++k) list[count++] = Float4(D3DDECLUSAGE_TEXCOORD, static_cast<uint8_t>(k));
  return Lay(list, count, elements);
}

// Returns 0 once a device exists, even if single declarations were refused; those show only as
// null slots.
int Graphics_D3D9_VertexDecls_Create() {
  Graphics_D3D9_VertexDecls_Release();
  if (!Graphics_D3D9_Objects.device) return -1;
  CreateAll(decls.model, D3D9ModelDeclCount, Graphics_D3D9_VertexDecls_ModelElements);
  CreateAll(decls.fixed, D3D9FixedDeclCount, Graphics_D3D9_VertexDecls_FixedElements);
  return 0;
}

void Graphics_D3D9_VertexDecls_Release() {
  Graphics_D3D9_StateCache_ResetVertexShader(0);
  for (auto& slot : decls.fixed) ReleaseCom(slot);
  for (auto& slot : decls.model) ReleaseCom(slot);
}

// ---- Back-end shutdown

void Graphics_D3D9_Shutdown() {
  // From here on the order matters: objects made by the device go before the device, the device
  // before the Direct3D object, and the library last, since the code of those objects lives in it.
  WinAPI_Prepare();
  MV1_TerminateAllVertexBuffers();
  Graphics_D3D9_VertexDecls_Release();
  Graphics_D3D9_Shaders_Release();
  Graphics_D3D9_ReleaseDepthBuffer();
  D3D9DeviceObjects& g = Graphics_D3D9_Objects;
  ReleaseCom(g.maxBrightnessVolume);
  Graphics_D3D9_ReleaseDevice();
  // The scene ended with the device, so the flag must not carry over to the next one.
  g.inScene = 0;
  Graphics_D3D9_ReleaseDirect3D();
  DirectDraw7_Release();
  Graphics_Display_ClearModeChanged();
  Graphics_D3D9_FreeD3D9();
}

// For the final end only: Graphics_D3D9_ReleaseAll calls Graphics_D3D9_Shutdown instead, so that a
// restore still finds the shader code. The code goes after the objects made from it.
void Graphics_D3D9_ShutdownAll() {
  Graphics_D3D9_Shutdown();
  Graphics_D3D9_ShaderPacks_Close();
  Graphics_D3D9_ModelShader_FreeCode();
}
