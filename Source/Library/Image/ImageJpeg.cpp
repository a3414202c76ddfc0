/*
 * Decodes JPEG data from a stream into 8-bit gray or 24-bit blue-green-red pixels, and encodes an
 * image as a JPEG file. Both directions fill a zeroed heap record, run an inner function that sets
 * the error jump target, and clean up in the outer function whatever the outcome. Small source and
 * destination managers connect libjpeg to the stream and to the output file through 4096-byte
 * buffers. Pixel memory belongs to the record until a decode succeeds and passes it to the image.
 */
#include "Image/ImageJpeg.h"

#include <csetjmp>
#include <cstdio>
#include <cstring>

#include <jerror.h>
#include <jpeglib.h>

#include "Core/Memory.h"
#include "Image/ImageWrite.h"

// libjpeg leaves through longjmp: between the creation and the destruction of
// its objects only plain data lives on the stack.

namespace {

// Size of the input buffer and of the output buffer; JpegDest_Term subtracts the free space from
// it, so both uses must stay in step.
constexpr size_t kBufferBytes = 4096;

// The manager has to stay the first member: libjpeg knows only its address, and Jpeg_ErrorExit
// casts that address back to reach the jump buffer.
struct JpegError {
  jpeg_error_mgr manager;
  jmp_buf jump;
};

// libjpeg requires that error_exit does not return. The jump lands in the setjmp of Decode or
// Encode, which then returns -1.
void Jpeg_ErrorExit(j_common_ptr info) {
  (*info->err->output_message)(info);
  longjmp(reinterpret_cast<JpegError*>(info->err)->jump, 1);
}

// Also cast from its first member. `end` is an absolute stream position, so the bytes left are
// `end` minus the current position.
struct JpegStreamSource {
  jpeg_source_mgr manager;
  JOCTET* buffer;
  boolean startOfFile;
  ImageStream* stream;
  int64_t end;
};

void JpegSource_Init(j_decompress_ptr info) {
  reinterpret_cast<JpegStreamSource*>(info->src)->startOfFile = TRUE;
}

// Hands libjpeg the next block, clamped to what is left because ImageStream_Read delivers the full
// request or nothing. A stream of 10000 bytes arrives as 4096, 4096 and 1808.
boolean JpegSource_Fill(j_decompress_ptr info) {
  auto* source = reinterpret_cast<JpegStreamSource*>(info->src);
  const int64_t remaining = source->end - ImageStream_Tell(source->stream);
  const size_t want = remaining >= static_cast<int64_t>(kBufferBytes) ? kBufferBytes
                      : remaining > 0                                  ? static_cast<size_t>(remaining)
                                                                       : 0;
  size_t got = ImageStream_Read(source->stream, source->buffer, want);
  // An empty stream is an error and jumps out. Running dry later is only a warning: a made-up
  // end-of-image marker lets libjpeg finish a truncated picture with what it has.
  if (got == 0) {
    if (source->startOfFile) ERREXIT(info, JERR_INPUT_EMPTY);
    WARNMS(info, JWRN_JPEG_EOF);
    source->buffer[0] = 0xFF;
    source->buffer[1] = JPEG_EOI;
    got = 2;
  }
  source->manager.next_input_byte = source->buffer;
  source->manager.bytes_in_buffer = got;
  source->startOfFile = FALSE;
  return TRUE;
}

// Drops whole buffers until the target lies in the current one. With 1000 bytes buffered, a skip
// of 5000 uses those up, refills 4096, advances 4000 and leaves 96. Past the end the loop still
// finishes, since JpegSource_Fill supplies at least the two marker bytes.
void JpegSource_Skip(j_decompress_ptr info, long count) {
  if (count <= 0) return;
  jpeg_source_mgr* manager = info->src;
  while (count > static_cast<long>(manager->bytes_in_buffer)) {
    count -= static_cast<long>(manager->bytes_in_buffer);
    JpegSource_Fill(info);
  }
  manager->next_input_byte += count;
  manager->bytes_in_buffer -= static_cast<size_t>(count);
}

void JpegSource_Term(j_decompress_ptr) {}

// Source and buffer come from the permanent pool, so jpeg_destroy_decompress releases them and no
// separate free is needed.
void JpegSource_Setup(j_decompress_ptr info, ImageStream* stream) {
  if (!info->src) {
    auto* source = static_cast<JpegStreamSource*>(
        (*info->mem->alloc_small)(reinterpret_cast<j_common_ptr>(info), JPOOL_PERMANENT, sizeof(JpegStreamSource)));
    source->buffer = static_cast<JOCTET*>(
        (*info->mem->alloc_small)(reinterpret_cast<j_common_ptr>(info), JPOOL_PERMANENT, kBufferBytes));
    info->src = &source->manager;
  }
  auto* source = reinterpret_cast<JpegStreamSource*>(info->src);
  source->manager.init_source = JpegSource_Init;
  source->manager.fill_input_buffer = JpegSource_Fill;
  source->manager.skip_input_data = JpegSource_Skip;
  source->manager.resync_to_restart = jpeg_resync_to_restart;
  source->manager.term_source = JpegSource_Term;
  source->stream = stream;
  // ImageStream_Size moves the stream to its beginning, so the position is saved first and
  // restored afterwards.
  const int64_t start = ImageStream_Tell(stream);
  source->end = ImageStream_Size(stream);
  ImageStream_Seek(stream, start);
  // An empty buffer makes libjpeg call JpegSource_Fill for its first byte.
  source->manager.bytes_in_buffer = 0;
  source->manager.next_input_byte = nullptr;
}

// Lives on the heap so that its values remain reliable after a longjmp. `pixels` is non-null only
// while the record owns the block.
struct JpegDecode {
  jpeg_decompress_struct info;
  JpegError error;
  uint8_t* pixels;
};

// Returns 0 for a decode or header query, the segment length for an Exif query, and -1 on failure.
// It releases nothing itself; BaseImage_DecodeJpeg does that on each path.
int Decode(JpegDecode* d, ImageStream* stream, BASEIMAGE* image, int headerOnly, int exifMode, void* exifBuffer,
           size_t exifBufferSize) {
  // The error manager and jump target must be ready before the object is created, because creation
  // can already report an error.
  d->info.err = jpeg_std_error(&d->error.manager);
  d->error.manager.error_exit = Jpeg_ErrorExit;
  if (setjmp(d->error.jump)) return -1;
  jpeg_create_decompress(&d->info);
  JpegSource_Setup(&d->info, stream);
  // Has to precede jpeg_read_header, which otherwise discards APP1 segments. The limit 0xFFFF
  // keeps a segment whole.
  if (exifMode == 1) jpeg_save_markers(&d->info, JPEG_APP0 + 1, 0xFFFF);
  jpeg_read_header(&d->info, TRUE);

  if (exifMode == 1) {
    const jpeg_saved_marker_ptr marker = d->info.marker_list;
    if (!marker || marker->marker != JPEG_APP0 + 1 || marker->data_length < 6 ||
        std::memcmp(marker->data, "Exif\0\0", 6) != 0)
      return -1;
    // The length includes the 6-byte Exif prefix, which is copied too. A null buffer therefore
    // asks for the size to allocate.
    const size_t length = marker->data_length;
    if (!exifBuffer) return static_cast<int>(length);
    if (exifBufferSize < length) return -1;
    std::memcpy(exifBuffer, marker->data, length);
    return static_cast<int>(length);
  }
  if (headerOnly) {
    image->Width = static_cast<int32_t>(d->info.image_width);
    image->Height = static_cast<int32_t>(d->info.image_height);
    image->Pitch = 0;
    return 0;
  }

  jpeg_start_decompress(&d->info);
  const int components = d->info.output_components;
  if (components != 1 && components != 3 && components != 4) return -1;
  // Four components are folded into three; gray and colour keep their count.
  const int outBytes = components == 4 ? 3 : components;
  const int width = static_cast<int>(d->info.output_width);
  const int height = static_cast<int>(d->info.output_height);
  const int64_t bytes = Image_CheckedSize(width, height, outBytes);
  if (bytes < 0) return -1;
  JSAMPARRAY line = (*d->info.mem->alloc_sarray)(reinterpret_cast<j_common_ptr>(&d->info), JPOOL_IMAGE,
                                                  static_cast<JDIMENSION>(components * width), 1);
  d->pixels = Image_AllocBytes(bytes);
  if (!d->pixels) return -1;
  while (d->info.output_scanline < d->info.output_height) {
    // The row address is taken before the read, because jpeg_read_scanlines advances
    // output_scanline.
    uint8_t* out = d->pixels + static_cast<size_t>(d->info.output_scanline) * width * outBytes;
    jpeg_read_scanlines(&d->info, line, 1);
    const uint8_t* in = line[0];
    if (components == 1) {
      std::memcpy(out, in, static_cast<size_t>(width));
    } else if (components == 3) {
      // libjpeg delivers red first, the image stores blue first.
      for (int x = 0; x < width; ++x, in += 3, out += 3) out[0] = in[2], out[1] = in[1], out[2] = in[0];
    } else {
      for (int x = 0; x < width; ++x, in += 4, out += 3) {
        // Samples count as light left rather than ink, so the fourth scales the others and 255
        // leaves them unchanged. Input 200, 100, 50, 128 gives 25, 50, 100 in blue, green, red
        // order.
        out[0] = static_cast<uint8_t>(in[2] * in[3] / 255);
        out[1] = static_cast<uint8_t>(in[1] * in[3] / 255);
        out[2] = static_cast<uint8_t>(in[0] * in[3] / 255);
      }
    }
  }
  jpeg_finish_decompress(&d->info);
  image->Width = width;
  image->Height = height;
  image->Pitch = width * outBytes;
  if (outBytes == 1) ColorFormat_SetGray8(&image->Format);
  else ColorFormat_SetRGB24(&image->Format);
  // Ownership moves only after jpeg_finish_decompress, which can still jump out; clearing the
  // record's pointer stops the caller from freeing the image's pixels.
  image->Pixels = d->pixels;
  d->pixels = nullptr;
  return 0;
}

struct JpegFileDestination {
  jpeg_destination_mgr manager;
  ImageWriteFile* file;
  JOCTET* buffer;
};

void JpegDest_Init(j_compress_ptr info) {
  auto* dest = reinterpret_cast<JpegFileDestination*>(info->dest);
  dest->buffer = static_cast<JOCTET*>(
      (*info->mem->alloc_small)(reinterpret_cast<j_common_ptr>(info), JPOOL_IMAGE, kBufferBytes));
  dest->manager.next_output_byte = dest->buffer;
  dest->manager.free_in_buffer = kBufferBytes;
}

// libjpeg expects the entire buffer to be written here, whatever free_in_buffer says at the time.
boolean JpegDest_Empty(j_compress_ptr info) {
  auto* dest = reinterpret_cast<JpegFileDestination*>(info->dest);
  ImageWrite_Bytes(dest->file, dest->buffer, kBufferBytes);
  dest->manager.next_output_byte = dest->buffer;
  dest->manager.free_in_buffer = kBufferBytes;
  return TRUE;
}

// Writes the partly filled last buffer: with 4000 bytes free, 96 go out.
void JpegDest_Term(j_compress_ptr info) {
  auto* dest = reinterpret_cast<JpegFileDestination*>(info->dest);
  ImageWrite_Bytes(dest->file, dest->buffer, kBufferBytes - dest->manager.free_in_buffer);
}

struct JpegEncode {
  jpeg_compress_struct info;
  JpegError error;
  uint8_t* pixels;
};

int Encode(JpegEncode* e, ImageWriteFile* file, BASEIMAGE* image, int quality) {
  const int width = image->Width, height = image->Height;
  const int64_t bytes = Image_CheckedSize(width, height, 3);
  if (bytes < 0) return -1;
  e->info.err = jpeg_std_error(&e->error.manager);
  e->error.manager.error_exit = Jpeg_ErrorExit;
  if (setjmp(e->error.jump)) return -1;
  jpeg_create_compress(&e->info);
  auto* dest = static_cast<JpegFileDestination*>((*e->info.mem->alloc_small)(
      reinterpret_cast<j_common_ptr>(&e->info), JPOOL_PERMANENT, sizeof(JpegFileDestination)));
  dest->manager.init_destination = JpegDest_Init;
  dest->manager.empty_output_buffer = JpegDest_Empty;
  dest->manager.term_destination = JpegDest_Term;
  dest->file = file;
  e->info.dest = &dest->manager;
  e->info.image_width = static_cast<JDIMENSION>(width);
  e->info.image_height = static_cast<JDIMENSION>(height);
  e->info.input_components = 3;
  e->info.in_color_space = JCS_RGB;
  // The defaults depend on in_color_space, so that is set before, and they would overwrite the
  // quality, so that is set after.
  jpeg_set_defaults(&e->info);
  jpeg_set_quality(&e->info, quality, TRUE);
  e->pixels = Image_AllocBytes(bytes);
  if (!e->pixels) return -1;
  for (int y = 0; y < height; ++y) {
    uint8_t* row = e->pixels + static_cast<size_t>(y) * width * 3;
    for (int x = 0; x < width; ++x, row += 3) {
      int r = 0, g = 0, b = 0;
      // Reading pixel by pixel leaves the source layout to the getter. Alpha is not requested, as
      // the file has no channel for it.
      BaseImage_GetPixelRGBA(image, x, y, &r, &g, &b, nullptr);
      row[0] = static_cast<uint8_t>(r);
      row[1] = static_cast<uint8_t>(g);
      row[2] = static_cast<uint8_t>(b);
    }
  }
  jpeg_start_compress(&e->info, TRUE);
  while (e->info.next_scanline < e->info.image_height) {
    JSAMPROW row = e->pixels + static_cast<size_t>(e->info.next_scanline) * width * 3;
    jpeg_write_scanlines(&e->info, &row, 1);
  }
  jpeg_finish_compress(&e->info);
  return 0;
}

}  // namespace

int BaseImage_DecodeJpeg(ImageStream* stream, BASEIMAGE* image, int headerOnly, int exifMode, void* exifBuffer,
                         size_t exifBufferSize) {
  uint8_t first = 0;
  // A JPEG starts with 0xFF, so other data is turned away before libjpeg is set up. The stream
  // then goes back to 0 for the real read.
  if (ImageStream_Read(stream, &first, 1) != 1 || first != 0xFF) return -1;
  ImageStream_Seek(stream, 0);
  auto* decode = static_cast<JpegDecode*>(Memory_AllocZero(sizeof(JpegDecode), __FILE__, __LINE__));
  if (!decode) return -1;
  const int result = Decode(decode, stream, image, headerOnly, exifMode, exifBuffer, exifBufferSize);
  jpeg_destroy_decompress(&decode->info);
  Memory_Free(decode->pixels);
  Memory_Free(decode);
  if (result < 0) image->Pixels = nullptr;
  return result;
}

int BaseImage_LoadJpeg(ImageStream* stream, BASEIMAGE* image, int headerOnly) {
  return BaseImage_DecodeJpeg(stream, image, headerOnly, 0, nullptr, 0);
}

int SaveBaseImageToJpeg(const wchar_t* path, BASEIMAGE* image, int quality, int samplingFlag) {
  if (!path || !image || !image->Pixels) return -1;
  ImageWriteFile file;
  if (!ImageWrite_Open(&file, path)) return -1;
  // Zeroed memory matters: Encode can return before the compressor exists, and
  // jpeg_destroy_compress skips an object whose memory manager is null.
  auto* encode = static_cast<JpegEncode*>(Memory_AllocZero(sizeof(JpegEncode), __FILE__, __LINE__));
  const int result = encode ? Encode(encode, &file, image, quality) : -1;
  if (encode) {
    jpeg_destroy_compress(&encode->info);
    Memory_Free(encode->pixels);
    Memory_Free(encode);
  }
  // Once the file is open, each path must come through here, including a failed allocation; the
  // flag says whether encoding failed.
  return ImageWrite_Finish(&file, result != 0);
}
