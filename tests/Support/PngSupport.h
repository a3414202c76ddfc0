#pragma once
// RGB pictures of the tests as PNG files (link Deps::png).
#include <gtest/gtest.h>
#include <png.h>

#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

namespace test_support {

inline bool WritePng(const std::string& path, int width, int height, const std::vector<uint8_t>& rgb) {
  png_image png{};
  png.version = PNG_IMAGE_VERSION;
  png.width = static_cast<png_uint_32>(width);
  png.height = static_cast<png_uint_32>(height);
  png.format = PNG_FORMAT_RGB;
  return png_image_write_to_file(&png, path.c_str(), 0, rgb.data(), 0, nullptr) != 0;
}

// Empty when the file is missing or not a picture of that size.
inline std::vector<uint8_t> ReadPng(const std::string& path, int width, int height) {
  png_image png{};
  png.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_file(&png, path.c_str())) return {};
  png.format = PNG_FORMAT_RGB;
  std::vector<uint8_t> rgb(PNG_IMAGE_SIZE(png));
  const bool read = png_image_finish_read(&png, nullptr, rgb.data(), 0, nullptr) != 0;
  if (!read || static_cast<int>(png.width) != width || static_cast<int>(png.height) != height) return {};
  return rgb;
}

// The committed picture tests/data/`folder`/`name`: written (and the test
// failed, so that it is looked at first) when missing or when
// ZUZI_UPDATE_EXPECTED=1 is set; else rgb must equal it.
inline void ExpectCommittedPicture(const std::string& folder, const std::string& name, int width, int height,
                                   const std::vector<uint8_t>& rgb) {
  const std::string expected = std::string(ZUZI_TEST_DATA) + "/" + folder + "/" + name;
  const char* update = std::getenv("ZUZI_UPDATE_EXPECTED");
  const std::vector<uint8_t> stored = ReadPng(expected, width, height);
  if (stored.empty() || (update && std::string(update) == "1")) {
    ASSERT_TRUE(WritePng(expected, width, height, rgb));
    FAIL() << "wrote the expected image " << expected << ": look at it, then run again";
  }
  for (size_t i = 0; i < rgb.size(); ++i)
    if (rgb[i] != stored[i])
      FAIL() << name << " differs from " << expected << " first at pixel (" << i / 3 % width << ", "
             << i / 3 / width << ")";
}

}  // namespace test_support
