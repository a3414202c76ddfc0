#pragma once
// The glyph cache: square cells in one image, slots filled in ring order,
// a code index for plain characters and a short list for the others, the
// lookup through substitute fonts, and the rasterising of a glyph from any
// source form into a cell (supersampling, grey levels, edges).
#include <cstdint>

#include "Font/Font.h"

// The forms in which a glyph bitmap arrives.
enum FontSourceKind : int {
  FontSource_Bits = 0,     // 1 bit per pixel, most significant first
  FontSource_Bits4x = 1,   // the same at 4x, 8x, 16x size
  FontSource_Bits8x = 2,
  FontSource_Bits16x = 3,
  FontSource_Nibbles = 4,  // 4 bits per pixel, high nibble first, 0-15
  FontSource_Ink = 5,      // 1 byte per pixel, non-zero = ink
  FontSource_Level16 = 6,  // 1 byte per pixel, 0-16
  FontSource_Level64 = 7,  // 1 byte per pixel, 0-64
  FontSource_Level255 = 8, // 1 byte per pixel, 0-255
};

constexpr uint32_t Font_SelectorFirst = 0xE0100;
constexpr uint32_t Font_SelectorLast = 0xE01EF;

int Font_SetupCache(const FontLoadParams* params, FontHandleEntry* font, int onLoadThread);
int Font_ResetCache(FontHandleEntry* font);
FontCachedGlyph* Font_GetGlyph(FontHandleEntry* font, uint32_t code, uint32_t selector, FontHandleEntry** holder,
                               int* xOffset, int* yOffset, int useImageChars, int logMissing);
// Decodes up to `units` wide units (-1: to the terminator) into codes and
// selectors (each may be null; room for one per unit) and caches them.
int Font_CacheString(FontHandleEntry* font, const wchar_t* text, int units, uint32_t* codes, uint32_t* selectors,
                     int* count);
FontCachedGlyph* Font_CacheGlyphs(int count, const uint32_t* codes, const uint32_t* selectors, FontHandleEntry* font,
                                  int dirtyArea);
int Font_RenderGlyphToCache(FontHandleEntry* font, FontCachedGlyph* slot, uint32_t code, uint32_t selector,
                            int noImage, int sourceKind, const uint8_t* bits, int width, int height, int pitch,
                            int xOffset, int yOffset, int advance, int dirtyArea);
// Makes the texture graph when it must be (re)made (at set-up, after its
// loss): 0, or -1 when it cannot be made. The cache is emptied with it.
int Font_CreateCacheGraph(FontHandleEntry* font, int onLoadThread);
// Copies the changed cells of the cache image into the texture.
int Font_UploadCacheRect(FontHandleEntry* font);
// Deletes the texture graph (when it is still alive).
void Font_ReleaseCacheGraph(FontHandleEntry* font);
// Frees everything the cache set-up made.
void Font_ReleaseCache(FontHandleEntry* font);
// The first cell byte of a slot in the software cache.
uint8_t* Font_SoftCell(const FontHandleEntry* font, const FontCachedGlyph* slot);
