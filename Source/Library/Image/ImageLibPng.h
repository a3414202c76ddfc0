#pragma once
// PNG through libpng: the loader after the library's own decoder (interlaced
// files, damaged or unusual ones) and the PNG writer.
#include "Image/ImageLoad.h"

int BaseImage_LoadPng(ImageStream* stream, BASEIMAGE* image, int headerOnly);
// 8-bit RGBA when the image has alpha, else RGB, at a zlib level. 0 written,
// -1 failed (nothing is left at the path).
int SaveBaseImageToPng(const wchar_t* path, BASEIMAGE* image, int compressionLevel);
