#pragma once

#include <cstdint>

// The library's sound calls the game's sound code makes, through one table,
// so a test can stand a recording fake in for the library. Play types: 1 once
// in the background, 3 loop; `fromTop` 1 starts at the beginning.
struct Game_SoundApi {
  int (*setCreateDataType)(int type);
  int (*setIgnoreFileLoopInfo)(int flag);
  int (*loadFromMemoryImage)(const void* image, int64_t size, int bufferCount, int sourceHandle);
  int (*duplicate)(int handle, int bufferCount);
  int (*play)(int handle, int playType, int fromTop);
  int (*stop)(int handle);
  int (*checkPlaying)(int handle);
  int (*setVolume255)(int volume, int handle);
  int (*getFrequency)(int handle);
  int (*setFrequency)(int hertz, int handle);
  int (*setCurrentTime)(int64_t milliseconds, int handle);
  int64_t (*getCurrentTime)(int handle);
  int64_t (*getTotalTime)(int handle);
  int (*setLoopPosTime)(int64_t milliseconds, int handle);
  int (*setLoopPosSamples)(int64_t samples, int handle);
  int (*setLoopStartSamples)(int64_t samples, int handle);
  // Deletes one handle of any kind.
  int (*deleteHandle)(int handle);
  int (*deleteAllHandles)();
};

// The library's own calls.
extern const Game_SoundApi LibrarySoundApi;
// What the sound manager calls; LibrarySoundApi unless a test swapped it.
extern Game_SoundApi SoundApi;
