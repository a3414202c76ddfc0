#pragma once
// The software image the renderer's tests and benchmarks draw into: one
// record that releases itself, with pixel access by coordinates.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "Software/MemImg.h"

namespace test_support {

enum class MemImgKind { Palette, Direct, DirectAlpha };

struct MemImgImage {
  MEMIMG m{};
  // An empty record, for tests that call MemImgCreate themselves.
  MemImgImage() = default;
  // A zero-filled image; ends the run when it cannot be made.
  MemImgImage(int width, int height, int format, MemImgKind kind = MemImgKind::Direct, uint32_t trans = 0) {
    if (MemImgCreate(&m, width, height, trans, format, kind == MemImgKind::Palette, kind == MemImgKind::DirectAlpha) != 0)
      std::abort();
    std::memset(m.Base->PixelBuffer, 0, static_cast<size_t>(m.Base->Pitch) * height);
  }
  MemImgImage(const MemImgImage&) = delete;
  MemImgImage& operator=(const MemImgImage&) = delete;
  ~MemImgImage() { MemImgRelease(&m); }

  MemImgBase* operator->() const { return m.Base; }
  int Bytes() const { return MemImgBytesPerPixel(&m); }
  uint8_t* At(int x, int y) const { return MemImgPixelAddress(&m, x, y); }
  // The pixel's bytes (1, 2 or 4) as a number.
  uint32_t Get(int x, int y) const {
    uint32_t v = 0;
    std::memcpy(&v, At(x, y), Bytes());
    return v;
  }
  void Set(int x, int y, uint32_t v) { std::memcpy(At(x, y), &v, Bytes()); }
  // The first sizeof(Pixel) bytes at the pixel, whatever the format.
  template <typename Pixel>
  Pixel Read(int x, int y) const {
    Pixel p;
    std::memcpy(&p, At(x, y), sizeof p);
    return p;
  }
  // Every byte of the rows, pitch padding included.
  std::vector<uint8_t> Buffer() const {
    return {m.Base->PixelBuffer, m.Base->PixelBuffer + static_cast<size_t>(m.Base->Pitch) * m.Base->Height};
  }
  uint32_t* Palette32() const { return static_cast<uint32_t*>(m.Base->Palette); }
  uint16_t* Palette16() const { return static_cast<uint16_t*>(m.Base->Palette); }
};

}  // namespace test_support
