#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "base/ByteStreams.h"

// What the byte settings the start-up reads hold, by index.
enum Game_ByteSetting : int {
  // The tile size: 48, 40, 32 or 16; other values keep the current one.
  Game_ByteTileSize = 0,
  // 1 when the music is MIDI, played through the outside MIDI player.
  Game_ByteMidiMusic = 3,
  // The game's frame rate.
  Game_ByteFrameRate = 4,
  // Non-zero opens the MIDI player's other device.
  Game_ByteMidiOtherDevice = 6,
  // The text's letter spacing choice.
  Game_ByteLetterSpacing = 10,
  // The text's line spacing, for a tile size of 32.
  Game_ByteLineSpacing = 11,
  // The text's look: 0 smoothed with edged fonts, 1 plain, 2 at twice the size.
  Game_ByteFontStyle = 14,
  // Modulo 100, the language 1-7 whose usual faces are tried first.
  Game_ByteFontLanguage = 17,
  // The texture filter of scaled drawing; 1 also makes full screen a
  // borderless window over the desktop.
  Game_ByteScalingFilter = 18,
  // Non-zero keeps the game running while its window is inactive.
  Game_ByteKeepRunningInactive = 19,
  // 1 or more: the screen size snaps to the nearest standard one.
  Game_ByteStandardScreenSize = 21,
  // Switches, 1 by default; the first six are the system keys' and the
  // start-up turns on those up to the last forced one.
  Game_ByteFirstSwitch = 22,
  Game_ByteLastForcedSwitch = 31,
  Game_ByteLastSwitch = 33,
};

// The basic data of "Game.dat". Indexes past the arrays are read and dropped;
// indexes a file does not hold keep their defaults.
struct Game_BasicData {
  int16_t gameIdentity = 0;
  std::array<int8_t, 64> byteSettings{};
  std::array<int16_t, 32> wordSettings{};
  // 0 the title, 7 the player graphic, 8 the caption's title suffix.
  std::array<std::string, 16> strings;
  std::array<std::string, 4> fontNames;
  std::string languageName;
  // Index into the locale-name table (0-6).
  uint8_t codePageIndex = 0;
  int8_t languageByte = 0;
  std::string archiveKeyDescriptor;

  Game_BasicData();
};

extern Game_BasicData BasicData;
// Word setting 15 of the loaded basic data.
extern int16_t Game_DataVersion;

void WriteBasicDataPayload(Game_ByteWriter& out, const Game_BasicData& data);
// Reads the payload of a file of the given version; false when it is damaged
// or its data version word disagrees with the file's.
bool ReadBasicDataPayload(Game_SaveReader& reader, uint16_t fileVersion, Game_BasicData& data);
