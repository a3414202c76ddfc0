#pragma once
// The library's own raw formats: "BGRA" (8- or 16-bit channels behind a
// 16-byte header) and "DBIM" (a dump of a BASEIMAGE with its format).
#include "Image/ImageLoad.h"

int BaseImage_LoadRawBGRA(ImageStream* stream, BASEIMAGE* image, int headerOnly);
int BaseImage_LoadRawDBIM(ImageStream* stream, BASEIMAGE* image, int headerOnly);
