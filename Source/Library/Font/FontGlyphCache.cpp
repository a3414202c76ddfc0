/*
 * Keeps a font's rasterised glyphs in a fixed ring of square cells, held either in a software
 * bitmap or in a base image that is copied to a graph texture. Font_SetupCache sizes and allocates
 * the cells; afterwards Font_CacheString batches the missing characters of a string, and
 * Font_GetGlyph looks up or loads single ones. Both load through Font_CacheGlyphs, which takes the
 * next cell, has the glyph converted to coverage levels and written, and enters it in an index.
 * When the ring is full, the oldest cell is reused. Static work buffers are shared between fonts,
 * so glyphs must be loaded by one thread at a time.
 */
#include "Font/FontGlyphCache.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "Core/Log.h"
#include "Core/Memory.h"
#include "Font/FontImage.h"
#include "Graphics/Graphics.h"
#include "Graphics/GraphicsCreate.h"
#include "Graphics/GraphicsDispatch.h"
#include "Graphics/GraphicsDrawState.h"
#include "Graphics/GraphicsHandle.h"
#include "Graphics/GraphicsLoad.h"
#include "Windows/FontWin.h"

namespace {

FontManagerState& g = Font_State;

// Longer strings get a heap block instead, in Font_CacheString.
constexpr int kStaticUnits = 1024;
// Work arrays of strings up to kStaticUnits units (main thread only).
uint32_t g_batchCodes[kStaticUnits], g_batchSelectors[kStaticUnits];
uint32_t g_codes[kStaticUnits], g_selectors[kStaticUnits];
// Substitute fonts may name each other; the search goes this deep at most.
constexpr int kSubstituteDepth = 8;
// Shared by the nested calls of Font_GetGlyph, so each way out of its substitute search must undo
// the increment.
int g_substituteDepth = 0;

// Edge brushes of sizes 2-4, rows of (2e + 1) cells.
constexpr const char* kBrush2[] = {".###.", "#####", "#####", "#####", ".###."};
constexpr const char* kBrush3[] = {"...#...", ".#####.", ".#####.", "#######", ".#####.", ".#####.", "...#..."};
constexpr const char* kBrush4[] = {"..#####..", ".#######.", "#########", "#########", "#########",
                                   "#########", "#########", ".#######.", "..#####.."};

struct BrushOffset {
  int8_t dx, dy;
};
struct Brush {
  // Room for the largest brush BuildBrush accepts: edge size 31 gives 63 x 63 cells, at most 3,969
  // offsets, and offsets of -31 to 31 fit in int8_t.
  BrushOffset offsets[64 * 64];
  int count = 0;
};

// Edge size 1 stamps the eight neighbours on a texture, the four direct ones in software.
void BuildBrush(const FontHandleEntry* font, Brush* brush) {
  const int e = font->edgeSize;
  brush->count = 0;
  const auto add = [brush](int dx, int dy) {
    brush->offsets[brush->count++] = BrushOffset{static_cast<int8_t>(dx), static_cast<int8_t>(dy)};
  };
  if (e == 1) {
    for (int dy = -1; dy <= 1; ++dy)
      for (int dx = -1; dx <= 1; ++dx)
        if ((dx || dy) && (font->textureCache || !dx || !dy)) add(dx, dy);
    return;
  }
  if (e <= 4) {
    const char* const* rows = e == 2 ? kBrush2 : e == 3 ? kBrush3 : kBrush4;
    // Cells are taken relative to the brush's middle. For edge size 2 the first '#' is at x 1, y 0
    // and becomes the offset -1, -2.
    for (int y = 0; y <= 2 * e; ++y)
      for (int x = 0; x <= 2 * e; ++x)
        if (rows[y][x] == '#') add(x - e, y - e);
    return;
  }
  const BASEIMAGE& image = font->edgeBrush;
  // Sizes from 5 up read their shape from the font's own brush image, one byte per cell. Without
  // that image, or above 31, the brush stays empty and no edge is stamped.
  if (!image.Pixels || e > 31) return;
  for (int y = 0; y <= 2 * e; ++y)
    for (int x = 0; x <= 2 * e; ++x)
      if (static_cast<const uint8_t*>(image.Pixels)[y * image.Pitch + x]) add(x - e, y - e);
}

bool SameGlyph(const FontCachedGlyph* glyph, uint32_t code, uint32_t selector) {
  return glyph->code == code && glyph->selector == selector;
}

// Takes a slot out of its index before the cell is reused; otherwise a lookup of the old character
// would return the new glyph. A slot that is not valid is in no index, so it returns at once.
void Unlink(FontHandleEntry* font, FontCachedGlyph* slot) {
  if (!slot->valid) return;
  if (slot->indexLink) {
    *slot->indexLink = FontCodeIndexEntry{};
    slot->indexLink = nullptr;
  } else {
    for (int i = 0; i < font->otherCount; ++i) {
      if (font->otherIndex[i] != slot) continue;
      // Closes the gap without changing the order, since AddToIndex relies on entry 0 being the
      // oldest. Removing entry 2 of 5 moves the two after it.
      std::memmove(&font->otherIndex[i], &font->otherIndex[i + 1],
                   sizeof(FontCachedGlyph*) * static_cast<size_t>(font->otherCount - i - 1));
      --font->otherCount;
      break;
    }
  }
  slot->valid = 0;
}

// Finds the run of pairs whose first character is this code by binary search, so the table must be
// sorted by first. With firsts 65, 65, 86, code 65 gets two pairs. The slot points into the font's
// table and does not own it.
void FindKerning(const FontHandleEntry* font, FontCachedGlyph* slot, uint32_t code) {
  slot->kerning = nullptr;
  slot->kerningCount = 0;
  if (!font->kerning || font->kerningCount == 0) return;
  const FontKerningPair* begin = font->kerning;
  const FontKerningPair* end = begin + font->kerningCount;
  const FontKerningPair* first = std::lower_bound(
      begin, end, code, [](const FontKerningPair& pair, uint32_t c) { return static_cast<uint32_t>(pair.first) < c; });
  const FontKerningPair* last = first;
  while (last != end && static_cast<uint32_t>(last->first) == code) ++last;
  if (first != last) {
    slot->kerning = first;
    slot->kerningCount = static_cast<uint32_t>(last - first);
  }
}

// The leftmost pixel is the top bit of its byte: x 10 is in byte 1, bit 5.
bool BitAt(const uint8_t* bits, int pitch, int x, int y) { return (bits[y * pitch + (x >> 3)] >> (7 - (x & 7))) & 1; }

// The glyph as levels, w x h. Returns the top level: 1 (two levels), 16, 64
// or 255; -1 for an unknown kind. The software cache keeps 0-16; a texture
// keeps 0-64 or 0-255 when it is deeper than 16 bits.
int ToLevels(const uint8_t* bits, int kind, int width, int height, int pitch, int r, int factor, int w, int h,
             bool texture, bool deep, uint8_t* out) {
  switch (kind) {
    case FontSource_Bits:
      for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) out[y * w + x] = BitAt(bits, pitch, x, y);
      return 1;
    case FontSource_Ink:
      for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) out[y * w + x] = bits[y * pitch + x] != 0;
      return 1;
    case FontSource_Bits4x:
    case FontSource_Bits8x:
    case FontSource_Bits16x: {
      // A deep texture keeps fine coverage; the 16-bit texture and the software cache get 0-16.
      const bool wide = texture && deep;
      // The count of set samples is brought to the top level returned below. A full 4x4 block
      // counts 16 and becomes 64 when wide. Otherwise a full 8x8 block is 64 / 4 = 16 and a 16x16
      // one 256 / 16 = 16.
      const int multiply = wide && factor == 4 ? 4 : 1;
      const int divide = wide || factor == 4 ? 1 : factor == 8 ? 4 : 16;
      for (int y = 0; y < h; ++y) {
        // The source starts r sample rows down in its first output row, which therefore gets fewer
        // rows. With factor 4 and r 3, row 0 takes source row 0 alone and row 1 takes rows 1 to 4.
        const int top = std::max(y * factor - r, 0), bottom = std::min(y * factor - r + factor, height);
        for (int x = 0; x < w; ++x) {
          const int left = x * factor, right = std::min(left + factor, width);
          int count = 0;
          for (int sy = top; sy < bottom; ++sy)
            for (int sx = left; sx < right; ++sx) count += BitAt(bits, pitch, sx, sy);
          // A full 16x16 block counts 256 in a deep texture, which would wrap to 0 in a byte
          // without the cap at 255.
          out[y * w + x] = static_cast<uint8_t>(std::min(count * multiply / divide, 255));
        }
      }
      return !wide ? 16 : factor == 16 ? 255 : 64;
    }
    case FontSource_Nibbles:
      for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
          // Two pixels per byte, the left one in the high half: 0xA3 gives 10, then 3.
          const int nibble = (bits[y * pitch + x / 2] >> (x & 1 ? 0 : 4)) & 15;
          out[y * w + x] = texture ? g.nibble64[nibble] : g.nibble16[nibble];
        }
      return texture ? 64 : 16;
    case FontSource_Level16:
    case FontSource_Level64:
    case FontSource_Level255: {
      const int top = kind == FontSource_Level16 ? 16 : kind == FontSource_Level64 ? 64 : 255;
      for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
          // Capping at the kind's top keeps out-of-range source bytes from producing levels that
          // the later steps do not expect.
          const int v = std::min<int>(bits[y * pitch + x], top);
          out[y * w + x] = static_cast<uint8_t>(texture || top == 16 ? v : top == 64 ? v / 4 : g.level16[v]);
        }
      return texture ? top : 16;
    }
    default:
      return -1;
  }
}

// Texture cells: white pixels whose alpha is the coverage, edge types on black.
struct TextureCell {
  // Points at the font's cache image without owning it; the struct is a short-lived writer, built
  // again for each glyph.
  BASEIMAGE* image;
  int bytes;
  uint32_t cleared, white;
  int alphaBits, alphaLoc;

  uint8_t* At(int x, int y) const {
    return static_cast<uint8_t*>(image->Pixels) + static_cast<size_t>(y) * image->Pitch + static_cast<size_t>(x) * bytes;
  }
  // Copies only the low bytes of the value, so one function serves the different pixel sizes and
  // needs no aligned address.
  void Put(int x, int y, uint32_t value) const { std::memcpy(At(x, y), &value, static_cast<size_t>(bytes)); }
  void Clear(int left, int top, int size) const {
    for (int y = top; y < top + size; ++y)
      for (int x = left; x < left + size; ++x) Put(x, y, cleared);
  }
  // Level c of top level M in the alpha field of n bits; 0 always leaves the cleared value.
  uint32_t Encode(int c, int M) const {
    if (c <= 0) return cleared;
    const int full = 1 << alphaBits;
    // Maps the level to 0 up to full - 1. With 8 alpha bits, level 16 of 16 gives 255 and level 8
    // gives 127. With few bits the formula can fall to -1, as for level 1 of 16 with one bit,
    // hence the clamp.
    const int alpha = M == 1 ? full - 1 : M == 16 ? c * full / 16 - 1 : M == 64 ? (c - 1) * full / 64 : c * full / 256;
    return white | static_cast<uint32_t>(std::clamp(alpha, 0, full - 1)) << alphaLoc;
  }
};

TextureCell CellWriter(FontHandleEntry* font) {
  const ColorFormat& f = font->cacheImage.Format;
  const uint32_t white = f.RedMask | f.GreenMask | f.BlueMask;
  // Edged fonts clear to zero, while the others clear to white with zero alpha, so their pixels
  // differ in alpha only.
  const bool edged = (font->type & FontType_EdgeBit) != 0;
  return TextureCell{&font->cacheImage, f.BytesPerPixel, edged ? 0u : white, white, f.AlphaWidth, f.AlphaLoc};
}

// An edge pixel e stamped by a glyph pixel of level c.
int StampLevel(int e, int c, int M) {
  // Moves the edge pixel from e towards the top level by the share c / M, so overlapping stamps
  // build up without passing the top. With M 16, e 8 and c 8 the result is 12: half of the
  // remaining 8 is added.
  switch (M) {
    case 16: return ((e - 16) * (16 - c) + 256) / 16;
    case 64: return e + (64 - e) * c / 64;
    default: return e + ((255 - e) * c >> 8);
  }
}

// Grows one rectangle around the cells written since the last upload, which also takes in what
// lies between them: cells of size 32 at 0, 0 and 64, 32 give 0, 0 to 96, 64. Only the glyph half
// is recorded; the upload shifts it for the edge half.
void AddDirty(FontHandleEntry* font, int left, int top, int size) {
  if (!font->dirty) {
    font->dirty = 1;
    font->dirtyLeft = left, font->dirtyTop = top, font->dirtyRight = left + size, font->dirtyBottom = top + size;
    return;
  }
  font->dirtyLeft = std::min(font->dirtyLeft, left), font->dirtyTop = std::min(font->dirtyTop, top);
  font->dirtyRight = std::max(font->dirtyRight, left + size), font->dirtyBottom = std::max(font->dirtyBottom, top + size);
}

// Writes a glyph of w x h levels (top level M) into its texture cell: the glyph
// and edge box starts one pixel inside the cell, edge types stamp the brush
// into the edge half.
void WriteTextureCell(FontHandleEntry* font, const FontCachedGlyph* slot, const uint8_t* levels, int w, int h, int M,
                      int dirtyArea) {
  const int C = font->cellSize;
  const bool edged = (font->type & FontType_EdgeBit) != 0;
  const int e = edged ? font->edgeSize : 0;
  const int left = slot->column * C, top = slot->row * C;
  const TextureCell cell = CellWriter(font);
  // The cell may still hold the glyph it had before the ring came round, and a smaller glyph would
  // not cover it. For edged fonts the matching cell in the right half is cleared as well.
  cell.Clear(left, top, C);
  if (edged) cell.Clear(left + font->cacheWidth, top, C);
  // One pixel of border plus the edge: column 2 of 32-pixel cells with edge size 2 puts the first
  // glyph pixel at x 67.
  const int x0 = left + 1 + e, y0 = top + 1 + e;
  if (!edged) {
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x) cell.Put(x0 + x, y0 + y, cell.Encode(levels[y * w + x], M));
  } else {
    // Static so the brush stays off the stack and the vector keeps its memory between glyphs. This
    // makes the function unfit for two threads at once.
    static Brush brush;
    static std::vector<uint8_t> edge;
    BuildBrush(font, &brush);
    const int boxWidth = w + 2 * e, boxHeight = h + 2 * e;
    // Resets the stamping buffer to zero for this glyph. It is larger than the glyph by e on each
    // side, so an offset of up to e in any direction stays inside it.
    edge.assign(static_cast<size_t>(boxWidth) * boxHeight, 0);
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x) {
        const int c = levels[y * w + x];
        if (!c) continue;
        for (int b = 0; b < brush.count; ++b) {
          uint8_t& p = edge[static_cast<size_t>(y + e + brush.offsets[b].dy) * boxWidth + x + e + brush.offsets[b].dx];
          p = static_cast<uint8_t>(M == 1 ? 1 : StampLevel(p, c, M));
        }
      }
    for (int y = 0; y < boxHeight; ++y)
      for (int x = 0; x < boxWidth; ++x) {
        const bool inside = x >= e && x < e + w && y >= e && y < e + h;
        const int c = inside ? levels[(y - e) * w + (x - e)] : 0;
        // Under a fully covered glyph pixel the edge cannot show and is left out. Partly covered
        // pixels keep it, so the edge colour can show through them.
        const int stamped = c == M ? 0 : edge[static_cast<size_t>(y) * boxWidth + x];
        if (c) cell.Put(left + 1 + x, top + 1 + y, cell.Encode(c, M));
        if (stamped) cell.Put(left + font->cacheWidth + 1 + x, top + 1 + y, cell.Encode(stamped, M));
      }
  }
  // With dirtyArea 0 the area is not recorded, and Font_UploadCacheRect will not know about this
  // cell.
  if (dirtyArea) AddDirty(font, left, top, C);
}

void AddToIndex(FontHandleEntry* font, FontCachedGlyph* slot) {
  if (slot->code > 0xFFFF || slot->selector) {
    // When the list is full its oldest entry goes. The slot is marked not valid so that a later
    // Unlink does not search for it; its cell stays in the ring and is reused in turn.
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
    // The back pointer lets Unlink clear the entry without knowing the code, so the codeIndex
    // array must stay where it is while slots are in use.
    slot->indexLink = &entry;
  }
  slot->valid = 1;
  slot->image = 0;
}

// Image characters are kept apart from the ring, so Font_CacheString leaves them out of its batch.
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

void WriteSoftCell(FontHandleEntry* font, const FontCachedGlyph* slot, const uint8_t* levels, int w, int h) {
  const bool edged = (font->type & FontType_EdgeBit) != 0;
  const bool antialiased = (font->type & FontType_AntialiasBit) != 0;
  const int e = edged ? font->edgeSize : 0;
  const int C = font->cellSize;
  uint8_t* cell = Font_SoftCell(font, slot);
  const int cellPitch = font->softPitch;
  std::memset(cell, 0, static_cast<size_t>(cellPitch) * C);
  // One bit per pixel, leftmost pixel in the top bit: x 10 sets 0x20 in byte 1, the order BitAt
  // reads.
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
        // Two-level cells hold 1 for glyph and 2 for edge. The glyph wins in either order: it
        // overwrites an edge value, and stamping skips pixels that are already 1.
        if (!antialiased) {
          *at = 1;
          for (int b = 0; b < brush.count && edged; ++b) {
            uint8_t* p = at + brush.offsets[b].dy * cellPitch + brush.offsets[b].dx;
            if (*p != 1) *p = 2;
          }
          continue;
        }
        // Levels 1-16 become 0-15 to fit half a byte: the glyph in the low half, the edge in the
        // high half, so one byte carries both.
        const uint8_t v = static_cast<uint8_t>(c - 1);
        *at = static_cast<uint8_t>((*at & 0xF0) | v);
        for (int b = 0; b < brush.count && edged; ++b) {
          uint8_t* p = at + brush.offsets[b].dy * cellPitch + brush.offsets[b].dx;
          // The edge keeps the strongest stamp that reaches the pixel and leaves the glyph half as
          // it is.
          if ((*p >> 4) < v) *p = static_cast<uint8_t>((*p & 0x0F) | v << 4);
        }
      }
  }
}

// The texture cache's size, image and graph. 1 when the cache is a texture,
// 0 to go on with the software cache, -1 when the font cannot be made.
int SetupTextureCache(const FontLoadParams* params, FontHandleEntry* font, int onLoadThread) {
  const bool edged = (font->type & FontType_EdgeBit) != 0;
  const bool antialiased = (font->type & FontType_AntialiasBit) != 0;
  const int C = font->cellSize;
  font->textureDepth = antialiased ? 32 : 16;
  font->textureAlpha = antialiased;
  // Uses 8,192 when the device reports no limit, and no more than that when it reports a larger
  // one.
  const int maxTexture = std::min(Graphics_Image_TextureCaps.maxTextureSize > 0
                                      ? static_cast<int>(Graphics_Image_TextureCaps.maxTextureSize)
                                      : 8192,
                                  8192);
  // The image of an edged font is twice as wide, glyphs left and edges right, so one half may take
  // only half of the limit.
  const int maxWidth = edged ? maxTexture / 2 : maxTexture, maxHeight = maxTexture;
  int screenWidth = 0, screenHeight = 0;
  GetScreenSizeAndDepth(&screenWidth, &screenHeight, nullptr);
  if (screenWidth <= 0 || screenHeight <= 0) GetMainScreenSizeSetting(&screenWidth, &screenHeight);
  const double screenArea = 0.85 * screenWidth * screenHeight;
  const int count = params->cacheCharCount;
  int width = 8, height = 8;
  const auto slotsOf = [C](int w, int h) { return (w / C) * (h / C); };
  // With a requested count the size grows until that many cells fit. Otherwise it must cover 85%
  // of the screen's area and hold 10 cells: 640 x 480 needs 261,120 pixels, which 512 x 512 is the
  // first size to reach when the cells are small enough.
  while (count > 0 ? slotsOf(width, height) < count
                   : static_cast<double>(width) * height < screenArea || slotsOf(width, height) < 10) {
    // Doubles width and height in turn, width first, and goes on with one when the other has
    // reached its limit. With both at the limit the loop ends, even if fewer cells fit than asked
    // for.
    if (width < maxWidth) {
      if (height < maxHeight && height < width)
        height *= 2;
      else
        width *= 2;
    } else if (height < maxHeight) {
      height *= 2;
    } else {
      break;
    }
  }
  const int slots = std::min(slotsOf(width, height), Font_SlotMax);
  // Not one cell fits, for example when the cell is larger than the largest texture. Returning 0
  // lets the font use the software cache.
  if (slots <= 0) {
    Log_AddUTF16(L"テクスチャ文字キャッシュの作成に失敗しました\n");
    return 0;
  }
  font->slotCount = slots;
  font->cellsPerColumn = height / C;
  font->cacheWidth = width;
  font->cacheHeight = height;
  const ColorFormat* format = GetTextureColorFormatInfo(font->textureAlpha, !font->textureAlpha,
                                                        font->textureDepth == 32, 0);
  if (!format ||
      BaseImage_CreateWithFormat(edged ? width * 2 : width, height, format, &font->cacheImage) != 0) {
    Log_AddUTF16(L"文字キャッシュ基本イメージ用のメモリの確保に失敗しました\n");
    return -1;
  }
  // Only Put is used through this writer, so the clear value, colour and alpha fields can stay
  // zero.
  const TextureCell cell{&font->cacheImage, format->BytesPerPixel, 0, 0, 0, 0};
  const uint32_t white = format->RedMask | format->GreenMask | format->BlueMask;
  for (int y = 0; y < font->cacheImage.Height; ++y)
    for (int x = 0; x < font->cacheImage.Width; ++x) cell.Put(x, y, white);
  // Both flags must be set before the call below, because Font_CreateCacheGraph returns success
  // without doing anything when either is zero.
  font->textureCache = 1;
  font->rebuildCacheGraph = 1;
  if (Font_CreateCacheGraph(font, onLoadThread) < 0) {
    Log_AddUTF16(L"テクスチャ文字キャッシュの作成に失敗しました\n");
    // Undoes the texture setup so that Font_SetupCache can go on with a software cache and replace
    // the slot figures set above.
    BaseImage_Release(&font->cacheImage);
    font->textureCache = 0;
    return 0;
  }
  return 1;
}

}  // namespace

// Software cells lie one below the other in slot order: with a cell size and pitch of 24, slot 3
// starts at byte 1,728.
uint8_t* Font_SoftCell(const FontHandleEntry* font, const FontCachedGlyph* slot) {
  return font->softCache + static_cast<size_t>(slot->slot) * font->cellSize * font->softPitch;
}

// Settles the cell size first, since the cache, the work buffer and the platform's drawing surface
// are made after it. On failure it returns -1 and leaves what it has already made in the font,
// where Font_ReleaseCache finds it.
int Font_SetupCache(const FontLoadParams* params, FontHandleEntry* font, int onLoadThread) {
  int width = font->cellWidth, height = font->height;
  // An edge adds its size on both sides. A 21 x 21 font with edge size 1 becomes 23 x 23, is
  // rounded to 24 x 24 and gets a cell of 24.
  if (font->type & FontType_EdgeBit) width += 2 * font->edgeSize, height += 2 * font->edgeSize;
  width = (width + 7) & ~7;
  height = (height + 1) & ~1;
  const int cell = std::max(std::max(width, height), 8);
  font->cellWidth = static_cast<uint16_t>(cell);
  font->height = static_cast<uint16_t>(height);
  font->cellSize = cell;

  font->textureCache = 0;
  // Set before any graph is made, because Font_CreateCacheGraph first releases the handles it
  // finds here.
  font->cacheGraph = font->edgeGraph = -1;
  if (IsHardwareRenderingActive() && Graphics_Hardware_IsDeviceReady_Platform()) {
    const int result = SetupTextureCache(params, font, onLoadThread);
    if (result < 0) return -1;
    font->textureCache = result;
  }
  if (!font->textureCache) {
    font->softBits = font->type == FONTTYPE_NORMAL ? 1 : 8;
    // Without a requested count, smaller cells give more slots, but at least 20: cell 24 gives
    // 568, while cell 200 would give 8 and is raised to 20.
    int slots = params->cacheCharCount > 0 ? params->cacheCharCount : std::max(20, 0x50000 / (cell * cell));
    slots = std::min(slots, Font_SlotMax);
    font->slotCount = slots;
    font->cellsPerColumn = slots;
    // Rounded up to whole bytes: a 24-pixel row takes 3 bytes at one bit per pixel and 24 at
    // eight.
    font->softPitch = (font->softBits * cell + 7) / 8;
    const size_t bytes = static_cast<size_t>(font->softPitch) * cell * slots;
    font->softCache = static_cast<uint8_t*>(Memory_AllocZero(bytes, __FILE__, __LINE__));
    if (!font->softCache) {
      Log_AddUTF16(L"フォントのキャッシュ用メモリの確保に失敗しました in CreateFontToHandle");
      return -1;
    }
  }
  // Holds one glyph's levels. Font_RenderGlyphToCache limits width and height to the cell, so they
  // fit whatever size the source has.
  font->work = static_cast<uint8_t*>(Memory_Alloc(static_cast<size_t>(cell + 4) * (cell + 4), __FILE__, __LINE__));
  if (!font->work) {
    Log_AddUTF16(L"フォントの作業用バッファの作成に失敗しました\n");
    return -1;
  }
  if (Font_CreateTextOutDib_Platform(params, font, onLoadThread) < 0) return -1;
  return Font_ResetCache(font);
}

// Makes the texture graph on first use and again after it was lost. The font's draw path calls it
// each time, so it must be cheap when the rebuild flag is clear.
int Font_CreateCacheGraph(FontHandleEntry* font, int onLoadThread) {
  if (!font->textureCache || !font->rebuildCacheGraph) return 0;
  font->rebuildCacheGraph = 0;
  Font_ReleaseCacheGraph(font);
  const bool edged = (font->type & FontType_EdgeBit) != 0;
  // Kept through DeleteAllGraphs: the font owns it.
  const int createSwitch = GetGraphCreateSwitch();
  SetGraphCreateSwitch(0);
  GraphCreateParam param;
  Graphics_Image_InitCreateGraphParams(&param);
  Graphics_Image_SetCreateGraphFormat(&param, font->textureDepth, font->textureAlpha, !font->textureAlpha);
  const int graph = Graphics_Image_MakeGraphHandle(&param, font->cacheImage.Width, font->cacheImage.Height, 0, 0, 0, 0,
                                                   onLoadThread);
  int edgeGraph = -1;
  // The edge graph is no second texture but a view of the right half of the same one, so one
  // upload target serves both.
  if (graph >= 0 && edged) {
    const float w = static_cast<float>(font->cacheWidth), h = static_cast<float>(font->cacheHeight);
    edgeGraph = DeriveGraphFromRectF(0, font->cacheWidth, w, 0, 0.0f, font->cacheWidth, w, font->cacheHeight, h, graph,
                                     onLoadThread);
  }
  // Restored before the result is tested, so a failure leaves the global setting unchanged too.
  SetGraphCreateSwitch(createSwitch);
  if (graph < 0 || (edged && edgeGraph < 0)) {
    if (graph >= 0) DeleteGraphHandle(graph);
    // The flag was cleared at the start; setting it again makes the next call retry.
    font->rebuildCacheGraph = 1;
    return -1;
  }
  font->cacheGraph = graph;
  font->edgeGraph = edgeGraph;
  // Gives the graph the address of the font's flag, so that its loss asks for a rebuild.
  // Font_ReleaseCacheGraph must withdraw that address before the font goes away.
  RegisterGraphLostFlag(graph, &font->rebuildCacheGraph);
  int textureWidth = 0, textureHeight = 0;
  GetGraphTextureSizeInfo(graph, &textureWidth, &textureHeight);
  // Taken from the real texture, whose size may differ from the image's; a size of 0 gives 0
  // instead of a division by zero.
  font->textureInverseWidth = textureWidth > 0 ? 1.0f / static_cast<float>(textureWidth) : 0.0f;
  font->textureInverseHeight = textureHeight > 0 ? 1.0f / static_cast<float>(textureHeight) : 0.0f;
  // Every glyph must be rasterised again into the new texture.
  font->dirty = 0;
  return Font_ResetCache(font);
}

void Font_ReleaseCacheGraph(FontHandleEntry* font) {
  const int graph = font->cacheGraph, edgeGraph = font->edgeGraph;
  font->cacheGraph = font->edgeGraph = -1;
  // The edge graph derives from the main one and is deleted first. The live test covers handles
  // that were already deleted elsewhere.
  if (edgeGraph >= 0 && IsGraphHandleLive(edgeGraph)) DeleteGraphHandle(edgeGraph);
  if (graph < 0 || !IsGraphHandleLive(graph)) return;
  RegisterGraphLostFlag(graph, nullptr);
  DeleteGraphHandle(graph);
}

void Font_ReleaseCache(FontHandleEntry* font) {
  Font_ReleaseCacheGraph(font);
  if (font->cacheImage.Pixels) BaseImage_Release(&font->cacheImage);
  Memory_Free(font->softCache);
  font->softCache = nullptr;
  Memory_Free(font->work);
  font->work = nullptr;
}

// Forgets the cached glyphs but leaves the pixels, since a cell is cleared when its next glyph is
// written. The slot count and cells per column must be set before.
int Font_ResetCache(FontHandleEntry* font) {
  std::memset(font->codeIndex, 0, sizeof font->codeIndex);
  std::memset(font->slots, 0, sizeof font->slots);
  font->otherCount = 0;
  for (int i = 0; i < font->slotCount; ++i) {
    font->slots[i].slot = i;
    // Slots run down the columns: with 16 cells per column, slot 35 is column 2, row 3. The
    // software cache has one column only.
    font->slots[i].column = i / font->cellsPerColumn;
    font->slots[i].row = i % font->cellsPerColumn;
  }
  // Marks the entry after the last slot, so the array needs room for slotCount + 1 entries.
  font->slots[font->slotCount].slot = -1;
  font->nextSlot = 0;
  return 0;
}

// Looks among the image characters, then in the cache, then loads the glyph, and at last asks the
// substitute fonts. holder receives the font whose cache has the glyph, with the offsets added up
// on the way. A cached slot belongs to its glyph only until the ring comes round to it, so the
// pointer is not for keeping.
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
  if (g_substituteDepth < kSubstituteDepth) {
    ++g_substituteDepth;
    for (int i = 0; i < font->substituteCount;) {
      // A copy, because the removal below changes the list. After a removal the search starts
      // again from the first entry.
      const FontSubstitute substitute = font->substitutes[i];
      FontHandleEntry* other = Font_GetEntry(substitute.handle);
      if (!other) {
        Font_RemoveSubstitute(font->header.handle, substitute.handle);
        i = 0;
        continue;
      }
      int x = 0, y = 0;
      FontHandleEntry* found = nullptr;
      // The nested call does not log, so a character missing everywhere is reported once, by the
      // outermost call. Offsets add up: 2, 1 to the first substitute and 3, 0 from there to the
      // next give 5, 1.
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

// Splits UTF-16 text into characters with their selectors and loads the missing ones in one batch.
// Arrays supplied by the caller need one entry per unit, the most characters a string can have.
// Returns 0 even if single glyphs fail, and -1 only when the work memory cannot be had.
int Font_CacheString(FontHandleEntry* font, const wchar_t* text, int units, uint32_t* codes, uint32_t* selectors,
                     int* count) {
  if (units < 0) {
    units = 0;
    while (text[units]) ++units;
  }
  MemoryBuffer block;
  uint32_t *batchCodes = g_batchCodes, *batchSelectors = g_batchSelectors;
  if (!codes) codes = g_codes;
  if (!selectors) selectors = g_selectors;
  if (units > kStaticUnits) {
    // Sized in 64 bits: a huge length is refused, not wrapped.
    block = Memory_AllocBuffer(uint64_t{static_cast<uint32_t>(units)} * 16, __FILE__, __LINE__);
    if (!block) return -1;
    // One block serves as four arrays of 32-bit values, hence 16 bytes per unit. The last two are
    // used only where the caller passed null.
    uint32_t* work = reinterpret_cast<uint32_t*>(block.get());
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
        // Joins a surrogate pair: D83D DE00 gives 10000 + F400 + 200 = 1F600, in hexadecimal.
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
    if (at < units) {
      // A selector belongs to the character before it, so it is looked at ahead of time and
      // consumed only if it is one; anything else is decoded again on the next round.
      const uint32_t next = decode(at, &used);
      if (next >= Font_SelectorFirst && next <= Font_SelectorLast) {
        selector = next;
        at += used;
      }
    }
    codes[characters] = code;
    selectors[characters] = selector;
    ++characters;
    // The batch stops at the number of cells, since more would overwrite glyphs of the same batch.
    // The remaining characters are still returned in codes and can be loaded by Font_GetGlyph.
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
  // Takes the temporary marks back. A glyph that then fails to load must not look cached;
  // AddToIndex sets the mark again for those that succeed.
  for (int i = 0; i < batch; ++i)
    if (batchCodes[i] <= 0xFFFF && !batchSelectors[i]) font->codeIndex[batchCodes[i]].cached = 0;
  if (batch > 0) Font_CacheGlyphs(batch, batchCodes, batchSelectors, font, 1);
  if (count) *count = characters;
  return 0;
}

// Loads glyphs into successive cells and returns the last one that worked, or null if none did.
// With a count of 1, as Font_GetGlyph calls it, that is the glyph asked for.
FontCachedGlyph* Font_CacheGlyphs(int count, const uint32_t* codes, const uint32_t* selectors, FontHandleEntry* font,
                                  int dirtyArea) {
  if (font->slotCount <= 0) return nullptr;
  if (font->textureCache && !Graphics_Hardware_IsDeviceReady_Platform()) return nullptr;
  // The drawing context is opened once around the whole batch, not per glyph; fonts read from an
  // image need none.
  if (!font->fromImage && Font_OpenGlyphDC_Platform(font) < 0) return nullptr;
  FontCachedGlyph* last = nullptr;
  for (int i = 0; i < count; ++i) {
    FontCachedGlyph* slot = &font->slots[font->nextSlot];
    int result;
    if (font->fromImage) {
      const uint8_t* at = FontImage_FindRecord(font, codes[i], selectors[i]);
      if (!at) continue;
      const FontGlyphRecord record = FontImage_ReadRecord(at);
      // A record without area, such as a blank, is still cached because its advance is needed;
      // only a record with area but without pixels is skipped.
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
    if (result < 0) continue;
    // The ring moves on only after a success, so a failed glyph leaves its cell to the next one.
    last = slot;
    if (++font->nextSlot >= font->slotCount) font->nextSlot = 0;
  }
  // One upload after the loop covers the cells written by the batch through their joint dirty
  // rectangle.
  Font_UploadCacheRect(font);
  if (!font->fromImage && Font_CloseGlyphDC_Platform(font) < 0) return nullptr;
  return last;
}

int Font_UploadCacheRect(FontHandleEntry* font) {
  if (!font->dirty) return 0;
  // Cleared even when there is no graph to copy to: making the graph resets the cache, and the
  // glyphs are then written again.
  font->dirty = 0;
  if (!font->textureCache || font->cacheGraph < 0) return 0;
  // The edge half lies at the same place right of the glyph half.
  for (int half = 0; half < ((font->type & FontType_EdgeBit) ? 2 : 1); ++half) {
    const int shift = half * font->cacheWidth;
    const GraphicsRect rect{font->dirtyLeft + shift, font->dirtyTop, font->dirtyRight + shift, font->dirtyBottom};
    Graphics_Image_BltBaseImageRectToGraph(&font->cacheImage, nullptr, &rect, rect.left, rect.top, font->cacheGraph, 0,
                                           0);
  }
  return 0;
}

int Font_RenderGlyphToCache(FontHandleEntry* font, FontCachedGlyph* slot, uint32_t code, uint32_t selector,
                            int noImage, int sourceKind, const uint8_t* bits, int width, int height, int pitch,
                            int xOffset, int yOffset, int advance, int dirtyArea) {
  const bool edged = (font->type & FontType_EdgeBit) != 0;
  const bool antialiased = (font->type & FontType_AntialiasBit) != 0;
  const int e = edged ? font->edgeSize : 0;
  const int C = font->cellSize;
  // Must come before AddToIndex: it needs the slot's old index link, which is replaced there.
  Unlink(font, slot);
  // The number of samples per pixel in each direction; measurements come in samples and are
  // divided by it below.
  const int F = sourceKind == FontSource_Bits4x ? 4 : sourceKind == FontSource_Bits8x ? 8
                : sourceKind == FontSource_Bits16x ? 16 : 1;
  slot->code = code;
  slot->selector = selector;
  FindKerning(font, slot, code);
  // A glyph without pixels is entered with zero size and its advance, so it is found next time and
  // not loaded again. Its cell keeps the old pixels, which a zero size never shows.
  if (noImage || !bits || width <= 0 || height <= 0) {
    slot->xOffset = slot->yOffset = 0;
    slot->width = slot->height = 0;
    // The quarter added before dividing rounds up only from three quarters: with F 4, an advance
    // of 43 gives 11 and 42 gives 10. The edge widens the advance on both sides.
    slot->advance = static_cast<int16_t>((advance + F / 4) / F + 2 * e);
    AddToIndex(font, slot);
    return 0;
  }
  // How many samples the glyph starts below a whole pixel row, kept positive for negative offsets
  // too: yOffset -5 with F 4 gives 3.
  const int r = ((yOffset % F) + F) % F;
  // A texture cell keeps a one-pixel border: the box may not reach past the cell.
  const int room = C - 2 * e - (font->textureCache ? 1 : 0);
  // Rounds up so that a partly filled last column is kept: 21 samples at F 4 make 6 pixels. What
  // goes beyond the cell is cut.
  const int w = std::min((width + F - 1) / F, room);
  const int h = std::min((height + r + F - 1) / F, room);
  uint8_t* levels = font->work;
  const bool texture = font->textureCache != 0;
  const int top = w > 0 && h > 0 ? ToLevels(bits, sourceKind, width, height, pitch, r, F, w, h, texture,
                                            font->textureDepth > 16, levels)
                                 : 1;
  // A software cell's format depends on the font type, so two-level glyphs fit only plain fonts
  // and graded ones only antialiased fonts. A texture takes either. On failure the slot is already
  // out of the index and can be used for the next glyph.
  if (top < 0 || (!texture && (top == 1) == antialiased)) return -1;

  if (texture) {
    WriteTextureCell(font, slot, levels, std::max(w, 0), std::max(h, 0), top, dirtyArea);
  } else {
    WriteSoftCell(font, slot, levels, w, h);
  }
  slot->xOffset = static_cast<int16_t>((xOffset + F / 4) / F);
  // Subtracting r first makes the division exact: -5 with r 3 gives -8 / 4 = -2, and ToLevels
  // places the glyph 3 samples lower within that row.
  slot->yOffset = static_cast<int16_t>((yOffset - r) / F);
  slot->advance = static_cast<int16_t>((advance + F / 4) / F + 2 * e);
  // Size with the edge on both sides, but without the one-pixel border of a texture cell.
  slot->width = static_cast<uint16_t>(w + 2 * e);
  slot->height = static_cast<uint16_t>(h + 2 * e);
  // Done last, so a lookup can find the glyph only when its pixels and measurements are complete.
  AddToIndex(font, slot);
  return 0;
}
