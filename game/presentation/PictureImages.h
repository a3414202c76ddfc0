#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "presentation/GraphicCache.h"
#include "presentation/Picture.h"

// The pictures' own image cache: one entry per (name, requested divisions),
// in the order made. It owns every handle in it; pictures copy handle values.
struct Game_PictureImageCache {
  std::vector<std::string> names;
  std::vector<int32_t> requestedDivisionsX, requestedDivisionsY;
  std::vector<int32_t> graphHandles;
  std::vector<std::vector<int32_t>> partHandleLists;
  std::vector<int32_t> partWidths, partHeights;
  std::vector<int32_t> imageWidths, imageHeights;
  // Bit 0 movie file name, bit 1 looping movie.
  std::vector<int32_t> movieFlags;

  size_t Count() const { return names.size(); }
  // Deletes the entry's handles and removes its row from every column.
  void Remove(size_t entry);
  void DropAll();
};

extern Game_PictureImageCache PictureImageCache;

// Why the image file at `path` (from the game folder) made no graph: not
// there, not an image the player decodes (damaged or another format), or,
// decoded, no graph for it (memory short).
std::string UnreadableImageText(const std::string& path);

// Points the picture at the cached image of `name` (loading it first). False
// after reporting a missing or undecodable file.
bool LoadPictureImage(Game_Picture& picture, const std::string& name, int divisionsX, int divisionsY);
// The picture's own file again with its divisions (3 x 3 for a window frame,
// which keeps its size).
void LoadPictureImageAgain(Game_Picture& picture);
// The same image again as a graph of the picture's own (no cache entry).
bool LoadPictureFilterImage(Game_Picture& picture, const std::string& name, int divisionsX, int divisionsY);
void ReloadPictureImages(Game_GraphicsRestoreMode mode);

// The frame's end: cached images of candidate names that no picture shows
// (not counting the picture that let the name go) are deleted.
void PurgeUnusedPictureGraphics();
// Drops the cached images of `name` (ASCII letters in any case) and loads it
// again into every picture that shows it.
void ReloadPicturesOfFile(std::string name);
// The file (or a string picture's text) that a picture number shows, or "<<NotFound>>".
std::string GetPictureFileName(int32_t number);

// The image of the given size cut into `rows` x `columns` equal parts, row
// by row: part (c, r) at (c x width / columns, r x height / rows), so that the
// cells spread the remainder (101 in 3: at 0, 33 and 67, 33 wide).
std::vector<int32_t> DerivePictureParts(int32_t graph, int columns, int rows, int width, int height);
