/*
 * Creates GDI fonts for font handles, renders their characters into the glyph cache and lists the
 * installed faces. Font_CreateSystemFont_Platform makes the font and reads its metrics, code
 * ranges and kerning; a font without outlines is marked for text-out mode, for which
 * Font_CreateTextOutDib_Platform then prepares a bitmap. Rendering has to run between
 * Font_OpenGlyphDC_Platform and Font_CloseGlyphDC_Platform, which keep the device context in one
 * global, so one font can be open at a time. Handles marked fromImage have no GDI side and are
 * passed over.
 */
#include "Windows/FontWin.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <cwchar>
#include <vector>

#include "Core/Log.h"
#include "Core/Memory.h"
#include "Font/Font.h"
#include "Font/FontGlyphCache.h"
#include "Text/Char.h"
#include "Windows/WinAPI.h"
#include "Windows/Window.h"

namespace {

WinAPIFunctions& api = WinAPI_FunctionTable;

constexpr wchar_t kDefaultFace[] = L"ＭＳ ゴシック";
// A name takes a fixed slot of this size, in units for wide lists and in bytes for narrow ones, so
// a caller's array needs 64 times its maximum.
constexpr int kNameUnits = 64;
constexpr BYTE kQuality = NONANTIALIASED_QUALITY;  // 3
constexpr BYTE kPitchAndFamily = FIXED_PITCH;      // 1
constexpr BYTE kSystemCharSets[Font_CharSetCount] = {DEFAULT_CHARSET,  SHIFTJIS_CHARSET, HANGUL_CHARSET,
                                                     CHINESEBIG5_CHARSET, GB2312_CHARSET, ANSI_CHARSET,
                                                     ANSI_CHARSET,     DEFAULT_CHARSET};
// GetGlyphOutline requires a matrix. A FIXED lists its fraction before its whole part, so {0, 1}
// is 1.0 and the glyph is left untransformed.
constexpr MAT2 kIdentity = {{0, 1}, {0, 0}, {0, 0}, {0, 1}};

// A value outside the table, such as -1, selects the system's default set.
BYTE SystemCharSet(int charSet) {
  return charSet >= 0 && charSet < Font_CharSetCount ? kSystemCharSets[charSet] : DEFAULT_CHARSET;
}

// The factor by which the GDI font is made larger than asked: a 4x4 font of size 20 is created at
// 80, and its metrics are divided by 4 again.
int Supersampling(int type) {
  switch (type) {
    case FONTTYPE_ANTIALIASING_4X4:
    case FONTTYPE_ANTIALIASING_EDGE_4X4: return 4;
    case FONTTYPE_ANTIALIASING_8X8:
    case FONTTYPE_ANTIALIASING_EDGE_8X8: return 8;
    case FONTTYPE_ANTIALIASING_16X16:
    case FONTTYPE_ANTIALIASING_EDGE_16X16: return 16;
    default: return 1;
  }
}

// The module-wide glyph device context.
struct GlyphContext {
  HDC dc = nullptr;
  HGDIOBJ oldFont = nullptr;
  HGDIOBJ oldBitmap = nullptr;
  TEXTMETRICW metrics{};
};
GlyphContext g_glyph;

HFONT Create(int height, int weight, DWORD italic, BYTE charSet, const wchar_t* face) {
  return WinAPI_CreateFontW(height, 0, 0, 0, weight, italic, FALSE, FALSE, charSet, OUT_DEFAULT_PRECIS,
                            CLIP_DEFAULT_PRECIS, kQuality, kPitchAndFamily, face);
}

// The state of one listing, handed through GDI to EnumProc. A null `names` just counts, and a
// `maximum` of 0 sets no limit.
struct Enumeration {
  wchar_t* names;
  int count;
  int maximum;
  int japaneseOnly;
  int found;
  std::vector<std::array<wchar_t, kNameUnits>> seen;
};

int CALLBACK EnumProc(const LOGFONTW* logFont, const TEXTMETRICW*, DWORD fontType, LPARAM data) {
  auto* e = reinterpret_cast<Enumeration*>(data);
  // The system passes an extended structure behind the LOGFONTW pointer; the full name and the
  // script are in its additional fields.
  const auto* full = reinterpret_cast<const ENUMLOGFONTEXW*>(logFont);
  const wchar_t* name = full->elfFullName;
  // A leading @ marks the vertical-writing form of a face, which is left out. Returning 1
  // continues the enumeration, 0 ends it.
  if (name[0] == L'@') return 1;
  if (e->japaneseOnly) {
    const wchar_t* script = full->elfScript;
    if (!(fontType & TRUETYPE_FONTTYPE) || (std::wcscmp(script, L"日本語") != 0 && std::wcscmp(script, L"日文") != 0))
      return 1;
  }
  // The zero fill matters, because the comparison below covers all 64 units and not just the text.
  // Longer names are cut to 63 units.
  std::array<wchar_t, kNameUnits> entry{};
  for (int i = 0; i < kNameUnits - 1 && name[i]; ++i) entry[i] = name[i];
  // GDI reports a face once for each character set it supports, so repeats are dropped here.
  for (const auto& known : e->seen)
    if (known == entry) return 1;
  e->seen.push_back(entry);
  e->found = 1;
  if (e->names) std::memcpy(e->names + e->count * kNameUnits, entry.data(), sizeof(wchar_t) * kNameUnits);
  ++e->count;
  return e->maximum > 0 && e->count >= e->maximum ? 0 : 1;
}

int EnumFaces(Enumeration* e, int byName, int charSet, const wchar_t* filter) {
  WinAPI_Prepare();
  HDC dc = api.GetDCFunc ? api.GetDCFunc(nullptr) : nullptr;
  if (!dc) return -1;
  LOGFONTW logFont{};
  logFont.lfCharSet = byName && charSet >= 0 ? SystemCharSet(charSet) : DEFAULT_CHARSET;
  if (filter)
    for (int i = 0; i < LF_FACESIZE - 1 && filter[i]; ++i) logFont.lfFaceName[i] = filter[i];
  const int result = WinAPI_EnumFontFamiliesExW(dc, &logFont, EnumProc, reinterpret_cast<LPARAM>(e), 0);
  api.ReleaseDCFunc(nullptr, dc);
  // The callback returns 0 or 1, so -1 does not come from it; it counts as a failure only when the
  // wide functions are not in use.
  return result == -1 && !api.wide ? -1 : 0;
}

bool NameInstalled(const wchar_t* name, int charSet) {
  // EnumProc drops names beginning with @, so "@X" is looked up as "X".
  if (name[0] == L'@') ++name;
  Enumeration e{nullptr, 0, 0, 0, 0, {}};
  if (EnumFaces(&e, 1, charSet, name) < 0) return false;
  for (const auto& known : e.seen)
    if (std::wcscmp(known.data(), name) == 0) return true;
  return false;
}

// Frees what the system part owns and clears the pointers, so a second call finds nothing left to
// free. The font and the bitmap must not be selected into a device context at this point.
void ReleaseAll(FontHandleEntry* font) {
  FontSystemPart& part = *font->systemPart;
  Memory_Free(part.glyphBuffer);
  part.glyphBuffer = nullptr;
  part.glyphBufferSize = 0;
  if (part.dib) api.DeleteObjectFunc(static_cast<HGDIOBJ>(part.dib));
  part.dib = nullptr;
  part.dibBits = nullptr;
  if (part.fontObject) api.DeleteObjectFunc(static_cast<HGDIOBJ>(part.fontObject));
  part.fontObject = nullptr;
  Memory_Free(part.unicodeRanges);
  part.unicodeRanges = nullptr;
}

int FailCreate(FontHandleEntry* font, HDC dc, HGDIOBJ old) {
  if (dc) {
    // The old object goes back in before ReleaseAll deletes the font, since GDI objects must not
    // be deleted while selected. A null context means that nothing is selected.
    api.SelectObjectFunc(dc, old);
    api.DeleteDCFunc(dc);
  }
  Memory_Free(font->kerning);
  font->kerning = nullptr;
  font->kerningCount = 0;
  ReleaseAll(font);
  return -1;
}

void ReadKerning(FontHandleEntry* font, HDC dc, int factor, bool* failed) {
  // A null buffer makes the system return just the number of pairs.
  const DWORD count = api.GetKerningPairsWFunc ? api.GetKerningPairsWFunc(dc, 0, nullptr) : 0;
  font->kerningCount = count;
  if (count == 0) return;
  auto* system = static_cast<KERNINGPAIR*>(Memory_Alloc(sizeof(KERNINGPAIR) * count, __FILE__, __LINE__));
  if (!system) {
    Log_AddUTF16(L"カーニングペア情報を一時的に格納するメモリの確保に失敗しました in CFont");
    *failed = true;
    return;
  }
  const DWORD got = api.GetKerningPairsWFunc(dc, count, system);
  font->kerning = static_cast<FontKerningPair*>(Memory_AllocZero(sizeof(FontKerningPair) * count, __FILE__, __LINE__));
  if (!font->kerning) {
    Memory_Free(system);
    Log_AddUTF16(L"カーニングペア情報を格納するメモリの確保に失敗しました in CFont");
    *failed = true;
    return;
  }
  // The first character fills the high 16 bits: the pair 0x41, 0x56 gets the key 0x410056.
  const auto key = [](const FontKerningPair& p) { return static_cast<uint32_t>(p.first) * 65536u + p.second; };
  uint32_t filled = 0;
  for (DWORD i = 0; i < got && i < count; ++i) {
    // Scales the amount back to the requested size. With factor 4, 7 gives (7 + 1) / 4 = 2 and 6
    // gives 1.
    const FontKerningPair pair{system[i].wFirst, system[i].wSecond, (system[i].iKernAmount + factor / 4) / factor, 0};
    FontKerningPair* end = font->kerning + filled;
    // Inserts the pair at its place by key, so the array is sorted after each step. The tail moves
    // up by one entry, which fits because no more than `count` pairs are taken.
    FontKerningPair* at =
        std::lower_bound(font->kerning, end, key(pair), [&](const FontKerningPair& p, uint32_t k) { return key(p) < k; });
    std::memmove(at + 1, at, sizeof(FontKerningPair) * static_cast<size_t>(end - at));
    *at = pair;
    ++filled;
  }
  // The second call may deliver fewer pairs than the first announced, so the count is set to what
  // was stored.
  font->kerningCount = filled;
  Memory_Free(system);
}

// The code (and selector) as UTF-16; the number of units.
int ToUtf16(uint32_t code, uint32_t selector, wchar_t* text) {
  // The byte count is halved to units. U+20BB7 becomes D842 DFB7, two units; a selector adds at
  // most two more, so 8 units hold both and the NUL.
  int n = CharCode_PutChar(code, CharCode_Utf16LE, text, 8) / 2;
  if (selector) n += CharCode_PutChar(selector, CharCode_Utf16LE, text + n, 8) / 2;
  text[n] = 0;
  return n;
}

// The glyph index of a character above U+FFFF or a variation sequence; -1 when it cannot be had.
int GlyphIndex(HDC dc, uint32_t code, uint32_t selector) {
  wchar_t text[8];
  const int units = ToUtf16(code, selector, text);
  // Without a selector the character placement call turns the surrogate pair into a glyph index. A
  // base character and its selector have to be shaped together, which takes the Uniscribe calls
  // below.
  if (!selector) {
    WORD glyphs[8] = {};
    GCP_RESULTSW results{};
    results.lStructSize = sizeof results;
    results.lpGlyphs = reinterpret_cast<LPWSTR>(glyphs);
    results.nGlyphs = 8;
    if (WinAPI_GetCharacterPlacementW(dc, text, units, 0, &results, 0) == 0) {
      Log_AddUTF16(L"Win32API GetCharacterPlacement が失敗しました\n");
      return -1;
    }
    return glyphs[0];
  }
  if (!api.ScriptItemizeFunc || !api.ScriptShapeFunc) {
    Log_AddUTF16(L"Win32API ScriptShape 又は Win32 ScriptItemize が使用できませんでした\n");
    return -1;
  }
  SCRIPT_ITEM items[3];
  int itemCount = 0;
  WORD glyphs[22], clusters[8];
  SCRIPT_VISATTR attributes[22];
  int glyphCount = 0;
  SCRIPT_CACHE cache = nullptr;
  // Two items at most, and the closing item the system writes after them.
  const bool shaped = SUCCEEDED(api.ScriptItemizeFunc(text, units, 3, nullptr, nullptr, items, &itemCount)) &&
                      itemCount > 0 &&
                      SUCCEEDED(api.ScriptShapeFunc(dc, &cache, text, units, 22, &items[0].a, glyphs, clusters,
                                                    attributes, &glyphCount)) &&
                      glyphCount > 0;
  // Shaping may have allocated the cache even if it failed, so it is freed before the result is
  // tested.
  if (cache && api.ScriptFreeCacheFunc) api.ScriptFreeCacheFunc(&cache);
  if (!shaped) {
    Log_AddUTF16(L"Win32API ScriptShape による異体字のグリフインデックスの取得に失敗しました\n");
    return -1;
  }
  return glyphs[0];
}

// True only when the ranges are known, a substitute font exists and no range holds the code. A
// range starting at 0x3041 with 86 glyphs covers 0x3041 to 0x3096. Without a substitute the font
// is asked for the glyph regardless.
bool OutsideRanges(const FontHandleEntry* font, uint32_t code) {
  const auto* set = static_cast<const GLYPHSET*>(font->systemPart->unicodeRanges);
  if (!set || font->substituteCount == 0) return false;
  for (DWORD i = 0; i < set->cRanges; ++i)
    if (code >= set->ranges[i].wcLow && code < static_cast<uint32_t>(set->ranges[i].wcLow) + set->ranges[i].cGlyphs)
      return false;
  return true;
}

}  // namespace

// Creates the font in up to two passes. The first finds how much of the height is leading; if
// there is some, the second asks for a larger font whose height without leading matches the size
// requested. The context of the last pass stays open for the queries that follow, and a failure
// releases what was made so far.
int Font_CreateSystemFont_Platform(const FontLoadParams*, FontHandleEntry* font, int checkInstalled) {
  // Font-data fonts have no system part, so the built-in font stands in even then.
  if (font->fromImage) return 0;
  if (WindowState.windowDestroyed) return -1;
  WinAPI_Prepare();
  FontSystemPart& part = *font->systemPart;
  const int factor = Supersampling(font->type);
  const int H = factor * font->size;
  const int weight = font->thickness * 100;
  int A = 0, firstHeight = 0;
  bool twice = false;
  HDC dc = nullptr;
  HGDIOBJ old = nullptr;
  TEXTMETRICW metrics{};
  for (int pass = 0; pass < 2; ++pass) {
    // On the second pass this removes the first pass's font, which was deselected before the loop
    // continued.
    if (part.fontObject) api.DeleteObjectFunc(static_cast<HGDIOBJ>(part.fontObject));
    HFONT object;
    if (font->name[0]) {
      if (checkInstalled && !NameInstalled(font->name, font->charSet)) font->charSet = 0;
      object = Create(H + A, weight, font->italic, SystemCharSet(font->charSet), font->name);
      // Creation is retried with other character sets before the face is given up.
      if (!object) object = Create(H + A, weight, font->italic, DEFAULT_CHARSET, font->name);
      if (!object) object = Create(H + A, weight, font->italic, SHIFTJIS_CHARSET, font->name);
      if (!object) {
        Log_AddUTF16(L"指定のフォントの作成に失敗しました\n");
        return FailCreate(font, nullptr, nullptr);
      }
    } else {
      object = Create(H + A, weight, font->italic, SystemCharSet(font->charSet), kDefaultFace);
      if (!object) object = Create(H + A, weight, FALSE, DEFAULT_CHARSET, kDefaultFace);
      if (!object) object = Create(H + A, weight, FALSE, DEFAULT_CHARSET, L"");
      if (!object) {
        Log_AddUTF16(L"フォントの作成に失敗しました\n");
        return FailCreate(font, nullptr, nullptr);
      }
    }
    part.fontObject = object;
    LOGFONTW described{};
    if (api.wide && api.GetObjectWFunc(object, sizeof described, &described)) {
      // The name is replaced by the one the font object holds. A second pass thus takes the named
      // branch even when the first used the default face.
      std::memset(font->name, 0, sizeof font->name);
      std::memcpy(font->name, described.lfFaceName, sizeof described.lfFaceName);
    } else {
      LOGFONTA narrow{};
      if (api.GetObjectAFunc(object, sizeof narrow, &narrow))
        CharCode_ConvertString(narrow.lfFaceName, -1, CharCode_GetNarrowFormat(), font->name, sizeof font->name,
                               CharCode_GetWideFormat());
    }
    dc = api.CreateCompatibleDCFunc(nullptr);
    if (!dc) {
      Log_AddUTF16(L"デバイスコンテキストの取得に失敗しました\n");
      return FailCreate(font, nullptr, nullptr);
    }
    old = api.SelectObjectFunc(dc, object);
    WinAPI_GetTextMetricsW(dc, &metrics);
    const int leading = metrics.tmInternalLeading + metrics.tmExternalLeading;
    // Metrics whose leading fills the whole height have no height without it.
    if (pass == 0 && leading > 0 && leading < metrics.tmHeight) {
      firstHeight = metrics.tmHeight;
      // Solves for the height whose part without leading is H. With H and the measured height both
      // 24 and a leading of 6, 24 / (0.25 - 1) is -32, so A is 8 and the second pass asks for 32,
      // of which 24 remain after leading.
      A = -static_cast<int>(static_cast<float>(H) /
                            (static_cast<float>(leading) / static_cast<float>(firstHeight) - 1.0f)) -
          H;
      api.SelectObjectFunc(dc, old);
      api.DeleteDCFunc(dc);
      dc = nullptr;
      twice = true;
      continue;
    }
    break;
  }
  // The growth between the passes, in final pixels: 32 - 24 gives 8 at factor 1. After a single
  // pass it is 0.
  font->leading = static_cast<uint16_t>(twice ? (metrics.tmHeight - firstHeight) / factor : 0);
  // Slanted glyphs reach beyond their width, so italics get 35 percent more: a maximum width of 20
  // gives (2700 + 540) / 100 = 32 at factor 1, and 24 upright.
  font->cellWidth = static_cast<uint16_t>(font->italic ? (metrics.tmMaxCharWidth * 135 / factor + 540) / 100
                                                       : metrics.tmMaxCharWidth / factor + 4);
  font->height = static_cast<uint16_t>(metrics.tmHeight / factor + 1);
  // Rounds to the nearest final pixel: at factor 4 an ascent of 70 is 17 with 2 left over, so 18.
  font->baseLine = static_cast<int16_t>(metrics.tmAscent / factor + (metrics.tmAscent % factor >= factor / 2 ? 1 : 0));

  GLYPHMETRICS glyph;
  // Bitmap fonts have no outlines and fail this query for a space, which puts them into text-out
  // mode.
  part.textOutMode = WinAPI_GetGlyphOutlineW(dc, L' ', GGO_BITMAP, &glyph, 0, nullptr, &kIdentity) == GDI_ERROR;
  if (api.GetFontUnicodeRangesFunc) {
    // The call without a buffer returns the bytes needed for the ranges, which vary with the font.
    const DWORD bytes = api.GetFontUnicodeRangesFunc(dc, nullptr);
    if (bytes > 0) {
      part.unicodeRanges = Memory_Alloc(bytes, __FILE__, __LINE__);
      if (!part.unicodeRanges) {
        Log_AddUTF16(L"フォントが持つ文字の情報を格納するメモリの確保に失敗しました");
        return FailCreate(font, dc, old);
      }
      api.GetFontUnicodeRangesFunc(dc, static_cast<GLYPHSET*>(part.unicodeRanges));
    }
  }
  bool failed = false;
  ReadKerning(font, dc, factor, &failed);
  if (failed) return FailCreate(font, dc, old);
  api.SelectObjectFunc(dc, old);
  api.DeleteDCFunc(dc);
  return 0;
}

// Deletes just the GDI font. The glyph buffer, the bitmap and the ranges stay until
// Font_ReleaseEntry_Platform.
int Font_ReleaseSystemFont_Platform(FontHandleEntry* font) {
  FontSystemPart& part = *font->systemPart;
  if (part.fontObject) api.DeleteObjectFunc(static_cast<HGDIOBJ>(part.fontObject));
  part.fontObject = nullptr;
  return 0;
}

int Font_ReleaseEntry_Platform(FontHandleEntry* font) {
  if (font->fromImage || !font->systemPart) return 0;
  ReleaseAll(font);
  return 0;
}

int Font_CreateTextOutDib_Platform(const FontLoadParams*, FontHandleEntry* font, int) {
  FontSystemPart& part = *font->systemPart;
  // Fonts with outlines are rendered from GetGlyphOutline and need no bitmap.
  if (font->fromImage || !part.textOutMode) return 0;
  HDC dc = api.CreateCompatibleDCFunc(nullptr);
  if (!dc) {
    Log_AddUTF16(L"デバイスコンテキストの取得に失敗しました\n");
    return FailCreate(font, nullptr, nullptr);
  }
  HGDIOBJ old = api.SelectObjectFunc(dc, static_cast<HGDIOBJ>(part.fontObject));
  // Text drawn into the bitmap has no grey levels, so antialiased types fall back to the plain
  // one, with the edge kept.
  font->type = (font->type & FontType_EdgeBit) ? FONTTYPE_EDGE : FONTTYPE_NORMAL;
  struct {
    BITMAPINFOHEADER header;
    RGBQUAD colors[256];
  } info{};
  info.header.biSize = sizeof info.header;
  info.header.biWidth = font->cellWidth;
  // A negative height stores the top row first, so dibBits points at the top of the glyph.
  info.header.biHeight = -static_cast<LONG>(font->cellWidth);
  info.header.biPlanes = 1;
  info.header.biBitCount = 8;
  info.header.biCompression = BI_RGB;
  // A grey ramp makes a pixel's byte equal its brightness: white text writes 255 and the black
  // background 0.
  for (int i = 0; i < 256; ++i) info.colors[i] = RGBQUAD{BYTE(i), BYTE(i), BYTE(i), 0};
  void* bits = nullptr;
  HBITMAP dib = api.CreateDIBSectionFunc(dc, reinterpret_cast<BITMAPINFO*>(&info), DIB_RGB_COLORS, &bits, nullptr, 0);
  if (!dib) {
    Log_AddUTF16(L"フォントキャッシュ用の DIB の作成に失敗しました in CFont");
    return FailCreate(font, dc, old);
  }
  part.dib = dib;
  part.dibBits = static_cast<uint8_t*>(bits);
  // Bitmap rows are padded to 4 bytes: a width of 21 gives a pitch of 24.
  part.dibPitch = (font->cellWidth + 3) & ~3;
  api.SelectObjectFunc(dc, old);
  api.DeleteDCFunc(dc);
  return 0;
}

int Font_OpenGlyphDC_Platform(FontHandleEntry* font) {
  if (font->fromImage) return 0;
  FontSystemPart& part = *font->systemPart;
  g_glyph.dc = api.CreateCompatibleDCFunc(nullptr);
  if (!g_glyph.dc) {
    Log_AddUTF16(L"テキストキャッシュサーフェスのデバイスコンテキストの取得に失敗しました");
    return -1;
  }
  // The replaced objects are kept, because closing has to select them again before the context is
  // deleted.
  g_glyph.oldFont = api.SelectObjectFunc(g_glyph.dc, static_cast<HGDIOBJ>(part.fontObject));
  WinAPI_GetTextMetricsW(g_glyph.dc, &g_glyph.metrics);
  if (part.textOutMode) {
    g_glyph.oldBitmap = api.SelectObjectFunc(g_glyph.dc, static_cast<HGDIOBJ>(part.dib));
    api.SetTextColorFunc(g_glyph.dc, RGB(255, 255, 255));
    api.SetBkColorFunc(g_glyph.dc, RGB(0, 0, 0));
    api.SetBkModeFunc(g_glyph.dc, OPAQUE);
  }
  return 0;
}

int Font_CloseGlyphDC_Platform(FontHandleEntry* font) {
  if (font->fromImage || !g_glyph.dc) return 0;
  if (font->systemPart->textOutMode) api.SelectObjectFunc(g_glyph.dc, g_glyph.oldBitmap);
  api.SelectObjectFunc(g_glyph.dc, g_glyph.oldFont);
  api.DeleteDCFunc(g_glyph.dc);
  // Clearing the context makes rendering return -1 until a font is opened again.
  g_glyph = GlyphContext{};
  return 0;
}

int Font_RenderSystemGlyph_Platform(FontHandleEntry* font, FontCachedGlyph* slot, uint32_t code, uint32_t selector,
                                    int dirtyArea) {
  if (font->fromImage || !g_glyph.dc) return -1;
  FontSystemPart& part = *font->systemPart;
  HDC dc = g_glyph.dc;
  // The space and the ideographic space have no ink. They skip the range test and are cached with
  // their advance alone.
  const bool advanceOnly = code == 32 || code == 0x3000;
  if (!advanceOnly && OutsideRanges(font, code)) return -1;
  if (part.textOutMode) {
    wchar_t text[8];
    const int units = ToUtf16(code, selector, text);
    SIZE size{};
    WinAPI_GetTextExtentPoint32W(dc, text, units, &size);
    const int cell = font->cellWidth;
    // The bitmap is reused, so the previous glyph has to be wiped first.
    std::memset(part.dibBits, 0, static_cast<size_t>(part.dibPitch) * cell);
    WinAPI_TextOutW(dc, 0, 0, text, units);
    // The copied area is limited to the cell, while the advance keeps the full text width.
    return Font_RenderGlyphToCache(font, slot, code, selector, advanceOnly, FontSource_Ink, part.dibBits,
                                   std::min<int>(size.cx, cell), std::min<int>(size.cy, cell), part.dibPitch, 0, 0,
                                   size.cx, dirtyArea);
  }
  UINT format = GGO_BITMAP;
  int kind;
  switch (font->type) {
    case FONTTYPE_NORMAL:
    case FONTTYPE_EDGE: kind = FontSource_Bits; break;
    case FONTTYPE_ANTIALIASING_4X4:
    case FONTTYPE_ANTIALIASING_EDGE_4X4: kind = FontSource_Bits4x; break;
    case FONTTYPE_ANTIALIASING_8X8:
    case FONTTYPE_ANTIALIASING_EDGE_8X8: kind = FontSource_Bits8x; break;
    case FONTTYPE_ANTIALIASING_16X16:
    case FONTTYPE_ANTIALIASING_EDGE_16X16: kind = FontSource_Bits16x; break;
    default:
      // These formats give one byte per pixel: levels 0 to 64 for a texture cache, 0 to 16
      // otherwise.
      format = font->textureCache ? GGO_GRAY8_BITMAP : GGO_GRAY4_BITMAP;
      kind = font->textureCache ? FontSource_Level64 : FontSource_Level16;
      break;
  }
  UINT character = code;
  // GetGlyphOutline takes a single 16-bit character, so larger codes and variation sequences go in
  // by glyph index.
  if (code > 0xFFFF || selector) {
    const int index = GlyphIndex(dc, code, selector);
    if (index < 0) return -1;
    character = static_cast<UINT>(index);
    format |= GGO_GLYPH_INDEX;
  }
  GLYPHMETRICS metrics{};
  // Without a buffer the call returns the size needed and fills in the metrics.
  DWORD size = WinAPI_GetGlyphOutlineW(dc, character, format, &metrics, 0, nullptr, &kIdentity);
  if (size == GDI_ERROR) {
    Log_AddUTF16(L"Win32API GetGlyphOutline が失敗しました\n");
    return -1;
  }
  // A stroke thinner than a pixel (the "_" of a small face) can come back as an
  // empty bitmap under a box one pixel thick: the glyph is that box, filled.
  const bool bar = size == 0 && !advanceOnly && kind == FontSource_Bits &&
                   (metrics.gmBlackBoxX == 1) != (metrics.gmBlackBoxY == 1);
  if (bar) {
    kind = FontSource_Ink;
    // Counts the bar as one byte per pixel with padded rows: a box 5 wide and 1 high takes 8
    // bytes. A box of 1 by 1 does not count as a bar.
    size = metrics.gmBlackBoxY * ((metrics.gmBlackBoxX + 3) & ~3u);
  }
  if (advanceOnly || size == 0)
    return Font_RenderGlyphToCache(font, slot, code, selector, 1, kind, nullptr, 0, 0, 0, 0, 0, metrics.gmCellIncX,
                                   dirtyArea);
  const bool grey = kind == FontSource_Level16 || kind == FontSource_Level64 || bar;
  // Rows are aligned to 4 bytes, with one byte per pixel for grey and one bit for the others. A
  // width of 21 gives 24 or 4.
  const DWORD pitch = ((grey ? metrics.gmBlackBoxX : (metrics.gmBlackBoxX + 7) / 8) + 3) & ~3u;
  const DWORD rows = size / pitch;
  // Leaves rows + 1 zeroed rows before the glyph and one behind it. With pitch 4 and 10 rows, 88
  // bytes are needed and the glyph occupies 44 to 83.
  const DWORD need = size + (rows + 2) * pitch;
  // The buffer stays with the font and only grows, so smaller glyphs reuse it.
  if (need > static_cast<DWORD>(part.glyphBufferSize)) {
    auto* grown = static_cast<uint8_t*>(Memory_Realloc(part.glyphBuffer, need, __FILE__, __LINE__));
    if (!grown) {
      Log_AddUTF16(L"アンチエイリアス文字取得用バッファの確保に失敗しました");
      return -1;
    }
    part.glyphBuffer = grown;
    part.glyphBufferSize = static_cast<int32_t>(need);
  }
  std::memset(part.glyphBuffer, 0, need);
  uint8_t* bits = part.glyphBuffer + (rows + 1) * pitch;
  if (bar) {
    std::memset(bits, 1, size);
  } else if (WinAPI_GetGlyphOutlineW(dc, character, format, &metrics, size, bits, &kIdentity) == GDI_ERROR) {
    Log_AddUTF16(L"Win32API GetGlyphOutline が失敗しました\n");
    return -1;
  }
  // The glyph's origin is measured upwards from the baseline. Subtracting it from the ascent gives
  // the distance from the top: 18 - 14 places the glyph 4 rows down.
  return Font_RenderGlyphToCache(font, slot, code, selector, 0, kind, bits, static_cast<int>(metrics.gmBlackBoxX),
                                 static_cast<int>(rows), static_cast<int>(pitch), metrics.gmptGlyphOrigin.x,
                                 g_glyph.metrics.tmAscent - metrics.gmptGlyphOrigin.y, metrics.gmCellIncX, dirtyArea);
}

int Font_EnumFontNamesByCharSet(wchar_t* names, int maximum, const wchar_t* name, int charSet) {
  Enumeration e{names, 0, maximum, 0, 0, {}};
  if (EnumFaces(&e, 1, charSet, name) < 0) return -1;
  return e.count;
}

int Font_EnumFontNames(char* names, int maximum, int japaneseOnly, int byName, int charSet, const char* filter,
                       int countOnly) {
  FontWideText wideFilter;
  if (filter && wideFilter.Convert(filter, -1, CharCode_GetNarrowFormat()) < 0) return -1;
  // Counting stops at the first match, since only its existence is reported. The Japanese-only
  // filter applies when faces are not looked up by name.
  Enumeration e{nullptr, 0, countOnly ? 1 : maximum, byName ? 0 : japaneseOnly, 0, {}};
  if (EnumFaces(&e, byName, charSet, filter ? wideFilter.text : nullptr) < 0) return -1;
  if (countOnly) return e.found;
  // EnumProc writes wide names only, so the narrow list is converted afterwards from the names it
  // collected.
  if (names)
    for (int i = 0; i < e.count; ++i)
      CharCode_ConvertString(e.seen[i].data(), -1, CharCode_GetWideFormat(), names + i * kNameUnits, kNameUnits,
                             CharCode_GetNarrowFormat());
  return e.count;
}

int Font_CountInstalledByName(const char* name, int charSet) {
  return Font_EnumFontNames(nullptr, 0, 0, 1, charSet, name, 1) > 0 ? 1 : 0;
}
