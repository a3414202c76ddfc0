// The image services the Theora decoder uses, for its native fuzzing build:
// XRGB8 images on calloc and the conversion tables (all zero: the pictures
// come out black, which is all a fuzzer needs of them), and a graphics core
// without shaders, so no Y/UV graph is ever made.
#include <cstdlib>

#include "Graphics/GraphicsDrawState.h"
#include "Graphics/GraphicsHandle.h"
#include "Graphics/GraphicsMovie.h"
#include "Image/BaseImage.h"

int GetShaderModelVersion() { return 0; }
int Graphics_Image_UploadMoviePlane(int32_t*, int, int, int, int, const void*, int) { return -1; }
int DeleteGraphHandle(int) { return -1; }

uint8_t BaseImage_ClampTable[1280];
int32_t BaseImage_YuvTable[5][256];

int BaseImage_CreateXRGB8(int width, int height, BASEIMAGE* image) {
  if (width <= 0 || height <= 0) return -1;
  *image = BASEIMAGE{};
  image->Pixels = std::calloc(static_cast<size_t>(width) * height, 4);
  if (!image->Pixels) return -1;
  image->Width = width;
  image->Height = height;
  image->Pitch = width * 4;
  return 0;
}

int BaseImage_Release(BASEIMAGE* image) {
  std::free(image->Pixels);
  image->Pixels = nullptr;
  return 0;
}
