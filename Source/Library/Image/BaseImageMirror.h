#pragma once
// In-place mirroring of plain images.
#include "Image/BaseImage.h"

// Each row left to right; -1 for an empty image, 1-4 bytes per pixel only
// (other sizes are left as they are).
int BaseImage_MirrorH(BASEIMAGE* image);
// Rows top to bottom; -1 for an image that is not plain.
int BaseImage_FlipVertical(BASEIMAGE* image);
