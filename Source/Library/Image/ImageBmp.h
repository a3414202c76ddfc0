#pragma once
// Windows bitmaps: the loader (palette images plain and run-length coded,
// 16-, 24- and 32-bit images, bit fields, and GDI for other bit fields) and
// the BMP writer.
#include "Image/ImageLoad.h"

int BaseImage_LoadBmp(ImageStream* stream, BASEIMAGE* image, int headerOnly);
// An 8-bit image as an 8-bit file with its palette, a 16-, 24- or 32-bit one
// as a 24-bit file. 0 written; -1 for other depths or a failed write
// (nothing is left at the path).
int SaveBaseImageToBmp(const wchar_t* path, BASEIMAGE* image);
