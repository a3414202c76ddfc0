#pragma once
// Graph handles: a graph is a rectangular view onto a shared, reference-counted
// source image, held as back-end textures or, in software mode, as a MEMIMG.
// Deriving a graph from a rectangle makes another view of the same pixels.
#include <cstddef>
#include <cstdint>

#include "Core/Handle.h"
#include "Software/MemImg.h"

// What a graph was made from, kept so that its pixels can be rebuilt; one
// allocation, shared by reference count between a graph and those derived
// from it. The image-loading code fills it.
struct GraphReloadSource {
  const wchar_t* filePath;
  BASEIMAGE* colorImage;
  BASEIMAGE* alphaImage;
  void* fileImage;
  int32_t fileSize;
  void* alphaFileImage;
  int32_t alphaFileSize;
  int32_t loadOptions[3];
  int32_t refCount;
};

// The pixel format of a source image, one byte per field.
struct GraphFormatDesc {
  uint8_t usesTextures;  // decides the drawing-data form of every graph over the image
  uint8_t cubeMap;
  uint8_t alpha;
  uint8_t drawTarget;
  uint8_t softwareImage;
  uint8_t managed;
  uint8_t unused7, unused8;
  uint8_t compressedKind;  // 0 plain, 1-11 the block and further kinds of ColorFormat
  uint8_t mipLevels;
  uint8_t alphaTest;
  uint8_t isFloat;
  uint8_t bitDepth;  // colour bits per pixel; 4 or 8 for palette textures
  uint8_t channelCount;
  uint8_t channelBits;
  uint8_t blendImage;
  uint8_t palette;  // software mode only
  uint8_t multiSampleCount;
  uint8_t multiSampleQuality;
};

struct GraphSourceTexture {
  void* backendTexture;           // the back end's record, inside the source image's block
  int32_t x, y;                   // top-left corner in the image
  int32_t usedWidth, usedHeight;  // the part covered by image pixels
  int32_t textureWidth, textureHeight;
};

// Room the source image's block keeps for each texture's back-end record.
constexpr int GraphBackendTextureBytes = 256;
// Most textures one source image may have: a piece build notes overlaps for
// at most this many.
constexpr int GraphSourceTextureMax = 256;

struct GraphSourceImage {
  int32_t refCount;          // 1 when created, +1 for every graph viewing it
  int32_t colorFormatIndex;  // 0-48 with textures; 51-54 in software mode
  GraphFormatDesc format;
  uint32_t transColor;  // 0x00RRGGBB
  int32_t width, height;
  int32_t hasDepthBuffer;
  int32_t depthBufferFormat;  // 0 16 bits, 1 24, 2 32
  int32_t restored;
  int32_t movieHandle;  // -1 when the image shows no movie
  // With textures:
  int32_t mipLevels;
  int32_t textureCount;
  GraphSourceTexture* textures;  // inside this block, followed by the back-end records
  // In software mode:
  MEMIMG memImg;
};

struct GraphPieceVertex {
  float x, y, u, v;
};

// One per texture a graph's rectangle overlaps; positions in graph space.
struct GraphTexturePiece {
  int32_t destX, destY;
  float destXF, destYF;
  int32_t sourceX, sourceY;  // inside the texture
  float sourceXF, sourceYF;
  int32_t width, height;
  float widthF, heightF;
  GraphPieceVertex vertices[4];  // top-left, top-right, bottom-left, bottom-right
  uint8_t onOrAboveAntiDiagonal[4];
  GraphSourceTexture* texture;
};

constexpr int GraphInlinePieces = 4;

struct GraphHandleEntry {
  HandleHeader header;
  int32_t* lostFlag;  // receives 1 as the graph is deleted or its texture made anew
  GraphReloadSource* reloadSource;
  // Position inside the image the graph was loaded from.
  int32_t loadX, loadY;
  float loadXF, loadYF;
  GraphSourceImage* source;
  // Position inside the source image and size.
  int32_t x, y;
  float xf, yf;
  int32_t width, height;
  float widthF, heightF;
  int32_t neverDelete;         // survives DeleteAllGraphs
  int32_t keepUnlessShutdown;  // survives DeleteAllGraphs except during shutdown
  int32_t libraryOwned;        // deleted before graphs are restored
  // Drawing data: a view of the source MEMIMG in software mode, else the
  // texture pieces. The entry grows when a graph needs more pieces.
  MEMIMG memImg;
  int32_t pieceCount;
  GraphTexturePiece pieces[GraphInlinePieces];
};

// Size of an entry holding `pieces` texture pieces.
constexpr int GraphHandleEntry_Size(int pieces) {
  return static_cast<int>(offsetof(GraphHandleEntry, pieces) + sizeof(GraphTexturePiece) * static_cast<size_t>(pieces));
}

// Registers the Graph kind and the graph-related kinds whose entries the
// shader and buffer code defines; ends them in the reverse order.
int Graphics_Image_RegisterHandleKinds();
int Graphics_Image_TerminateHandleKinds();

// A zero noWait completes a pending asynchronous load first; code running
// inside asynchronous-load work passes non-zero.
GraphHandleEntry* Graphics_Image_GetGraphEntry(int handle, int noWait);
int IsGraphHandleLive(int handle);
// The data block of any valid handle after its pending load is completed;
// null when the handle is not valid or its load failed.
HandleHeader* Graphics_GetHeaderCompletingLoad(int handle);
int GetGraphHandleCount();
// Deletes a handle of any kind.
int DeleteGraphHandle(int handle);
int DeleteAllGraphs();
int Graphics_Image_DeleteSystemGraphs();
// The library's own graphs, made on first use and again after they were
// deleted: an 8 x 8 white 16-bit graph with alpha, and a 4 x 4 graph of
// 32-bit float channels holding a fixed table of values in -1 to 1. -1 when
// one cannot be made.
int Graphics_Image_GetWhiteGraph();
int Graphics_Image_GetNoiseGraph4x4();

int DeriveGraphFromRect(int x, int y, int width, int height, int sourceHandle);
// Each coordinate as integer and float; useFloat selects which builds the
// pieces. asyncContext is non-zero inside asynchronous-load work.
int DeriveGraphFromRectF(int useFloat, int x, float xf, int y, float yf, int width, float widthF, int height,
                         float heightF, int sourceHandle, int asyncContext);
int Graphics_Image_DeriveGraphInto(int newHandle, int useFloat, int x, float xf, int y, float yf, int width,
                                   float widthF, int height, float heightF, int sourceHandle, int asyncContext);
int Graphics_Image_SetupDerivedGraph(int newHandle, int useFloat, int x, float xf, int y, float yf, int width,
                                     float widthF, int height, float heightF, int sourceHandle, int asyncContext);
int Graphics_Image_BuildDrawPieces(int handle, int useFloat, int asyncContext);

// Either output may be null. -2 and -4 name the back and front screens.
int GetGraphSizeInfo(int handle, int* width, int* height);
int GetGraphTextureSizeInfo(int handle, int* width, int* height);
int SetGraphLibraryOwned(int handle, int flag);
// Null unregisters; otherwise the int is set to 0 now and to 1 on deletion
// or when a device change made the graph's texture anew (its pixels lost).
int RegisterGraphLostFlag(int handle, int32_t* flag);

// The reload source's reference: sharing adds one, releasing drops one and
// frees the block at 0. The entry's pointer is updated.
void Graphics_Image_ShareReloadSourceOf(GraphHandleEntry* entry, const GraphHandleEntry* from);
void Graphics_Image_ReleaseReloadSource(GraphHandleEntry* entry);

// Callbacks of the Graph kind.
int Graphics_Image_ReleaseGraphEntry(HandleHeader* header);
void Graphics_Image_DumpGraphHandle(HandleHeader* header);
// 1 keeps the graph in DeleteAllGraphs.
int Graphics_Image_KeepOnDeleteAll(HandleHeader* header);

