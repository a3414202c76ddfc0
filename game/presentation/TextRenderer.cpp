#include "presentation/TextRenderer.h"

#include <algorithm>
#include <cmath>
#include <string>

#include "Core/BaseFunc.h"
#include "Font/FontDraw.h"
#include "data/BasicData.h"
#include "map/MapState.h"
#include "presentation/FontCache.h"
#include "startup/GameSettings.h"

namespace {

enum TextCode : uint8_t { kBackslash = 1, kColour = 2, kSpeed = 12 };
constexpr int kDigitOffset = 14;

// The walk's own state, for one call.
struct Walk {
  Game_TextDrawContext& context;
  bool draw;
  double scaleX, scaleY;
  int lineHeight = 0;
  int items = 0;
  int style = FontCache.defaultStyle;
  int letterSpacingOption = BasicData.byteSettings[10];
};

int ThreeDigits(const std::string& text, size_t at) {
  return (static_cast<uint8_t>(text[at]) - kDigitOffset) * 4096 + (static_cast<uint8_t>(text[at + 1]) - kDigitOffset) * 64 +
         (static_cast<uint8_t>(text[at + 2]) - kDigitOffset);
}

void BreakLine(Walk& walk) {
  Game_TextDrawContext& c = walk.context;
  c.penX = 0;
  int h = walk.lineHeight;
  if (Game_DataVersion > 202 || walk.items > 0) {
    if (Game_DataVersion > 202 && h == 0) h = walk.lineHeight = c.fontSize;
    c.penY += c.scale * h / 2;
  }
  if (static_cast<size_t>(c.lineIndex) < c.lineHeights.size() && c.lineHeights[c.lineIndex] != 0) {
    const int f = std::min<int>(32, BasicData.byteSettings[0]);
    c.penY += BasicData.byteSettings[11] * f / 32 * c.scale / 2;
  }
  ++c.lineIndex;
  walk.lineHeight = c.fontSize;
  if (!walk.draw) {
    c.lineHeights.resize(std::max(c.lineHeights.size(), static_cast<size_t>(c.lineIndex) + 1), 0);
    c.lineHeights[c.lineIndex] = c.scale * c.fontSize / 2;
  }
}

void PutCharacter(Walk& walk, const char* bytes, int count) {
  Game_TextDrawContext& c = walk.context;
  walk.lineHeight = std::max(walk.lineHeight, c.fontSize);
  const int size = c.fontSize * c.scale / 2;
  GetCachedFont(c.fontSlot, size, Game_FontThickness, c.edge, walk.style);
  const int font = CachedFontHandle(c.fontSlot, size, c.edge, walk.style);
  ++walk.items;
  const std::string character(bytes, count);
  if (walk.draw) {
    const int dy = (walk.lineHeight - c.fontSize) * c.scale / 2;
    const uint32_t colour = GetTextColor(c, c.colour), edge = GetTextColor(c, c.edgeColour);
    if (walk.scaleX == 1.0 && walk.scaleY == 1.0)
      Font_DrawStringWithHandle(static_cast<int>(c.originX + c.penX), static_cast<int>(c.originY + c.penY + dy),
                                character.c_str(), colour, font, edge, 0);
    else
      Font_DrawExtendStringFWithHandle(static_cast<float>(c.originX + walk.scaleX * c.penX),
                                       static_cast<float>(c.originY + walk.scaleY * (dy + c.penY)), walk.scaleX,
                                       walk.scaleY, character.c_str(), colour, font, edge, 0);
  }
  const int width = Font_GetStringWidthWithHandle(character.c_str(), count, font, 0);
  const int edgeSpace = c.edge != 0 && character == " " ? 2 : 0;
  c.penX += width + edgeSpace - c.scale * std::min(count, 2) * walk.letterSpacingOption / 4;
  if (!walk.draw) c.UpdateLineMetrics(walk.lineHeight);
}

// Handles the sequence whose byte 1 was just passed.
void RunEscape(Walk& walk) {
  Game_TextDrawContext& c = walk.context;
  const size_t start = static_cast<size_t>(c.readPos) - 1;
  // A text cut inside a sequence: the rest is hidden, never read past the end.
  if (start + 2 >= c.text.size() || start + 1 + static_cast<uint8_t>(c.text[start + 1]) > c.text.size()) {
    c.hiddenBytes += static_cast<int32_t>(c.text.size() - start) - 1;
    c.readPos = static_cast<int32_t>(c.text.size());
    return;
  }
  const int length = static_cast<uint8_t>(c.text[start + 1]) + 1;
  const uint8_t code = static_cast<uint8_t>(c.text[start + 2]);
  c.readPos = static_cast<int32_t>(start) + length;
  c.hiddenBytes += length;
  switch (code) {
    case kBackslash:
      PutCharacter(walk, "\\", 1);
      break;
    case kColour:
      if (length >= 6) c.colour = std::min(ThreeDigits(c.text, start + 3), static_cast<int>(c.colourTable.size()) - 1);
      break;
    default:
      break;
  }
}

}  // namespace

void RenderText(Game_TextDrawContext& context, bool draw, double scaleX, double scaleY, double angle) {
  Game_TextDrawContext& c = context;
  if (c.sourceText.empty()) return;
  if (c.RestartIfChanged()) {
    for (size_t p = 0; p + 2 < c.text.size(); ++p)
      if (c.text[p] == 1 && c.text[p + 2] == kSpeed) {
        c.speed = std::max(1.0, std::min(c.speed, (p + 1) * 30.0 / std::max(RunSettings.FrameFactor, 1)));
        break;
      }
  }
  (void)angle;  // rotated text is not drawn by this renderer yet
  const double zoom = Game_FontZoom / 100;
  if (c.coloursDirty) {
    c.coloursDirty = 0;
    for (int edge = 0; edge < 2; ++edge)
      for (int style = 0; style < 2; ++style) FontCache.sizeTables[edge * 2 + style].resize(80, 0);
    c.LoadColourTable();
  }
  c.readPos = c.penX = c.penY = c.lineIndex = c.colour = c.fontSlot = c.edge = c.hiddenBytes = 0;
  c.fontSize = ClampFontSize(MapState.defaultFontSize);
  c.edgeColour = c.shadowColour = -1;
  c.scale = 2 * RunSettings.Zoom / (Game_FontZoom == 200 ? 2 : 1);
  GetCachedFont(0, c.fontSize, Game_FontThickness, 0, -1);
  Walk walk{c, draw, scaleX * zoom, scaleY * zoom};
  while (static_cast<size_t>(c.readPos) < c.text.size()) {
    if (c.waitFrames >= 1 && c.readPos >= c.waitPos - 1) return;
    const size_t at = static_cast<size_t>(c.readPos);
    const int count = std::clamp(BaseFunc_GetCharBytes(Game_TextCodePage, c.text.data() + at), 1,
                                 static_cast<int>(c.text.size() - at));
    c.readPos += count;
    c.hiddenBytes += std::max(0, count - 2);
    if (draw && c.readPos > static_cast<int32_t>(c.shownUnits) + c.hiddenBytes) return;
    if (c.paused && c.readPos > c.pausePos) return;
    const char first = c.text[at];
    if (first == 1)
      RunEscape(walk);
    else if (first == '\n')
      BreakLine(walk);
    else if (first != '\r')
      PutCharacter(walk, c.text.data() + at, count);
  }
}

void MeasureText(Game_TextDrawContext& context, int& outWidth, int& outHeight) {
  RenderText(context, false, 1.0, 1.0, 0.0);
  outWidth = outHeight = 0;
  for (size_t i = 0; i < context.lineWidths.size(); ++i) {
    outWidth = std::max(outWidth, context.lineWidths[i]);
    if (i < context.lineTops.size() && i < context.lineHeights.size())
      outHeight = std::max(outHeight, context.lineTops[i] + context.lineHeights[i]);
  }
}
