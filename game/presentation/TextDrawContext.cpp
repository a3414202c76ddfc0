/*
 * Keeps the state of a text while it is laid out and revealed. RestartIfChanged resets the layout
 * and the reveal when the source text differs, UpdateLineMetrics then records the extent of the
 * current line, and RevealStep advances the shown amount. The colour table is separate and stays
 * empty until LoadColourTable has run.
 */
#include "presentation/TextDrawContext.h"

#include <algorithm>

#include "Font/Font.h"
#include "Image/BaseImage.h"
#include "data/Database.h"

namespace {

constexpr int kColourType = 12;

}  // namespace

Game_TextDrawContext::Game_TextDrawContext() {
  Font_SetDefaultType(34);
  Font_SetDefaultThickness(5);
}

// Widths only grow, while top and height take the latest call. The scaled width decides: at scale
// 4, moving penX from 100 to 101 gives 50 both times, so the pixel width stays 100.
void Game_TextDrawContext::UpdateLineMetrics(int height) {
  const size_t lines = static_cast<size_t>(lineIndex) + 1;
  for (std::vector<int32_t>* line : {&lineWidths, &lineTops, &lineHeights, &linePixelWidths})
    if (line->size() < lines) line->resize(lines, 0);
  const int32_t width = penX * 2 / scale;
  if (width > lineWidths[lineIndex]) {
    lineWidths[lineIndex] = width;
    linePixelWidths[lineIndex] = penX;
    maxLineWidth = std::max(maxLineWidth, width);
    maxLinePixelWidth = std::max(maxLinePixelWidth, penX);
  }
  lineTops[lineIndex] = penY * 2 / scale;
  lineHeights[lineIndex] = height;
}

bool Game_TextDrawContext::RestartIfChanged() {
  // An empty text forces a restart even for an unchanged source, so an empty source restarts on
  // every call.
  if (sourceText == laidOutText && !text.empty()) return false;
  laidOutText = sourceText;
  text = sourceText;
  lineWidths.clear();
  lineTops.clear();
  lineHeights.clear();
  maxLineWidth = maxLinePixelWidth = 0;
  if (showAllAtOnce)
    shownUnits = 1000000.0;
  else
    shownUnits = previousShownUnits = 0;
  waitPos = waitFrames = pausePos = hiddenBytes = 0;
  paused = closeWhenShown = 0;
  return true;
}

void Game_TextDrawContext::LoadColourTable() {
  colourTable.clear();
  if (SystemDatabase.types.size() <= kColourType) return;
  const Game_DatabaseType& type = SystemDatabase.types[kColourType];
  for (const Game_DatabaseData& record : type.data) {
    int rgb[3] = {};
    for (int i = 0; i < 3; ++i)
      rgb[i] = i < static_cast<int>(record.values.size()) ? std::max(record.values[i], 0) : 0;
    colourTable.push_back(static_cast<int32_t>(GetScreenColorCode(rgb[0], rgb[1], rgb[2])));
  }
}

uint32_t GetTextColor(const Game_TextDrawContext& context, int number) {
  if (number >= 0 && number < static_cast<int>(context.colourTable.size()))
    return static_cast<uint32_t>(context.colourTable[number]);
  return GetScreenColorCode(0, 0, 0);
}

void Game_TextDrawContext::RevealStep(int frames) {
  constexpr double kMostShownUnits = 50000000.0;
  previousShownUnits = shownUnits;
  // The wait is tested before it is counted down, so the step that ends it still reveals nothing.
  // At speed 60, one frame adds 2 units.
  if (!paused && waitFrames <= 0) shownUnits = std::min(shownUnits + frames * speed / 30, kMostShownUnits);
  if (waitFrames >= 1) waitFrames -= frames;
}
