#pragma once
// DirectDraw Surface files: block-compressed, packed, integer and float
// texture layouts with mip chains and cube faces, kept as stored.
#include "Image/ImageLoad.h"

int BaseImage_LoadDds(ImageStream* stream, BASEIMAGE* image, int headerOnly);
// images: one record per level and face, face after face, a face's levels
// largest first (mipCount of them when 2 or more, else one). 0 written; -1
// with nothing left at the path for layouts a DDS file cannot name or a
// failed write.
int SaveBaseImageToDds(const wchar_t* path, const BASEIMAGE* images, int cubeFlag, int mipCount);
