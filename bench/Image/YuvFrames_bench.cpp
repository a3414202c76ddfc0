// The YUV frame converters beside libyuv's nearest equivalent on the same
// frames, one run, as a ratio (libyuv's time over ours: above 1.0 is
// faster). libyuv's packed and NV12 conversions use its own matrices
// (full-range BT.601 where it has one), which cost the same per pixel; NV11
// and YVYU have no peer there.
#include <cstdint>
#include <cstdio>
#include <functional>
#include <random>
#include <vector>

#include "Bench.h"
#include "Image/BaseImageYuv.h"

#ifdef ZUZI_HAVE_LIBYUV
#include <libyuv.h>
#endif

namespace {

constexpr int kRuns = 40, kFrames = 10;

struct Size {
  int w, h;
};

// Milliseconds per frame: the best of kRuns runs of kFrames frames, ours
// and the peer's in turns.
void Report(const char* name, const Size& size, const std::function<void()>& ours,
            const std::function<void()>& peer) {
  const auto frames = [](const std::function<void()>& work) {
    return [&work] {
      for (int i = 0; i < kFrames; ++i) work();
    };
  };
  const double scale = 1e3 / kFrames;
  if (!peer) {
    std::printf("%-14s %4dx%-4d %9.3f %9s %8s\n", name, size.w, size.h,
                Bench_BestSeconds(kRuns, frames(ours)) * scale, "-", "-");
    return;
  }
  const auto times = Bench_BestSecondsInTurns(kRuns, frames(ours), frames(peer));
  std::printf("%-14s %4dx%-4d %9.3f %9.3f %7.2fx\n", name, size.w, size.h, times.first * scale,
              times.second * scale, times.second / times.first);
}

}  // namespace

int main() {
  std::printf("%-14s %9s %9s %9s %8s\n", "frame", "size", "ours ms", "libyuv ms", "ratio");
  for (const Size size : {Size{640, 480}, Size{1280, 720}}) {
    const int w = size.w, h = size.h;
    std::mt19937 random(3);
    std::vector<uint8_t> frame(static_cast<size_t>(w) * h * 2);
    for (auto& b : frame) b = static_cast<uint8_t>(random());
    std::vector<uint8_t> out(static_cast<size_t>(w) * h * 4), y(static_cast<size_t>(w) * h),
        uv(static_cast<size_t>(w) * h);
    BASEIMAGE image{};
    ColorFormat_SetXRGB8(&image.Format);
    image.Width = w, image.Height = h, image.Pitch = 4 * w, image.Pixels = out.data();
    const uint8_t* f = frame.data();
    const uint8_t* chroma = f + static_cast<size_t>(w) * h;
    const uint8_t* u420 = chroma + static_cast<size_t>(w / 2) * (h / 2);
    const auto decode = [&](BaseImageYuvLayout layout) {
      return [&, layout] { BaseImage_DecodeYuvFrame(layout, f, frame.size(), w, h, &image); };
    };
    const auto split = [&](BaseImageYuvLayout layout) {
      return [&, layout] { BaseImage_SplitYuvFrame(layout, f, frame.size(), w, h, y.data(), y.size(), uv.data(), uv.size()); };
    };
    std::function<void()> nv12, yv12, yuy2, uyvy, yv12Split, nv12Split;
#ifdef ZUZI_HAVE_LIBYUV
    uint8_t* d = out.data();
    nv12 = [&] { libyuv::NV12ToARGBMatrix(f, w, chroma, w, d, 4 * w, &libyuv::kYuvJPEGConstants, w, h); };
    yv12 = [&] {
      libyuv::I420ToARGBMatrix(f, w, u420, w / 2, chroma, w / 2, d, 4 * w, &libyuv::kYuvJPEGConstants, w, h);
    };
    yuy2 = [&] { libyuv::YUY2ToARGB(f, 2 * w, d, 4 * w, w, h); };
    uyvy = [&] { libyuv::UYVYToARGB(f, 2 * w, d, 4 * w, w, h); };
    yv12Split = [&] { libyuv::I420ToNV12(f, w, u420, w / 2, chroma, w / 2, y.data(), w, uv.data(), w, w, h); };
    nv12Split = [&] { libyuv::NV12Copy(f, w, chroma, w, y.data(), w, uv.data(), w, w, h); };
#endif
    Report("decode NV12", size, decode(BaseImageYuv_NV12), nv12);
    Report("decode YV12", size, decode(BaseImageYuv_YV12), yv12);
    Report("decode YUY2", size, decode(BaseImageYuv_YUY2), yuy2);
    Report("decode UYVY", size, decode(BaseImageYuv_UYVY), uyvy);
    Report("decode YVYU", size, decode(BaseImageYuv_YVYU), nullptr);
    Report("decode NV11", size, decode(BaseImageYuv_NV11), nullptr);
    Report("split YV12", size, split(BaseImageYuv_YV12), yv12Split);
    Report("split NV12", size, split(BaseImageYuv_NV12), nv12Split);
    Report("split YUY2", size, split(BaseImageYuv_YUY2), nullptr);
  }
  return 0;
}
