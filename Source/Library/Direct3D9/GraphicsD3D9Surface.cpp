/*
 * Creates, fills, binds, reads back and releases the Direct3D 9 surfaces behind graphs, and
 * chooses the surface and depth buffer that draws go to. A multisampled target is drawn in a
 * surface of its own, so its texture shows the result after a resolve, which target changes and
 * read-backs do first. Before a target changes or pixels are read, the pending vertex batch and
 * model draw are sent, because they belong to the old state. A read-back stays locked in
 * file-level state until Graphics_D3D9_UnlockDrawScreenForRead ends it. Around a device loss,
 * Graphics_D3D9_Surface_ReleaseHandleObjects runs before
 * Graphics_D3D9_Surface_RecreateHandleObjects.
 */
#include "Direct3D9/GraphicsD3D9Surface.h"

#include <algorithm>
#include <cstring>

#include "Core/Log.h"
#include "Graphics/GraphicsCapture.h"
#include "Graphics/GraphicsDeviceHandles.h"
#include "Graphics/GraphicsDispatch.h"
#include "Graphics/GraphicsDrawState.h"
#include "Graphics/GraphicsHandle.h"
#include "Graphics/GraphicsLoad.h"
#include "Image/BaseImage.h"
#include "Model/Model.h"
#include "Movie/Movie.h"
#include "Direct3D9/GraphicsD3D9Batch.h"
#include "Direct3D9/GraphicsD3D9Device.h"
#include "Direct3D9/GraphicsD3D9HandleObjects.h"
#include "Direct3D9/GraphicsD3D9Mask.h"
#include "Direct3D9/GraphicsD3D9Present.h"
#include "Direct3D9/GraphicsD3D9Shader.h"
#include "Direct3D9/GraphicsD3D9StateCache.h"
#include "Direct3D9/GraphicsD3D9SysMem.h"
#include "Direct3D9/GraphicsD3D9Texture.h"
#include "Direct3D9/GraphicsD3D9Wrappers.h"

namespace {

D3D9DeviceObjects& g = Graphics_D3D9_Objects;

bool HasDevice() { return g.device != nullptr; }

// Null for a negative handle, a failed lookup or a graph without textures, so callers may use
// source->textures[0] of the result without further checks.
GraphHandleEntry* GraphOf(int handle) {
  if (handle < 0) return nullptr;
  GraphHandleEntry* entry = Graphics_Image_GetGraphEntry(handle, 0);
  return entry && entry->source && entry->source->format.usesTextures && entry->source->textureCount > 0 ? entry
                                                                                                        : nullptr;
}

// A null graph passes through as null. Otherwise this is the set of texture 0, so a graph split
// over several textures is bound as a target through its first one.
D3D9TextureSet* FirstSet(const GraphHandleEntry* graph) {
  return graph ? Graphics_D3D9_TextureSet(&graph->source->textures[0]) : nullptr;
}

// The sub back buffer, where there is one, takes the place of the device's back buffer for both
// drawing and reading.
IDirect3DSurface9* BackScreen() {
  return Graphics_D3D9_SubBackBuffer.surface ? Graphics_D3D9_SubBackBuffer.surface : g.backBuffer;
}

// The depth surface last given to the device by SetDepthSurface; the state cache has no entry for
// it. No reference is taken, so a surface must be unbound here before it is released.
IDirect3DSurface9* g_depthBound;

// The batch and the pending model draw were meant for the old depth surface and must be sent
// before the switch. An unchanged surface returns early and costs no flush.
void SetDepthSurface(IDirect3DSurface9* surface) {
  if (surface == g_depthBound) return;
  Graphics_D3D9_FlushVertexBatch(0);
  MV1_FlushPendingMeshDraw();
  Graphics_D3D9_EndScene();
  IDirect3DDevice9_SetDepthStencilSurface(surface);
  g_depthBound = surface;
}

// The read-back in progress: a lent pool surface, or the surface itself, locked.
int g_lockSlot = -1;
// One LockForRead sets either this or g_lockSlot, and the unlock looks at both to know what to
// undo.
IDirect3DSurface9* g_lockedDirectly;

// `r` of `target` locked for reading into `locked`: with `direct` by a lock
// of the surface itself when it allows one, else through a render target of
// the rectangle's size copied into a lent pool surface. 0 or -1.
int LockForRead(IDirect3DSurface9* target, const RECT& r, bool direct, D3DLOCKED_RECT* locked, D3DFORMAT* format) {
  D3DSURFACE_DESC desc{};
  if (!target || IDirect3DSurface9_GetDesc(target, &desc) != D3D_OK) return -1;
  // Right and bottom are exclusive, and nothing is clipped. On a surface 640 wide, pixel 639 asks
  // for right = 640 and passes, while pixel 640 asks for 641 and is refused. Empty and reversed
  // rectangles are refused too, which keeps w and h below positive.
  if (r.left < 0 || r.top < 0 || r.right > static_cast<LONG>(desc.Width) || r.bottom > static_cast<LONG>(desc.Height) ||
      r.right <= r.left || r.bottom <= r.top)
    return -1;
  // Pixels still waiting in the batch or the model draw would be missing from the read-back.
  Graphics_D3D9_FlushVertexBatch(0);
  MV1_FlushPendingMeshDraw();
  Graphics_D3D9_EndScene();
  *format = desc.Format;
  // A refused lock is no error here, as the copy below takes over. Both ways leave pBits at the
  // rectangle's first pixel: here because `r` is passed to the lock, below because the copy holds
  // nothing but the rectangle.
  if (direct && IDirect3DSurface9_LockRect(target, locked, &r, D3DLOCK_READONLY) == D3D_OK) {
    g_lockedDirectly = target;
    return 0;
  }
  const UINT w = static_cast<UINT>(r.right - r.left), h = static_cast<UINT>(r.bottom - r.top);
  IDirect3DSurface9* copy = nullptr;
  // GetRenderTargetData needs a source without multisampling and of the destination's size and
  // format, which the target itself may not be. StretchRect brings the rectangle into a surface
  // that fits.
  if (IDirect3DDevice9_CreateRenderTarget(w, h, desc.Format, D3DMULTISAMPLE_NONE, 0, FALSE, &copy, nullptr) != D3D_OK) {
    Log_AddUTF16(L"バックバッファロック用描画可能サーフェスの作成に失敗しました\n");
    return -1;
  }
  const int slot = Graphics_D3D9_GetSysMemSurface(static_cast<int>(w), static_cast<int>(h), desc.Format, 0);
  if (slot < 0) {
    Log_AddUTF16(L"バックバッファロック用システムメモリサーフェスの作成に失敗しました\n");
    ReleaseCom(copy);
    return -1;
  }
  IDirect3DSurface9* pooled = Graphics_D3D9_SysMem.surfaces.slots[slot].surface;
  const RECT whole = {0, 0, static_cast<LONG>(w), static_cast<LONG>(h)};
  // The chain stops at the first failure and the lock comes last, so a failed read leaves nothing
  // locked and the slot can go straight back to the pool.
  const bool read = IDirect3DDevice9_StretchRect(target, &r, copy, &whole, D3DTEXF_NONE) == D3D_OK &&
                    IDirect3DDevice9_GetRenderTargetData(copy, pooled) == D3D_OK &&
                    IDirect3DSurface9_LockRect(pooled, locked, nullptr, D3DLOCK_READONLY) == D3D_OK;
  ReleaseCom(copy);
  if (!read) {
    Graphics_D3D9_SysMem_ReturnSurface(slot, 0);
    return -1;
  }
  // The slot stays lent after success because `locked` points into its surface; the unlock returns
  // it.
  g_lockSlot = slot;
  return 0;
}

// The back screen is locked itself where that was measured faster at the device's set-up.
IDirect3DSurface9* BackScreenForRead(bool* direct) {
  *direct = g.backBufferLock != 0;
  return BackScreen();
}

// The surface drawn into last for a graph read back: its multisample surface resolved first.
// The surface of a texture of the graph to read from: the first piece's, or
// `piece`'s.
IDirect3DSurface9* ReadSurface(GraphHandleEntry* graph, int face, int piece = 0) {
  if (!graph) return BackScreen();
  // Pieces after the first may lie in another texture, so their set is found through the piece.
  // The index is not checked here and must be below the graph's piece count.
  D3D9TextureSet* set = piece == 0 ? FirstSet(graph) : Graphics_D3D9_TextureSet(graph->pieces[piece].texture);
  if (!set) return nullptr;
  // A cube map has faces 0 to 5. Any other graph has face 0 alone, so whatever face is asked for
  // becomes 0.
  const int f = std::clamp(face, 0, graph->source->format.cubeMap ? 5 : 0);
  // Draws went into the multisample surface, and the face keeps its older pixels until this
  // resolve.
  if (set->multiSample) Graphics_D3D9_Texture_ResolveMultiSample(set, f);
  return set->faces[f];
}

}  // namespace

// Gives each texture of the source its Direct3D texture, the surfaces of its top level and, for a
// draw target, the optional multisample and depth surfaces. The texture pointer is overwritten
// without a release, so a source that already holds textures must go through
// Graphics_D3D9_ReleaseGraphTextures first. A source that uses no textures counts as success.
int Graphics_D3D9_CreateGraphTextures(GraphSourceImage* source, int fromLoaderThread) {
  if (!HasDevice()) return -1;
  if (!source->format.usesTextures) return 0;
  // An index outside the table ends as D3DFMT_UNKNOWN, the same as a table entry without a usable
  // format, so one test below covers both.
  const D3DFORMAT format = source->colorFormatIndex >= 0 && source->colorFormatIndex < D3D9TextureFormatKindCount
                               ? Graphics_D3D9_TextureFormatTable[source->colorFormatIndex]
                               : D3DFMT_UNKNOWN;
  if (format == D3DFMT_UNKNOWN) {
    Log_AddUTF16(L"指定のフォーマットで作成できるテクスチャフォーマットがありませんでした\n");
    return -1;
  }
  const bool target = source->format.drawTarget != 0;
  // The extended device has no managed pool.
  const bool managed = source->format.managed && !target && !g.direct3DEx;
  // Direct3D 9 does not allow render targets in the managed pool, so a draw target goes to the
  // default pool even when managed is asked for. Default-pool objects must be released before a
  // device reset.
  const D3DPOOL pool = managed ? D3DPOOL_MANAGED : D3DPOOL_DEFAULT;
  const DWORD usage = target ? D3DUSAGE_RENDERTARGET : 0;
  // Zero levels would make Direct3D build the whole mip chain, so 0 is raised to 1, a single
  // level.
  const UINT levels = static_cast<UINT>(std::max(1, static_cast<int>(source->mipLevels)));
  D3DMULTISAMPLE_TYPE samples = D3DMULTISAMPLE_NONE;
  DWORD quality = 0;
  // Cube maps are left out: a set has one multisample surface, which could not stand for six
  // faces.
  if (target && source->format.multiSampleCount > 1 && !source->format.cubeMap) {
    samples = static_cast<D3DMULTISAMPLE_TYPE>(source->format.multiSampleCount);
    quality = source->format.multiSampleQuality;
    // Type and quality go in by address, so the fit may change both. If it fails, the graph is
    // made without multisampling instead of being refused.
    if (Graphics_D3D9_FitMultiSampleParam_AsyncSafe(format, &samples, &quality, 0, fromLoaderThread) != 0)
      samples = D3DMULTISAMPLE_NONE;
  }
  for (int i = 0; i < source->textureCount; ++i) {
    const GraphSourceTexture& t = source->textures[i];
    D3D9TextureSet* set = Graphics_D3D9_TextureSet(&t);
    HRESULT result;
    if (source->format.cubeMap) {
      IDirect3DCubeTexture9* cube = nullptr;
      // One edge length is enough, as cube faces are square.
      result = IDirect3DDevice9_CreateCubeTexture_AsyncSafe(static_cast<UINT>(t.textureWidth), levels, usage, format,
                                                            pool, &cube, nullptr, fromLoaderThread);
      if (result == D3D_OK) {
        // Each face surface fetched below carries a reference of its own, which
        // Graphics_D3D9_ReleaseGraphTextures gives back. An ordinary texture fills faces[0] alone,
        // which is why loops over the faces test for null.
        set->texture = cube;
        for (int face = 0; face < 6; ++face)
          IDirect3DCubeTexture9_GetCubeMapSurface_AsyncSafe(cube, static_cast<D3DCUBEMAP_FACES>(face), 0,
                                                            &set->faces[face], fromLoaderThread);
      }
    } else {
      IDirect3DTexture9* texture = nullptr;
      result = IDirect3DDevice9_CreateTexture_AsyncSafe(static_cast<UINT>(t.textureWidth),
                                                        static_cast<UINT>(t.textureHeight), levels, usage, format,
                                                        pool, &texture, nullptr, fromLoaderThread);
      if (result == D3D_OK) {
        set->texture = texture;
        IDirect3DTexture9_GetSurfaceLevel_AsyncSafe(texture, 0, &set->faces[0], fromLoaderThread);
      }
    }
    if (result != D3D_OK) {
      Log_FormatUTF16(L"テクスチャの作成に失敗しました  Format:%d  SizeX:%d  SizeY:%d\n", static_cast<int>(format),
                      t.textureWidth, t.textureHeight);
      // Textures made earlier in the loop go as well: if the third of four fails, the first two
      // are released with it.
      Graphics_D3D9_ReleaseGraphTextures(source);
      return -1;
    }
    if (samples != D3DMULTISAMPLE_NONE &&
        IDirect3DDevice9_CreateRenderTarget_AsyncSafe(static_cast<UINT>(t.textureWidth),
                                                      static_cast<UINT>(t.textureHeight), format, samples, quality,
                                                      FALSE, &set->multiSample, nullptr, fromLoaderThread) != D3D_OK)
      set->multiSample = nullptr;
    // A multisampled target needs a depth buffer of its own samples; the
    // default one may also be too small for the graph.
    ReleaseCom(set->depth);
    if (target && !source->format.cubeMap && (samples != D3DMULTISAMPLE_NONE || source->hasDepthBuffer)) {
      // The depth formats are entries 51 to 53 of the table. The clamp keeps the index there: a
      // depthBufferFormat of 5 counts as 2 and takes entry 53.
      const D3DFORMAT depthFormat =
          Graphics_D3D9_TextureFormatTable[51 + std::clamp(static_cast<int>(source->depthBufferFormat), 0, 2)];
      if (IDirect3DDevice9_CreateDepthStencilSurface_AsyncSafe(
              static_cast<UINT>(t.textureWidth), static_cast<UINT>(t.textureHeight), depthFormat, samples, quality,
              FALSE, &set->depth, nullptr, fromLoaderThread) != D3D_OK) {
        set->depth = nullptr;
        Log_AddUTF16(L"書き込み専用マルチサンプル深度サーフェスの作成に失敗しました\n");
        Graphics_D3D9_ReleaseGraphTextures(source);
        return -1;
      }
    }
    // The contents of a new render target are undefined, so it starts as colour 0, transparent
    // black.
    if (target) {
      for (IDirect3DSurface9* face : set->faces)
        if (face) IDirect3DDevice9_ColorFill_AsyncSafe(face, nullptr, 0, fromLoaderThread);
      if (set->multiSample) IDirect3DDevice9_ColorFill_AsyncSafe(set->multiSample, nullptr, 0, fromLoaderThread);
    }
  }
  return 0;
}

// Clears the places that name a texture's objects (draw settings, texture stages, cached render
// targets, bound depth) and then releases the objects. That order matters, since a pointer left
// behind could match a later object at the same address. It also runs without a device.
int Graphics_D3D9_ReleaseGraphTextures(GraphSourceImage* source) {
  if (!source || !source->format.usesTextures || !source->textures) return 0;
  D3D9DeviceStateCache& cache = Graphics_D3D9_StateCache;
  D3D9DrawSettings& settings = Graphics_D3D9_DrawSettings;
  for (int i = 0; i < source->textureCount; ++i) {
    D3D9TextureSet* set = Graphics_D3D9_TextureSet(&source->textures[i]);
    if (!set) continue;
    // Batched vertices may still sample it, and no cache entry may name it afterwards.
    if (set->texture && HasDevice() &&
        (settings.texture == set->texture || settings.blendTexture == set->texture ||
         std::any_of(std::begin(cache.stages), std::end(cache.stages),
                     [&](const D3D9StageCache& s) { return s.texture == set->texture; })))
      Graphics_D3D9_FlushVertexBatch(0);
    // If the set has no texture, this matches only a setting that is already null, so nothing
    // changes.
    if (settings.texture == set->texture) settings.texture = nullptr;
    if (settings.blendTexture == set->texture) settings.blendTexture = nullptr;
    for (int s = 0; s < D3D9StageCount; ++s)
      if (set->texture && cache.stages[s].texture == set->texture) Graphics_D3D9_StateCache_SetTexture(s, nullptr);
    // With the entry cleared, a new surface that happens to get the old address is still seen as a
    // change by the state cache and is sent to the device.
    for (IDirect3DSurface9*& target : cache.renderTargets) {
      const bool bound = target && (target == set->multiSample ||
                                    std::find(std::begin(set->faces), std::end(set->faces), target) !=
                                        std::end(set->faces));
      if (bound) target = nullptr;
    }
    // Unbinding sends the pending draws while the depth surface still exists. The shared depth
    // buffer is not part of a set and stays bound.
    if (g_depthBound && g_depthBound == set->depth) SetDepthSurface(nullptr);
    for (IDirect3DSurface9*& face : set->faces) ReleaseCom(face);
    ReleaseCom(set->multiSample);
    ReleaseCom(set->depth);
    ReleaseCom(set->texture);
  }
  return 0;
}

// Returns 2 when the graph is not a draw target and nothing was filled, which keeps that case
// apart from the -1 for a missing device or graph.
int Graphics_D3D9_FillGraph(GraphHandleEntry* graph, int red, int green, int blue, int alpha, int fromLoaderThread) {
  if (!HasDevice()) return -1;
  if (!graph || !graph->source || !graph->source->format.usesTextures) return -1;
  if (!graph->source->format.drawTarget) return 2;
  // Vertices batched earlier must land before the fill, or they would be drawn over the new
  // colour.
  Graphics_D3D9_FlushVertexBatch(fromLoaderThread);
  // Components are cut to eight bits, not clamped: 255 stays 255, but 256 becomes 0 and -1 becomes
  // 255.
  const D3DCOLOR colour = D3DCOLOR_ARGB(alpha & 0xFF, red & 0xFF, green & 0xFF, blue & 0xFF);
  for (int i = 0; i < graph->source->textureCount; ++i) {
    D3D9TextureSet* set = Graphics_D3D9_TextureSet(&graph->source->textures[i]);
    for (IDirect3DSurface9* face : set->faces)
      if (face) IDirect3DDevice9_ColorFill_AsyncSafe(face, nullptr, colour, fromLoaderThread);
    // The multisample surface needs the colour as well, or the next resolve would copy its old
    // pixels over the filled face.
    if (set->multiSample) IDirect3DDevice9_ColorFill_AsyncSafe(set->multiSample, nullptr, colour, fromLoaderThread);
  }
  return 0;
}

// Gives the surface that draws into a graph must use: the multisample surface if there is one,
// otherwise a face of the texture. A null graph stands for the back screen.
IDirect3DSurface9* Graphics_D3D9_DrawScreenSurface(GraphHandleEntry* graph) {
  if (!graph) return BackScreen();
  D3D9TextureSet* set = FirstSet(graph);
  if (!set) return nullptr;
  if (set->multiSample) return set->multiSample;
  // The face comes from the draw state's render target 0, not from the caller.
  const int face = std::clamp(static_cast<int>(Graphics_DrawState.renderTargetSurfaces[0]), 0,
                              graph->source->format.cubeMap ? 5 : 0);
  return set->faces[face];
}

// Sends what is pending, resolves the old target, then binds the new one with a matching depth
// buffer. The face and the depth buffer are looked up in Graphics_DrawState, which is not written
// here, so it must already name the new target when this is called.
int Graphics_D3D9_SetDrawScreen(int, int oldSurface, int, GraphHandleEntry* newGraph, GraphHandleEntry* oldGraph,
                                ShadowMapHandleEntry* newShadowMap, ShadowMapHandleEntry*) {
  if (!HasDevice()) return -1;
  Graphics_D3D9_FlushVertexBatch(0);
  MV1_FlushPendingMeshDraw();
  // The texture held for drawing may belong to the new target, and Direct3D 9 leaves sampling from
  // the surface being drawn to undefined.
  Graphics_D3D9_DrawInput_SetTexture(nullptr);
  // What the old target's multisample surface holds goes into its texture.
  if (D3D9TextureSet* old = oldGraph && oldGraph->source && oldGraph->source->format.usesTextures &&
                                    oldGraph->source->textureCount > 0
                                ? FirstSet(oldGraph)
                                : nullptr;
      old && old->multiSample)
    Graphics_D3D9_Texture_ResolveMultiSample(old, std::clamp(oldSurface, 0, 5));
  // A shadow map takes the draws into its own target and depth.
  if (newShadowMap) {
    const D3D9ShadowMapObjects& map = *Graphics_D3D9_ShadowMapObjects(newShadowMap);
    // A shadow map without a surface fails before any binding, so the old target stays in place.
    if (!map.surface) return -1;
    Graphics_D3D9_EndScene();
    Graphics_D3D9_StateCache_SetRenderTarget(map.surface, 0);
    SetDepthSurface(map.depth);
    return 0;
  }
  // While the mask is in effect its screen takes every draw.
  IDirect3DSurface9* surface = Graphics_D3D9_Mask_ActiveSurface();
  if (!surface)
    surface = Graphics_D3D9_DrawScreenSurface(
        newGraph && newGraph->source && newGraph->source->format.usesTextures && newGraph->source->textureCount > 0
            ? newGraph
            : nullptr);
  if (!surface) return -1;
  Graphics_D3D9_EndScene();
  Graphics_D3D9_StateCache_SetRenderTarget(surface, 0);
  Graphics_D3D9_ApplyDepthBuffer();
  return 0;
}

// Sends the core's draw target and draw area to the device again. The area must come second,
// because binding render target 0 resets the viewport to the whole surface. The return value is
// that of the draw area.
int Graphics_D3D9_Surface_ApplyDrawScreen() {
  if (!HasDevice()) return -1;
  const GraphicsDrawState& core = Graphics_DrawState;
  Graphics_D3D9_SetDrawScreen(core.renderTargets[0], 0, 0, GraphOf(core.renderTargets[0]), nullptr, nullptr, nullptr);
  return Graphics_Hardware_SetDrawArea_Platform(core.drawArea.left, core.drawArea.top, core.drawArea.right,
                                                core.drawArea.bottom);
}

void Graphics_D3D9_ForceViewportToDrawArea() {
  D3D9DeviceStateCache& cache = Graphics_D3D9_StateCache;
  const GraphicsRect& a = Graphics_DrawState.drawArea;
  if (a.right <= a.left || a.bottom <= a.top) return;
  // With the force flag up, the setter sends the rectangle even if the cache already holds it. The
  // earlier value is put back, so a caller that is itself forcing keeps its flag.
  const int force = cache.force;
  cache.force = 1;
  Graphics_D3D9_StateCache_SetViewportRect(a.left, a.top, a.right, a.bottom);
  cache.force = force;
}

// Binds a graph to one render target, or unbinds that target if the handle is no graph. When a
// graph is bound the draw state is left as it is; when a target is unbound its entry is reset
// here.
int Graphics_D3D9_SetRenderTargetN(int index, int graph, int surface, int) {
  // The maximum with 1 keeps target 0 usable when the device's count is 0; a count of 4 allows
  // indexes 0 to 3.
  if (!HasDevice() || index < 0 || index >= D3D9RenderTargetCount || index >= std::max(1, g.renderTargetCount))
    return -1;
  // Further targets are written by shaders only.
  if (index > 0 && !Graphics_D3D9_Shaders.usable) return -1;
  Graphics_D3D9_FlushVertexBatch(0);
  MV1_FlushPendingMeshDraw();
  Graphics_D3D9_DrawInput_SetTexture(nullptr);
  GraphicsDrawState& core = Graphics_DrawState;
  // What the target's multisample surface holds goes into its texture.
  if (index > 0) {
    // The previous target is found through the draw state, so its entry must still name the old
    // graph at this point.
    if (GraphHandleEntry* old = GraphOf(core.renderTargets[index]); old && FirstSet(old)->multiSample) {
      const int face = std::clamp(static_cast<int>(core.renderTargetSurfaces[index]), 0, 5);
      Graphics_D3D9_Texture_ResolveMultiSample(FirstSet(old), face);
    }
  }
  if (GraphHandleEntry* entry = GraphOf(graph)) {
    D3D9TextureSet* set = FirstSet(entry);
    if (!entry->source->format.drawTarget || !set) return -1;
    IDirect3DSurface9* target =
        set->multiSample ? set->multiSample : set->faces[std::clamp(surface, 0, entry->source->format.cubeMap ? 5 : 0)];
    Graphics_D3D9_EndScene();
    Graphics_D3D9_StateCache_SetRenderTarget(target, index);
    // The depth buffer is chosen by target 0 alone, so the other indexes leave it as it is.
    if (index == 0) Graphics_D3D9_ApplyDepthBuffer();
    return 0;
  }
  core.renderTargets[index] = -1;
  core.renderTargetSurfaces[index] = core.renderTargetMipLevels[index] = 0;
  // Direct3D 9 does not accept a null render target 0, so for that index the record is reset and
  // nothing is unbound.
  if (index == 0) return 0;
  Graphics_D3D9_EndScene();
  Graphics_D3D9_StateCache_SetRenderTarget(nullptr, index);
  return 0;
}

// Picks the depth surface for render target 0. A shadow map brings its own, the screen and the
// mask take the main one, and a graph takes its own if it has one. Otherwise it borrows the main
// one if that is large enough and the graph is not multisampled. With a main buffer of 640x480, a
// 1024x512 graph without its own gets none.
int Graphics_D3D9_ApplyDepthBuffer() {
  if (!HasDevice()) return -1;
  const D3D9TextureState& main = Graphics_D3D9_Texture;
  if (ShadowMapHandleEntry* map = Graphics_ShadowMap_GetEntry(Graphics_DrawState.renderTargets[0], 1)) {
    SetDepthSurface(Graphics_D3D9_ShadowMapObjects(map)->depth);
    return 0;
  }
  GraphHandleEntry* graph = GraphOf(Graphics_DrawState.renderTargets[0]);
  // The mask screen takes the draws in place of the graph, so the graph's own depth surface would
  // not belong to it.
  if (!graph || Graphics_D3D9_Mask_ActiveSurface()) {
    SetDepthSurface(main.depthBuffer);
    return 0;
  }
  const D3D9TextureSet* set = FirstSet(graph);
  const GraphSourceTexture& t = graph->source->textures[0];
  // A depth buffer smaller than the target would cut the drawing.
  if (set->depth) SetDepthSurface(set->depth);
  else if (main.depthWidth >= t.textureWidth && main.depthHeight >= t.textureHeight && !set->multiSample)
    SetDepthSurface(main.depthBuffer);
  else SetDepthSurface(nullptr);
  return 0;
}

// A null graph means the screen and passes even without a device. A graph must be a draw target
// with a depth surface of its own; one that would borrow the main depth buffer gives -1.
int Graphics_D3D9_CheckDepthGraph(int, GraphHandleEntry* graph) {
  if (!graph) return 0;
  // Without a device no graph holds a surface.
  if (!HasDevice()) return -1;
  const D3D9TextureSet* set = graph->source && graph->source->format.usesTextures && graph->source->textureCount > 0
                                  ? FirstSet(graph)
                                  : nullptr;
  return set && graph->source->format.drawTarget && set->depth ? 0 : -1;
}

// The Direct3D 11 rule: only a graph with alpha as the one render target counts.
int Graphics_D3D9_UpdateDrawTargetAlphaFlag() {
  GraphicsDrawState& core = Graphics_DrawState;
  bool furtherTargets = false;
  for (int i = 1; i < 8; ++i) furtherTargets = furtherTargets || GraphOf(core.renderTargets[i]);
  const GraphHandleEntry* graph = furtherTargets ? nullptr : GraphOf(core.renderTargets[0]);
  const int flag = graph && graph->source->format.alpha ? 1 : 0;
  // The two change flags are raised only when the value differs, so repeated calls cause no extra
  // work.
  if (flag != core.drawScreenHasAlpha) {
    core.drawScreenHasAlpha = flag;
    Graphics_D3D9_DrawSettings.blendChanged = 1;
    core.stateChanged = 1;
  }
  return 0;
}

// Reads one pixel by locking a 1x1 rectangle and converting it to a 32-bit word. A position
// outside the target fails in LockForRead.
int Graphics_D3D9_GetDrawScreenPixel(int x, int y) {
  if (!HasDevice()) return -1;
  GraphHandleEntry* graph = GraphOf(Graphics_DrawState.renderTargets[0]);
  bool direct = false;
  IDirect3DSurface9* target =
      graph ? ReadSurface(graph, Graphics_DrawState.renderTargetSurfaces[0]) : BackScreenForRead(&direct);
  D3DLOCKED_RECT locked{};
  D3DFORMAT d3dFormat = D3DFMT_UNKNOWN;
  if (LockForRead(target, RECT{x, y, x + 1, y + 1}, direct, &locked, &d3dFormat) != 0) return -1;
  int result = -1;
  // Any format the library can convert reads as its red, green and blue.
  if (const ColorFormat* format = Graphics_D3D9_GetColorFormatOfD3DFormat(d3dFormat)) {
    ColorFormat xrgb{};
    ColorFormat_SetXRGB8(&xrgb);
    uint32_t word = 0;
    const GraphicsRect one = {0, 0, 1, 1};
    // The top byte is replaced by 0xFF whatever alpha the surface holds, so a converted 0x00123456
    // is returned as 0xFF123456.
    if (BaseImage_ConvertBlt(&word, 4, &xrgb, locked.pBits, locked.Pitch, format, nullptr, 0, nullptr, 0, 0, &one, 0,
                             0, 0, 0, 0) == 0)
      result = static_cast<int>(0xFF000000u | (word & 0xFFFFFFu));
  }
  // The unlock has to follow the conversion, which reads from the locked memory, and it also runs
  // when the format is unknown.
  Graphics_D3D9_UnlockDrawScreenForRead();
  return result;
}

// Locks a rectangle of the screen or of one piece of a graph and describes it in `view`. The
// pixels are borrowed from the locked surface and stay valid until
// Graphics_D3D9_UnlockDrawScreenForRead or the next call of this function, which ends the earlier
// lock first.
int Graphics_D3D9_LockDrawScreenForRead(const GraphicsRect* rect, BASEIMAGE* view, int, GraphHandleEntry* graph,
                                        int surface, int, int, int piece) {
  if (!HasDevice()) return -1;
  Graphics_D3D9_UnlockDrawScreenForRead();
  GraphicsRect r = *rect;
  IDirect3DSurface9* target;
  bool direct = false;
  if (graph && graph->source && graph->source->format.usesTextures && graph->pieceCount > 0) {
    // The rectangle is in graph space; the piece may start further into its texture.
    piece = std::clamp(piece, 0, graph->pieceCount - 1);
    const GraphTexturePiece& p = graph->pieces[piece];
    // A piece that covers the graph from x = 256 but starts at 0 in its texture has dx = -256, so
    // graph column 260 is read from texture column 4.
    const int dx = p.sourceX - p.destX, dy = p.sourceY - p.destY;
    r = {r.left + dx, r.top + dy, r.right + dx, r.bottom + dy};
    target = ReadSurface(graph, surface, piece);
  } else {
    target = BackScreenForRead(&direct);
  }
  D3DLOCKED_RECT locked{};
  D3DFORMAT d3dFormat = D3DFMT_UNKNOWN;
  const ColorFormat* format = nullptr;
  if (LockForRead(target, RECT{r.left, r.top, r.right, r.bottom}, direct, &locked, &d3dFormat) == 0) {
    format = Graphics_D3D9_GetColorFormatOfD3DFormat(d3dFormat);
    // The caller gets -1 for an unknown format and has no view to unlock, so the lock is ended
    // here.
    if (!format) Graphics_D3D9_UnlockDrawScreenForRead();
  }
  if (!format) {
    Log_AddUTF16(L"描画対象バッファのロックに失敗しました\n");
    return -1;
  }
  *view = BASEIMAGE{};
  view->Format = *format;
  view->Width = r.right - r.left;
  view->Height = r.bottom - r.top;
  // The pitch is the locked surface's and can exceed the width in bytes, so rows must be stepped
  // by it.
  view->Pitch = locked.Pitch;
  view->Pixels = locked.pBits;
  return 0;
}

// Undoes whichever lock LockForRead made and clears its record, so calling it again, or with
// nothing locked, does nothing and returns 0.
int Graphics_D3D9_UnlockDrawScreenForRead() {
  if (g_lockedDirectly) {
    IDirect3DSurface9_UnlockRect(g_lockedDirectly);
    g_lockedDirectly = nullptr;
  }
  if (g_lockSlot < 0) return 0;
  IDirect3DSurface9_UnlockRect(Graphics_D3D9_SysMem.surfaces.slots[g_lockSlot].surface);
  Graphics_D3D9_SysMem_ReturnSurface(g_lockSlot, 0);
  g_lockSlot = -1;
  return 0;
}

// Copies a rectangle of the screen or a graph to a graph without scaling. Pending draws are sent
// first, as they may still change the source or belong under the copied pixels.
int Graphics_D3D9_BltDrawScreenToGraph(GraphHandleEntry* destination, GraphHandleEntry* source, int sourceHandle,
                                       int surface, int mipLevel, int, int, int x1, int y1, int x2, int y2, int destX,
                                       int destY) {
  if (!HasDevice() || !destination || !destination->source || !destination->source->format.usesTextures) return -1;
  Graphics_D3D9_FlushVertexBatch(0);
  MV1_FlushPendingMeshDraw();
  Graphics_D3D9_EndScene();
  const GraphicsRect rect = {x1, y1, x2, y2};
  // StretchRect cannot write to a texture that is no render target, so such a destination is
  // filled through a read lock. Source handle -1 stands for the screen there.
  if (!destination->source->format.drawTarget) {
    return Graphics_Screen_BltThroughReadLock(&rect, source ? sourceHandle : -1, surface, mipLevel, destX, destY,
                                              destination->header.handle);
  }
  // A graph derived from part of an image lies further into its texture.
  const auto origin = [](const GraphHandleEntry* graph) {
    if (!graph || graph->pieceCount < 1) return POINT{0, 0};
    return POINT{graph->pieces[0].sourceX - graph->pieces[0].destX, graph->pieces[0].sourceY - graph->pieces[0].destY};
  };
  GraphHandleEntry* from = source && source->source && source->source->format.usesTextures ? source : nullptr;
  // ReadSurface takes null as the back screen, so a source graph without textures is stopped here;
  // otherwise the screen would be copied in its place.
  IDirect3DSurface9* fromSurface = source && !from ? nullptr : ReadSurface(from, surface);
  IDirect3DSurface9* toSurface = Graphics_D3D9_DrawScreenSurface(destination);
  if (!fromSurface || !toSurface) return -1;
  const POINT f = origin(from), t = origin(destination);
  const RECT sourceRect = {x1 + f.x, y1 + f.y, x2 + f.x, y2 + f.y};
  // Both rectangles have the same size, so the copy needs no filter. With x1 = 10, x2 = 110, destX
  // = 5 and an origin of 64, the destination runs from 69 to 169.
  const RECT destRect = {destX + t.x, destY + t.y, destX + t.x + (x2 - x1), destY + t.y + (y2 - y1)};
  return IDirect3DDevice9_StretchRect(fromSurface, &sourceRect, toSurface, &destRect, D3DTEXF_NONE) == D3D_OK ? 0
                                                                                                               : -1;
}

// Lets go of the device objects behind all handles, ahead of a device reset or replacement. The
// read-back is ended first, as it may hold a lock on one of these surfaces.
int Graphics_D3D9_Surface_ReleaseHandleObjects() {
  Graphics_D3D9_UnlockDrawScreenForRead();
  Graphics_ForEachHandle(HandleType_Graph, [](HandleHeader* header) {
    auto* graph = reinterpret_cast<GraphHandleEntry*>(header);
    // A loader thread may still be creating this graph's textures, so the source is looked at only
    // after the wait.
    Handle_WaitASyncLoad(graph->header.handle);
    if (!graph->source) return;
    Graphics_D3D9_ReleaseGraphTextures(graph->source);
    // A movie draws into its graph again only once it knows the surface is new.
    if (graph->source->movieHandle != -1) Movie_MarkSurfaceLost(graph->source->movieHandle);
  });
  Graphics_D3D9_ReleaseHandleDeviceObjects();
  if (HasDevice()) {
    // Stages can also hold textures that belong to no graph, which the loop above did not unbind.
    for (int s = 0; s < D3D9StageCount; ++s) Graphics_D3D9_StateCache_SetTexture(s, nullptr);
    if (g_depthBound) SetDepthSurface(nullptr);
  }
  // Cleared without a device too, so the first depth surface given to the next device is not taken
  // for one already bound.
  g_depthBound = nullptr;
  return 0;
}

// The device's own objects come first, then those of the handles. The second step runs even if the
// first failed, and a failure in either gives -1.
int Graphics_D3D9_Surface_RecreateHandleObjects() {
  int result = Graphics_D3D9_RecreateDeviceObjects();
  if (Graphics_D3D9_RecreateHandleDeviceObjects() != 0) result = -1;
  // The new textures have lost their pixels: whoever registered for it fills them again.
  Graphics_ForEachHandle(HandleType_Graph, [](HandleHeader* header) {
    auto* graph = reinterpret_cast<GraphHandleEntry*>(header);
    // The graph does not get its pixels back here; the flag belongs to whoever registered it, and
    // that owner must watch it and draw again.
    if (graph->source && graph->source->format.usesTextures && graph->lostFlag) *graph->lostFlag = 1;
  });
  return result;
}
