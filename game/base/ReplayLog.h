#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "base/ByteStreams.h"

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
  // Adds one frame's input byte: equal bytes form runs of at most 240 frames.
  void Record(uint8_t input);
};

extern Game_ReplayLog ReplayLog;
extern uint8_t Game_ReplayMode;
extern uint8_t Game_ReplayFinished;

// Where a replay's notices go (the log used up; a seed that no longer
// matches, which is an error): the start-up points it at the error window;
// until then they are not shown.
using Game_ReplayNoticeSink = void (*)(const std::string& text, bool isError);
extern Game_ReplayNoticeSink ShowReplayNotice;

// The input byte of the next played-back frame from the global log (bit 0 up
// ... bit 7 extra). A used-up log sets the finished flag.
uint8_t ReadReplayInput();
// True once the global log has no recorded frame left: the next read ends
// the replay.
bool ReplayInputUsedUp();
// True while ReadReplayInput's notice is up: the notice's polls read the
// devices and leave the log alone.
bool ReplayNoticeShown();

// Reads the save-file block through the given reader into log; false (with
// the overflow flag) when the block is cut short.
bool ReadReplayLog(Game_SaveReader& reader, Game_ReplayLog& log);
// Writes the log as a save-file block, its open run included.
void WriteReplayLogBlock(Game_ByteWriter& out, const Game_ReplayLog& log);
