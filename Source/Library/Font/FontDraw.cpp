/*
 * Draws strings and measures their width. The draw entry points fill a DrawCall, narrow text being
 * widened first by DrawNarrow, and Draw checks it and picks the texture path or one of two
 * software paths, which end in Font_DrawStringCore. Software text that needs blending or a
 * transform goes into a shared scratch image and is then blitted to the screen image, with the
 * global software draw area and brightness saved before and put back after. Width calls run the
 * same core with the draw flag left unset. Because scratch images and that global state are
 * shared, two draws must not run at once.
 */
#include "Font/FontDraw.h"

#include <cmath>
#include <cstdarg>
#include <cstring>

#include "Core/Log.h"
#include "Font/Font.h"
#include "Font/FontGlyphCache.h"
#include "Font/FontLayout.h"
#include "Graphics/GraphicsDrawState.h"
#include "Graphics/Mask.h"
#include "Software/MemImg.h"
#include "Software/MemImgBlit.h"
#include "Software/MemImgRotate.h"
#include "Software/MemImgStretch.h"
#include "Text/Char.h"
#include "Windows/LibraryWin.h"

namespace {

enum class DrawKind { Plain, Scaled, Rotated };

// The defaults describe an unscaled, unrotated draw at an integer position with the default font,
// so an entry point sets only what differs. The struct borrows its text: the characters must stay
// alive until Draw returns.
struct DrawCall {
  DrawKind kind = DrawKind::Plain;
  int x = 0, y = 0;
  float xf = 0, yf = 0;
  // Nonzero takes the position from x and y, zero from xf and yf. Only the Scaled kind looks at
  // it; plain and rotated draws use x and y.
  int integerPosition = 1;
  double scaleX = 1, scaleY = 1;
  // The point of the text that lands on x and y in a rotated draw, in unscaled pixels from the
  // text's origin.
  float centreX = 0, centreY = 0;
  double angle = 0;
  const wchar_t* text = nullptr;
  int length = -1;
  uint32_t colour = 0, edgeColour = 0;
  int handle = Font_DefaultHandle;
  int vertical = 0;
};

// The font scratch images: without and with an alpha channel, of the draw screen's size and format.
MEMIMG g_scratch[2];

// Keeps one image per alpha choice and makes it anew only when the screen's size or pixel format
// has changed, so successive draws reuse the memory. A reused image still holds the last string's
// pixels, which is why RenderToScratch clears the part it needs. Returns null when creation fails.
MEMIMG* Scratch(const MEMIMG* screen, bool alpha) {
  MEMIMG& image = g_scratch[alpha ? 1 : 0];
  if (MemImgIsValid(&image) &&
      (image.Width != screen->Width || image.Height != screen->Height ||
       image.Base->PixelFormat != screen->Base->PixelFormat))
    MemImgRelease(&image);
  if (!MemImgIsValid(&image)) {
    std::memset(&image, 0, sizeof image);
    if (MemImgCreate(&image, screen->Width, screen->Height, 0, screen->Base->PixelFormat, 0, alpha) < 0)
      return nullptr;
  }
  return &image;
}

// Colour bits of a code in the image's format, without alpha.
uint32_t ColourBits(const MEMIMG* image, uint32_t code) {
  // An 8-bit image holds palette indices, so there the low byte is compared whole; the other
  // formats keep just the bits covered by their three colour masks.
  const ColorFormat* f = MemImgGetColorFormat(image->Base->PixelFormat, 0, 0);
  return image->Base->PixelFormat == MemImgFormat8Bit ? code & 0xFF : code & (f->RedMask | f->GreenMask | f->BlueMask);
}

// Copies the fields that the texture, software and measuring uses share. The draw flag, position,
// clip and destination stay at their defaults, so the result can go to the core as a pure
// measuring request before those are filled in.
FontDrawRequest Request(const DrawCall& c, FontHandleEntry* font) {
  FontDrawRequest q;
  q.text = c.text;
  q.length = c.length;
  q.colour = c.colour;
  q.edgeColour = c.edgeColour;
  q.font = font;
  q.vertical = c.vertical;
  return q;
}

struct SoftState {
  GraphicsRect area;
  uint32_t bright;
};
// RenderToScratch changes both of these globals, so the software paths take this copy before
// calling it and restore it on each way out, also when no scratch image could be made.
SoftState SaveSoft() { return SoftState{MemImgDrawState.DrawArea, MemImgDrawState.Bright}; }
void RestoreSoft(const SoftState& s) {
  MemImgSetDrawArea(&s.area);
  MemImgSetDrawBright(s.bright);
}

// Measures the text, then draws it into the scratch image at its top-left
// (vertical text so that its first, rightmost line fits) on the key colour.
// The measured height leaves out the leading while glyphs are lifted by only
// half of it: horizontal text is drawn `lift` rows down and the scratch holds
// the leading more, so that no glyph row is cut; w and h give the scratch's
// size, lift how far above the text's y it starts.
MEMIMG* RenderToScratch(const DrawCall& c, FontHandleEntry* font, MEMIMG* screen, int extraClear, int* w, int* h,
                        int* lift) {
  FontDrawRequest q = Request(c, font);
  // First pass: without the draw flag the core only reports the size. The same request is then
  // completed and used for the drawing pass, so both passes see identical text and font settings.
  Font_DrawStringCore(q, w, h);
  // Slanted glyphs lean out over the end of the line, so half a cell is added to keep the last one
  // from being cut by the clip below.
  if (font->italic) *w += font->cellWidth / 2;
  *lift = c.vertical ? 0 : font->leading / 2;
  // With a leading of 6, lift is 3 and a measured height of 20 becomes 26: three spare rows above
  // the text and three below.
  if (!c.vertical) *h += font->leading;
  const bool alpha = Font_IsAntialiased(font) != 0;
  MEMIMG* scratch = Scratch(screen, alpha);
  if (!scratch) return nullptr;
  uint32_t key = alpha ? 0 : scratch->Base->TransColor;
  // Without alpha, pixels equal to the key are skipped by the later blit, so the key must differ
  // from both text colours. For an 8-bit image with key 0, glyph colour 0 and edge colour 1, the
  // loop steps 0, 1, 2 and stops at 2.
  if (!alpha) {
    const uint32_t glyph = ColourBits(scratch, c.colour), edge = ColourBits(scratch, c.edgeColour);
    while (ColourBits(scratch, key) == glyph || ColourBits(scratch, key) == edge) ++key;
  }
  // Must be the same value as the clear below, or the background would be copied to the screen as
  // a filled box. It also stays in the image as the starting key for the next string.
  scratch->Base->TransColor = key;
  // extraClear adds a margin to the right and below, so that pixels just beside the text hold the
  // key and not the remains of an earlier, longer string.
  const GraphicsRect clear{0, 0, *w + extraClear, *h + extraClear};
  MemImgClear(scratch, &clear, key);
  q.draw = 1;
  q.destination = scratch;
  q.clip = GraphicsRect{0, 0, *w, *h};
  const GraphicsRect bounds{0, 0, scratch->Width, scratch->Height};
  // The scratch is only as large as the screen, so text measured larger than that is cut here at
  // the image's edge.
  Graphics_ClipRect(&q.clip, &bounds);
  MemImgSetDrawArea(&q.clip);
  // Later vertical lines go to the left, so the first one starts one line height from the right
  // edge: with w 44 and a height of 20 it is drawn at x 24.
  if (c.vertical) q.x = *w - font->height;
  q.y = *lift;
  Font_DrawStringCore(q, nullptr, nullptr);
  // Set after the glyphs are drawn, so it applies to the blit that the caller does next; the
  // caller's RestoreSoft brings the old value back.
  MemImgSetDrawBright(0xFFFFFF);
  return scratch;
}

GraphicsRect Clipped(GraphicsRect rect, const GraphicsRect& area) {
  Graphics_ClipRect(&rect, &area);
  return rect;
}

int DrawSoftware(const DrawCall& c, FontHandleEntry* font, MEMIMG* screen) {
  const GraphicsRect area = Graphics_DrawState.drawArea;
  const int mode = Graphics_DrawState.blendMode, param = Graphics_DrawState.blendParam;
  // Two-level text that replaces the screen's pixels outright can be written straight into the
  // screen image. Antialiased text, or a blend mode that mixes with the screen, has to go through
  // the scratch image.
  const bool direct = !Font_IsAntialiased(font) && (mode == GraphicsBlend_None || (mode == GraphicsBlend_Alpha && param == 255));
  if (direct) {
    FontDrawRequest q = Request(c, font);
    q.draw = 1;
    q.x = c.x;
    q.y = c.y;
    q.destination = screen;
    q.clip = area;
    Font_DrawStringCore(q, nullptr, nullptr);
    return 0;
  }
  const SoftState saved = SaveSoft();
  int w = 0, h = 0, lift = 0;
  MEMIMG* scratch = RenderToScratch(c, font, screen, 0, &w, &h, &lift);
  if (scratch) {
    // Vertical text is drawn into the scratch with its first line at the right; its lines go left of x.
    const int x = c.vertical ? c.x - (w - font->height) : c.x, y = c.y - lift;
    // The blit is given the whole screen-sized scratch, and this rectangle is what limits it to
    // the current string. Without it, leftovers of earlier strings outside w x h would be copied
    // too. With x 100, c.y 50, w 80, h 26 and lift 3 it is 100, 47 to 180, 73 before clipping.
    const GraphicsRect target = Clipped(GraphicsRect{x, y, x + w, y + h}, area);
    MemImgSetDrawArea(&target);
    MemImgBlit(screen, scratch, x, y, 1, nullptr);
  }
  RestoreSoft(saved);
  return 0;
}

// Renders the text unscaled into the scratch image and lets the stretch or rotate blit do the
// transform, so the glyph cache needs no scaled glyphs. If there is no scratch image or the text
// has no area, nothing is drawn and the result is 0.
int DrawTransformedSoftware(const DrawCall& c, FontHandleEntry* font, MEMIMG* screen) {
  const GraphicsRect area = Graphics_DrawState.drawArea;
  const SoftState saved = SaveSoft();
  int w = 0, h = 0, lift = 0;
  MEMIMG* scratch = RenderToScratch(c, font, screen, 4, &w, &h, &lift);
  if (!scratch || w <= 0 || h <= 0) {
    // The draw area and brightness have already been changed by RenderToScratch at this point, so
    // even this early exit must restore them.
    RestoreSoft(saved);
    return 0;
  }
  MEMIMG view{};
  // The blits below take no source rectangle; the view cuts the screen-sized scratch down to the
  // text's w x h for them.
  MemImgMakeView(&view, scratch, 0, 0, w, h);
  const double sx = c.scaleX, sy = c.scaleY;
  if (c.kind == DrawKind::Scaled) {
    double x = c.integerPosition ? c.x : c.xf;
    // The rows of lift are stretched along with the text, so they are scaled before being taken
    // off: a lift of 3 at scale 2 moves the top up by 6.
    const double y = (c.integerPosition ? c.y : c.yf) - lift * sy;
    if (c.vertical) x -= (w - font->height) * sx;
    const int left = static_cast<int>(x), top = static_cast<int>(y);
    // The clip reaches three pixels past the stretched size on the right and bottom. For w 50 at
    // scale 1.5 the image ends 75 pixels from left and the clip 78.
    const GraphicsRect limit =
        Clipped(GraphicsRect{left, top, left + static_cast<int>(w * sx) + 3, top + static_cast<int>(h * sy) + 3}, area);
    MemImgSetDrawArea(&limit);
    const GraphicsRect rect{left, top, left + static_cast<int>(w * sx), top + static_cast<int>(h * sy)};
    MemImgBlitStretch(screen, &view, &rect, 1, nullptr);
  } else {
    // RenderToScratch left the draw area at the text's box in the scratch's top-left corner. It
    // has to be widened again here, or the rotated text would be cut to that corner of the screen.
    MemImgSetDrawArea(&saved.area);
    MemImgSetDrawBright(0xFFFFFF);
    // The centre is given from the text's origin, which lies lift rows into the scratch.
    const float centreY = c.centreY + static_cast<float>(lift);
    if (c.angle != 0) {
      // The rotate blit is placed by the image's middle, so the way from the text's centre point
      // to that middle is scaled and turned first. For w 80, h 20, centre 0, 0, no lift, scale 1
      // and a quarter turn, dx 40 and dy 10 put the middle at x - 10, y + 40.
      const double dx = (w / 2 - c.centreX) * sx, dy = (h / 2 - centreY) * sy;
      const double cosine = std::cos(c.angle), sine = std::sin(c.angle);
      const int cx = static_cast<int>(std::floor(c.x + dx * cosine - dy * sine));
      const int cy = static_cast<int>(std::floor(c.y + dx * sine + dy * cosine));
      MemImgBlitRotate(screen, &view, cx, cy, static_cast<float>(c.angle), static_cast<float>(sx),
                       static_cast<float>(sy), 1, 0, 0, nullptr);
    } else if (sx != 1 || sy != 1) {
      // Without rotation the top-left corner is simply the position less the scaled centre, and a
      // stretch does the job.
      const int left = static_cast<int>(c.x - c.centreX * sx), top = static_cast<int>(c.y - centreY * sy);
      const GraphicsRect rect{left, top, left + static_cast<int>(w * sx), top + static_cast<int>(h * sy)};
      MemImgBlitStretch(screen, &view, &rect, 1, nullptr);
    } else {
      MemImgBlit(screen, &view, static_cast<int>(c.x - c.centreX), static_cast<int>(c.y - centreY), 1, nullptr);
    }
  }
  RestoreSoft(saved);
  return 0;
}

// From the cache texture through the graph draws, the cache graph made first
// when it must be (re)made.
int DrawHardware(const DrawCall& c, FontHandleEntry* font) {
  // Has to come before the core draws: remaking the graph empties the glyph cache, which would
  // invalidate glyphs already looked up. It returns at once when the graph is still good.
  if (Font_CreateCacheGraph(font, 0) < 0) return -1;
  FontDrawRequest q = Request(c, font);
  q.draw = 1;
  q.clip = Graphics_DrawState.drawArea;
  q.x = c.x;
  q.y = c.y;
  q.xf = c.xf;
  q.yf = c.yf;
  q.integerPosition = c.kind == DrawKind::Scaled ? c.integerPosition : 1;
  // Rotated text also counts as scaled, so that its scale factors are used along with its angle.
  q.scaled = c.kind != DrawKind::Plain;
  q.scaleX = c.scaleX;
  q.scaleY = c.scaleY;
  q.rotated = c.kind == DrawKind::Rotated;
  q.centreX = c.centreX;
  q.centreY = c.centreY;
  q.angle = c.angle;
  return Font_DrawStringCore(q, nullptr, nullptr) < 0 ? -1 : 0;
}

// What a draw may touch, for the mask's bracket.
GraphicsRect Affected(const DrawCall& c, const FontHandleEntry* font, const GraphicsRect& area) {
  const int height = font->height;
  // Rotated text keeps this whole draw area, since its turned box is not worked out. The other
  // kinds narrow it across the line but run on to the area's far edge, which spares measuring the
  // string.
  GraphicsRect r = area;
  if (c.kind == DrawKind::Plain) {
    // For horizontal text at y 100 with height 20 and leading 6 this gives rows 97 to 123: half
    // the leading above and three spare rows below.
    const int h = font->leading / 2;
    r = c.vertical ? GraphicsRect{c.x + h, c.y, c.x + 2 * h + height + 3, area.bottom}
                   : GraphicsRect{c.x, c.y - h, area.right, c.y + height + 3};
  } else if (c.kind == DrawKind::Scaled) {
    const int x = c.integerPosition ? c.x : static_cast<int>(c.xf), y = c.integerPosition ? c.y : static_cast<int>(c.yf);
    const int across = static_cast<int>(height * c.scaleY) + 3;
    r = c.vertical ? GraphicsRect{x, y, x + across, area.bottom} : GraphicsRect{x, y, area.right, y + across};
  }
  Graphics_ClipRect(&r, &area);
  return r;
}

// The one way to the screen for the draw entry points. Empty text, a length of 0 or an empty draw
// area returns 0 before the handle is looked at, so a bad handle is reported only when there is
// something to draw.
int Draw(const DrawCall& c) {
  if (!c.text || !c.text[0] || c.length == 0) return 0;
  const GraphicsRect& area = Graphics_DrawState.drawArea;
  if (area.left >= area.right || area.top >= area.bottom) return 0;
  if (Window_MustWaitWhileInactive()) Window_WaitWhileInactive();
  // Fetched after the wait above, so no font pointer is held while the window is inactive.
  FontHandleEntry* font = Font_GetEntry(c.handle);
  if (!font) {
    Log_AddUTF16(L"フォントハンドル値が異常です\n");
    return -1;
  }
  Graphics_DrawSetting_Begin2D();
  // The font's own cache kind picks the path: a font with a texture cache is drawn through graphs,
  // the others need a valid software screen image and draw nothing without one.
  const bool textured = font->textureCache != 0;
  MEMIMG* screen = Graphics_DrawState.softwareRenderTarget;
  if (!textured && (!screen || !MemImgIsValid(screen))) return 0;
  const auto draw = [&] {
    if (textured) return DrawHardware(c, font);
    return c.kind == DrawKind::Plain ? DrawSoftware(c, font, screen) : DrawTransformedSoftware(c, font, screen);
  };
  // Subtraction gets its own before and after steps only for textured text on a device without
  // blend operations.
  const bool subtract = textured && Graphics_DrawState.blendMode == GraphicsBlend_Subtract &&
                        !Graphics_DrawState.blendOperationsAvailable;
  const bool masked = Mask_IsInEffect() != 0;
  if (!masked && !subtract) return draw();
  const GraphicsRect affected = Affected(c, font, area);
  if (affected.left >= area.right) return 0;
  // The brackets nest: the mask saves first and applies last, so it works on the finished result
  // of the subtraction. Swapping the order on one side would break that pairing.
  if (masked) Mask_SaveBeforeDraw(affected);
  if (subtract) Graphics_DrawSetting_SubtractBlendBefore(affected.left, affected.top, affected.right, affected.bottom);
  const int result = draw();
  if (subtract) Graphics_DrawSetting_SubtractBlendAfter(affected.left, affected.top, affected.right, affected.bottom);
  if (masked) Mask_ApplyAfterDraw(affected);
  return result;
}

// Narrow text of a font as wide text; -1 for a bad handle or a failed allocation.
int Widen(FontWideText* wide, const char* text, int units, int handle) {
  const int codeFormat = Font_GetCharCodeFormat(handle);
  if (codeFormat < 0) return -1;
  return wide->Convert(text, units, codeFormat);
}

// Takes the call by value so it can fill in the converted text. The wide buffer belongs to this
// function and must outlive Draw, which reads it through c.text.
int DrawNarrow(DrawCall c, const char* text) {
  if (!text || !text[0]) return 0;
  FontWideText wide;
  if (Widen(&wide, text, -1, c.handle) < 0) {
    // Widen returns the same -1 for a bad handle and for a failed allocation; the handle is tested
    // again so that only the first logs this message.
    if (!Font_CheckHandle(c.handle)) Log_AddUTF16(L"フォントハンドル値が異常です\n");
    return -1;
  }
  c.text = wide.text;
  c.length = wide.length;
  return Draw(c);
}

int Measure(const wchar_t* text, int length, int handle, int vertical, double scaleX) {
  FontHandleEntry* font = Font_GetEntry(handle);
  if (!font) return -1;
  FontDrawRequest q;
  q.text = text;
  q.length = length;
  q.font = font;
  q.vertical = vertical;
  // The scale counts for horizontal text only; vertical text is measured at scale 1.
  q.scaled = !vertical && scaleX != 1.0;
  q.scaleX = q.scaled ? scaleX : 1.0;
  return Font_DrawStringCore(q, nullptr, nullptr);
}

// A length of 0 or less means up to the terminator, while a positive one is taken as given without
// looking for the terminator. A negative limit means none: "abc" with length 0 and limit 2 gives
// 2, and length 5 with limit -1 stays 5.
int CutLength(const wchar_t* text, int length, int limit) {
  if (length <= 0)
    for (length = 0; text[length];) ++length;
  if (limit >= 0 && limit < length) length = limit;
  return length;
}

}  // namespace

int Font_DrawStringWithHandle(int x, int y, const char* text, uint32_t colour, int handle, uint32_t edgeColour,
                              int vertical) {
  DrawCall c;
  c.x = x, c.y = y, c.colour = colour, c.handle = handle, c.edgeColour = edgeColour, c.vertical = vertical;
  return DrawNarrow(c, text);
}

int Font_DrawNStringWithHandleW(int x, int y, const wchar_t* text, int length, uint32_t colour, int handle,
                                uint32_t edgeColour, int vertical) {
  DrawCall c;
  c.x = x, c.y = y, c.text = text, c.length = length, c.colour = colour, c.handle = handle;
  c.edgeColour = edgeColour, c.vertical = vertical;
  return Draw(c);
}

int Font_DrawString(int x, int y, const char* text, uint32_t colour, uint32_t edgeColour) {
  return Font_DrawStringWithHandle(x, y, text, colour, Font_DefaultHandle, edgeColour, 0);
}

int Font_DrawFormatString(int x, int y, uint32_t colour, const char* format, ...) {
  const int codeFormat = Font_GetCharCodeFormat(Font_DefaultHandle);
  if (codeFormat < 0 || !format) return -1;
  // 2,048 units of the widest unit.
  uint32_t buffer[2048];
  va_list arguments;
  va_start(arguments, format);
  CharCode_FormatStringV(codeFormat, 0, codeFormat, CharCode_GetWideFormat(), buffer, 2048, format, arguments);
  va_end(arguments);
  // The text was formatted in the default font's code format, and the callee asks the same handle
  // for its format, so both sides agree on the unit size.
  return Font_DrawStringWithHandle(x, y, reinterpret_cast<const char*>(buffer), colour, Font_DefaultHandle, 0, 0);
}

int Font_DrawExtendStringFWithHandle(float x, float y, double scaleX, double scaleY, const char* text, uint32_t colour,
                                     int handle, uint32_t edgeColour, int vertical) {
  DrawCall c;
  c.kind = DrawKind::Scaled, c.xf = x, c.yf = y, c.integerPosition = 0, c.scaleX = scaleX, c.scaleY = scaleY;
  c.colour = colour, c.handle = handle, c.edgeColour = edgeColour, c.vertical = vertical;
  return DrawNarrow(c, text);
}

int Font_DrawExtendNStringFWithHandleW(float x, float y, double scaleX, double scaleY, const wchar_t* text, int length,
                                       uint32_t colour, int handle, uint32_t edgeColour, int vertical) {
  DrawCall c;
  // Clearing integerPosition is what makes the fractional xf and yf count; x and y stay unused.
  c.kind = DrawKind::Scaled, c.xf = x, c.yf = y, c.integerPosition = 0, c.scaleX = scaleX, c.scaleY = scaleY;
  c.text = text, c.length = length, c.colour = colour, c.handle = handle, c.edgeColour = edgeColour;
  c.vertical = vertical;
  return Draw(c);
}

int Font_DrawExtendNStringWithHandleW(int x, int y, double scaleX, double scaleY, const wchar_t* text, int length,
                                      uint32_t colour, int handle, uint32_t edgeColour, int vertical) {
  DrawCall c;
  c.kind = DrawKind::Scaled, c.x = x, c.y = y, c.scaleX = scaleX, c.scaleY = scaleY;
  c.text = text, c.length = length, c.colour = colour, c.handle = handle, c.edgeColour = edgeColour;
  c.vertical = vertical;
  return Draw(c);
}

int Font_DrawRotaNStringWithHandleW(int x, int y, double scaleX, double scaleY, double centreX, double centreY,
                                    double angle, uint32_t colour, int handle, uint32_t edgeColour, int vertical,
                                    const wchar_t* text, int length) {
  DrawCall c;
  c.kind = DrawKind::Rotated, c.x = x, c.y = y, c.scaleX = scaleX, c.scaleY = scaleY;
  c.centreX = static_cast<float>(centreX), c.centreY = static_cast<float>(centreY), c.angle = angle;
  c.text = text, c.length = length, c.colour = colour, c.handle = handle, c.edgeColour = edgeColour;
  c.vertical = vertical;
  return Draw(c);
}

int Font_DrawRotaStringWithHandle(int x, int y, double scaleX, double scaleY, double centreX, double centreY,
                                  double angle, uint32_t colour, int handle, uint32_t edgeColour, int vertical,
                                  const char* text) {
  DrawCall c;
  c.kind = DrawKind::Rotated, c.x = x, c.y = y, c.scaleX = scaleX, c.scaleY = scaleY;
  c.centreX = static_cast<float>(centreX), c.centreY = static_cast<float>(centreY), c.angle = angle;
  c.colour = colour, c.handle = handle, c.edgeColour = edgeColour, c.vertical = vertical;
  return DrawNarrow(c, text);
}

int Font_GetStringWidthWithHandle(const char* text, int length, int handle, int vertical) {
  if (!Font_CheckHandle(handle)) return -1;
  if (!text) return 0;
  const int codeFormat = Font_GetCharCodeFormat(handle);
  int units = CharCode_StrLen(codeFormat, text);
  // Clamps to the real string, so a length of 10 on a 4-unit string reads 4 units; a negative
  // length takes the whole string. Units are those of the font's code format, not characters.
  if (length >= 0 && length < units) units = length;
  FontWideText wide;
  if (wide.Convert(text, units, codeFormat) < 0) return -1;
  // Must return here, because the wide function takes a length of 0 as a request to count up to
  // the terminator.
  if (wide.length == 0) return 0;
  return Font_GetNStringWidthW(wide.text, wide.length, -1, handle, vertical);
}

int Font_GetStringWidth(const char* text, int length, int vertical) {
  return Font_GetStringWidthWithHandle(text, length, Font_DefaultHandle, vertical);
}

int Font_GetNStringWidthW(const wchar_t* text, int length, int limit, int handle, int vertical) {
  if (!Font_CheckHandle(handle)) return -1;
  if (!text) return 0;
  return Measure(text, CutLength(text, length, limit), handle, vertical, 1.0);
}

int Font_GetExtendNStringWidthW(double scaleX, const wchar_t* text, int length, int limit, int handle, int vertical) {
  if (!Font_CheckHandle(handle)) return -1;
  if (!text) return 0;
  return Measure(text, CutLength(text, length, limit), handle, vertical, scaleX);
}

// A later software draw makes the images again through Scratch, so releasing them costs only the
// reuse.
void Font_ReleaseScratchImages() {
  for (MEMIMG& image : g_scratch) MemImgRelease(&image);
}
