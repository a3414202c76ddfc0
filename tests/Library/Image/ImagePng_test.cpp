// The own PNG decoder and the libpng loader over the corpus of every colour
// type, bit depth, key and interlace, and over damaged files.
#include "Image/ImagePng.h"

#include <gtest/gtest.h>

#include <zlib.h>

#include <algorithm>
#include <filesystem>
#include <thread>

#include <windows.h>
#include <psapi.h>

#include "Image/ImageLibPng.h"
#include "Support/ImageTestSupport.h"

using namespace image_test;

namespace {

// A directory iterator yields its entries in no fixed order, so the names are sorted to run the
// corpus alike on each machine.
std::vector<std::string> PngFixtures() {
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(FixturePath("")))
    if (entry.path().extension() == ".png") names.push_back(entry.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

// Chunk starts of a PNG file, IEND's included.
std::vector<size_t> ChunkStarts(const std::vector<uint8_t>& png) {
  // The walk starts past the 8-byte signature. A chunk is 12 bytes plus its data: length, type and
  // checksum take 4 each. A length that runs past the file ends the loop, so the last start may
  // belong to a chunk that is not all there.
  std::vector<size_t> starts;
  for (size_t at = 8; at + 12 <= png.size();) {
    starts.push_back(at);
    const uint32_t length = png[at] << 24 | png[at + 1] << 16 | png[at + 2] << 8 | png[at + 3];
    at += 12 + static_cast<size_t>(length);
  }
  return starts;
}

// Writes into bytes that already exist, so callers resize first. The shift runs 24, 16, 8, 0: 37
// is stored as 0, 0, 0, 37.
void PutBe32(std::vector<uint8_t>& bytes, size_t at, uint32_t v) {
  for (int i = 0; i < 4; ++i) bytes[at + i] = static_cast<uint8_t>(v >> (24 - 8 * i));
}

}  // namespace

// Files whose names begin with "png_" have a stored picture, which checks libpng first; the own
// decoder is then held against libpng. Other files, such as the bench pictures, are only compared
// between the two decoders.
TEST(ImagePng, EveryColourTypeAndDepthDecodesLikeLibpng) {
  const std::vector<std::string> names = PngFixtures();
  ASSERT_GT(names.size(), 60u);
  int own = 0;
  for (const std::string& name : names) {
    SCOPED_TRACE(name);
    const std::vector<uint8_t> bytes = Fixture(name);
    const Rgba viaLibpng = DecodeRgba(bytes, BaseImage_LoadPng);
    // A failed decode shows as width 0. Without this stop, two failures could compare as equal
    // pictures below.
    ASSERT_GT(viaLibpng.width, 0);
    if (name.rfind("png_", 0) == 0) {
      EXPECT_TRUE(viaLibpng == Expected(name));
    }
    const bool interlaced = name.find("_i.png") != std::string::npos;
    const Rgba viaOwn = DecodeRgba(bytes, BaseImage_LoadPngInMemory);
    if (interlaced) {
      EXPECT_EQ(viaOwn.width, 0) << "interlaced files are left to libpng";
      continue;
    }
    ++own;
    EXPECT_TRUE(viaOwn == viaLibpng);
  }
  // Guards against a pass in which nearly every file was skipped as interlaced.
  EXPECT_GT(own, 30);
}

// Pins the format each kind of file is decoded to. Palette files stay at 8 bits per pixel,
// whatever their depth, with the highest index their depth allows: 4 bits give 15, 2 bits give 3.
// A colour key turns grey or RGB into 32 bits with alpha, and 16-bit RGB comes out as 24 bits.
TEST(ImagePng, OutputFormatsPalettesAndKeys) {
  struct Case {
    const char* name;
    int bitDepth, alphaWidth, maxPaletteIndex;
  };
  const Case cases[] = {
      {"png_c0_d8.png", 8, 0, 255},      {"png_c0_d1_key.png", 32, 8, 0}, {"png_c2_d16.png", 24, 0, 0},
      {"png_c2_d8_key.png", 32, 8, 0},   {"png_c3_d4.png", 8, 0, 15},     {"png_c3_d2_short.png", 8, 8, 3},
      {"png_c4_d16.png", 32, 8, 0},      {"png_c6_d8.png", 32, 8, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    BASEIMAGE image;
    ASSERT_EQ(Decode(Fixture(c.name), &image, BaseImage_LoadPngInMemory), 0);
    EXPECT_EQ(image.Format.BitDepth, c.bitDepth);
    EXPECT_EQ(image.Format.AlphaWidth, c.alphaWidth);
    EXPECT_EQ(image.Format.MaxPaletteIndex, c.maxPaletteIndex);
    // Rows are packed without padding, unlike the 4-byte rows of a BMP.
    EXPECT_EQ(image.Pitch, image.Width * image.Format.BytesPerPixel);
    BaseImage_Release(&image);
  }
  // Two tRNS bytes: entries past them are opaque; without tRNS every alpha is 0.
  BASEIMAGE image;
  ASSERT_EQ(Decode(Fixture("png_c3_d2_short.png"), &image, BaseImage_LoadPngInMemory), 0);
  EXPECT_EQ(image.Format.Palette[0].Alpha, 0);
  EXPECT_EQ(image.Format.Palette[1].Alpha, 128);
  // The check runs to 255 although 2-bit pixels reach index 3 at most: the whole table has to be
  // filled.
  for (int i = 2; i < 256; ++i) EXPECT_EQ(image.Format.Palette[i].Alpha, 255) << i;
  BaseImage_Release(&image);
  ASSERT_EQ(Decode(Fixture("png_c3_d2.png"), &image, BaseImage_LoadPngInMemory), 0);
  for (int i = 0; i < 4; ++i) EXPECT_EQ(image.Format.Palette[i].Alpha, 0) << i;
  BaseImage_Release(&image);
  // 16-bit keys match on their high bytes, in both decoders.
  EXPECT_TRUE(DecodeRgba(Fixture("png_key16.png"), BaseImage_LoadPngInMemory) == Expected("png_key16.png"));
  EXPECT_TRUE(DecodeRgba(Fixture("png_key16.png"), BaseImage_LoadPng) == Expected("png_key16.png"));
}

// With the last argument 1, both loaders fill in size, pitch and format but leave Pixels null.
// There is nothing to release, so the allocation count must be back where it was, including
// whatever libpng's loader used on the way.
TEST(ImagePng, HeaderOnlyAllocatesNothing) {
  for (ImageLoaderFunc loader : {BaseImage_LoadPngInMemory, BaseImage_LoadPng}) {
    const int before = Memory_GetAllocCount();
    BASEIMAGE image;
    ASSERT_EQ(Decode(Fixture("png_c2_d8.png"), &image, loader, 1), 0);
    EXPECT_EQ(image.Pixels, nullptr);
    EXPECT_EQ(image.Width, 37);
    EXPECT_EQ(image.Height, 23);
    EXPECT_EQ(image.Pitch, 37 * 3);
    EXPECT_EQ(image.Format.BitDepth, 24);
    EXPECT_EQ(Memory_GetAllocCount(), before);
  }
}

// Spoils one checksum byte in each chunk and expects an unchanged picture from the own decoder.
// Other tests here rely on this: they patch headers or write zero checksums without working out
// new ones.
TEST(ImagePng, IgnoresCrcsAndChunksAfterTheEnd) {
  std::vector<uint8_t> bytes = Fixture("png_c2_d8.png");
  const Rgba expected = Expected("png_c2_d8.png");
  for (size_t start : ChunkStarts(bytes)) {
    const uint32_t length = bytes[start] << 24 | bytes[start + 1] << 16 | bytes[start + 2] << 8 | bytes[start + 3];
    // The checksum follows 8 bytes of length and type and the data. Lengths stay as they were, so
    // the starts found before the loop remain right.
    bytes[start + 8 + length] ^= 0x5A;
  }
  EXPECT_TRUE(DecodeRgba(bytes, BaseImage_LoadPngInMemory) == expected);
  // A further IDAT after IEND changes nothing.
  std::vector<uint8_t> withTail = Fixture("png_c6_d8.png");
  EXPECT_TRUE(DecodeRgba(withTail, BaseImage_LoadPngInMemory) == Expected("png_c6_d8.png"));
}

// No particular result is expected of a damaged file, only that ExpectSoundDecode holds. Each
// damage goes to the own decoder alone and then, with no loader named, through the chain.
TEST(ImagePng, DamagedFilesNeverCrashOrLeak) {
  for (const char* name : {"png_c2_d8.png", "png_c3_d4_full.png", "png_c0_d16_key.png", "png_c6_d16_i.png"}) {
    const std::vector<uint8_t> good = Fixture(name);
    const std::vector<size_t> starts = ChunkStarts(good);
    // Cut at every chunk boundary, inside each chunk header and one byte short.
    for (size_t start : starts)
      for (size_t cut : {start, start + 3, start + 8, start + 13}) {
        // IEND is 12 bytes long, so its start + 13 lies past the end of the file; such a cut would
        // also read beyond the source vector.
        if (cut >= good.size()) continue;
        const std::vector<uint8_t> cutBytes(good.begin(), good.begin() + cut);
        ExpectSoundDecode(cutBytes, std::string(name) + " cut at " + std::to_string(cut), BaseImage_LoadPngInMemory);
        ExpectSoundDecode(cutBytes, std::string(name) + " chain, cut at " + std::to_string(cut));
      }
    ExpectSoundDecode({good.begin(), good.end() - 1}, std::string(name) + " one byte short");
    // Bit flips in the signature, every header byte and every chunk length.
    std::vector<size_t> positions;
    // 33 bytes are the 8 of the signature and the 25 of the IHDR chunk (12 + 13). The IHDR length
    // is added again by the loop below, which merely repeats those flips.
    for (size_t i = 0; i < 33; ++i) positions.push_back(i);
    for (size_t start : starts)
      for (size_t i = 0; i < 4; ++i) positions.push_back(start + i);
    for (size_t at : positions)
      for (int bit : {0, 3, 7}) {
        // A fresh copy for each flip keeps the damage to a single bit. Bit 7 of a length's first
        // byte, for example, turns 13 into 0x8000000D.
        std::vector<uint8_t> flipped = good;
        flipped[at] ^= static_cast<uint8_t>(1 << bit);
        ExpectSoundDecode(flipped, std::string(name) + " flip at " + std::to_string(at), BaseImage_LoadPngInMemory);
        ExpectSoundDecode(flipped, std::string(name) + " chain, flip at " + std::to_string(at));
      }
  }
}

TEST(ImagePng, HugeOrInvalidHeadersAreRefusedBeforeAllocating) {
  const std::vector<uint8_t> good = Fixture("png_c6_d8.png");
  struct Case {
    uint32_t width, height;
    uint8_t depth, colorType, interlace;
  };
  // The first three sizes are out of reach, and two of them wrap in 32 bits: 0x40000000 pixels of
  // 4 bytes make 2^32, as do 65536 x 65536 pixels. Then come an empty width, a 16-bit palette, the
  // undefined colour type 5 and 4-bit RGB. The last is valid PNG, but interlaced, which the own
  // decoder declines.
  const Case cases[] = {
      {0x7FFFFFFF, 0x7FFFFFFF, 8, 6, 0}, {0x40000000, 2, 8, 6, 0}, {65536, 65536, 8, 6, 0}, {0, 5, 8, 6, 0},
      {37, 23, 16, 3, 0},                {37, 23, 8, 5, 0},        {37, 23, 4, 2, 0},        {37, 23, 8, 6, 1},
  };
  for (const Case& c : cases) {
    std::vector<uint8_t> bytes = good;
    // IHDR data begins at byte 16: width, height at 20, depth at 24, colour type at 25, interlace
    // at 28. The checksum goes stale, which the own decoder does not look at, so a refusal comes
    // from the fields themselves.
    PutBe32(bytes, 16, c.width);
    PutBe32(bytes, 20, c.height);
    bytes[24] = c.depth;
    bytes[25] = c.colorType;
    bytes[28] = c.interlace;
    BASEIMAGE image;
    const int before = Memory_GetAllocCount();
    const size_t total = Memory_GetAllocTotalSize();
    EXPECT_EQ(Decode(bytes, &image, BaseImage_LoadPngInMemory), -1) << c.width << "x" << c.height;
    // Count and total size are both compared with the values taken before the call, so a refusal
    // may leave no block behind.
    EXPECT_EQ(Memory_GetAllocCount(), before);
    EXPECT_EQ(Memory_GetAllocTotalSize(), total);
    ExpectSoundDecode(bytes, "chain " + std::to_string(c.width));
  }
}

// The most memory the process has had committed at once.
size_t PeakCommit() {
  PROCESS_MEMORY_COUNTERS counters{};
  counters.cb = sizeof counters;
  K32GetProcessMemoryInfo(GetCurrentProcess(), &counters, sizeof counters);
  // The peak only rises during the life of the process. A large block that is freed again before
  // the call returns therefore still shows.
  return counters.PeakPagefileUsage;
}

// A text chunk stating 1.8 GB in a file of a few hundred bytes: libpng
// allocated and cleared what it stated before the read failed. It is
// refused with no more than the image's own memory; the same chunk fitting
// the file still loads, and so does one after the image's end.
TEST(ImagePng, AChunkStatingMoreThanTheFileIsRefusedBeforeLibpngAllocatesIt) {
  const std::vector<uint8_t> good = Fixture("png_c3_d2.png");
  // Offset 33, the first byte behind the signature and the IHDR chunk, where a text chunk may
  // stand.
  const size_t afterHeader = 8 + 12 + 13;
  const auto withText = [&](uint32_t stated, size_t at) {
    std::vector<uint8_t> bytes(good.begin(), good.begin() + static_cast<std::ptrdiff_t>(at));
    // 22 bytes: length, type, ten bytes of data ("Comment", a zero, "hi") and the checksum. Length
    // and checksum are filled in below.
    const uint8_t head[] = {0, 0, 0, 0, 't', 'E', 'X', 't', 'C', 'o', 'm', 'm', 'e', 'n', 't', 0, 'h', 'i', 0, 0, 0, 0};
    bytes.insert(bytes.end(), head, head + sizeof head);
    PutBe32(bytes, at, stated);
    // The checksum covers type and data, 4 + 10 bytes, but not the length. It is right for the ten
    // bytes present, so with a stated length of 10 the chunk is valid.
    PutBe32(bytes, at + 18, static_cast<uint32_t>(crc32(0, &bytes[at + 4], 14)));
    bytes.insert(bytes.end(), good.begin() + static_cast<std::ptrdiff_t>(at), good.end());
    return bytes;
  };
  // Has to be read before the first decode, as the limit of 64 MiB below applies to the growth
  // since this point. The stated 0x6F000000 bytes would exceed it many times over.
  const size_t before = PeakCommit();
  BASEIMAGE image;
  EXPECT_EQ(Decode(withText(0x6F000000, afterHeader), &image, BaseImage_LoadPng), -1);
  EXPECT_EQ(Decode(withText(0x6F000000, afterHeader), &image, BaseImage_LoadPng, 1), -1);
  EXPECT_LT(PeakCommit() - before, size_t{64} << 20);
  const Rgba expected = DecodeRgba(good, BaseImage_LoadPng);
  EXPECT_TRUE(DecodeRgba(withText(10, afterHeader), BaseImage_LoadPng) == expected);
  // Inserted at the end of the file, the same oversized chunk stands behind IEND and must not
  // matter.
  EXPECT_TRUE(DecodeRgba(withText(0x6F000000, good.size()), BaseImage_LoadPng) == expected);
}

// The data stream cut into chunks of every size, empty ones among them,
// decodes as the file it came from; one byte short it is refused.
TEST(ImagePng, DataChunksOfAnySizeJoin) {
  const std::vector<uint8_t> good = Fixture("bench_photo.png");
  const Rgba expected = DecodeRgba(good, BaseImage_LoadPng);
  ASSERT_GT(expected.width, 0);
  std::vector<uint8_t> stream;
  std::vector<uint8_t> head(good.begin(), good.begin() + 8), tail;
  for (size_t start : ChunkStarts(good)) {
    const uint32_t length = good[start] << 24 | good[start + 1] << 16 | good[start + 2] << 8 | good[start + 3];
    const auto begin = good.begin() + start, end = begin + 12 + length;
    // IDAT data is gathered without its framing. Other chunks go to head until some data has been
    // seen and to tail afterwards, so the palette stays in front of the data and IEND behind it.
    if (std::equal(begin + 4, begin + 8, "IDAT")) stream.insert(stream.end(), begin + 8, begin + 8 + length);
    else (stream.empty() ? head : tail).insert((stream.empty() ? head : tail).end(), begin, end);
  }
  const auto rechunk = [&](size_t streamBytes) {
    std::vector<uint8_t> bytes = head;
    // The sizes run 0, 3, 24, 171, 1200, 3403 and so on. The position advances by the old size
    // before the next one is worked out, so the first chunk is empty and the loop still moves on.
    for (size_t at = 0, size = 0; at < streamBytes; at += size, size = (size * 7 + 3) % 5000) {
      // The last chunk is cut to what remains of the stream.
      const size_t n = std::min(size, streamBytes - at);
      const size_t chunk = bytes.size();
      bytes.resize(chunk + 8);
      PutBe32(bytes, chunk, static_cast<uint32_t>(n));
      std::copy_n("IDAT", 4, bytes.begin() + chunk + 4);
      bytes.insert(bytes.end(), stream.begin() + at, stream.begin() + at + n);
      bytes.resize(bytes.size() + 4);  // checksums are not read
    }
    bytes.insert(bytes.end(), tail.begin(), tail.end());
    return bytes;
  };
  EXPECT_TRUE(DecodeRgba(rechunk(stream.size()), BaseImage_LoadPngInMemory) == expected);
  // A zlib stream ends with a 4-byte checksum, so one missing byte is refused even though it holds
  // no pixel data.
  EXPECT_EQ(DecodeRgba(rechunk(stream.size() - 1), BaseImage_LoadPngInMemory).width, 0);
}

TEST(ImagePng, UndefinedFilterTypeIsRefused) {
  // Rebuild the single IDAT of a file with the filter byte of row 5 set to 5.
  const std::vector<uint8_t> good = Fixture("png_c2_d16.png");
  std::vector<uint8_t> bytes(good.begin(), good.begin() + 8);
  for (size_t start : ChunkStarts(good)) {
    const uint32_t length = good[start] << 24 | good[start + 1] << 16 | good[start + 2] << 8 | good[start + 3];
    std::vector<uint8_t> data(good.begin() + start + 8, good.begin() + start + 8 + length);
    if (std::equal(good.begin() + start + 4, good.begin() + start + 8, "IDAT")) {
      // Unpacked, a row is one filter byte and 37 pixels of 6 bytes, 223 in all, and there are 23
      // rows: 5129 bytes. Row 5 begins at 1115, and its first byte is the filter. PNG defines
      // filters 0 to 4.
      std::vector<uint8_t> raw((37 * 6 + 1) * 23);
      uLongf rawSize = static_cast<uLongf>(raw.size());
      // uncompress needs the complete stream in one call, hence a file with a single IDAT.
      ASSERT_EQ(uncompress(raw.data(), &rawSize, data.data(), length), Z_OK);
      raw[5 * (37 * 6 + 1)] = 5;
      // compress takes the room available in packedSize and returns the bytes used there, so the
      // buffer is first sized for the worst case and then trimmed.
      uLongf packedSize = compressBound(rawSize);
      data.resize(packedSize);
      ASSERT_EQ(compress(data.data(), &packedSize, raw.data(), rawSize), Z_OK);
      data.resize(packedSize);
    }
    const size_t at = bytes.size();
    bytes.resize(at + 8);
    PutBe32(bytes, at, static_cast<uint32_t>(data.size()));
    std::copy(good.begin() + start + 4, good.begin() + start + 8, bytes.begin() + at + 4);
    bytes.insert(bytes.end(), data.begin(), data.end());
    // Unlike the tests of the own decoder alone, this one needs a true checksum: libpng would
    // otherwise reject the chunk for that and not reach the filter byte.
    const uint32_t crc = static_cast<uint32_t>(crc32(crc32(0, bytes.data() + at + 4, 4), data.data(),
                                                      static_cast<uInt>(data.size())));
    bytes.resize(bytes.size() + 4);
    PutBe32(bytes, bytes.size() - 4, crc);
  }
  EXPECT_EQ(DecodeRgba(bytes, BaseImage_LoadPngInMemory).width, 0);
  EXPECT_EQ(DecodeRgba(bytes).width, 0) << "libpng refuses it as well";
  ExpectSoundDecode(bytes, "filter 5");
}

// More decodes at once than the decoder keeps work space for: each one's
// picture is whole and right, whichever space it used.
TEST(ImagePng, DecodesAlikeOnManyThreadsAtOnce) {
  const std::vector<std::string> names = {"bench_photo.png", "bench_rgba.png", "bench_gray.png", "bench_pal.png",
                                          "png_c6_d8.png", "png_c0_d16.png", "png_c2_d8.png"};
  std::vector<std::vector<uint8_t>> files;
  std::vector<Rgba> expected;
  for (const std::string& name : names) {
    files.push_back(Fixture(name));
    // The reference pictures come from libpng, one after another, before any thread starts, so
    // they do not depend on the decoder under test.
    expected.push_back(DecodeRgba(files.back(), BaseImage_LoadPng));
    ASSERT_GT(expected.back().width, 0) << name;
  }
  constexpr int kThreads = 7, kRounds = 3;
  std::vector<int> wrong(kThreads);
  std::vector<std::thread> threads;
  // The thread number is captured by value because the loop goes on changing it; the rest is
  // shared by reference and outlives the threads, which are joined below.
  for (int t = 0; t < kThreads; ++t)
    threads.emplace_back([&, t] {
      for (int round = 0; round < kRounds; ++round)
        for (size_t i = 0; i < files.size(); ++i) {
          // Each thread starts at another file, so that sizes change under every slot.
          const size_t k = (i + t) % files.size();
          // Each thread writes its own element only, so no lock is needed. The counts are read
          // after the join and reported from the main thread.
          wrong[t] += !(DecodeRgba(files[k], BaseImage_LoadPngInMemory) == expected[k]);
        }
    });
  for (std::thread& thread : threads) thread.join();
  for (int t = 0; t < kThreads; ++t) EXPECT_EQ(wrong[t], 0) << "thread " << t;
}
