/*
 * Turns the shared draw state and a per-draw flag word into cached device state, and gathers 2D
 * vertices in static arrays so that many small draws go out as one. A draw first prepares the
 * state, since that step may switch the batch kind and with it the array and stride, then reserves
 * room, writes its vertices and commits them. The setters draw what is waiting before they store a
 * new value, because those vertices were made for the old one. They leave change marks, which the
 * next preparation reads to decide what the blend set-up must redo.
 */
#include "Direct3D9/GraphicsD3D9Batch.h"

#include <algorithm>
#include <cstring>

#include "Core/ASyncLoad.h"
#include "Graphics/Camera.h"
#include "Graphics/GraphicsDrawState.h"
#include "Graphics/GraphicsLight.h"
#include "Graphics/GraphicsScreen.h"
#include "Model/Model.h"
#include "Direct3D9/GraphicsD3D9Blend.h"
#include "Direct3D9/GraphicsD3D9Device.h"
#include "Direct3D9/GraphicsD3D9Shader.h"
#include "Direct3D9/GraphicsD3D9StateCache.h"
#include "Direct3D9/GraphicsD3D9Wrappers.h"
#include "Windows/LibraryWin.h"

D3D9DrawSettings Graphics_D3D9_DrawSettings;
D3D9VertexBatch Graphics_D3D9_Batch;

namespace {

D3D9VertexBatch& batch = Graphics_D3D9_Batch;
D3D9DrawSettings& settings = Graphics_D3D9_DrawSettings;
D3D9DeviceStateCache& cache = Graphics_D3D9_StateCache;

bool HasDevice() { return Graphics_D3D9_Objects.device != nullptr; }

// The arrays each stay just under 64 KiB: 3225 * 20 = 64500 bytes, 2340 * 28 = 65520 and 1638 * 40
// = 65520.
D3D9PlainVertex g_plain[D3D9BatchCapacity[0]];
D3D9TexturedVertex g_textured[D3D9BatchCapacity[1]];
D3D9BlendVertex g_blend[D3D9BatchCapacity[2]];

// Byte pointers, so that one write pointer and a stride per kind can step through three different
// vertex layouts.
uint8_t* const kArrays[3] = {reinterpret_cast<uint8_t*>(g_plain), reinterpret_cast<uint8_t*>(g_textured),
                             reinterpret_cast<uint8_t*>(g_blend)};
// The vertex kind (Graphics_D3D9_SetVertexInput) of each batch kind.
constexpr int kVertexKind[3] = {1, 2, 3};
// Indexed by vertex kind and tied to the strides in Graphics_D3D9_DrawUserPrimitive. Kind 2 is
// 0x144: transformed position, diffuse colour and one texture coordinate pair, 16 + 4 + 8 = 28
// bytes.
constexpr DWORD kKindFVF[10] = {0x144, 0x44, 0x144, 0x2C4, 0x2C4, 0x42, 0x142, 0x2D2, 0x2D2, 0x844};

// Draws what is batched, unless the program is ending or a wipe hides it.
void DrawBatched() {
  // The count is left alone on every path, so the caller has to empty the batch afterwards, even
  // when nothing was drawn.
  if (batch.count == 0) return;
  if (System_GetEndRequest()) return;
  if (!Graphics_D3D9_Objects.inScene) Graphics_D3D9_BeginScene();
  if (batch.skipDraw) return;
  const int kind = batch.kind;
  Graphics_D3D9_SetVertexInput(kVertexKind[kind]);
  IDirect3DDevice9_DrawPrimitiveUP(batch.primitive,
                                   static_cast<UINT>(Graphics_D3D9_PrimitiveCount(batch.primitive, batch.count)),
                                   kArrays[kind], static_cast<UINT>(D3D9BatchStride[kind]));
  ++Graphics_Present.drawCalls;
}

// A setter's change: the batch belongs to the old settings.
void FlushUnlessForced() {
  // Force makes the setters store values that have not changed; nothing is drawn for such a
  // repeat.
  if (cache.force) return;
  Graphics_D3D9_FlushVertexBatch(0);
  // Model meshes that still wait for their draw depend on the same settings, so they go out before
  // the change too.
  MV1_FlushPendingMeshDraw();
}

// An equal value costs nothing and keeps the batch growing. A new one is stored after the flush
// and reaches the device later: blendChanged makes the blend set-up derive its state again, and
// stateChanged makes Graphics_D3D9_PrepareDrawIfNeeded prepare.
template <typename T>
int SetSetting(T& field, T value) {
  if (!HasDevice()) return -1;
  if (field == value && !cache.force) return 0;
  FlushUnlessForced();
  field = value;
  settings.blendChanged = 1;
  cache.stateChanged = 1;
  return 0;
}

}  // namespace

// The write pointer is worked out again from the count with the new stride: 3 counted vertices put
// it at byte 60 in the plain array and at byte 84 in the textured one. Vertices already written
// are not converted.
void Graphics_D3D9_Batch_SetKind(int kind) {
  batch.kind = std::clamp(kind, 0, 2);
  batch.write = kArrays[batch.kind] + batch.count * D3D9BatchStride[batch.kind];
}

// These values survive later draws because emptying a batch rewinds the pointer and clears
// nothing, so code that fills vertices can leave the constant fields out.
void Graphics_D3D9_Batch_FillConstants() {
  for (D3D9PlainVertex& v : g_plain) v.z = 0.0f, v.rhw = 1.0f;
  for (D3D9TexturedVertex& v : g_textured) v.z = 0.0f, v.rhw = 1.0f;
  for (D3D9BlendVertex& v : g_blend) v.z = 0.0f, v.rhw = 1.0f, v.color2 = 0xFFFFFFFFu;
}

// The batch starts empty: a point left in it would be drawn at (0, 0) with
// whatever blend the first flush meets.
void Graphics_D3D9_Batch_Reset() {
  batch.count = 0;
  batch.is3D = 0;
  batch.primitive = D3DPT_TRIANGLELIST;
  batch.write = kArrays[batch.kind];
}

// Pending meshes are drawn first, so that they stay behind the 2D vertices added after them. The
// pointer is valid for the current kind until the next flush or kind change, and n must be below
// that kind's capacity.
uint8_t* Graphics_D3D9_Batch_Reserve(int n, D3DPRIMITIVETYPE primitive) {
  MV1_FlushPendingMeshDraw();
  // The comparison is strict, so a batch that keeps growing never fills its array: with 3222 plain
  // vertices waiting, a request for 3 more gives 3225 and draws first.
  if (batch.is3D == 0 && batch.primitive == primitive && batch.count + n < D3D9BatchCapacity[batch.kind])
    return batch.write;
  DrawBatched();
  batch.count = 0;
  batch.is3D = 0;
  batch.primitive = primitive;
  batch.write = kArrays[batch.kind];
  return batch.write;
}

// Must follow the reserve with no kind change between, because the stride is taken from the
// current kind. Six textured vertices move the pointer by 168 bytes.
void Graphics_D3D9_Batch_Commit(int n) {
  batch.count += n;
  batch.write += n * D3D9BatchStride[batch.kind];
}

int Graphics_D3D9_FlushVertexBatch(int fromLoaderThread) {
  if (fromLoaderThread) {
    // The device work is handed over as a request whose entry function calls back here with the
    // flag at 0, so the second call takes the direct path below.
    MainThreadRequest request{};
    request.function = &Graphics_D3D9_FlushVertexBatch_MainThreadEntry;
    return ASyncLoad_RequestMainThreadCall(&request);
  }
  if (!HasDevice()) return -1;
  // The vertices are dropped after this even if the program is ending or a wipe hides them. The
  // primitive type stays, so the next reserve of the same type can go on without a draw.
  DrawBatched();
  batch.count = 0;
  batch.write = kArrays[batch.kind];
  return 0;
}

int Graphics_D3D9_FlushVertexBatch_MainThreadEntry(MainThreadRequest*) { return Graphics_D3D9_FlushVertexBatch(0); }

void Graphics_D3D9_BeginScene() {
  // Safe to repeat: with a scene open, or before the device exists, nothing happens.
  if (!Graphics_D3D9_Objects.direct3D || !HasDevice() || Graphics_D3D9_Objects.inScene) return;
  IDirect3DDevice9_BeginScene();
  Graphics_D3D9_Objects.inScene = 1;
  // A cleared flag word differs from any nonzero one, so the next draw that passes flags goes
  // through a full preparation.
  settings.lastDrawFlags = 0;
}

// The batch is not drawn here. Vertices still waiting would open a new scene at their flush, so
// flush first if they belong to this one.
int Graphics_D3D9_EndScene() {
  if (!Graphics_D3D9_Objects.direct3D || !Graphics_D3D9_Objects.inScene) return 0;
  // Cleared before the call, so a scene whose end fails still counts as closed and a later draw
  // can begin another.
  Graphics_D3D9_Objects.inScene = 0;
  return IDirect3DDevice9_EndScene() == D3D_OK ? 0 : -1;
}

// Incomplete primitives are cut off: 7 vertices make 2 list triangles, and 4 make 2 strip
// triangles. Strips and fans with too few vertices give zero or less, which
// Graphics_D3D9_DrawUserPrimitive tests for.
int Graphics_D3D9_PrimitiveCount(D3DPRIMITIVETYPE primitive, int count) {
  switch (primitive) {
    case D3DPT_POINTLIST: return count;
    case D3DPT_LINELIST: return count / 2;
    case D3DPT_LINESTRIP: return count - 1;
    case D3DPT_TRIANGLELIST: return count / 3;
    case D3DPT_TRIANGLESTRIP:
    case D3DPT_TRIANGLEFAN: return count - 2;
    default: return 0;
  }
}

void Graphics_D3D9_SetVertexInput(int kind) {
  if (kind < 0 || kind >= 10) return;
  // The FVF code describes fixed-function input, so a vertex shader left from an earlier draw is
  // unbound first.
  if (cache.vertexShader) Graphics_D3D9_StateCache_ResetVertexShader(0);
  Graphics_D3D9_StateCache_SetFVF(kKindFVF[kind]);
}

void Graphics_D3D9_PrepareDraw(int flags) {
  if (!HasDevice()) return;
  using namespace D3D9DrawFlag;
  GraphicsDrawState& core = Graphics_DrawState;
  // Cleared before the work, so that a change made further down stays marked; the blend set-up,
  // for one, sets cache.stateChanged again, and the next check then prepares once more.
  cache.stateChanged = 0;
  core.stateChanged = 0;
  const bool shaderUse = Graphics_D3D9_Shaders.usable != 0;
  if (!(flags & KeepShaders)) {
    Graphics_D3D9_StateCache_ResetVertexShader(1);
    Graphics_D3D9_StateCache_ResetPixelShader(1);
  }
  // In Direct3D 9 a DrawPrimitiveUP leaves stream 0 unbound, so a remembered buffer could differ
  // from what the device holds.
  cache.vertexBuffer = nullptr;
  cache.indexBuffer = nullptr;

  const int lighting = (flags & Lighting) && !core.lightingOff;
  if (lighting) {
    // Changed lights need the full refresh; otherwise the switch alone is enough.
    if (core.lightsChanged) Graphics_Light_RefreshEnabled();
    else if (!cache.lighting) Graphics_D3D9_StateCache_SetLighting(1);
    if (cache.diffuseFromVertex != 1) Graphics_D3D9_StateCache_SetDiffuseFromVertex(1);
    if (cache.specularFromVertex != 1) Graphics_D3D9_StateCache_SetSpecularFromVertex(1);
  } else if (cache.lighting) {
    Graphics_D3D9_StateCache_SetLighting(0);
  }
  const int specular = (flags & Specular) ? 1 : 0;
  if (specular != cache.specularEnable) Graphics_D3D9_StateCache_SetSpecularEnable(specular);

  const bool z3D = flags & Z3D;
  // 2D and 3D draws keep separate depth settings, and the Z3D bit picks the set.
  const int zEnable = z3D ? core.zEnable3D : core.zEnable2D;
  if (zEnable) {
    const int zWrite = z3D ? core.zWrite3D : core.zWrite2D;
    const int zFunc = z3D ? core.zCompare3D : core.zCompare2D;
    const int bias = z3D ? core.depthBias3D : core.depthBias2D;
    if (!cache.zEnable) Graphics_D3D9_StateCache_SetZEnable(1);
    if (cache.zWriteEnable != zWrite) Graphics_D3D9_StateCache_SetZWriteEnable(zWrite);
    // 1 to 8 is the range from D3DCMP_NEVER to D3DCMP_ALWAYS; another value leaves the device's
    // function as it is.
    if (zFunc >= 1 && zFunc <= 8 && cache.zFunc != zFunc) Graphics_D3D9_StateCache_SetZFunc(zFunc);
    if (cache.depthBias != bias) Graphics_D3D9_StateCache_SetDepthBias(bias);
  } else {
    if (cache.zEnable) Graphics_D3D9_StateCache_SetZEnable(0);
    if (!z3D && cache.zWriteEnable) Graphics_D3D9_StateCache_SetZWriteEnable(0);
  }
  if ((core.fillMode == D3DFILL_WIREFRAME || core.fillMode == D3DFILL_SOLID) && core.fillMode != cache.fillMode)
    Graphics_D3D9_StateCache_SetFillMode(core.fillMode);
  const int fog = (flags & Fog) ? core.fogEnable : 0;
  if (fog != cache.fogEnable) Graphics_D3D9_StateCache_SetFogEnable(fog);

  if (!(flags & KeepBlend)) {
    // Decides between cutting transparent texels with the alpha test and blending them. With blend
    // mode 0, draw mode 0 and a transparent-colour texture, test is 1 and alpha 0. With blend mode
    // 1 the same texture gives test 0 and alpha 1. Draw mode 1 also blends unless the position is
    // whole, because filtering produces in-between alpha at the edges that a test would cut hard.
    int test = 0, alpha = 0;
    if ((flags & (Texture | Transparent)) == (Texture | Transparent) &&
        (flags & (TextureAlpha | TextureTransparentColor))) {
      if ((core.blendMode != 0 && core.blendMode != 8) || (core.drawMode == 1 && !(flags & IntegerPosition))) {
        alpha = 1;
      } else {
        test = (flags & TextureTransparentColor) ? 1 : 0;
        alpha = (flags & TextureAlpha) ? 1 : 0;
      }
    }
    // A brightness other than full white brings the vertex colour into the stages even without the
    // flag, and a blend mode other than 0 does the same for vertex alpha.
    const int diffuseColor = (flags & DiffuseColor) || (core.brightness & 0xFFFFFF) != 0xFFFFFF ? 1 : 0;
    const int diffuseAlpha = (flags & DiffuseAlpha) || core.blendMode != 0 ? 1 : 0;
    if (settings.useDiffuseColor != diffuseColor) Graphics_D3D9_DrawInput_SetUseDiffuseColor(diffuseColor);
    if (settings.useDiffuseAlpha != diffuseAlpha) Graphics_D3D9_DrawInput_SetUseDiffuseAlpha(diffuseAlpha);
    // The core keeps no ignore-texture-colour, keep-destination-alpha or
    // custom-blend settings: they stay off.
    static constexpr int kNoCustom[6] = {};
    if (settings.blendMode != core.blendMode || settings.customEnable || settings.transparencyTest != test ||
        settings.textureAlpha != alpha)
      Graphics_D3D9_DrawInput_SetBlendMode(core.blendMode, 0, kNoCustom, test, alpha);
    if (settings.userAlphaTestFunction != core.alphaTestMode || settings.userAlphaTestReference != core.alphaTestRef)
      Graphics_D3D9_DrawInput_SetAlphaTest(core.alphaTestMode, core.alphaTestRef);
    // A 3D draw with specular is the one case that rules out the library's pixel shaders.
    const int allowShader = (flags & Z3D) && specular ? 0 : 1;
    const bool shaderMismatch = shaderUse && ((cache.pixelShaderLibrary && !allowShader) ||
                                              (!cache.pixelShader && allowShader));
    if (settings.blendChanged || settings.textureChanged || shaderMismatch)
      Graphics_D3D9_StateCache_ApplyBlend(nullptr, 0, 1, allowShader);
  } else if (shaderUse && !cache.pixelShader) {
    Graphics_D3D9_StateCache_ApplyBlend(nullptr, 0, 1, 1);
  }

  const int shade = (flags & Gouraud) ? D3DSHADE_GOURAUD : D3DSHADE_FLAT;
  if (cache.shadeMode != shade) Graphics_D3D9_StateCache_SetShadeMode(shade);
  if (core.drawMode >= 0 && core.drawMode <= 2 && core.drawMode != cache.drawMode)
    Graphics_D3D9_StateCache_SetDrawMode(core.drawMode);
  if (core.maxAnisotropy != cache.maxAnisotropy) Graphics_D3D9_StateCache_SetMaxAnisotropy(core.maxAnisotropy, -1);

  if (flags & Culling) {
    if (core.cullMode != cache.cullMode) Graphics_D3D9_StateCache_SetCullMode(core.cullMode);
  } else if (cache.cullMode != 0) {
    Graphics_D3D9_StateCache_SetCullMode(0);
  }

  if (flags & TextureAddressing) {
    for (int s = 0; s < 8; ++s) {
      if (cache.samplers[s].addressU != core.textureAddressU[s])
        Graphics_D3D9_StateCache_SetTextureAddressU(core.textureAddressU[s], s);
      if (cache.samplers[s].addressV != core.textureAddressV[s])
        Graphics_D3D9_StateCache_SetTextureAddressV(core.textureAddressV[s], s);
    }
  } else {
    // Clamping keeps a filtered edge from picking up texels of the opposite border. W keeps its
    // value, and stages 4 to 7 are not touched.
    for (int s = 0; s < 4; ++s) {
      if (cache.samplers[s].addressU != D3DTADDRESS_CLAMP || cache.samplers[s].addressV != D3DTADDRESS_CLAMP)
        Graphics_D3D9_StateCache_SetTextureAddressUVW(D3DTADDRESS_CLAMP, D3DTADDRESS_CLAMP,
                                                      cache.samplers[s].addressW, s);
    }
  }
  // Stored last, because a flush inside the setters above may open a scene, which clears the word.
  settings.lastDrawFlags = flags;
}

void Graphics_D3D9_PrepareDrawIfNeeded(int flags) {
  if (Graphics_DrawState.stateChanged || cache.stateChanged || settings.lastDrawFlags != flags)
    Graphics_D3D9_PrepareDraw(flags);
}

int Graphics_D3D9_PrepareDrawToShader() {
  if (!HasDevice()) return -1;
  using namespace D3D9DrawFlag;
  const GraphicsDrawState& core = Graphics_DrawState;
  // The setter draws the batch and marks the texture as changed, so the next ordinary draw does
  // not rely on a stage the filter took over.
  if (settings.texture) Graphics_D3D9_DrawInput_SetTexture(nullptr);
  Graphics_D3D9_PrepareDrawIfNeeded(KeepBlend | Specular | TextureAddressing | KeepShaders | Culling);
  Graphics_D3D9_ShaderConstBank_SetLayerMask(&Graphics_D3D9_ConstBanks, 3);
  // The preparation above skips the blend settings, so the alpha test and
  // the blend mode are taken from the draw state here: the ones of the last
  // ordinary draw would drop or blend what the shader writes.
  const bool test = core.alphaTestMode >= D3DCMP_NEVER && core.alphaTestMode <= D3DCMP_ALWAYS;
  // The test is on in both cases. Without a valid function it becomes "greater than 0", which
  // drops pixels of alpha 0.
  D3D9BlendDesc desc = Graphics_D3D9_UnblendedDesc(1, test ? core.alphaTestRef : 0,
                                                   test ? core.alphaTestMode : D3DCMP_GREATER, 0);
  const D3D9BlendModeRow& row =
      Graphics_D3D9_BlendModeTable[std::clamp(static_cast<int>(core.blendMode), 0, D3D9BlendModeCount - 1)];
  desc.alphaBlendEnable = row.alphaBlendEnable;
  desc.separateAlphaEnable = row.separateAlphaEnable;
  desc.srcBlend = row.srcBlend, desc.destBlend = row.destBlend, desc.blendOp = row.blendOp;
  desc.srcBlendAlpha = row.srcBlendAlpha, desc.destBlendAlpha = row.destBlendAlpha;
  desc.blendOpAlpha = row.blendOpAlpha;
  // The count reaches up to the highest slot in use: textures in slots 0 and 2 give 3 stages, and
  // slot 1 goes along empty.
  for (int s = 0; s < D3D9StageCount; ++s)
    if (core.userTextures[s]) desc.stageCount = s + 1;
  // The handles travel in the pointer field and are resolved when the description is applied. The
  // coordinate index is the one stage value given; -1 leaves the others.
  for (int s = 0; s < desc.stageCount; ++s)
    desc.stages[s] = {reinterpret_cast<void*>(static_cast<intptr_t>(core.userTextures[s])),
                      {s, -1, -1, -1, -1, -1, -1, -1}};
  Graphics_D3D9_StateCache_SetBlendDesc(desc, 1);
  Graphics_D3D9_StateCache_ResetTexCoordIndex();
  // The filter vertices come already transformed: the first fixed
  // declaration and the user's vertex shader, if any.
  if (core.userVertexShader > 0) Graphics_D3D9_StateCache_SetVertexShaderHandle(core.userVertexShader);
  else Graphics_D3D9_StateCache_ResetVertexShader(0);
  Graphics_D3D9_StateCache_SetVertexDeclarationObject(Graphics_D3D9_VertexDecls.fixed[0]);
  // Bound last, because applying the description above resets the pixel shader.
  if (core.userPixelShader <= 0) return Graphics_D3D9_StateCache_ResetPixelShader(0) == 0 ? 0 : -1;
  return Graphics_D3D9_StateCache_SetPixelShaderHandle(core.userPixelShader);
}

int Graphics_D3D9_DrawInput_SetTexture(IDirect3DBaseTexture9* texture) {
  if (!HasDevice()) return -1;
  if (settings.texture == texture && !cache.force) return 0;
  FlushUnlessForced();
  // Going between no texture and some texture changes the vertex layout and the stages, so the
  // blend state must be derived again. Swapping one texture for another needs textureChanged
  // alone, which takes the short path in the blend set-up.
  if ((settings.texture == nullptr) != (texture == nullptr)) settings.blendChanged = 1;
  settings.texture = texture;
  settings.textureChanged = 1;
  cache.stateChanged = 1;
  return 0;
}

int Graphics_D3D9_DrawInput_SetBlendTexture(IDirect3DBaseTexture9* texture, int width, int height) {
  if (!HasDevice()) return -1;
  if (settings.blendTexture == texture && !cache.force) return 0;
  FlushUnlessForced();
  if ((settings.blendTexture == nullptr) != (texture == nullptr)) settings.blendChanged = 1;
  settings.blendTexture = texture;
  settings.blendTextureSize[0] = static_cast<float>(width);
  settings.blendTextureSize[1] = static_cast<float>(height);
  // An empty size gives 0 instead of a division by zero; a width of 256 gives 0.00390625.
  settings.blendTextureInverseSize[0] = width > 0 ? 1.0f / static_cast<float>(width) : 0.0f;
  settings.blendTextureInverseSize[1] = height > 0 ? 1.0f / static_cast<float>(height) : 0.0f;
  settings.textureChanged = 1;
  cache.stateChanged = 1;
  return 0;
}

int Graphics_D3D9_DrawInput_SetBlendTextureParam(int kind, const int* parameters) {
  if (!HasDevice()) return -1;
  // Values that the given kind does not own keep their old setting: kind 0 with {128} changes the
  // factor and leaves border and range. A null pointer keeps all three.
  const int factor = kind == 0 && parameters ? parameters[0] : settings.crossFadeFactor;
  const int border = kind == 1 && parameters ? parameters[0] : settings.borderParam;
  const int range = kind == 1 && parameters ? parameters[1] : settings.borderRange;
  if (settings.blendTextureKind == kind && settings.crossFadeFactor == factor && settings.borderParam == border &&
      settings.borderRange == range && !cache.force)
    return 0;
  FlushUnlessForced();
  settings.blendTextureKind = kind;
  settings.crossFadeFactor = factor;
  settings.borderParam = border;
  settings.borderRange = range;
  settings.blendChanged = 1;
  cache.stateChanged = 1;
  return 0;
}

int Graphics_D3D9_DrawInput_SetBlendMode(int mode, int customEnable, const int custom[6], int transparencyTest,
                                         int textureAlpha) {
  if (!HasDevice()) return -1;
  // custom is read here even when customEnable is 0, so it must point to six values.
  if (settings.blendMode == mode && settings.customEnable == customEnable &&
      std::equal(custom, custom + 6, settings.custom) && settings.transparencyTest == transparencyTest &&
      settings.textureAlpha == textureAlpha && !cache.force)
    return 0;
  FlushUnlessForced();
  settings.blendMode = mode;
  settings.customEnable = customEnable;
  std::copy(custom, custom + 6, settings.custom);
  settings.transparencyTest = transparencyTest;
  settings.textureAlpha = textureAlpha;
  settings.blendChanged = 1;
  cache.stateChanged = 1;
  return 0;
}

int Graphics_D3D9_DrawInput_SetAlphaTest(int function, int reference) {
  if (!HasDevice()) return -1;
  if (settings.userAlphaTestFunction == function && settings.userAlphaTestReference == reference && !cache.force)
    return 0;
  FlushUnlessForced();
  settings.userAlphaTestFunction = function;
  settings.userAlphaTestReference = reference;
  settings.blendChanged = 1;
  cache.stateChanged = 1;
  return 0;
}

int Graphics_D3D9_DrawInput_SetUseDiffuseColor(int flag) { return SetSetting(settings.useDiffuseColor, flag); }
int Graphics_D3D9_DrawInput_SetUseDiffuseAlpha(int flag) { return SetSetting(settings.useDiffuseAlpha, flag); }
int Graphics_D3D9_DrawInput_SetIgnoreTextureColor(int flag) { return SetSetting(settings.ignoreTextureColor, flag); }
int Graphics_D3D9_DrawInput_SetKeepDestAlpha(int flag) { return SetSetting(settings.keepDestAlpha, flag); }

int Graphics_D3D9_DrawUserPrimitive(int kind, D3DPRIMITIVETYPE primitive, const void* vertices, int count) {
  if (!HasDevice()) return -1;
  // Drawn first, so that the batched vertices stay behind the caller's.
  Graphics_D3D9_FlushVertexBatch(0);
  const int primitives = Graphics_D3D9_PrimitiveCount(primitive, count);
  // Too few vertices for one primitive counts as success with nothing to draw.
  if (primitives <= 0) return 0;
  Graphics_D3D9_BeginScene();
  Graphics_D3D9_SetVertexInput(kind);
  // Indexed without a check, so kind must be 0 to 9. The sizes follow the FVF table: kind 9 is 16
  // + 4 + 8 * 8 = 84 bytes.
  static constexpr UINT kStride[10] = {28, 20, 28, 40, 40, 16, 24, 48, 48, 84};
  const HRESULT result =
      IDirect3DDevice9_DrawPrimitiveUP(primitive, static_cast<UINT>(primitives), vertices, kStride[kind]);
  ++Graphics_Present.drawCalls;
  return result == D3D_OK ? 0 : -1;
}
