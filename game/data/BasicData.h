#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "base/ByteStreams.h"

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

void WriteBasicDataPayload(const Game_BasicData& data);
// Reads the payload of a file of the given version; false when it is damaged
// or its data version word disagrees with the file's.
bool ReadBasicDataPayload(Game_SaveReader& reader, uint16_t fileVersion, Game_BasicData& data);
