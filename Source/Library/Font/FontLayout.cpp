#include "Font/FontLayout.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "Core/Memory.h"
#include "Font/FontCache.h"
#include "Graphics/GraphicsDrawState.h"
#include "Graphics/GraphicsHandle.h"
#include "Software/MemImg.h"

namespace {

constexpr int kStaticUnits = 1024;
uint32_t g_codes[kStaticUnits], g_selectors[kStaticUnits];

struct Rgb {
  int r, g, b;
};

// Writes pixels of one destination image; alpha only where the image has it.
struct PixelTarget {
  MEMIMG* image;
  const ColorFormat* format;  // the destination's colour format without alpha
  int bytes;
  bool alpha;
  bool palette;
  GraphicsRect clip;

  uint32_t Code(const Rgb& c) const { return MakeColorCodeForFormat(format, c.r, c.g, c.b, 0); }
  void Put(int x, int y, uint32_t code, int a) const {
    uint8_t* p = MemImgPixelAddress(image, x, y);
    if (bytes == 1) {
      *p = static_cast<uint8_t>(code);
    } else if (bytes == 2) {
      const uint16_t v = static_cast<uint16_t>(code);
      std::memcpy(p, &v, 2);
    } else {
      // 16-bit colours with alpha keep it in bits 16-23, 32-bit ones in the top byte.
      uint32_t v = code;
      if (alpha) v = format->BitDepth == 16 ? (code & 0xFFFF) | static_cast<uint32_t>(a) << 16
                                             : (code & 0xFFFFFF) | static_cast<uint32_t>(a) << 24;
      std::memcpy(p, &v, 4);
    }
  }
};

Rgb Split(const ColorFormat* format, uint32_t code, uint32_t brightness) {
  int r, g, b, a;
  SplitColorCodeForFormat(format, code, &r, &g, &b, &a);
  if ((brightness & 0xFFFFFF) != 0xFFFFFF) {
    r = r * static_cast<int>((brightness >> 16) & 0xFF) / 255;
    g = g * static_cast<int>((brightness >> 8) & 0xFF) / 255;
    b = b * static_cast<int>(brightness & 0xFF) / 255;
  }
  return Rgb{r, g, b};
}

struct Colours {
  Rgb glyph, edge;
  uint32_t glyphCode, edgeCode;
};

// Destination rectangle of a w x h cell drawn at (left, top), turned 90 degrees clockwise when vertical,
// walked pixel by pixel with the cell coordinates that land there.
template <typename Visit>
void ForEachCellPixel(const PixelTarget& t, int left, int top, int w, int h, bool vertical, Visit visit) {
  const int boxWidth = vertical ? h : w, boxHeight = vertical ? w : h;
  const int x0 = std::max(left, t.clip.left), x1 = std::min(left + boxWidth, t.clip.right);
  const int y0 = std::max(top, t.clip.top), y1 = std::min(top + boxHeight, t.clip.bottom);
  for (int y = y0; y < y1; ++y)
    for (int x = x0; x < x1; ++x) {
      if (vertical)
        visit(x, y, y - top, h - 1 - (x - left));
      else
        visit(x, y, x - left, y - top);
    }
}

void DrawCell(const PixelTarget& t, const FontHandleEntry* holder, const FontCachedGlyph* glyph, int left, int top,
              bool vertical, const Colours& c) {
  const uint8_t* cell = Font_SoftCell(holder, glyph);
  const int pitch = holder->softPitch;
  const int type = holder->type;
  const bool antialiased = (type & FontType_AntialiasBit) != 0, edged = (type & FontType_EdgeBit) != 0;
  ForEachCellPixel(t, left, top, glyph->width, glyph->height, vertical, [&](int x, int y, int cx, int cy) {
    if (type == FONTTYPE_NORMAL) {
      if ((cell[cy * pitch + (cx >> 3)] >> (7 - (cx & 7))) & 1) t.Put(x, y, c.glyphCode, 255);
      return;
    }
    const int v = cell[cy * pitch + cx];
    if (!v) return;
    if (!antialiased) {
      t.Put(x, y, v == 1 ? c.glyphCode : c.edgeCode, 255);
      return;
    }
    if (!edged) {
      t.Put(x, y, c.glyphCode, 16 * v);
      return;
    }
    const int g = v & 15, e = v >> 4;
    if (g == 15) return t.Put(x, y, c.glyphCode, 255);
    if (g == 0) return t.Put(x, y, c.edgeCode, 16 * e);
    if (t.palette) return t.Put(x, y, c.glyphCode, 255);
    const int a = 16 * g + e * (15 - g);
    const int ratio = g * 4096 / a;
    const auto mix = [ratio](int edge, int glyphChannel) { return edge + (glyphChannel - edge) * ratio / 256; };
    t.Put(x, y, t.Code(Rgb{mix(c.edge.r, c.glyph.r), mix(c.edge.g, c.glyph.g), mix(c.edge.b, c.glyph.b)}), a);
  });
}

// An image character: its graph's pixels tinted by the glyph colour, transparent pixels skipped.
void DrawImageChar(const PixelTarget& t, const FontCachedGlyph* glyph, int left, int top, bool vertical,
                   const Colours& c) {
  const GraphHandleEntry* graph = Graphics_Image_GetGraphEntry(glyph->slot, 1);
  if (!graph || !MemImgIsValid(&graph->memImg)) return;
  const MEMIMG& source = graph->memImg;
  const MemImgBase& base = *source.Base;
  const int bytes = MemImgBytesPerPixel(&source);
  const int w = std::min<int>(glyph->width, source.Width), h = std::min<int>(glyph->height, source.Height);
  ForEachCellPixel(t, left, top, w, h, vertical, [&](int x, int y, int cx, int cy) {
    uint32_t pixel = 0;
    std::memcpy(&pixel, MemImgPixelAddress(&source, cx, cy), static_cast<size_t>(std::min(bytes, 4)));
    if (bytes == 1 || base.UsePalette) return t.Put(x, y, c.glyphCode, 255);
    int r, g, b, a = 255;
    SplitColorCodeForFormat(base.ColorFormatDesc, pixel, &r, &g, &b, &a);
    if (base.UseAlpha ? a == 0 : base.UseTransColor && pixel == base.TransColor) return;
    if (!base.UseAlpha) a = 255;
    t.Put(x, y, t.Code(Rgb{r * c.glyph.r / 255, g * c.glyph.g / 255, b * c.glyph.b / 255}), a);
  });
}

int Round(double v) { return static_cast<int>(std::floor(v + 0.5)); }

const FontKerningPair* FindPair(const FontKerningPair* pairs, uint32_t count, uint32_t first, uint32_t second) {
  for (uint32_t i = 0; i < count; ++i)
    if (static_cast<uint32_t>(pairs[i].first) == first && static_cast<uint32_t>(pairs[i].second) == second)
      return &pairs[i];
  return nullptr;
}

}  // namespace

int Font_DrawStringCore(const FontDrawRequest& q, int* width, int* height) {
  FontHandleEntry* font = q.font;
  if (width) *width = 0;
  if (height) *height = 0;
  const bool hardware = font->textureCache && !q.destination;
  // The texture path draws through the hardware back end's graph draws, which this build lacks.
  if (hardware) return -1;
  if (q.draw && (q.scaled || q.rotated)) return -1;
  if (q.draw && !MemImgIsValid(q.destination)) return -1;
  const bool vertical = q.vertical != 0;
  const double scaleX = q.scaled ? q.scaleX : 1.0, scaleY = q.scaled ? q.scaleY : 1.0;
  const double scaleAlong = vertical ? scaleY : scaleX, scaleAcross = vertical ? scaleX : scaleY;

  const double baseX = q.integerPosition ? q.x : q.xf, baseY = q.integerPosition ? q.y : q.yf;
  const auto lifted = [&](const FontHandleEntry* f, double* x, double* y) {
    const double lift = (f->leading / 2) * scaleY;
    if (vertical)
      *x -= lift;
    else
      *y -= lift;
  };

  if (!q.text || q.length == 0 || !q.text[0]) return 0;
  int units = q.length;
  if (units < 0)
    for (units = 0; q.text[units];) ++units;

  uint32_t *codes = g_codes, *selectors = g_selectors, *allocated = nullptr;
  if (units > kStaticUnits) {
    allocated = static_cast<uint32_t*>(Memory_Alloc(static_cast<size_t>(units) * 8, __FILE__, __LINE__));
    if (!allocated) return -1;
    codes = allocated;
    selectors = allocated + units;
  }
  int count = 0;
  if (Font_CacheString(font, q.text, units, codes, selectors, &count) < 0) {
    Memory_Free(allocated);
    return -1;
  }

  PixelTarget target{};
  Colours colours{};
  if (q.draw) {
    target.image = q.destination;
    const MemImgBase& base = *q.destination->Base;
    target.format = MemImgGetColorFormat(base.PixelFormat, 0, 0);
    target.bytes = MemImgBytesPerPixel(q.destination);
    target.alpha = base.UseAlpha != 0;
    target.palette = base.PixelFormat == MemImgFormat8Bit || base.UsePalette;
    target.clip = q.clip;
    const GraphicsRect bounds{0, 0, q.destination->Width, q.destination->Height};
    Graphics_ClipRect(&target.clip, &bounds);
    const uint32_t brightness = Graphics_DrawState.brightness;
    colours.glyph = Split(target.format, q.colour, brightness);
    colours.edge = Split(target.format, q.edgeColour, brightness);
    colours.glyphCode = target.palette ? q.colour : target.Code(colours.glyph);
    colours.edgeCode = target.palette ? q.edgeColour : target.Code(colours.edge);
  }

  const double lineSpacing =
      (font->lineSpacingSet ? font->lineSpacing : font->height - font->leading) * scaleAcross;
  double along = 0, across = 0, largest = 0;
  for (int i = 0; i < count; ++i) {
    const uint32_t code = codes[i];
    FontHandleEntry* holder = font;
    int subX = 0, subY = 0;
    const FontCachedGlyph* glyph =
        code == 10 ? nullptr : Font_GetGlyph(font, code, selectors[i], &holder, &subX, &subY, 1, 0);
    double ox = baseX, oy = baseY;
    if (holder != font) {
      ox += vertical ? subY * scaleY : subX * scaleX;
      oy += vertical ? subX * scaleX : subY * scaleY;
    }
    lifted(holder, &ox, &oy);
    if (q.draw && glyph && code != 10 && code != 32 && code != 0x3000 && (glyph->width || glyph->height)) {
      int left, top;
      if (vertical) {
        const int right = Round(ox - across) + holder->height - glyph->yOffset;
        left = right - glyph->height;
        top = Round(oy + along) + glyph->xOffset;
      } else {
        left = Round(ox + along) + glyph->xOffset;
        top = Round(oy + across) + glyph->yOffset;
      }
      if (glyph->image)
        DrawImageChar(target, glyph, left, top, vertical, colours);
      else
        DrawCell(target, holder, glyph, left, top, vertical, colours);
    }
    if (code == 10) {
      along = 0;
      across += lineSpacing;
    } else {
      along += ((glyph ? glyph->advance : 0) + font->spacing) * scaleAlong;
      if (i + 1 < count && code != 10) {
        const FontKerningPair* pair = nullptr;
        if (glyph && !glyph->image && glyph->kerning)
          pair = FindPair(glyph->kerning, glyph->kerningCount, code, codes[i + 1]);
        else if (!glyph && holder->kerning)
          pair = FindPair(holder->kerning, holder->kerningCount, code, codes[i + 1]);
        if (pair) along += pair->amount * scaleAlong;
      }
    }
    largest = std::max(largest, along);
  }
  Memory_Free(allocated);
  const double heightAcross = (font->height - font->leading) * scaleAcross + across;
  const int extent = static_cast<int>(largest), size = static_cast<int>(heightAcross);
  if (width) *width = vertical ? size : extent;
  if (height) *height = vertical ? extent : size;
  return extent;
}
