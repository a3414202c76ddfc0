/*
 * Parses a line-based picture description in one pass and writes the result as an 8-bit RGBA PNG.
 * Directives take effect in file order: palette entries have to precede the fill or rows that use
 * them, and size and scale have to precede the first painting, which fixes the buffer's
 * dimensions. Painting goes into a memory buffer already enlarged by the scale. The PNG is opened
 * only after the whole text has passed its checks, so bad input leaves an existing output file
 * untouched.
 */
#include "PixelArt.h"

#include <png.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <fstream>
#include <map>
#include <sstream>
#include <stdexcept>
#include <vector>

namespace {

using Rgba = std::array<unsigned char, 4>;

[[noreturn]] void Fail(const std::string& path, int line, const std::string& what) {
  throw std::runtime_error(path + ":" + std::to_string(line) + ": " + what);
}

void WritePng(const std::string& path, int width, int height, const std::vector<unsigned char>& rgba) {
  FILE* file = std::fopen(path.c_str(), "wb");
  if (!file) throw std::runtime_error("cannot write " + path);
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png_create_info_struct(png);
  // libpng reports errors by jumping back here with a non-zero result, so cleanup for every later
  // png_ call sits in this branch.
  if (setjmp(png_jmpbuf(png))) {
    png_destroy_write_struct(&png, &info);
    std::fclose(file);
    throw std::runtime_error("PNG error writing " + path);
  }
  png_init_io(png, file);
  png_set_IHDR(png, info, width, height, 8, PNG_COLOR_TYPE_RGBA, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
               PNG_FILTER_TYPE_DEFAULT);
  png_write_info(png, info);
  // The offset is widened before multiplying, as width * height * 4 can exceed an int for large
  // scaled pictures.
  for (int y = 0; y < height; ++y) png_write_row(png, rgba.data() + static_cast<size_t>(y) * width * 4);
  png_write_end(png, nullptr);
  png_destroy_write_struct(&png, &info);
  // Closing flushes buffered bytes, so a full disk may show up only now.
  if (std::fclose(file) != 0) throw std::runtime_error("cannot write " + path);
}

}  // namespace

void ConvertPixelArt(const std::string& sourcePath, const std::string& pngPath) {
  std::ifstream in(sourcePath);
  if (!in) throw std::runtime_error("cannot read " + sourcePath);
  int width = 0, height = 0, scale = 1, row = 0, lineNumber = 0;
  std::map<char, Rgba> palette;
  std::vector<unsigned char> pixels;
  auto put = [&](int x, int y, const Rgba& color) {
    for (int dy = 0; dy < scale; ++dy)
      for (int dx = 0; dx < scale; ++dx) {
        // Byte offset of one output pixel: with width 10 and scale 2, x=3, y=1, dx=1, dy=0 gives
        // (2 * 20 + 7) * 4 = 188.
        size_t at = (static_cast<size_t>(y * scale + dy) * width * scale + x * scale + dx) * 4;
        std::copy(color.begin(), color.end(), pixels.begin() + at);
      }
  };
  for (std::string line; std::getline(in, line);) {
    ++lineNumber;
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (line.empty() || line[0] == '#') continue;
    std::istringstream words(line);
    std::string first;
    words >> first;
    if (first == "size") {
      words >> width >> height;
      if (!words || width <= 0 || height <= 0 || width > 4096 || height > 4096) Fail(sourcePath, lineNumber, "bad size");
    } else if (first == "scale") {
      words >> scale;
      if (!words || scale < 1 || scale > 64) Fail(sourcePath, lineNumber, "bad scale");
    } else if (first == "fill") {
      char c = 0;
      words >> c;
      // Checked first because palette[c] would silently insert an unknown key.
      if (!palette.count(c)) Fail(sourcePath, lineNumber, "fill with an unknown colour");
      if (pixels.empty()) pixels.assign(static_cast<size_t>(width) * scale * height * scale * 4, 0);
      for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) put(x, y, palette[c]);
    } else if (first.size() == 1 && line.size() > 1 && line[1] == ' ') {
      // Rows hold no blanks, so "<c> ..." is a palette entry.
      std::string word;
      std::istringstream rest(line.substr(2));
      rest >> word;
      if (word == "transparent") {
        palette[first[0]] = {0, 0, 0, 0};
        continue;
      }
      int r = 0, g = 0, b = 0, a = 255;
      std::istringstream numbers(line.substr(2));
      numbers >> r >> g >> b;
      if (!numbers) Fail(sourcePath, lineNumber, "bad palette entry");
      // A failed read can store 0 in a, so opaque is restored.
      if (!(numbers >> a)) a = 255;
      palette[first[0]] = {static_cast<unsigned char>(r), static_cast<unsigned char>(g), static_cast<unsigned char>(b),
                           static_cast<unsigned char>(a)};
    } else {
      // One-character lines also arrive here, which lets pictures of width 1 have rows.
      if (width == 0) Fail(sourcePath, lineNumber, "rows before the size");
      if (static_cast<int>(line.size()) != width) Fail(sourcePath, lineNumber, "row is not W characters");
      if (row >= height) Fail(sourcePath, lineNumber, "more than H rows");
      // After a fill the buffer exists already, and the rows paint over it.
      if (pixels.empty()) pixels.assign(static_cast<size_t>(width) * scale * height * scale * 4, 0);
      for (int x = 0; x < width; ++x) {
        auto found = palette.find(line[x]);
        if (found == palette.end()) Fail(sourcePath, lineNumber, std::string("unknown colour '") + line[x] + "'");
        put(x, row, found->second);
      }
      ++row;
    }
  }
  if (width == 0) Fail(sourcePath, lineNumber, "no size");
  if (pixels.empty()) Fail(sourcePath, lineNumber, "no pixels");
  // A fill alone is a complete picture, but once one row is given, all H are required.
  if (row != 0 && row != height) Fail(sourcePath, lineNumber, "fewer than H rows");
  WritePng(pngPath, width * scale, height * scale, pixels);
}
