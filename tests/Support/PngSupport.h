#pragma once
// RGB pictures of the tests as PNG files (link Deps::png).
#include <png.h>

#include <cstdint>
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

}  // namespace test_support
