/*
 * Turns a file or memory block into a decoded image, optionally mirrored or converted to a bitmap,
 * and can load a separate alpha image with it. A file is first read whole, so both kinds of input
 * reach the decoders as a memory stream. BaseImage_DecodeStream then offers that stream to one
 * loader after another until one accepts it. The stream wrappers and size checks at the top are
 * shared with the format loaders.
 */
#include "Image/ImageLoad.h"

#include <cstring>
#include <cwchar>

#include "Core/Memory.h"
#include "Image/BaseImageMirror.h"
#include "Image/BaseImageBlocks.h"
#include "Image/BaseImageDib.h"
#include "Image/ImageBmp.h"
#include "Image/ImageDds.h"
#include "Image/ImageJpeg.h"
#include "Image/ImageLibPng.h"
#include "Image/ImagePng.h"
#include "Image/ImageRaw.h"
#include "Image/ImageTga.h"
#include "Image/ImageTiff.h"
#include "Windows/ImageWic.h"

namespace {

// The chain, in the order every load tries it.
constexpr ImageLoaderFunc kLoaders[] = {
    BaseImage_LoadBmp, BaseImage_LoadJpeg, BaseImage_LoadPngInMemory, BaseImage_LoadPng,
    BaseImage_LoadTga, BaseImage_LoadDds, BaseImage_LoadTiff, BaseImage_LoadRawBGRA, BaseImage_LoadRawDBIM,
};

// Counted in bytes, not characters: with a 2-byte wchar_t it holds 1536, terminator included.
constexpr size_t kAlphaNameBytes = 3072;

}  // namespace

// Asks for one element of `bytes` size, so the answer is all or nothing: a partial read counts as
// 0. Callers that can use less must clamp the request first.
size_t ImageStream_Read(ImageStream* stream, void* buffer, size_t bytes) {
  if (bytes == 0) return 0;
  return stream->functions.Read(buffer, bytes, 1, stream->word) == 1 ? bytes : 0;
}

int ImageStream_Seek(ImageStream* stream, int64_t position) { return stream->functions.Seek(stream->word, position, 0); }
int64_t ImageStream_Tell(ImageStream* stream) { return stream->functions.Tell(stream->word); }

// Leaves the stream at position 0, not where it was; a caller in mid-stream has to save and
// restore its place.
int64_t ImageStream_Size(ImageStream* stream) {
  stream->functions.Seek(stream->word, 0, 2);
  const int64_t size = stream->functions.Tell(stream->word);
  stream->functions.Seek(stream->word, 0, 0);
  return size;
}

// A stream carries no type tag, so it is recognised by its Read function; another reader gives
// null.
const MemoryStream* ImageStream_Memory(const ImageStream* stream) {
  if (stream->functions.Read != File_GetMemoryStreamFunctions()->Read) return nullptr;
  return reinterpret_cast<const MemoryStream*>(stream->word);
}

// Byte size of an image, or -1 when a dimension is not positive, the pitch is shorter than a row,
// or the total exceeds 0x7FFFFFFF. Pitch 0 means packed rows: 100 x 50 at 3 bytes gives 15000,
// with pitch 304 it gives 15200, and pitch 299 is refused.
int64_t Image_CheckedSize(int64_t width, int64_t height, int64_t bytesPerPixel, int64_t pitch) {
  if (width <= 0 || height <= 0 || bytesPerPixel <= 0 || width > 0x7FFFFFFF || height > 0x7FFFFFFF) return -1;
  const int64_t rowBytes = width * bytesPerPixel;
  if (rowBytes > 0x7FFFFFFF || pitch < 0 || (pitch && pitch < rowBytes)) return -1;
  const int64_t bytes = (pitch ? pitch : rowBytes) * height;
  return bytes > 0x7FFFFFFF ? -1 : bytes;
}

// Uses the same upper limit as Image_CheckedSize, and its -1 yields null here as well.
void* Image_Alloc(int64_t bytes) {
  if (bytes <= 0 || bytes > 0x7FFFFFFF) return nullptr;
  return Memory_Alloc(static_cast<size_t>(bytes), __FILE__, __LINE__);
}

void Image_Free(void* block) { Memory_Free(block); }

// The function tables are copied by value, so changing them in one parameter block leaves others
// alone.
int BaseImage_InitLoadParam(ImageLoadParam* param, int headerOnly) {
  param->headerOnly = headerOnly;
  param->fileTable = *File_GetStreamFunctionTable();
  param->fileFunctions = *File_GetFileStreamFunctions();
  param->memoryFunctions = *File_GetMemoryStreamFunctions();
  param->premultipliedAlpha = 0;
  return 0;
}

int BaseImage_DecodeStream(const ImageLoadParam* param, ImageStream* stream, BASEIMAGE* image) {
  const auto tried = [&](ImageLoaderFunc loader) {
    // Each attempt starts at position 0 with a cleared image, so nothing a failed loader read or
    // filled in carries over to the next.
    stream->functions.Seek(stream->word, 0, 0);
    std::memset(image, 0, sizeof *image);
    return loader(stream, image, param->headerOnly) == 0;
  };
  // The platform decoder gets one attempt, either before or after the built-in chain. The setting
  // is read once so that both tests agree.
  const bool platformLast = BaseImage_IsPlatformDecoderLast();
  if (!platformLast && tried(BaseImage_LoadWic)) return 0;
  // The first loader to return 0 wins, so the table order decides for data that more than one
  // would accept.
  for (ImageLoaderFunc loader : kLoaders)
    if (tried(loader)) return 0;
  if (platformLast && tried(BaseImage_LoadWic)) return 0;
  std::memset(image, 0, sizeof *image);
  return -1;
}

namespace {

// 40 bytes of header, 256 palette entries of 4 bytes, and 4 bytes more: 1068 in all.
constexpr size_t kBitmapInfoBytes = 40 + 256 * 4 + 4;

// The decoded image as a bitmap: its info block and bits, which the caller
// frees; the image's pixels are handed over or freed.
int HandOverAsBitmap(BASEIMAGE* decoded, void** bitmapInfo, void** bitmapBits) {
  void* info = nullptr;
  void* bits = nullptr;
  // The chain stops at the first failure, so `info` is still null if the conversion to plain
  // pixels failed.
  const int converted = BaseImage_ConvertToPlainFormat(decoded, 1) == 0 &&
                                (info = Memory_AllocZero(kBitmapInfoBytes, __FILE__, __LINE__)) != nullptr
                            ? BaseImage_ToDIB(decoded, info, &bits)
                            : -1;
  // 0 means the pixels themselves became the bits, so they must not be released. A positive result
  // is also a success, but the image is no longer needed.
  if (converted != 0) BaseImage_Release(decoded);
  if (converted < 0) {
    Memory_Free(info);
    return -1;
  }
  *bitmapInfo = info;
  *bitmapBits = bits;
  return 0;
}

}  // namespace

// Returns 0 or -1, and `image` is written only when a decoded image is returned through it. A
// header-only load returns the image even if a bitmap was asked for, and leaves the bitmap
// pointers untouched.
int BaseImage_LoadFromFileOrMemory(const ImageLoadParam* param, const wchar_t* path, const void* memory,
                                   size_t memorySize, int fromMemory, int toBitmap, int mirror,
                                   int premultiplyOption, BASEIMAGE* image, void** bitmapInfo, void** bitmapBits) {
  if (toBitmap && (!bitmapInfo || !bitmapBits)) return -1;
  void* fileBytes = nullptr;
  const void* bytes = memory;
  size_t size = memorySize;
  if (!fromMemory) {
    if (!path) return -1;
    const FileStreamId file = param->fileTable.Open(path, 0, 1, 0);
    if (!file) return -1;
    param->fileTable.Seek(file, 0, 2);
    const int64_t fileSize = param->fileTable.Tell(file);
    param->fileTable.Seek(file, 0, 0);
    // The loaders see exactly the bytes read: a short read shrinks the image.
    if (fileSize > 0 && fileSize <= 0x7FFFFFFF) fileBytes = Image_Alloc(fileSize);
    // With element size 1 the result is a byte count, which is what lets a short read be measured.
    size = fileBytes ? param->fileTable.Read(fileBytes, 1, static_cast<size_t>(fileSize), file) : 0;
    param->fileTable.Close(file);
    if (!fileBytes) return -1;
    bytes = fileBytes;
  } else if (!memory) {
    return -1;
  }
  // The memory stream takes a 32-bit length, so a larger block is cut to its first 0xFFFFFFFF
  // bytes rather than wrapped to a small size.
  if (size > 0xFFFFFFFFu) size = 0xFFFFFFFFu;
  MemoryStream* memoryStream = File_CreateMemoryStream(bytes, static_cast<uint32_t>(size));
  if (!memoryStream) {
    Memory_Free(fileBytes);
    return -1;
  }
  ImageStream stream{param->memoryFunctions, reinterpret_cast<FileStreamId>(memoryStream)};
  BASEIMAGE decoded;
  const int result = BaseImage_DecodeStream(param, &stream, &decoded);
  // The stream is closed before the file bytes it was created over are freed.
  stream.functions.Close(stream.word);
  if (fileBytes) Memory_Free(fileBytes);
  if (result != 0) return -1;
  // Only the value 1 mirrors, and a header-only load has no pixels to turn.
  if (!param->headerOnly && mirror == 1) {
    // Blocks are mirrored as plain pixels.
    if (BaseImage_ConvertToPlainFormat(&decoded, 1) != 0) {
      BaseImage_Release(&decoded);
      return -1;
    }
    BaseImage_MirrorH(&decoded);
  }
  if (!param->headerOnly && toBitmap) return HandOverAsBitmap(&decoded, bitmapInfo, bitmapBits);
  *image = decoded;
  return 0;
}

int BaseImage_LoadWithDefaultParam(const wchar_t* path, const void* memory, size_t memorySize, int fromMemory,
                                   int toBitmap, int mirror, int premultiplyOption, BASEIMAGE* image,
                                   void** bitmapInfo, void** bitmapBits) {
  ImageLoadParam param;
  BaseImage_InitLoadParam(&param, 0);
  return BaseImage_LoadFromFileOrMemory(&param, path, memory, memorySize, fromMemory, toBitmap, mirror,
                                        premultiplyOption, image, bitmapInfo, bitmapBits);
}

// Returns 0 with both images, 1 with the colour image alone, and -1 when the colour image failed.
// A missing alpha image is therefore not an error. Source 0 looks for a file named after `path`, 1
// reads the given memory, and other values load no alpha.
int BaseImage_LoadWithAlpha(const ImageLoadParam* param, const wchar_t* path, const void* memory,
                            size_t memorySize, int fromMemory, const void* alphaMemory, size_t alphaMemorySize,
                            int alphaSource, BASEIMAGE* image, BASEIMAGE* alphaImage, int mirror,
                            int premultiplyOption) {
  if (BaseImage_LoadFromFileOrMemory(param, path, memory, memorySize, fromMemory, 0, mirror, premultiplyOption,
                                     image, nullptr, nullptr) != 0)
    return -1;
  if (!alphaImage) return 1;
  int result = -1;
  if (alphaSource == 0) {
    wchar_t alphaPath[kAlphaNameBytes / sizeof(wchar_t)];
    if (path && BaseImage_MakeAlphaFileName(path, alphaPath, sizeof alphaPath) == 0)
      result = BaseImage_LoadFromFileOrMemory(param, alphaPath, nullptr, 0, 0, 0, mirror, 0, alphaImage, nullptr,
                                              nullptr);
  } else if (alphaSource == 1) {
    result = BaseImage_LoadFromFileOrMemory(param, nullptr, alphaMemory, alphaMemorySize, 1, 0, mirror, 0, alphaImage,
                                            nullptr, nullptr);
  }
  // Cleared so that the caller finds an empty image instead of leftovers when 1 is returned.
  if (result != 0) std::memset(alphaImage, 0, sizeof *alphaImage);
  return result == 0 ? 0 : 1;
}

// Inserts "_a" before the extension: "tex.png" becomes "tex_a.png", and "tex" becomes "tex_a".
// Returns -1 with the buffer untouched if the result does not fit.
int BaseImage_MakeAlphaFileName(const wchar_t* path, wchar_t* buffer, size_t bufferBytes) {
  const size_t length = std::wcslen(path);
  size_t nameStart = 0;
  // Finds where the file name starts, so the dot in "dir.x/tex" is not taken for an extension.
  for (size_t i = 0; i < length; ++i)
    if (path[i] == L'/' || path[i] == L'\\') nameStart = i + 1;
  size_t dot = length;
  // The last dot wins: "a.b.png" becomes "a.b_a.png".
  for (size_t i = nameStart; i < length; ++i)
    if (path[i] == L'.') dot = i;
  const size_t units = length + 3;  // "_a" and the terminator
  if (units > bufferBytes / sizeof(wchar_t)) return -1;
  std::wmemcpy(buffer, path, dot);
  buffer[dot] = L'_';
  buffer[dot + 1] = L'a';
  // The extra 1 copies the terminator along with the extension; without a dot the terminator is
  // all that is copied.
  std::wmemcpy(buffer + dot + 2, path + dot, length - dot + 1);
  return 0;
}
