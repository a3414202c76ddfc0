#pragma once
// The platform's image decoder (Windows Imaging Component): the first frame
// of any image it can read, from a file image in memory.
#include "Image/ImageLoad.h"

// Makes the one imaging factory of the run (without it every image is
// declined) and puts this decoder after the library's own loaders. 0.
int BaseImage_StartWic();
int BaseImage_StopWic();
// A loader of the chain: memory streams only; header-only still decodes.
int BaseImage_LoadWic(ImageStream* stream, BASEIMAGE* image, int headerOnly);
