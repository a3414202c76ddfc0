#pragma once
// Font handles (kind 8, "Font") and the font manager: the data behind a
// handle, creation from a face name or in the background, the default font
// with its lazy rebuild, re-creation after a graphics restore, accessors.
#include <cstdint>

#include "Core/Handle.h"
#include "Image/BaseImage.h"

// Font types: bit 0 edge, bit 1 antialiasing, bits 4-5 the supersampling.
enum FontType : int {
  FONTTYPE_NORMAL = 0,
  FONTTYPE_EDGE = 1,
  FONTTYPE_ANTIALIASING = 2,
  FONTTYPE_ANTIALIASING_EDGE = 3,
  FONTTYPE_ANTIALIASING_4X4 = 18,
  FONTTYPE_ANTIALIASING_EDGE_4X4 = 19,
  FONTTYPE_ANTIALIASING_8X8 = 34,
  FONTTYPE_ANTIALIASING_EDGE_8X8 = 35,
  FONTTYPE_ANTIALIASING_16X16 = 50,
  FONTTYPE_ANTIALIASING_EDGE_16X16 = 51,
};
constexpr int FontType_EdgeBit = 1;
constexpr int FontType_AntialiasBit = 2;
constexpr int Font_DefaultHandle = -2;

constexpr int Font_SlotMax = 2024;  // one more record carries slot number -1
constexpr int Font_OtherIndexMax = 1024;
constexpr int Font_ImageCharMax = 256;
constexpr int Font_SubstituteMax = 16;
constexpr int Font_NameUnits = 256;
constexpr int Font_CharSetCount = 8;

struct FontKerningPair {
  int32_t first, second, amount, reserved;
};

// One glyph-cache slot, or an image character.
struct FontCachedGlyph {
  uint32_t code;
  uint32_t selector;  // variation selector, 0 = none
  uint8_t valid;
  uint8_t image;
  int16_t xOffset, yOffset;
  int16_t advance;
  uint16_t width, height;
  int32_t slot;  // an image character's graph handle
  int32_t column, row;
  const FontKerningPair* kerning;
  uint32_t kerningCount;
  struct FontCodeIndexEntry* indexLink;
};

struct FontCodeIndexEntry {
  int32_t cached;
  FontCachedGlyph* slot;
};

struct FontLoadParams {
  int32_t reserved0, reserved1;
  int32_t cacheCharCount;  // 0: chosen from the cell size
  int32_t reserved3, reserved4;
};

// The platform's part of a font (system fonts only).
struct FontSystemPart {
  int32_t textOutMode;  // the face has no outlines: glyphs are drawn as text
  void* dib;
  uint8_t* dibBits;
  int32_t dibPitch;
  void* fontObject;
  void* unicodeRanges;
  uint8_t* glyphBuffer;
  int32_t glyphBufferSize;
};

struct FontSubstitute {
  int32_t handle, x, y;
};

struct FontHandleEntry {
  HandleHeader header;
  FontSystemPart* systemPart;
  int32_t* lostFlag;
  int32_t fromImage;
  uint8_t* imageCopy;  // one block: image copy, unpacked header, tables, decode buffer
  int32_t imageSize;
  uint8_t* imageHeader;  // the unpacked header, offsets as in the image
  int32_t imageHeaderSize;
  const uint8_t* glyphRecords;
  int32_t glyphRecordCount;
  const uint8_t* glyphData;
  int32_t glyphDataSize;
  int32_t sourceDepth;  // 0 (1 bit), 4 or 8
  const uint8_t** codeTable;
  const uint8_t** highCodes;
  int32_t highCodeCount;
  uint8_t* decodeBuffer;
  int32_t decodeBufferSize;

  FontCachedGlyph slots[Font_SlotMax + 1];
  FontCodeIndexEntry codeIndex[65536];
  int32_t otherCount;
  FontCachedGlyph* otherIndex[Font_OtherIndexMax];
  int32_t nextSlot, slotCount;
  uint8_t* softCache;
  int32_t softPitch, softBits;
  FontKerningPair* kerning;

  int32_t imageCharCount;
  FontCachedGlyph imageChars[Font_ImageCharMax];
  int32_t substituteCount;
  FontSubstitute substitutes[Font_SubstituteMax];

  char narrowName[256];
  wchar_t name[Font_NameUnits];
  uint16_t thickness;
  uint16_t size;
  uint16_t height;
  uint16_t leading;  // leading adjustment
  uint8_t italic;
  uint16_t cellWidth;
  uint16_t charSet;
  uint16_t codeFormat;  // 0xFFFF = none
  int16_t baseLine;
  uint32_t kerningCount;
  int32_t codeFormatOverride;  // -1 = none
  int32_t spacing;
  int32_t lineSpacingSet, lineSpacing;
  int32_t type;
  int32_t edgeSize;
  BASEIMAGE edgeBrush;  // a disc, for edge sizes above 4

  // Glyph cache.
  int32_t cellSize;
  int32_t cellsPerColumn;
  uint8_t* work;
  int32_t textureCache;  // 1 when the cache is a texture

  // Texture cache: the cache image (twice as wide for edge types, the edge
  // half on the right) mirrored into a graph.
  int32_t textureDepth;  // 32 for antialiased types, else 16
  int32_t textureAlpha;  // an alpha channel; else an alpha-test format
  int32_t cacheWidth, cacheHeight;  // of the glyph half
  BASEIMAGE cacheImage;
  int32_t cacheGraph, edgeGraph;  // -1: none
  int32_t rebuildCacheGraph;      // set by the graph's loss too
  float textureInverseWidth, textureInverseHeight;
  int32_t dirty;
  int32_t dirtyLeft, dirtyTop, dirtyRight, dirtyBottom;

  FontSystemPart system;
};

struct FontManagerState {
  int32_t initialised;
  FontLoadParams loadParams;
  uint8_t bitCount[256];
  uint8_t level16[256], level64[256];
  uint8_t nibble16[16], nibble64[16];
  uint32_t fullWidthSpace;
  int32_t builtIn;                 // the default font is the built-in one
  uint8_t* builtInPicture;         // unpacked once, kept until the end
  int32_t builtInGraphs[128];
  int32_t defaultHandle;
  wchar_t defaultName[Font_NameUnits];
  int32_t defaultSize, defaultThickness, defaultType, defaultCharSet, defaultEdgeSize, defaultItalic, defaultSpacing;
  int32_t nameSetBefore, sizeSetBefore, thicknessSetBefore, typeSetBefore, charSetSetBefore, edgeSizeSetBefore,
      italicSetBefore, spacingSetBefore;
  int32_t charSetChanged;
};
extern FontManagerState Font_State;

// The code format of a char set number 1-7, 0 for the others.
int Font_CharSetCodeFormat(int charSet);
// Narrow text of a font, converted to wide text in *buffer (fixed or
// allocated). Frees the allocation when destroyed.
struct FontWideText {
  wchar_t fixed[512];
  wchar_t* text = fixed;
  wchar_t* allocated = nullptr;
  int length = 0;
  FontWideText() = default;
  FontWideText(const FontWideText&) = delete;
  FontWideText& operator=(const FontWideText&) = delete;
  ~FontWideText();
  // -1 when the buffer cannot be allocated. units < 0: up to the terminator.
  int Convert(const char* narrow, int units, int codeFormat);
};

// Entry of a valid handle (-2: the default font, refreshed first), a pending
// creation completed first; null for a bad handle.
FontHandleEntry* Font_GetEntry(int handle);
int Font_IsAntialiased(const FontHandleEntry* font);

// Manager.
int Font_RegisterHandleKind();
int Font_Terminate();
int Font_InitializeCore(int deleteOnly);
int Font_Reinitialize();
int Font_RefreshDefault();
int Font_RecreateAll();

// Creation.
int CreateFontToHandle(const char* name, int size, int thickness, int type, int charSet, int edgeSize, int italic,
                       int reuseHandle);
int Font_CreateHandleCore(const FontLoadParams* params, const wchar_t* name, int size, int thickness, int type,
                          int charSet, int edgeSize, int italic, int reuseHandle, int async);
int Font_SetupHandle(const FontLoadParams* params, int handle, const wchar_t* name, int size, int thickness, int type,
                     int charSet, int edgeSize, int italic, int onLoadThread);
// The end of a queued creation: the result in the header, the pending load
// ended, the handle deleted when the set-up failed.
void Font_FinishASyncCreation(int handle, int result);
// Part of creation shared with font-data images: edge brush for sizes above 4.
int Font_MakeEdgeBrush(FontHandleEntry* font);

// Accessors and setters; -1 for a bad handle.
int Font_GetDefaultHandle();
int Font_CheckHandle(int handle);
int Font_GetSize(int handle);
int Font_GetSpace(int handle);
int Font_IsTextureCached(int handle);
int Font_GetState(wchar_t* name, int* size, int* thickness, int handle, int* type, int* charSet, int* edgeSize,
                  int* italic);
int Font_GetCharCodeFormat(int handle);
int Font_SetSpace(int spacing, int handle);
int Font_SetLineSpace(int lineSpacing, int handle);
int Font_SetCharCodeFormat(int codeFormat, int handle);
int Font_SetLostFlag(int handle, int32_t* flag);
int Font_AddImageCharW(int handle, const wchar_t* character, int graph, int xOffset, int yOffset, int advance);
int Font_AddImageChar(int handle, const char* character, int graph, int xOffset, int yOffset, int advance);
int Font_RemoveSubstitute(int handle, int substitute);
int Font_SetCacheCharCount(int count);
int Font_GetLoadParams(FontLoadParams* params);

// Default font settings.
int Font_SetDefaultName(const char* name, int charSet);
int Font_SetDefaultNameW(const wchar_t* name, int charSet);
int Font_SetDefaultSize(int size);
int Font_SetDefaultThickness(int thickness);
int Font_SetDefaultType(int type);
int Font_SetDefaultSpace(int spacing);
int Font_SetDefaultState(const wchar_t* name, int size, int thickness, int type, int charSet, int edgeSize,
                         int italic);

// Handle-kind callbacks.
int Font_InitEntry(HandleHeader* header);
int Font_ReleaseEntry(HandleHeader* header);
void Font_DumpHandle(HandleHeader* header);
// Logs one dump line per font.
int Font_DumpAll();
