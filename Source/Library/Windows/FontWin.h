#pragma once
// The system's fonts through GDI and Uniscribe: opening a face for a font
// handle, its metrics, coverage and kerning, single glyphs as bitmaps for the
// glyph cache, and the listing of installed faces. Font-data fonts have no
// system part: every operation returns 0 for them.
#include <cstdint>

struct FontHandleEntry;
struct FontCachedGlyph;
struct FontLoadParams;

int Font_CreateSystemFont_Platform(const FontLoadParams* params, FontHandleEntry* font, int checkInstalled);
int Font_ReleaseSystemFont_Platform(FontHandleEntry* font);
int Font_ReleaseEntry_Platform(FontHandleEntry* font);
int Font_CreateTextOutDib_Platform(const FontLoadParams* params, FontHandleEntry* font, int onLoadThread);
int Font_OpenGlyphDC_Platform(FontHandleEntry* font);
// 0 when the slot was filled, -1 when the face cannot give the character.
int Font_RenderSystemGlyph_Platform(FontHandleEntry* font, FontCachedGlyph* slot, uint32_t code, uint32_t selector,
                                    int dirtyArea);
int Font_CloseGlyphDC_Platform(FontHandleEntry* font);

// Faces of a name in a char set (-1: any) into names (64 units each, may be
// null) up to maximum (0: no limit); the number of distinct faces, -1 on failure.
int Font_EnumFontNamesByCharSet(wchar_t* names, int maximum, const wchar_t* name, int charSet);
// Narrow names of 64 bytes each. In count-only mode 1 when a face of that name exists.
int Font_EnumFontNames(char* names, int maximum, int japaneseOnly, int byName, int charSet, const char* filter,
                       int countOnly);
int Font_CountInstalledByName(const char* name, int charSet);
