/*
 * Keeps drawn glyphs in a ring of equally sized cells and finds them again by character code and
 * variation selector. Plain codes up to 0xFFFF go through a direct table, while larger codes or
 * those with a selector sit in a short list searched in order. A lookup that misses draws the
 * glyph on demand from font-image records or through the platform, then tries the substitute
 * fonts. Strings can be decoded and cached ahead in one batch. Font_SetupCache must have sized and
 * allocated the cells before any glyph is drawn, and a drawn glyph stays only until the ring comes
 * round to its slot.
 */
#include "Font/FontCache.h"

#include <algorithm>
#include <cstring>

#include "Core/Log.h"
#include "Core/Memory.h"
#include "Font/FontImage.h"
#include "Graphics/GraphicsDrawState.h"
#include "Windows/FontWin.h"

namespace {

FontManagerState& g = Font_State;

constexpr int kStaticUnits = 1024;
// Work arrays of strings up to kStaticUnits units (main thread only).
uint32_t g_batchCodes[kStaticUnits], g_batchSelectors[kStaticUnits];
uint32_t g_codes[kStaticUnits], g_selectors[kStaticUnits];
// Substitute fonts may name each other; the search goes this deep at most.
constexpr int kSubstituteDepth = 8;
// Shared by the nested Font_GetGlyph calls, so every way out of the substitute search has to lower
// it again.
int g_substituteDepth = 0;

// Edge brushes of sizes 2-4, rows of (2e + 1) cells.
constexpr const char* kBrush2[] = {".###.", "#####", "#####", "#####", ".###."};
constexpr const char* kBrush3[] = {"...#...", ".#####.", ".#####.", "#######", ".#####.", ".#####.", "...#..."};
constexpr const char* kBrush4[] = {"..#####..", ".#######.", "#########", "#########", "#########",
                                   "#########", "#########", ".#######.", "..#####.."};

// Distance from an ink pixel to a pixel its edge covers. Edge sizes stop at 31, so the values fit
// in int8_t.
struct BrushOffset {
  int8_t dx, dy;
};
struct Brush {
  // Large enough for the biggest brush: size 31 gives 63 x 63 = 3969 offsets, below 4096.
  BrushOffset offsets[64 * 64];
  int count = 0;
};

// Turns the edge size into a list of offsets around the centre, which the renderer stamps on each
// ink pixel. Size 1 uses the four direct neighbours, sizes 2-4 the patterns above, larger sizes
// the font's edgeBrush picture.
void BuildBrush(const FontHandleEntry* font, Brush* brush) {
  const int e = font->edgeSize;
  brush->count = 0;
  const auto add = [brush](int dx, int dy) {
    brush->offsets[brush->count++] = BrushOffset{static_cast<int8_t>(dx), static_cast<int8_t>(dy)};
  };
  if (e == 1) {
    for (const BrushOffset& o : {BrushOffset{-1, 0}, BrushOffset{1, 0}, BrushOffset{0, -1}, BrushOffset{0, 1}})
      add(o.dx, o.dy);
    return;
  }
  if (e <= 4) {
    const char* const* rows = e == 2 ? kBrush2 : e == 3 ? kBrush3 : kBrush4;
    for (int y = 0; y <= 2 * e; ++y)
      for (int x = 0; x <= 2 * e; ++x)
        if (rows[y][x] == '#') add(x - e, y - e);
    return;
  }
  const BASEIMAGE& image = font->edgeBrush;
  // The brush stays empty here, so the glyph is drawn without an edge, though its cell still
  // reserves the margin.
  if (!image.Pixels || e > 31) return;
  for (int y = 0; y <= 2 * e; ++y)
    for (int x = 0; x <= 2 * e; ++x)
      if (static_cast<const uint8_t*>(image.Pixels)[y * image.Pitch + x]) add(x - e, y - e);
}

bool SameGlyph(const FontCachedGlyph* glyph, uint32_t code, uint32_t selector) {
  return glyph->code == code && glyph->selector == selector;
}

// Takes a slot out of whichever index holds it before it is reused; otherwise the old code would
// lead to the new glyph's pixels. A slot that is not valid is in neither index, so there is
// nothing to remove.
void Unlink(FontHandleEntry* font, FontCachedGlyph* slot) {
  if (!slot->valid) return;
  if (slot->indexLink) {
    *slot->indexLink = FontCodeIndexEntry{};
    slot->indexLink = nullptr;
  } else {
    for (int i = 0; i < font->otherCount; ++i) {
      if (font->otherIndex[i] != slot) continue;
      // Closes the gap and keeps the order of insertion, which AddToIndex relies on to drop the
      // oldest entry.
      std::memmove(&font->otherIndex[i], &font->otherIndex[i + 1],
                   sizeof(FontCachedGlyph*) * static_cast<size_t>(font->otherCount - i - 1));
      --font->otherCount;
      break;
    }
  }
  slot->valid = 0;
}

// Points the slot at its run of pairs inside font->kerning without copying, so that table must
// outlive the slots. With first codes 65, 65, 86, code 65 gets the first two pairs.
void FindKerning(const FontHandleEntry* font, FontCachedGlyph* slot, uint32_t code) {
  slot->kerning = nullptr;
  slot->kerningCount = 0;
  if (!font->kerning || font->kerningCount == 0) return;
  const FontKerningPair* begin = font->kerning;
  const FontKerningPair* end = begin + font->kerningCount;
  // The binary search needs the pairs sorted by first, compared as unsigned values.
  const FontKerningPair* first = std::lower_bound(
      begin, end, code, [](const FontKerningPair& pair, uint32_t c) { return static_cast<uint32_t>(pair.first) < c; });
  const FontKerningPair* last = first;
  while (last != end && static_cast<uint32_t>(last->first) == code) ++last;
  if (first != last) {
    slot->kerning = first;
    slot->kerningCount = static_cast<uint32_t>(last - first);
  }
}

// The leftmost pixel is the highest bit: x = 10 reads byte 1 shifted right by 5.
bool BitAt(const uint8_t* bits, int pitch, int x, int y) { return (bits[y * pitch + (x >> 3)] >> (7 - (x & 7))) & 1; }

// The glyph as levels, w x h: two-level (0/1) or 0-16. Returns the level kind, -1 when unsupported.
int ToLevels(const uint8_t* bits, int kind, int width, int height, int pitch, int r, int factor, int w, int h,
             uint8_t* out) {
  // Output rows are packed w bytes apart, whatever the source pitch. Two-level sources report
  // FontSource_Ink and the others FontSource_Level16, which the caller checks against the font
  // type.
  switch (kind) {
    case FontSource_Bits:
      for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) out[y * w + x] = BitAt(bits, pitch, x, y);
      return FontSource_Ink;
    case FontSource_Ink:
      for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) out[y * w + x] = bits[y * pitch + x] != 0;
      return FontSource_Ink;
    case FontSource_Bits4x:
    case FontSource_Bits8x:
    case FontSource_Bits16x: {
      // Brings the sample count of a full block to 16: 16 / 1, 64 / 4 or 256 / 16. A half-covered
      // 8 x 8 block gives 32 / 4 = 8.
      const int divide = factor == 4 ? 1 : factor == 8 ? 4 : 16;
      for (int y = 0; y < h; ++y) {
        // The r shift lines blocks up with whole pixel rows, so the first one may be partial. With
        // factor 4 and r = 1, row 0 takes source rows 0-2 and row 1 takes rows 3-6.
        const int top = std::max(y * factor - r, 0), bottom = std::min(y * factor - r + factor, height);
        for (int x = 0; x < w; ++x) {
          const int left = x * factor, right = std::min(left + factor, width);
          int count = 0;
          for (int sy = top; sy < bottom; ++sy)
            for (int sx = left; sx < right; ++sx) count += BitAt(bits, pitch, sx, sy);
          out[y * w + x] = static_cast<uint8_t>(count / divide);
        }
      }
      return FontSource_Level16;
    }
    case FontSource_Nibbles:
      // Two pixels share a byte, the even x in the high four bits.
      for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
          out[y * w + x] = g.nibble16[(bits[y * pitch + x / 2] >> (x & 1 ? 0 : 4)) & 15];
      return FontSource_Level16;
    case FontSource_Level16:
    case FontSource_Level64:
    case FontSource_Level255:
      for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
          // Values above the range are clamped first, so the result stays within 16 for the table
          // and shifts that follow.
          const uint8_t v = bits[y * pitch + x];
          out[y * w + x] = kind == FontSource_Level16   ? std::min<uint8_t>(v, 16)
                           : kind == FontSource_Level64 ? static_cast<uint8_t>(std::min<int>(v, 64) / 4)
                                                        : g.level16[v];
        }
      return FontSource_Level16;
    default:
      return -1;
  }
}

// Makes a filled slot findable. The slot must have been unlinked and carry its new code and
// selector already.
void AddToIndex(FontHandleEntry* font, FontCachedGlyph* slot) {
  if (slot->code > 0xFFFF || slot->selector) {
    // A cache can have more slots than this list has places. When it is full the oldest glyph is
    // dropped, and clearing valid tells a later Unlink that its slot has left the list.
    if (font->otherCount >= Font_OtherIndexMax) {
      font->otherIndex[0]->valid = 0;
      std::memmove(&font->otherIndex[0], &font->otherIndex[1], sizeof(FontCachedGlyph*) * (Font_OtherIndexMax - 1));
      --font->otherCount;
    }
    font->otherIndex[font->otherCount++] = slot;
    slot->indexLink = nullptr;
  } else {
    FontCodeIndexEntry& entry = font->codeIndex[slot->code];
    entry = FontCodeIndexEntry{1, slot};
    slot->indexLink = &entry;
  }
  slot->valid = 1;
  slot->image = 0;
}

bool IsImageChar(const FontHandleEntry* font, uint32_t code, uint32_t selector) {
  for (int i = 0; i < font->imageCharCount; ++i)
    if (SameGlyph(&font->imageChars[i], code, selector)) return true;
  return false;
}

bool InOtherIndex(const FontHandleEntry* font, uint32_t code, uint32_t selector) {
  for (int i = 0; i < font->otherCount; ++i)
    if (SameGlyph(font->otherIndex[i], code, selector)) return true;
  return false;
}

}  // namespace

// Cells lie one below another, each cellSize rows of softPitch bytes. With a cell of 24 at 8 bits,
// slot 3 starts at byte 3 * 24 * 24 = 1728.
uint8_t* Font_SoftCell(const FontHandleEntry* font, const FontCachedGlyph* slot) {
  return font->softCache + static_cast<size_t>(slot->slot) * font->cellSize * font->softPitch;
}

// Takes cellWidth and height without the edge and writes them back with edge and rounding
// included, so a second call on the same entry would add the edge twice. On failure it returns -1
// and leaves what was already allocated in the entry.
int Font_SetupCache(const FontLoadParams* params, FontHandleEntry* font, int onLoadThread) {
  int width = font->cellWidth, height = font->height;
  if (font->type & FontType_EdgeBit) width += 2 * font->edgeSize, height += 2 * font->edgeSize;
  width = (width + 7) & ~7;
  height = (height + 1) & ~1;
  // Cells are square. Width 20, height 21 and edge 2 become 24 and 25, rounded to 24 and 26, which
  // gives a cell of 26.
  const int cell = std::max(std::max(width, height), 8);
  font->cellWidth = static_cast<uint16_t>(cell);
  font->height = static_cast<uint16_t>(height);
  font->cellSize = cell;

  // The texture cache needs the hardware back end's graph upload, which is not there: a hardware
  // run falls back to the software cache as after a failed texture.
  font->textureCache = 0;
  if (IsHardwareRenderingActive()) Log_AddUTF16(L"テクスチャ文字キャッシュの作成に失敗しました\n");

  font->softBits = font->type == FONTTYPE_NORMAL ? 1 : 8;
  // Without a requested count, small cells get more slots: 0x50000 / (32 * 32) = 320, while a cell
  // of 256 would give 5 and is raised to 20. The cap leaves room for the extra record after the
  // last slot.
  int slots = params->cacheCharCount > 0 ? params->cacheCharCount : std::max(20, 0x50000 / (cell * cell));
  slots = std::min(slots, Font_SlotMax);
  font->slotCount = slots;
  font->cellsPerColumn = slots;
  font->softPitch = (font->softBits * cell + 7) / 8;
  const size_t bytes = static_cast<size_t>(font->softPitch) * cell * slots;
  font->softCache = static_cast<uint8_t*>(Memory_AllocZero(bytes, __FILE__, __LINE__));
  if (!font->softCache) {
    Log_AddUTF16(L"フォントのキャッシュ用メモリの確保に失敗しました in CreateFontToHandle");
    return -1;
  }
  // Holds one glyph's levels at a byte per pixel; the renderer limits glyphs to the cell, so they
  // fit.
  font->work = static_cast<uint8_t*>(Memory_Alloc(static_cast<size_t>(cell + 4) * (cell + 4), __FILE__, __LINE__));
  if (!font->work) {
    Log_AddUTF16(L"フォントの作業用バッファの作成に失敗しました\n");
    return -1;
  }
  if (Font_CreateTextOutDib_Platform(params, font, onLoadThread) < 0) return -1;
  // Comes after slotCount and cellsPerColumn are set, since the reset loops over one and divides
  // by the other.
  return Font_ResetCache(font);
}

// Forgets all cached glyphs but leaves their pixels, because drawing clears a cell first. Glyph
// pointers handed out earlier no longer describe a glyph.
int Font_ResetCache(FontHandleEntry* font) {
  std::memset(font->codeIndex, 0, sizeof font->codeIndex);
  std::memset(font->slots, 0, sizeof font->slots);
  font->otherCount = 0;
  for (int i = 0; i < font->slotCount; ++i) {
    font->slots[i].slot = i;
    font->slots[i].column = i / font->cellsPerColumn;
    font->slots[i].row = i % font->cellsPerColumn;
  }
  font->slots[font->slotCount].slot = -1;
  font->nextSlot = 0;
  return 0;
}

// Searches image characters, then the cache, then draws the glyph, then asks the substitutes.
// *holder receives the font that owns the result, whose cell layout applies to it. The pointer
// refers to a live slot, so later drawing can replace its contents.
FontCachedGlyph* Font_GetGlyph(FontHandleEntry* font, uint32_t code, uint32_t selector, FontHandleEntry** holder,
                               int* xOffset, int* yOffset, int useImageChars, int logMissing) {
  *holder = font;
  *xOffset = *yOffset = 0;
  if (useImageChars)
    for (int i = 0; i < font->imageCharCount; ++i)
      if (SameGlyph(&font->imageChars[i], code, selector)) return &font->imageChars[i];
  if (code > 0xFFFF || selector) {
    for (int i = 0; i < font->otherCount; ++i)
      if (SameGlyph(font->otherIndex[i], code, selector)) return font->otherIndex[i];
  } else if (font->codeIndex[code].cached && font->codeIndex[code].slot) {
    return font->codeIndex[code].slot;
  }
  if (FontCachedGlyph* slot = Font_CacheGlyphs(1, &code, &selector, font, 1)) return slot;
  // Two fonts naming each other would otherwise recurse without end.
  if (g_substituteDepth < kSubstituteDepth) {
    ++g_substituteDepth;
    for (int i = 0; i < font->substituteCount;) {
      const FontSubstitute substitute = font->substitutes[i];
      FontHandleEntry* other = Font_GetEntry(substitute.handle);
      if (!other) {
        // Removing an entry changes the list being walked, so the search starts again from its
        // beginning.
        Font_RemoveSubstitute(font->header.handle, substitute.handle);
        i = 0;
        continue;
      }
      int x = 0, y = 0;
      FontHandleEntry* found = nullptr;
      // Missing glyphs are not logged in nested calls; only the outermost call reports, after all
      // substitutes have failed. Offsets add up along the chain: x = 2 here and 3 further down
      // give 5.
      if (FontCachedGlyph* glyph = Font_GetGlyph(other, code, selector, &found, &x, &y, useImageChars, 0)) {
        --g_substituteDepth;
        *holder = found;
        *xOffset = substitute.x + x;
        *yOffset = substitute.y + y;
        return glyph;
      }
      ++i;
    }
    --g_substituteDepth;
  }
  if (logMissing) Log_AddUTF16(L"テキストキャッシュの追加に失敗しました\n");
  return nullptr;
}

// Splits text into codes and selectors and draws the missing glyphs in one batch. Arrays passed in
// need room for one entry per unit. A glyph that cannot be drawn is not an error; -1 means only
// that the work memory could not be allocated.
int Font_CacheString(FontHandleEntry* font, const wchar_t* text, int units, uint32_t* codes, uint32_t* selectors,
                     int* count) {
  if (units < 0) {
    units = 0;
    while (text[units]) ++units;
  }
  uint32_t* work = nullptr;
  uint32_t *batchCodes = g_batchCodes, *batchSelectors = g_batchSelectors;
  if (!codes) codes = g_codes;
  if (!selectors) selectors = g_selectors;
  if (units > kStaticUnits) {
    // Sixteen bytes per unit make four arrays of uint32_t: batch codes, batch selectors, codes and
    // selectors. The block is freed at the end, so for long texts a caller that passed no arrays
    // gets just the count.
    work = static_cast<uint32_t*>(Memory_Alloc(static_cast<size_t>(units) * 16, __FILE__, __LINE__));
    if (!work) return -1;
    batchCodes = work;
    batchSelectors = work + units;
    if (codes == g_codes) codes = work + 2 * units;
    if (selectors == g_selectors) selectors = work + 3 * units;
  }
  const auto decode = [&](int at, int* used) -> uint32_t {
    const uint32_t unit = static_cast<uint16_t>(text[at]);
    if (unit >= 0xD800 && unit < 0xDC00 && at + 1 < units) {
      const uint32_t low = static_cast<uint16_t>(text[at + 1]);
      if (low >= 0xDC00 && low < 0xE000) {
        *used = 2;
        // The pair D83D DE00 gives 0x10000 + (0x3D << 10) + 0x200 = 0x1F600.
        return 0x10000 + ((unit - 0xD800) << 10) + (low - 0xDC00);
      }
    }
    *used = 1;
    // A lone high surrogate at the end is cut off by the length.
    return unit >= 0xD800 && unit < 0xDC00 && at + 1 >= units && units > 0 ? 0xFFFFFFFFu : unit;
  };
  int characters = 0, batch = 0;
  for (int at = 0; at < units;) {
    int used;
    const uint32_t code = decode(at, &used);
    if (code == 0xFFFFFFFFu) break;
    at += used;
    uint32_t selector = 0;
    // Looks one character ahead and consumes it only if it is a selector. A selector with no
    // character before it counts as a character itself.
    if (at < units) {
      const uint32_t next = decode(at, &used);
      if (next >= Font_SelectorFirst && next <= Font_SelectorLast) {
        selector = next;
        at += used;
      }
    }
    codes[characters] = code;
    selectors[characters] = selector;
    ++characters;
    // A batch larger than the ring would overwrite its own first glyphs. Characters left out are
    // still returned and counted, and Font_GetGlyph can draw them on demand.
    if (IsImageChar(font, code, selector) || batch >= font->slotCount) continue;
    if (code > 0xFFFF || selector) {
      bool seen = InOtherIndex(font, code, selector);
      for (int i = 0; i < batch && !seen; ++i) seen = batchCodes[i] == code && batchSelectors[i] == selector;
      if (seen) continue;
    } else {
      if (font->codeIndex[code].cached) continue;
      font->codeIndex[code].cached = 1;  // keeps duplicates out while the batch is built
    }
    batchCodes[batch] = code;
    batchSelectors[batch] = selector;
    ++batch;
  }
  // The marks have no slot behind them, so they are taken back before drawing. AddToIndex sets
  // them again for glyphs that succeed; a failed one would otherwise look cached and never be
  // retried here.
  for (int i = 0; i < batch; ++i)
    if (batchCodes[i] <= 0xFFFF && !batchSelectors[i]) font->codeIndex[batchCodes[i]].cached = 0;
  if (batch > 0) Font_CacheGlyphs(batch, batchCodes, batchSelectors, font, 1);
  if (count) *count = characters;
  Memory_Free(work);
  return 0;
}

// Draws glyphs into successive slots and returns the last one that succeeded, or null if none did.
// Failures are skipped. For system fonts the device context is opened once around the whole batch.
FontCachedGlyph* Font_CacheGlyphs(int count, const uint32_t* codes, const uint32_t* selectors, FontHandleEntry* font,
                                  int dirtyArea) {
  if (font->slotCount <= 0) return nullptr;
  if (!font->fromImage && Font_OpenGlyphDC_Platform(font) < 0) return nullptr;
  FontCachedGlyph* last = nullptr;
  for (int i = 0; i < count; ++i) {
    FontCachedGlyph* slot = &font->slots[font->nextSlot];
    int result;
    if (font->fromImage) {
      const uint8_t* at = FontImage_FindRecord(font, codes[i], selectors[i]);
      if (!at) continue;
      const FontGlyphRecord record = FontImage_ReadRecord(at);
      // A glyph without pixels, such as a space, is still cached for its advance.
      const bool empty = record.width == 0 || record.height == 0;
      const uint8_t* pixels = empty ? nullptr : FontImage_GlyphPixels(font, record);
      if (!empty && !pixels) continue;
      const int kind = font->sourceDepth == 0 ? FontSource_Bits
                       : font->sourceDepth == 4 ? FontSource_Nibbles
                                                : FontSource_Level255;
      result = Font_RenderGlyphToCache(font, slot, codes[i], selectors[i], 0, kind, pixels, record.width,
                                       record.height, static_cast<int>(record.pitch), record.xOffset, record.yOffset,
                                       record.advance, dirtyArea);
    } else {
      result = Font_RenderSystemGlyph_Platform(font, slot, codes[i], selectors[i], dirtyArea);
    }
    // nextSlot does not move after a failure, so the next glyph takes the same slot.
    if (result < 0) continue;
    last = slot;
    if (++font->nextSlot >= font->slotCount) font->nextSlot = 0;
  }
  if (!font->fromImage) Font_CloseGlyphDC_Platform(font);
  return last;
}

// Sizes and offsets arrive in source samples, F per pixel, and are stored in pixels. The slot
// leaves its index first and enters it again only on success, so a failed draw is never found.
int Font_RenderGlyphToCache(FontHandleEntry* font, FontCachedGlyph* slot, uint32_t code, uint32_t selector,
                            int noImage, int sourceKind, const uint8_t* bits, int width, int height, int pitch,
                            int xOffset, int yOffset, int advance, int) {
  const bool edged = (font->type & FontType_EdgeBit) != 0;
  const bool antialiased = (font->type & FontType_AntialiasBit) != 0;
  const int e = edged ? font->edgeSize : 0;
  const int C = font->cellSize;
  Unlink(font, slot);
  const int F = sourceKind == FontSource_Bits4x ? 4 : sourceKind == FontSource_Bits8x ? 8
                : sourceKind == FontSource_Bits16x ? 16 : 1;
  slot->code = code;
  slot->selector = selector;
  FindKerning(font, slot, code);
  if (noImage || !bits || width <= 0 || height <= 0) {
    slot->xOffset = slot->yOffset = 0;
    slot->width = slot->height = 0;
    // Rounds up from three quarters of a pixel: with F = 4, 43 gives 11 and 42 gives 10. The edge
    // widens the advance on both sides.
    slot->advance = static_cast<int16_t>((advance + F / 4) / F + 2 * e);
    AddToIndex(font, slot);
    return 0;
  }
  // The remainder is made non-negative for offsets above the origin too: -3 with F = 4 gives r =
  // 1, and the stored offset is (-3 - 1) / 4 = -1 exactly.
  const int r = ((yOffset % F) + F) % F;
  // Leaves e pixels free on every side, so edge offsets stay inside the cell. Larger glyphs are
  // cut at the right and bottom.
  const int w = std::min((width + F - 1) / F, C - 2 * e);
  const int h = std::min((height + r + F - 1) / F, C - 2 * e);
  uint8_t* levels = font->work;
  const int kind = w > 0 && h > 0 ? ToLevels(bits, sourceKind, width, height, pitch, r, F, w, h, levels) : FontSource_Ink;
  const bool twoLevel = kind == FontSource_Ink;
  // Antialiased fonts need levels and the others need plain ink; a source of the wrong sort is
  // refused.
  if (kind < 0 || twoLevel == antialiased) return -1;

  uint8_t* cell = Font_SoftCell(font, slot);
  const int cellPitch = font->softPitch;
  // The cell may hold an earlier glyph, and the drawing below merges with what is there.
  std::memset(cell, 0, static_cast<size_t>(cellPitch) * C);
  if (font->type == FONTTYPE_NORMAL) {
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x)
        if (levels[y * w + x]) cell[y * cellPitch + (x >> 3)] |= static_cast<uint8_t>(0x80 >> (x & 7));
  } else {
    static Brush brush;
    if (edged) BuildBrush(font, &brush);
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x) {
        const int c = levels[y * w + x];
        if (!c) continue;
        uint8_t* at = cell + (y + e) * cellPitch + (x + e);
        // Bytes here are 0 for empty, 1 for ink and 2 for edge. Ink wins whichever is written
        // first.
        if (!antialiased) {
          *at = 1;
          for (int b = 0; b < brush.count && edged; ++b) {
            uint8_t* p = at + brush.offsets[b].dy * cellPitch + brush.offsets[b].dx;
            if (*p != 1) *p = 2;
          }
          continue;
        }
        // Levels 1-16 become 0-15 to fit four bits: the body goes in the low half of the byte, the
        // edge in the high half.
        const uint8_t v = static_cast<uint8_t>(c - 1);
        *at = static_cast<uint8_t>((*at & 0xF0) | v);
        for (int b = 0; b < brush.count && edged; ++b) {
          uint8_t* p = at + brush.offsets[b].dy * cellPitch + brush.offsets[b].dx;
          // Where several pixels reach the same spot the strongest edge stays: levels 16 and 5
          // leave 15 in the high half, and the body is untouched.
          if ((*p >> 4) < v) *p = static_cast<uint8_t>((*p & 0x0F) | v << 4);
        }
      }
  }
  slot->xOffset = static_cast<int16_t>((xOffset + F / 4) / F);
  slot->yOffset = static_cast<int16_t>((yOffset - r) / F);
  slot->advance = static_cast<int16_t>((advance + F / 4) / F + 2 * e);
  slot->width = static_cast<uint16_t>(w + 2 * e);
  slot->height = static_cast<uint16_t>(h + 2 * e);
  AddToIndex(font, slot);
  return 0;
}
