#pragma once
// Pixels into graphs: images loaded from files or file images in memory into
// new or existing graphs, at once or as asynchronous-load work; uploads of
// BASEIMAGE rectangles; fills; draw-screen copies; what each graph was made
// from, and the rebuild of every graph from it after a device loss.
#include <cstddef>

#include "Core/ASyncLoad.h"
#include "Core/Memory.h"
#include "Graphics/GraphicsCreate.h"
#include "Image/ImageLoad.h"

// The image loader's block, then the creation block.
struct GraphLoadParam {
  ImageLoadParam image;
  GraphCreateParam create;
};
void Graphics_Image_InitLoadParam(GraphLoadParam* param);
// A copy of a file image for queued work (a caller may free its buffer as
// soon as the call returns); null for null or when memory is short.
void* Graphics_Image_CopyFileImage(const void* bytes, size_t size);
// Queues load work with copies of the two file images (either may be null):
// put(area, offset, memory, alphaMemory) packs the parameters, once to
// measure (area null) and once into the item; the work frees the copies.
// The item's slot, or -1 with nothing left allocated.
template <class Put>
int Graphics_Image_QueueLoadWork(const void* memory, size_t size, const void* alphaMemory, size_t alphaSize,
                                 ASyncLoadFunction function, int handle, const Put& put) {
  void* copy = Graphics_Image_CopyFileImage(memory, size);
  void* alphaCopy = Graphics_Image_CopyFileImage(alphaMemory, alphaSize);
  const bool copied = (!memory || copy) && (!alphaMemory || alphaCopy);
  int bytes = 0;
  put(nullptr, &bytes, copy, alphaCopy);
  ASyncLoadItem* item = copied ? ASyncLoad_AllocItem(bytes) : nullptr;
  int slot = -1;
  if (item) {
    int offset = 0;
    put(item->parameters, &offset, copy, alphaCopy);
    item->function = function;
    item->handle = handle;
    if (ASyncLoad_AddItem(item, &slot) >= 0) return slot;
    ASyncLoad_FreeItem(item);
  }
  Memory_Free(copy);
  Memory_Free(alphaCopy);
  return -1;
}

// One load: exactly one source, tried as file name, memory image, BASEIMAGE.
struct GraphLoadRequest {
  GraphLoadParam param;
  int recreate;  // 1: into the existing graph `handle`, whose size must match
  int handle;
  const wchar_t* fileName;
  const void* memory;
  size_t memorySize;
  const void* alphaMemory;
  size_t alphaMemorySize;
  const BASEIMAGE* image;  // the caller keeps these
  const BASEIMAGE* alphaImage;
  int textureFlag;
  int mirror;
  int movieOption;  // for the movie code, when the source is a movie
};

// A new handle, 0 for a re-create, or -1. With async set (and no context) the
// load is queued: memory images are copied for the queued work, BASEIMAGE
// sources load at once.
int Graphics_Image_LoadGraph(GraphLoadRequest* request, int async, int asyncContext);
// A source no image loader takes is opened as a movie graph.
int Graphics_Image_LoadGraphCore(GraphLoadRequest* request, int asyncContext);

// Loads with the caller's parameter block in place of the current settings:
// from a file, or from a file image in memory; new (recreate 0) or into
// `handle`. A new handle, 0 for a re-create, or -1.
int Graphics_Image_LoadGraphWithParams(const GraphLoadParam* param, int recreate, int handle,
                                       const wchar_t* fileName, int textureFlag, int mirror, int movieOption,
                                       int async);
int Graphics_Image_CreateGraphFromMemWithParams(const GraphLoadParam* param, int recreate, int handle,
                                                const void* image, size_t size, const void* alphaImage,
                                                size_t alphaSize, int textureFlag, int mirror, int async);
// A new graph from BASEIMAGEs, which become its reload source; loads at once.
int Graphics_Image_LoadGraphFromBaseImage(const BASEIMAGE* image, const BASEIMAGE* alphaImage, int textureFlag,
                                          int mirror);

// The decoded images of a request and whether they are the caller's.
struct GraphSourceImages {
  BASEIMAGE image{};
  BASEIMAGE alpha{};
  int obtained = -1;  // -1 none, 0 both, 1 colour only
  bool callerOwned = false;
};
// Decodes (or takes) the request's images, mirrored when it asks.
void Graphics_Image_ObtainSourceImages(GraphLoadRequest* request, GraphSourceImages* images);
void Graphics_Image_ReleaseSourceImages(GraphLoadRequest* request, GraphSourceImages* images);
int Graphics_Image_MakeGraphFromBaseImage(const GraphCreateParam* param, int recreate, int handle,
                                          const BASEIMAGE* image, const BASEIMAGE* alphaImage, int textureFlag,
                                          int asyncContext);
int Graphics_Image_SetupGraphForBaseImage(const GraphCreateParam* param, int handle, const BASEIMAGE* image,
                                          const BASEIMAGE* alphaImage, int textureFlag, int asyncContext);
// A graph from BASEIMAGEs at once, without a reload source.
int Graphics_Image_CreateGraphFromBaseImage(const BASEIMAGE* image, const BASEIMAGE* alphaImage, int textureFlag,
                                            int asyncContext);

// Uploads. sourceRect: right and bottom exclusive.
int Graphics_Image_BltBaseImageToGraphBase(const GraphicsRect* sourceRect, int destX, int destY, int handle,
                                           const BASEIMAGE* image, const BASEIMAGE* alphaImage, int blendImage,
                                           int useTransparentColor, int wholeSource, int asyncContext);
int Graphics_Image_BltBaseImageToGraphAt(const BASEIMAGE* image, const BASEIMAGE* alphaImage, int x, int y,
                                         int handle, int useTransparentColor, int asyncContext);
int Graphics_Image_BltBaseImageRectToGraph(const BASEIMAGE* image, const BASEIMAGE* alphaImage,
                                           const GraphicsRect* rect, int x, int y, int handle,
                                           int useTransparentColor, int asyncContext);
// For the back ends' uploads: the part of the upload rectangle (x, y,
// width, height; in graph space for a piece, in source-image space for a
// source texture) that falls on the piece's or texture's pixels, as a
// rectangle inside the texture and the matching rectangle of the uploaded
// image (offset by `sourceOrigin`). `roundTo4` (block data) rounds every
// coordinate up to a multiple of 4. -1 when nothing falls on it.
struct GraphTexturePiece;
struct GraphSourceTexture;
int Graphics_Image_ClipRectToDrawPiece(const GraphTexturePiece* piece, int sourceX, int sourceY, int width, int height,
                                       int x, int y, GraphicsRect* textureRect, GraphicsRect* sourceRect, int roundTo4);
int Graphics_Image_ClipRectToSourceTexture(const GraphSourceTexture* texture, int sourceX, int sourceY, int width,
                                           int height, int x, int y, GraphicsRect* textureRect,
                                           GraphicsRect* sourceRect, int roundTo4);
int Graphics_Image_BltScreenRectToGraph(int sourceHandle, int surface, int mipLevel, int x1, int y1, int x2, int y2,
                                        int destX, int destY, int destHandle);

// What the graph was made from, replacing what it had; with shareFromHandle
// >= 0 that graph's is shared. 0, or -1 when it cannot be kept.
int Graphics_Image_SetReloadSource(int handle, const wchar_t* fileName, const void* memory, size_t memorySize,
                                   const void* alphaMemory, size_t alphaMemorySize, const BASEIMAGE* image,
                                   const BASEIMAGE* alphaImage, int mirror, int premultiplied, int transparentOff,
                                   int shareFromHandle);

int Graphics_Image_RestoreAllGraphs();

// Public entries. Narrow names are in the library's narrow character code.
int LoadImageToGraph(const char* fileName, int notFor3D);
int LoadImageToGraphWithOptions(const char* fileName, int textureFlag, int mirror, int movieOption);
int LoadImageToGraphWithOptionsW(const wchar_t* fileName, int textureFlag, int mirror, int movieOption);
int CreateGraphFromMemImage(const void* image, size_t size, const void* alphaImage, size_t alphaSize,
                            int textureFlag, int mirror);
// A new graph showing the soft image's picture.
int CreateGraphFromSoftImage(int softImage);
int ReloadGraphFromFile(const char* fileName, int handle, int mirror);
int ReloadGraphFromFileW(const wchar_t* fileName, int handle, int mirror);
int RecreateGraphFromMemImage(const void* image, size_t size, int handle, const void* alphaImage, size_t alphaSize,
                              int textureFlag, int mirror);
// The whole image at (x, y) of the graph's source image; it becomes the
// graph's reload source. With useBitmap the images are the pixels of DIB
// sections (bitmap handles) read in the given format.
int BltBitmapOrBaseImageToGraph(const ColorFormat* format, const void* bitmap, const void* alphaBitmap,
                                int useBitmap, const BASEIMAGE* image, const BASEIMAGE* alphaImage, int x, int y,
                                int handle);
int BltBitmapOrBaseImageRectToGraph(const ColorFormat* format, const void* bitmap, const void* alphaBitmap,
                                    int useBitmap, const BASEIMAGE* image, const BASEIMAGE* alphaImage,
                                    const GraphicsRect* rect, int x, int y, int handle);
int FillGraph(int handle, int red, int green, int blue, int alpha);
