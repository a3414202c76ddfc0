// DDS files: every layout and block kind to its pixels, header forms, mip
// chains and cube maps, block decoding, the writer, and damaged files.
#include "Image/ImageDds.h"

#include <gtest/gtest.h>

#include <cstdlib>

#include "Image/BaseImageBlocks.h"
#include "Support/ImageTestSupport.h"
#include "Support/TestSupport.h"

using namespace image_test;

namespace {

// Writes x low byte first, the byte order of DDS fields. A vector that is too short grows with
// zeros and one that is long enough keeps its size, so MakeHeader can skip fields and leave the
// gaps zero.
void Put32(std::vector<uint8_t>& v, size_t at, uint32_t x) {
  if (v.size() < at + 4) v.resize(at + 4);
  for (int i = 0; i < 4; ++i) v[at + i] = static_cast<uint8_t>(x >> (8 * i));
}
// No bounds check: v must hold at least at + 4 bytes, so the writer test asserts the file's size
// before reading fields.
uint32_t Le32(const std::vector<uint8_t>& v, size_t at) { return Image_Le32(v.data() + at); }

// The four letters as a little-endian word: 0x31545844 is stored as 44 58 54 31, which reads
// "DXT1".
constexpr uint32_t kDXT1 = 0x31545844, kDXT5 = 0x35545844, kDX10 = 0x30315844;

// The test tables fill this by position, so the order of the fields matters: {6, 6, 4, kDXT1} sets
// the size, the FourCC flag 4 and the code, and leaves the masks, mips and caps2 at 0. A field
// inserted in the middle would silently shift every longer row.
struct Header {
  int width, height;
  uint32_t pixelFlags, fourCC, bits = 0, red = 0, green = 0, blue = 0, alpha = 0;
  uint32_t mips = 0, caps2 = 0;
};

// A 128-byte header; mips set adds the mip flags and caps.
std::vector<uint8_t> MakeHeader(const Header& h) {
  std::vector<uint8_t> v = {'D', 'D', 'S', ' '};
  // The header's own size, which does not count the four letters before it: 4 + 124 gives the 128
  // bytes at which the data starts.
  Put32(v, 4, 124);
  // 0x1007 marks caps, height, width and pixel format as present; 0x20000 marks the mip count. A
  // header with mips 0 therefore claims no chain at all, rather than a chain of no levels.
  Put32(v, 8, 0x1007 | (h.mips ? 0x20000 : 0));
  Put32(v, 12, static_cast<uint32_t>(h.height));
  Put32(v, 16, static_cast<uint32_t>(h.width));
  Put32(v, 28, h.mips);
  Put32(v, 76, 32);
  Put32(v, 80, h.pixelFlags);
  Put32(v, 84, h.fourCC);
  Put32(v, 88, h.bits);
  Put32(v, 92, h.red);
  Put32(v, 96, h.green);
  Put32(v, 100, h.blue);
  Put32(v, 104, h.alpha);
  Put32(v, 108, 0x1000 | (h.mips ? 0x400008 : 0));
  Put32(v, 112, h.caps2);
  // Nothing but zero is stored here, yet the line is needed: it stretches the vector from 116 to
  // the full 128 bytes.
  Put32(v, 124, 0);
  return v;
}

// Takes the header by value, so the caller's copy stays as it was. The bytes step by 7 and wrap at
// 256, which gives varied data without a fixture.
std::vector<uint8_t> WithData(std::vector<uint8_t> bytes, size_t dataBytes) {
  for (size_t i = 0; i < dataBytes; ++i) bytes.push_back(static_cast<uint8_t>(i * 7));
  return bytes;
}

// The image's pixels, blocks decoded first.
Rgba PlainRgba(BASEIMAGE* image) {
  // Converts in place, so image.Format changes: a test that wants the loaded block kind has to
  // check it before calling this. The argument is 1 for images that own their pixels;
  // BlockDecoding passes 0 because its blocks lie on the stack.
  EXPECT_EQ(BaseImage_ConvertToPlainFormat(image, 1), 0);
  return ToRgba(*image);
}

}  // namespace

TEST(ImageDds, EveryLayoutGivesItsPicture) {
  struct Case {
    const char* name;
    uint8_t kind;
    int tolerance;  // ImageMagick's own decoding of its blocks rounds its own way
  };
  // A kind of 0 stands for plain pixels. The dds_ files must match exactly; the im_ block files
  // may differ by up to 4 in a channel.
  const Case cases[] = {
      {"dds_dxt1.dds", ColorFormatKindDXT1, 0}, {"dds_dxt2.dds", ColorFormatKindDXT2, 0},
      {"dds_dxt3.dds", ColorFormatKindDXT3, 0}, {"dds_dxt4.dds", ColorFormatKindDXT4, 0},
      {"dds_dxt5.dds", ColorFormatKindDXT5, 0}, {"dds_argb8.dds", 0, 0},
      {"dds_xbgr8.dds", 0, 0},                  {"dds_rgb24.dds", 0, 0},
      {"dds_d3d23.dds", 0, 0},                  {"dds_d3d21.dds", 0, 0},
      {"dds_d3d26.dds", 0, 0},                  {"im_plain.dds", 0, 0},
      {"im_dxt1.dds", ColorFormatKindDXT1, 4},  {"im_dxt5_mips.dds", ColorFormatKindDXT5, 4},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    BASEIMAGE image;
    // Through the whole chain, from the file.
    ASSERT_EQ(BaseImage_LoadWithDefaultParam(Wide(FixturePath(c.name)).c_str(), nullptr, 0, 0, 0, 0, 0, &image,
                                             nullptr, nullptr),
              0);
    EXPECT_EQ(image.Format.Kind, c.kind);
    // Blocks have no rows of pixels, so a block image reports pitch 0 until it is converted.
    if (c.kind) {
      EXPECT_EQ(image.Pitch, 0);
    }
    EXPECT_LE(MaxDifference(PlainRgba(&image), Expected(c.name)), c.tolerance);
    BaseImage_Release(&image);
  }
  // ImageMagick's chain: 32 x 16 and three smaller levels.
  BASEIMAGE image;
  ASSERT_EQ(Decode(Fixture("im_dxt5_mips.dds"), &image), 0);
  // The count includes the full-size level: 32 x 16, 16 x 8, 8 x 4 and 4 x 2.
  EXPECT_EQ(image.MipCount, 4);
  BaseImage_Release(&image);
}

TEST(ImageDds, HeaderForms) {
  struct Case {
    const char* what;
    Header header;
    // Bytes after the 128-byte header. For DX10 rows this includes the 20-byte extension header,
    // hence 20 + 64 in the table.
    size_t dataBytes;
    int result;
    uint8_t kind;
    int mipCount, imageCount;
  };
  // 0x200 says cube map and 0xFC00 holds one bit for each of the six faces. Clearing 0x800 drops a
  // face, and the loader is then expected to give a single ordinary image with ImageCount 0.
  const uint32_t cube = 0x200 | 0xFC00;
  // Sizes are tested on both sides of the limit. A block chain one byte short is refused, while
  // the plain chain that claims 4 levels but ends 15 bytes into its third, which needs 2 x 2 x 4 =
  // 16, loads with the 2 whole levels. A header without mips gives MipCount 0, not 1.
  const Case cases[] = {
      // 65536 + 16384 + 4096 + 1024 + 256 + 64 + 16 + 16 + 16 bytes of blocks.
      {"DXT5 chain of 9", {256, 256, 4, kDXT5, 0, 0, 0, 0, 0, 9}, 87408, 0, ColorFormatKindDXT5, 9, 0},
      {"DXT5 chain one byte short", {256, 256, 4, kDXT5, 0, 0, 0, 0, 0, 9}, 87407, -1, 0, 0, 0},
      {"6 x 6 DXT1: 2 x 2 blocks", {6, 6, 4, kDXT1}, 32, 0, ColorFormatKindDXT1, 0, 0},
      {"6 x 6 DXT1 short", {6, 6, 4, kDXT1}, 31, -1, 0, 0, 0},
      {"cube of A8R8G8B8", {64, 64, 0x41, 0, 32, 0xFF0000, 0xFF00, 0xFF, 0xFF000000, 0, cube}, 6 * 16384, 0, 0, 0, 6},
      {"cube lacking a face", {64, 64, 0x41, 0, 32, 0xFF0000, 0xFF00, 0xFF, 0xFF000000, 0, cube & ~0x800u}, 16384, 0, 0, 0, 0},
      {"FourCC with alpha flag, format 21", {4, 4, 5, 21}, 64, -1, 0, 0, 0},
      {"DX10 of format 87", {4, 4, 4, kDX10}, 20 + 64, -1, 0, 0, 0},
      {"L8", {4, 4, 0x40, 0, 8, 0xFF}, 16, 0, 0, 0, 0},
      {"no RGB flag", {4, 4, 0, 0, 32, 0xFF0000, 0xFF00, 0xFF}, 64, -1, 0, 0, 0},
      {"odd bit count", {4, 4, 0x40, 0, 12, 0xF00, 0xF0, 0xF}, 64, -1, 0, 0, 0},
      // 8 x 8, 4 x 4, 2 x 2 of 4 bytes: the third level cut short.
      {"chain cut at the third level", {8, 8, 0x41, 0, 32, 0xFF0000, 0xFF00, 0xFF, 0xFF000000, 4}, 256 + 64 + 15, 0, 0, 2, 0},
      {"mip count beyond any image", {8, 8, 4, kDXT1, 0, 0, 0, 0, 0, 33}, 4096, -1, 0, 0, 0},
      {"width 0", {0, 8, 4, kDXT1}, 64, -1, 0, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<uint8_t> bytes = MakeHeader(c.header);
    // Format 87 goes right after the header, then the vector grows to 128 + 20 bytes so that the
    // other extension fields are 0. Those 20 bytes come off dataBytes on the next line, since the
    // row has already counted them.
    if (c.header.fourCC == kDX10) Put32(bytes, 128, 87), bytes.resize(148);
    bytes = WithData(bytes, c.dataBytes - (c.header.fourCC == kDX10 ? 20 : 0));
    // Taken before the decode and compared after the release, so a refused file must have freed
    // whatever it allocated on the way; only a successful decode leaves something for the test to
    // release.
    const int before = Memory_GetAllocCount();
    BASEIMAGE image;
    ASSERT_EQ(Decode(bytes, &image, BaseImage_LoadDds), c.result);
    if (c.result == 0) {
      EXPECT_EQ(image.Format.Kind, c.kind);
      EXPECT_EQ(image.MipCount, c.mipCount);
      EXPECT_EQ(image.ImageCount, c.imageCount);
      BaseImage_Release(&image);
    }
    EXPECT_EQ(Memory_GetAllocCount(), before);
  }
  // DX10 with format 98 is BC7, which has no plain form here.
  std::vector<uint8_t> bc7 = MakeHeader({4, 4, 4, kDX10});
  Put32(bc7, 128, 98);
  bc7.resize(148);
  BASEIMAGE image;
  // One 4 x 4 BC7 block is 16 bytes, so this is exactly the data the header asks for.
  ASSERT_EQ(Decode(WithData(bc7, 16), &image, BaseImage_LoadDds), 0);
  EXPECT_EQ(image.Format.Kind, ColorFormatKindBC7);
  EXPECT_EQ(BaseImage_ConvertToPlainFormat(&image, 1), -1);
  // A failed conversion must leave the image as it was, still BC7 and still releasable, even
  // though the argument 1 was passed.
  EXPECT_EQ(image.Format.Kind, ColorFormatKindBC7);
  BaseImage_Release(&image);
  // L8 is one 8-bit channel; header-only reads no data.
  ASSERT_EQ(Decode(MakeHeader({4, 4, 0x40, 0, 8, 0xFF}), &image, BaseImage_LoadDds, 1), 0);
  EXPECT_EQ(image.Format.ChannelCount, 1);
  EXPECT_EQ(image.Format.ChannelBits, 8);
  EXPECT_EQ(image.Pixels, nullptr);
}

TEST(ImageDds, BlockDecoding) {
  BASEIMAGE image{};
  uint8_t blocks[16] = {};
  image.Pixels = blocks;
  image.Width = 4;
  image.Height = 4;
  // Decodes one 4 x 4 block and returns the ARGB value of texel at, counted row by row. The
  // conversion works on a copy of the image: the copy gets a new buffer, which is released, while
  // image keeps pointing at the stack array. A list shorter than 16 bytes leaves the rest of
  // blocks as the call before left it.
  const auto texel = [&](int kind, std::initializer_list<uint8_t> block, int at) {
    BASEIMAGE copy = image;
    copy.Format.Kind = static_cast<uint8_t>(kind);
    std::copy(block.begin(), block.end(), blocks);
    EXPECT_EQ(BaseImage_ConvertToPlainFormat(&copy, 0), 0);
    const uint32_t argb = static_cast<uint32_t*>(copy.Pixels)[at];
    BaseImage_Release(&copy);
    return argb;
  };
  // c0 = c1 = white: index 2 is white, index 3 clear black.
  EXPECT_EQ(texel(1, {0xFF, 0xFF, 0xFF, 0xFF, 0x0E, 0, 0, 0}, 0), 0xFFFFFFFFu);
  EXPECT_EQ(texel(1, {0xFF, 0xFF, 0xFF, 0xFF, 0x0E, 0, 0, 0}, 1), 0x00000000u);
  // a0 = 0, a1 = 255: indices 6, 7 and 2 of the six-value table (texels 0, 1, 2).
  const std::initializer_list<uint8_t> dxt5 = {0, 255, 0xBE, 0, 0, 0, 0, 0, 0xFF, 0xFF, 0xFF, 0xFF};
  EXPECT_EQ(texel(5, dxt5, 0) >> 24, 0u);
  EXPECT_EQ(texel(5, dxt5, 1) >> 24, 255u);
  EXPECT_EQ(texel(5, dxt5, 2) >> 24, 51u);
  // An explicit nibble of 8.
  EXPECT_EQ(texel(3, {0x08, 0, 0, 0, 0, 0, 0, 0, 0xFF, 0xFF, 0xFF, 0xFF}, 0) >> 24, 136u);
  // Alpha 0 premultiplied: DXT2 turns black, DXT4 keeps its colour.
  const std::initializer_list<uint8_t> clear = {0, 0, 0, 0, 0, 0, 0, 0, 0x1F, 0, 0x1F, 0};
  EXPECT_EQ(texel(2, clear, 0), 0x00000000u);
  EXPECT_EQ(texel(4, clear, 0), 0x000000FFu);
  // A 5 x 3 image decodes its padding: pitch 32, four rows, size kept.
  image.Width = 5;
  image.Height = 3;
  // 5 x 3 rounds up to 2 x 1 blocks of 8 bytes, which fills this array exactly. The decoded rows
  // are 8 texels of 4 bytes, hence the pitch of 32.
  uint8_t two[16] = {};
  image.Pixels = two;
  image.Format.Kind = ColorFormatKindDXT1;
  BASEIMAGE wide = image;
  ASSERT_EQ(BaseImage_ConvertToPlainFormat(&wide, 0), 0);
  EXPECT_EQ(wide.Pitch, 32);
  EXPECT_EQ(wide.Width, 5);
  EXPECT_EQ(wide.Height, 3);
  EXPECT_EQ(wide.Format.BitDepth, 32);
  EXPECT_EQ(wide.Format.AlphaMask, 0xFF000000u);
  BaseImage_Release(&wide);
  // A plain image keeps its block.
  BASEIMAGE plain;
  ASSERT_EQ(BaseImage_CreateARGB8(2, 2, &plain), 0);
  void* pixels = plain.Pixels;
  EXPECT_EQ(BaseImage_ConvertToPlainFormat(&plain, 1), 0);
  // With nothing to decode, the call succeeds without replacing or freeing the buffer, so pointers
  // into a plain image stay valid.
  EXPECT_EQ(plain.Pixels, pixels);
  BaseImage_Release(&plain);
}

TEST(ImageDds, MirroredBlocksLoadAsMirroredPixels) {
  const Rgba expected = Expected("dds_dxt5.dds");
  BASEIMAGE image;
  ASSERT_EQ(BaseImage_LoadWithDefaultParam(Wide(FixturePath("dds_dxt5.dds")).c_str(), nullptr, 0, 0, 0, 1, 0, &image,
                                           nullptr, nullptr),
            0);
  // The same file loads as DXT5 when it is not mirrored. The mirror flag brings the conversion to
  // plain pixels with it, so a caller that sets it cannot count on getting blocks back.
  EXPECT_EQ(image.Format.Kind, ColorFormatKindPlain);
  EXPECT_EQ(image.Format.AlphaMask, 0xFF000000u);
  const Rgba mirrored = ToRgba(image);
  ASSERT_EQ(mirrored.width, expected.width);
  // Column x of the mirrored row must equal column width - 1 - x of the expected one, all four
  // channels at once. The width check above has to come first because both indices use
  // expected.width.
  for (int y = 0; y < expected.height; ++y)
    for (int x = 0; x < expected.width; ++x)
      ASSERT_EQ(std::memcmp(&mirrored.pixels[4 * (y * expected.width + x)],
                            &expected.pixels[4 * (y * expected.width + expected.width - 1 - x)], 4),
                0)
          << x << "," << y;
  BaseImage_Release(&image);
}

TEST(ImageDds, WriterLayoutsAndRoundTrips) {
  // Two 1 x 1 ARGB8 levels: 4 data bytes and 4 zero bytes each.
  BASEIMAGE levels[2];
  for (BASEIMAGE& level : levels) {
    ASSERT_EQ(BaseImage_CreateARGB8(1, 1, &level), 0);
    *static_cast<uint32_t*>(level.Pixels) = 0x80402010;
  }
  // The third argument chooses a cube map and the fourth is the number of levels, taken from
  // consecutive array elements.
  ASSERT_EQ(SaveBaseImageToDds(L"chain.dds", levels, 0, 2), 0);
  std::string file = test_support::GetFile(L"chain.dds");
  std::vector<uint8_t> written(file.begin(), file.end());
  ASSERT_EQ(written.size(), 128u + 16);
  // 0x2100F is 0x1007 plus 0x8 for a given pitch and 0x20000 for the mip count.
  EXPECT_EQ(Le32(written, 8), 0x2100Fu);
  EXPECT_EQ(Le32(written, 28), 2u);
  // 0x401008 combines texture, mipmap and complex; 0x2 is the alpha bit of the caps.
  EXPECT_EQ(Le32(written, 108), 0x401008u | 0x2);
  EXPECT_EQ(Le32(written, 80), 0x41u);
  EXPECT_EQ(Le32(written, 128), 0x80402010u);
  // The zero bytes follow each level rather than the whole chain, so the second level starts at
  // 128 + 8 = 136.
  EXPECT_EQ(Le32(written, 132), 0u);
  EXPECT_EQ(Le32(written, 136), 0x80402010u);
  for (BASEIMAGE& level : levels) BaseImage_Release(&level);

  // Whole images load back as they were: packed, 16-bit and channel layouts.
  for (const char* name : {"dds_argb8.dds", "dds_rgb24.dds", "dds_d3d23.dds", "dds_d3d26.dds"}) {
    SCOPED_TRACE(name);
    BASEIMAGE image;
    ASSERT_EQ(Decode(Fixture(name), &image), 0);
    ASSERT_EQ(SaveBaseImageToDds(L"back.dds", &image, 0, 1), 0);
    file = test_support::GetFile(L"back.dds");
    // Rows are written without padding, even for 3-byte pixels whose row length is not a multiple
    // of 4.
    EXPECT_EQ(file.size(), 128u + static_cast<size_t>(image.Width) * image.Height * image.Format.BytesPerPixel);
    BASEIMAGE back;
    ASSERT_EQ(Decode({file.begin(), file.end()}, &back, BaseImage_LoadDds), 0);
    EXPECT_TRUE(ToRgba(back) == ToRgba(image));
    BaseImage_Release(&back);
    BaseImage_Release(&image);
  }
  BASEIMAGE half;
  ColorFormat format;
  ColorFormat_Setup(&format, 0, 0, 0, 0, 0, 4, 16, 1);
  ASSERT_EQ(BaseImage_CreateWithFormat(3, 2, &format, &half), 0);
  // 0x3C00 is 1.0 as a half float, and each of the 24 words differs. 3 x 2 pixels of 4 channels
  // and 2 bytes make the 48 bytes compared below, bit for bit.
  for (int i = 0; i < 24; ++i) static_cast<uint16_t*>(half.Pixels)[i] = static_cast<uint16_t>(0x3C00 + i);
  ASSERT_EQ(SaveBaseImageToDds(L"half.dds", &half, 0, 1), 0);
  file = test_support::GetFile(L"half.dds");
  BASEIMAGE back;
  ASSERT_EQ(Decode({file.begin(), file.end()}, &back, BaseImage_LoadDds), 0);
  EXPECT_EQ(back.Format.ChannelCount, 4);
  EXPECT_EQ(back.Format.IsFloat, 1);
  EXPECT_EQ(std::memcmp(back.Pixels, half.Pixels, 48), 0);
  BaseImage_Release(&back);
  // A cube map writes six faces.
  BASEIMAGE faces[6];
  // All six faces share the pixels of half, so only half is released at the end; releasing the
  // faces as well would free the same block again.
  for (BASEIMAGE& face : faces) face = half;
  ASSERT_EQ(SaveBaseImageToDds(L"cube.dds", faces, 1, 1), 0);
  file = test_support::GetFile(L"cube.dds");
  // Six faces of 48 bytes directly after the 128-byte header: the half-float format is written
  // without the 20-byte DX10 extension.
  EXPECT_EQ(file.size(), 128u + 6 * 48);
  ASSERT_EQ(Decode({file.begin(), file.end()}, &back, BaseImage_LoadDds), 0);
  EXPECT_EQ(back.ImageCount, 6);
  BaseImage_Release(&back);
  BaseImage_Release(&half);
}

TEST(ImageDds, WriterRefusalsLogAndLeaveNoFile) {
  struct Case {
    int channels, bits, isFloat;
    const char* log;
  };
  const Case cases[] = {
      {3, 32, 1, "ＤＤＳセーブエラー：非対応のfloat型チャンネル数です"},
      {2, 64, 1, "ＤＤＳセーブエラー：非対応のfloat型ビット数です"},
      {3, 16, 0, "ＤＤＳセーブエラー：非対応の整数型1チャンネル16ビットの型チャンネル数です"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.log);
    ColorFormat format;
    ColorFormat_Setup(&format, 0, 0, 0, 0, 0, c.channels, c.bits, c.isFloat);
    BASEIMAGE image;
    ASSERT_EQ(BaseImage_CreateWithFormat(2, 2, &format, &image), 0);
    // A file left by an earlier run would make the check for its absence fail, so it is removed
    // first.
    DeleteFileW(L"refused.dds");
    EXPECT_EQ(SaveBaseImageToDds(L"refused.dds", &image, 0, 1), -1);
    EXPECT_EQ(GetFileAttributesW(L"refused.dds"), INVALID_FILE_ATTRIBUTES);
    EXPECT_NE(test_support::ReadLog().find(c.log), std::string::npos);
    BaseImage_Release(&image);
  }
  BASEIMAGE image;
  ASSERT_EQ(BaseImage_CreateARGB8(2, 2, &image), 0);
  // The format is one the writer accepts, so this reaches the opening of the file, which fails
  // because the folder does not exist.
  EXPECT_EQ(SaveBaseImageToDds(L"no such folder\\out.dds", &image, 0, 1), -1);
  EXPECT_NE(test_support::ReadLog().find("ＤＤＳセーブ用ファイルのオープンに失敗しました"), std::string::npos);
  BaseImage_Release(&image);
}

TEST(ImageDds, DamagedFilesNeverCrashOrLeak) {
  for (const char* name : {"dds_dxt1.dds", "dds_dxt5.dds", "dds_argb8.dds", "im_dxt5_mips.dds"}) {
    const std::vector<uint8_t> good = Fixture(name);
    // An empty fixture would let both loops below pass without testing anything.
    ASSERT_FALSE(good.empty()) << name;
    // Each length up to 160 is tried, which covers the 128-byte header and the first data bytes;
    // after that steps of 37 keep the run short.
    for (size_t cut = 0; cut < good.size(); cut += cut < 160 ? 1 : 37)
      ExpectSoundDecode({good.begin(), good.begin() + cut}, std::string(name) + " cut at " + std::to_string(cut));
    for (size_t at = 0; at < 128; ++at)
      for (uint8_t mask : {0x01, 0x10, 0x80, 0xFF}) {
        // A fresh copy for each flip, so one damaged byte is tested at a time. The masks flip a
        // low, a middle or the top bit, or the whole byte.
        std::vector<uint8_t> flipped = good;
        flipped[at] ^= mask;
        ExpectSoundDecode(flipped, std::string(name) + " flip at " + std::to_string(at));
      }
  }
}
