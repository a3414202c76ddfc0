// The library services the image decoders use, for their native fuzzing
// build: the allocator on malloc (so AddressSanitizer sees every block), a
// memory stream, and platform entries that report failure.
#include <cstdlib>
#include <cstring>

#include "Core/Log.h"
#include "Core/Memory.h"
#include "Files/File.h"
#include "Image/ImageJpeg.h"
#include "Image/ImageLibPng.h"
#include "Image/ImageTiff.h"
#include "Software/MemImg.h"
#include "Windows/ImageWic.h"
#include "Windows/ImageWin.h"

void* Memory_Alloc(size_t size, const char*, int) { return size ? std::malloc(size) : nullptr; }
void* Memory_AllocZero(size_t size, const char*, int) { return size ? std::calloc(1, size) : nullptr; }
void* Memory_Realloc(void* pointer, size_t size, const char*, int) { return size ? std::realloc(pointer, size) : nullptr; }
void Memory_Free(void* pointer) { std::free(pointer); }

int Log_AddUTF16(const wchar_t*) { return 0; }
void* FileWrite_Open(const wchar_t*) { return nullptr; }
int FileWrite_Write(void*, const void*, size_t, size_t*) { return -1; }
int FileWrite_Close(void*) { return -1; }
int FileWrite_Delete(const wchar_t*) { return -1; }
int ImageWin_DrawDibToRGB24(const void*, const void*, BASEIMAGE*) { return -1; }
int BaseImage_StartWic() { return 0; }
int BaseImage_StopWic() { return 0; }
int BaseImage_LoadWic(ImageStream*, BASEIMAGE*, int) { return -1; }

// The libraries' loaders are fuzzed with the libraries themselves, not here.
int BaseImage_LoadJpeg(ImageStream*, BASEIMAGE*, int) { return -1; }
int BaseImage_LoadPng(ImageStream*, BASEIMAGE*, int) { return -1; }
int BaseImage_LoadTiff(ImageStream*, BASEIMAGE*, int) { return -1; }

const ColorFormat* MemImgGetColorFormat(int, int, int) {
  static ColorFormat format = [] {
    ColorFormat f{};
    ColorFormat_SetXRGB8(&f);
    return f;
  }();
  return &format;
}

namespace {

MemoryStream* AsStream(FileStreamId word) { return reinterpret_cast<MemoryStream*>(word); }
int64_t Tell(FileStreamId word) { return AsStream(word)->position; }
int Seek(FileStreamId word, int64_t offset, int origin) {
  MemoryStream* s = AsStream(word);
  const int64_t base = origin == 1 ? s->position : origin == 2 ? s->size : 0;
  s->position = static_cast<uint32_t>(File_ClampPosition(base, offset, s->size));
  s->endFlag = 0;
  return 0;
}
size_t Read(void* buffer, size_t size, size_t count, FileStreamId word) {
  MemoryStream* s = AsStream(word);
  if (size == 0) return 0;
  const size_t whole = (s->size - s->position) / size;
  const size_t n = count < whole ? count : whole;
  std::memcpy(buffer, static_cast<const uint8_t*>(s->data) + s->position, n * size);
  s->position += static_cast<uint32_t>(n * size);
  if (n < count) s->endFlag = 1;
  return n;
}
int Eof(FileStreamId word) { return AsStream(word)->position >= AsStream(word)->size ? 1 : 0; }
int Idle(FileStreamId) { return 1; }
int Close(FileStreamId word) {
  std::free(AsStream(word));
  return 0;
}
constexpr StreamFunctionSet kMemorySet = {Tell, Seek, Read, Eof, Idle, Close};
constexpr StreamFunctionTable kNoFiles = {};

}  // namespace

const StreamFunctionSet* File_GetMemoryStreamFunctions() { return &kMemorySet; }
const StreamFunctionSet* File_GetFileStreamFunctions() { return &kMemorySet; }
const StreamFunctionTable* File_GetStreamFunctionTable() { return &kNoFiles; }
MemoryStream* File_CreateMemoryStream(const void* bytes, uint32_t size) {
  auto* s = static_cast<MemoryStream*>(std::calloc(1, sizeof(MemoryStream)));
  if (s) {
    s->data = bytes;
    s->size = size;
  }
  return s;
}
