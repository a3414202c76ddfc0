/*
 * Lays out and draws one text by walking its bytes from the start at each RenderText call.
 * RenderText resets the context's pen and style, then hands each step to RunEscape, BreakLine or
 * PutCharacter, which share a Walk for settings that last one call. With draw false the walk
 * records line metrics; with draw true it reads them for alignment and line spacing, so a text has
 * to be measured before it is drawn, and both passes must move the pen alike. Between calls the
 * context keeps the reveal state: shownUnits, speed and the wait and pause positions.
 */
#include "presentation/TextRenderer.h"

#include <algorithm>
#include <cmath>
#include <set>
#include <string>
#include <utility>

#include "Core/BaseFunc.h"
#include "Font/Font.h"
#include "Font/FontDraw.h"
#include "Graphics/GraphicsDraw.h"
#include "Graphics/GraphicsDrawState.h"
#include "Graphics/GraphicsHandle.h"
#include "base/GameSettings.h"
#include "data/BasicData.h"
#include "data/DataErrors.h"
#include "data/MapState.h"
#include "presentation/GameFonts.h"
#include "presentation/GraphicCache.h"
#include "presentation/IconList.h"
#include "presentation/StoredTextCodes.h"

int32_t Game_DefaultTextSpeed = 60;
int32_t Game_RubyFontSize = 12;
int32_t Game_TextShadowOffset = 0;

namespace {

// Third byte of a sequence, which is byte 1, a length, the code and the payload. The length counts
// itself, the code and the payload, so a colour with three digits is 1, 5, 2 and three digit
// bytes.
enum TextCode : uint8_t {
  kBackslash = 1,
  kColour = 2,
  kFontSize = 3,
  kLineHeight = 4,
  kEdgeOn = 5,
  kEdgeOff = 6,
  kLetterSpacing = 7,
  kRuby = 9,
  kInstantOff = 11,
  kSpeed = 12,
  kShortWait = 14,
  kPause = 15,
  kAutoClose = 16,
  kFontSlot = 17,
  kLineSpacing = 18,
  kAlignLeft = 19,
  kAlignCentre = 20,
  kAlignRight = 21,
  kIcon = 22,
  kImage = 23,
  kMoveX = 24,
  kMoveY = 25,
  kAntialiasOn = 26,
  kAntialiasOff = 27,
  kOldPenX = 28,
  kPenX = 29,
  kPenY = 30,
  kSharpIcon = 31,
  kInstantOn = 32,
  kEdgeColour = 33,
  kSharpImage = 34,
  kEdgeWidth = 35,
  kShadowColour = 36,
  kIconSize = 37,
  kLineStartX = 38,
  kFontSizeBy = 39,
  kShadowOn = 40,
  kShadowOff = 41,
};
constexpr int kDigitOffset = 14;
constexpr int kShortWaitFrames = 16;
constexpr int kRubyColour = 13;

// Reported once each, so a bad character or draw does not stop every frame.
std::set<std::pair<int, std::string>> ReportedFontChecks;
std::set<std::string> ReportedDrawFailures;

// The walk's own state, for one call.
struct Walk {
  Game_TextDrawContext& c;
  bool draw;
  double sx, sy, angle;
  int zoomPercent;
  // In font-size units, not layout units, so it is multiplied by scale / 2 to move the pen. It
  // follows the tallest item met so far on the line.
  int lineHeight = 0;
  // Counted over the whole text, not per line: up to version 202 a line break before the first
  // item adds no line height, and there a pen move counts as an item too.
  int items = 0;
  int lineStartX = 0;
  int alignment = 0;
  int letterSpacing = 0;
  bool hasLineSpacing = false;
  int lineSpacing = 0;
  bool instant = false;
  int style = FontCache.defaultStyle;
  int shadow = Game_TextShadowOffset;
  int iconSize = 100;
  int spacingOption = static_cast<int8_t>(BasicData.byteSettings[Game_ByteLetterSpacing]);
  int v = 2;
};

// Digits are base 64, highest first: bytes 15 and 16 give 1 * 64 + 2 = 66. The first digit may go
// past 63, which is how 5000 fits in two: 78 * 64 + 8. Callers check the payload length first, as
// nothing is checked here.
int Digit(const std::string& text, size_t at) { return static_cast<uint8_t>(text[at]) - kDigitOffset; }
int TwoDigits(const std::string& text, size_t at) { return Digit(text, at) * 64 + Digit(text, at + 1); }
int ThreeDigits(const std::string& text, size_t at) { return Digit(text, at) * 4096 + TwoDigits(text, at + 1); }

// At least 1, so that a walk moves on even over a bad byte, and at most what is left, so that a
// cut character stays inside the text. The index has to be below the text's size, or the two
// limits cross.
int CharBytesAt(const std::string& text, size_t at) {
  return std::clamp(BaseFunc_GetCharBytes(Game_TextCodePage, text.data() + at), 1, static_cast<int>(text.size() - at));
}

int FontHandle(const Walk& w, int size) {
  const Game_TextDrawContext& c = w.c;
  GetCachedFont(c.fontSlot, size * c.scale / 2, Game_FontThickness, c.edge, w.style);
  return CachedFontHandle(c.fontSlot, size * c.scale / 2, c.edge, w.style);
}

// Pixels the current line is shifted right by its alignment.
double AlignmentOffset(const Walk& w) {
  // Half the free width times the alignment (0 left, 1 centre, 2 right): with sx 1, a widest line
  // of 300 and this one of 100 give 100 centred and 200 at the right. A line with no recorded
  // width counts as 0.
  const Game_TextDrawContext& c = w.c;
  const size_t line = static_cast<size_t>(c.lineIndex);
  const int width = line < c.linePixelWidths.size() ? c.linePixelWidths[line] : 0;
  return std::trunc(w.sx * ((c.maxLinePixelWidth - width) * w.alignment) * 0.5);
}

bool Screened(const Walk& w) { return w.angle == 0.0; }

// Draws one string with the shadow under it; the result of the text's draw.
int DrawGlyphs(const Walk& w, double x, double y, const std::string& s, int font, uint32_t colour, uint32_t edge) {
  const Game_TextDrawContext& c = w.c;
  auto one = [&](double dx, double dy, uint32_t ink, uint32_t rim) {
    if (w.angle != 0.0) {
      // The position is turned about the context's origin first and the shadow offset added after,
      // so the shadow falls in the same screen direction at any angle.
      const double px = x - c.originX, py = y - c.originY;
      const int rx = static_cast<int>(c.originX + px * std::cos(w.angle) - py * std::sin(w.angle) + dx);
      const int ry = static_cast<int>(c.originY + px * std::sin(w.angle) + py * std::cos(w.angle) + dy);
      return Font_DrawRotaStringWithHandle(rx, ry, w.sx, w.sy, 0.0, 0.0, w.angle, ink, font, rim, 0, s.c_str());
    }
    if (w.sx == 1.0 && w.sy == 1.0)
      return Font_DrawStringWithHandle(static_cast<int>(x + dx), static_cast<int>(y + dy), s.c_str(), ink, font, rim, 0);
    return Font_DrawExtendStringFWithHandle(static_cast<float>(x + dx), static_cast<float>(y + dy), w.sx, w.sy,
                                            s.c_str(), ink, font, rim, 0);
  };
  if (w.shadow != 0) {
    const uint32_t shade = GetTextColor(c, c.shadowColour);
    one(w.shadow, w.shadow, shade, shade);
  }
  return one(0, 0, colour, edge);
}

// Where a character at the pen goes before rotation (plain and scaled).
void GlyphPosition(const Walk& w, int size, double& x, double& y) {
  const Game_TextDrawContext& c = w.c;
  // Rests the glyph on the bottom of the line so far: size 24 in a line of height 40 at scale 2
  // goes 16 pixels down.
  const int dy = (w.lineHeight - size) * w.v / 2;
  if (w.sx == 1.0 && w.sy == 1.0 && w.angle == 0.0) {
    x = std::trunc(c.originX + AlignmentOffset(w) + c.penX);
    y = std::trunc(c.originY + c.penY + dy);
  } else {
    x = c.originX + AlignmentOffset(w) + w.sx * c.penX;
    y = c.originY + w.sy * (dy + c.penY);
  }
}

// The result is taken off the advance, so a positive spacing tightens. At scale 2, a letterSpacing
// of 3 gives 3, and a spacingOption of 1 gives 1 for a longer character but 0 for an ASCII one, as
// each part is truncated by itself.
int Spacing(const Walk& w, int bytes) {
  const int scale = w.c.scale;
  return static_cast<int>(std::trunc(scale * w.letterSpacing / 2.0)) +
         static_cast<int>(std::trunc(scale * std::min(bytes, 2) * w.spacingOption / 4.0));
}

// Draws one character at the pen and moves the pen past it. An off-screen character skips just the
// draw; its advance still counts, or the rest of the line would shift.
void PutCharacter(Walk& w, const std::string& character) {
  Game_TextDrawContext& c = w.c;
  w.lineHeight = std::max(w.lineHeight, c.fontSize);
  const int font = FontHandle(w, c.fontSize);
  ++w.items;
  if (w.draw) {
    const double a = AlignmentOffset(w);
    const int p = RunSettings.Zoom, t = RunSettings.TileSize;
    const double y0 = c.originY + std::trunc((c.penY - c.fontSize + w.lineHeight) * w.sy);
    const double x0 = c.originX + a + std::trunc(c.penX * w.sx);
    const bool off = Screened(w) && (y0 >= RunSettings.WindowHeight / p * p ||
                                     y0 <= -((std::trunc(c.fontSize * w.sy) + 2 * t) * p) ||
                                     x0 <= -((std::trunc(c.fontSize * w.sx) + 2 * t) * p) ||
                                     x0 >= RunSettings.WindowWidth / p * p);
    // Only a screen drawn through textures needs glyphs in a texture.
    if (RunSettings.SoftModeFlag == 0 && IsHardwareRenderingActive() &&
        (Font_IsTextureCached(font) == 0 || Font_CheckHandle(font) == 0)) {
      // insert reports true the first time a font and character pair comes up, so later frames
      // stay silent. The pen has not moved yet, so the next character takes this one's place.
      if (ReportedFontChecks.insert({font, character}).second)
        ShowDataError(FormatMessageText(
            L"次の文字がキャッシュできませんでした。サイズを小さくしてください =>　文字「%s」 フォントサイズ %d",
            character.c_str(), c.fontSize));
      return;
    }
    if (!off) {
      double x = 0, y = 0;
      GlyphPosition(w, c.fontSize, x, y);
      if (DrawGlyphs(w, x, y, character, font, GetTextColor(c, c.colour), GetTextColor(c, c.edgeColour)) == -1 &&
          ReportedDrawFailures.insert(c.sourceText).second)
        ShowDataError("Can't Draw Message.", c.sourceText + "\n" + character);
    }
  }
  const int width = Font_GetStringWidthWithHandle(character.c_str(), static_cast<int>(character.size()), font, 0);
  const int edgeSpace = c.edge != 0 && character == " " ? 2 : 0;
  c.penX += width + edgeSpace - Spacing(w, static_cast<int>(character.size()));
  if (!w.draw) c.UpdateLineMetrics(w.lineHeight);
}

void GrowLinePixelWidths(Game_TextDrawContext& c) {
  if (c.linePixelWidths.size() <= static_cast<size_t>(c.lineIndex)) c.linePixelWidths.resize(c.lineIndex + 1, 0);
}

// An icon or image of w x ih (after the icon size) at the pen.
void PutPicture(Walk& w, int graph, int width, int height, bool sharp) {
  Game_TextDrawContext& c = w.c;
  const int p = RunSettings.Zoom, t = RunSettings.TileSize;
  const bool doubled = Game_FontZoom == 200;
  if (w.draw && sharp) SetTextureFilterMode(0);
  w.lineHeight = std::max(w.lineHeight, height);
  const int h = w.lineHeight;
  if (w.draw) {
    const double a = AlignmentOffset(w);
    const double x0 = c.originX + std::trunc(c.penX * w.sx);
    const double y0 = c.originY + std::trunc((c.penY - height + h) * w.sy);
    const bool off = Screened(w) && (x0 <= -((std::trunc(width * w.sx) + 2 * t) * p) ||
                                     x0 >= RunSettings.WindowWidth / p * p || y0 >= RunSettings.WindowHeight / p * p ||
                                     y0 <= -((std::trunc(height * w.sy) + 2 * t) * p));
    const double X = c.originX + a;
    if (w.angle != 0.0) {
      const double px = a + c.penX * w.sx;
      const double py = doubled ? ((h - height * 2 / w.v) * w.v / 2 + c.penY) * w.sy
                                : (c.imageOffsetY - height + c.penY + h) * w.sy;
      // This call scales the graphic itself, so the icon size goes into its factors; the stretched
      // draws below get it through width and height.
      DrawGraphRotatedPivot(static_cast<int>(c.originX + px * std::cos(w.angle) - py * std::sin(w.angle)),
                            static_cast<int>(c.originY + px * std::sin(w.angle) + py * std::cos(w.angle)), 0, 0,
                            p * w.sx * w.iconSize / 100, p * w.sy * w.iconSize / 100, w.angle, graph, 1, 0, 0);
    } else if (!off && !doubled) {
      // Bottom minus top comes to scale * height / 2: at scale 4 with no image offset, a height of
      // 16 runs from penY + h - 16 to penY + h + 16.
      DrawGraphStretched(static_cast<int>(X + std::trunc(c.penX * w.sx)),
                         static_cast<int>(c.originY + std::trunc((c.imageOffsetY - height + c.penY + h) * w.sy)),
                         static_cast<int>(X + std::trunc((c.scale * width / 2 + c.penX) * w.sx)),
                         static_cast<int>(c.originY + ((c.scale - 2) * height / 2 + c.imageOffsetY + c.penY + h) * w.sy),
                         graph, 1);
    } else if (!off) {
      // In the 200 % font mode scale equals Zoom, so width * v / p is the plain width and the
      // doubling comes from sx and sy. The bottom edge lies v * h / 2 below the pen.
      DrawGraphStretched(static_cast<int>(a + c.penX * w.sx + c.originX),
                         static_cast<int>(((h - height * 2 / w.v) * w.v / 2 + c.penY) * w.sy + c.originY),
                         static_cast<int>((width * w.v / p + c.penX) * w.sx + a + c.originX),
                         static_cast<int>((w.v * h / 2 + c.penY) * w.sy + c.originY), graph, 1);
    }
  }
  const int advance = doubled ? 2 / p * width : width;
  c.penX += static_cast<int>(std::trunc(c.scale * advance / 2.0)) - static_cast<int>(std::trunc(c.scale * w.letterSpacing / 2.0));
  ++w.items;
  if (!w.draw)
    c.UpdateLineMetrics(w.lineHeight);
  else if (sharp)
    SetTextureFilterMode(c.textureFilter == 1 ? 0 : RunSettings.ScalingFilter);
}

// A number outside the table or without a graphic leaves the pen where it is. iconWidths and
// iconHeights are read at the same index, so they have to be as long as iconHandles.
void PutIcon(Walk& w, int number, bool sharp) {
  GrowLinePixelWidths(w.c);
  const Game_IconList& icons = IconList;
  if (number < 0 || number > 9999 || static_cast<size_t>(number) >= icons.iconHandles.size()) return;
  const int graph = icons.iconHandles[number];
  if (graph <= 0) return;
  PutPicture(w, graph, icons.iconWidths[number] * w.iconSize / 100, icons.iconHeights[number] * w.iconSize / 100, sharp);
}

// "\img[" name "]": the name is read (its bytes cost typing units).
void PutImage(Walk& w, bool sharp) {
  Game_TextDrawContext& c = w.c;
  GrowLinePixelWidths(c);
  std::string name;
  while (static_cast<size_t>(c.readPos) < c.text.size() && c.text[c.readPos] != ']') name += c.text[c.readPos++];
  if (static_cast<size_t>(c.readPos) < c.text.size()) ++c.readPos;
  if (name.empty()) return;
  name = RestoreTextCodes(name);
  LoadGraphic(1, 1, 0, name);
  const auto found = GraphicCache.indexByName.find(name);
  if (found == GraphicCache.indexByName.end() || GraphicCache.entries[found->second].empty()) return;
  const int graph = GraphicCache.entries[found->second][0];
  if (graph <= 0) return;
  int width = 0, height = 0;
  GetGraphSizeInfo(graph, &width, &height);
  PutPicture(w, graph, width * w.iconSize / 100, height * w.iconSize / 100, sharp);
}

// "\r[" base "," ruby "]".
void PutRuby(Walk& w) {
  Game_TextDrawContext& c = w.c;
  const std::string& text = c.text;
  w.lineHeight = std::max(w.lineHeight, c.fontSize);
  if (!w.draw) c.UpdateLineMetrics(w.lineHeight);
  int font = FontHandle(w, c.fontSize);
  const int baseSize = c.fontSize, baseColour = c.colour, baseStart = c.penX;
  const bool newer = Game_DataVersion >= 230;
  if (newer) c.hiddenBytes += 3;
  const uint32_t edge = GetTextColor(c, c.edgeColour);
  int baseBytes = 0;
  bool cut = false;
  while (static_cast<size_t>(c.readPos) < text.size() && text[c.readPos] != ',') {
    const int count = CharBytesAt(text, c.readPos);
    // Stops at the first base character not yet typed; readPos stays within the base and the ruby
    // is left out of this frame.
    if (w.draw && newer && c.readPos + count > static_cast<int>(c.shownUnits) + c.hiddenBytes) {
      cut = true;
      break;
    }
    const std::string character = text.substr(c.readPos, count);
    c.readPos += count;
    baseBytes += count;
    if (w.draw) {
      double x = 0, y = 0;
      GlyphPosition(w, c.fontSize, x, y);
      DrawGlyphs(w, x, y, character, font, GetTextColor(c, c.colour), edge);
    }
    const int advance = Font_GetStringWidthWithHandle(character.c_str(), count, font, 0) - Spacing(w, count);
    if (advance > 0) c.penX += advance;
  }
  if (static_cast<size_t>(c.readPos) >= text.size() && !cut) return;
  if (!cut) {
    ++c.readPos;  // the ","
    c.fontSize = ClampFontSize(Game_RubyFontSize);
    font = FontHandle(w, c.fontSize);
    std::string ruby;
    int count = 0;
    while (static_cast<size_t>(c.readPos) < text.size() && text[c.readPos] != ']') {
      const int bytes = CharBytesAt(text, c.readPos);
      ruby += text.substr(c.readPos, bytes);
      c.readPos += bytes;
      ++count;
    }
    if (static_cast<size_t>(c.readPos) < text.size()) ++c.readPos;
    const int rubyWidth = Font_GetStringWidthWithHandle(ruby.c_str(), static_cast<int>(ruby.size()), font, 0);
    const int base = c.penX - baseStart;
    if (w.draw && count > 0) {
      c.colour = kRubyColour;
      // At scale 2, with line height and base size 24 and ruby size 12, this is penY + 24 - 12 -
      // 24: the ruby starts 12 above the pen and ends where the base begins.
      const double top = c.originY + w.sy * (c.penY + w.lineHeight - c.scale * c.fontSize / 2 - baseSize);
      const double left = c.originX + AlignmentOffset(w);
      const uint32_t ink = GetTextColor(c, c.colour);
      // A ruby no wider than its base is spread over equal cells, each glyph centred in its own:
      // three glyphs of 12 over a base of 48 stand at 2, 18 and 34. A wider one is centred as one
      // string and sticks out: 36 over 24 starts 6 to the left.
      if (base >= rubyWidth) {
        for (size_t at = 0, i = 0; at < ruby.size(); ++i) {
          const int bytes = CharBytesAt(ruby, at);
          const std::string character = ruby.substr(at, bytes);
          at += bytes;
          const int width = Font_GetStringWidthWithHandle(character.c_str(), bytes, font, 0);
          const int x = baseStart + static_cast<int>(std::trunc(static_cast<double>(i) / count * base)) +
                        (base / count - width) / 2;
          DrawGlyphs(w, left + w.sx * x, top, character, font, ink, edge);
        }
      } else {
        DrawGlyphs(w, left + w.sx * ((c.penX + baseStart) / 2 - rubyWidth / 2), top, ruby, font, ink, edge);
      }
    }
    // Hides the ruby and its "]". With the 3 hidden above, a base of 6 bytes and a ruby of 9 read
    // 17 bytes, hide 13 and cost 4 units, just as two three-byte characters do in plain text.
    if (newer) {
      c.hiddenBytes += static_cast<int>(ruby.size()) + 1;
    } else {
      c.hiddenBytes -= baseBytes;
      if (w.draw && c.shownUnits < c.readPos - baseBytes) c.shownUnits = c.readPos - baseBytes;
    }
  }
  c.colour = baseColour;
  c.fontSize = baseSize;
  ++w.items;
  if (!w.draw) c.UpdateLineMetrics(w.lineHeight);
}

void BreakLine(Walk& w) {
  Game_TextDrawContext& c = w.c;
  c.penX = w.lineStartX;
  if (Game_DataVersion > 202 || w.items > 0) {
    // The height can be 0 after a sequence that sets the pen's y or the line height; the font size
    // stands in, so that the next line does not land on this one.
    if (Game_DataVersion > 202 && w.lineHeight == 0) w.lineHeight = c.fontSize;
    c.penY += c.scale * w.lineHeight / 2;
  }
  if (static_cast<size_t>(c.lineIndex) < c.lineHeights.size() && c.lineHeights[c.lineIndex] != 0) {
    // Spacing shrinks with tiles under 32 pixels: a lineSpacing of 4 at scale 2 and tile size 16
    // gives 2 * 4 / 2 * 16 / 32 = 2. These are integer divisions, so regrouping them can change
    // the result.
    const int f = std::min<int>(32, static_cast<int8_t>(BasicData.byteSettings[Game_ByteTileSize]));
    if (w.hasLineSpacing)
      c.penY += c.scale * w.lineSpacing / 2 * f / 32;
    else
      c.penY += static_cast<int8_t>(BasicData.byteSettings[Game_ByteLineSpacing]) * f / 32 * c.scale / 2;
  }
  ++c.lineIndex;
  w.lineHeight = c.fontSize;
  if (!w.draw) {
    // Gives the new line a height even if nothing is put on it, so that the line break after an
    // empty line still adds its spacing.
    c.lineHeights.resize(std::max(c.lineHeights.size(), static_cast<size_t>(c.lineIndex) + 1), 0);
    c.lineHeights[c.lineIndex] = c.scale * c.fontSize / 2;
  }
}

// Pen moves in game pixels, kept in place in the 200 % font mode.
int PenValue(const Walk& w, int stored) { return (stored - 5000) * 100 / w.zoomPercent; }

void AfterPenMove(Walk& w) {
  if (Game_DataVersion <= 202) ++w.items;
  if (!w.draw) w.c.UpdateLineMetrics(w.lineHeight);
}

// Handles the sequence whose byte 1 was just passed.
void RunEscape(Walk& w) {
  Game_TextDrawContext& c = w.c;
  const std::string& text = c.text;
  const size_t start = static_cast<size_t>(c.readPos) - 1;
  // A text cut inside a sequence: the rest is hidden, never read past the end.
  if (start + 2 >= text.size() || start + 1 + static_cast<uint8_t>(text[start + 1]) > text.size()) {
    c.hiddenBytes += static_cast<int32_t>(text.size() - start);
    c.readPos = static_cast<int32_t>(text.size());
    return;
  }
  // Every sequence is as long as its length byte says; a payload shorter than
  // its code needs is not decoded.
  const int length = std::max(2, static_cast<int>(static_cast<uint8_t>(text[start + 1])));
  const uint8_t code = static_cast<uint8_t>(text[start + 2]);
  const size_t payload = start + 3;
  const int payloadBytes = length - 2;
  auto has = [&](int bytes) { return payloadBytes >= bytes; };
  // Both move past the whole sequence before the code runs, so PutImage and PutRuby start reading
  // right behind it, and a sequence that is unknown or too short for its code is still skipped
  // whole.
  c.readPos = static_cast<int32_t>(start) + length + 1;
  c.hiddenBytes += length + 1;
  switch (code) {
    case kBackslash: PutCharacter(w, "\\"); break;
    case kColour:
      if (has(3)) c.colour = std::min(ThreeDigits(text, payload), static_cast<int>(c.colourTable.size()) - 1);
      break;
    case kFontSize:
      if (has(1)) {
        c.fontSize = ClampFontSize(has(2) ? TwoDigits(text, payload) : Digit(text, payload));
        w.lineHeight = std::max(w.lineHeight, c.fontSize);
      }
      break;
    case kLineHeight:
      if (has(2)) w.lineHeight = TwoDigits(text, payload);
      break;
    case kEdgeOn: c.edge = 1; break;
    case kEdgeOff: c.edge = 0; break;
    case kLetterSpacing:
      // Byte 120 means no change: 123 gives 3 and 117 gives -3.
      if (has(1)) w.letterSpacing = static_cast<uint8_t>(text[payload]) - 120;
      break;
    case kRuby: PutRuby(w); break;
    case kInstantOff: w.instant = false; break;
    case kInstantOn: w.instant = true; break;
    case kSpeed:
      if (w.draw && has(3)) {
        const int v = ThreeDigits(text, payload);
        c.speed = std::max(1.0, static_cast<double>(v == 0 || v == 65535 ? Game_DefaultTextSpeed : v));
      }
      ++w.items;
      break;
    case kShortWait:
      // waitPos marks this wait as started, so later frames walking over it do not start it again.
      // RenderText stops at waitPos - 1, which is right behind the sequence.
      if (w.draw && c.readPos > c.waitPos) {
        c.waitPos = c.readPos + 1;
        c.waitFrames = kShortWaitFrames;
      }
      break;
    case kPause:
      // pausePos does the same for pauses: while paused is set the walk stops at the next
      // character, and once it is cleared this sequence does not pause again.
      if (w.draw && c.readPos > c.pausePos && !c.choiceLayout) {
        c.pausePos = c.readPos;
        c.paused = 1;
      }
      break;
    case kAutoClose:
      if (w.draw) c.closeWhenShown = 1;
      break;
    case kFontSlot:
      if (has(1)) c.fontSlot = std::clamp(Digit(text, payload), 0, 3);
      break;
    case kLineSpacing:
      if (has(2)) w.hasLineSpacing = true, w.lineSpacing = TwoDigits(text, payload) - 1000;
      break;
    case kAlignLeft: w.alignment = 0; break;
    case kAlignCentre: w.alignment = 1; break;
    case kAlignRight: w.alignment = 2; break;
    case kIcon:
    case kSharpIcon:
      // The number's digits cost three typing units.
      c.hiddenBytes -= std::min(payloadBytes, 3);
      if (has(3)) PutIcon(w, ThreeDigits(text, payload), code == kSharpIcon);
      break;
    case kImage:
    case kSharpImage: PutImage(w, code == kSharpImage); break;
    case kMoveX:
    case kMoveY:
    case kOldPenX:
    case kPenX:
    case kPenY:
      if (!has(2)) break;
      if (code == kMoveX) c.penX += PenValue(w, TwoDigits(text, payload));
      if (code == kMoveY) c.penY += PenValue(w, TwoDigits(text, payload));
      if (code == kPenX || code == kOldPenX) c.penX = PenValue(w, TwoDigits(text, payload));
      if (code == kPenY) {
        c.penY = PenValue(w, TwoDigits(text, payload));
        // Forgets the height met so far, so glyphs at the new y are not pushed down by taller ones
        // placed before the move.
        if (Game_DataVersion >= 220) w.lineHeight = 0;
      }
      AfterPenMove(w);
      break;
    case kAntialiasOn: w.style = 1; break;
    case kAntialiasOff: w.style = 0; break;
    case kEdgeColour:
      // Stored one higher than the colour number, so 0 gives -1, which lies outside the table and
      // shows as black.
      if (has(3)) c.edgeColour = ThreeDigits(text, payload) - 1;
      break;
    case kShadowColour:
      if (has(3)) c.shadowColour = ThreeDigits(text, payload) - 1;
      break;
    case kEdgeWidth:
      if (has(2)) c.edge = std::min(9, TwoDigits(text, payload));
      break;
    case kIconSize:
      if (has(3)) w.iconSize = ThreeDigits(text, payload);
      break;
    case kLineStartX:
      if (has(2)) w.lineStartX = PenValue(w, TwoDigits(text, payload));
      break;
    case kFontSizeBy:
      if (has(2)) {
        c.fontSize = ClampFontSize(c.fontSize + TwoDigits(text, payload) - 5000);
        w.lineHeight = std::max(w.lineHeight, c.fontSize);
      }
      break;
    // At least 1, so the shadow shows even where the game's own offset is 0.
    case kShadowOn: w.shadow = std::max(1, Game_TextShadowOffset); break;
    case kShadowOff: w.shadow = 0; break;
    default:
      // No code makes these: skipped whole.
      break;
  }
}

}  // namespace

void RenderText(Game_TextDrawContext& context, bool draw, double scaleX, double scaleY, double angle) {
  Game_TextDrawContext& c = context;
  if (c.sourceText.empty()) return;
  if (c.RestartIfChanged()) {
    // The starting speed is capped by where the first speed sequence stands: at index 9 with
    // FrameFactor 1 it is at most 10 * 30 = 300. This runs when a text starts anew, so the speed
    // the sequence sets later is not capped.
    for (size_t p = 0; p + 2 < c.text.size(); ++p)
      if (c.text[p] == 1 && c.text[p + 2] == kSpeed) {
        c.speed = std::max(1.0, std::min(c.speed, (p + 1) * 30.0 / std::max(RunSettings.FrameFactor, 1)));
        break;
      }
  }
  if (Game_DataVersion < 230) angle = 0.0;
  const double zoom = Game_FontZoom / 100;
  if (c.coloursDirty) {
    c.coloursDirty = 0;
    for (int edge = 0; edge < 2; ++edge)
      for (int style = 0; style < 2; ++style) FontCache.sizeTables[edge * 2 + style].resize(80, 0);
    c.LoadColourTable();
  }
  // The walk starts over, so a colour or size set by a sequence lasts for this call and is set
  // again in the next. shownUnits, speed, waitPos and pausePos must not be reset here, or typing
  // would begin afresh each frame.
  c.readPos = c.penX = c.penY = c.lineIndex = c.colour = c.fontSlot = c.edge = c.hiddenBytes = 0;
  c.fontSize = ClampFontSize(MapState.defaultFontSize);
  c.edgeColour = c.shadowColour = -1;
  // Zoom 2 gives 4 normally and 2 in the 200 % font mode, where the walk's sx and sy bring the
  // other factor of 2. A font size of 24 then asks for 48 or 24 pixels.
  c.scale = 2 * RunSettings.Zoom / (Game_FontZoom == 200 ? 2 : 1);
  GetCachedFont(0, c.fontSize, Game_FontThickness, 0, -1);
  Walk walk{c, draw, scaleX * zoom, scaleY * zoom, angle, Game_FontZoom};
  walk.v = c.scale;
  while (static_cast<size_t>(c.readPos) < c.text.size()) {
    // Holds the text right behind a short wait until waitFrames has been counted down; tested
    // before the next character is read.
    if (c.waitFrames >= 1 && c.readPos >= c.waitPos - 1) return;
    const size_t at = static_cast<size_t>(c.readPos);
    const int count = CharBytesAt(c.text, at);
    c.readPos += count;
    // Turns bytes into typing units: a three-byte character hides 1 byte and costs 2, an ASCII one
    // costs 1. readPos - hiddenBytes is thus the number of units needed to show the text up to
    // here.
    c.hiddenBytes += std::max(0, count - 2);
    if (draw) {
      // Instant text pulls shownUnits along, so typing goes on from the right place once instant
      // mode ends. Otherwise the walk ends at the first character the units do not reach; the cast
      // drops a part of a unit.
      if (walk.instant) {
        if (c.readPos - c.hiddenBytes > c.shownUnits) c.shownUnits = c.readPos - c.hiddenBytes;
      } else if (c.readPos > static_cast<int32_t>(c.shownUnits) + c.hiddenBytes) {
        return;
      }
    }
    if (c.paused && c.readPos > c.pausePos) return;
    const char first = c.text[at];
    if (first == 1)
      RunEscape(walk);
    else if (first == '\n')
      BreakLine(walk);
    else if (first != '\r')
      PutCharacter(walk, c.text.substr(at, count));
  }
}

// Walks without drawing, so the typing limit does not apply, though a wait or pause in progress
// still ends the walk. The height is the lowest bottom of the recorded lines, not the last line's,
// since sequences can move the pen up.
void MeasureText(Game_TextDrawContext& context, int& outWidth, int& outHeight) {
  RenderText(context, false, 1.0, 1.0, 0.0);
  outWidth = outHeight = 0;
  for (size_t i = 0; i < context.lineWidths.size(); ++i) {
    outWidth = std::max(outWidth, context.lineWidths[i]);
    if (i < context.lineTops.size() && i < context.lineHeights.size())
      outHeight = std::max(outHeight, context.lineTops[i] + context.lineHeights[i]);
  }
}
