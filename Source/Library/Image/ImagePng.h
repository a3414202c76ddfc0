#pragma once
// The library's own PNG decoder: non-interlaced PNG images held whole in
// memory, inflated in one pass and reconstructed straight into the image.
// Anything else is declined for the libpng loader after it.
#include "Image/ImageLoad.h"

int BaseImage_LoadPngInMemory(ImageStream* stream, BASEIMAGE* image, int headerOnly);
