#pragma once
// JPEG through libjpeg: the loader (with a query of the Exif block) and the
// JPEG writer.
#include <cstddef>

#include "Image/ImageLoad.h"

int BaseImage_LoadJpeg(ImageStream* stream, BASEIMAGE* image, int headerOnly);
// exifMode 0 decodes. exifMode 1 returns the length of the first APP1 segment
// when it is an Exif block, copying it into exifBuffer when one of at least
// that size is given; -1 without such a block or with a smaller buffer.
int BaseImage_DecodeJpeg(ImageStream* stream, BASEIMAGE* image, int headerOnly, int exifMode, void* exifBuffer,
                         size_t exifBufferSize);
// A 3-component baseline file at `quality`; the sampling flag is not used.
// 0 written, -1 failed (nothing is left at the path).
int SaveBaseImageToJpeg(const wchar_t* path, BASEIMAGE* image, int quality, int samplingFlag);
