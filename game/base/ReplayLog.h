#pragma once

#include <cstdint>
#include <vector>

#include "data/DataReader.h"

// The recorded inputs of a run: runs of one input byte (codes 1-240), a seed
// entry (250) and check entries (251) with the generator state.
struct Game_ReplayLog {
  uint8_t runInput = 0;
  int32_t runLength = 0;
  std::vector<uint8_t> codes;
  std::vector<int32_t> values;
  int32_t playbackEntry = 0;
  int32_t playbackFrame = 0;

  // A new log: only the seed entry with the generator's current state.
  Game_ReplayLog();
  // Appends an open run as an entry.
  void CloseRun();
};

extern Game_ReplayLog ReplayLog;
extern uint8_t Game_ReplayMode;
extern uint8_t Game_ReplayFinished;

// Reads the save-file block through the given reader into log; false (with
// the overflow flag) when the block is cut short.
bool ReadReplayLog(Game_SaveReader& reader, Game_ReplayLog& log);
// What our saves carry: the byte 0, no log.
void WriteReplayLogBlock();
