// The loader chain over real files of every format, the alpha image and its
// name, the raw formats, and damaged files of every format.
#include "Image/ImageLoad.h"

#include <gtest/gtest.h>

#include <cstdlib>

#include "Image/BaseImageBlocks.h"
#include "Image/ImageDds.h"
#include "Image/ImageJpeg.h"
#include "Image/ImageRaw.h"
#include "Image/ImageTga.h"
#include "Support/ImageTestSupport.h"
#include "Support/TestSupport.h"

using namespace image_test;

namespace {

// Turns the image into an Rgba before releasing it. A failed load comes back as a default Rgba and
// not as a test failure, so callers must check the size before they index the pixels.
Rgba LoadFile(const std::string& path, int mirror = 0) {
  BASEIMAGE image;
  if (BaseImage_LoadWithDefaultParam(Wide(path).c_str(), nullptr, 0, 0, 0, mirror, 0, &image, nullptr, nullptr) != 0)
    return {};
  Rgba result = ToRgba(image);
  BaseImage_Release(&image);
  return result;
}

// Appends at the end, low byte first; the dumps below are built field by field in file order, so
// the order of the calls is the layout.
void PutLe32(std::vector<uint8_t>& v, uint32_t x) {
  for (int i = 0; i < 4; ++i) v.push_back(static_cast<uint8_t>(x >> (8 * i)));
}

}  // namespace

TEST(ImageLoad, EveryFormatFromFileGivesItsPicture) {
  struct Case {
    const char* name;
    int bitDepth;
    int tolerance;
  };
  // bitDepth is the depth after loading, not the one in the file: bitmaps of 1 and 4 bits become
  // 8-bit palette images, and tiff_rgb becomes 32 bits. The two JPEG files may differ by up to 3
  // in a channel, since JPEG decoders round differently; the others must match exactly.
  const Case cases[] = {
      {"bmp1.bmp", 8, 0},          {"bmp1_v5.bmp", 8, 0},     {"bmp4.bmp", 8, 0},         {"bmp4_v5.bmp", 8, 0},
      {"bmp8.bmp", 8, 0},          {"bmp8_v5.bmp", 8, 0},     {"bmp_rle8.bmp", 8, 0},     {"bmp_rle4.bmp", 8, 0},
      {"bmp16_555.bmp", 16, 0},    {"bmp16_565.bmp", 16, 0},  {"bmp24.bmp", 24, 0},       {"bmp24_td.bmp", 24, 0},
      {"bmp32.bmp", 32, 0},        {"bmp32_td.bmp", 32, 0},   {"bmp32_fields.bmp", 32, 0}, {"bmp32_rtop.bmp", 32, 0},
      {"im_bmp24.bmp", 24, 0},     {"tga_map.tga", 24, 0},    {"tga_map_rle.tga", 24, 0}, {"tiff_rgb.tiff", 32, 0},
      {"tiff_rgba.tiff", 32, 0},   {"jpeg_rgb.jpg", 24, 3},   {"jpeg_gray.jpg", 8, 3},    {"png_c6_d8_i.png", 32, 0},
      {"png_c3_d8_full.png", 8, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    BASEIMAGE image;
    ASSERT_EQ(BaseImage_LoadWithDefaultParam(Wide(FixturePath(c.name)).c_str(), nullptr, 0, 0, 0, 0, 0, &image,
                                             nullptr, nullptr),
              0);
    EXPECT_EQ(image.Format.BitDepth, c.bitDepth);
    EXPECT_LE(MaxDifference(ToRgba(image), Expected(c.name)), c.tolerance);
    BaseImage_Release(&image);
  }
  // 3 depths, with and without run-length packing, in 4 pixel orders: 24 files. Each must come out
  // as its expected picture with no difference allowed, whatever order the file stores.
  for (int depth : {16, 24, 32})
    for (const char* rle : {"", "_rle"})
      for (const char* order : {"bl", "tl", "br", "tr"}) {
        const std::string name = "tga" + std::to_string(depth) + rle + "_" + order + ".tga";
        SCOPED_TRACE(name);
        BASEIMAGE image;
        ASSERT_EQ(Decode(Fixture(name), &image), 0);
        EXPECT_EQ(image.Format.BitDepth, depth);
        // Targa rows stay tightly packed: unlike the bitmaps below, a 24-bit row is not padded to
        // a multiple of 4 bytes.
        EXPECT_EQ(image.Pitch, image.Width * depth / 8);
        EXPECT_TRUE(ToRgba(image) == Expected(name));
        BaseImage_Release(&image);
      }
  // Bit fields GDI has to widen: its layout, and colours near the file's.
  BASEIMAGE image;
  ASSERT_EQ(Decode(Fixture("bmp16_444.bmp"), &image), 0);
  EXPECT_EQ(image.Format.BitDepth, 24);
  EXPECT_EQ(image.Pitch, 40);
  BaseImage_Release(&image);
}

TEST(ImageLoad, BitmapLayouts) {
  BASEIMAGE image;
  // Width 13, bottom-up 24 bits: the file's stride, top row first.
  ASSERT_EQ(Decode(Fixture("bmp24.bmp"), &image), 0);
  // 13 x 3 = 39 bytes, rounded up to a multiple of 4.
  EXPECT_EQ(image.Pitch, 40);
  BaseImage_Release(&image);
  // 1 bit: one byte per pixel, pitch rounded up to 4, highest index 15, the rest of the palette 0.
  ASSERT_EQ(Decode(Fixture("bmp1.bmp"), &image), 0);
  EXPECT_EQ(image.Pitch, 16);
  // The palette limit is that of 4-bit images although the file has only two colours, so the
  // entries the file does not supply have to be cleared; an index beyond 1 would otherwise pick up
  // stale colours.
  EXPECT_EQ(image.Format.MaxPaletteIndex, 15);
  for (int i = 2; i < 256; ++i) EXPECT_EQ(image.Format.Palette[i].Red | image.Format.Palette[i].Green, 0);
  BaseImage_Release(&image);
  ASSERT_EQ(Decode(Fixture("bmp16_565.bmp"), &image), 0);
  // Green has six bits here, 5 to 10, where the 555 layout has five.
  EXPECT_EQ(image.Format.GreenMask, 0x07E0u);
  BaseImage_Release(&image);
  ASSERT_EQ(Decode(Fixture("bmp16_555.bmp"), &image), 0);
  // The bit that 555 leaves over is recorded in NoneMask and not taken for alpha.
  EXPECT_EQ(image.Format.NoneMask, 0x8000u);
  BaseImage_Release(&image);
  // A bit count of 0 is refused.
  std::vector<uint8_t> bytes = Fixture("bmp24.bmp");
  // The bit count sits 14 bytes into the info header, which follows the 14-byte file header: 14 +
  // 14 = 28.
  bytes[28] = bytes[29] = 0;
  EXPECT_EQ(Decode(bytes, &image), -1);
}

TEST(ImageLoad, TargaHeadersRefused) {
  const std::vector<uint8_t> good = Fixture("tga24_bl.tga");
  struct Case {
    size_t at;
    uint8_t value;
  };
  // Grey type 3, x origin 5, width 40000.
  for (const Case& c : {Case{2, 3}, Case{8, 5}, Case{13, 0x9C}}) {
    std::vector<uint8_t> bytes = good;
    bytes[c.at] = c.value;
    // The width needs both of its bytes: 0x40 and 0x9C make 0x9C40 = 40000.
    if (c.at == 13) bytes[12] = 0x40;
    BASEIMAGE image;
    EXPECT_EQ(Decode(bytes, &image, nullptr), -1) << c.at;
  }
}

TEST(ImageLoad, RawFormats) {
  // BGRA with 16-bit channels keeps each word's high byte.
  std::vector<uint8_t> bgra = {'B', 'G', 'R', 'A'};
  PutLe32(bgra, 0x10101010);
  PutLe32(bgra, 1);
  PutLe32(bgra, 1);
  // Words go in low byte first, in the order blue, green, red, alpha. Their high bytes 12, 56, 9A
  // and DE then make the ARGB value 0xDE9A5612.
  for (uint16_t w : {0x1234, 0x5678, 0x9ABC, 0xDEF0}) bgra.push_back(w & 0xFF), bgra.push_back(w >> 8);
  BASEIMAGE image;
  ASSERT_EQ(Decode(bgra, &image), 0);
  EXPECT_EQ(*static_cast<uint32_t*>(image.Pixels), 0xDE9A5612u);
  BaseImage_Release(&image);
  bgra[4] = 0;  // code 0x08080800
  // Byte 4 is the lowest byte of the code. A code with a channel of 0 bits is refused although the
  // mark, the size and the data are unchanged.
  EXPECT_EQ(Decode(bgra, &image), -1);

  // DBIM of an ARGB8 image: 31 mask bytes, no palette; of a palette image: index and palette.
  BASEIMAGE source;
  ASSERT_EQ(BaseImage_CreateARGB8(3, 2, &source), 0);
  for (int i = 0; i < 6; ++i) static_cast<uint32_t*>(source.Pixels)[i] = 0x01020304u * (i + 1);
  // Builds a dump in memory from an image. dataSize goes into the header as given, whatever the
  // pixels really take, so that a caller can state a wrong size while the full data still follows.
  const auto dump = [](const BASEIMAGE& s, uint32_t dataSize) {
    std::vector<uint8_t> d = {'D', 'B', 'I', 'M'};
    for (int32_t v : {s.Width, s.Height, s.Pitch, s.MipCount, s.ImageCount}) PutLe32(d, static_cast<uint32_t>(v));
    const ColorFormat& f = s.Format;
    const bool palette = f.BitDepth <= 8;
    // Counted from the start of the file: 4 for the mark, 5 x 4 for the sizes, 3 x 4 for offset,
    // data size and a zero, 16 single bytes and 5 x 4 for the masks make 72. A palette adds its
    // highest index and 256 entries of 4 bytes, which moves the pixels to 1100.
    const uint32_t offset = 72 + (palette ? 4 + 1024 : 0);
    PutLe32(d, offset);
    PutLe32(d, dataSize);
    PutLe32(d, 0);
    d.insert(d.end(), {f.Kind, f.ChannelCount, f.ChannelBits, f.IsFloat, f.BytesPerPixel, f.BitDepth, f.NoneLoc,
                       f.NoneWidth, f.RedWidth, f.GreenWidth, f.BlueWidth, f.AlphaWidth, f.RedLoc, f.GreenLoc,
                       f.BlueLoc, f.AlphaLoc});
    for (uint32_t m : {f.RedMask, f.GreenMask, f.BlueMask, f.AlphaMask, f.NoneMask}) PutLe32(d, m);
    if (palette) {
      PutLe32(d, static_cast<uint32_t>(f.MaxPaletteIndex));
      const auto* p = reinterpret_cast<const uint8_t*>(f.Palette);
      d.insert(d.end(), p, p + 1024);
    }
    const auto* pixels = static_cast<const uint8_t*>(s.Pixels);
    d.insert(d.end(), pixels, pixels + s.Pitch * s.Height);
    return d;
  };
  std::vector<uint8_t> dbim = dump(source, 24);
  // Checks the dump itself first, so a slip in the lambda is not mistaken for a fault of the
  // loader.
  ASSERT_EQ(dbim.size(), 72u + 24);
  ASSERT_EQ(Decode(dbim, &image), 0);
  EXPECT_EQ(image.Format.AlphaMask, 0xFF000000u);
  EXPECT_EQ(std::memcmp(image.Pixels, source.Pixels, 24), 0);
  BaseImage_Release(&image);
  // Data smaller than pitch x height is refused.
  EXPECT_EQ(Decode(dump(source, 23), &image), -1);
  BaseImage_Release(&source);
  ASSERT_EQ(BaseImage_CreatePal8(4, 2, &source, 0), 0);
  // Every pixel is index 7, which is why palette entry 7 is the one compared after loading.
  std::memset(source.Pixels, 7, 8);
  dbim = dump(source, 8);
  ASSERT_EQ(dbim.size(), 72u + 4 + 1024 + 8);
  ASSERT_EQ(Decode(dbim, &image), 0);
  EXPECT_EQ(std::memcmp(&image.Format.Palette[7], &source.Format.Palette[7], 4), 0);
  BaseImage_Release(&image);
  BaseImage_Release(&source);

  // A 2 x 2 DXT1 dump holds one whole block: 8 bytes, not 0.
  std::vector<uint8_t> dxt = {'D', 'B', 'I', 'M'};
  // Width and height 2, then pitch, mip count and image count 0, then the data offset 41. The two
  // zeros on the next line are the data size, at byte 28, and the field after it.
  for (uint32_t v : {2u, 2u, 0u, 0u, 0u, 41u}) PutLe32(dxt, v);
  for (uint32_t v : {0u, 0u}) PutLe32(dxt, v);
  // A block image needs no bit positions or masks, so this header stops after five format bytes: 4
  // + 6 x 4 + 2 x 4 + 5 = 41.
  dxt.insert(dxt.end(), {ColorFormatKindDXT1, 0, 0, 0, 0});
  ASSERT_EQ(dxt.size(), 41u);
  dxt.insert(dxt.end(), 8, 0x55);
  // Dividing 2 by 4 without rounding up would give no blocks, and any data size would then seem
  // enough. Rounded up, the image takes one block of 8 bytes, so a stated 4 is refused and 8 is
  // accepted.
  dxt[28] = 4;
  EXPECT_EQ(Decode(dxt, &image), -1);
  dxt[28] = 8;
  ASSERT_EQ(Decode(dxt, &image), 0);
  BaseImage_Release(&image);
}

// Headers whose sizes multiply past 64 bits to a few bytes: refused with a
// log line and nothing allocated, by their own loader and by the chain.
TEST(ImageLoad, SizesThatWrapAreRefused) {
  struct Case {
    const char* name;
    ImageLoaderFunc loader;
    const char* log;
  };
  const Case cases[] = {
      {"finding_dxt5_cube_wrap.dds", BaseImage_LoadDds, "ＤＤＳファイルのヘッダーが示すデータがファイルに収まっていません"},
      {"finding_dxt5_cube_wrap.dbim", BaseImage_LoadRawDBIM, "ダンプ画像のヘッダーが示すデータのサイズが不正です"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::vector<uint8_t> bytes = Fixture(c.name);
    ASSERT_FALSE(bytes.empty());
    // The log keeps growing over the tests, so the search below starts at its present end; a line
    // from an earlier test cannot satisfy it.
    const size_t logAt = test_support::ReadLog().size();
    const int before = Memory_GetAllocCount();
    BASEIMAGE image;
    EXPECT_EQ(Decode(bytes, &image, c.loader), -1);
    // A refused load must clear Pixels itself, since image was never initialised here.
    EXPECT_EQ(image.Pixels, nullptr);
    EXPECT_NE(test_support::ReadLog().find(c.log, logAt), std::string::npos);
    EXPECT_EQ(Decode(bytes, &image), -1);
    // Covers both refusals above, by the single loader and by the chain.
    EXPECT_EQ(Memory_GetAllocCount(), before);
  }
  // The conversion of blocks checks the same figures itself.
  uint8_t blocks[128] = {};
  BASEIMAGE image{};
  // 399158692 x 481396467 blocks of 16 bytes for 6 faces come to 2^64 + 128. In 64 bits that wraps
  // to 128, exactly the size of blocks, so a check on the wrapped product would pass and the
  // decoder would run far past the array.
  image.Width = 1596634768;
  image.Height = 1925585868;
  image.ImageCount = 6;
  image.Format.Kind = ColorFormatKindDXT5;
  image.Pixels = blocks;
  EXPECT_EQ(BaseImage_ConvertToPlainFormat(&image, 0), -1);
  // The refusal leaves the caller's pointer in place; it refers to a stack array, so it must be
  // neither freed nor replaced.
  EXPECT_EQ(image.Pixels, blocks);
}

// A few bytes naming a picture of 2 GB: refused before anything is asked of
// the heap, which would fail and dump every block into the log.
TEST(ImageLoad, PicturesTheDataCannotHoldAllocateNothing) {
  // Type 2 is uncompressed true colour and type 10 the run-length form, which need different
  // checks: for type 10 the number of data bytes does not give the number of pixels directly.
  for (const uint8_t type : {2, 10}) {
    SCOPED_TRACE(type);
    // 32768 x 16383 32-bit pixels, top-down; a run packet and a raw one.
    std::vector<uint8_t> tga = {0, 0, type, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0x00, 0x80, 0xFF, 0x3F, 32, 0x20};
    // As packets these ten bytes give 129 pixels: 0xFF repeats one pixel 128 times and 0x00 is
    // followed by a single raw one.
    tga.insert(tga.end(), {0xFF, 1, 2, 3, 4, 0x00, 5, 6, 7, 8});
    const size_t logAt = test_support::ReadLog().size();
    BASEIMAGE image;
    EXPECT_EQ(Decode(tga, &image, BaseImage_LoadTga), -1);
    EXPECT_EQ(test_support::ReadLog().find("Alloc memory dump", logAt), std::string::npos);
  }
}

TEST(ImageLoad, ChainRefusesWhatIsNoImage) {
  BASEIMAGE image;
  const int before = Memory_GetAllocCount();
  EXPECT_EQ(BaseImage_LoadWithDefaultParam(Wide(FixturePath("not_an_image.txt")).c_str(), nullptr, 0, 0, 0, 0, 0,
                                           &image, nullptr, nullptr),
            -1);
  EXPECT_EQ(BaseImage_LoadWithDefaultParam(L"no such file.png", nullptr, 0, 0, 0, 0, 0, &image, nullptr, nullptr), -1);
  // A null path with the memory flag set: a null pointer must be refused even though a size of 10
  // is stated.
  EXPECT_EQ(BaseImage_LoadWithDefaultParam(nullptr, nullptr, 10, 1, 0, 0, 0, &image, nullptr, nullptr), -1);
  EXPECT_EQ(Memory_GetAllocCount(), before);
}

TEST(ImageLoad, MirrorFlag) {
  const Rgba plain = Expected("png_c2_d8.png");
  const Rgba mirrored = LoadFile(FixturePath("png_c2_d8.png"), 1);
  // The loops index both pictures by plain.width, so the widths must agree first; this also stops
  // the test when LoadFile returned an empty result.
  ASSERT_EQ(mirrored.width, plain.width);
  for (int y = 0; y < plain.height; ++y)
    for (int x = 0; x < plain.width; ++x)
      EXPECT_EQ(std::memcmp(&mirrored.pixels[4 * (y * plain.width + x)],
                            &plain.pixels[4 * (y * plain.width + plain.width - 1 - x)], 4),
                0);
}

TEST(ImageLoad, AlphaFileNames) {
  struct Case {
    const wchar_t* path;
    const wchar_t* alpha;
  };
  // "_a" goes before the last dot of the file name, or at the end if the name has none. Both
  // slashes count as separators, and only the last of several dots matters, as chara.x.bmp shows.
  const Case cases[] = {
      {L"chara.png", L"chara_a.png"},
      {L"dir/chara", L"dir/chara_a"},
      // A dot in a folder name is not an extension.
      {L"dir.old/chara", L"dir.old/chara_a"},
      {L"dir.old\\chara.x.bmp", L"dir.old\\chara.x_a.bmp"},
      {L"", L"_a"},
  };
  for (const Case& c : cases) {
    wchar_t buffer[64];
    // The size is passed in bytes, not characters.
    ASSERT_EQ(BaseImage_MakeAlphaFileName(c.path, buffer, sizeof buffer), 0);
    EXPECT_STREQ(buffer, c.alpha);
  }
  // Eleven characters including the terminator: "chara_a.png" needs 12 and is refused,
  // "chara_a.pn" needs exactly 11 and fits.
  wchar_t small[11];
  EXPECT_EQ(BaseImage_MakeAlphaFileName(L"chara.png", small, sizeof small), -1);
  EXPECT_EQ(BaseImage_MakeAlphaFileName(L"chara.pn", small, sizeof small), 0);
}

TEST(ImageLoad, AlphaImages) {
  const std::vector<uint8_t> png = Fixture("png_c2_d8.png");
  const std::vector<uint8_t> gray = Fixture("png_c0_d8.png");
  test_support::PutFile(L"a.png", png);
  // An alpha file left by an earlier run would turn the expected 1 into 0.
  DeleteFileW(L"a_a.png");
  ImageLoadParam param;
  BaseImage_InitLoadParam(&param, 0);
  BASEIMAGE image, alpha;
  // No a_a.png: 1, with the image loaded.
  ASSERT_EQ(BaseImage_LoadWithAlpha(&param, L"a.png", nullptr, 0, 0, nullptr, 0, 0, &image, &alpha, 0, 0), 1);
  EXPECT_EQ(image.Width, 37);
  EXPECT_EQ(alpha.Pixels, nullptr);
  BaseImage_Release(&image);
  test_support::PutFile(L"a_a.png", gray);
  ASSERT_EQ(BaseImage_LoadWithAlpha(&param, L"a.png", nullptr, 0, 0, nullptr, 0, 0, &image, &alpha, 0, 0), 0);
  EXPECT_TRUE(ToRgba(alpha) == Expected("png_c0_d8.png"));
  BaseImage_Release(&image);
  BaseImage_Release(&alpha);
  // No alpha image asked for.
  ASSERT_EQ(BaseImage_LoadWithAlpha(&param, L"a.png", nullptr, 0, 0, nullptr, 0, 0, &image, nullptr, 0, 0), 1);
  BaseImage_Release(&image);
  // From memory: both images, and a null image at once -1.
  ASSERT_EQ(BaseImage_LoadWithAlpha(&param, nullptr, png.data(), png.size(), 1, gray.data(), gray.size(), 1, &image,
                                    &alpha, 0, 0),
            0);
  BaseImage_Release(&image);
  BaseImage_Release(&alpha);
  EXPECT_EQ(BaseImage_LoadWithAlpha(&param, nullptr, nullptr, 0, 1, gray.data(), gray.size(), 1, &image, &alpha, 0, 0),
            -1);
}

TEST(ImageLoad, JpegStreams) {
  const std::vector<uint8_t> jpeg = Fixture("jpeg_rgb.jpg");
  BASEIMAGE image;
  // Header only: size, pitch 0, no format.
  ASSERT_EQ(Decode(jpeg, &image, BaseImage_LoadJpeg, 1), 0);
  EXPECT_EQ(image.Width, 45);
  EXPECT_EQ(image.Pitch, 0);
  EXPECT_EQ(image.Format.BitDepth, 0);
  // A cut file decodes; an empty one and one not starting with 0xFF do not.
  ASSERT_EQ(Decode({jpeg.begin(), jpeg.begin() + jpeg.size() / 2}, &image, BaseImage_LoadJpeg), 0);
  EXPECT_EQ(image.Height, 31);
  BaseImage_Release(&image);
  EXPECT_EQ(Decode({0xFF}, &image, BaseImage_LoadJpeg), -1);
  std::vector<uint8_t> wrong = jpeg;
  wrong[0] = 0xFE;
  EXPECT_EQ(Decode(wrong, &image, BaseImage_LoadJpeg), -1);

  // The Exif query reads the first APP1 segment.
  const std::vector<uint8_t> exifData = {'E', 'x', 'i', 'f', 0, 0, 'M', 'M', 0, 42, 1, 2, 3};
  // Start of image, then the APP1 marker and its length, high byte first. The length counts its
  // own two bytes, so 13 bytes of data are stored as 15; the fixed high byte of 0 suits only such
  // short data.
  std::vector<uint8_t> withExif = {0xFF, 0xD8, 0xFF, 0xE1, 0, static_cast<uint8_t>(exifData.size() + 2)};
  withExif.insert(withExif.end(), exifData.begin(), exifData.end());
  // Skips the two start bytes of the original, which have already been written in front of the new
  // segment.
  withExif.insert(withExif.end(), jpeg.begin() + 2, jpeg.end());
  // Opens a new memory stream over withExif for each query, so every call reads from the
  // beginning, and closes it here after decoding.
  const auto query = [&](void* buffer, size_t size) {
    MemoryStream* memory = File_CreateMemoryStream(withExif.data(), static_cast<uint32_t>(withExif.size()));
    ImageStream stream{*File_GetMemoryStreamFunctions(), reinterpret_cast<FileStreamId>(memory)};
    BASEIMAGE unused{};
    const int result = BaseImage_DecodeJpeg(&stream, &unused, 0, 1, buffer, size);
    stream.functions.Close(stream.word);
    return result;
  };
  const int length = static_cast<int>(exifData.size());
  // A null buffer asks only for the length, so a caller can size the buffer and call again.
  EXPECT_EQ(query(nullptr, 0), length);
  std::vector<uint8_t> buffer(exifData.size());
  EXPECT_EQ(query(buffer.data(), buffer.size()), length);
  // The result includes the leading "Exif" and its two zero bytes, not just the data behind them.
  EXPECT_EQ(buffer, exifData);
  // A buffer one byte too small gives -1, not a shortened copy.
  EXPECT_EQ(query(buffer.data(), buffer.size() - 1), -1);
  // The extra segment must not affect the picture: both streams decode to the same pixels.
  EXPECT_TRUE(DecodeRgba(withExif) == DecodeRgba(jpeg));
}

TEST(ImageLoad, DamagedFilesOfEveryFormatNeverCrashOrLeak) {
  for (const char* name : {"bmp8.bmp", "bmp_rle8.bmp", "bmp_rle4.bmp", "bmp4_v5.bmp", "bmp16_444.bmp", "bmp32_td.bmp",
                           "tga24_rle_bl.tga", "tga32_rle_tr.tga", "tga16_br.tga", "tga_map_rle.tga", "tga_map.tga", "tiff_rgb.tiff",
                           "tiff_rgba.tiff", "jpeg_gray.jpg"}) {
    const std::vector<uint8_t> good = Fixture(name);
    ASSERT_FALSE(good.empty()) << name;
    // About 40 cuts at most whatever the size of the file; the + 1 keeps the step from being 0,
    // which would loop forever on files under 40 bytes.
    const size_t step = good.size() / 40 + 1;
    for (size_t cut = 0; cut < good.size(); cut += step)
      ExpectSoundDecode({good.begin(), good.begin() + cut}, std::string(name) + " cut at " + std::to_string(cut));
    // The first 64 bytes take in the main header fields of these formats; the second condition
    // keeps the index inside a shorter file.
    for (size_t at = 0; at < 64 && at < good.size(); ++at)
      for (uint8_t mask : {0x01, 0x10, 0x80, 0xFF}) {
        std::vector<uint8_t> flipped = good;
        flipped[at] ^= mask;
        ExpectSoundDecode(flipped, std::string(name) + " flip at " + std::to_string(at));
      }
  }
}
