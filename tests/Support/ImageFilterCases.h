#pragma once
// Image filters on graphs held as textures of a hardware back end under
// Wine: a table of calls through the public entries, run on the device and
// in software mode on the same pixels, and the results compared. Kinds the
// back end has no pass for, and graphs too large for a work target, are
// read from the device, filtered on the CPU and uploaded again.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdarg>
#include <cstdint>
#include <cstdlib>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "Graphics/GraphicsCreate.h"
#include "Graphics/GraphicsDraw.h"
#include "Graphics/GraphicsHandle.h"
#include "Graphics/GraphicsLoad.h"
#include "Graphics/GraphicsScreen.h"
#include "Graphics/GraphicsShape.h"
#include "Graphics/ImageFilter.h"
#include "Graphics/ImageFilterPlatform.h"
#include "Image/BaseImage.h"
#include "Support/D3D11LibrarySupport.h"
#include "Support/D3D11TestSupport.h"
#include "Support/RendererSheet.h"
#include "Support/TestSupport.h"

namespace image_filter_cases {

constexpr int kWidth = 64, kHeight = 20;

// Premultiplied colour that changes smoothly, with some noise; alpha from
// 40 to 255.
inline uint32_t Picture(int x, int y) {
  const uint32_t noise = static_cast<uint32_t>((x * 7919 + y * 104729) % 23);
  const uint32_t a = 40 + static_cast<uint32_t>((x * 3 + y * 11) % 216);
  const uint32_t r = std::min<uint32_t>(255, static_cast<uint32_t>(x * 4) + noise);
  const uint32_t g = static_cast<uint32_t>(255 - x * 2 - y * 3);
  const uint32_t b = static_cast<uint32_t>((x * y + 3 * noise) & 0xFF);
  return a << 24 | (r * a / 255) << 16 | (g * a / 255) << 8 | b * a / 255;
}
inline uint32_t Background(int x, int y) {
  return 0xFF000000u | static_cast<uint32_t>(y * 9) << 16 | static_cast<uint32_t>(x * 3) << 8 | 0x40u;
}

// A graph's pixels as 0xAARRGGBB, or the screen's top-left corner's.
inline std::vector<uint32_t> ReadGraph(int graph) {
  BASEIMAGE image{};
  std::vector<uint32_t> out;
  if (ImageFilter_ReadGraphRect(graph, &image, nullptr) != 0) return out;
  for (int y = 0; y < image.Height; ++y)
    for (int x = 0; x < image.Width; ++x) out.push_back(BaseImage_GetPixelARGB(&image, x, y));
  BaseImage_Release(&image);
  return out;
}

// Where the filter's result goes: back into the source, a plain graph, a
// drawable graph without alpha, a part derived from one (the whole drawable
// graph is compared), or the screen; drawable graphs and the screen compare
// colour only.
enum class Into { Self, Plain, Drawable, DrawablePart, Screen };
// What the source is: a whole graph, a part derived from one (its pixels
// do not start at texel (0, 0)), or a graph over several textures.
enum class From { Whole, Derived, Pieces };

struct FilterCase {
  const char* what;
  From from;
  Into into;
  std::function<int(int source, int dest)> apply;
  // The device computes in floats; the software rules in integers.
  int tolerance;
  // Direct3D 9 draws it on the device too (every row does on Direct3D 11),
  // within the tolerance and direct3D9Slack levels more: its hue turns in
  // two passes, with hue, saturation and lightness in 8 bits between them.
  bool direct3D9 = false;
  int direct3D9Slack = 0;
};

// A half-size chroma graph: U in blue, V in green.
inline uint32_t Chroma(int x, int y) {
  return 0xFF000000u | static_cast<uint32_t>((x * 23 + y * 41) & 0xFF) << 8 | static_cast<uint32_t>((x * 57 + y * 13) & 0xFF);
}
// A 256 x 1 gradient map of changing colour and alpha.
inline uint32_t Map(int x, int) {
  const uint32_t i = static_cast<uint32_t>(x);
  return (128 + i / 2) << 24 | i << 16 | (255 - i) << 8 | (i * 3 / 4);
}

// A filter call with its own graph (a map, a chroma or blend graph) made
// for it and deleted after.
inline int WithGraph(int width, int height, uint32_t (*pixel)(int, int), const std::function<int(int)>& call) {
  const int graph = d3d11_library_test::MakeGraph(width, height, pixel);
  const int result = call(graph);
  DeleteGraphHandle(graph);
  return result;
}

// The blend form over the whole source, the blend graph spread over it.
inline int BlendCall(int source, int blend, int dest, int ratio, int kind, ...) {
  va_list args;
  va_start(args, kind);
  const int result =
      ImageFilter_Dispatch(1, source, blend, dest, ratio, kind, 0, 0, kWidth, kHeight, 0, 0, 0, 0, 0, 0, 0, 0, args);
  va_end(args);
  return result;
}
inline int Blended(int source, int dest, int ratio, int kind, int sR = 0, int sG = 0, int sB = 0, int sA = 0) {
  return WithGraph(kWidth, kHeight, Background,
                   [&](int blend) { return BlendCall(source, blend, dest, ratio, kind, sR, sG, sB, sA); });
}

inline const FilterCase kCases[] = {
    {"mono", From::Whole, Into::Self, [](int s, int) { return ApplyImageFilter(s, ImageFilterKind_Mono, 50, -80); }, 2, true},
    {"blur 8 in place", From::Whole, Into::Self, [](int s, int) { return ApplyImageFilter(s, 1, 8, 300); }, 3, true},
    {"blur 16 into a plain graph", From::Whole, Into::Plain,
     [](int s, int d) { return ApplyImageFilterBlt(s, d, 1, 16, 800); }, 3, true},
    {"blur 32 into a drawable graph", From::Whole, Into::Drawable,
     [](int s, int d) { return ApplyImageFilterBlt(s, d, 1, 32, 2000); }, 3, true},
    {"invert", From::Whole, Into::Self, [](int s, int) { return ApplyImageFilter(s, ImageFilterKind_Invert); }, 1, true},
    {"invert premultiplied", From::Whole, Into::Self, [](int s, int) { return ApplyImageFilter(s, 24); }, 2, true},
    {"level", From::Whole, Into::Self, [](int s, int) { return ApplyImageFilter(s, 7, 30, 220, 100, 10, 240); }, 2, true},
    {"level with gamma 0.8", From::Whole, Into::Self,
     [](int s, int) { return ApplyImageFilter(s, 7, 0, 255, 80, 0, 255); }, 3, true},
    // The device samples the gamma table between its entries, which lie
    // far apart near black for a gamma above 1.
    {"level premultiplied", From::Whole, Into::Self,
     [](int s, int) { return ApplyImageFilter(s, 25, 20, 200, 120, 0, 255); }, 5, true},
    {"premultiplied alpha", From::Whole, Into::Self, [](int s, int) { return ApplyImageFilter(s, 11); }, 2, true},
    {"interpolated alpha", From::Whole, Into::Self, [](int s, int) { return ApplyImageFilter(s, 12); }, 2, true},
    {"a rectangle inverted elsewhere in a plain graph", From::Whole, Into::Plain,
     [](int s, int d) { return ApplyImageFilterRectBlt(s, d, 4, 2, 40, 18, 10, 1, ImageFilterKind_Invert); }, 1, true},
    {"invert into part of a drawable graph", From::Whole, Into::DrawablePart,
     [](int s, int d) { return ApplyImageFilterBlt(s, d, ImageFilterKind_Invert); }, 1, true},
    {"invert in place of part of a drawable graph", From::Whole, Into::DrawablePart,
     [](int, int d) { return ApplyImageFilter(d, ImageFilterKind_Invert); }, 1, true},
    {"blur of width 12 onto the screen", From::Whole, Into::Screen,
     [](int s, int) { return ApplyImageFilterBlt(s, -2, 1, 12, 600); }, 3, true},
    {"invert onto the screen", From::Whole, Into::Screen,
     [](int s, int) { return ApplyImageFilterBlt(s, -2, ImageFilterKind_Invert); }, 1, true},
    {"invert of a derived graph", From::Derived, Into::Self,
     [](int s, int) { return ApplyImageFilter(s, ImageFilterKind_Invert); }, 1, true},
    {"blur of a derived graph", From::Derived, Into::Plain,
     [](int s, int d) { return ApplyImageFilterBlt(s, d, 1, 8, 300); }, 3, true},
    {"invert over several textures", From::Pieces, Into::Self,
     [](int s, int) { return ApplyImageFilter(s, ImageFilterKind_Invert); }, 1, true},
    {"blur over several textures", From::Pieces, Into::Plain,
     [](int s, int d) { return ApplyImageFilterBlt(s, d, 1, 16, 500); }, 3, true},
    {"reduction by 2 in place", From::Whole, Into::Self, [](int s, int) { return ApplyImageFilter(s, 2, 2); }, 2, true},
    {"reduction by 4", From::Whole, Into::Plain, [](int s, int d) { return ApplyImageFilterBlt(s, d, 2, 4); }, 2, true},
    {"reduction by 8 of a derived graph", From::Derived, Into::Plain,
     [](int s, int d) { return ApplyImageFilterBlt(s, d, 2, 8); }, 2, true},
    // The thresholds lie at least 0.2 of a level from every pixel's
    // luminance: the device's weights (0.299, 0.587, 0.114) and the software
    // rule's (1224, 2404, 466) / 4096 differ by up to 0.1 of a level. The
    // lightness rules truncate at every step in software.
    {"bright clip with a fill", From::Whole, Into::Self,
     [](int s, int) { return ApplyImageFilter(s, 3, 2, 90, 1, 0x3060C0, 200); }, 1, true},
    {"bright clip with any fill flag but 0", From::Whole, Into::Self,
     [](int s, int) { return ApplyImageFilter(s, 3, 2, 90, 2, 0x3060C0, 200); }, 1, true},
    {"bright clip keeping the graph's pixels", From::Whole, Into::Self,
     [](int s, int) { return ApplyImageFilter(s, 3, 5, 100, 0, 0, 0); }, 1, true},
    {"bright clip keeping the destination's pixels", From::Whole, Into::Plain,
     [](int s, int d) { return ApplyImageFilterBlt(s, d, 3, 2, 108, 0, 0, 0); }, 1, true},
    {"bright clip premultiplied", From::Whole, Into::Plain,
     [](int s, int d) { return ApplyImageFilterBlt(s, d, 21, 5, 118, 1, 0xFF8000, 128); }, 2, true},
    {"brightness scale", From::Whole, Into::Self, [](int s, int) { return ApplyImageFilter(s, 4, 40, 200); }, 5, true},
    {"brightness scale premultiplied", From::Whole, Into::Self,
     [](int s, int) { return ApplyImageFilter(s, 22, 200, 30); }, 6, true},
    {"hue turned", From::Whole, Into::Self, [](int s, int) { return ApplyImageFilter(s, 5, 0, 60, 50, -30); }, 5, true, 1},
    {"hue set", From::Whole, Into::Drawable, [](int s, int d) { return ApplyImageFilterBlt(s, d, 5, 1, 200, -100, 40); }, 5, true},
    {"hue premultiplied", From::Whole, Into::Self, [](int s, int) { return ApplyImageFilter(s, 23, 0, -90, 0, 0); }, 6, true},
    {"two colours", From::Whole, Into::Self,
     [](int s, int) { return ApplyImageFilter(s, 8, 100, 0xFF0000, 200, 0x00FF00, 100); }, 1, true},
    {"two colours premultiplied", From::Whole, Into::Self,
     [](int s, int) { return ApplyImageFilter(s, 26, 118, 0x204060, 255, 0xC0A080, 64); }, 1, true},
    {"gradient map", From::Whole, Into::Self,
     [](int s, int) { return WithGraph(256, 1, Map, [&](int map) { return ApplyImageFilter(s, 9, map, 0); }); }, 3, true},
    {"gradient map reversed premultiplied", From::Whole, Into::Plain,
     [](int s, int d) { return WithGraph(256, 1, Map, [&](int map) { return ApplyImageFilterBlt(s, d, 27, map, 1); }); },
     3, true},
    {"replacement", From::Whole, Into::Self,
     [](int s, int) {
       const uint32_t p = Picture(10, 5);
       return ApplyImageFilter(s, 10, (p >> 16) & 0xFF, (p >> 8) & 0xFF, p & 0xFF, p >> 24, 1, 2, 3, 4);
     },
     0, true},
    {"YUV with a chroma graph", From::Whole, Into::Plain,
     [](int s, int d) {
       return WithGraph(kWidth / 2, kHeight / 2, Chroma, [&](int uv) { return ApplyImageFilterBlt(s, d, 14, uv); });
     },
     1, true},
    {"YUV with alpha from the right half", From::Whole, Into::Plain,
     [](int s, int d) {
       return WithGraph(kWidth / 2, kHeight / 2, Chroma, [&](int uv) {
         return ApplyImageFilterRectBlt(s, d, 0, 0, kWidth / 2, kHeight, 0, 0, 16, uv);
       });
     },
     1, true},
    {"blend normal", From::Whole, Into::Plain, [](int s, int d) { return Blended(s, d, 200, 0); }, 2, true},
    {"blend multiple", From::Whole, Into::Self, [](int s, int) { return Blended(s, s, 255, 2); }, 2, true},
    {"blend screen", From::Whole, Into::Plain, [](int s, int d) { return Blended(s, d, 128, 5); }, 2, true},
    {"blend overlay", From::Whole, Into::Plain, [](int s, int d) { return Blended(s, d, 255, 6); }, 3, true},
    {"blend dodge", From::Whole, Into::Plain, [](int s, int d) { return Blended(s, d, 180, 7); }, 3, true},
    {"blend burn", From::Whole, Into::Plain, [](int s, int d) { return Blended(s, d, 180, 8); }, 3, true},
    {"blend soft light", From::Whole, Into::Plain, [](int s, int d) { return Blended(s, d, 255, 11); }, 3, true},
    {"blend exclusion", From::Whole, Into::Plain, [](int s, int d) { return Blended(s, d, 100, 13); }, 3, true},
    {"blend normal by alpha", From::Whole, Into::Plain, [](int s, int d) { return Blended(s, d, 160, 14); }, 3, true},
    {"blend add by alpha", From::Whole, Into::Plain, [](int s, int d) { return Blended(s, d, 160, 15); }, 3, true},
    {"blend alpha only", From::Whole, Into::Plain, [](int s, int d) { return Blended(s, d, 200, 16); }, 2, true},
    {"blend normal premultiplied", From::Whole, Into::Plain, [](int s, int d) { return Blended(s, d, 200, 17); }, 3, true},
    {"blend add by alpha premultiplied", From::Whole, Into::Plain,
     [](int s, int d) { return Blended(s, d, 160, 32); }, 4, true},
    {"mix from the source alone", From::Whole, Into::Plain, [](int s, int d) { return Blended(s, d, 0, 1, 2, 1, 0, 3); },
     0, true},
    {"mix from the blend graph alone", From::Whole, Into::Plain,
     [](int s, int d) { return Blended(s, d, 0, 1, 7, 4, 5, 6); }, 0, true},
    {"mix of one source channel and the blend alpha", From::Whole, Into::Plain,
     [](int s, int d) { return Blended(s, d, 0, 18, 1, 1, 1, 7); }, 0, true},
    {"mix of the blend graph's colour and the source alpha", From::Whole, Into::Plain,
     [](int s, int d) { return Blended(s, d, 0, 1, 4, 5, 6, 3); }, 0, true},
    {"mix in general", From::Whole, Into::Plain, [](int s, int d) { return Blended(s, d, 0, 1, 8, 3, 6, 0); }, 0, true},
};

struct Outcome {
  int result = -1;
  int draws = 0;
  int pieces = 0;
  std::vector<uint32_t> pixels;
};

// Every case on a library started anew on the back end of `selector`.
inline std::vector<Outcome> RunCases(int selector) {
  std::vector<Outcome> outcomes;
  renderer_sheet::StartLibrary(selector);
  for (const FilterCase& c : kCases) {
    Outcome o;
    const int whole = d3d11_library_test::MakeGraph(kWidth, kHeight, Picture);
    int source = whole;
    if (c.from == From::Derived) source = DeriveGraphFromRect(8, 4, 40, 12, whole);
    if (c.from == From::Pieces) {
      // Textures of at most 32 texels a side split the picture.
      const int limit = Graphics_Image_TextureCaps.maxTextureSize;
      if (selector != 0) Graphics_Image_TextureCaps.maxTextureSize = 32;
      source = d3d11_library_test::MakeGraph(kWidth, kHeight, Picture);
      Graphics_Image_TextureCaps.maxTextureSize = limit;
    }
    EXPECT_GE(source, 0);
    if (const GraphHandleEntry* entry = Graphics_Image_GetGraphEntry(source, 0)) o.pieces = entry->pieceCount;
    int dest = -1, drawable = -1;
    if (c.into == Into::Plain) dest = d3d11_library_test::MakeGraph(kWidth, kHeight, Background);
    if (c.into == Into::Drawable || c.into == Into::DrawablePart) {
      dest = CreateDrawableGraph(kWidth, kHeight, 0);
      const int background = d3d11_library_test::MakeGraph(kWidth, kHeight, Background);
      SetActiveDrawScreen(dest);
      DrawGraphAt(0, 0, background, 0);
      SetActiveDrawScreen(-2);
      DeleteGraphHandle(background);
      if (c.into == Into::DrawablePart) {
        drawable = dest;
        dest = DeriveGraphFromRect(6, 3, 50, 16, drawable);
      }
    }
    if (c.into == Into::Screen) ClearDrawScreenWhole();
    const int before = Graphics_Present.drawCalls;
    o.result = c.apply(source, dest);
    o.draws = Graphics_Present.drawCalls - before;
    if (c.into == Into::Screen) {
      o.pixels = d3d11_library_test::ReadDrawScreen(kWidth, kHeight);
    } else {
      o.pixels = ReadGraph(c.into == Into::Self ? source : drawable >= 0 ? drawable : dest);
    }
    for (int graph : {dest, drawable, source, whole})
      if (graph >= 0) DeleteGraphHandle(graph);
    outcomes.push_back(o);
  }
  Library_Terminate();
  return outcomes;
}

// The cases in software mode and on the back end of `selector`, compared.
inline void ExpectDeviceMatchesSoftware(int selector) {
  const std::vector<Outcome> software = RunCases(0);
  const std::vector<Outcome> device = RunCases(selector);
  ASSERT_EQ(software.size(), std::size(kCases));
  ASSERT_EQ(device.size(), std::size(kCases));
  for (size_t i = 0; i < std::size(kCases); ++i) {
    const FilterCase& c = kCases[i];
    SCOPED_TRACE(c.what);
    EXPECT_EQ(software[i].result, 0);
    EXPECT_EQ(device[i].result, 0);
    EXPECT_EQ(software[i].draws, 0);
    // Drawn by the shaders, not read back and uploaded.
    if (selector == 2 || c.direct3D9) {
      EXPECT_GT(device[i].draws, 0);
    }
    if (c.from == From::Pieces) {
      EXPECT_GT(device[i].pieces, 1);
    }
    ASSERT_FALSE(software[i].pixels.empty());
    ASSERT_EQ(device[i].pixels.size(), software[i].pixels.size());
    const int width = c.from == From::Derived && c.into == Into::Self ? 40 : kWidth;
    std::string where;
    const bool alpha = !(c.into == Into::Drawable || c.into == Into::DrawablePart || c.into == Into::Screen);
    EXPECT_LE(d3d11_test::MaxChannelDifference(device[i].pixels, software[i].pixels, width, &where, alpha),
              c.tolerance + (selector == 1 ? c.direct3D9Slack : 0))
        << where;
  }
}

// Opaque pixels that change from place to place in a new graph.
inline int MakeOpaqueGraph(int width, int height) {
  return d3d11_library_test::MakeGraph(width, height, [](int x, int y) {
    return 0xFF000000u | static_cast<uint32_t>(x * 37 + y * 11) << 16 | static_cast<uint32_t>(x * y) << 8 |
           static_cast<uint32_t>(200 - x);
  });
}

inline void ExpectInvertedInPlace(int graph) {
  std::vector<uint32_t> pixels = ReadGraph(graph);
  EXPECT_EQ(ApplyImageFilter(graph, ImageFilterKind_Invert), 0);
  for (uint32_t& p : pixels) p ^= 0x00FFFFFF;
  EXPECT_EQ(ReadGraph(graph), pixels);
}

// A level of gamma 1 over the whole range changes nothing and an inversion
// follows, through the gamma table and the shaders made anew after the
// device was (the first round: before anything is remade).
inline void ExpectLevelAndInvertAfter(const std::function<void()>& remake) {
  for (int round = 0; round < 2; ++round) {
    SCOPED_TRACE(round);
    if (round == 1) remake();
    const int graph = MakeOpaqueGraph(20, 10);
    const std::vector<uint32_t> pixels = ReadGraph(graph);
    EXPECT_EQ(ApplyImageFilter(graph, ImageFilterKind_Level, 0, 255, 100, 0, 255), 0);
    EXPECT_GE(ImageFilter_ShaderCache.gammaGraph, 0);
    EXPECT_EQ(ApplyImageFilter(graph, ImageFilterKind_Invert), 0);
    const std::vector<uint32_t> out = ReadGraph(graph);
    ASSERT_EQ(out.size(), pixels.size());
    for (size_t i = 0; i < out.size(); ++i)
      for (int shift : {0, 8, 16})
        EXPECT_NEAR(static_cast<int>((out[i] >> shift) & 0xFF), 255 - static_cast<int>((pixels[i] >> shift) & 0xFF),
                    1)
            << i;
    DeleteGraphHandle(graph);
  }
}

// A kind with no software rule: resampling the graph to its own size gives
// it back (the kernels weigh the texel under each pixel centre alone);
// resampling to twice the size keeps every source pixel's colour at the
// centre of its 2 x 2 block within the kernels' reach.
inline void ExpectResamplingToKeepPixels(int graph, int kind) {
  SCOPED_TRACE(kind);
  const std::vector<uint32_t> pixels = ReadGraph(graph);
  const int same = CreateDrawableGraph(16, 8, 0);
  EXPECT_EQ(ApplyImageFilterBlt(graph, same, kind, 16, 8), 0);
  std::string where;
  EXPECT_LE(d3d11_test::MaxChannelDifference(ReadGraph(same), pixels, 16, &where), 1) << where;
  // Doubled: a smooth picture stays near its source pixels.
  std::vector<uint32_t> smooth(16 * 8);
  for (int i = 0; i < 128; ++i)
    smooth[i] = 0xFF000000u | static_cast<uint32_t>((i % 16) * 16) << 16 | static_cast<uint32_t>((i / 16) * 32) << 8;
  const int gentle = d3d11_library_test::MakeGraph(16, 8, [&](int x, int y) { return smooth[y * 16 + x]; });
  const int twice = CreateDrawableGraph(32, 16, 0);
  EXPECT_EQ(ApplyImageFilterBlt(gentle, twice, kind, 32, 16), 0);
  const std::vector<uint32_t> big = ReadGraph(twice);
  ASSERT_EQ(big.size(), 32u * 16u);
  for (int y = 1; y < 7; ++y)
    for (int x = 1; x < 15; ++x)
      for (int shift : {8, 16}) {
        const int expected = static_cast<int>((smooth[y * 16 + x] >> shift) & 0xFF);
        const int got = static_cast<int>((big[(2 * y) * 32 + 2 * x] >> shift) & 0xFF);
        EXPECT_NEAR(got, expected, 16) << x << "," << y;  // a quarter texel off a linear ramp of 16 or 32
      }
  for (int g : {same, gentle, twice}) DeleteGraphHandle(g);
}

// Lanczos resampling of the picture to each size, into drawable graphs
// with alpha, on a library started anew on the back end of `selector`;
// the source's texture size and the draws with each.
struct Resampled {
  int textureWidth = 0, textureHeight = 0, draws = 0;
  std::vector<uint32_t> pixels;
};
inline std::vector<Resampled> RunLanczos(int selector, const std::vector<std::pair<int, int>>& sizes) {
  std::vector<Resampled> out;
  renderer_sheet::StartLibrary(selector);
  const int source = d3d11_library_test::MakeGraph(kWidth, kHeight, Picture);
  for (const auto& [w, h] : sizes) {
    Resampled r;
    GetGraphTextureSizeInfo(source, &r.textureWidth, &r.textureHeight);
    const int dest = CreateDrawableGraph(w, h, 1);
    const int before = Graphics_Present.drawCalls;
    EXPECT_EQ(ApplyImageFilterBlt(source, dest, ImageFilterKind_Lanczos3, w, h), 0);
    r.draws = Graphics_Present.drawCalls - before;
    r.pixels = ReadGraph(dest);
    DeleteGraphHandle(dest);
    out.push_back(r);
  }
  DeleteGraphHandle(source);
  Library_Terminate();
  return out;
}

// Work targets (workTarget(width, height, slot), plain format) are
// power-of-two render targets kept per size class and slot; when anything
// deletes them the next need makes them again.
inline void ExpectWorkTargetsKeptAndMadeAgain(const std::function<int(int, int, int)>& workTarget) {
  const int target = workTarget(300, 200, 1);
  ASSERT_GE(target, 0);
  int w = 0, h = 0;
  ASSERT_EQ(GetGraphSizeInfo(target, &w, &h), 0);
  EXPECT_EQ(w, 512);
  EXPECT_EQ(h, 256);
  EXPECT_TRUE(Graphics_Image_GetGraphEntry(target, 0)->source->format.drawTarget);
  EXPECT_EQ(workTarget(400, 130, 1), target);
  EXPECT_NE(workTarget(400, 130, 0), target);
  EXPECT_NE(workTarget(600, 130, 1), target);

  // An in-place filter leaves its result in a work target first.
  int graph = MakeOpaqueGraph(300, 200);
  ExpectInvertedInPlace(graph);
  EXPECT_EQ(workTarget(300, 200, 1), target);

  DeleteAllGraphs();
  EXPECT_FALSE(IsGraphHandleLive(target));
  graph = MakeOpaqueGraph(300, 200);
  ExpectInvertedInPlace(graph);
  EXPECT_TRUE(IsGraphHandleLive(workTarget(300, 200, 1)));
  DeleteGraphHandle(graph);

  // Beyond the largest texture nothing is made.
  const size_t from = test_support::ReadLog().size();
  EXPECT_EQ(workTarget(40000, 10, 0), -1);
  EXPECT_NE(test_support::ReadLog().find("作業用描画可能テクスチャの作成に失敗しました Size:65536x16", from),
            std::string::npos);
}

// A shader the device refuses: every call that needs it logs its name, and
// the graph keeps its pixels. spoil(true) spoils the archive's copy of
// "Invert.pso" in place, spoil(false) mends it.
inline void ExpectAMissingShaderLoggedAndDrawingNothing(const std::function<void(bool)>& spoil) {
  const int graph = MakeOpaqueGraph(8, 4);
  const std::vector<uint32_t> pixels = ReadGraph(graph);
  ASSERT_EQ(ApplyImageFilter(graph, ImageFilterKind_Invert), 0);
  const int shader = ImageFilter_ShaderCache.shaders[ImageFilterShader_Invert];
  ASSERT_GE(shader, 0);
  const std::vector<uint32_t> inverted = ReadGraph(graph);
  ASSERT_NE(inverted, pixels);
  spoil(true);
  // The cell forgets a deleted shader.
  DeleteGraphHandle(shader);
  EXPECT_EQ(ImageFilter_ShaderCache.shaders[ImageFilterShader_Invert], -1);

  const size_t from = test_support::ReadLog().size();
  for (int call = 0; call < 2; ++call) EXPECT_EQ(ApplyImageFilter(graph, ImageFilterKind_Invert), 0);
  EXPECT_EQ(ReadGraph(graph), inverted);
  const std::string log = test_support::ReadLog().substr(from);
  const std::string line = "フィルター用シェーダーの作成に失敗しました Invert.pso";
  size_t count = 0;
  for (size_t at = log.find(line); at != std::string::npos; at = log.find(line, at + 1)) ++count;
  EXPECT_EQ(count, 2u) << log;

  spoil(false);
  EXPECT_EQ(ApplyImageFilter(graph, ImageFilterKind_Invert), 0);
  EXPECT_EQ(ReadGraph(graph), pixels);
  DeleteGraphHandle(graph);
}

// Drawing after filters() lands where the draw state says: the passes'
// own targets, viewport and shaders do not stay on the device.
inline void ExpectDrawingToGoOnAfter(const std::function<void(int graph)>& filters) {
  const int target = CreateDrawableGraph(32, 16, 0);
  const int graph = MakeOpaqueGraph(40, 30);
  ASSERT_GE(target, 0);
  ASSERT_EQ(SetActiveDrawScreen(target), 0);
  ClearDrawScreenWhole();
  ASSERT_EQ(DrawFilledRectangleShape(0, 0, 8, 8, 0xFF0000), 0);
  filters(graph);
  ASSERT_EQ(DrawFilledRectangleShape(20, 8, 28, 16, 0x00FF00), 0);
  const std::vector<uint32_t> screen = d3d11_library_test::ReadDrawScreen(32, 16);
  ASSERT_EQ(screen.size(), 32u * 16u);
  EXPECT_EQ(screen[0], 0xFF0000u);
  EXPECT_EQ(screen[7 * 32 + 7], 0xFF0000u);
  EXPECT_EQ(screen[8 * 32 + 20], 0x00FF00u);
  EXPECT_EQ(screen[15 * 32 + 27], 0x00FF00u);
  EXPECT_EQ(screen[12 * 32 + 12], 0u);
  SetActiveDrawScreen(-2);
  DeleteGraphHandle(graph);
  DeleteGraphHandle(target);
}

}  // namespace image_filter_cases
