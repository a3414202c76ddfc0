#pragma once
// Fonts made from font-data images ("FNTF"), and the built-in fallback font:
// a font-data image with metrics only, whose 128 ASCII characters are image
// characters cut from a built-in picture.
#include <cstdint>

#include "Font/Font.h"

constexpr int FontImage_HeadSize = 24;
constexpr int FontImage_RecordsOffset = 412;
constexpr int FontImage_RecordSize = 32;

// One glyph record of an image, read from its 32 bytes.
struct FontGlyphRecord {
  uint32_t code;
  uint8_t packed;
  int16_t xOffset, yOffset, advance;
  uint16_t width, height;
  uint32_t dataOffset;
  uint32_t pitch;
};
FontGlyphRecord FontImage_ReadRecord(const uint8_t* record);

int Font_CreateHandleFromImage(const FontLoadParams* params, const void* image, int imageSize, int edgeSize,
                               int reuseHandle, int async);
int Font_SetupHandleFromImage(const FontLoadParams* params, int handle, const void* image, int imageSize,
                              int edgeSize, int onLoadThread);
// The record of a code in an image font, or null (a selector never matches).
const uint8_t* FontImage_FindRecord(const FontHandleEntry* font, uint32_t code, uint32_t selector);
// The record's pixels, unpacked into the decode buffer when packed; null
// when they lie outside the image or do not unpack.
const uint8_t* FontImage_GlyphPixels(FontHandleEntry* font, const FontGlyphRecord& record);

// The built-in font as the default font; -1 only when its picture cannot be unpacked.
int Font_CreateBuiltIn();
int Font_BuiltInGraphsExist();
// Registers the 128 character graphs as image characters of the font.
int Font_AddBuiltInChars(int handle);
