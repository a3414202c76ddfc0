#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

// The game's side of the library's mask screen: mask images by name, and a
// record of every draw and clear since the last clear, replayed to rebuild
// the mask screen after the graphics device was reset.
struct Game_ScreenMaskList {
  // A recorded clear: {kClearMark, -1, fill}. Draws are never recorded left of kLeftmost.
  static constexpr int32_t kClearMark = -9999;
  static constexpr int32_t kLeftmost = -9998;
  // Draws beyond this many since the last clear are drawn but not recorded.
  static constexpr size_t kMaxEntries = 10000;

  int32_t maskScreenCreated = 0;
  // -1 stays for a name that failed, so it is not tried again until a clear.
  std::map<std::string, int32_t> maskByName;
  // Oldest first: {x, y, mode} in screen pixels, or a clear.
  std::vector<std::array<int32_t, 3>> entries;
  // The mask image of each draw, empty for a clear.
  std::vector<std::string> entryNames;
  // Nothing is recorded while 0 (during a replay).
  int32_t recording = 1;

  // Op -1 restarts the record with the clear {kClearMark, -1, value}; op 1
  // records the draw {x, y, value} of name; other ops do nothing.
  void SetMask(int op, int32_t x, int32_t y, int32_t value, const std::string& name);
};

extern Game_ScreenMaskList ScreenMaskList;

// Draws the mask image `name` (relative to the data folder) at (x, y) game
// pixels, with mode 0 (AND) or 1 (OR); centred 1 puts its centre there. The
// first draw creates the mask screen.
void LoadScreenMask(int32_t x, int32_t y, int32_t mode, int32_t centred, const std::string& name);
// Deletes the mask images; an existing mask screen is opened (all bytes 0).
void ClearScreenMasks();
// After a device reset or a screen-mode change: a new mask screen with the
// record drawn again. The record itself stays.
void ReloadScreenMasks();
