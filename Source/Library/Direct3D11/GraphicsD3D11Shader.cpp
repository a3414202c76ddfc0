/*
 * Turns the built-in shader code into Direct3D objects and chooses among them for 3D draws. Text
 * packs are decoded into code tables; the base shaders are made from these at once, the normal 3D
 * shaders at their first draw. The input layouts take their signatures from the same base code, so
 * the base code must be set up before they are made. Shaders owned by handles go through a table
 * indexed by kind. Constant buffers keep a CPU image that writes change and an upload sends to the
 * device.
 */
#include "Direct3D11/GraphicsD3D11Shader.h"

#include <cstring>
#include <iterator>
#include <type_traits>

#include "Core/Log.h"
#include "Core/Memory.h"
#include "Direct3D11/GraphicsD3D11Batch.h"
#include "Direct3D11/GraphicsD3D11DrawPrepare.h"
#include "Direct3D11/GraphicsD3D11DrawState.h"
#include "Direct3D11/GraphicsD3D11Formats.h"
#include "Direct3D11/GraphicsD3D11Normal3DPack.h"
#include "Direct3D11/GraphicsD3D11StateCache.h"
#include "Direct3D11/GraphicsD3D11Wrappers.h"
#include "Files/Archive.h"
#include "Files/ArchiveTable.h"
#include "Graphics/GraphicsDeviceHandles.h"
#include "Graphics/GraphicsDrawState.h"
#include "Graphics/GraphicsLight.h"
#include "Graphics/GraphicsShader.h"
#include "Graphics/LightCombinations.h"
#include "Graphics/ShaderPackEntries.h"
#include "Text/Char.h"
#include "Windows/SystemWin.h"

D3D11ShaderObjects Graphics_D3D11_Shaders;
D3D11ShaderCodeTables Graphics_D3D11_ShaderCode;
D3D11SharedConstantBuffers Graphics_D3D11_Constants;
// Indexed by layout number: one for each of the seven base vertex shaders, then the plain copy and
// the copy with eight texture coordinates.
ID3D11InputLayout* Graphics_D3D11_InputLayouts[9];

// The order is shared by the strides, the first input layouts and the first records of the base
// pack, so an entry can only move in all of them together.
const wchar_t* const Graphics_D3D11_BaseVertexShaderNames[D3D11BaseVertexShaderCount] = {
    L"Base_VERTEX_NOTEX_2D.vso", L"Base_VERTEX2D.vso", L"Base_VERTEX_BLENDTEX_2D.vso", L"Base_VERTEX_NOTEX_3D.vso",
    L"Base_VERTEX_3D.vso",       L"Base_VERTEX3D.vso", L"Base_VERTEX3DSHADER.vso"};
// Bytes per vertex, which must agree with the element offsets in InputLayout_Elements. The first
// is a 16-byte position and a 4-byte colour, 20 in all; the last ends with 8 bytes at offset 80,
// which gives 88.
const int Graphics_D3D11_VertexStrides[D3D11BaseVertexShaderCount] = {20, 28, 40, 16, 24, 48, 88};

namespace {

D3D11ShaderCodeTables& code = Graphics_D3D11_ShaderCode;
D3D11ShaderObjects& shaders = Graphics_D3D11_Shaders;

// Opened over code.archiveImage, so it is closed before that image is freed.
ArchiveObject shaderArchive;

// A doubly linked list with the newest buffer at its head. The lock guards the links, the head and
// the count.
struct ConstantBufferList {
  CriticalSection lock;
  int32_t lockReady;
  D3D11ConstantBuffer* head;
  int32_t count;
};
ConstantBufferList bufferList;

// The lock is made on first use. Whoever calls this leaves bufferList.lock itself, on the failing
// paths as well.
void LockBufferList() {
  if (!bufferList.lockReady) {
    CriticalSection_Initialize(&bufferList.lock);
    bufferList.lockReady = 1;
  }
  CriticalSection_Enter(&bufferList.lock, __FILE__, __LINE__);
}

// The tables turn light kinds, read as digits, into shader numbers: six digits of base 4, three of
// base 4 and three of base 3. LightCombination builds its indices in the same way, so the two must
// agree.
void BuildLightCombinations() {
  NumberLightCombinations<6, 4>(code.sixLight);
  NumberLightCombinations<3, 4>(code.threeLight);
  NumberLightCombinations<3, 3>(code.simplifiedThreeLight);
}

// Each pointer is cleared after its release, so a second call does nothing and CreateShaders sees
// the place as empty.
template <typename Shader>
void ReleaseShaders(Shader** objects, int count, ULONG (*release)(Shader*)) {
  for (int i = 0; i < count; ++i) {
    if (objects[i]) release(objects[i]);
    objects[i] = nullptr;
  }
}

}  // namespace

// A pack is a table of 16-bit sizes, low byte first, followed by the code of the entries back to
// back. With two entries of 100 and 50 bytes the code starts at 4 and 104 and the block has 154
// bytes. The records point into the returned block, so it must live as long as they are used, and
// they count only when a block is returned.
void* Graphics_D3D11_UnpackShaderPack(const char* text, D3D11ShaderCode* records, int count) {
  const size_t length = std::strlen(text);
  // Decoding without a destination only yields the size; the second call fills the block.
  const int64_t size = Archive_DecodeBuiltInData(text, length, nullptr, 0);
  // A block too short for its own size table is refused, and so is a negative size.
  if (size < 2LL * count) return nullptr;
  auto* block = static_cast<uint8_t*>(Memory_Alloc(static_cast<size_t>(size), __FILE__, __LINE__));
  if (!block) return nullptr;
  if (Archive_DecodeBuiltInData(text, length, block, static_cast<uint64_t>(size)) != size) {
    Memory_Free(block);
    return nullptr;
  }
  // The sizes must add up to the block exactly.
  uint64_t at = 2ULL * count;
  for (int i = 0; i < count; ++i) {
    const uint32_t entrySize = block[2 * i] | (block[2 * i + 1] << 8);
    // A size of 0 marks an entry without a shader. Its code stays null, and the entries after it
    // do not move.
    records[i] = {entrySize ? block + at : nullptr, entrySize};
    at += entrySize;
  }
  if (at != static_cast<uint64_t>(size)) {
    Memory_Free(block);
    return nullptr;
  }
  return block;
}

// The archive is stored unkeyed and uncompressed, so a file's code is read
// where it lies in the image.
int Graphics_D3D11_ShaderArchive_Find(const char* name, D3D11ShaderCode* found) {
  // Before the base setup neither the archive nor its image exists, so the search fails at once.
  if (!code.baseSetUp) return -1;
  int64_t position = 0, size = 0;
  if (Archive_GetFileInfo(&shaderArchive, CharCode_ShiftJis, name, &position, &size) != 0 || size <= 0 ||
      static_cast<uint64_t>(position + size) > code.archiveSize)
    return -1;
  // The result points into the archive image and is not a copy; it becomes invalid when
  // ReleaseBase frees the image.
  found->code = static_cast<const uint8_t*>(code.archiveImage) + position;
  found->size = static_cast<uint32_t>(size);
  return 0;
}

// Returns 1 when the code is ready and 0 on failure, unlike the 0 and -1 of the functions that
// make objects. The base pack, the filter pack and the archive are taken together: if one fails,
// all three are given up and a later call starts afresh.
int Graphics_D3D11_ShaderCode_SetupBase() {
  if (code.baseSetUp) return 1;
  BuildLightCombinations();
  code.baseBlock = Graphics_D3D11_UnpackShaderPack(Graphics_D3D11_BasePackText, code.base, D3D11BasePackCount);
  code.filterBlock =
      Graphics_D3D11_UnpackShaderPack(Graphics_D3D11_FilterPackText, code.filter, D3D11FilterPackCount);
  const char* archiveText = Graphics_D3D11_ShaderArchiveText;
  const int64_t archiveSize = Archive_DecodeBuiltInData(archiveText, std::strlen(archiveText), nullptr, 0);
  if (archiveSize > 0) {
    code.archiveImage = Memory_Alloc(static_cast<size_t>(archiveSize), __FILE__, __LINE__);
    code.archiveSize = static_cast<uint64_t>(archiveSize);
  }
  // The order matters: without an image nothing is decoded, and the archive is opened only over an
  // image that was decoded to its full size.
  const bool archiveOpen =
      code.archiveImage &&
      Archive_DecodeBuiltInData(archiveText, std::strlen(archiveText), code.archiveImage, code.archiveSize) ==
          archiveSize &&
      Archive_OpenFromMemory(&shaderArchive, code.archiveImage, code.archiveSize, 0, 1, nullptr,
                             L"ShaderArchive") == 0;
  if (!code.baseBlock || !code.filterBlock || !archiveOpen) {
    // The archive reads from the image, so it goes before the memory does.
    if (archiveOpen) Archive_CloseAndClear(&shaderArchive);
    Memory_Free(code.baseBlock);
    Memory_Free(code.filterBlock);
    Memory_Free(code.archiveImage);
    code.baseBlock = code.filterBlock = code.archiveImage = nullptr;
    return 0;
  }
  code.baseSetUp = 1;
  return 1;
}

// Drops the base code, the filter code and the archive, but not the normal 3D code, which has its
// own flag. Calling it without a setup is harmless and also returns 1.
int Graphics_D3D11_ShaderCode_ReleaseBase() {
  if (!code.baseSetUp) return 1;
  Archive_CloseAndClear(&shaderArchive);
  Memory_Free(code.baseBlock);
  Memory_Free(code.filterBlock);
  Memory_Free(code.archiveImage);
  code.baseBlock = code.filterBlock = code.archiveImage = nullptr;
  code.baseSetUp = 0;
  return 1;
}

// Called on each normal 3D setup, so the flag keeps the unpacking to one time. After a failure the
// flag stays clear and the next call tries again.
int Graphics_D3D11_ShaderCode_SetupNormal3D() {
  if (code.normal3DSetUp) return 1;
  void* unpacked =
      Graphics_D3D11_UnpackShaderPack(Graphics_D3D11_Normal3DPackText, code.normal3D, D3D11Normal3DPackCount);
  if (!unpacked) return 0;
  // The block kept is the one this call returns; the unpacked block is not used after it.
  code.normal3DBlock = Graphics_KeepDistinctShaderEntries(unpacked, code.normal3D, D3D11Normal3DPackCount);
  code.normal3DSetUp = 1;
  return 1;
}

namespace {

// Every base entry must hold a shader: a missing one fails its group like
// a shader that cannot be made.
template <typename Shader>
int CreateShaders(const D3D11ShaderCode* records, Shader** objects, int count,
                  HRESULT (*create)(const void*, SIZE_T, ID3D11ClassLinkage*, Shader**)) {
  for (int i = 0; i < count; ++i) {
    // Objects that already exist are kept, so a repeated call only fills the gaps. Normal3DShader
    // relies on this to make each shader once.
    if (objects[i]) continue;
    if (!records[i].code || create(records[i].code, records[i].size, nullptr, &objects[i]) != S_OK) {
      objects[i] = nullptr;
      // The failed index is returned as -(i + 1), so that index 0 can be told from success: entry
      // 4 gives -5. Objects made before the failure stay, and the caller releases them.
      return -(i + 1);
    }
  }
  return 0;
}

}  // namespace

int Graphics_D3D11_Shader_CreateVertexShaders(const D3D11ShaderCode* records, ID3D11VertexShader** objects,
                                              int count) {
  return CreateShaders(records, objects, count, ID3D11Device_CreateVertexShader);
}

int Graphics_D3D11_Shader_CreatePixelShaders(const D3D11ShaderCode* records, ID3D11PixelShader** objects,
                                             int count) {
  return CreateShaders(records, objects, count, ID3D11Device_CreatePixelShader);
}

int Graphics_D3D11_Shader_ReleaseAll() {
  // Both stages are unbound first, so the state cache does not keep pointers to shaders released
  // below.
  Graphics_D3D11_StateCache_ClearVertexShader(0);
  Graphics_D3D11_StateCache_SetPixelShader(nullptr, 1);
  ReleaseShaders(shaders.baseVertex, D3D11BaseVertexShaderCount, ID3D11VertexShader_Release);
  ReleaseShaders(shaders.noTexture, D3D11NoTexturePixelShaderCount, ID3D11PixelShader_Release);
  ReleaseShaders(shaders.textured, D3D11TexturedPixelShaderCount, ID3D11PixelShader_Release);
  ReleaseShaders(&shaders.mask, 1, ID3D11PixelShader_Release);
  ReleaseShaders(&shaders.reverseMask, 1, ID3D11PixelShader_Release);
  ReleaseShaders(shaders.masks, D3D11MaskPixelShaderCount, ID3D11PixelShader_Release);
  ReleaseShaders(shaders.reverseMasks, D3D11MaskPixelShaderCount, ID3D11PixelShader_Release);
  ReleaseShaders(&shaders.copyVertex, 1, ID3D11VertexShader_Release);
  ReleaseShaders(&shaders.copy8Vertex, 1, ID3D11VertexShader_Release);
  ReleaseShaders(&shaders.copyPixel, 1, ID3D11PixelShader_Release);
  // The normal 3D objects lie in one flat array, group after group. The step adds the size of the
  // group just finished before it moves on, so at is the start of the current group.
  for (int group = 0, at = 0; group < Normal3DShader_GroupCount; at += Graphics_D3D11_Normal3DGroupSizes[group++]) {
    void** objects = shaders.normal3D + at;
    const int count = Graphics_D3D11_Normal3DGroupSizes[group];
    // The array holds untyped pointers; only the group tells whether they are vertex or pixel
    // shaders, and each must go to its own release function.
    if (Graphics_D3D11_Normal3DGroupIsVertex(group))
      ReleaseShaders(reinterpret_cast<ID3D11VertexShader**>(objects), count, ID3D11VertexShader_Release);
    else
      ReleaseShaders(reinterpret_cast<ID3D11PixelShader**>(objects), count, ID3D11PixelShader_Release);
  }
  return 0;
}

namespace {

// How each shader kind is made and released, by the handle's kind number.
struct ShaderKindRoutes {
  HRESULT (*create)(const void* code, SIZE_T size, void** object, int fromLoaderThread);
  void (*release)(void* object);
  const wchar_t* failure;
};

// Wraps the typed create and release functions in lambdas on void pointers, so that three
// unrelated shader types fit in one table. The lambdas capture nothing, which lets them become
// plain function pointers.
template <typename Shader, auto Create, auto Release>
constexpr ShaderKindRoutes RoutesOf(const wchar_t* failure) {
  return {[](const void* code, SIZE_T size, void** object, int fromLoaderThread) {
            Shader* made = nullptr;
            const HRESULT result = Create(code, size, nullptr, &made, fromLoaderThread);
            *object = result == S_OK ? made : nullptr;
            return result;
          },
          [](void* object) { Release(static_cast<Shader*>(object)); }, failure};
}

// The position is the kind number: 0 vertex, 1 pixel, 2 geometry. ReleaseHandleObject tests the
// same numbers, so the order cannot change alone.
const ShaderKindRoutes kShaderKinds[] = {
    RoutesOf<ID3D11VertexShader, ID3D11Device_CreateVertexShader_AsyncSafe, ID3D11VertexShader_Release>(
        L"頂点シェーダーの作成に失敗しました\n"),
    RoutesOf<ID3D11PixelShader, ID3D11Device_CreatePixelShader_AsyncSafe, ID3D11PixelShader_Release>(
        L"ピクセルシェーダーの作成に失敗しました\n"),
    RoutesOf<ID3D11GeometryShader, ID3D11Device_CreateGeometryShader_AsyncSafe, ID3D11GeometryShader_Release>(
        L"ジオメトリシェーダーの作成に失敗しました\n"),
};
constexpr int kShaderKindCount = static_cast<int>(std::size(kShaderKinds));

}  // namespace

// Makes the device object for a shader handle. An object already in the entry is overwritten
// without being released, so the entry must be empty; RecreateHandleObjects checks that before it
// calls.
int Graphics_D3D11_Shader_CreateHandleObject(int handle, int kind, const void* shaderCode, int size, int,
                                             int fromLoaderThread) {
  ShaderHandleEntry* entry = Graphics_Shader_GetEntry(handle, fromLoaderThread);
  if (!entry || !Graphics_D3D11_IsDeviceReady() || size <= 0 || kind < 0 || kind >= kShaderKindCount) return -1;
  const ShaderKindRoutes& routes = kShaderKinds[kind];
  if (routes.create(shaderCode, static_cast<SIZE_T>(size), &entry->backendShader, fromLoaderThread) != S_OK) {
    entry->backendShader = nullptr;
    Log_AddUTF16(routes.failure);
    return -1;
  }
  return 0;
}

// Also serves handles whose object was never made or is already gone: they give 0 and nothing
// happens. The handle and its code stay, so the object can be made again.
int Graphics_D3D11_Shader_ReleaseHandleObject(HandleHeader* header) {
  ShaderHandleEntry* entry = reinterpret_cast<ShaderHandleEntry*>(header);
  if (!entry->backendShader || entry->kind < 0 || entry->kind >= kShaderKindCount) return 0;
  // A bound shader must not outlive its object in the state cache.
  D3D11DeviceStateCache& cache = Graphics_D3D11_StateCache;
  void* object = entry->backendShader;
  // Each kind is compared with its own stage of the cache only, so releasing a shader that is not
  // bound leaves the current binding alone.
  if (entry->kind == 0 && cache.vertexShader == object) Graphics_D3D11_StateCache_ClearVertexShader(0);
  if (entry->kind == 1 && cache.pixelShader == object) Graphics_D3D11_StateCache_SetPixelShader(nullptr, 1);
  if (entry->kind == 2 && cache.geometryShader == object) Graphics_D3D11_StateCache_ClearGeometryShader();
  kShaderKinds[entry->kind].release(object);
  // The null tells RecreateHandleObjects that this entry needs a new object.
  entry->backendShader = nullptr;
  return 0;
}

namespace {

template <typename F>
void ForEachShaderHandle(F f) {
  Graphics_ForEachHandle(HandleType_Shader,
                         [&](HandleHeader* header) { f(reinterpret_cast<ShaderHandleEntry*>(header)); });
}

}  // namespace

void Graphics_D3D11_Shader_ReleaseHandleObjects() {
  ForEachShaderHandle([](ShaderHandleEntry* entry) { Graphics_D3D11_Shader_ReleaseHandleObject(&entry->header); });
}

// The other half of ReleaseHandleObjects: handles that kept their code get a new object under the
// same handle number. Entries that still have an object or hold no code are passed over, and one
// failure does not stop the rest.
void Graphics_D3D11_Shader_RecreateHandleObjects() {
  ForEachShaderHandle([](ShaderHandleEntry* entry) {
    if (!entry->backendShader && entry->code)
      Graphics_D3D11_Shader_CreateHandleObject(entry->header.handle, entry->kind, entry->code, entry->codeSize, 0, 0);
  });
}

int Graphics_D3D11_Shader_CreateBase() {
  // The old objects must go first, because creation skips the places that are still filled.
  Graphics_D3D11_Shader_ReleaseAll();
  Log_AddUTF16(L"シェーダーコード関係の初期化.... ");
  if (!Graphics_D3D11_ShaderCode_SetupBase()) {
    Log_AddUTF16(L"シェーダーコードを展開するメモリ領域の確保に失敗しました\n");
    return -1;
  }
  // One run of records in the base pack and the array that receives its objects. first is a fixed
  // position in code.base, so a change to the order of the pack must be repeated here.
  struct Group {
    bool vertex;
    int first, count;
    void* objects;
    const wchar_t* failure;
  };
  const Group groups[] = {
      {true, 0, D3D11BaseVertexShaderCount, shaders.baseVertex,
       L"標準描画用の複雑な処理を行わない頂点シェーダーオブジェクト No.%d の作成に失敗しました\n"},
      {false, 7, D3D11NoTexturePixelShaderCount, shaders.noTexture,
       L"固定機能パイプライン互換のピクセルシェーダーオブジェクト( テクスチャなし ) No.%d の作成に失敗しました\n"},
      {false, 21, D3D11TexturedPixelShaderCount, shaders.textured,
       L"固定機能パイプライン互換のピクセルシェーダーオブジェクト( テクスチャあり ) No.%d の作成に失敗しました\n"},
      {false, 245, 1, &shaders.mask, L"マスク処理用のピクセルシェーダーオブジェクト No.%d の作成に失敗しました\n"},
      {false, 246, 1, &shaders.reverseMask,
       L"反転効果マスク処理用のピクセルシェーダーオブジェクト No.%d の作成に失敗しました\n"},
      {false, 247, D3D11MaskPixelShaderCount, shaders.masks,
       L"マスク処理用のピクセルシェーダーオブジェクト No.%d の作成に失敗しました\n"},
      {false, 251, D3D11MaskPixelShaderCount, shaders.reverseMasks,
       L"反転効果マスク処理用のピクセルシェーダーオブジェクト No.%d の作成に失敗しました\n"},
      {true, 255, 1, &shaders.copyVertex, L"単純転送用の頂点シェーダーオブジェクト No.%d の作成に失敗しました\n"},
      {true, 256, 1, &shaders.copy8Vertex,
       L"テクスチャ座標8個の単純転送用の頂点シェーダーオブジェクト No.%d の作成に失敗しました\n"},
      {false, 257, 1, &shaders.copyPixel, L"単純転送用のピクセルシェーダーオブジェクト No.%d の作成に失敗しました\n"},
  };
  for (const Group& group : groups) {
    const D3D11ShaderCode* records = code.base + group.first;
    const int result =
        group.vertex
            ? Graphics_D3D11_Shader_CreateVertexShaders(records, static_cast<ID3D11VertexShader**>(group.objects),
                                                        group.count)
            : Graphics_D3D11_Shader_CreatePixelShaders(records, static_cast<ID3D11PixelShader**>(group.objects),
                                                       group.count);
    if (result != 0) {
      // The logged number counts within the group: if the third record from 247 on fails, the
      // result is -3 and the log names No.2.
      Log_FormatUTF16(group.failure, -result - 1);
      // One failure drops the base shaders of all groups, so there is never a partly made set to
      // draw with.
      Graphics_D3D11_Shader_ReleaseAll();
      return -1;
    }
  }
  Log_AddUTF16(L"成功\n");
  return 0;
}

// Reads the kinds of the enabled lights as digits and looks the shader numbers up. With lights of
// type 1 and 3, kinds is 1, 3, 0, 0, 0, 0: the six-light index is 1024 + 768 = 1792, the
// three-light index 16 + 12 = 28. The reduced digits 1, 2, 0 give 9 + 6 = 15.
D3D11LightCombination Graphics_D3D11_LightCombination() {
  const GraphicsLightState& lights = Graphics_LightState;
  int kinds[6] = {}, reduced[3] = {};
  // Missing lights leave the digit 0. The types must stay within 0 to 3, or the indices would
  // leave the tables.
  for (int i = 0; i < 6 && i < lights.enabledCount; ++i)
    if (const GraphicsLight* light = lights.enabled[i]) {
      kinds[i] = light->desc.type;
      // The simplified table tells only type 3 (digit 2) from the other types (digit 1), which is
      // enough for three values per light.
      if (i < 3) reduced[i] = light->desc.type == 3 ? 2 : 1;
    }
  int six = 0;
  for (int kind : kinds) six = six * 4 + kind;
  return {code.sixLight[six], code.threeLight[kinds[0] * 16 + kinds[1] * 4 + kinds[2]],
          code.simplifiedThreeLight[reduced[0] * 9 + reduced[1] * 3 + reduced[2]],
          lights.enabledCount < 6 ? lights.enabledCount : 6};
}

namespace {

// The entry of a normal 3D group, made on first use; null when it cannot be.
template <typename Shader>
Shader* Normal3DShader(int group, int index) {
  // The same position serves the code table and the object array, so both must keep the same group
  // order.
  const int at = Graphics_D3D11_Normal3DGroupStart(group) + index;
  auto** object = reinterpret_cast<Shader**>(&shaders.normal3D[at]);
  int result;
  if constexpr (std::is_same_v<Shader, ID3D11VertexShader>)
    result = Graphics_D3D11_Shader_CreateVertexShaders(&code.normal3D[at], object, 1);
  else
    result = Graphics_D3D11_Shader_CreatePixelShaders(&code.normal3D[at], object, 1);
  // After a failure the place stays null, so the next draw with this combination tries again.
  return result == 0 ? *object : nullptr;
}

// Asks only whether the pack holds code for the entry, not whether its object has been made; some
// combinations may be empty.
bool Normal3DPresent(int group, int index) {
  return code.normal3D[Graphics_D3D11_Normal3DGroupStart(group) + index].code != nullptr;
}

}  // namespace

// Chooses and binds the shaders for a normal 3D draw from the render target, lighting, shadow
// maps, fog, blend mode and alpha test. It returns 1 when both are bound and 0 when the code or a
// shader cannot be made.
int Graphics_D3D11_Shader_Normal3DDraw_Setup() {
  if (!Graphics_D3D11_ShaderCode_SetupNormal3D()) return 0;
  const D3D11DrawSettings& settings = Graphics_D3D11_DrawSettings;
  const D3D11DeviceStateCache& cache = Graphics_D3D11_StateCache;
  const GraphicsDrawState& core = Graphics_DrawState;
  // The texture's alpha matters only if something uses it: an alpha channel, the alpha test or the
  // depth buffer. This comes before the constants below, which read the setting.
  Graphics_D3D11_DrawState_SetIgnoreTextureAlpha(!settings.alphaChannel && !settings.alphaTest &&
                                                 !cache.depth.DepthEnable);
  // Without a texture the shaders read a white texel: the colour and alpha
  // are ignored, whatever view slot 0 still holds. The 2D shaders do not
  // read these constants.
  const bool textured = settings.texture != nullptr;
  // Three factors for the colour and one for the alpha, 1 meaning ignored. No texture gives 1, 1,
  // 1, 1; a texture with only its alpha ignored gives 0, 0, 0, 1.
  const float ignore[4] = {!textured || settings.ignoreTextureColor ? 1.0f : 0.0f,
                           !textured || settings.ignoreTextureColor ? 1.0f : 0.0f,
                           !textured || settings.ignoreTextureColor ? 1.0f : 0.0f,
                           !textured || settings.ignoreTextureAlpha ? 1.0f : 0.0f};
  D3D11ConstantBuffer* psBase = Graphics_D3D11_Constants.psBase;
  // Compared with the CPU image first, so that an unchanged value does not mark the buffer dirty
  // and cause another upload.
  if (std::memcmp(psBase->image + D3D11Offsets::IgnoreTextureColor, ignore, sizeof ignore) != 0)
    Graphics_D3D11_ConstantBuffer_Write(psBase, D3D11Offsets::IgnoreTextureColor, ignore, sizeof ignore);

  const int kind = Graphics_D3D11_BlendModeTable[Graphics_D3D11_DrawSetting_BlendRow(textured, false)].shaderKind;
  // g, x and f select variants: g for the general alpha test, x for shadow maps in use, f for the
  // fog mode. Fog that is off or has a mode outside 0 to 3 counts as mode 0.
  const int g = cache.generalAlphaTest ? 1 : 0;
  const int x = core.shadowMapCount > 0 ? 1 : 0;
  const int f = cache.fogEnable && cache.fogMode >= 0 && cache.fogMode <= 3 ? cache.fogMode : 0;
  int vertexGroup, vertex, pixelGroup, pixel;
  // A shadow map as render target comes before everything else: lighting, fog and blending play no
  // part, and only the alpha test changes the pixel shader.
  if (Graphics_ShadowMap_GetEntry(core.renderTargets[0], 0)) {
    vertexGroup = Normal3DShader_ShadowMapVertex, vertex = 0;
    pixelGroup = Normal3DShader_ShadowMapPixel, pixel = g;
  } else if (cache.lighting) {
    const D3D11LightCombination lights = Graphics_D3D11_LightCombination();
    vertexGroup = Normal3DShader_PerPixelVertex, vertex = MV1_D3D11_ShaderIndex({{x, 2}, {f, 4}});
    pixelGroup = Normal3DShader_PerPixelPixel;
    // Each pair holds a value and the number of values it can take; the pairs must follow the
    // order in which the pack lists its entries.
    pixel = MV1_D3D11_ShaderIndex({{x, 2}, {lights.six, 84}, {kind, 7}, {g, 2}});
    // Per-pixel lighting is used for more than three lights, and only if the pack holds both
    // shaders. Otherwise the per-vertex pair is taken, whose numbers cover the first three lights
    // alone: five lights with an empty entry are drawn with three.
    if (lights.count <= 3 || !Normal3DPresent(vertexGroup, vertex) || !Normal3DPresent(pixelGroup, pixel)) {
      vertexGroup = Normal3DShader_PerVertexVertex;
      // Shadow and fog share one digit here: x 1 with fog mode 2 gives 6 of 8.
      vertex = MV1_D3D11_ShaderIndex({{x * 4 + f, 8}, {lights.three, 20}});
      pixelGroup = Normal3DShader_PerVertexPixel;
      pixel = MV1_D3D11_ShaderIndex({{x, 2}, {lights.simplified, 10}, {kind, 7}, {g, 2}});
    }
  } else {
    // Without lighting the shadow maps have no part in the choice; fog picks the vertex shader,
    // blending and alpha test the pixel shader.
    vertexGroup = Normal3DShader_UnlitVertex, vertex = f;
    pixelGroup = Normal3DShader_UnlitPixel, pixel = MV1_D3D11_ShaderIndex({{kind, 7}, {g, 2}});
  }
  ID3D11VertexShader* vertexShader = Normal3DShader<ID3D11VertexShader>(vertexGroup, vertex);
  if (!vertexShader) {
    Log_AddUTF16(L"Graphics_D3D11_Shader_Normal3DDraw_Setup で頂点シェーダーの作成に失敗しました\n");
    return 0;
  }
  // Both shaders are fetched before either is bound, so a failure leaves the current bindings as
  // they were.
  ID3D11PixelShader* pixelShader = Normal3DShader<ID3D11PixelShader>(pixelGroup, pixel);
  if (!pixelShader) {
    Log_AddUTF16(L"Graphics_D3D11_Shader_Normal3DDraw_Setup でピクセルシェーダーの作成に失敗しました\n");
    return 0;
  }
  // Bound as the library's own 3D shaders (flag 0): the next 2D draw
  // chooses its shaders again.
  Graphics_D3D11_StateCache_SetVertexShader(vertexShader, 0);
  // A geometry shader left from an earlier draw would otherwise take in the output of this vertex
  // shader.
  Graphics_D3D11_StateCache_ClearGeometryShader();
  Graphics_D3D11_StateCache_SetPixelShader(pixelShader, 0);
  return 1;
}

// Only the Greater comparison does not count as general; another function needs the shader variant
// selected by g above.
int Graphics_D3D11_IsGeneralAlphaTest(int enabled, int function) { return enabled && function != D3D11AlphaTest_Greater; }

// ---- Constant buffers

D3D11ConstantBuffer* Graphics_D3D11_ConstantBuffer_Create(int size, int fromLoaderThread) {
  // Direct3D 11 takes constant buffers only in whole 16-byte registers: 80 is accepted, 72
  // refused.
  if (size <= 0 || size % 16 != 0) {
    Log_AddUTF16(L"定数バッファのサイズは１６の倍数である必要があります\n");
    return nullptr;
  }
  LockBufferList();
  // The record and its CPU image are one block, so one free releases both. The zeroed memory
  // leaves the links null, the image cleared and the buffer not dirty.
  auto* record = static_cast<D3D11ConstantBuffer*>(
      Memory_AllocZero(sizeof(D3D11ConstantBuffer) + static_cast<size_t>(size), __FILE__, __LINE__));
  if (!record) {
    CriticalSection_Leave(&bufferList.lock);
    Log_AddUTF16(L"定数バッファ情報を格納するメモリ領域の確保に失敗しました\n");
    return nullptr;
  }
  record->size = size;
  record->image = reinterpret_cast<uint8_t*>(record + 1);
  D3D11_BUFFER_DESC desc{};
  desc.ByteWidth = static_cast<UINT>(size);
  // Default usage fits the upload through UpdateSubresource; such a buffer cannot be mapped for
  // writing.
  desc.Usage = D3D11_USAGE_DEFAULT;
  desc.BindFlags = D3D11_BIND_CONSTANT_BUFFER;
  // Made without initial data: the contents arrive with the first upload after a write. The list
  // lock is still held here, so the failing path must leave it.
  if (ID3D11Device_CreateBuffer_AsyncSafe(&desc, nullptr, &record->buffer, fromLoaderThread) != S_OK) {
    CriticalSection_Leave(&bufferList.lock);
    Log_AddUTF16(L"定数バッファ用の ID3D11Buffer の作成に失敗しました\n");
    Memory_Free(record);
    return nullptr;
  }
  record->next = bufferList.head;
  if (bufferList.head) bufferList.head->previous = record;
  bufferList.head = record;
  ++bufferList.count;
  CriticalSection_Leave(&bufferList.lock);
  return record;
}

// Null is accepted, which lets DeleteShared run over a set that was only partly made.
int Graphics_D3D11_ConstantBuffer_Delete(D3D11ConstantBuffer* buffer) {
  if (!buffer) return 0;
  LockBufferList();
  // The state cache forgets the buffer before its release; a later buffer at the same address
  // could otherwise pass for one already bound.
  Graphics_D3D11_StateCache_ForgetConstantBuffer(buffer->buffer);
  ID3D11Buffer_Release(buffer->buffer);
  if (buffer->previous) buffer->previous->next = buffer->next;
  if (buffer->next) buffer->next->previous = buffer->previous;
  // The first record has no previous one to carry the link, so the head itself moves on.
  if (bufferList.head == buffer) bufferList.head = buffer->next;
  --bufferList.count;
  Memory_Free(buffer);
  CriticalSection_Leave(&bufferList.lock);
  return 0;
}

// Sends the whole image, since Direct3D 11.0 does not update a part of a constant buffer. Several
// writes between two draws therefore cost one upload, and a clean buffer costs none.
void Graphics_D3D11_ConstantBuffer_Upload(D3D11ConstantBuffer* buffer) {
  if (!buffer || !buffer->dirty) return;
  ID3D11DeviceContext_UpdateSubresource(buffer->buffer, 0, nullptr, buffer->image, 0, 0);
  buffer->dirty = 0;
}

// Changes only the CPU image; the device sees it after Upload. A range outside the buffer is
// dropped without a report: in a buffer of 96 bytes, 20 bytes at offset 64 fit, at offset 80 they
// do not. It does not flush the vertex batch, so a caller whose waiting vertices need the old
// value flushes first.
void Graphics_D3D11_ConstantBuffer_Write(D3D11ConstantBuffer* buffer, int offset, const void* data, int size) {
  if (!buffer || offset < 0 || offset + size > buffer->size) return;
  std::memcpy(buffer->image + offset, data, static_cast<size_t>(size));
  buffer->dirty = 1;
}

int Graphics_D3D11_ConstantBuffer_BindPS(int firstSlot, int count, D3D11ConstantBuffer* const* buffers) {
  // A shader stage has 14 constant buffer slots in Direct3D 11: two from slot 12 fit, two from
  // slot 13 do not.
  if (firstSlot < 0 || count < 0 || firstSlot + count > 14) return -1;
  ID3D11Buffer* objects[14] = {};
  // A null record is passed on as a null buffer, so a range may contain empty slots.
  for (int i = 0; i < count; ++i) objects[i] = buffers[i] ? buffers[i]->buffer : nullptr;
  return Graphics_D3D11_StateCache_SetPSConstantBuffers(firstSlot, count, objects);
}

namespace {

// A pointer to member names the field, so that creating and deleting run over the same table and a
// new shared buffer needs only one more row.
struct SharedBuffer {
  D3D11ConstantBuffer* D3D11SharedConstantBuffers::*member;
  int size;
};
// Sizes in bytes, each a multiple of 16 as Create demands. psShadow's 96 are three slots of 32
// bytes, as UpdateShadowMapParams writes them.
constexpr SharedBuffer kSharedBuffers[] = {
    {&D3D11SharedConstantBuffers::common, 768},        {&D3D11SharedConstantBuffers::vsBase, 256},
    {&D3D11SharedConstantBuffers::vsOtherMatrix, 288}, {&D3D11SharedConstantBuffers::vsLocalMatrix, 2592},
    {&D3D11SharedConstantBuffers::psBase, 80},         {&D3D11SharedConstantBuffers::psShadow, 96},
    {&D3D11SharedConstantBuffers::psFilter, 1280},
};

}  // namespace

int Graphics_D3D11_ConstantBuffer_CreateShared() {
  Log_AddUTF16(L"各種シェーダー用定数バッファの作成.... ");
  for (const SharedBuffer& shared : kSharedBuffers) {
    D3D11ConstantBuffer*& buffer = Graphics_D3D11_Constants.*shared.member;
    // Buffers that already exist are kept, so a second call makes only what is missing. A failure
    // deletes the whole set, the kept ones included.
    if (!buffer) buffer = Graphics_D3D11_ConstantBuffer_Create(shared.size, 0);
    if (!buffer) {
      Log_AddUTF16(L"失敗\n");
      Graphics_D3D11_ConstantBuffer_DeleteShared();
      return -1;
    }
  }
  Log_AddUTF16(L"成功\n");
  return 0;
}

int Graphics_D3D11_ConstantBuffer_DeleteShared() {
  for (const SharedBuffer& shared : kSharedBuffers) {
    // A reference to the field itself, so that the null below is stored in the shared struct.
    D3D11ConstantBuffer*& buffer = Graphics_D3D11_Constants.*shared.member;
    Graphics_D3D11_ConstantBuffer_Delete(buffer);
    buffer = nullptr;
  }
  return 0;
}

// ---- Input layouts

int Graphics_D3D11_InputLayout_Elements(int layout, int bgraColor, D3D11_INPUT_ELEMENT_DESC* elements) {
  // Fills the caller's array, which needs room for up to nine elements, and returns how many were
  // written; an unknown layout number gives 0.
  constexpr DXGI_FORMAT f4 = DXGI_FORMAT_R32G32B32A32_FLOAT, f3 = DXGI_FORMAT_R32G32B32_FLOAT,
                        f2 = DXGI_FORMAT_R32G32_FLOAT;
  // The byte order of vertex colours depends on the device, so the tables hold DXGI_FORMAT_UNKNOWN
  // where a colour stands and the loop at the end puts this format in.
  const DXGI_FORMAT colour = bgraColor ? DXGI_FORMAT_B8G8R8A8_UNORM : DXGI_FORMAT_R8G8B8A8_UNORM;
  struct Element {
    const char* semantic;
    UINT index;
    DXGI_FORMAT format;
    UINT offset;
  };
  // Each offset is the end of the element before it: a position of four floats takes 16 bytes, so
  // the colour starts at 16. A changed table needs its entry in Graphics_D3D11_VertexStrides
  // changed too.
  static const Element kNoTex2D[] = {{"POSITION", 0, f4, 0}, {"COLOR", 0, DXGI_FORMAT_UNKNOWN, 16}};
  static const Element kVertex2D[] = {
      {"POSITION", 0, f4, 0}, {"COLOR", 0, DXGI_FORMAT_UNKNOWN, 16}, {"TEXCOORD", 0, f2, 20}};
  static const Element kBlendTex2D[] = {{"POSITION", 0, f4, 0},
                                        {"COLOR", 0, DXGI_FORMAT_UNKNOWN, 16},
                                        {"COLOR", 1, DXGI_FORMAT_UNKNOWN, 20},
                                        {"TEXCOORD", 0, f2, 24},
                                        {"TEXCOORD", 1, f2, 32}};
  static const Element kNoTex3D[] = {{"POSITION", 0, f3, 0}, {"COLOR", 0, DXGI_FORMAT_UNKNOWN, 12}};
  static const Element kVertex3DSimple[] = {
      {"POSITION", 0, f3, 0}, {"COLOR", 0, DXGI_FORMAT_UNKNOWN, 12}, {"TEXCOORD", 0, f2, 16}};
  static const Element kVertex3D[] = {{"POSITION", 0, f3, 0},
                                      {"NORMAL", 0, f3, 12},
                                      {"COLOR", 0, DXGI_FORMAT_UNKNOWN, 24},
                                      {"COLOR", 1, DXGI_FORMAT_UNKNOWN, 28},
                                      {"TEXCOORD", 0, f2, 32},
                                      {"TEXCOORD", 1, f2, 40}};
  // The second position has four floats, so it runs from 12 to 28; normal, tangent and binormal
  // follow at 12 bytes each, which brings the colour to 64.
  static const Element kVertex3DShader[] = {{"POSITION", 0, f3, 0},  {"POSITION", 1, f4, 12},
                                            {"NORMAL", 0, f3, 28},   {"TANGENT", 0, f3, 40},
                                            {"BINORMAL", 0, f3, 52}, {"COLOR", 0, DXGI_FORMAT_UNKNOWN, 64},
                                            {"COLOR", 1, DXGI_FORMAT_UNKNOWN, 68}, {"TEXCOORD", 0, f2, 72},
                                            {"TEXCOORD", 1, f2, 80}};
  // Positions of the copy layouts have only two floats. This vertex takes 24 bytes, the one with
  // eight coordinates 72.
  static const Element kCopy[] = {{"POSITION", 0, f2, 0}, {"TEXCOORD", 0, f2, 8}, {"TEXCOORD", 1, f2, 16}};
  static const Element kCopy8[] = {{"POSITION", 0, f2, 0},  {"TEXCOORD", 0, f2, 8},  {"TEXCOORD", 1, f2, 16},
                                   {"TEXCOORD", 2, f2, 24}, {"TEXCOORD", 3, f2, 32}, {"TEXCOORD", 4, f2, 40},
                                   {"TEXCOORD", 5, f2, 48}, {"TEXCOORD", 6, f2, 56}, {"TEXCOORD", 7, f2, 64}};
  struct List {
    const Element* elements;
    int count;
  };
  // The order gives the layout number, and the counts must match the tables above, because the
  // loop trusts them.
  static const List kLists[] = {{kNoTex2D, 2},  {kVertex2D, 3},       {kBlendTex2D, 5},
                                {kNoTex3D, 2},  {kVertex3DSimple, 3}, {kVertex3D, 6},
                                {kVertex3DShader, 9}, {kCopy, 3},     {kCopy8, 9}};
  if (layout < 0 || layout >= static_cast<int>(std::size(kLists))) return 0;
  const List& list = kLists[layout];
  for (int i = 0; i < list.count; ++i) {
    const Element& e = list.elements[i];
    elements[i] = {e.semantic, e.index, e.format == DXGI_FORMAT_UNKNOWN ? colour : e.format, 0, e.offset,
                   D3D11_INPUT_PER_VERTEX_DATA, 0};
  }
  return list.count;
}

int Graphics_D3D11_InputLayout_ReleaseBase() {
  for (ID3D11InputLayout*& layout : Graphics_D3D11_InputLayouts) ReleaseCom(layout, ID3D11InputLayout_Release);
  return 0;
}

int Graphics_D3D11_InputLayout_CreateBase() {
  // The old layouts are released first, since the loop below overwrites the pointers.
  Graphics_D3D11_InputLayout_ReleaseBase();
  Log_AddUTF16(L"各種 ID3D11InputLayout の作成.... ");
  for (int layout = 0; layout < 9; ++layout) {
    D3D11_INPUT_ELEMENT_DESC elements[9];
    const int count = Graphics_D3D11_InputLayout_Elements(layout, Graphics_D3D11_Caps.bgraVertexColor, elements);
    // Direct3D checks a layout against the input signature of a vertex shader, so each needs the
    // code it will run with: base records 0 to 6, then 255 and 256, the two copy shaders of
    // CreateBase. Without the base code set up, the null code fails the first layout.
    const D3D11ShaderCode& signature = layout < D3D11BaseVertexShaderCount ? code.base[layout]
                                       : layout == D3D11CopyLayout           ? code.base[255]
                                                                             : code.base[256];
    if (!signature.code || ID3D11Device_CreateInputLayout(elements, static_cast<UINT>(count), signature.code,
                                                          signature.size, &Graphics_D3D11_InputLayouts[layout]) !=
                               S_OK) {
      Graphics_D3D11_InputLayouts[layout] = nullptr;
      Log_AddUTF16(layout < D3D11BaseVertexShaderCount ? L"標準描画用の ID3D11InputLayout の作成に失敗\n"
                   : layout == D3D11CopyLayout         ? L"単純転送用の ID3D11InputLayout の作成に失敗\n"
                                                       : L"テクスチャ座標8個の単純転送用の ID3D11InputLayout の作成に失敗\n");
      // The layouts made before the failure stay until ReleaseBase or the next CreateBase removes
      // them.
      return -1;
    }
  }
  Log_AddUTF16(L"成功\n");
  return 0;
}
