/*
 * Fills a Game_SoundApi table with small functions that all work on the single record behind
 * Recorded(). A test sets up that record, runs the code under test through the table, then
 * compares the texts from Take() with the calls it expects. The record lives as long as the
 * process, and Take() empties only the call list, so handle numbers and playing states carry over
 * until a test resets them.
 */
#pragma once

// A recording stand-in for the library's sound calls: every call the game's
// sound code makes is kept as text, loads hand out handles from 100 upward,
// a test says which handles play, and a handle h stands at 10 h ms of 1000 h.
#include <cstdarg>
#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include "sound/SoundApi.h"

namespace test_support {

struct SoundRecord {
  std::vector<std::string> calls;
  // By handle, nonzero while playing; a handle without an entry reads as 0. Nothing stops by
  // itself, so a test writes here to let a sound end.
  std::map<int, int> playing;
  int nextHandle = 100;
  // Images that begin with these bytes fail to decode.
  std::string undecodable = "BAD";
  // Reported for every handle; SetFrequency is recorded but leaves this unchanged.
  int frequency = 44100;

  void Add(const char* format, ...) {
    // Longer texts are cut to 127 characters.
    char text[128];
    va_list args;
    va_start(args, format);
    std::vsnprintf(text, sizeof text, format, args);
    va_end(args);
    calls.push_back(text);
  }
  // The calls since the last Take.
  std::vector<std::string> Take() {
    std::vector<std::string> taken;
    taken.swap(calls);
    return taken;
  }
};

inline SoundRecord& Recorded() {
  static SoundRecord record;
  return record;
}

// The entries are matched by position, so their order must follow the members of Game_SoundApi. In
// `return Add(...), 0` the comma records the call first and then answers 0.
inline const Game_SoundApi RecordingSoundApi = {
    [](int type) { return Recorded().Add("SetCreateDataType(%d)", type), 0; },
    [](int flag) { return Recorded().Add("SetIgnoreFileLoopInfo(%d)", flag), 0; },
    [](const void* image, int64_t size, int buffers, int source) {
      SoundRecord& r = Recorded();
      // The smaller size keeps the read inside a short image: two bytes "BA" differ from "BAD" and
      // so load.
      const std::string start(static_cast<const char*>(image), std::min<int64_t>(size, r.undecodable.size()));
      // A failed load gives -1 and uses up no number, yet is still recorded.
      const int handle = start == r.undecodable ? -1 : r.nextHandle++;
      r.Add("Load(%d,%d,%d)=%d", static_cast<int>(size), buffers, source, handle);
      return handle;
    },
    [](int handle, int buffers) {
      SoundRecord& r = Recorded();
      // Copies draw from the same counter as loads: after a first load of 100, its copy is 101.
      const int copy = r.nextHandle++;
      r.Add("Duplicate(%d,%d)=%d", handle, buffers, copy);
      return copy;
    },
    [](int handle, int type, int top) {
      Recorded().playing[handle] = 1;
      return Recorded().Add("Play(%d,%d,%d)", handle, type, top), 0;
    },
    [](int handle) {
      Recorded().playing[handle] = 0;
      return Recorded().Add("Stop(%d)", handle), 0;
    },
    [](int handle) { return Recorded().playing.count(handle) ? Recorded().playing[handle] : 0; },
    [](int volume, int handle) { return Recorded().Add("SetVolume255(%d,%d)", volume, handle), 0; },
    [](int) { return Recorded().frequency; },
    [](int hertz, int handle) { return Recorded().Add("SetFrequency(%d,%d)", hertz, handle), 0; },
    [](int64_t ms, int handle) { return Recorded().Add("SetCurrentTime(%d,%d)", static_cast<int>(ms), handle), 0; },
    [](int handle) { return int64_t{handle * 10}; },
    [](int handle) { return int64_t{handle * 1000}; },
    [](int64_t ms, int handle) { return Recorded().Add("SetLoopPosTime(%d,%d)", static_cast<int>(ms), handle), 0; },
    [](int64_t samples, int handle) {
      return Recorded().Add("SetLoopPosSamples(%d,%d)", static_cast<int>(samples), handle), 0;
    },
    [](int64_t samples, int handle) {
      return Recorded().Add("SetLoopStartSamples(%d,%d)", static_cast<int>(samples), handle), 0;
    },
    [](int handle) {
      // Forgets the handle, where Stop keeps it with 0; both then read as not playing.
      Recorded().playing.erase(handle);
      return Recorded().Add("Delete(%d)", handle), 0;
    },
    [] { return Recorded().Add("DeleteAll()"), 0; },
};

}  // namespace test_support
