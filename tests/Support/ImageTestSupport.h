#pragma once
// Helpers of the image tests: the fixtures written at build time
// (tests/Library/Image/make_image_fixtures.py), decoding bytes with one
// loader or the whole chain, and an image's pixels as RGBA bytes.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "Core/Memory.h"
#include "Image/ImageLoad.h"

namespace image_test {

inline std::string FixturePath(const std::string& name) { return std::string(ZUZI_BUILD_DIR) + "/imagefixtures/" + name; }

inline std::vector<uint8_t> ReadBytes(const std::string& path) {
  std::vector<uint8_t> bytes;
  if (FILE* f = std::fopen(path.c_str(), "rb")) {
    for (int c; (c = std::fgetc(f)) != EOF;) bytes.push_back(static_cast<uint8_t>(c));
    std::fclose(f);
  }
  return bytes;
}
inline std::vector<uint8_t> Fixture(const std::string& name) { return ReadBytes(FixturePath(name)); }

struct Rgba {
  int width = 0, height = 0;
  std::vector<uint8_t> pixels;  // R, G, B, A
  bool operator==(const Rgba& o) const { return width == o.width && height == o.height && pixels == o.pixels; }
};

// What the fixture's picture must decode to.
inline Rgba Expected(const std::string& name) {
  const std::vector<uint8_t> bytes = Fixture(name + ".rgba");
  Rgba result;
  if (bytes.size() < 8) return result;
  std::memcpy(&result.width, bytes.data(), 4);
  std::memcpy(&result.height, bytes.data() + 4, 4);
  result.pixels.assign(bytes.begin() + 8, bytes.end());
  return result;
}

// The pixels as RGBA; one-byte pixels through the palette, alpha 255 when
// the format has none.
inline Rgba ToRgba(const BASEIMAGE& image) {
  Rgba result{image.Width, image.Height, {}};
  const ColorFormat& f = image.Format;
  for (int y = 0; y < image.Height; ++y)
    for (int x = 0; x < image.Width; ++x) {
      uint32_t argb;
      if (f.BytesPerPixel == 1) {
        const uint8_t index = static_cast<const uint8_t*>(image.Pixels)[y * image.Pitch + x];
        const ColorFormatPaletteEntry& e = f.Palette[index];
        argb = static_cast<uint32_t>(e.Alpha) << 24 | e.Red << 16 | e.Green << 8 | e.Blue;
      } else {
        argb = BaseImage_GetPixelARGB(&image, x, y);
      }
      if (!f.AlphaWidth) argb |= 0xFF000000;
      result.pixels.insert(result.pixels.end(), {static_cast<uint8_t>(argb >> 16), static_cast<uint8_t>(argb >> 8),
                                                 static_cast<uint8_t>(argb), static_cast<uint8_t>(argb >> 24)});
    }
  return result;
}

inline std::wstring Wide(const std::string& s) { return std::wstring(s.begin(), s.end()); }

// The largest difference of any channel; 256 when the sizes differ.
inline int MaxDifference(const Rgba& a, const Rgba& b) {
  if (a.width != b.width || a.height != b.height || a.pixels.size() != b.pixels.size()) return 256;
  int worst = 0;
  for (size_t i = 0; i < a.pixels.size(); ++i) {
    const int d = a.pixels[i] > b.pixels[i] ? a.pixels[i] - b.pixels[i] : b.pixels[i] - a.pixels[i];
    worst = d > worst ? d : worst;
  }
  return worst;
}

// The next mip level of `up` (rows of `upWidth` words in `format`), w x h
// words: each channel the floor of the mean of its 2 x 2 box, the bits
// outside the channels 0.
inline std::vector<uint32_t> HalvedLevel(const std::vector<uint32_t>& up, int upWidth, int w, int h,
                                         const ColorFormat& format) {
  const uint32_t masks[4] = {format.RedMask, format.GreenMask, format.BlueMask, format.AlphaMask};
  const int locations[4] = {format.RedLoc, format.GreenLoc, format.BlueLoc, format.AlphaLoc};
  std::vector<uint32_t> level;
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      uint32_t word = 0;
      for (int c = 0; c < 4; ++c) {
        uint32_t sum = 0;
        for (int dy = 0; dy < 2; ++dy)
          for (int dx = 0; dx < 2; ++dx) sum += (up[(2 * y + dy) * upWidth + 2 * x + dx] & masks[c]) >> locations[c];
        word |= (sum / 4) << locations[c] & masks[c];
      }
      level.push_back(word);
    }
  return level;
}

// Runs one loader, or the whole chain when loader is null, over the bytes.
inline int Decode(const std::vector<uint8_t>& bytes, BASEIMAGE* image, ImageLoaderFunc loader = nullptr,
                  int headerOnly = 0) {
  std::memset(image, 0, sizeof *image);
  MemoryStream* memory = File_CreateMemoryStream(bytes.data(), static_cast<uint32_t>(bytes.size()));
  ImageStream stream{*File_GetMemoryStreamFunctions(), reinterpret_cast<FileStreamId>(memory)};
  int result;
  if (loader) {
    result = loader(&stream, image, headerOnly);
  } else {
    ImageLoadParam param;
    BaseImage_InitLoadParam(&param, headerOnly);
    result = BaseImage_DecodeStream(&param, &stream, image);
  }
  stream.functions.Close(stream.word);
  return result;
}

// Decoded pixels, or an empty picture when the loader refused.
inline Rgba DecodeRgba(const std::vector<uint8_t>& bytes, ImageLoaderFunc loader = nullptr) {
  BASEIMAGE image;
  if (Decode(bytes, &image, loader) != 0) return {};
  Rgba result = ToRgba(image);
  BaseImage_Release(&image);
  return result;
}

// A decode that refuses must leave nothing allocated; one that takes the
// data must give a whole image.
inline void ExpectSoundDecode(const std::vector<uint8_t>& bytes, const std::string& what,
                              ImageLoaderFunc loader = nullptr) {
  const int before = Memory_GetAllocCount();
  BASEIMAGE image;
  const int result = Decode(bytes, &image, loader);
  if (result == 0) {
    EXPECT_NE(image.Pixels, nullptr) << what;
    EXPECT_GT(image.Width, 0) << what;
    EXPECT_GT(image.Height, 0) << what;
    BaseImage_Release(&image);
  } else {
    EXPECT_EQ(image.Pixels, nullptr) << what;
  }
  EXPECT_EQ(Memory_GetAllocCount(), before) << what;
}

}  // namespace image_test
