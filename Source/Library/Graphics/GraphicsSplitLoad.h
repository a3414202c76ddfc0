#pragma once
// One image loaded as a grid of equal cells: one decode, one base graph over
// the whole image, and one graph per cell derived from it, so that all cells
// share the source image.
#include <cstddef>

#include "Graphics/GraphicsLoad.h"

struct SplitLoadRequest {
  GraphLoadRequest load;  // load.handle: the base graph while the cells are made
  int count, across, down;
  int useFloat;
  int cellWidth, cellHeight;
  float cellWidthF, cellHeightF;
  int stepX, stepY;  // 0: the cell size
  float stepXF, stepYF;
  int* handles;  // count entries, the cells in row order; -1 after a failure
};

// 0, or -1 with every entry of handles -1.
int CreateSplitGraphsFromMemImage(const void* image, size_t size, int count, int across, int down, int cellWidth,
                                  int cellHeight, int* handles, int textureFlag, int mirror, const void* alphaImage,
                                  size_t alphaSize);
int Graphics_Image_LoadSplitGraphs(SplitLoadRequest* request, int async, int asyncContext);
int Graphics_Image_LoadSplitGraphsCore(SplitLoadRequest* request, int asyncContext);
int Graphics_Image_CreateSplitGraphsFromBaseImage(SplitLoadRequest* request, const BASEIMAGE* image,
                                                  const BASEIMAGE* alphaImage, int asyncContext);
