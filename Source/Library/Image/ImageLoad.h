#pragma once
// Image files to BASEIMAGEs: a file (or a file image in memory) is read whole
// and offered to a fixed chain of format loaders; the first that takes it
// decodes it. Also the separate alpha image and its file name.
#include <cstddef>
#include <cstdint>
#include <memory>

#include "Files/File.h"
#include "Image/BaseImage.h"

// The stream a loader reads: a function set bound to its stream word.
struct ImageStream {
  StreamFunctionSet functions;
  FileStreamId word;
};

// 0 when the loader took the image (the pixel block, from the library
// allocator, then belongs to the image), non-zero when the data is not its
// format or cannot be decoded; a refusing loader frees what it allocated.
// With headerOnly set it fills format and size and allocates no pixels.
using ImageLoaderFunc = int (*)(ImageStream* stream, BASEIMAGE* image, int headerOnly);

struct ImageLoadParam {
  int headerOnly;
  StreamFunctionTable fileTable;    // opens image files
  StreamFunctionSet fileFunctions;  // forwards to fileTable
  StreamFunctionSet memoryFunctions;  // every decode runs on it
  int premultipliedAlpha;  // kept with a graph for reloading; never acted on
};

int BaseImage_InitLoadParam(ImageLoadParam* param, int headerOnly);
// 0 when some loader decoded the image, -1 when none did.
int BaseImage_DecodeStream(const ImageLoadParam* param, ImageStream* stream, BASEIMAGE* image);
// From the file at `path` or, with fromMemory set, from the file image in
// memory (which stays the caller's). mirror 1 mirrors left to right. With
// toBitmap set the result is a top-down 8- or 24-bit bitmap instead: its
// info block (header and 256 colour entries) and bits, both the caller's to
// free with Memory_Free, and `image` is not written.
int BaseImage_LoadFromFileOrMemory(const ImageLoadParam* param, const wchar_t* path, const void* memory,
                                   size_t memorySize, int fromMemory, int toBitmap, int mirror,
                                   int premultiplyOption, BASEIMAGE* image, void** bitmapInfo, void** bitmapBits);
int BaseImage_LoadWithDefaultParam(const wchar_t* path, const void* memory, size_t memorySize, int fromMemory,
                                   int toBitmap, int mirror, int premultiplyOption, BASEIMAGE* image,
                                   void** bitmapInfo, void** bitmapBits);
// -1 the image failed; 0 image and alpha image loaded; 1 the image loaded and
// no alpha image (none asked for by a null alphaImage or alphaSource other
// than 0 (file beside the image) or 1 (memory), or it failed).
int BaseImage_LoadWithAlpha(const ImageLoadParam* param, const wchar_t* path, const void* memory,
                            size_t memorySize, int fromMemory, const void* alphaMemory, size_t alphaMemorySize,
                            int alphaSource, BASEIMAGE* image, BASEIMAGE* alphaImage, int mirror,
                            int premultiplyOption);
// "_a" before the extension of the file name: "chara.png" -> "chara_a.png".
// A dot in a folder name is not an extension. -1 when it does not fit.
int BaseImage_MakeAlphaFileName(const wchar_t* path, wchar_t* buffer, size_t bufferBytes);

// What the loaders share.
size_t ImageStream_Read(ImageStream* stream, void* buffer, size_t bytes);
int ImageStream_Seek(ImageStream* stream, int64_t position);
int64_t ImageStream_Tell(ImageStream* stream);
// The stream's size; the position is left at 0.
int64_t ImageStream_Size(ImageStream* stream);
// The memory image behind the stream when it is a memory stream, else null.
const MemoryStream* ImageStream_Memory(const ImageStream* stream);
// width x height pixels of bytesPerPixel bytes (rows of pitch bytes when
// given, else unpadded): the block size, or -1 for sizes <= 0 or a block
// over 2^31 - 1 bytes.
int64_t Image_CheckedSize(int64_t width, int64_t height, int64_t bytesPerPixel, int64_t pitch = 0);
void* Image_Alloc(int64_t bytes);
void Image_Free(void* block);
struct ImageBlockFree {
  void operator()(uint8_t* block) const { Image_Free(block); }
};
// A block from Image_Alloc, freed unless released.
using ImageBlock = std::unique_ptr<uint8_t, ImageBlockFree>;
inline uint8_t* Image_AllocBytes(int64_t bytes) { return static_cast<uint8_t*>(Image_Alloc(bytes)); }
inline uint32_t Image_Le16(const uint8_t* p) { return p[0] | static_cast<uint32_t>(p[1]) << 8; }
inline uint32_t Image_Le32(const uint8_t* p) { return Image_Le16(p) | Image_Le16(p + 2) << 16; }
