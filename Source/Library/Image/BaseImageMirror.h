#pragma once
// In-place edits of images: mirroring, flipping and single pixels.
#include "Image/BaseImage.h"

// Each row left to right; -1 for an empty image, 1-4 bytes per pixel only
// (other sizes are left as they are).
int BaseImage_MirrorH(BASEIMAGE* image);
// Rows top to bottom; -1 for an image that is not plain.
int BaseImage_FlipVertical(BASEIMAGE* image);
// One pixel from channel values 0-255. A block image is decoded to plain
// pixels first. -1 outside the image, when the decode fails, or for float
// channels of neither 16 nor 32 bits.
int BaseImage_SetPixel(BASEIMAGE* image, int x, int y, int red, int green, int blue, int alpha);
