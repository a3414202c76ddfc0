/*
 * Makes graphs as rectangular views onto reference-counted source images, and handles their
 * lookup, derivation, size queries and release. A derived graph gets a new handle, has its
 * rectangle checked and clipped, takes a reference on the parent's source image, and then has its
 * drawing data built: a memory view in software mode, otherwise one piece per overlapped texture.
 * Lookups may finish a pending asynchronous load first, so an entry pointer belongs to the moment
 * it was fetched. Deleting a handle runs the release callback, which drops those references and
 * frees the pixels with the last one. The handle kinds have to be registered before use.
 */
#include "Graphics/GraphicsHandle.h"

#include <cmath>
#include <cstdint>
#include <cstring>

#include "Core/ASyncLoad.h"
#include "Graphics/Graphics.h"
#include "Graphics/GraphicsDispatch.h"
#include "Graphics/GraphicsDrawState.h"
#include "Graphics/GraphicsDeviceHandles.h"
#include "Graphics/GraphicsLoad.h"
#include "Graphics/GraphicsShader.h"
#include "Core/Log.h"
#include "Core/Memory.h"
#include "Windows/GraphicsDispatchWin.h"

namespace {

// The kind bits as they sit inside a handle, so a masked handle can be compared without shifting
// it back.
constexpr int32_t GraphTag = HandleType_Graph << Handle_TypeShift;

// One row per handle kind, passed on to HandleManager_Initialize. A null callback means the kind
// needs no work at that point.
struct KindRegistration {
  int type;
  int dataSize;
  HandleCallback init;
  HandleCallback terminate;
  HandleDumpCallback dump;
};

// Start-up order.
const KindRegistration kinds[] = {
    {HandleType_Graph, GraphHandleEntry_Size(GraphInlinePieces), nullptr, Graphics_Image_ReleaseGraphEntry,
     Graphics_Image_DumpGraphHandle},
    {HandleType_Shader, sizeof(ShaderHandleEntry), nullptr, Graphics_Shader_ReleaseEntry, nullptr},
    {HandleType_ShaderConstantBuffer, sizeof(ShaderConstantBufferEntry), Graphics_ShaderConstantBuffer_InitEntry,
     Graphics_ShaderConstantBuffer_ReleaseEntry, nullptr},
    {HandleType_VertexBuffer, sizeof(BufferHandleEntry), nullptr, Graphics_Buffer_ReleaseEntry,
     nullptr},
    {HandleType_IndexBuffer, sizeof(BufferHandleEntry), nullptr, Graphics_Buffer_ReleaseEntry,
     nullptr},
    {HandleType_ShadowMap, sizeof(ShadowMapHandleEntry), Graphics_ShadowMap_InitEntry,
     Graphics_ShadowMap_ReleaseEntry, nullptr},
};

// Valid only for headers of the Graph kind: it relies on the header being the first member of
// GraphHandleEntry.
GraphHandleEntry* AsEntry(HandleHeader* header) { return reinterpret_cast<GraphHandleEntry*>(header); }

// Tests sign and kind before the lookup, so a handle of another kind gives null and is never cast
// to a graph entry.
HandleHeader* GraphHeader(int handle) {
  if (handle < 0 || (handle & Handle_TypeMask) != GraphTag) return nullptr;
  return Handle_GetHeader(handle);
}

// Called once the last reference is gone. The texture array and the back-end records lie inside
// the source's own block, so the back end has to let go of them before that block is freed.
void ReleaseSourceImage(GraphSourceImage* source) {
  if (source->movieHandle != -1) Handle_Delete(source->movieHandle);
  if (source->format.usesTextures)
    Graphics_Hardware_ReleaseSourceTexture_Platform(source);
  else
    MemImgRelease(&source->memImg);
  Memory_Free(source);
}

// One axis of a piece: where it starts in the graph and in the texture and how
// long it is, from the texture's start and used length and the graph's span.
struct PieceSpan {
  int32_t dest, source, length;
  float destF, sourceF, lengthF;
};

// Expects spans that overlap. The end points are 64-bit, so start plus length cannot overflow.
PieceSpan IntegerSpan(int32_t textureStart, int32_t used, int32_t graphStart, int32_t graphLength) {
  PieceSpan s{};
  const int64_t textureEnd = static_cast<int64_t>(textureStart) + used;
  const int64_t graphEnd = static_cast<int64_t>(graphStart) + graphLength;
  // The graph begins before the texture, so the piece starts part-way into the graph and at the
  // texture's first texel. With a texture at 256 using 256 texels and a graph at 200 of length
  // 100, dest is 56, source 0 and length 300 - 256 = 44.
  if (graphStart < textureStart) {
    s.dest = textureStart - graphStart;
    s.source = 0;
    s.length = textureEnd > graphEnd ? static_cast<int32_t>(graphEnd - textureStart) : used;
  } else {
    // The graph begins inside the texture. With a texture at 0 using 256 texels and the same
    // graph, source is 200 and length 256 - 200 = 56, which joins the 44 of the next texture to
    // make 100.
    s.dest = 0;
    s.source = graphStart - textureStart;
    s.length = textureEnd <= graphEnd ? static_cast<int32_t>(textureEnd - graphStart) : graphLength;
  }
  s.destF = static_cast<float>(s.dest);
  s.sourceF = static_cast<float>(s.source);
  s.lengthF = static_cast<float>(s.length);
  return s;
}

// Float counterpart of IntegerSpan, with the same two cases. The float fields are exact, while the
// integer ones are widened to the whole texels the span touches.
PieceSpan FloatSpan(int32_t textureStart, int32_t used, float graphStart, float graphLength) {
  PieceSpan s{};
  const float start = static_cast<float>(textureStart);
  const float end = static_cast<float>(textureStart + used);
  const bool endsInside = end <= graphStart + graphLength;
  if (start <= graphStart) {
    s.destF = 0;
    s.sourceF = graphStart - start;
    s.lengthF = endsInside ? end - graphStart : graphLength;
  } else {
    s.sourceF = 0;
    s.destF = start - graphStart;
    s.lengthF = endsInside ? static_cast<float>(used) : graphStart + graphLength - start;
  }
  s.dest = static_cast<int32_t>(s.destF);
  s.source = static_cast<int32_t>(s.sourceF);
  // Measured from the truncated source texel rather than from sourceF. For sourceF 10.5 and
  // lengthF 4, source is 10 and reach 4.5, so the length becomes 5 and covers texels 10 to 14.
  const float reach = s.sourceF + s.lengthF - static_cast<float>(s.source);
  s.length = static_cast<int32_t>(reach);
  // A fraction beyond the last whole texel still needs that texel.
  if (reach - static_cast<float>(s.length) > 0.01f) {
    ++s.length;
    // Rounding up must not run past the texels that hold image pixels.
    if (s.source + s.length > used) s.length = used - s.source;
  }
  return s;
}

// Both spans are half-open, so touching is not overlapping: a graph starting at 256 does not
// overlap a texture that covers 0 to 255.
bool IntegerOverlap(int32_t textureStart, int32_t used, int32_t graphStart, int32_t graphLength) {
  return static_cast<int64_t>(textureStart) < static_cast<int64_t>(graphStart) + graphLength &&
         static_cast<int64_t>(graphStart) < static_cast<int64_t>(textureStart) + used;
}

// Whichever span starts first must reach past the start of the other. Ends are exclusive here too.
bool FloatOverlap(int32_t textureStart, int32_t used, float graphStart, float graphLength) {
  const float start = static_cast<float>(textureStart);
  return (start <= graphStart && graphStart < start + static_cast<float>(used)) ||
         (graphStart <= start && start < graphStart + graphLength);
}

// A texture counts only when it overlaps on both axes. useFloat must be the value later given to
// FillPiece, whose spans rely on this test having passed.
bool Overlaps(const GraphSourceTexture& t, const GraphHandleEntry& g, int useFloat) {
  if (useFloat)
    return FloatOverlap(t.x, t.usedWidth, g.xf, g.widthF) && FloatOverlap(t.y, t.usedHeight, g.yf, g.heightF);
  return IntegerOverlap(t.x, t.usedWidth, g.x, g.width) && IntegerOverlap(t.y, t.usedHeight, g.y, g.height);
}

// Works out each axis on its own and then combines them into corners. The graph's widthF and
// heightF are read in integer mode as well, so they must be set and non-zero whichever form is
// chosen.
void FillPiece(GraphTexturePiece* piece, GraphSourceTexture* texture, const GraphHandleEntry& g, int useFloat) {
  const PieceSpan h = useFloat ? FloatSpan(texture->x, texture->usedWidth, g.xf, g.widthF)
                               : IntegerSpan(texture->x, texture->usedWidth, g.x, g.width);
  const PieceSpan v = useFloat ? FloatSpan(texture->y, texture->usedHeight, g.yf, g.heightF)
                               : IntegerSpan(texture->y, texture->usedHeight, g.y, g.height);
  piece->destX = h.dest;
  piece->destY = v.dest;
  piece->destXF = h.destF;
  piece->destYF = v.destF;
  piece->sourceX = h.source;
  piece->sourceY = v.source;
  piece->sourceXF = h.sourceF;
  piece->sourceYF = v.sourceF;
  piece->width = h.length;
  piece->height = v.length;
  piece->widthF = h.lengthF;
  piece->heightF = v.lengthF;
  // Texture coordinates are fractions of the whole texture, not of its used part: texel 200 of a
  // texture 256 wide gives u = 0.78125 even if fewer texels hold pixels.
  const float textureWidth = static_cast<float>(texture->textureWidth);
  const float textureHeight = static_cast<float>(texture->textureHeight);
  for (int corner = 0; corner < 4; ++corner) {
    // Bit 0 of the corner number picks the right edge and bit 1 the bottom, which gives the order
    // top-left, top-right, bottom-left, bottom-right.
    const bool right = corner & 1;
    const bool bottom = corner & 2;
    GraphPieceVertex& vertex = piece->vertices[corner];
    vertex.x = right ? h.destF + h.lengthF : h.destF;
    vertex.y = bottom ? v.destF + v.lengthF : v.destF;
    vertex.u = (right ? h.sourceF + h.lengthF : h.sourceF) / textureWidth;
    vertex.v = (bottom ? v.sourceF + v.lengthF : v.sourceF) / textureHeight;
    // The line runs from the graph's bottom-left to its top-right corner. In a 100 x 100 graph,
    // corner (56, 0) passes since 0 <= 44, while (56, 100) does not.
    piece->onOrAboveAntiDiagonal[corner] = vertex.y <= g.heightF - vertex.x * g.heightF / g.widthF ? 1 : 0;
  }
  // The piece points into the source image's texture array, so it is good only while the graph
  // holds its reference on that image.
  piece->texture = texture;
}

}  // namespace

// Takes each kind's maximum and name from the handle type table and stops at the first kind that
// fails, with the kinds before it still registered.
int Graphics_Image_RegisterHandleKinds() {
  for (const KindRegistration& kind : kinds) {
    const HandleTypeInfo* info = Handle_GetTypeInfo(kind.type);
    if (HandleManager_Initialize(kind.type, kind.dataSize, info->maximum, kind.init, kind.terminate, kind.dump,
                                 info->name) < 0)
      return -1;
  }
  return 0;
}

int Graphics_Image_TerminateHandleKinds() {
  // Graphs end last, after the shadow maps, buffers and shaders.
  static const int order[] = {HandleType_ShadowMap, HandleType_VertexBuffer,         HandleType_IndexBuffer,
                              HandleType_Shader,    HandleType_ShaderConstantBuffer, HandleType_Graph};
  for (int type : order) HandleManager_Terminate(type);
  return 0;
}

HandleHeader* Graphics_GetHeaderCompletingLoad(int handle) {
  HandleHeader* header = Handle_GetHeader(handle);
  // Nothing is pending, so the header can be returned without touching the loader.
  if (!header || Handle_IsASyncLoading(handle) != 1) return header;
  // The load may also end on its own thread between the test and the call.
  if (ASyncLoad_CompleteItemNow(header->loadItem) < 0 && Handle_IsASyncLoading(handle) != 0) return nullptr;
  // A failed load deletes its handle.
  return Handle_GetHeader(handle);
}

// The kind is tested before any waiting, so a handle of another kind never triggers a load. With
// noWait zero the header is looked up afresh, because finishing the load may have deleted the
// handle.
GraphHandleEntry* Graphics_Image_GetGraphEntry(int handle, int noWait) {
  if (!GraphHeader(handle)) return nullptr;
  HandleHeader* header = noWait ? GraphHeader(handle) : Graphics_GetHeaderCompletingLoad(handle);
  return header ? AsEntry(header) : nullptr;
}

int IsGraphHandleLive(int handle) { return Graphics_Image_GetGraphEntry(handle, 0) ? 1 : 0; }

int GetGraphHandleCount() { return Handle_State.managers[HandleType_Graph].count; }

int DeleteGraphHandle(int handle) { return Handle_Delete(handle); }

// neverDelete holds even during shutdown, whereas keepUnlessShutdown gives way to it.
int Graphics_Image_KeepOnDeleteAll(HandleHeader* header) {
  const GraphHandleEntry* entry = AsEntry(header);
  return entry->neverDelete || (entry->keepUnlessShutdown && !Graphics_IsShuttingDown()) ? 1 : 0;
}

// Shadow maps go too, without a keep filter, and the return value is that of their pass. The
// memory pools are released only after both passes.
int DeleteAllGraphs() {
  Handle_DeleteAllOfType(HandleType_Graph, Graphics_Image_KeepOnDeleteAll);
  const int result = Handle_DeleteAllOfType(HandleType_ShadowMap, nullptr);
  Graphics_Hardware_ReleaseSysMemPools_Platform();
  return result;
}

int Graphics_Image_DeleteSystemGraphs() {
  const HandleManager& manager = Handle_State.managers[HandleType_Graph];
  if (!manager.initialised) return 0;
  // The highest used slot shrinks as graphs go, so it is read on every step.
  for (int index = manager.lowestUsed; manager.count > 0 && index <= manager.highestUsed; ++index) {
    const GraphHandleEntry* entry = AsEntry(manager.slots[index]);
    // Slots can be empty, and a graph that has no source image yet is passed over.
    if (entry && entry->source && entry->libraryOwned) Handle_Delete(entry->header.handle);
  }
  return 0;
}

namespace {

// The library's own graphs: their handles, -1 (or 0) until made and again
// once deleted, through the delete notification.
struct SystemGraphs {
  int32_t white = -1;
  int32_t noise = -1;
};
SystemGraphs g_systemGraphs;

// A graph of `image` (released here) with the load block as `format` sets
// it, kept in `stored` and marked the library's own.
template <class Format>
int MakeSystemGraph(int32_t& stored, BASEIMAGE& image, const Format& format) {
  // Without pixels there is nothing to build, and `stored` keeps its value.
  if (!image.Pixels) return -1;
  GraphLoadParam param;
  Graphics_Image_InitLoadParam(&param);
  // Applied after the defaults, so the caller's format overrides them.
  format(param.create);
  Graphics_WaitWhileInactiveOutsidePump();
  int handle = Handle_Create(HandleType_Graph, 0, -1);
  if (handle >= 0 && Graphics_Image_MakeGraphFromBaseImage(&param.create, 0, handle, &image, nullptr, 1, 0) < 0) {
    Handle_Delete(handle);
    handle = -1;
  }
  // Set before the notification is registered; a handle deleted after a failed build was never
  // tied to the variable.
  stored = handle;
  if (handle >= 0) {
    // The handle system keeps this address, so `stored` must outlive the graph. Both callers pass
    // members of a global.
    Handle_SetDeleteNotifyVariable(handle, &stored);
    SetGraphLibraryOwned(handle, 1);
  }
  BaseImage_Release(&image);
  return stored;
}

constexpr float kNoiseValues[16] = {-0.57244056f, 0.19759855f, 0.5750929f,  -0.51832265f, -0.2671914f, 0.37337148f,
                                    0.57004905f,  0.16879626f, -0.40046382f, -0.7277528f,  -0.8991244f, -0.23435757f,
                                    -0.2822068f,  0.22260723f, 0.46952167f,  0.74382514f};

}  // namespace

int Graphics_Image_GetWhiteGraph() {
  // Tests for more than 0, since both 0 and -1 stand for a graph that is not there.
  if (g_systemGraphs.white > 0) return g_systemGraphs.white;
  BASEIMAGE image{};
  // Fills whole rows by pitch. With every byte 0xFF, each channel including alpha is at its
  // maximum.
  if (BaseImage_CreateARGB8(8, 8, &image) == 0) std::memset(image.Pixels, 0xFF, static_cast<size_t>(image.Pitch) * 8);
  // The plain format's transparent colour is 0xFF00FF.
  return MakeSystemGraph(g_systemGraphs.white, image,
                         [](GraphCreateParam& create) { Graphics_Image_SetCreateGraphFormat(&create, 16, 1, 0); });
}

int Graphics_Image_GetNoiseGraph4x4() {
  if (g_systemGraphs.noise > 0) return g_systemGraphs.noise;
  BASEIMAGE image{};
  if (BaseImage_CreateARGBF32(4, 4, &image) == 0) {
    for (int k = 0; k < 16; ++k) {
      // Rows are stepped in bytes by the pitch and columns in floats, four to a texel: k = 6 is
      // row 1, column 2, eight floats in.
      float* texel = reinterpret_cast<float*>(static_cast<uint8_t*>(image.Pixels) + (k / 4) * image.Pitch) + (k % 4) * 4;
      texel[0] = texel[1] = texel[2] = kNoiseValues[k];
      texel[3] = 1.0f;
    }
  }
  return MakeSystemGraph(g_systemGraphs.noise, image, [](GraphCreateParam& create) {
    Graphics_Image_SetCreateGraphFormat(&create, 32, 1, 0);
    // These come after the format call so that they have the last word over what it sets.
    create.alpha = 0;
    create.alphaTest = 0;
    create.isFloat = 1;
    create.channelCount = 4;
    create.channelBits = 32;
  });
}

// The old reference is dropped first. If both entries already share one block, its count is at
// least 2, so the drop cannot free it. The two entries must be different ones, as the release
// clears the pointer of `entry`.
void Graphics_Image_ShareReloadSourceOf(GraphHandleEntry* entry, const GraphHandleEntry* from) {
  Graphics_Image_ReleaseReloadSource(entry);
  entry->reloadSource = from->reloadSource;
  if (entry->reloadSource) ++entry->reloadSource->refCount;
}

// Does nothing when no source is held, and clears the pointer, so a second call is harmless.
void Graphics_Image_ReleaseReloadSource(GraphHandleEntry* entry) {
  GraphReloadSource* reload = entry->reloadSource;
  entry->reloadSource = nullptr;
  if (reload && --reload->refCount == 0) Memory_Free(reload);
}

// Copes with an entry that was only partly set up, which is what a failed derivation leaves when
// it deletes its handle.
int Graphics_Image_ReleaseGraphEntry(HandleHeader* header) {
  GraphHandleEntry* entry = AsEntry(header);
  // No render target may stay on a graph that is gone. The further slots
  // exist only with a hardware back end.
  if (GetActiveDrawScreen() == header->handle) SetActiveDrawScreen(-4);
  Graphics_EmptyRenderTargetSlots(header->handle);
  if (GraphSourceImage* source = entry->source) {
    // The graph's own view goes before the source image whose pixels it looks at.
    if (!source->format.usesTextures) MemImgRelease(&entry->memImg);
    if (--source->refCount == 0) ReleaseSourceImage(source);
    entry->source = nullptr;
  }
  Graphics_Image_ReleaseReloadSource(entry);
  // Writes through the registered pointer, which must therefore still be valid when the graph is
  // deleted.
  if (entry->lostFlag) *entry->lostFlag = 1;
  return 0;
}

void Graphics_Image_DumpGraphHandle(HandleHeader* header) {
  const GraphHandleEntry* entry = AsEntry(header);
  const GraphReloadSource* reload = entry->reloadSource;
  const wchar_t* path = reload && reload->filePath ? reload->filePath : L"None";
  Log_FormatUTF16(L"Handle:0x%08x Size:%dx%d UsePos:%d,%d File:%s", header->handle, entry->width, entry->height,
                  entry->x, entry->y, path);
}

// Integer form: both coordinate sets carry the same values, and the zero asyncContext lets a
// pending load of the source finish first.
int DeriveGraphFromRect(int x, int y, int width, int height, int sourceHandle) {
  const int handle = Handle_Create(HandleType_Graph, 0, -1);
  if (handle < 0) return -1;
  if (Graphics_Image_DeriveGraphInto(handle, 0, x, static_cast<float>(x), y, static_cast<float>(y), width,
                                     static_cast<float>(width), height, static_cast<float>(height), sourceHandle,
                                     0) < 0) {
    // Deleting the handle also gives back the references the derivation may already have taken.
    Handle_Delete(handle);
    return -1;
  }
  return handle;
}

// When asyncContext is non-zero, the handle's load count is lowered on success and failure alike,
// and on failure before the handle is deleted.
int DeriveGraphFromRectF(int useFloat, int x, float xf, int y, float yf, int width, float widthF, int height,
                         float heightF, int sourceHandle, int asyncContext) {
  const int handle = Handle_Create(HandleType_Graph, asyncContext, -1);
  if (handle < 0) return -1;
  if (Graphics_Image_DeriveGraphInto(handle, useFloat, x, xf, y, yf, width, widthF, height, heightF, sourceHandle,
                                     asyncContext) < 0) {
    if (asyncContext) Handle_DecASyncLoadCount(handle);
    Handle_Delete(handle);
    return -1;
  }
  if (asyncContext) Handle_DecASyncLoadCount(handle);
  return handle;
}

// A start outside the source graph is refused, but a size that reaches too far is clipped: x = 200
// and width = 100 in a graph 256 wide leaves 56. The starts are checked in both forms whatever
// useFloat says, so callers must supply both.
int Graphics_Image_DeriveGraphInto(int newHandle, int useFloat, int x, float xf, int y, float yf, int width,
                                   float widthF, int height, float heightF, int sourceHandle, int asyncContext) {
  // asyncContext serves as noWait: load work must not wait for the source here, while other
  // callers do.
  const GraphHandleEntry* source = Graphics_Image_GetGraphEntry(sourceHandle, asyncContext);
  if (!source) return -1;
  if (x < 0 || x >= source->width || y < 0 || y >= source->height) return -1;
  // Written as a negated test so that a NaN, which fails each comparison, is refused as well.
  if (!(xf >= 0 && xf < source->widthF && yf >= 0 && yf < source->heightF)) return -1;
  // An empty rectangle would reach the software renderer as an empty view.
  if (useFloat ? !(widthF > 0 && heightF > 0) : width <= 0 || height <= 0) return -1;
  // Added in 64 bits, so a huge width is clipped instead of overflowing.
  if (static_cast<int64_t>(x) + width > source->width) width = source->width - x;
  if (static_cast<int64_t>(y) + height > source->height) height = source->height - y;
  if (xf + widthF > source->widthF) widthF = source->widthF - xf;
  if (yf + heightF > source->heightF) heightF = source->heightF - yf;
  return Graphics_Image_SetupDerivedGraph(newHandle, useFloat, x, xf, y, yf, width, widthF, height, heightF,
                                          sourceHandle, asyncContext);
}

// Expects a rectangle already checked and clipped, and a new entry without a source, since its
// source pointer is overwritten without a release.
int Graphics_Image_SetupDerivedGraph(int newHandle, int useFloat, int x, float xf, int y, float yf, int width,
                                     float widthF, int height, float heightF, int sourceHandle, int asyncContext) {
  GraphHandleEntry* entry = Graphics_Image_GetGraphEntry(newHandle, 1);
  const GraphHandleEntry* source = Graphics_Image_GetGraphEntry(sourceHandle, 1);
  if (!entry || !source || !source->source) return -1;
  entry->source = source->source;
  // Taken before the pieces are built. If that fails, the caller deletes the handle and the
  // release callback drops it again.
  ++entry->source->refCount;
  Graphics_Image_ShareReloadSourceOf(entry, source);
  entry->loadX = source->loadX + x;
  entry->loadY = source->loadY + y;
  entry->loadXF = source->loadXF + xf;
  entry->loadYF = source->loadYF + yf;
  // Offsets add up, so deriving from a derived graph still gives a position in the source image: a
  // parent at 64 and x = 10 give 74. The load position accumulates in the same way on its own.
  entry->x = source->x + x;
  entry->y = source->y + y;
  entry->xf = source->xf + xf;
  entry->yf = source->yf + yf;
  entry->width = width;
  entry->height = height;
  entry->widthF = widthF;
  entry->heightF = heightF;
  // The keep flags are inherited; the library-owned mark and the lost flag are not.
  entry->neverDelete = source->neverDelete;
  entry->keepUnlessShutdown = source->keepUnlessShutdown;
  return Graphics_Image_BuildDrawPieces(newHandle, useFloat, asyncContext);
}

// Expects position and size to be set in both forms. In texture mode it makes two passes: the
// first counts the overlapped textures so that the entry can grow, the second fills the pieces.
int Graphics_Image_BuildDrawPieces(int handle, int useFloat, int asyncContext) {
  // The graph is being made: its own pending load must not be waited for.
  GraphHandleEntry* entry = Graphics_Image_GetGraphEntry(handle, 1);
  if (!entry || !entry->source) return -1;
  GraphSourceImage* source = entry->source;
  if (!source->format.usesTextures) {
    // Drops any earlier view first, so a rebuild does not leave one behind.
    MemImgRelease(&entry->memImg);
    if (entry->width <= 0 || entry->height <= 0) return -1;
    MemImgMakeView(&entry->memImg, &source->memImg, entry->x, entry->y, entry->width, entry->height);
    return MemImgIsValid(&entry->memImg) ? 0 : -1;
  }
  // Guards the fixed-size overlap array below.
  if (source->textureCount > GraphSourceTextureMax) return -1;
  bool overlaps[GraphSourceTextureMax];
  int count = 0;
  for (int i = 0; i < source->textureCount; ++i) {
    overlaps[i] = Overlaps(source->textures[i], *entry, useFloat);
    count += overlaps[i];
  }
  // A graph that touches no texture could not be drawn, so this counts as a failure.
  if (count == 0) {
    Log_AddUTF16(L"テクスチャ描画情報の作成に失敗しました\n");
    return -1;
  }
  // The entry has room for four pieces. A graph lying across 3 x 2 textures needs six, so its
  // block is enlarged to hold them.
  if (count > GraphInlinePieces) {
    if (Handle_ResizeData(handle, GraphHandleEntry_Size(count)) < 0) {
      Log_AddUTF16(L"画像描画情報格納用メモリの確保に失敗しました\n");
      return -1;
    }
    // The block may have moved.
    entry = Graphics_Image_GetGraphEntry(handle, 1);
  }
  // Stored after the possible resize, through the refreshed pointer, because the old one may point
  // at freed memory.
  entry->pieceCount = count;
  GraphTexturePiece* piece = entry->pieces;
  for (int i = 0; i < source->textureCount; ++i)
    if (overlaps[i]) FillPiece(piece++, &source->textures[i], *entry, useFloat);
  return 0;
}

namespace {

// A size query's answer: the screen's, a graph's (its own or its first
// texture's) or a shadow map's size; -1 for any other handle.
int AnswerSize(int handle, bool screens, bool textureSize, int* width, int* height) {
  int w = 0;
  int h = 0;
  if (screens && (handle == -2 || handle == -4)) {
    // Only the graph size query accepts the screen values; the texture query has them fail as
    // unknown handles.
    GetMainScreenSizeSetting(&w, &h);
  } else if (const GraphHandleEntry* entry = Graphics_Image_GetGraphEntry(handle, 0)) {
    const GraphSourceImage* source = entry->source;
    // Falls back to the graph's own size in software mode or without textures. Over several
    // textures only the first one's size is given.
    const bool textured = textureSize && source && source->format.usesTextures && source->textureCount > 0;
    w = textured ? source->textures[0].textureWidth : entry->width;
    h = textured ? source->textures[0].textureHeight : entry->height;
  } else if (const ShadowMapHandleEntry* shadowMap = Graphics_ShadowMap_GetEntry(handle, 0)) {
    w = shadowMap->width;
    h = shadowMap->height;
  } else {
    // The outputs are left untouched on failure.
    return -1;
  }
  if (width) *width = w;
  if (height) *height = h;
  return 0;
}

}  // namespace

int GetGraphSizeInfo(int handle, int* width, int* height) { return AnswerSize(handle, true, false, width, height); }

int GetGraphTextureSizeInfo(int handle, int* width, int* height) {
  return AnswerSize(handle, false, true, width, height);
}

// Does not wait, so a graph that is still loading can be marked.
int SetGraphLibraryOwned(int handle, int flag) {
  GraphHandleEntry* entry = Graphics_Image_GetGraphEntry(handle, 1);
  if (!entry) return -1;
  entry->libraryOwned = flag != 0;
  return 0;
}

// Finishes a pending load first. A graph has one flag, so a second call replaces the first
// pointer, which is then no longer written to.
int RegisterGraphLostFlag(int handle, int32_t* flag) {
  GraphHandleEntry* entry = Graphics_Image_GetGraphEntry(handle, 0);
  if (!entry) return -1;
  entry->lostFlag = flag;
  if (flag) *flag = 0;
  return 0;
}
