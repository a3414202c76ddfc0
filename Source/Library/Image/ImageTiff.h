#pragma once
// TIFF through libtiff, read strip by strip as RGBA.
#include "Image/ImageLoad.h"

int BaseImage_LoadTiff(ImageStream* stream, BASEIMAGE* image, int headerOnly);
