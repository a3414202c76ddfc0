#pragma once
// Truevision TGA images: colour-mapped and true-colour, plain or run-length
// coded, in any of the four pixel orders.
#include "Image/ImageLoad.h"

int BaseImage_LoadTga(ImageStream* stream, BASEIMAGE* image, int headerOnly);
