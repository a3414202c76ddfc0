#pragma once
// Test canvas for the shape routines: a software image inside a larger base,
// so that guard rows and columns all round it (and the pitch padding) show
// any write outside the image; and a byte-for-byte model of the same base on
// which the tests replay what the reference says is drawn.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <map>
#include <random>
#include <utility>
#include <vector>

#include "Library/Software/MemImgReference.h"
#include "Library/Software/MemImgShapeReference.h"
#include "Software/MemImg.h"

namespace shape_test {

namespace ref = memimg_reference;

constexpr int Guard = 3;

class Canvas {
 public:
  Canvas(int pixelFormat, int width, int height) : width_(width), height_(height) {
    MEMIMG whole{};
    EXPECT_EQ(MemImgCreate(&whole, width + 2 * Guard, height + 2 * Guard, 0, pixelFormat, 0, 0), 0);
    view_ = MEMIMG{};
    MemImgMakeView(&view_, &whole, Guard, Guard, width, height);
    MemImgRelease(&whole);
    std::memset(Block(), 0, BlockSize());
  }
  ~Canvas() { MemImgRelease(&view_); }
  Canvas(const Canvas&) = delete;
  Canvas& operator=(const Canvas&) = delete;

  MEMIMG* Image() { return &view_; }
  int Format() const { return view_.Base->PixelFormat; }
  int BytesPerPixel() const { return view_.Base->ColorFormatDesc->BytesPerPixel; }
  uint8_t* Block() const { return view_.Base->PixelBuffer; }
  size_t BlockSize() const { return static_cast<size_t>(view_.Base->Pitch) * view_.Base->Height; }
  std::vector<uint8_t> Bytes() const { return {Block(), Block() + BlockSize()}; }

  void Randomise(std::mt19937& random) {
    std::generate(Block(), Block() + BlockSize(), [&] { return static_cast<uint8_t>(random()); });
  }

  // Image coordinates; guard pixels have negative or too large ones.
  uint32_t Get(int x, int y) const { return Read(Block(), x, y); }
  void Set(int x, int y, uint32_t v) { Write(Block(), x, y, v); }

  // The value of every pixel of image and guards that is not 0.
  std::map<std::pair<int, int>, uint32_t> NonZero() const {
    std::map<std::pair<int, int>, uint32_t> found;
    for (int y = -Guard; y < height_ + Guard; ++y)
      for (int x = -Guard; x < width_ + Guard; ++x)
        if (uint32_t v = Get(x, y)) found[{x, y}] = v;
    return found;
  }

  // Blends the colour into the model's pixels in the order given, as the
  // reference kernel does; pixel addresses as the image's own.
  void Replay(std::vector<uint8_t>* model, const std::vector<Point>& points, int mode, int param,
              uint32_t bright, uint32_t colour) const {
    for (const Point& p : points)
      ref::BlendInPlace(model->data() + Offset(static_cast<int>(p.x), static_cast<int>(p.y)), Format(), mode,
                        param, bright, colour);
  }

  // Compares the whole block with the model and names the first difference.
  ::testing::AssertionResult Matches(const std::vector<uint8_t>& model) const {
    if (std::memcmp(model.data(), Block(), BlockSize()) == 0) return ::testing::AssertionSuccess();
    const int pitch = view_.Base->Pitch;
    for (size_t i = 0; i < BlockSize(); ++i)
      if (model[i] != Block()[i]) {
        const int row = static_cast<int>(i / pitch), column = static_cast<int>(i % pitch) / BytesPerPixel();
        return ::testing::AssertionFailure()
               << "first difference at pixel (" << column - Guard << ", " << row - Guard
               << ") of the image: " << std::hex << Read(Block(), column - Guard, row - Guard)
               << ", expected " << Read(model.data(), column - Guard, row - Guard);
      }
    return ::testing::AssertionFailure();
  }

 private:
  size_t Offset(int x, int y) const {
    return static_cast<size_t>(y + Guard) * view_.Base->Pitch + static_cast<size_t>(x + Guard) * BytesPerPixel();
  }
  uint32_t Read(const uint8_t* block, int x, int y) const {
    uint32_t v = 0;
    std::memcpy(&v, block + Offset(x, y), Format() == 0 ? 2 : 4);
    return v;
  }
  void Write(uint8_t* block, int x, int y, uint32_t v) const {
    std::memcpy(block + Offset(x, y), &v, Format() == 0 ? 2 : 4);
  }

  int width_, height_;
  MEMIMG view_{};
};

// The draw state the routines read.
inline void SetState(const GraphicsRect& area, int mode, int param, uint32_t bright) {
  MemImgSetDrawArea(&area);
  MemImgSetBlendMode(mode, param);
  MemImgSetDrawBright(bright);
}

// A random draw state: every drawing mode, a few that draw nothing, the
// parameter's end values often, brightness off half the time, and draw
// areas inside the image, as wide as it, or reaching past it.
struct RandomState {
  GraphicsRect area;
  int mode, param;
  uint32_t bright, colour;
};
inline RandomState MakeRandomState(std::mt19937& random, int pixelFormat, int width, int height) {
  static const int modes[] = {0, 1, 2, 3, 4, 10, 11, 0, 1, 2, 3, 4, 10, 11, 5, 9, 12, -1};
  RandomState s{};
  const auto pick = [&](int n) { return static_cast<int>(random() % static_cast<uint32_t>(n)); };
  switch (pick(4)) {
    case 0: s.area = {0, 0, width, height}; break;
    case 1: s.area = {-pick(5), -pick(5), width + pick(5), height + pick(5)}; break;
    default: {
      const int l = pick(width), t = pick(height);
      s.area = {l, t, l + pick(width - l + 1), t + pick(height - t + 1)};
    }
  }
  s.mode = modes[pick(std::size(modes))];
  const int p = pick(6);
  s.param = p == 0 ? 0 : p == 1 ? 255 : pick(256);
  s.bright = pick(2) ? 0xFFFFFF : static_cast<uint32_t>(random());
  s.colour = static_cast<uint32_t>(random());
  if (pixelFormat == 0) s.colour &= 0xFFFF;
  return s;
}

}  // namespace shape_test
