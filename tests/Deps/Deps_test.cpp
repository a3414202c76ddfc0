// The cross-built third-party libraries (cmake/Deps.cmake) link and work:
// a small round trip or a version check through each of them.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include <zlib.h>
#include <png.h>
#include <jpeglib.h>
#include <tiffio.h>
#include <ogg/ogg.h>
#include <vorbis/codec.h>
#include <vorbis/vorbisfile.h>
#include <theora/theoradec.h>
#include <opus.h>
#include <opusfile.h>
#include <btBulletDynamicsCommon.h>

// The text is 200 repeats of 11 characters, 2200 bytes, so the packed form has to come out below
// 220.
TEST(Deps, ZlibRoundTrip) {
  // The macro comes from the header and the call from the linked library, so a header of one build
  // paired with a library of another shows up here.
  EXPECT_STREQ(zlibVersion(), ZLIB_VERSION);
  std::string text;
  for (int i = 0; i < 200; ++i) text += "Zuzi zazuz ";
  // The size goes in as the buffer's capacity and comes back as the bytes written. compressBound
  // gives the worst case, so compress2 cannot run out of room.
  uLongf packedSize = compressBound(static_cast<uLong>(text.size()));
  std::vector<Bytef> packed(packedSize);
  ASSERT_EQ(compress2(packed.data(), &packedSize, reinterpret_cast<const Bytef*>(text.data()),
                      static_cast<uLong>(text.size()), Z_BEST_COMPRESSION),
            Z_OK);
  EXPECT_LT(packedSize, text.size() / 10);
  std::vector<Bytef> unpacked(text.size());
  uLongf unpackedSize = static_cast<uLongf>(unpacked.size());
  ASSERT_EQ(uncompress(unpacked.data(), &unpackedSize, packed.data(), packedSize), Z_OK);
  ASSERT_EQ(unpackedSize, text.size());
  EXPECT_EQ(std::memcmp(unpacked.data(), text.data(), text.size()), 0);
}

TEST(Deps, PngRoundTripInMemory) {
  // The four alpha values 255, 128, 0 and 40 differ on purpose to the check: the colours under
  // partly and fully transparent pixels must come back unchanged too.
  const png_byte pixels[2 * 2 * 4] = {255, 0, 0, 255,   0, 255, 0, 128,
                                      0, 0, 255, 0,     10, 20, 30, 40};
  png_image image;
  // libpng's simplified API wants the opaque pointer null and the version set before the first
  // call, hence the clearing.
  std::memset(&image, 0, sizeof image);
  image.version = PNG_IMAGE_VERSION;
  image.width = 2;
  image.height = 2;
  image.format = PNG_FORMAT_RGBA;
  png_alloc_size_t size = 0;
  // With a null buffer the call only works out the size; the second call writes into a buffer of
  // that size. The row stride of 0 means tightly packed rows.
  ASSERT_TRUE(png_image_write_to_memory(&image, nullptr, &size, 0, pixels, 0, nullptr))
      << image.message;
  std::vector<png_byte> file(size);
  ASSERT_TRUE(png_image_write_to_memory(&image, file.data(), &size, 0, pixels, 0, nullptr))
      << image.message;
  EXPECT_EQ(std::memcmp(file.data(), "\x89PNG", 4), 0);

  png_image read;
  std::memset(&read, 0, sizeof read);
  read.version = PNG_IMAGE_VERSION;
  ASSERT_TRUE(png_image_begin_read_from_memory(&read, file.data(), size)) << read.message;
  EXPECT_EQ(read.width, 2u);
  EXPECT_EQ(read.height, 2u);
  // The begin call has filled in the file's own format. Setting it here, before the finish call,
  // chooses the layout of the pixels handed back.
  read.format = PNG_FORMAT_RGBA;
  png_byte back[sizeof pixels] = {};
  ASSERT_TRUE(png_image_finish_read(&read, nullptr, back, 0, nullptr)) << read.message;
  EXPECT_EQ(std::memcmp(back, pixels, sizeof pixels), 0);
}

TEST(Deps, JpegRoundTripInMemory) {
  EXPECT_EQ(JPEG_LIB_VERSION, 62);  // libjpeg-turbo's libjpeg API
  const int width = 16, height = 8;
  std::vector<JSAMPLE> pixels(width * height * 3);
  // One flat colour leaves no detail for the lossy compression to change, which is why a tolerance
  // of 3 per sample is enough at the end.
  for (int i = 0; i < width * height; ++i) {
    pixels[i * 3 + 0] = 200;
    pixels[i * 3 + 1] = 100;
    pixels[i * 3 + 2] = 50;
  }

  jpeg_compress_struct out;
  jpeg_error_mgr outErrors;
  // The error manager must be in place before the create call, which may already report through
  // it. The standard one ends the process on a fatal error.
  out.err = jpeg_std_error(&outErrors);
  jpeg_create_compress(&out);
  unsigned char* file = nullptr;
  unsigned long size = 0;
  // Starting from a null pointer and size 0 makes the library allocate the output with malloc and
  // grow it. The caller owns the result, and both values are final only after
  // jpeg_finish_compress.
  jpeg_mem_dest(&out, &file, &size);
  out.image_width = width;
  out.image_height = height;
  out.input_components = 3;
  out.in_color_space = JCS_RGB;
  // The defaults depend on in_color_space, so this comes after it; the quality then replaces part
  // of the defaults and must follow them.
  jpeg_set_defaults(&out);
  jpeg_set_quality(&out, 95, TRUE);
  jpeg_start_compress(&out, TRUE);
  // jpeg_write_scanlines advances next_scanline itself, so the loop needs no counter of its own.
  while (out.next_scanline < out.image_height) {
    JSAMPROW row = &pixels[out.next_scanline * width * 3];
    jpeg_write_scanlines(&out, &row, 1);
  }
  jpeg_finish_compress(&out);
  jpeg_destroy_compress(&out);
  ASSERT_NE(file, nullptr);
  ASSERT_GT(size, 2u);
  // FF D8 is the start-of-image marker that opens a JPEG stream.
  EXPECT_EQ(file[0], 0xFF);
  EXPECT_EQ(file[1], 0xD8);

  jpeg_decompress_struct in;
  jpeg_error_mgr inErrors;
  in.err = jpeg_std_error(&inErrors);
  jpeg_create_decompress(&in);
  jpeg_mem_src(&in, file, size);
  ASSERT_EQ(jpeg_read_header(&in, TRUE), JPEG_HEADER_OK);
  // Reading the header sets a default output colour space, so the choice belongs between
  // jpeg_read_header and jpeg_start_decompress.
  in.out_color_space = JCS_RGB;
  jpeg_start_decompress(&in);
  EXPECT_EQ(in.output_width, static_cast<JDIMENSION>(width));
  EXPECT_EQ(in.output_height, static_cast<JDIMENSION>(height));
  // The rows below are spaced three bytes per pixel; another component count would write past
  // them, so the test stops here.
  ASSERT_EQ(in.output_components, 3);
  std::vector<JSAMPLE> back(width * height * 3);
  while (in.output_scanline < in.output_height) {
    JSAMPROW row = &back[in.output_scanline * width * 3];
    jpeg_read_scanlines(&in, &row, 1);
  }
  jpeg_finish_decompress(&in);
  jpeg_destroy_decompress(&in);
  // The decompressor read straight from this buffer, so it is released only after the decompressor
  // is destroyed.
  std::free(file);

  for (size_t i = 0; i < back.size(); ++i) EXPECT_NEAR(back[i], pixels[i], 3) << i;
}

// Each library reports its version as free text, so only a part of it is looked for; the whole
// string is printed on a mismatch.
TEST(Deps, CodecVersions) {
  EXPECT_NE(std::string(TIFFGetVersion()).find("LIBTIFF, Version 4."), std::string::npos)
      << TIFFGetVersion();
  EXPECT_NE(std::string(vorbis_version_string()).find("libVorbis 1.3"), std::string::npos)
      << vorbis_version_string();
  EXPECT_NE(std::string(th_version_string()).find("libtheora"), std::string::npos)
      << th_version_string();
  EXPECT_NE(std::string(opus_get_version_string()).find("libopus 1.3"), std::string::npos)
      << opus_get_version_string();
}

TEST(Deps, OggPageRoundTrip) {
  ogg_stream_state out;
  ASSERT_EQ(ogg_stream_init(&out, 1234), 0);
  unsigned char data[] = "a packet";
  ogg_packet packet = {};
  packet.packet = data;
  // The size counts the terminating zero, so 9 bytes travel and are compared at the end.
  packet.bytes = sizeof data;
  packet.b_o_s = 1;
  packet.e_o_s = 1;
  ASSERT_EQ(ogg_stream_packetin(&out, &packet), 0);
  ogg_page page;
  // A flush puts out a page however little data is waiting. The page points into the stream's own
  // storage, so that stream is cleared last.
  ASSERT_NE(ogg_stream_flush(&out, &page), 0);
  EXPECT_EQ(ogg_page_serialno(&page), 1234);

  ogg_sync_state sync;
  ogg_sync_init(&sync);
  char* buffer = ogg_sync_buffer(&sync, page.header_len + page.body_len);
  std::memcpy(buffer, page.header, page.header_len);
  std::memcpy(buffer + page.header_len, page.body, page.body_len);
  // The sync layer learns only here how many bytes were copied into its buffer; without this call
  // no page would be found.
  ogg_sync_wrote(&sync, page.header_len + page.body_len);
  ogg_page got;
  ASSERT_EQ(ogg_sync_pageout(&sync, &got), 1);
  ogg_stream_state in;
  // The reading stream must carry the page's serial number, otherwise ogg_stream_pagein refuses
  // the page.
  ogg_stream_init(&in, ogg_page_serialno(&got));
  ASSERT_EQ(ogg_stream_pagein(&in, &got), 0);
  ogg_packet back;
  ASSERT_EQ(ogg_stream_packetout(&in, &back), 1);
  ASSERT_EQ(back.bytes, static_cast<long>(sizeof data));
  EXPECT_EQ(std::memcmp(back.packet, data, sizeof data), 0);
  ogg_stream_clear(&in);
  ogg_sync_clear(&sync);
  ogg_stream_clear(&out);
}

TEST(Deps, FileReadersRejectNonOgg) {
  static const unsigned char junk[64] = {'n', 'o', 't', ' ', 'o', 'g', 'g'};
  // opusfile: a test of the first bytes.
  EXPECT_EQ(op_test(nullptr, junk, sizeof junk), OP_ENOTFORMAT);
  // vorbisfile: the same bytes as a stream with nothing after them.
  ov_callbacks callbacks = {};
  // Returning 0 means the end of the data, so the 64 initial bytes are all that vorbisfile sees.
  // No seek function is given, which makes the source unseekable.
  callbacks.read_func = [](void*, size_t, size_t, void*) -> size_t { return 0; };
  OggVorbis_File file;
  EXPECT_LT(ov_open_callbacks(nullptr, &file, reinterpret_cast<const char*>(junk), sizeof junk,
                              callbacks),
            0);
  // And an Opus decoder can be made.
  int error = -1;
  // The error starts at -1, so OPUS_OK can only come from the call.
  OpusDecoder* decoder = opus_decoder_create(48000, 2, &error);
  ASSERT_EQ(error, OPUS_OK);
  ASSERT_NE(decoder, nullptr);
  opus_decoder_destroy(decoder);
}

TEST(Deps, BulletStaticRigidBody) {
  btBoxShape* shape = new btBoxShape(btVector3(1, 2, 3));
  btDefaultMotionState* motion =
      new btDefaultMotionState(btTransform(btQuaternion::getIdentity(), btVector3(0, -2, 0)));
  // A mass of 0 is what makes the body static in Bullet, with an inverse mass of 0.
  btRigidBody::btRigidBodyConstructionInfo info(0, motion, shape, btVector3(0, 0, 0));
  btRigidBody* body = new btRigidBody(info);
  EXPECT_TRUE(body->isStaticObject());
  EXPECT_EQ(body->getInvMass(), btScalar(0));
  btVector3 min, max;
  body->getAabb(min, max);
  // The box has half extents 1, 2, 3 around (0, -2, 0): its lowest y is -2 - 2 = -4 and its
  // highest x is 0 + 1 = 1.
  EXPECT_NEAR(min.y(), -4, 0.1);
  EXPECT_NEAR(max.x(), 1, 0.1);
  // The body owns neither its motion state nor its shape, so they are deleted separately, after
  // the body that uses them.
  delete body;
  delete motion;
  delete shape;
}
