/*
 * Reads PNG streams into gray, palette, 24-bit or 32-bit images and writes images as 8-bit RGB or
 * RGBA files. Loading checks the signature, walks the chunk lengths, lets libpng reduce samples to
 * bytes in blue-green-red order, then widens gray with alpha or a transparent colour to ARGB.
 * Writing collects the pixels into one block first and passes it on row by row. Each direction
 * keeps its libpng objects and buffers in one record that the public function frees after success
 * and failure alike.
 */
#include "Image/ImageLibPng.h"

#include <png.h>

#include <cstring>

#include "Core/Memory.h"
#include "Image/ImageWrite.h"

// libpng leaves through longjmp: between png_create_* and the end of each
// decode or write only plain data lives on the stack, and everything to free
// sits in a record that the recovery path reads.

namespace {

// `end` is the stream size as an absolute position, the limit for PngIo_Read.
struct PngReadIo {
  ImageStream* stream;
  int64_t end;
};

// libpng expects the exact length or an error. png_error does not return; it jumps back into
// DecodePng.
void PngIo_Read(png_structp png, png_bytep data, size_t length) {
  auto* io = static_cast<PngReadIo*>(png_get_io_ptr(png));
  const int64_t position = ImageStream_Tell(io->stream);
  if (io->end - position < static_cast<int64_t>(length) || ImageStream_Read(io->stream, data, length) != length)
    png_error(png, "Read Error");
}

// `rows` points into `pixels`, while `converted` holds the widened copy. A buffer given to the
// image is nulled here first, so what is left is what must be freed.
struct PngDecode {
  png_structp png;
  png_infop info;
  png_bytep* rows;
  uint8_t* pixels;
  uint8_t* converted;
};

void FreeDecode(PngDecode* d) {
  png_destroy_read_struct(&d->png, d->info ? &d->info : nullptr, nullptr);
  Memory_Free(d->rows);
  Memory_Free(d->pixels);
  Memory_Free(d->converted);
}

// Widens a gray, gray+alpha or keyed row set into the ARGB8 layout.
void ConvertToArgb8(const uint8_t* in, int inPitch, uint8_t* out, int width, int height, int channels, int keyed,
                    const uint32_t key[3], int grayDepth) {
  // Largest sample value at this depth, used to stretch packed gray to 0..255: a 4-bit sample 9
  // becomes 9 * 255 / 15 = 153.
  const uint32_t maximum = (1u << grayDepth) - 1;
  for (int y = 0; y < height; ++y, in += inPitch) {
    const uint8_t* p = in;
    for (int x = 0; x < width; ++x, p += channels, out += 4) {
      if (channels <= 2) {
        const uint32_t sample = p[0];
        const uint8_t level = static_cast<uint8_t>(grayDepth < 8 ? sample * 255 / maximum : sample);
        out[0] = out[1] = out[2] = level;
        // The key is compared with the unscaled sample, because the file states it in the same
        // units.
        out[3] = channels == 2 ? p[1] : (keyed && sample == key[0] ? 0 : 255);
      } else {
        // B, G, R as libpng delivered them.
        out[0] = p[0];
        out[1] = p[1];
        out[2] = p[2];
        // The key is stored red, green, blue and the pixel blue, green, red, hence the crossed
        // indexes.
        out[3] = keyed && p[2] == key[0] && p[1] == key[1] && p[0] == key[2] ? 0 : 255;
      }
    }
  }
}

uint32_t ReadU32Be(const uint8_t* p) {
  return static_cast<uint32_t>(p[0]) << 24 | static_cast<uint32_t>(p[1]) << 16 | p[2] << 8 | p[3];
}

// Some builds of libpng (Debian's 1.6.39) allocate and clear the length an
// ancillary chunk states before they read it, up to 2 GB. Every chunk before
// the end (before the first image data for the header alone) is read whole,
// so one that claims more than the file holds fails the read anyway: it is
// refused before that, whichever libpng is linked.
bool ChunksFitTheFile(ImageStream* stream, int64_t start, int64_t end, int headerOnly) {
  // The first chunk follows the 8-byte signature. Each pass needs 8 bytes for length and type.
  for (int64_t at = start + 8; end - at >= 8;) {
    uint8_t head[8];
    ImageStream_Seek(stream, at);
    // True only means no objection; libpng meets the same short data and reports it.
    if (ImageStream_Read(stream, head, 8) != 8) return true;
    const bool imageData = std::memcmp(head + 4, "IDAT", 4) == 0;
    if ((imageData && headerOnly) || std::memcmp(head + 4, "IEND", 4) == 0) return true;
    // 12 covers length, type and checksum: the header chunk at 8 with 13 data bytes puts the next
    // chunk at 33. 64-bit positions keep a huge stated length from wrapping.
    const int64_t next = at + 12 + ReadU32Be(head);
    // Image data may claim more than is there; the position then lies past the end and the loop
    // stops with true.
    if (next > end && !imageData) return false;
    at = next;
  }
  return true;
}

// Returns 0 or -1 and leaves all cleanup to FreeDecode, so an early return needs no release of its
// own.
int DecodePng(PngDecode* d, ImageStream* stream, BASEIMAGE* image, int headerOnly) {
  // libpng keeps the address of this local, which works because all reading happens before the
  // function returns.
  PngReadIo io{stream, 0};
  d->png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  if (!d->png) return -1;
  d->info = png_create_info_struct(d->png);
  if (!d->info) return -1;
  // Errors before this point show up as null results; from here on they arrive as a jump and end
  // as -1.
  if (setjmp(png_jmpbuf(d->png))) return -1;

  const int64_t start = ImageStream_Tell(stream);
  io.end = ImageStream_Size(stream);
  ImageStream_Seek(stream, start);
  png_set_read_fn(d->png, &io, PngIo_Read);
  if (!ChunksFitTheFile(stream, start, io.end, headerOnly)) return -1;
  // The chunk walk moved the stream, and libpng wants to read the signature itself.
  ImageStream_Seek(stream, start);
  png_read_info(d->png, d->info);
  png_uint_32 width = 0, height = 0;
  int depth = 0, colorType = 0, interlace = 0;
  // These values describe the file as stored. The row size and channel count fetched below
  // describe it after the conversions.
  png_get_IHDR(d->png, d->info, &width, &height, &depth, &colorType, &interlace, nullptr, nullptr);
  // Reduces 16-bit samples to their high byte, and puts each 1, 2 or 4-bit sample in a byte of its
  // own without scaling it.
  png_set_strip_16(d->png);
  png_set_packing(d->png);
  png_set_bgr(d->png);
  if (interlace != PNG_INTERLACE_NONE) png_set_interlace_handling(d->png);
  // Must follow the settings above, or row size and channel count would still be those of the
  // stored layout.
  png_read_update_info(d->png, d->info);
  const size_t rowBytes = png_get_rowbytes(d->png, d->info);
  const int channels = png_get_channels(d->png, d->info);

  png_bytep transparency = nullptr;
  int transparencyCount = 0;
  png_color_16p keyColor = nullptr;
  const bool hasTransparency = png_get_valid(d->png, d->info, PNG_INFO_tRNS) != 0;
  if (hasTransparency) png_get_tRNS(d->png, d->info, &transparency, &transparencyCount, &keyColor);
  // For palette files the transparency chunk is a table of alphas; for gray and RGB it names one
  // colour that is fully transparent.
  const int keyed = hasTransparency && keyColor && (colorType == PNG_COLOR_TYPE_GRAY || colorType == PNG_COLOR_TYPE_RGB);
  // 16-bit keys compare on their high byte, as the reduced samples do.
  uint32_t key[3] = {};
  if (keyed) {
    // A 16-bit key 0x1234 becomes 0x12, matching the stripped sample.
    const auto narrow = [depth](png_uint_16 v) { return depth == 16 ? static_cast<uint32_t>(v >> 8) : v & 0xFFu; };
    if (colorType == PNG_COLOR_TYPE_GRAY) key[0] = narrow(keyColor->gray);
    else key[0] = narrow(keyColor->red), key[1] = narrow(keyColor->green), key[2] = narrow(keyColor->blue);
  }
  const bool widen = colorType == PNG_COLOR_TYPE_GRAY_ALPHA || keyed;
  const int outBytes = widen ? 4 : channels;
  // Both layouts are checked before anything is allocated. The casts to int further down rely on
  // this.
  const int64_t pixelBytes = Image_CheckedSize(width, height, channels, static_cast<int64_t>(rowBytes));
  const int64_t outPixelBytes = Image_CheckedSize(width, height, outBytes);
  if (pixelBytes < 0 || outPixelBytes < 0) return -1;

  image->Width = static_cast<int32_t>(width);
  image->Height = static_cast<int32_t>(height);
  image->Pitch = widen ? static_cast<int32_t>(width) * 4 : static_cast<int32_t>(rowBytes);
  if (colorType == PNG_COLOR_TYPE_PALETTE) {
    ColorFormat_SetPal8Header(&image->Format);
    png_colorp palette = nullptr;
    int count = 0;
    png_get_PLTE(d->png, d->info, &palette, &count);
    if (count > 256) count = 256;
    for (int i = 0; i < count; ++i) {
      // The table may be shorter than the palette: with 3 alphas for 16 colours, entries 3 to 15
      // are opaque. Without a table alpha stays 0.
      const uint8_t alpha = hasTransparency ? (i < transparencyCount ? transparency[i] : 255) : 0;
      image->Format.Palette[i] = {palette[i].blue, palette[i].green, palette[i].red, alpha};
    }
    image->Format.MaxPaletteIndex = count - 1;
    // Describes the top byte of a palette entry as alpha only when the file supplied alphas.
    if (hasTransparency) {
      ColorFormat& f = image->Format;
      f.AlphaMask = 0xFF000000;
      f.AlphaLoc = 24;
      f.AlphaWidth = 8;
      f.NoneMask = 0;
      f.NoneLoc = f.NoneWidth = 0;
    }
  } else if (colorType == PNG_COLOR_TYPE_GRAY && !keyed) {
    ColorFormat_SetGray8(&image->Format);
  } else if (colorType == PNG_COLOR_TYPE_RGB && !keyed) {
    ColorFormat_SetRGB24(&image->Format);
  } else {
    // Left over are RGBA, which already has four channels, and the widened cases.
    ColorFormat_SetARGB8(&image->Format);
  }
  if (headerOnly) return 0;

  d->rows = static_cast<png_bytep*>(Image_Alloc(static_cast<int64_t>(height) * sizeof(png_bytep)));
  d->pixels = Image_AllocBytes(pixelBytes);
  if (!d->rows || !d->pixels) return -1;
  for (png_uint_32 y = 0; y < height; ++y) d->rows[y] = d->pixels + y * rowBytes;
  png_read_image(d->png, d->rows);
  // Reads on to the end chunk, so damage behind the image data also fails the load.
  png_read_end(d->png, nullptr);
  if (widen) {
    d->converted = Image_AllocBytes(outPixelBytes);
    if (!d->converted) return -1;
    // The depth passed is capped at 8, as 16-bit samples have been reduced by now.
    ConvertToArgb8(d->pixels, static_cast<int>(rowBytes), d->converted, static_cast<int>(width),
                   static_cast<int>(height), channels, keyed, key, depth < 8 ? depth : 8);
    image->Pixels = d->converted;
    // Nulling the pointer leaves FreeDecode only the row table and the narrow pixels to release.
    d->converted = nullptr;
  } else {
    if (colorType == PNG_COLOR_TYPE_GRAY && depth < 8) {
      // Unpacked gray samples become levels: 1 bit 0/255, 2 bits v * 85, 4 bits v * 17.
      const int factor = 255 / ((1 << depth) - 1);
      for (int64_t i = 0; i < pixelBytes; ++i) d->pixels[i] = static_cast<uint8_t>(d->pixels[i] * factor);
    }
    image->Pixels = d->pixels;
    d->pixels = nullptr;
  }
  return 0;
}

void PngIo_Write(png_structp png, png_bytep data, size_t length) {
  ImageWrite_Bytes(static_cast<ImageWriteFile*>(png_get_io_ptr(png)), data, length);
}
// Given explicitly because libpng would replace a null flush function with one that treats the io
// pointer as a C FILE.
void PngIo_Flush(png_structp) {}

struct PngEncode {
  png_structp png;
  png_infop info;
  uint8_t* pixels;
  png_bytep* rows;
};

// Returns 0 or -1; the record is released by SaveBaseImageToPng.
int EncodePng(PngEncode* e, ImageWriteFile* file, BASEIMAGE* image, int compressionLevel) {
  const int width = image->Width, height = image->Height;
  // Decided by the format, not by the pixels: an entirely opaque image with an alpha field still
  // gives RGBA.
  const bool alpha = image->Format.AlphaWidth != 0;
  const int channels = alpha ? 4 : 3;
  const int64_t bytes = Image_CheckedSize(width, height, channels);
  if (bytes < 0) return -1;
  e->png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  if (!e->png) return -1;
  e->info = png_create_info_struct(e->png);
  if (!e->info) return -1;
  if (setjmp(png_jmpbuf(e->png))) return -1;
  e->pixels = Image_AllocBytes(bytes);
  e->rows = static_cast<png_bytep*>(Image_Alloc(static_cast<int64_t>(height) * sizeof(png_bytep)));
  if (!e->pixels || !e->rows) return -1;
  for (int y = 0; y < height; ++y) {
    png_bytep row = e->rows[y] = e->pixels + static_cast<size_t>(y) * width * channels;
    for (int x = 0; x < width; ++x, row += channels) {
      int r = 0, g = 0, b = 0, a = 255;
      BaseImage_GetPixelRGBA(image, x, y, &r, &g, &b, &a);
      row[0] = static_cast<uint8_t>(r);
      row[1] = static_cast<uint8_t>(g);
      row[2] = static_cast<uint8_t>(b);
      if (alpha) row[3] = static_cast<uint8_t>(a);
    }
  }
  png_set_write_fn(e->png, file, PngIo_Write, PngIo_Flush);
  // Allows all filters, so libpng chooses one for each row.
  png_set_filter(e->png, 0, PNG_ALL_FILTERS);
  png_set_compression_level(e->png, compressionLevel);
  png_set_IHDR(e->png, e->info, static_cast<png_uint_32>(width), static_cast<png_uint_32>(height), 8,
               alpha ? PNG_COLOR_TYPE_RGBA : PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
               PNG_FILTER_TYPE_DEFAULT);
  png_write_info(e->png, e->info);
  png_write_image(e->png, e->rows);
  png_write_end(e->png, nullptr);
  return 0;
}

}  // namespace

int BaseImage_LoadPng(ImageStream* stream, BASEIMAGE* image, int headerOnly) {
  uint8_t signature[8];
  if (ImageStream_Read(stream, signature, 8) != 8 || png_sig_cmp(signature, 0, 8) != 0) return -1;
  ImageStream_Seek(stream, 0);
  // Starts with null pointers, since DecodePng can return before it has set them.
  PngDecode decode{};
  const int result = DecodePng(&decode, stream, image, headerOnly);
  FreeDecode(&decode);
  if (result != 0) image->Pixels = nullptr;
  return result;
}

int SaveBaseImageToPng(const wchar_t* path, BASEIMAGE* image, int compressionLevel) {
  if (!path || !image || !image->Pixels) return -1;
  ImageWriteFile file;
  if (!ImageWrite_Open(&file, path)) return -1;
  // Nulls again let the cleanup below run after a failure at any stage of EncodePng.
  PngEncode encode{};
  const int result = EncodePng(&encode, &file, image, compressionLevel);
  png_destroy_write_struct(&encode.png, encode.info ? &encode.info : nullptr);
  Memory_Free(encode.rows);
  Memory_Free(encode.pixels);
  return ImageWrite_Finish(&file, result != 0);
}
