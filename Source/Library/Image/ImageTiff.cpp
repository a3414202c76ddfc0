#include "Image/ImageTiff.h"

#include <tiffio.h>

#include <cstring>

#include "Core/Memory.h"

namespace {

struct TiffStreamIo {
  ImageStream* stream;
  int64_t end;
};

tmsize_t TiffIo_Read(thandle_t handle, void* buffer, tmsize_t count) {
  auto* io = static_cast<TiffStreamIo*>(handle);
  const int64_t remaining = io->end - ImageStream_Tell(io->stream);
  if (count > remaining) count = static_cast<tmsize_t>(remaining > 0 ? remaining : 0);
  if (count <= 0) return 0;
  return static_cast<tmsize_t>(
      io->stream->functions.Read(buffer, 1, static_cast<size_t>(count), io->stream->word));
}
tmsize_t TiffIo_Write(thandle_t, void*, tmsize_t count) { return count; }
toff_t TiffIo_Seek(thandle_t handle, toff_t offset, int origin) {
  auto* io = static_cast<TiffStreamIo*>(handle);
  io->stream->functions.Seek(io->stream->word, static_cast<int64_t>(offset), origin == 1 ? 1 : origin == 2 ? 2 : 0);
  return static_cast<toff_t>(ImageStream_Tell(io->stream));
}
int TiffIo_Close(thandle_t) { return 0; }
toff_t TiffIo_Size(thandle_t handle) { return static_cast<toff_t>(static_cast<TiffStreamIo*>(handle)->end); }
int TiffIo_Map(thandle_t, void**, toff_t*) { return 0; }
void TiffIo_Unmap(thandle_t, void*, toff_t) {}

int Decode(TIFF* tiff, BASEIMAGE* image, int headerOnly, uint32_t** stripOut) {
  uint32_t width = 0, height = 0, rowsPerStrip = 0;
  TIFFGetField(tiff, TIFFTAG_IMAGELENGTH, &height);
  TIFFGetField(tiff, TIFFTAG_IMAGEWIDTH, &width);
  TIFFGetField(tiff, TIFFTAG_ROWSPERSTRIP, &rowsPerStrip);
  // No tag means one strip; a value past the height is the height.
  if (rowsPerStrip == 0 || rowsPerStrip > height) rowsPerStrip = height;
  const int64_t bytes = Image_CheckedSize(width, height, 4);
  if (bytes < 0) return -1;
  image->Width = static_cast<int32_t>(width);
  image->Height = static_cast<int32_t>(height);
  image->Pitch = static_cast<int32_t>(width) * 4;
  ColorFormat_SetARGB8(&image->Format);
  if (headerOnly) return 0;
  auto* strip = static_cast<uint32_t*>(Image_Alloc(Image_CheckedSize(width, rowsPerStrip, 4)));
  *stripOut = strip;
  auto* pixels = Image_AllocBytes(bytes);
  if (!strip || !pixels) {
    Memory_Free(pixels);
    return -1;
  }
  for (uint32_t r = 0; r < height; r += rowsPerStrip) {
    if (!TIFFReadRGBAStrip(tiff, r, strip)) {
      Memory_Free(pixels);
      return -1;
    }
    const uint32_t n = rowsPerStrip < height - r ? rowsPerStrip : height - r;
    for (uint32_t i = 0; i < n; ++i) {
      const uint32_t* in = strip + static_cast<size_t>(i) * width;
      uint8_t* out = pixels + static_cast<size_t>(r + n - 1 - i) * width * 4;
      for (uint32_t x = 0; x < width; ++x, out += 4) {
        const uint32_t v = in[x];
        out[0] = static_cast<uint8_t>(TIFFGetB(v));
        out[1] = static_cast<uint8_t>(TIFFGetG(v));
        out[2] = static_cast<uint8_t>(TIFFGetR(v));
        out[3] = static_cast<uint8_t>(TIFFGetA(v));
      }
    }
  }
  image->Pixels = pixels;
  return 0;
}

}  // namespace

int BaseImage_LoadTiff(ImageStream* stream, BASEIMAGE* image, int headerOnly) {
  const int64_t start = ImageStream_Tell(stream);
  TiffStreamIo io{stream, ImageStream_Size(stream)};
  ImageStream_Seek(stream, start);
  uint8_t order[2];
  if (ImageStream_Read(stream, order, 2) != 2 || order[0] != order[1] || (order[0] != 'I' && order[0] != 'M'))
    return -1;
  ImageStream_Seek(stream, start);
  TIFF* tiff = TIFFClientOpen("Read", "r", &io, TiffIo_Read, TiffIo_Write, TiffIo_Seek, TiffIo_Close, TiffIo_Size,
                              TiffIo_Map, TiffIo_Unmap);
  if (!tiff) return -1;
  uint32_t* strip = nullptr;
  const int result = Decode(tiff, image, headerOnly, &strip);
  Memory_Free(strip);
  TIFFClose(tiff);
  if (result != 0) image->Pixels = nullptr;
  return result;
}
