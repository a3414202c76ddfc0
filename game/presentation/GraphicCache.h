#pragma once

#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <vector>

// Images of the data folder loaded once by name and cut into equal parts.
// Callers copy handle values out of entries and never delete them.
struct Game_GraphicCache {
  std::map<std::string, int32_t> indexByName;
  // Per entry: the whole-image handle, then the parts row by row.
  std::vector<std::vector<int32_t>> entries;
  std::vector<int32_t> partsAcross;
  std::vector<int32_t> partsDown;
  // Names whose load failed: reported once, tried again after a clear.
  std::set<std::string> failedNames;
};

extern Game_GraphicCache GraphicCache;

// sizeMode 1: the first two values are one part's size in pixels, else the
// counts across and down. True when cached (or the name is empty).
bool LoadGraphic(int acrossOrWidth, int downOrHeight, int sizeMode, const std::string& name);
bool ClearGraphicCache();
// The whole image of `name`, cached as LoadGraphic(1, 1, 0, name) would
// cache it; -1 when it cannot be read, reported by the caller in its own
// words. A clear or a mode change ends the handle: holders check it.
int CachedWholeGraphic(const std::string& name);
// How cached images come back after the graphics device was made again.
enum Game_GraphicsRestoreMode : int {
  // After a device reset: into the handles they had.
  Game_RestoreSameHandles = 0,
  // After a screen-mode change: into new handles in the same places.
  Game_RestoreNewHandles = 1,
};
// A Game_GraphicsRestoreMode. False when it stopped at a missing file.
bool ReLoadGraphic(int mode);
// Uncached; with partsOut and more than one part, fills it with the whole
// image then the parts row by row. The caller owns every handle.
int LoadDividedGraphic(int across, int down, std::vector<int32_t>* partsOut, bool quiet, const std::string& name);
