// The platform services the image decoders use, for their native fuzzing
// build (the core ones are the library's stand-ins): files as memory
// streams, and platform entries that report failure.
#include "Files/File.h"
#include "Software/MemImg.h"
#include "Windows/ImageWic.h"
#include "Windows/ImageWin.h"

void* FileWrite_Open(const wchar_t*) { return nullptr; }
int FileWrite_Write(void*, const void*, size_t, size_t*) { return -1; }
int FileWrite_Close(void*) { return -1; }
int FileWrite_Delete(const wchar_t*) { return -1; }
int ImageWin_DrawDibToRGB24(const void*, const void*, BASEIMAGE*) { return -1; }
int BaseImage_StartWic() { return 0; }
int BaseImage_StopWic() { return 0; }
int BaseImage_LoadWic(ImageStream*, BASEIMAGE*, int) { return -1; }

const ColorFormat* MemImgGetColorFormat(int, int, int) {
  static ColorFormat format = [] {
    ColorFormat f{};
    ColorFormat_SetXRGB8(&f);
    return f;
  }();
  return &format;
}

namespace {
constexpr StreamFunctionTable kNoFiles = {};
}  // namespace

const StreamFunctionSet* File_GetFileStreamFunctions() { return File_GetMemoryStreamFunctions(); }
const StreamFunctionTable* File_GetStreamFunctionTable() { return &kNoFiles; }
