#include "Font/FontLayout.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "Core/Memory.h"
#include "Font/FontGlyphCache.h"
#include "Graphics/GraphicsDispatch.h"
#include "Graphics/GraphicsDraw.h"
#include "Graphics/GraphicsDrawState.h"
#include "Graphics/GraphicsHandle.h"
#include "Graphics/GraphicsTiledFill.h"
#include "Software/MemImg.h"

namespace {

constexpr int kStaticUnits = 1024;
uint32_t g_codes[kStaticUnits], g_selectors[kStaticUnits];

struct Rgb {
  int r, g, b;
};

// How one pixel of the destination is stored: kept apart from the image so
// that the pixel loops hold it in registers.
struct PixelWriter {
  int bytes;
  bool alpha;
  int alphaShift;  // 16-bit colours with alpha keep it in bits 16-23, 32-bit ones in the top byte
  void Put(uint8_t* p, uint32_t code, int a) const {
    if (bytes == 1) {
      *p = static_cast<uint8_t>(code);
    } else if (bytes == 2) {
      const uint16_t v = static_cast<uint16_t>(code);
      std::memcpy(p, &v, 2);
    } else {
      uint32_t v = code;
      if (alpha) v = (code & (alphaShift == 16 ? 0xFFFFu : 0xFFFFFFu)) | static_cast<uint32_t>(a) << alphaShift;
      std::memcpy(p, &v, 4);
    }
  }
};

// Writes pixels of one destination image; alpha only where the image has it.
struct PixelTarget {
  MEMIMG* image;
  const ColorFormat* format;  // the destination's colour format without alpha
  PixelWriter writer;
  bool palette;
  GraphicsRect clip;

  uint32_t Code(const Rgb& c) const { return MakeColorCodeForFormat(format, c.r, c.g, c.b, 0); }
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
  // The mixed colour of each edged antialiased level, made on its first use
  // in the draw: the mix is the same for every pixel of that level.
  mutable uint32_t mixedCodes[256];
  mutable uint32_t mixedKnown[256 / 32];
};

// Destination rectangle of a w x h cell drawn at (left, top), turned 90 degrees clockwise when vertical,
// walked pixel by pixel with the pixel's address and the cell coordinates that land there.
template <typename Visit>
void ForEachCellPixel(const PixelTarget& t, int left, int top, int w, int h, bool vertical, Visit visit) {
  const int boxWidth = vertical ? h : w, boxHeight = vertical ? w : h;
  const int x0 = std::max(left, t.clip.left), x1 = std::min(left + boxWidth, t.clip.right);
  const int y0 = std::max(top, t.clip.top), y1 = std::min(top + boxHeight, t.clip.bottom);
  const int bytes = t.writer.bytes;
  for (int y = y0; y < y1; ++y) {
    uint8_t* p = MemImgPixelAddress(t.image, x0, y);
    for (int x = x0; x < x1; ++x, p += bytes) {
      if (vertical)
        visit(p, y - top, h - 1 - (x - left));
      else
        visit(p, x - left, y - top);
    }
  }
}

// The colour of an edged antialiased level that has both glyph and edge in
// it, kept for the rest of the draw.
uint32_t MixLevel(const PixelTarget& t, const Colours& c, int v) {
  const int g = v & 15, e = v >> 4;
  const int a = 16 * g + e * (15 - g);
  const int ratio = g * 4096 / a;
  const auto mix = [ratio](int edge, int glyphChannel) { return edge + (glyphChannel - edge) * ratio / 256; };
  c.mixedCodes[v] = t.Code(Rgb{mix(c.edge.r, c.glyph.r), mix(c.edge.g, c.glyph.g), mix(c.edge.b, c.glyph.b)});
  c.mixedKnown[v >> 5] |= 1u << (v & 31);
  return c.mixedCodes[v];
}

void DrawCell(const PixelTarget& t, const FontHandleEntry* holder, const FontCachedGlyph* glyph, int left, int top,
              bool vertical, const Colours& c) {
  const uint8_t* cell = Font_SoftCell(holder, glyph);
  const int pitch = holder->softPitch;
  const int type = holder->type;
  const bool antialiased = (type & FontType_AntialiasBit) != 0, edged = (type & FontType_EdgeBit) != 0;
  const PixelWriter w = t.writer;
  const uint32_t glyphCode = c.glyphCode, edgeCode = c.edgeCode;
  // The kind of cell is chosen once, not per pixel.
  const auto each = [&](auto visit) { ForEachCellPixel(t, left, top, glyph->width, glyph->height, vertical, visit); };
  if (type == FONTTYPE_NORMAL) {
    return each([=](uint8_t* p, int cx, int cy) {
      if ((cell[cy * pitch + (cx >> 3)] >> (7 - (cx & 7))) & 1) w.Put(p, glyphCode, 255);
    });
  }
  if (!antialiased) {
    return each([=](uint8_t* p, int cx, int cy) {
      if (const int v = cell[cy * pitch + cx]) w.Put(p, v == 1 ? glyphCode : edgeCode, 255);
    });
  }
  if (!edged) {
    return each([=](uint8_t* p, int cx, int cy) {
      if (const int v = cell[cy * pitch + cx]) w.Put(p, glyphCode, 16 * v);
    });
  }
  const bool palette = t.palette;
  each([&, w, glyphCode, edgeCode, palette](uint8_t* p, int cx, int cy) {
    const int v = cell[cy * pitch + cx];
    if (!v) return;
    const int g = v & 15, e = v >> 4;
    if (g == 15) return w.Put(p, glyphCode, 255);
    if (g == 0) return w.Put(p, edgeCode, 16 * e);
    if (palette) return w.Put(p, glyphCode, 255);
    const int a = 16 * g + e * (15 - g);
    w.Put(p, c.mixedKnown[v >> 5] >> (v & 31) & 1 ? c.mixedCodes[v] : MixLevel(t, c, v), a);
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
  ForEachCellPixel(t, left, top, w, h, vertical, [&](uint8_t* p, int cx, int cy) {
    uint32_t pixel = 0;
    std::memcpy(&pixel, MemImgPixelAddress(&source, cx, cy), static_cast<size_t>(std::min(bytes, 4)));
    // A palette image inks every index but its transparent one.
    if (bytes == 1 || base.UsePalette) {
      if (base.UseTransColor && pixel == base.TransColor) return;
      return t.writer.Put(p, c.glyphCode, 255);
    }
    int r, g, b, a = 255;
    SplitColorCodeForFormat(base.ColorFormatDesc, pixel, &r, &g, &b, &a);
    if (base.UseAlpha ? a == 0 : base.UseTransColor && pixel == base.TransColor) return;
    if (!base.UseAlpha) a = 255;
    t.writer.Put(p, t.Code(Rgb{r * c.glyph.r / 255, g * c.glyph.g / 255, b * c.glyph.b / 255}), a);
  });
}

int Round(double v) { return static_cast<int>(std::floor(v + 0.5)); }

// The pen's frame of a request: scale factors along and across the lines,
// the pen start and the line spacing.
struct PenLayout {
  const FontDrawRequest& q;
  bool vertical;
  double scaleX, scaleY, scaleAlong, scaleAcross;
  double baseX, baseY;
  double lineSpacing;

  explicit PenLayout(const FontDrawRequest& request)
      : q(request),
        vertical(request.vertical != 0),
        scaleX(request.scaled ? request.scaleX : 1.0),
        scaleY(request.scaled ? request.scaleY : 1.0),
        scaleAlong(vertical ? scaleY : scaleX),
        scaleAcross(vertical ? scaleX : scaleY),
        baseX(request.integerPosition ? request.x : request.xf),
        baseY(request.integerPosition ? request.y : request.yf),
        lineSpacing((request.font->lineSpacingSet ? request.font->lineSpacing
                                                  : request.font->height - request.font->leading) *
                    scaleAcross) {}
};

// Where the walk has put one shown glyph.
struct PlacedGlyph {
  const FontHandleEntry* holder;  // the font or the substitute that holds the glyph
  const FontCachedGlyph* glyph;
  int subX, subY;                 // the substitute's offsets, 0 for the font's own glyphs
  double ox, oy;                  // the glyph origin: pen start, substitute offsets and lift
  double along, across;           // the pen, scaled
};

// The hardware path: glyphs drawn from the cache texture through the graph
// draws, their colours given as the draw brightness.
struct HardwareGlyphs : PenLayout {
  double cosine, sine;
  // The pen start of rotated text. Where the back end wants quadrangles on
  // pixel centres, it and the quadrangles of vertical text move by -0.5.
  double startX, startY;
  float shift;
  uint32_t glyphRgb, edgeRgb;

  static void SetColour(uint32_t rgb) {
    SetBrightnessRGB(static_cast<int>(rgb >> 16 & 0xFF), static_cast<int>(rgb >> 8 & 0xFF),
                     static_cast<int>(rgb & 0xFF));
  }

  // A frame point of rotated text (unscaled text pixels) on the screen.
  void Rotate(double x, double y, float* outX, float* outY) const {
    const double dx = (x - q.centreX) * scaleAlong, dy = (y - q.centreY) * scaleAcross;
    *outX = static_cast<float>(startX + dx * cosine - dy * sine);
    *outY = static_cast<float>(startY + dx * sine + dy * cosine);
  }

  // Corners of a rectangle of the rotated frame: top-left, top-right, bottom-right, bottom-left.
  void RotatedCorners(double x0, double y0, double x1, double y1, float (&x)[4], float (&y)[4]) const {
    Rotate(x0, y0, &x[0], &y[0]);
    Rotate(x1, y0, &x[1], &y[1]);
    Rotate(x1, y1, &x[2], &y[2]);
    Rotate(x0, y1, &x[3], &y[3]);
  }

  // Vertical text: glyph point (gx, gy) turned 90 degrees clockwise about the
  // glyph's top-right corner on the screen.
  struct Turn {
    double right, top, sx, sy;
    float X(double gy) const { return static_cast<float>(right - gy * sx); }
    float Y(double gx) const { return static_cast<float>(top + gx * sy); }
  };

  void Quad(const Turn& t, double gx0, double gy0, double gx1, double gy1, int graph) const {
    DrawGraphQuadF(t.X(gy0) + shift, t.Y(gx0) + shift, t.X(gy0) + shift, t.Y(gx1) + shift, t.X(gy1) + shift,
                   t.Y(gx1) + shift, t.X(gy1) + shift, t.Y(gx0) + shift, graph, 1);
  }

  // Rotated text places the glyph by its origin in the text's own frame:
  // the substitute's offsets, lifted by half the holder's leading.
  void Draw(const PlacedGlyph& at) const {
    const bool substituted = at.holder != q.font;
    const double frameX = substituted ? at.subX : 0, frameY = (substituted ? at.subY : 0) - at.holder->leading / 2;
    if (at.glyph->image)
      DrawImage(at.holder, at.glyph, at.ox, at.oy, frameX, frameY, at.along, at.across);
    else
      DrawCached(at.holder, at.glyph, at.ox, at.oy, frameX, frameY, at.along, at.across);
  }

  // ox, oy: the glyph origin (pen start, lift and substitute offsets);
  // frameX, frameY: the same for rotated text, in its frame.
  void DrawImage(const FontHandleEntry* holder, const FontCachedGlyph* glyph, double ox, double oy, double frameX,
                 double frameY, double along, double across) const {
    const int w = glyph->width, h = glyph->height;
    const double gx = glyph->xOffset, gy = glyph->yOffset;
    SetColour(glyphRgb);
    const int graph = glyph->slot;
    if (q.rotated) {
      float x[4], y[4];
      const double x0 = along / scaleAlong + gx + frameX, y0 = across / scaleAcross + gy + frameY;
      RotatedCorners(x0, y0, x0 + w, y0 + h, x, y);
      DrawGraphQuadF(x[0], y[0], x[1], y[1], x[2], y[2], x[3], y[3], graph, 1);
    } else if (vertical) {
      Quad(VerticalTurn(holder, glyph, ox, oy, along, across), 0, 0, w, h, graph);
    } else if (q.scaled) {
      const double x = ox + along + gx * scaleX, y = oy + across + gy * scaleY;
      DrawGraphStretchedF(static_cast<float>(x), static_cast<float>(y), static_cast<float>(x + w * scaleX),
                          static_cast<float>(y + h * scaleY), graph, 1);
    } else if (q.integerPosition) {
      DrawGraphAt(Round(ox + along) + glyph->xOffset, Round(oy + across) + glyph->yOffset, graph, 1);
    } else {
      DrawGraphAtF(static_cast<float>(ox + along + gx), static_cast<float>(oy + across + gy), graph, 1);
    }
  }

  // The glyph's cell of the cache texture, with its edge from the edge half.
  void DrawCached(const FontHandleEntry* holder, const FontCachedGlyph* glyph, double ox, double oy, double frameX,
                  double frameY, double along, double across) const {
    const int w = glyph->width, h = glyph->height;
    const double gx = glyph->xOffset, gy = glyph->yOffset;
    if (!holder->textureCache || holder->cacheGraph < 0) return;
    const int C = holder->cellSize;
    const int cellX = glyph->column * C + 1, cellY = glyph->row * C + 1;
    const bool edged = (holder->type & FontType_EdgeBit) != 0 && holder->edgeGraph >= 0;
    // Edges first, from the edge half at the same cell, then the glyph over them.
    for (int pass = edged ? 0 : 1; pass < 2; ++pass) {
      const bool edge = pass == 0;
      SetColour(edge ? edgeRgb : glyphRgb);
      const int graph = edge ? holder->edgeGraph : holder->cacheGraph;
      if (q.rotated) {
        const float u0 = static_cast<float>(cellX - 1 + (edge ? holder->cacheWidth : 0)) * holder->textureInverseWidth;
        const float u1 = u0 + static_cast<float>(w + 2) * holder->textureInverseWidth;
        const float v0 = static_cast<float>(cellY - 1) * holder->textureInverseHeight;
        const float v1 = v0 + static_cast<float>(h + 2) * holder->textureInverseHeight;
        float x[4], y[4];
        const double x0 = along / scaleAlong + gx - 1 + frameX, y0 = across / scaleAcross + gy - 1 + frameY;
        RotatedCorners(x0, y0, x0 + w + 2, y0 + h + 2, x, y);
        const TexturedQuadVertex vertices[4] = {
            {x[0], y[0], u0, v0}, {x[1], y[1], u1, v0}, {x[3], y[3], u0, v1}, {x[2], y[2], u1, v1}};
        const TexturedQuadList list{1, vertices, holder->cacheGraph, 1};
        DrawTexturedQuadList(&list);
      } else if (vertical) {
        const Turn t = VerticalTurn(holder, glyph, ox, oy, along, across);
        const int derived = DeriveGraphFromRect(cellX - 1, cellY - 1, w + 2, h + 2, graph);
        if (derived < 0) continue;
        // Only the glyph's own rectangle: the border does not show.
        const GraphicsRect saved = Graphics_DrawState.drawArea;
        GraphicsRect area{Round(t.X(h)), Round(t.Y(0)), Round(t.X(0)), Round(t.Y(w))};
        Graphics_ClipRect(&area, &q.clip);
        if (area.left < area.right && area.top < area.bottom) {
          SetDrawAreaRect(area.left, area.top, area.right, area.bottom);
          Quad(t, -1, -1, w + 1, h + 1, derived);
          SetDrawAreaRect(saved.left, saved.top, saved.right, saved.bottom);
        }
        DeleteGraphHandle(derived);
      } else if (q.scaled) {
        const double x = ox + along + (gx - 1) * scaleX, y = oy + across + (gy - 1) * scaleY;
        DrawGraphRectStretchedF(static_cast<float>(x), static_cast<float>(y), static_cast<float>(x + (w + 2) * scaleX),
                                static_cast<float>(y + (h + 2) * scaleY), cellX - 1, cellY - 1, w + 2, h + 2, graph,
                                1);
      } else if (q.integerPosition) {
        DrawGraphRect(Round(ox + along) + glyph->xOffset, Round(oy + across) + glyph->yOffset, cellX, cellY, w, h,
                      graph, 1, 0, 0);
      } else {
        DrawGraphRectF(static_cast<float>(ox + along + gx - 1), static_cast<float>(oy + across + gy - 1), cellX - 1,
                       cellY - 1, w + 2, h + 2, graph, 1, 0, 0);
      }
    }
  }

  // The right edge lies at the pen's line position plus the font height less
  // the glyph's y offset, the top at the pen's along position plus its x offset.
  Turn VerticalTurn(const FontHandleEntry* holder, const FontCachedGlyph* glyph, double ox, double oy, double along,
                    double across) const {
    if (!q.scaled && q.integerPosition)
      return Turn{static_cast<double>(Round(ox - across) + holder->height - glyph->yOffset),
                  static_cast<double>(Round(oy + along) + glyph->xOffset), 1.0, 1.0};
    return Turn{ox - across + (holder->height - glyph->yOffset) * scaleX, oy + along + glyph->xOffset * scaleY, scaleX,
                scaleY};
  }
};

const FontKerningPair* FindPair(const FontKerningPair* pairs, uint32_t count, uint32_t first, uint32_t second) {
  for (uint32_t i = 0; i < count; ++i)
    if (static_cast<uint32_t>(pairs[i].first) == first && static_cast<uint32_t>(pairs[i].second) == second)
      return &pairs[i];
  return nullptr;
}

// The kerning between a character and the next: from the glyph's own pairs,
// or from the holder's when the character has no glyph.
const FontKerningPair* KerningPair(const FontHandleEntry* holder, const FontCachedGlyph* glyph, uint32_t code,
                                   uint32_t next) {
  if (glyph && !glyph->image && glyph->kerning) return FindPair(glyph->kerning, glyph->kerningCount, code, next);
  if (!glyph && holder->kerning) return FindPair(holder->kerning, holder->kerningCount, code, next);
  return nullptr;
}

// A colour code tinted by the draw brightness, as the hardware draws take it.
uint32_t Tinted(uint32_t code, uint32_t brightness) {
  uint32_t r = code >> 16 & 0xFF, g = code >> 8 & 0xFF, b = code & 0xFF;
  if ((brightness & 0xFFFFFF) != 0xFFFFFF) {
    r = r * (brightness >> 16 & 0xFF) / 255;
    g = g * (brightness >> 8 & 0xFF) / 255;
    b = b * (brightness & 0xFF) / 255;
  }
  return r << 16 | g << 8 | b;
}

HardwareGlyphs HardwareGlyphsFor(const PenLayout& layout, uint32_t brightness) {
  const FontDrawRequest& q = layout.q;
  const double angle = q.angle + (layout.vertical ? 1.5707963267948966 : 0.0);
  // Rotated text is placed from its pen start, lifted in its own frame.
  const bool correct = GetDeviceCapsFlag() == 0;
  return HardwareGlyphs{layout,
                        std::cos(angle),
                        std::sin(angle),
                        q.integerPosition ? q.x - (correct ? 0.5 : 0.0) : q.xf,
                        q.integerPosition ? q.y - (correct ? 0.5 : 0.0) : q.yf,
                        correct ? -0.5f : 0.0f,
                        Tinted(q.colour, brightness),
                        Tinted(q.edgeColour, brightness)};
}

// Glyphs are drawn without the blend graph and tinted through the
// brightness; both are back in force afterwards.
class HardwareDrawState {
 public:
  explicit HardwareDrawState(uint32_t brightness)
      : brightness_(brightness),
        blendGraph_(Graphics_DrawState.blendGraph),
        border_(Graphics_DrawState.blendGraphBorderParam),
        range_(Graphics_DrawState.blendGraphBorderRange) {
    if (blendGraph_ > 0) SetBlendGraphWipe(-1, 0, 0);
  }
  ~HardwareDrawState() {
    HardwareGlyphs::SetColour(brightness_);
    if (blendGraph_ > 0) SetBlendGraphWipe(blendGraph_, border_, range_);
  }
  HardwareDrawState(const HardwareDrawState&) = delete;
  HardwareDrawState& operator=(const HardwareDrawState&) = delete;

 private:
  uint32_t brightness_;
  int blendGraph_, border_, range_;
};

// The software path: glyph cells written straight into the destination image.
struct SoftwareGlyphs {
  PixelTarget target;
  Colours colours;
};

void PrepareSoftwareGlyphs(const FontDrawRequest& q, uint32_t brightness, SoftwareGlyphs* out) {
  PixelTarget& target = out->target;
  Colours& colours = out->colours;
  target.image = q.destination;
  const MemImgBase& base = *q.destination->Base;
  target.format = MemImgGetColorFormat(base.PixelFormat, 0, 0);
  target.writer =
      PixelWriter{MemImgBytesPerPixel(q.destination), base.UseAlpha != 0, target.format->BitDepth == 16 ? 16 : 24};
  target.palette = base.PixelFormat == MemImgFormat8Bit || base.UsePalette;
  target.clip = q.clip;
  const GraphicsRect bounds{0, 0, q.destination->Width, q.destination->Height};
  Graphics_ClipRect(&target.clip, &bounds);
  colours.glyph = Split(target.format, q.colour, brightness);
  colours.edge = Split(target.format, q.edgeColour, brightness);
  colours.glyphCode = target.palette ? q.colour : target.Code(colours.glyph);
  colours.edgeCode = target.palette ? q.edgeColour : target.Code(colours.edge);
}

// A vertical cell lies left of its line: its right edge is the font height
// less the glyph's y offset past the line position.
void DrawSoftwareGlyph(const SoftwareGlyphs& glyphs, bool vertical, const PlacedGlyph& at) {
  const FontCachedGlyph* glyph = at.glyph;
  int left, top;
  if (vertical) {
    const int right = Round(at.ox - at.across) + at.holder->height - glyph->yOffset;
    left = right - glyph->height;
    top = Round(at.oy + at.along) + glyph->xOffset;
  } else {
    left = Round(at.ox + at.along) + glyph->xOffset;
    top = Round(at.oy + at.across) + glyph->yOffset;
  }
  if (glyph->image)
    DrawImageChar(glyphs.target, glyph, left, top, vertical, glyphs.colours);
  else
    DrawCell(glyphs.target, at.holder, glyph, left, top, vertical, glyphs.colours);
}

// The string's character codes and font selectors, in the static arrays
// where they fit.
struct StringCodes {
  bool Cache(FontHandleEntry* font, const wchar_t* text, int units) {
    if (units > kStaticUnits) {
      // Sized in 64 bits: a huge length is refused, not wrapped.
      allocated = Memory_AllocBuffer(uint64_t{static_cast<uint32_t>(units)} * 8, __FILE__, __LINE__);
      if (!allocated) return false;
      codes = reinterpret_cast<uint32_t*>(allocated.get());
      selectors = codes + units;
    }
    return Font_CacheString(font, text, units, codes, selectors, &count) >= 0;
  }

  MemoryBuffer allocated;
  uint32_t* codes = g_codes;
  uint32_t* selectors = g_selectors;
  int count = 0;
};

int TextUnits(const FontDrawRequest& q) {
  if (q.length >= 0) return q.length;
  int units = 0;
  while (q.text[units]) ++units;
  return units;
}

struct Pen {
  double along = 0, across = 0, largest = 0;  // largest: the furthest the pen got along a line
};

// The pen's walk over the string: each shown glyph goes to draw(), line
// feeds start a new line, spacing and kerning move the pen on.
template <typename Draw>
Pen WalkGlyphs(const PenLayout& layout, const StringCodes& string, Draw draw) {
  FontHandleEntry* font = layout.q.font;
  const bool vertical = layout.vertical;
  const uint32_t* codes = string.codes;
  const int count = string.count;
  Pen pen;
  for (int i = 0; i < count; ++i) {
    const uint32_t code = codes[i];
    // The CR of a CR LF line end is no character.
    if (code == 13 && i + 1 < count && codes[i + 1] == 10) continue;
    FontHandleEntry* holder = font;
    int subX = 0, subY = 0;
    const FontCachedGlyph* glyph =
        code == 10 ? nullptr : Font_GetGlyph(font, code, string.selectors[i], &holder, &subX, &subY, 1, 0);
    double ox = layout.baseX, oy = layout.baseY;
    if (holder != font) {
      ox += vertical ? subY * layout.scaleY : subX * layout.scaleX;
      oy += vertical ? subX * layout.scaleX : subY * layout.scaleY;
    }
    const double lift = (holder->leading / 2) * layout.scaleY;
    if (vertical)
      ox -= lift;
    else
      oy -= lift;
    const bool shown = glyph && code != 10 && code != 32 && code != 0x3000 && (glyph->width || glyph->height);
    if (shown) draw(PlacedGlyph{holder, glyph, subX, subY, ox, oy, pen.along, pen.across});
    if (code == 10) {
      pen.along = 0;
      pen.across += layout.lineSpacing;
    } else {
      pen.along += ((glyph ? glyph->advance : 0) + font->spacing) * layout.scaleAlong;
      if (i + 1 < count) {
        if (const FontKerningPair* pair = KerningPair(holder, glyph, code, codes[i + 1]))
          pen.along += pair->amount * layout.scaleAlong;
      }
    }
    pen.largest = std::max(pen.largest, pen.along);
  }
  return pen;
}

// Whether this path can take the request at all.
bool PathTakes(const FontDrawRequest& q, bool hardware) {
  if (hardware) return Graphics_Hardware_IsDeviceReady_Platform() != 0;
  return !q.draw || (!q.scaled && !q.rotated && MemImgIsValid(q.destination));
}

}  // namespace

int Font_DrawStringCore(const FontDrawRequest& q, int* width, int* height) {
  FontHandleEntry* font = q.font;
  if (width) *width = 0;
  if (height) *height = 0;
  const bool hardware = font->textureCache && !q.destination;
  if (!PathTakes(q, hardware)) return -1;
  if (!q.text || q.length == 0 || !q.text[0]) return 0;
  StringCodes string;
  if (!string.Cache(font, q.text, TextUnits(q))) return -1;

  const PenLayout layout(q);
  const uint32_t brightness = Graphics_DrawState.brightness;
  Pen pen;
  if (!q.draw) {
    pen = WalkGlyphs(layout, string, [](const PlacedGlyph&) {});
  } else if (hardware) {
    const HardwareGlyphs glyphs = HardwareGlyphsFor(layout, brightness);
    const HardwareDrawState state(brightness);
    pen = WalkGlyphs(layout, string, [&](const PlacedGlyph& at) { glyphs.Draw(at); });
  } else {
    SoftwareGlyphs glyphs{};
    PrepareSoftwareGlyphs(q, brightness, &glyphs);
    pen = WalkGlyphs(layout, string, [&](const PlacedGlyph& at) { DrawSoftwareGlyph(glyphs, layout.vertical, at); });
  }
  const double heightAcross = (font->height - font->leading) * layout.scaleAcross + pen.across;
  const int extent = static_cast<int>(pen.largest), size = static_cast<int>(heightAcross);
  if (width) *width = layout.vertical ? size : extent;
  if (height) *height = layout.vertical ? extent : size;
  return extent;
}
