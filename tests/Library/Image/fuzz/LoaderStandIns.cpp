// The loaders on libjpeg, libpng and libtiff, for the native fuzzing build
// of the library's own decoders: they refuse every file (their glue has
// targets of its own, linked with the libraries).
#include "Image/ImageJpeg.h"
#include "Image/ImageLibPng.h"
#include "Image/ImageTiff.h"

int BaseImage_LoadJpeg(ImageStream*, BASEIMAGE*, int) { return -1; }
int BaseImage_DecodeJpeg(ImageStream*, BASEIMAGE*, int, int, void*, size_t) { return -1; }
int BaseImage_LoadPng(ImageStream*, BASEIMAGE*, int) { return -1; }
int BaseImage_LoadTiff(ImageStream*, BASEIMAGE*, int) { return -1; }
