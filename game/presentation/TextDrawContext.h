#pragma once

#include <cstdint>
#include <string>
#include <vector>

// One text the renderer lays out and draws: the text, where it stands, the
// walk's current state, typing progress and the metrics of every line.
struct Game_TextDrawContext {
  Game_TextDrawContext();

  // Internal form (UTF-8, escape sequences start with byte 1).
  std::string text;
  std::string sourceText;
  std::string laidOutText;
  float originX = 0;
  float originY = 0;
  int32_t penX = 0;
  int32_t penY = 0;
  int32_t lineIndex = 0;
  int32_t readPos = 0;
  int32_t colour = 0;
  int32_t fontSize = 24;
  int32_t edge = 0;
  double speed = 240.0;
  // Half-width units: ASCII 1, longer characters 2, escape sequences 0.
  double shownUnits = 0;
  double previousShownUnits = 0;
  uint8_t showAllAtOnce = 0;
  std::vector<int32_t> lineWidths;
  std::vector<int32_t> lineTops;
  std::vector<int32_t> lineHeights;
  std::vector<int32_t> linePixelWidths;
  int32_t fontSlot = 0;
  uint8_t choiceLayout = 0;
  uint8_t pauseSkippable = 0;
  uint8_t paused = 0;
  uint8_t closeWhenShown = 0;
  int32_t waitPos = 0;
  int32_t waitFrames = 0;
  int32_t pausePos = 0;
  int32_t maxLineWidth = 0;
  int32_t maxLinePixelWidth = 0;
  int32_t hiddenBytes = 0;
  int32_t imageOffsetY = 0;
  // Layout units per two pixels.
  int32_t scale = 1;
  uint8_t coloursDirty = 1;
  int32_t edgeColour = -1;
  int32_t shadowColour = -1;
  std::vector<int32_t> colourTable;
  int32_t textureFilter = 0;

  // Once per laid-out character: the widest x of the line, its latest top and height.
  void UpdateLineMetrics(int height);
  // Starts the text anew when sourceText changed (or nothing was taken yet);
  // true when it did.
  bool RestartIfChanged();
  // From system database type 12: one colour per record.
  void LoadColourTable();
  // One update of the reveal, `frames` frames long: more units shown at the
  // speed unless paused or waiting, and the wait counted down.
  void RevealStep(int frames);
};

// The colour of a number, black outside the table.
uint32_t GetTextColor(const Game_TextDrawContext& context, int number);
