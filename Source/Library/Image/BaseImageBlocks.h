#pragma once
// Block-compressed images (DXT1-DXT5) decoded to plain ARGB8, and the sizes
// of their block data.
#include <cstdint>

#include "Image/BaseImage.h"

// The bytes of one level's blocks: ceil(width / 4) x ceil(height / 4) blocks
// of 8 bytes (DXT1) or 16.
int64_t BaseImage_BlockLevelBytes(uint8_t kind, int64_t width, int64_t height);
// One face's chain: the levels' sizes from width and height rounded up to
// whole blocks, halved level by level (at least 1 pixel).
int64_t BaseImage_BlockChainBytes(uint8_t kind, int64_t width, int64_t height, int mipCount);

// In place: a DXT image becomes ARGB8 with pitch ceil(width / 4) x 16 and
// ceil(height / 4) x 4 rows per face (the padding texels decoded too); only
// the largest level of each face is kept, so the mip count becomes 0. The
// old block data is freed when releaseOld is set. 0 (also for a plain
// image), -1 for other kinds or when the new block can't be had.
int BaseImage_ConvertToPlainFormat(BASEIMAGE* image, int releaseOld);
