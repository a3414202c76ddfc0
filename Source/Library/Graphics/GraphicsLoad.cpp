/*
 * Turns files, file images in memory and BASEIMAGEs into graphs, fills graphs and puts lost graph
 * contents back. Loads pack a GraphLoadRequest, pass through Graphics_Image_LoadGraph, which
 * creates or checks the handle, and then run Graphics_Image_LoadGraphCore at once or from the
 * asynchronous queue. The core obtains the pixels, sets up the graph, uploads, and keeps a reload
 * source with the graph, or tries a movie when no image could be read.
 * Graphics_Image_RestoreAllGraphs later replays those reload sources through the same upload
 * routines. Image uploads end in Graphics_Image_BltBaseImageToGraphBase, which splits between the
 * hardware back end and software memory images.
 */
#include "Graphics/GraphicsLoad.h"

#include <algorithm>
#include <cstring>
#include <cwchar>

#include "Core/ASyncLoad.h"
#include "Core/Log.h"
#include "Core/Memory.h"
#include "Files/File.h"
#include "Graphics/GraphicsDispatch.h"
#include "Graphics/GraphicsDrawState.h"
#include "Graphics/GraphicsMovie.h"
#include "Graphics/GraphicsShape.h"
#include "Graphics/SoftImage.h"
#include "Windows/GraphicsDispatchWin.h"
#include "Image/BaseImageBlocks.h"
#include "Image/BaseImageMirror.h"
#include "Text/Char.h"
#include "Windows/ImageWin.h"
#include "Windows/LibraryWin.h"

namespace {

// Counted in wchar_t, not bytes: File_ConvertFullPath is given sizeof path, while NarrowToWide
// takes this count itself.
constexpr size_t kPathUnits = 1024;

// A graph that has no source yet answers false, the same answer a software graph gives.
bool UsesTextures(const GraphHandleEntry* entry) { return entry->source && entry->source->format.usesTextures; }

GraphHandleEntry* Entry(int handle, int asyncContext) { return Graphics_Image_GetGraphEntry(handle, asyncContext); }

// The library's narrow text as wide text; false when it does not fit.
bool NarrowToWide(const char* text, wchar_t* out, size_t outUnits) {
  if (!text) return false;
  const int length = CharCode_StrLen(CharCode_GetNarrowFormat(), text);
  // The length leaves out the terminator, so a length equal to outUnits is refused too: with 1024
  // units the longest accepted text is 1023.
  if (length < 0 || static_cast<size_t>(length) >= outUnits) return false;
  // The conversion takes the output size in bytes, hence the multiplication.
  return CharCode_ConvertString(text, -1, CharCode_GetNarrowFormat(), out, outUnits * sizeof(wchar_t),
                                CharCode_GetWideFormat()) >= 0;
}

// A whole-word XRGB8888 colour key compares the unused byte too; every
// uploaded pixel carries it as 0xFF, whichever conversion wrote it.
void SetUnusedBytes(MEMIMG* image, const GraphicsRect& rect) {
  const MemImgBase* base = image->Base;
  // With alpha the top byte holds real data, and palette pixels are not 32-bit words, so both are
  // left as they are.
  if (base->PixelFormat != MemImgFormatXRGB8888 || base->UseAlpha || base->UsePalette) return;
  for (int y = rect.top; y < rect.bottom; ++y) {
    auto* row = reinterpret_cast<uint32_t*>(image->Pixels + y * base->Pitch);
    // The colour bits are untouched: 0x00123456 becomes 0xFF123456.
    for (int x = rect.left; x < rect.right; ++x) row[x] |= 0xFF000000u;
  }
}

// The palette index of the current transparent colour in a palette image.
void SetPaletteTransparentIndex(MemImgBase* base) {
  // The key is held as 0xRRGGBB and is turned into the layout of the palette entries before
  // anything is compared.
  const uint32_t key = Graphics_Image_CreateSettings.transColor;
  const uint32_t code = MakeColorCodeForFormat(MemImgGetColorFormat(base->PixelFormat, 0, 0), (key >> 16) & 0xFF,
                                               (key >> 8) & 0xFF, key & 0xFF, 0);
  // Index 0 stands when no entry matches. With several matches the lowest index wins, as the loop
  // returns at the first.
  base->TransColor = 0;
  for (int i = 0; i < 256; ++i) {
    // RGB565 palettes have 16-bit entries. The others have 32-bit ones whose top byte is masked
    // off on both sides, so 0xFF00FF00 still matches a key of 0x0000FF00.
    const bool match = base->PixelFormat == MemImgFormatRGB565
                           ? static_cast<const uint16_t*>(base->Palette)[i] == (code & 0xFFFF)
                           : (static_cast<const uint32_t*>(base->Palette)[i] & 0xFFFFFF) == (code & 0xFFFFFF);
    if (match) {
      base->TransColor = static_cast<uint32_t>(i);
      return;
    }
  }
}

// Reload-source block: the record, then whatever it keeps, 16-byte aligned.
size_t Align(size_t n) { return (n + 15) & ~size_t{15}; }


}  // namespace

// Takes the first source present, in the order file, memory, BASEIMAGE. `obtained` ends as 0 for a
// colour and an alpha image, 1 for colour alone and negative for failure; the later steps read
// s->alpha only when it is 0. A result that is not negative must be paired with one
// Graphics_Image_ReleaseSourceImages.
void Graphics_Image_ObtainSourceImages(GraphLoadRequest* r, GraphSourceImages* s) {
  // With a null here the loader has nowhere to put a separate alpha image.
  BASEIMAGE* alphaOut = r->param.create.noSeparateAlpha ? nullptr : &s->alpha;
  if (r->fileName) {
    s->obtained = BaseImage_LoadWithAlpha(&r->param.image, r->fileName, nullptr, 0, 0, nullptr, 0, 0, &s->image,
                                          alphaOut, 0, 0);
  } else if (r->memory) {
    s->obtained = BaseImage_LoadWithAlpha(&r->param.image, nullptr, r->memory, r->memorySize, 1, r->alphaMemory,
                                          r->alphaMemorySize, r->alphaMemory ? 1 : 2, &s->image, alphaOut, 0, 0);
  } else if (r->image) {
    // Only the header is copied. The pixels are still the caller's, so the mirroring below changes
    // them in place until the release step turns them back.
    s->image = *r->image;
    if (r->alphaImage) s->alpha = *r->alphaImage;
    s->obtained = r->alphaImage ? 0 : 1;
    s->callerOwned = true;
  }
  if (s->obtained < 0 || r->mirror != 1) return;
  // Blocks are mirrored as plain pixels; a caller's blocks stay as they are.
  if (!s->callerOwned && (BaseImage_ConvertToPlainFormat(&s->image, 1) != 0 ||
                          (s->obtained == 0 && BaseImage_ConvertToPlainFormat(&s->alpha, 1) != 0))) {
    // Released before `obtained` turns negative, because the release returns at once on a negative
    // value and the images would stay allocated.
    Graphics_Image_ReleaseSourceImages(r, s);
    s->obtained = -1;
    return;
  }
  BaseImage_MirrorH(&s->image);
  if (s->obtained == 0) BaseImage_MirrorH(&s->alpha);
}

// Call it once for each successful obtain: for a caller's images it mirrors again, so a second
// call would leave them flipped.
void Graphics_Image_ReleaseSourceImages(GraphLoadRequest* r, GraphSourceImages* s) {
  if (s->obtained < 0) return;
  if (s->callerOwned) {
    // The caller's pixels were mirrored in place: put them back.
    if (r->mirror == 1) {
      BaseImage_MirrorH(&s->image);
      if (s->obtained == 0) BaseImage_MirrorH(&s->alpha);
    }
    // Nothing is freed here, since the caller still owns these pixels.
    return;
  }
  BaseImage_Release(&s->image);
  if (s->obtained == 0) BaseImage_Release(&s->alpha);
}

namespace {

// Packed queued load: the request block, the full path, and copies of the
// memory images (the caller may free its buffers as soon as the call returns).
void PutRequest(void* area, int* offset, const GraphLoadRequest* r, const wchar_t* path, void* memory,
                void* alphaMemory) {
  // LoadGraphAsync reads these four items back in exactly this order, so a change here needs the
  // same change there. The request is stored byte for byte, and the pointers inside it are still
  // the caller's; the path and the two copies that follow take their place.
  ASyncLoad_PutBlock(area, offset, r, sizeof *r);
  ASyncLoad_PutString(area, offset, path);
  ASyncLoad_PutBlock(area, offset, &memory, sizeof memory);
  ASyncLoad_PutBlock(area, offset, &alphaMemory, sizeof alphaMemory);
}

// The queued half of a load: rebuilds the request, runs the core in asynchronous context, then
// gives up the load count that Graphics_Image_LoadGraph took for the handle. It owns the two
// memory copies and frees them whether the load worked or not.
void LoadGraphAsync(ASyncLoadItem* item) {
  int offset = 0;
  GraphLoadRequest request;
  std::memcpy(&request, ASyncLoad_GetBlock(item->parameters, &offset, nullptr), sizeof request);
  // The name points at the string inside the item's parameters, not at a buffer of its own, so the
  // parameters must last until the core returns.
  request.fileName = ASyncLoad_GetString(item->parameters, &offset);
  void* memory;
  void* alphaMemory;
  std::memcpy(&memory, ASyncLoad_GetBlock(item->parameters, &offset, nullptr), sizeof memory);
  std::memcpy(&alphaMemory, ASyncLoad_GetBlock(item->parameters, &offset, nullptr), sizeof alphaMemory);
  // Replaces the pointers saved in the request block, whose buffers the caller may have freed by
  // now.
  request.memory = memory;
  request.alphaMemory = alphaMemory;
  const int result = Graphics_Image_LoadGraphCore(&request, 1);
  // The copies can go once the core is done, as the reload source made for an image keeps its own
  // copy of the bytes.
  Memory_Free(memory);
  Memory_Free(alphaMemory);
  // Stored before the load count drops, so the result is already there when the handle stops
  // counting as loading. The header is looked up afresh and may be null.
  if (HandleHeader* header = Handle_GetHeader(request.handle)) header->loadResult = result < 0 ? -1 : 0;
  // A failed new graph is deleted together with its count. A failed reload keeps its graph, which
  // existed before the request, and only drops the count.
  if (result < 0 && !request.recreate) {
    Handle_DecASyncLoadCountAndDelete(request.handle);
  } else {
    Handle_DecASyncLoadCount(request.handle);
  }
}


// Returns 0 once the job is queued, after which the job gives up the handle's load count. On -1
// nothing was queued, and the count stays with Graphics_Image_LoadGraph, which drops it.
int QueueLoad(GraphLoadRequest* r) {
  wchar_t path[kPathUnits];
  // Made a full path now, so the job does not depend on the current directory at the time it runs.
  if (r->fileName && File_ConvertFullPath(r->fileName, path, sizeof path, nullptr) < 0) return -1;
  const wchar_t* name = r->fileName ? path : nullptr;
  const int slot = Graphics_Image_QueueLoadWork(
      r->memory, r->memorySize, r->alphaMemory, r->alphaMemorySize, LoadGraphAsync, r->handle,
      [&](void* area, int* offset, void* memory, void* alphaMemory) {
        PutRequest(area, offset, r, name, memory, alphaMemory);
      });
  if (slot < 0) return -1;
  // Ties the queue slot to the handle, so the pending load can be found from the graph.
  Handle_SetASyncLoadItem(r->handle, slot);
  return 0;
}

}  // namespace

// Returns a copy the caller owns. Null means null input or no memory; an empty image still gives a
// block, because one byte is asked for when the size is 0.
void* Graphics_Image_CopyFileImage(const void* bytes, size_t size) {
  if (!bytes) return nullptr;
  void* copy = Memory_Alloc(size ? size : 1, __FILE__, __LINE__);
  if (copy) std::memcpy(copy, bytes, size);
  return copy;
}

void Graphics_Image_InitLoadParam(GraphLoadParam* param) {
  BaseImage_InitLoadParam(&param->image, 0);
  Graphics_Image_InitCreateGraphParams(&param->create);
}

// Records what Graphics_Image_RestoreAllGraphs needs to fill the graph again. The first source
// present is taken, in the order shared handle, file, memory, BASEIMAGE; with none of them the
// graph simply ends up without a record and the result is 0.
int Graphics_Image_SetReloadSource(int handle, const wchar_t* fileName, const void* memory, size_t memorySize,
                                   const void* alphaMemory, size_t alphaMemorySize, const BASEIMAGE* image,
                                   const BASEIMAGE* alphaImage, int mirror, int premultiplied, int transparentOff,
                                   int shareFromHandle) {
  GraphHandleEntry* entry = Entry(handle, 1);
  if (!entry) return -1;
  // The old record is let go first, so a failure further down leaves the graph with no record
  // rather than an outdated one.
  Graphics_Image_ReleaseReloadSource(entry);
  // With a handle to share from, the other arguments are ignored. If that handle has no graph,
  // nothing is shared and the result is still 0.
  if (shareFromHandle >= 0) {
    if (const GraphHandleEntry* from = Entry(shareFromHandle, 1)) Graphics_Image_ShareReloadSourceOf(entry, from);
    return 0;
  }
  wchar_t path[kPathUnits];
  // The record and all it keeps go into one allocation. The sizes added up here must cover each
  // `keep` call below, with the same rounding, or the copies would run past the end.
  size_t bytes = Align(sizeof(GraphReloadSource));
  if (fileName) {
    if (File_ConvertFullPath(fileName, path, sizeof path, nullptr) < 0) return -1;
    // The extra unit is the terminator. A 20-character path takes 42 bytes with 2-byte units,
    // rounded up to 48.
    bytes += Align((std::wcslen(path) + 1) * sizeof(wchar_t));
  } else if (memory) {
    bytes += Align(memorySize) + Align(alphaMemory ? alphaMemorySize : 0);
  } else if (image) {
    // Every face and level the images hold (a block image's pitch is 0).
    bytes += 2 * Align(sizeof(BASEIMAGE)) + Align(BaseImage_StoredBytes(image)) +
             Align(BaseImage_StoredBytes(alphaImage));
  } else {
    return 0;
  }
  // Zeroed memory leaves the pointers of the unused source kinds null, and the restore tells the
  // kinds apart by those nulls.
  auto* block = static_cast<uint8_t*>(Memory_AllocZero(bytes, __FILE__, __LINE__));
  if (!block) {
    Log_AddUTF16(fileName ? L"転送する画像ファイルのファイル名を保存するメモリ領域の確保に失敗しました\n"
                 : memory ? L"転送する画像データを保存するメモリ領域の確保に失敗しました\n"
                          : L"転送する基本イメージを保存するメモリ領域の確保に失敗しました\n");
    return -1;
  }
  auto* reload = reinterpret_cast<GraphReloadSource*>(block);
  // The kept data starts at the first 16-byte step after the record, matching the size reserved
  // for it above.
  uint8_t* at = block + Align(sizeof(GraphReloadSource));
  // Copies one item to the current place and moves on by its rounded size, so a 20-byte item
  // advances `at` by 32 and the next one stays aligned. Returns where the copy lies.
  const auto keep = [&at](const void* data, size_t size) {
    std::memcpy(at, data, size);
    void* kept = at;
    at += Align(size);
    return kept;
  };
  if (fileName) {
    reload->filePath = static_cast<const wchar_t*>(keep(path, (std::wcslen(path) + 1) * sizeof(wchar_t)));
  } else if (memory) {
    reload->fileImage = keep(memory, memorySize);
    reload->fileSize = static_cast<int32_t>(memorySize);
    if (alphaMemory) {
      reload->alphaFileImage = keep(alphaMemory, alphaMemorySize);
      reload->alphaFileSize = static_cast<int32_t>(alphaMemorySize);
    }
  } else {
    const auto keepImage = [&](const BASEIMAGE* source) {
      auto* copy = static_cast<BASEIMAGE*>(keep(source, sizeof *source));
      // The copied header still points at the source's pixels, so it is redirected to the copy in
      // this block; otherwise the record would depend on memory it does not own.
      copy->Pixels = source->Pixels ? keep(source->Pixels, BaseImage_StoredBytes(source)) : nullptr;
      return copy;
    };
    reload->colorImage = keepImage(image);
    if (alphaImage) reload->alphaImage = keepImage(alphaImage);
  }
  // The restore reads entry 0 as the mirror flag and entry 1 as the premultiplied flag, both when
  // it decodes and when it compares two records.
  reload->loadOptions[0] = mirror;
  reload->loadOptions[1] = premultiplied;
  reload->loadOptions[2] = transparentOff;
  // Counts the graph this record is made for; sharing lets further graphs use the same block.
  reload->refCount = 1;
  // Attached last, so the graph never holds a half-filled record.
  entry->reloadSource = reload;
  return 0;
}

// The common entry of loads, new or into an existing graph. Returns the handle for a new graph, 0
// for a reload and -1 on failure. A load count is held on the handle while work runs in
// asynchronous context or waits in the queue, and each way out must give it up exactly once: here,
// or in LoadGraphAsync when the job was queued.
int Graphics_Image_LoadGraph(GraphLoadRequest* request, int async, int asyncContext) {
  if (!asyncContext) Graphics_WaitWhileInactiveOutsidePump();
  // BASEIMAGE pixels stay the caller's: such loads run at once.
  const bool queue = async && !asyncContext && !request->image;
  if (request->recreate) {
    // A graph with a load still pending is refused, so two loads do not write to it at once.
    if (Handle_IsASyncLoading(request->handle) != 0) return -1;
    if (!Entry(request->handle, 1)) return -1;
    // A new graph gets its count from Handle_Create; an existing one has to be given it here.
    if (asyncContext || queue) Handle_IncASyncLoadCount(request->handle, -1);
  } else {
    // Zero or less means no particular handle was asked for, and it is passed on as -1.
    const int requested = request->param.create.requestedHandle;
    request->handle = Handle_Create(HandleType_Graph, asyncContext || queue ? 1 : 0, requested > 0 ? requested : -1);
    if (request->handle < 0) return -1;
  }
  int result;
  if (queue) {
    result = QueueLoad(request);
    // The queued job now owns the load count, so this return must skip the decrement below. The
    // returned handle may not be filled yet.
    if (result == 0) return request->recreate ? 0 : request->handle;
  } else {
    result = Graphics_Image_LoadGraphCore(request, asyncContext);
  }
  // Reached by a load that ran in asynchronous context or one that could not be queued; in both
  // cases the count taken above is still held here.
  if (asyncContext || queue) Handle_DecASyncLoadCount(request->handle);
  if (result == 0) return request->recreate ? 0 : request->handle;
  // A new graph that failed is removed again. A failed reload leaves the existing graph in place.
  if (!request->recreate) {
    Handle_Delete(request->handle);
    request->handle = -1;
  }
  return -1;
}

// Does the real work for both immediate and queued loads and returns 0 or a negative value. It
// neither deletes the handle nor touches its load count on failure; that is left to the caller.
int Graphics_Image_LoadGraphCore(GraphLoadRequest* request, int asyncContext) {
  GraphSourceImages images;
  Graphics_Image_ObtainSourceImages(request, &images);
  if (images.obtained >= 0) {
    const BASEIMAGE* alpha = images.obtained == 0 ? &images.alpha : nullptr;
    int result = Graphics_Image_MakeGraphFromBaseImage(&request->param.create, request->recreate, request->handle,
                                                       &images.image, alpha, request->textureFlag, asyncContext);
    // The record is made after a successful upload and before the images are released, and that
    // order matters: a caller's mirrored pixels are still mirrored now, so the stored copy is too,
    // and the restore uploads it without flipping. For a file or memory image the images passed
    // are null, and the path or the bytes are kept instead. A failure to keep the record does not
    // fail the load.
    if (result == 0)
      Graphics_Image_SetReloadSource(request->handle, request->fileName, request->memory, request->memorySize,
                                     request->alphaMemory, request->alphaMemorySize,
                                     images.callerOwned ? request->image : nullptr,
                                     images.callerOwned ? request->alphaImage : nullptr, request->mirror,
                                     request->param.image.premultipliedAlpha,
                                     Graphics_Image_CreateSettings.uploadTransparentOff, -1);
    Graphics_Image_ReleaseSourceImages(request, &images);
    return result;
  }
  // A reload cannot turn an image graph into a movie, and a BASEIMAGE has no file data a movie
  // could be opened from.
  if (request->recreate || (!request->fileName && !request->memory)) return -1;
  if (request->fileName) {
    // Opened and closed again just to tell a missing file, which is logged by its full path, from
    // a file that no image loader accepts.
    const FileStreamId stream = FileStream_Open(request->fileName, 0, 1, 0);
    if (!stream) {
      wchar_t path[kPathUnits];
      // The log line still needs some text when the path cannot be made full.
      if (File_ConvertFullPath(request->fileName, path, sizeof path, nullptr) < 0) std::wcsncpy(path, L"?", kPathUnits);
      Log_FormatUTF16(L"画像ファイル %s がありません", path);
      return -1;
    }
    FileStream_Close(stream);
  }
  // What no image loader takes may be a movie.
  if (Graphics_Image_OpenMovieGraph(request, request->handle, request->fileName, request->memory,
                                    request->memorySize, request->textureFlag, request->movieOption, 0,
                                    asyncContext) != 0)
    return -1;
  // Starts the movie's graph as transparent black.
  FillGraph(request->handle, 0, 0, 0, 0);
  return 0;
}

// Sets up a graph and uploads to it, or with `recreate` uploads into the graph as it stands. Setup
// is skipped for a reload, so the create parameters and textureFlag have no effect then.
int Graphics_Image_MakeGraphFromBaseImage(const GraphCreateParam* param, int recreate, int handle,
                                          const BASEIMAGE* image, const BASEIMAGE* alphaImage, int textureFlag,
                                          int asyncContext) {
  // The header is copied because its format is updated next and the caller's image is const. The
  // pixels are shared, not copied.
  BASEIMAGE colour = *image;
  ColorFormat_UpdateUnusedMask(&colour.Format);
  BASEIMAGE alpha;
  if (alphaImage) {
    alpha = *alphaImage;
    ColorFormat_UpdateUnusedMask(&alpha.Format);
  }
  const BASEIMAGE* alphaUsed = alphaImage ? &alpha : nullptr;
  const int transparent = Graphics_Image_CreateSettings.uploadTransparentOff ? 0 : 1;
  if (recreate) {
    const GraphHandleEntry* entry = Entry(handle, asyncContext);
    // A reload keeps the existing surface, so the new image must have exactly the graph's size: a
    // 64 x 64 image is refused for a 128 x 64 graph.
    if (!entry || entry->width != colour.Width || entry->height != colour.Height) return -1;
    if (alphaImage && (alpha.Width != colour.Width || alpha.Height != colour.Height)) return -1;
    // A failed upload is reported: the graph would otherwise show stale pixels as loaded.
    return Graphics_Image_BltBaseImageToGraphAt(&colour, alphaUsed, 0, 0, handle, transparent, asyncContext);
  }
  const int setup = Graphics_Image_SetupGraphForBaseImage(param, handle, &colour, alphaUsed, textureFlag, asyncContext);
  if (setup < 0) return setup;
  return Graphics_Image_BltBaseImageToGraphAt(&colour, alphaUsed, 0, 0, handle, transparent, asyncContext);
}

// Derives the graph's format from the image and sets the handle up for it, without uploading
// pixels. The separate alpha image must match the colour image in size.
int Graphics_Image_SetupGraphForBaseImage(const GraphCreateParam* param, int handle, const BASEIMAGE* image,
                                          const BASEIMAGE* alphaImage, int textureFlag, int asyncContext) {
  if (!Graphics_DrawState.graphicsInitialised) return -1;
  if (!asyncContext) Graphics_WaitWhileInactiveOutsidePump();
  if (alphaImage && (alphaImage->Width != image->Width || alphaImage->Height != image->Height)) return -1;
  // A copy, so what the image dictates does not leak into the caller's parameters.
  GraphCreateParam block = *param;
  // Six images are taken as the faces of a cube map. The upload later checks that image and graph
  // agree on this.
  block.cubeMap = image->ImageCount == 6 ? 1 : 0;
  const ColorFormat& f = image->Format;
  // Formats with four channels count as having alpha even when no alpha width is given.
  const bool hasAlpha = f.AlphaWidth != 0 || f.ChannelCount == 4;
  const bool usesTextures = Graphics_IsHardwareRunning() != 0;
  // A palette graph needs one byte per pixel with plain 8-bit colour masks, no separate alpha
  // image, and parameters that allow palettes. A palette with alpha is accepted only when the
  // hardware back end runs.
  const bool palette = f.BytesPerPixel == 1 && f.RedMask == 0xFF0000 && f.GreenMask == 0xFF00 && f.BlueMask == 0xFF &&
                       (usesTextures || !hasAlpha) && !alphaImage && !param->noPaletteTextures;
  // When the image gives no channel count or bits, the values from the parameters stay. Draw
  // targets keep count and float flag in fields of their own, while the bits go to the shared
  // field.
  if (f.ChannelCount && f.ChannelBits) {
    if (block.drawTarget) {
      block.drawTargetChannelCount = f.ChannelCount;
      block.drawTargetFloat = f.IsFloat;
    } else {
      block.channelCount = f.ChannelCount;
      block.isFloat = f.IsFloat;
    }
    block.channelBits = f.ChannelBits;
  }
  // The graph has alpha if either the image or a separate alpha image brings it. An image that
  // states no level count passes -1 instead of 0.
  return Graphics_Image_SetupGraphHandle(&block, handle, image->Width, image->Height, textureFlag,
                                         hasAlpha || alphaImage ? 1 : 0, palette ? 1 : 0, 8, f.Kind,
                                         image->MipCount ? image->MipCount : -1, asyncContext);
}

// Makes a graph straight from pixels, outside the request path. No reload source is recorded here,
// so Graphics_Image_RestoreAllGraphs passes over the result unless one is set later.
int Graphics_Image_CreateGraphFromBaseImage(const BASEIMAGE* image, const BASEIMAGE* alphaImage, int textureFlag,
                                            int asyncContext) {
  if (!asyncContext) Graphics_WaitWhileInactiveOutsidePump();
  GraphCreateParam param;
  Graphics_Image_InitCreateGraphParams(&param);
  const int handle = Handle_Create(HandleType_Graph, asyncContext, -1);
  if (handle < 0) return -1;
  const int result = Graphics_Image_MakeGraphFromBaseImage(&param, 0, handle, image, alphaImage, textureFlag, 0);
  // Gives up the load count before a failed handle is deleted, in the same order as
  // Graphics_Image_LoadGraph.
  if (asyncContext) Handle_DecASyncLoadCount(handle);
  if (result < 0) {
    Handle_Delete(handle);
    return -1;
  }
  return handle;
}

// The last step of an image upload: decodes blocks the target cannot take, then hands the
// rectangle to the hardware back end or converts it into the software memory image. destX and
// destY are in the graph, or in the whole source when wholeSource is set. Returns 0 or -1.
int Graphics_Image_BltBaseImageToGraphBase(const GraphicsRect* sourceRect, int destX, int destY, int handle,
                                           const BASEIMAGE* image, const BASEIMAGE* alphaImage, int blendImage,
                                           int useTransparentColor, int wholeSource, int asyncContext) {
  if (!Graphics_DrawState.graphicsInitialised) return -1;
  GraphHandleEntry* entry = Entry(handle, asyncContext);
  if (!entry || !entry->source) return -1;
  // Blocks cover whole 4 x 4 cells: the rectangle reaches the cell edges. The
  // headers keep their sizes, from which the levels of block data are found.
  GraphicsRect rect = *sourceRect;
  if (BaseImage_IsBlockKind(image->Format.Kind)) {
    // Each edge is rounded up to a multiple of 4: a 6 x 10 image is uploaded as 8 x 12, while
    // edges already on a multiple stay.
    for (int32_t* v : {&rect.left, &rect.top, &rect.right, &rect.bottom}) *v = (*v + 3) & ~int32_t{3};
  }
  // Cube images go only into cube graphs and plain images only into plain graphs.
  if ((image->ImageCount == 6) != (entry->source->format.cubeMap != 0)) return -1;
  // An empty rectangle counts as success with nothing to do.
  if (rect.right - rect.left < 1 || rect.bottom - rect.top < 1) return 0;
  const bool textures = UsesTextures(entry);
  // Blocks the target cannot take are decoded into copies: software graphs
  // take none, a back end says which its textures take.
  int decodeImage = BaseImage_IsBlockKind(image->Format.Kind);
  int decodeAlpha = alphaImage && BaseImage_IsBlockKind(alphaImage->Format.Kind);
  if (textures) {
    int askImage = 0, askAlpha = 0;
    Graphics_Hardware_CheckCompressedUpload_Platform(entry->source, image->Format.Kind, &askImage,
                                                     alphaImage ? alphaImage->Format.Kind : -1, &askAlpha);
    // The reply can only cancel a decode. Images that are not blocks are never sent through the
    // conversion.
    decodeImage = decodeImage && askImage;
    decodeAlpha = decodeAlpha && askAlpha;
  }
  // Working headers over the same pixels. They are used below whether or not a decode replaces
  // their pixels, so both cases share one path.
  BASEIMAGE plain = *image, plainAlpha = alphaImage ? *alphaImage : BASEIMAGE{};
  // The destructor frees whichever copies were made on every way out, including the case where the
  // colour image decoded and the alpha image then failed. The pointers are set only after a
  // conversion succeeded, so the caller's pixels are not freed through them.
  struct DecodedCopies {
    BASEIMAGE* image = nullptr;
    BASEIMAGE* alpha = nullptr;
    ~DecodedCopies() {
      if (image) BaseImage_Release(image);
      if (alpha) BaseImage_Release(alpha);
    }
  } decoded;
  // The block data stays the caller's; the decoded copies are released here.
  const auto decode = [](BASEIMAGE* copy, BASEIMAGE** kept) {
    if (BaseImage_ConvertToPlainFormat(copy, 0) != 0) {
      Log_AddUTF16(L"標準イメージ用のメモリ確保に失敗しました\n");
      return false;
    }
    *kept = copy;
    return true;
  };
  if ((decodeImage && !decode(&plain, &decoded.image)) || (decodeAlpha && !decode(&plainAlpha, &decoded.alpha)))
    return -1;
  // From here on the names refer to the local headers, decoded or not.
  image = &plain;
  if (alphaImage) alphaImage = &plainAlpha;
  if (textures) {
    return Graphics_Hardware_BltBaseImageToGraph_Platform(&rect, destX, destY, handle, image, alphaImage, blendImage,
                                                          useTransparentColor, wholeSource, asyncContext) < 0
               ? -1
               : 0;
  }
  // The source's memory image covers the whole surface; the graph's own one is a view of its part.
  MEMIMG* target = wholeSource ? &entry->source->memImg : &entry->memImg;
  // The rectangle is cut to the image, then the target.
  const GraphicsRect imageRect = {0, 0, image->Width, image->Height};
  Graphics_ClipRect(&rect, &imageRect);
  // Cut to the room right of destX: a 100-pixel-wide rectangle placed at 10 in a 64-pixel-wide
  // target copies 54 columns.
  int width = std::min(rect.right - rect.left, target->Width - destX);
  int height = std::min(rect.bottom - rect.top, target->Height - destY);
  // Unlike the empty rectangle above, a place outside the target or nothing left after cutting is
  // an error.
  if (destX < 0 || destY < 0 || width <= 0 || height <= 0) return -1;
  if (MemImgFromBaseImage(image, alphaImage, target, rect.left, rect.top, width, height, destX, destY,
                          useTransparentColor) < 0)
    return -1;
  // Palette pixels carry no colour of their own, so the transparent colour becomes an index; other
  // formats get their unused bytes set over just the area written.
  if (target->Base->UsePalette) {
    SetPaletteTransparentIndex(target->Base);
  } else {
    SetUnusedBytes(target, GraphicsRect{destX, destY, destX + width, destY + height});
  }
  return 0;
}

// Fills the graph from an image, with image pixel (x, y) landing on the graph's top left corner.
// The offset is stored in the entry so that Graphics_Image_RestoreAllGraphs can repeat the upload.
int Graphics_Image_BltBaseImageToGraphAt(const BASEIMAGE* image, const BASEIMAGE* alphaImage, int x, int y,
                                         int handle, int useTransparentColor, int asyncContext) {
  GraphHandleEntry* entry = Entry(handle, asyncContext);
  if (!entry || !entry->source) return -1;
  entry->loadX = x;
  entry->loadY = y;
  entry->loadXF = static_cast<float>(x);
  entry->loadYF = static_cast<float>(y);
  // The rectangle may reach past the image: with x = 16 and a width of 100 it spans 16 to 116, and
  // the software path cuts it to 16 to 100.
  const GraphicsRect rect = {x, y, x + image->Width, y + image->Height};
  return Graphics_Image_BltBaseImageToGraphBase(&rect, 0, 0, handle, image, alphaImage, entry->source->format.blendImage,
                                                useTransparentColor, 0, asyncContext);
}

int Graphics_Image_BltBaseImageRectToGraph(const BASEIMAGE* image, const BASEIMAGE* alphaImage,
                                           const GraphicsRect* rect, int x, int y, int handle,
                                           int useTransparentColor, int asyncContext) {
  GraphHandleEntry* entry = Entry(handle, asyncContext);
  if (!entry || !entry->source) return -1;
  // Stores the image pixel that would lie on the graph's corner, the same meaning as in
  // Graphics_Image_BltBaseImageToGraphAt. A rectangle starting at column 40 and placed at x = 8
  // gives 32.
  entry->loadX = rect->left - x;
  entry->loadY = rect->top - y;
  entry->loadXF = static_cast<float>(entry->loadX);
  entry->loadYF = static_cast<float>(entry->loadY);
  return Graphics_Image_BltBaseImageToGraphBase(rect, x, y, handle, image, alphaImage, entry->source->format.blendImage,
                                                useTransparentColor, 0, asyncContext);
}

namespace {

// The upload rectangle against the texture area that starts at (areaX,
// areaY) in upload space, is areaWidth x areaHeight and lies at (texelX,
// texelY) inside the texture.
int ClipToTextureArea(int areaX, int areaY, int areaWidth, int areaHeight, int texelX, int texelY, int sourceX,
                      int sourceY, int width, int height, int x, int y, GraphicsRect* textureRect,
                      GraphicsRect* sourceRect, int roundTo4) {
  // Intersects the upload with the area in upload space, then shifts the overlap into texture and
  // source space. For an area at 256 of width 256 and an upload at x = 200 of width 100 from
  // source column 0, the overlap is 256 to 300: texture columns 0 to 44 plus texelX, source
  // columns 56 to 100.
  const int left = std::max(x, areaX), top = std::max(y, areaY);
  const int right = std::min(x + width, areaX + areaWidth), bottom = std::min(y + height, areaY + areaHeight);
  // No overlap gives -1, which here means nothing to copy for this area. The output rectangles are
  // left unwritten.
  if (left >= right || top >= bottom) return -1;
  GraphicsRect inTexture = {left - areaX + texelX, top - areaY + texelY, right - areaX + texelX,
                            bottom - areaY + texelY};
  GraphicsRect inSource = {left - x + sourceX, top - y + sourceY, right - x + sourceX, bottom - y + sourceY};
  if (roundTo4) {
    for (GraphicsRect* r : {&inTexture, &inSource}) {
      // Each edge moves up to the next multiple of 4, in both rectangles, as block formats need
      // whole cells.
      for (int32_t* v : {&r->left, &r->top, &r->right, &r->bottom}) *v = (*v + 3) & ~3;
    }
  }
  // Either output may be null when the caller needs just one of them.
  if (textureRect) *textureRect = inTexture;
  if (sourceRect) *sourceRect = inSource;
  return 0;
}

}  // namespace

// For a draw piece the area may begin inside its texture, so the piece's source position is added
// to the texture rectangle.
int Graphics_Image_ClipRectToDrawPiece(const GraphTexturePiece* piece, int sourceX, int sourceY, int width, int height,
                                       int x, int y, GraphicsRect* textureRect, GraphicsRect* sourceRect,
                                       int roundTo4) {
  return ClipToTextureArea(piece->destX, piece->destY, piece->width, piece->height, piece->sourceX, piece->sourceY,
                           sourceX, sourceY, width, height, x, y, textureRect, sourceRect, roundTo4);
}

// For a source texture the area begins at texel (0, 0) and has the used size, so padding beyond
// the used part is not written.
int Graphics_Image_ClipRectToSourceTexture(const GraphSourceTexture* texture, int sourceX, int sourceY, int width,
                                           int height, int x, int y, GraphicsRect* textureRect,
                                           GraphicsRect* sourceRect, int roundTo4) {
  return ClipToTextureArea(texture->x, texture->y, texture->usedWidth, texture->usedHeight, 0, 0, sourceX, sourceY,
                           width, height, x, y, textureRect, sourceRect, roundTo4);
}

// Copies a rectangle of a graph or of the current draw screen into another graph. Nothing is
// clipped or scaled: a rectangle that does not fit wholly in both is refused with -1.
int Graphics_Image_BltScreenRectToGraph(int sourceHandle, int surface, int mipLevel, int x1, int y1, int x2, int y2,
                                        int destX, int destY, int destHandle) {
  GraphHandleEntry* destination = Entry(destHandle, 0);
  if (!destination) return -1;
  // A sourceHandle without a live header means the draw screen, whose size is then taken from the
  // active one.
  GraphHandleEntry* source = Handle_GetHeader(sourceHandle) ? Entry(sourceHandle, 0) : nullptr;
  int width = 0, height = 0;
  if (source) {
    width = source->width;
    height = source->height;
  } else {
    GetGraphSizeInfo(GetActiveDrawScreen(), &width, &height);
  }
  // x2 and y2 are exclusive, so they may equal the source size; empty and reversed rectangles fail
  // here.
  if (x1 < 0 || x1 >= x2 || y1 < 0 || y1 >= y2 || x2 > width || y2 > height || destX < 0 || destY < 0 ||
      destX + (x2 - x1) > destination->width || destY + (y2 - y1) > destination->height)
    return -1;
  if (!UsesTextures(destination)) {
    // Without a source graph the software renderer's current target is read.
    const MEMIMG* from = source ? &source->memImg : Graphics_DrawState.softwareRenderTarget;
    if (!from || !MemImgIsValid(from)) return -1;
    const GraphicsRect rect = {x1, y1, x2, y2};
    MemImgCopyRect(&destination->memImg, from, &rect, destX, destY);
    return 0;
  }
  return Graphics_Hardware_BltScreenRectToGraph_Platform(destination, source, sourceHandle, surface, mipLevel, width,
                                                         height, x1, y1, x2, y2, destX, destY) < 0
             ? -1
             : 0;
}

// Uploads the contents of all graphs that have a reload source again. A graph that fails is
// skipped and the rest go on, so the result is 0 either way.
int Graphics_Image_RestoreAllGraphs() {
  Log_AddUTF16(L"グラフィックを復帰します\n");
  const HandleManager& manager = Handle_State.managers[HandleType_Graph];
  // highestUsed is an index, hence the added one; slots below it can be empty, so each entry is
  // tested for null.
  const int slots = manager.initialised ? manager.highestUsed + 1 : 0;
  const auto entryAt = [&manager](int slot) { return reinterpret_cast<GraphHandleEntry*>(manager.slots[slot]); };
  // Several graphs can use one source. The flags are cleared for all of them first, so that the
  // main loop can tell which sources it has already filled as a whole.
  for (int slot = 0; slot < slots; ++slot)
    if (GraphHandleEntry* e = entryAt(slot); e && e->source) e->source->restored = 0;

  // Consecutive graphs from one file (or memory image) decode it once.
  GraphSourceImages decoded;
  // The record the images in `decoded` came from; null means `decoded` holds nothing to reuse or
  // release.
  const GraphReloadSource* decodedFrom = nullptr;
  const auto same = [](const GraphReloadSource* a, const GraphReloadSource* b) {
    // Mirror and premultiplied flags change the decoded pixels, so they must match as well. Paths
    // are compared by text, but memory images by address, which matches graphs sharing one record
    // and not separate copies of equal bytes.
    if (!a || a->loadOptions[0] != b->loadOptions[0] || a->loadOptions[1] != b->loadOptions[1]) return false;
    if (b->filePath) return a->filePath && std::wcscmp(a->filePath, b->filePath) == 0;
    return b->fileImage && a->fileImage == b->fileImage && a->alphaFileImage == b->alphaFileImage;
  };
  for (int slot = 0; slot < slots; ++slot) {
    GraphHandleEntry* e = entryAt(slot);
    if (!e || !e->reloadSource || !e->source || e->source->restored) continue;
    const GraphReloadSource* reload = e->reloadSource;
    const BASEIMAGE* colour = reload->colorImage;
    const BASEIMAGE* alpha = reload->alphaImage;
    if (reload->filePath || reload->fileImage) {
      if (!same(decodedFrom, reload)) {
        if (decodedFrom) BaseImage_Release(&decoded.image), BaseImage_Release(&decoded.alpha);
        // Cleared before the new decode, so that after a failed load neither the next graph nor
        // the final release touches the old images.
        decodedFrom = nullptr;
        ImageLoadParam param;
        BaseImage_InitLoadParam(&param, 0);
        param.premultipliedAlpha = reload->loadOptions[1];
        decoded = GraphSourceImages{};
        const int result =
            reload->filePath
                ? BaseImage_LoadWithAlpha(&param, reload->filePath, nullptr, 0, 0, nullptr, 0, 0, &decoded.image,
                                          &decoded.alpha, reload->loadOptions[0], 0)
                : BaseImage_LoadWithAlpha(&param, nullptr, reload->fileImage, static_cast<size_t>(reload->fileSize), 1,
                                          reload->alphaFileImage, static_cast<size_t>(reload->alphaFileSize),
                                          reload->alphaFileImage ? 1 : 2, &decoded.image, &decoded.alpha,
                                          reload->loadOptions[0], 0);
        // The graph keeps whatever it holds, and the loop moves on to the next one.
        if (result < 0) {
          if (reload->filePath) Log_FormatUTF16(L"Image File Load Error : %s", reload->filePath);
          else Log_AddUTF16(L"メモリからの画像データのローができませんでした");
          continue;
        }
        decodedFrom = reload;
      }
      colour = &decoded.image;
      // Whether a separate alpha image was read is told by its pixels, since the loader's result
      // is not kept for graphs that reuse the decode.
      alpha = decoded.alpha.Pixels ? &decoded.alpha : nullptr;
    }
    // A record with neither file data nor a stored image has nothing to upload.
    if (!colour) continue;
    const int handle = e->header.handle;
    const int index = e->source->colorFormatIndex;
    // For formats in this index range the full image goes into the whole source once, without
    // blending or a transparent colour, and the mark makes other graphs on that source skip it. In
    // the other case each graph uploads its own part, from the offset stored at its last upload.
    if (index >= 12 && index <= 18) {
      const GraphicsRect rect = {0, 0, colour->Width, colour->Height};
      Graphics_Image_BltBaseImageToGraphBase(&rect, 0, 0, handle, colour, alpha, 0, 0, 1, 0);
      e->source->restored = 1;
    } else {
      Graphics_Image_BltBaseImageToGraphAt(colour, alpha, e->loadX, e->loadY, handle,
                                           Graphics_Image_CreateSettings.uploadTransparentOff ? 0 : 1, 0);
    }
  }
  if (decodedFrom) BaseImage_Release(&decoded.image), BaseImage_Release(&decoded.alpha);
  Log_AddUTF16(L"グラフィックの復帰が完了しました\n");
  return 0;
}

namespace {

// One load from a file or from a file image in memory, new or into `handle`.
int LoadRequested(const GraphLoadParam* param, int recreate, int handle, const wchar_t* fileName,
                  const void* memory, size_t memorySize, const void* alphaMemory, size_t alphaMemorySize,
                  int textureFlag, int mirror, int movieOption, int async) {
  // Zeroed first, which leaves the BASEIMAGE pointers null; this is what allows
  // Graphics_Image_LoadGraph to queue the request when `async` is set.
  GraphLoadRequest request{};
  request.param = *param;
  request.recreate = recreate;
  request.handle = handle;
  request.fileName = fileName;
  request.memory = memory;
  request.memorySize = memorySize;
  request.alphaMemory = alphaMemory;
  request.alphaMemorySize = alphaMemorySize;
  request.textureFlag = textureFlag;
  request.mirror = mirror;
  request.movieOption = movieOption;
  return Graphics_Image_LoadGraph(&request, async, 0);
}

GraphLoadParam CurrentLoadParam() {
  GraphLoadParam param;
  Graphics_Image_InitLoadParam(&param);
  return param;
}

}  // namespace

int Graphics_Image_LoadGraphWithParams(const GraphLoadParam* param, int recreate, int handle,
                                       const wchar_t* fileName, int textureFlag, int mirror, int movieOption,
                                       int async) {
  if (!param || !fileName) return -1;
  return LoadRequested(param, recreate, handle, fileName, nullptr, 0, nullptr, 0, textureFlag, mirror, movieOption,
                       async);
}

// Movie options are not offered for memory images, so 0 is passed.
int Graphics_Image_CreateGraphFromMemWithParams(const GraphLoadParam* param, int recreate, int handle,
                                                const void* image, size_t size, const void* alphaImage,
                                                size_t alphaSize, int textureFlag, int mirror, int async) {
  if (!param || !image) return -1;
  return LoadRequested(param, recreate, handle, nullptr, image, size, alphaImage, alphaSize, textureFlag, mirror, 0,
                       async);
}

// Loads from a caller's BASEIMAGE. The request runs before this returns whatever the asynchronous
// flag says, and the reload source keeps its own copy, so the pixels are not needed afterwards.
// They are flipped in place for a while when `mirror` is 1.
int Graphics_Image_LoadGraphFromBaseImage(const BASEIMAGE* image, const BASEIMAGE* alphaImage, int textureFlag,
                                          int mirror) {
  if (!image) return -1;
  GraphLoadRequest request{};
  Graphics_Image_InitLoadParam(&request.param);
  request.handle = -1;
  request.image = image;
  request.alphaImage = alphaImage;
  request.textureFlag = textureFlag;
  request.mirror = mirror;
  return Graphics_Image_LoadGraph(&request, ASyncLoad_GetUseFlag(), 0);
}

// A soft image that yields no BASEIMAGE fails through the null test in the call.
int CreateGraphFromSoftImage(int softImage) {
  return Graphics_Image_LoadGraphFromBaseImage(SoftImage_GetImage(softImage), nullptr, 1, 0);
}

int LoadImageToGraph(const char* fileName, int notFor3D) {
  // The flag is inverted: a nonzero notFor3D asks for textureFlag 0.
  return LoadImageToGraphWithOptions(fileName, notFor3D ? 0 : 1, 0, 0);
}

int LoadImageToGraphWithOptions(const char* fileName, int textureFlag, int mirror, int movieOption) {
  wchar_t wide[kPathUnits];
  // A null name, or one too long for the buffer, fails here before a handle is created.
  if (!NarrowToWide(fileName, wide, kPathUnits)) return -1;
  return LoadImageToGraphWithOptionsW(wide, textureFlag, mirror, movieOption);
}

int LoadImageToGraphWithOptionsW(const wchar_t* fileName, int textureFlag, int mirror, int movieOption) {
  const GraphLoadParam param = CurrentLoadParam();
  return Graphics_Image_LoadGraphWithParams(&param, 0, -1, fileName, textureFlag, mirror, movieOption,
                                            ASyncLoad_GetUseFlag());
}

int CreateGraphFromMemImage(const void* image, size_t size, const void* alphaImage, size_t alphaSize,
                            int textureFlag, int mirror) {
  const GraphLoadParam param = CurrentLoadParam();
  return Graphics_Image_CreateGraphFromMemWithParams(&param, 0, -1, image, size, alphaImage, alphaSize, textureFlag,
                                                     mirror, ASyncLoad_GetUseFlag());
}

int ReloadGraphFromFile(const char* fileName, int handle, int mirror) {
  wchar_t wide[kPathUnits];
  if (!NarrowToWide(fileName, wide, kPathUnits)) return -1;
  return ReloadGraphFromFileW(wide, handle, mirror);
}

// Loads into an existing graph, which must have the image's size. The fixed textureFlag of 1 has
// no influence, because a reload skips the setup.
int ReloadGraphFromFileW(const wchar_t* fileName, int handle, int mirror) {
  const GraphLoadParam param = CurrentLoadParam();
  return Graphics_Image_LoadGraphWithParams(&param, 1, handle, fileName, 1, mirror, 0, ASyncLoad_GetUseFlag());
}

// As with a file reload, the graph is not set up again, so textureFlag does not change it. Returns
// 0 on success, not the handle.
int RecreateGraphFromMemImage(const void* image, size_t size, int handle, const void* alphaImage, size_t alphaSize,
                              int textureFlag, int mirror) {
  const GraphLoadParam param = CurrentLoadParam();
  return Graphics_Image_CreateGraphFromMemWithParams(&param, 1, handle, image, size, alphaImage, alphaSize,
                                                     textureFlag, mirror, ASyncLoad_GetUseFlag());
}

namespace {

// The images an upload takes: the caller's BASEIMAGEs, or views over the
// pixels of its bitmaps. false when a bitmap cannot be read.
bool UploadImages(const ColorFormat* format, const void* bitmap, const void* alphaBitmap, int useBitmap,
                  const BASEIMAGE** image, const BASEIMAGE** alphaImage, BASEIMAGE views[2]) {
  if (!useBitmap) return *image != nullptr;
  // An unreadable colour bitmap fails the upload, but an unreadable alpha bitmap is merely dropped
  // and the upload goes on without alpha. The views are the caller's array, so they must outlive
  // the pointers set here.
  if (ImageWin_BitmapView(bitmap, format, &views[0]) != 0) return false;
  *image = &views[0];
  *alphaImage = alphaBitmap && ImageWin_BitmapView(alphaBitmap, format, &views[1]) == 0 ? &views[1] : nullptr;
  return true;
}

}  // namespace

int BltBitmapOrBaseImageToGraph(const ColorFormat* format, const void* bitmap, const void* alphaBitmap,
                                int useBitmap, const BASEIMAGE* image, const BASEIMAGE* alphaImage, int x, int y,
                                int handle) {
  BASEIMAGE views[2];
  if (!UploadImages(format, bitmap, alphaBitmap, useBitmap, &image, &alphaImage, views)) return -1;
  if (Graphics_Image_BltBaseImageToGraphAt(image, alphaImage, x, y, handle, 0, 0) < 0) return -1;
  // The views live on this stack frame and the bitmaps belong to the caller, so the pixels are
  // copied into a reload source. Its outcome does not change the result, as the upload itself has
  // already succeeded.
  Graphics_Image_SetReloadSource(handle, nullptr, nullptr, 0, nullptr, 0, image, alphaImage, 0, 0, 0, -1);
  return 0;
}

int BltBitmapOrBaseImageRectToGraph(const ColorFormat* format, const void* bitmap, const void* alphaBitmap,
                                    int useBitmap, const BASEIMAGE* image, const BASEIMAGE* alphaImage,
                                    const GraphicsRect* rect, int x, int y, int handle) {
  BASEIMAGE views[2];
  if (!UploadImages(format, bitmap, alphaBitmap, useBitmap, &image, &alphaImage, views)) return -1;
  // A partial upload does not replace the reload source, so a later restore still uses the one the
  // graph had before.
  return Graphics_Image_BltBaseImageRectToGraph(image, alphaImage, rect, x, y, handle, 0, 0);
}

// Fills a graph with one colour, by the cheapest way its kind allows: clearing the memory image,
// filling a rectangle, a back-end fill, or uploading a filled image.
int FillGraph(int handle, int red, int green, int blue, int alpha) {
  GraphHandleEntry* entry = Entry(handle, 0);
  if (!entry || !entry->source) return -1;
  const auto clamp = [](int v) { return v < 0 ? 0 : v > 255 ? 255 : v; };
  // Each channel is brought into 0 to 255 first, so 300 counts as 255 and -5 as 0.
  red = clamp(red), green = clamp(green), blue = clamp(blue), alpha = clamp(alpha);
  if (!UsesTextures(entry)) {
    // The graph's own view covers only its rectangle, also for a graph with
    // alpha, which the rectangle fill passes over; alpha has no place here.
    MemImgClear(&entry->memImg, nullptr, GetScreenColorCode(red, green, blue));
    return 0;
  }
  // A graph over part of its image fills only its own rectangle.
  if (entry->width != entry->source->width || entry->height != entry->source->height)
    return FillGraphRect(handle, 0, 0, entry->width, entry->height, red, green, blue, alpha);
  const int result = Graphics_Hardware_FillGraph_Platform(entry, red, green, blue, alpha, 0);
  // A result of 2 is neither success nor failure: it leads to the fill by upload below. Other
  // values end the call.
  if (result != 2) return result < 0 ? -1 : 0;
  BASEIMAGE image;
  if (BaseImage_CreateARGB8(entry->width, entry->height, &image) < 0) return -1;
  BaseImage_Fill(&image, red, green, blue, alpha);
  // This goes through the ordinary upload, so the filled image also becomes the graph's reload
  // source and a restore brings back the fill. The image can be released right after, as that
  // record holds a copy.
  const int uploaded = BltBitmapOrBaseImageToGraph(nullptr, nullptr, nullptr, 0, &image, nullptr, 0, 0, handle);
  BaseImage_Release(&image);
  return uploaded;
}
