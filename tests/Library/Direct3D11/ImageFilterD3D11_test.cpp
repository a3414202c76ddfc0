// Image filters on graphs held as Direct3D 11 textures under Wine. The
// kinds the device's filter shaders draw run through the public calls on
// the device and in software mode on the same pixels, and the results are
// compared; work render targets and a missing shader are checked on the
// device. Kinds without a device pass, and graphs too large for a work
// target, are read from the device, filtered on the CPU and uploaded again.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdarg>
#include <cstring>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "Direct3D11/GraphicsD3D11Shader.h"
#include "Direct3D11/ImageFilterD3D11.h"
#include "Graphics/Graphics.h"
#include "Graphics/GraphicsCapture.h"
#include "Graphics/GraphicsCreate.h"
#include "Graphics/GraphicsDispatch.h"
#include "Graphics/GraphicsDraw.h"
#include "Graphics/GraphicsDrawState.h"
#include "Graphics/GraphicsHandle.h"
#include "Graphics/GraphicsLoad.h"
#include "Graphics/GraphicsScreen.h"
#include "Graphics/GraphicsShape.h"
#include "Graphics/ImageFilter.h"
#include "Graphics/ImageFilterPlatform.h"
#include "Image/BaseImage.h"
#include "Support/D3D11LibrarySupport.h"
#include "Support/TestSupport.h"
#include "Windows/LibraryWin.h"
#include "Windows/Window.h"

using test_support::ReadLog;

namespace {

constexpr int kWidth = 64, kHeight = 20;

// Premultiplied colour that changes smoothly, with some noise; alpha from
// 40 to 255.
uint32_t Picture(int x, int y) {
  const uint32_t noise = static_cast<uint32_t>((x * 7919 + y * 104729) % 23);
  const uint32_t a = 40 + static_cast<uint32_t>((x * 3 + y * 11) % 216);
  const uint32_t r = std::min<uint32_t>(255, static_cast<uint32_t>(x * 4) + noise);
  const uint32_t g = static_cast<uint32_t>(255 - x * 2 - y * 3);
  const uint32_t b = static_cast<uint32_t>((x * y + 3 * noise) & 0xFF);
  return a << 24 | (r * a / 255) << 16 | (g * a / 255) << 8 | b * a / 255;
}
uint32_t Background(int x, int y) {
  return 0xFF000000u | static_cast<uint32_t>(y * 9) << 16 | static_cast<uint32_t>(x * 3) << 8 | 0x40u;
}

// The largest difference of any channel; alpha too unless rgbOnly.
int MaxDifference(const std::vector<uint32_t>& a, const std::vector<uint32_t>& b, int width, bool rgbOnly,
                  std::string* where) {
  int worst = 0;
  for (size_t i = 0; i < a.size() && i < b.size(); ++i)
    for (int shift : {0, 8, 16, 24}) {
      if (rgbOnly && shift == 24) continue;
      const int d = std::abs(static_cast<int>((a[i] >> shift) & 0xFF) - static_cast<int>((b[i] >> shift) & 0xFF));
      if (d > worst) {
        worst = d;
        *where = "pixel (" + std::to_string(i % width) + ", " + std::to_string(i / width) + ") channel shift " +
                 std::to_string(shift);
      }
    }
  return worst;
}

// A graph's pixels as 0xAARRGGBB, or the screen's top-left corner's.
std::vector<uint32_t> ReadGraph(int graph) {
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
};

// A half-size chroma graph: U in blue, V in green.
uint32_t Chroma(int x, int y) {
  return 0xFF000000u | static_cast<uint32_t>((x * 23 + y * 41) & 0xFF) << 8 | static_cast<uint32_t>((x * 57 + y * 13) & 0xFF);
}
// A 256 x 1 gradient map of changing colour and alpha.
uint32_t Map(int x, int) {
  const uint32_t i = static_cast<uint32_t>(x);
  return (128 + i / 2) << 24 | i << 16 | (255 - i) << 8 | (i * 3 / 4);
}

// A filter call with its own graph (a map, a chroma or blend graph) made
// for it and deleted after.
int WithGraph(int width, int height, uint32_t (*pixel)(int, int), const std::function<int(int)>& call) {
  const int graph = d3d11_library_test::MakeGraph(width, height, pixel);
  const int result = call(graph);
  DeleteGraphHandle(graph);
  return result;
}

// The blend form over the whole source, the blend graph spread over it.
int BlendCall(int source, int blend, int dest, int ratio, int kind, ...) {
  va_list args;
  va_start(args, kind);
  const int result =
      ImageFilter_Dispatch(1, source, blend, dest, ratio, kind, 0, 0, kWidth, kHeight, 0, 0, 0, 0, 0, 0, 0, 0, args);
  va_end(args);
  return result;
}
int Blended(int source, int dest, int ratio, int kind, int sR = 0, int sG = 0, int sB = 0, int sA = 0) {
  return WithGraph(kWidth, kHeight, Background,
                   [&](int blend) { return BlendCall(source, blend, dest, ratio, kind, sR, sG, sB, sA); });
}

const FilterCase kCases[] = {
    {"mono", From::Whole, Into::Self, [](int s, int) { return ApplyImageFilter(s, ImageFilterKind_Mono, 50, -80); }, 2},
    {"blur 8 in place", From::Whole, Into::Self, [](int s, int) { return ApplyImageFilter(s, 1, 8, 300); }, 3},
    {"blur 16 into a plain graph", From::Whole, Into::Plain,
     [](int s, int d) { return ApplyImageFilterBlt(s, d, 1, 16, 800); }, 3},
    {"blur 32 into a drawable graph", From::Whole, Into::Drawable,
     [](int s, int d) { return ApplyImageFilterBlt(s, d, 1, 32, 2000); }, 3},
    {"invert", From::Whole, Into::Self, [](int s, int) { return ApplyImageFilter(s, ImageFilterKind_Invert); }, 1},
    {"invert premultiplied", From::Whole, Into::Self, [](int s, int) { return ApplyImageFilter(s, 24); }, 2},
    {"level", From::Whole, Into::Self, [](int s, int) { return ApplyImageFilter(s, 7, 30, 220, 100, 10, 240); }, 2},
    {"level with gamma 0.8", From::Whole, Into::Self,
     [](int s, int) { return ApplyImageFilter(s, 7, 0, 255, 80, 0, 255); }, 3},
    // The device samples the gamma table between its entries, which lie
    // far apart near black for a gamma above 1.
    {"level premultiplied", From::Whole, Into::Self,
     [](int s, int) { return ApplyImageFilter(s, 25, 20, 200, 120, 0, 255); }, 5},
    {"premultiplied alpha", From::Whole, Into::Self, [](int s, int) { return ApplyImageFilter(s, 11); }, 2},
    {"interpolated alpha", From::Whole, Into::Self, [](int s, int) { return ApplyImageFilter(s, 12); }, 2},
    {"a rectangle inverted elsewhere in a plain graph", From::Whole, Into::Plain,
     [](int s, int d) { return ApplyImageFilterRectBlt(s, d, 4, 2, 40, 18, 10, 1, ImageFilterKind_Invert); }, 1},
    {"invert into part of a drawable graph", From::Whole, Into::DrawablePart,
     [](int s, int d) { return ApplyImageFilterBlt(s, d, ImageFilterKind_Invert); }, 1},
    {"invert in place of part of a drawable graph", From::Whole, Into::DrawablePart,
     [](int, int d) { return ApplyImageFilter(d, ImageFilterKind_Invert); }, 1},
    {"blur of width 12 onto the screen", From::Whole, Into::Screen,
     [](int s, int) { return ApplyImageFilterBlt(s, -2, 1, 12, 600); }, 3},
    {"invert onto the screen", From::Whole, Into::Screen,
     [](int s, int) { return ApplyImageFilterBlt(s, -2, ImageFilterKind_Invert); }, 1},
    {"invert of a derived graph", From::Derived, Into::Self,
     [](int s, int) { return ApplyImageFilter(s, ImageFilterKind_Invert); }, 1},
    {"blur of a derived graph", From::Derived, Into::Plain,
     [](int s, int d) { return ApplyImageFilterBlt(s, d, 1, 8, 300); }, 3},
    {"invert over several textures", From::Pieces, Into::Self,
     [](int s, int) { return ApplyImageFilter(s, ImageFilterKind_Invert); }, 1},
    {"blur over several textures", From::Pieces, Into::Plain,
     [](int s, int d) { return ApplyImageFilterBlt(s, d, 1, 16, 500); }, 3},
    {"reduction by 2 in place", From::Whole, Into::Self, [](int s, int) { return ApplyImageFilter(s, 2, 2); }, 2},
    {"reduction by 4", From::Whole, Into::Plain, [](int s, int d) { return ApplyImageFilterBlt(s, d, 2, 4); }, 2},
    {"reduction by 8 of a derived graph", From::Derived, Into::Plain,
     [](int s, int d) { return ApplyImageFilterBlt(s, d, 2, 8); }, 2},
    // The thresholds lie at least 0.2 of a level from every pixel's
    // luminance: the device's weights (0.299, 0.587, 0.114) and the software
    // rule's (1224, 2404, 466) / 4096 differ by up to 0.1 of a level. The
    // lightness rules truncate at every step in software.
    {"bright clip with a fill", From::Whole, Into::Self,
     [](int s, int) { return ApplyImageFilter(s, 3, 2, 90, 1, 0x3060C0, 200); }, 1},
    {"bright clip with any fill flag but 0", From::Whole, Into::Self,
     [](int s, int) { return ApplyImageFilter(s, 3, 2, 90, 2, 0x3060C0, 200); }, 1},
    {"bright clip keeping the graph's pixels", From::Whole, Into::Self,
     [](int s, int) { return ApplyImageFilter(s, 3, 5, 100, 0, 0, 0); }, 1},
    {"bright clip keeping the destination's pixels", From::Whole, Into::Plain,
     [](int s, int d) { return ApplyImageFilterBlt(s, d, 3, 2, 108, 0, 0, 0); }, 1},
    {"bright clip premultiplied", From::Whole, Into::Plain,
     [](int s, int d) { return ApplyImageFilterBlt(s, d, 21, 5, 118, 1, 0xFF8000, 128); }, 2},
    {"brightness scale", From::Whole, Into::Self, [](int s, int) { return ApplyImageFilter(s, 4, 40, 200); }, 5},
    {"brightness scale premultiplied", From::Whole, Into::Self,
     [](int s, int) { return ApplyImageFilter(s, 22, 200, 30); }, 6},
    {"hue turned", From::Whole, Into::Self, [](int s, int) { return ApplyImageFilter(s, 5, 0, 60, 50, -30); }, 5},
    {"hue set", From::Whole, Into::Drawable, [](int s, int d) { return ApplyImageFilterBlt(s, d, 5, 1, 200, -100, 40); }, 5},
    {"hue premultiplied", From::Whole, Into::Self, [](int s, int) { return ApplyImageFilter(s, 23, 0, -90, 0, 0); }, 6},
    {"two colours", From::Whole, Into::Self,
     [](int s, int) { return ApplyImageFilter(s, 8, 100, 0xFF0000, 200, 0x00FF00, 100); }, 1},
    {"two colours premultiplied", From::Whole, Into::Self,
     [](int s, int) { return ApplyImageFilter(s, 26, 118, 0x204060, 255, 0xC0A080, 64); }, 1},
    {"gradient map", From::Whole, Into::Self,
     [](int s, int) { return WithGraph(256, 1, Map, [&](int map) { return ApplyImageFilter(s, 9, map, 0); }); }, 3},
    {"gradient map reversed premultiplied", From::Whole, Into::Plain,
     [](int s, int d) { return WithGraph(256, 1, Map, [&](int map) { return ApplyImageFilterBlt(s, d, 27, map, 1); }); },
     3},
    {"replacement", From::Whole, Into::Self,
     [](int s, int) {
       const uint32_t p = Picture(10, 5);
       return ApplyImageFilter(s, 10, (p >> 16) & 0xFF, (p >> 8) & 0xFF, p & 0xFF, p >> 24, 1, 2, 3, 4);
     },
     0},
    {"YUV with a chroma graph", From::Whole, Into::Plain,
     [](int s, int d) {
       return WithGraph(kWidth / 2, kHeight / 2, Chroma, [&](int uv) { return ApplyImageFilterBlt(s, d, 14, uv); });
     },
     1},
    {"YUV with alpha from the right half", From::Whole, Into::Plain,
     [](int s, int d) {
       return WithGraph(kWidth / 2, kHeight / 2, Chroma, [&](int uv) {
         return ApplyImageFilterRectBlt(s, d, 0, 0, kWidth / 2, kHeight, 0, 0, 16, uv);
       });
     },
     1},
    {"blend normal", From::Whole, Into::Plain, [](int s, int d) { return Blended(s, d, 200, 0); }, 2},
    {"blend multiple", From::Whole, Into::Self, [](int s, int) { return Blended(s, s, 255, 2); }, 2},
    {"blend screen", From::Whole, Into::Plain, [](int s, int d) { return Blended(s, d, 128, 5); }, 2},
    {"blend overlay", From::Whole, Into::Plain, [](int s, int d) { return Blended(s, d, 255, 6); }, 3},
    {"blend dodge", From::Whole, Into::Plain, [](int s, int d) { return Blended(s, d, 180, 7); }, 3},
    {"blend burn", From::Whole, Into::Plain, [](int s, int d) { return Blended(s, d, 180, 8); }, 3},
    {"blend soft light", From::Whole, Into::Plain, [](int s, int d) { return Blended(s, d, 255, 11); }, 3},
    {"blend exclusion", From::Whole, Into::Plain, [](int s, int d) { return Blended(s, d, 100, 13); }, 3},
    {"blend normal by alpha", From::Whole, Into::Plain, [](int s, int d) { return Blended(s, d, 160, 14); }, 3},
    {"blend add by alpha", From::Whole, Into::Plain, [](int s, int d) { return Blended(s, d, 160, 15); }, 3},
    {"blend alpha only", From::Whole, Into::Plain, [](int s, int d) { return Blended(s, d, 200, 16); }, 2},
    {"blend normal premultiplied", From::Whole, Into::Plain, [](int s, int d) { return Blended(s, d, 200, 17); }, 3},
    {"blend add by alpha premultiplied", From::Whole, Into::Plain,
     [](int s, int d) { return Blended(s, d, 160, 32); }, 4},
    {"mix from the source alone", From::Whole, Into::Plain, [](int s, int d) { return Blended(s, d, 0, 1, 2, 1, 0, 3); },
     0},
    {"mix from the blend graph alone", From::Whole, Into::Plain,
     [](int s, int d) { return Blended(s, d, 0, 1, 7, 4, 5, 6); }, 0},
    {"mix of one source channel and the blend alpha", From::Whole, Into::Plain,
     [](int s, int d) { return Blended(s, d, 0, 18, 1, 1, 1, 7); }, 0},
    {"mix of the blend graph's colour and the source alpha", From::Whole, Into::Plain,
     [](int s, int d) { return Blended(s, d, 0, 1, 4, 5, 6, 3); }, 0},
    {"mix in general", From::Whole, Into::Plain, [](int s, int d) { return Blended(s, d, 0, 1, 8, 3, 6, 0); }, 0},
};

struct Outcome {
  int result = -1;
  int draws = 0;
  int pieces = 0;
  std::vector<uint32_t> pixels;
};

std::vector<Outcome> RunCases(bool direct3D11) {
  d3d11_library_test::PrepareLibrary(direct3D11);
  std::vector<Outcome> outcomes;
  EXPECT_EQ(Library_Initialize(), 0);
  EXPECT_EQ(Graphics_GetBackendSelector(), direct3D11 ? 2 : 0);
  for (const FilterCase& c : kCases) {
    Outcome o;
    const int whole = d3d11_library_test::MakeGraph(kWidth, kHeight, Picture);
    int source = whole;
    if (c.from == From::Derived) source = DeriveGraphFromRect(8, 4, 40, 12, whole);
    if (c.from == From::Pieces) {
      // Textures of at most 32 texels a side split the picture.
      const int limit = Graphics_Image_TextureCaps.maxTextureSize;
      if (direct3D11) Graphics_Image_TextureCaps.maxTextureSize = 32;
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

TEST(ImageFilterD3D11Compare, DeviceFiltersMatchTheSoftwareRules) {
  const std::vector<Outcome> software = RunCases(false);
  const std::vector<Outcome> device = RunCases(true);
  ASSERT_EQ(software.size(), std::size(kCases));
  ASSERT_EQ(device.size(), std::size(kCases));
  for (size_t i = 0; i < std::size(kCases); ++i) {
    const FilterCase& c = kCases[i];
    SCOPED_TRACE(c.what);
    EXPECT_EQ(software[i].result, 0);
    EXPECT_EQ(device[i].result, 0);
    EXPECT_EQ(software[i].draws, 0);
    // Drawn by the shaders, not read back and uploaded.
    EXPECT_GT(device[i].draws, 0);
    if (c.from == From::Pieces) {
      EXPECT_GT(device[i].pieces, 1);
    }
    ASSERT_FALSE(software[i].pixels.empty());
    ASSERT_EQ(device[i].pixels.size(), software[i].pixels.size());
    const int width = c.from == From::Derived && c.into == Into::Self ? 40 : kWidth;
    std::string where;
    EXPECT_LE(MaxDifference(device[i].pixels, software[i].pixels, width,
                            c.into == Into::Drawable || c.into == Into::DrawablePart || c.into == Into::Screen,
                            &where),
              c.tolerance)
        << where;
  }
}

class ImageFilterD3D11 : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    ChangeWindowMode(1);
    SetHardwareRenderingAllowed(1);
    SetAllowDirect3D11(1);
    SetMainScreenMode(320, 240, 32, 0);
    ASSERT_EQ(Library_Initialize(), 0);
    ASSERT_EQ(Graphics_GetBackendSelector(), 2);
  }
  static void TearDownTestSuite() { Library_Terminate(); }

  // Random opaque pixels (0xAARRGGBB) in a new graph.
  static int MakeGraph(int w, int h, std::vector<uint32_t>& pixels) {
    std::mt19937 random(static_cast<unsigned>(w));
    BASEIMAGE image{};
    EXPECT_EQ(BaseImage_CreateARGB8(w, h, &image), 0);
    pixels.clear();
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x) {
        pixels.push_back(0xFF000000u | (random() & 0xFFFFFF));
        reinterpret_cast<uint32_t*>(static_cast<uint8_t*>(image.Pixels) + y * image.Pitch)[x] = pixels.back();
      }
    const int graph = Graphics_Image_CreateGraphFromBaseImage(&image, nullptr, 1, 0);
    BaseImage_Release(&image);
    return graph;
  }
  static std::vector<uint32_t> Read(int graph) { return ReadGraph(graph); }
};

TEST_F(ImageFilterD3D11, InvertsTextureGraphs) {
  // 16,400 wide does not fit one texture.
  for (int width : {24, 16400}) {
    SCOPED_TRACE(width);
    std::vector<uint32_t> pixels;
    const int graph = MakeGraph(width, 3, pixels);
    ASSERT_GE(graph, 0);
    const GraphHandleEntry* entry = Graphics_Image_GetGraphEntry(graph, 0);
    ASSERT_TRUE(entry->source->format.usesTextures);
    if (width > 16384) {
      EXPECT_GT(entry->pieceCount, 1);
    }
    EXPECT_EQ(Read(graph), pixels);
    EXPECT_EQ(ApplyImageFilter(graph, ImageFilterKind_Invert), 0);
    for (uint32_t& p : pixels) p ^= 0x00FFFFFF;
    EXPECT_EQ(Read(graph), pixels);
    DeleteGraphHandle(graph);
  }
}

// A picture's filter image on the device is a drawable graph with alpha.
TEST_F(ImageFilterD3D11, FiltersDrawableGraphs) {
  const int graph = CreateDrawableGraph(6, 4, 1);
  ASSERT_GE(graph, 0);
  ASSERT_EQ(FillGraph(graph, 0x10, 0x80, 0xF0, 0xFF), 0);
  EXPECT_EQ(ApplyImageFilter(graph, ImageFilterKind_Invert), 0);
  EXPECT_EQ(Read(graph), std::vector<uint32_t>(24, 0xFFEF7F0F));
  DeleteGraphHandle(graph);
}

// The kinds with no software rule: resampling to the graph's own size
// gives it back (the kernels weigh the texel under each pixel centre
// alone); resampling to twice the size keeps every source pixel's colour
// at the centre of its 2 x 2 block within the kernels' reach; the float
// scale scales and moves each channel.
TEST_F(ImageFilterD3D11, ResamplesAndScalesOnTheDevice) {
  std::vector<uint32_t> pixels;
  const int graph = MakeGraph(16, 8, pixels);
  ASSERT_GE(graph, 0);
  for (const int kind : {ImageFilterKind_Bicubic, ImageFilterKind_Lanczos3}) {
    SCOPED_TRACE(kind);
    const int same = CreateDrawableGraph(16, 8, 0);
    EXPECT_EQ(ApplyImageFilterBlt(graph, same, kind, 16, 8), 0);
    std::string where;
    EXPECT_LE(MaxDifference(Read(same), pixels, 16, true, &where), 1) << where;
    // Doubled: a smooth picture stays near its source pixels.
    std::vector<uint32_t> smooth(16 * 8);
    for (int i = 0; i < 128; ++i) smooth[i] = 0xFF000000u | static_cast<uint32_t>((i % 16) * 16) << 16 | static_cast<uint32_t>((i / 16) * 32) << 8;
    const int gentle = d3d11_library_test::MakeGraph(16, 8, [&](int x, int y) { return smooth[y * 16 + x]; });
    const int twice = CreateDrawableGraph(32, 16, 0);
    EXPECT_EQ(ApplyImageFilterBlt(gentle, twice, kind, 32, 16), 0);
    const std::vector<uint32_t> big = Read(twice);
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
  EXPECT_EQ(ApplyImageFilter(graph, ImageFilterKind_FloatColorScale, 0.5, 1.0, 2.0, 1.0, 0.1, 0.0, -0.2, 0.0), 0);
  const std::vector<uint32_t> scaled = Read(graph);
  ASSERT_EQ(scaled.size(), pixels.size());
  const double scale[3] = {2.0, 1.0, 0.5}, move[3] = {-0.2, 0.0, 0.1};  // B, G, R
  for (size_t i = 0; i < pixels.size(); ++i)
    for (int c = 0; c < 3; ++c) {
      const double v = ((pixels[i] >> (8 * c)) & 0xFF) / 255.0 * scale[c] + move[c];
      EXPECT_NEAR(static_cast<int>((scaled[i] >> (8 * c)) & 0xFF), std::lround(std::clamp(v, 0.0, 1.0) * 255), 1) << i;
    }
  DeleteGraphHandle(graph);
}

// Work targets are power-of-two render targets kept per size class; when
// anything deletes them the next need makes them again.
TEST_F(ImageFilterD3D11, WorkTargetsAreKeptPerSizeClassAndMadeAgain) {
  const int target = ImageFilter_D3D11_GetWorkTarget(0, 300, 200, 1);
  ASSERT_GE(target, 0);
  int w = 0, h = 0;
  ASSERT_EQ(GetGraphSizeInfo(target, &w, &h), 0);
  EXPECT_EQ(w, 512);
  EXPECT_EQ(h, 256);
  EXPECT_TRUE(Graphics_Image_GetGraphEntry(target, 0)->source->format.drawTarget);
  EXPECT_EQ(ImageFilter_D3D11_GetWorkTarget(0, 400, 130, 1), target);
  EXPECT_NE(ImageFilter_D3D11_GetWorkTarget(0, 400, 130, 0), target);
  EXPECT_NE(ImageFilter_D3D11_GetWorkTarget(0, 600, 130, 1), target);

  // An in-place filter leaves its result in a work target first.
  std::vector<uint32_t> pixels;
  int graph = MakeGraph(300, 200, pixels);
  EXPECT_EQ(ApplyImageFilter(graph, ImageFilterKind_Invert), 0);
  for (uint32_t& p : pixels) p ^= 0x00FFFFFF;
  EXPECT_EQ(Read(graph), pixels);
  EXPECT_EQ(ImageFilter_D3D11_GetWorkTarget(0, 300, 200, 1), target);

  DeleteAllGraphs();
  EXPECT_FALSE(IsGraphHandleLive(target));
  graph = MakeGraph(300, 200, pixels);
  EXPECT_EQ(ApplyImageFilter(graph, ImageFilterKind_Invert), 0);
  for (uint32_t& p : pixels) p ^= 0x00FFFFFF;
  EXPECT_EQ(Read(graph), pixels);
  const int again = ImageFilter_D3D11_GetWorkTarget(0, 300, 200, 1);
  EXPECT_TRUE(IsGraphHandleLive(again));
  DeleteGraphHandle(graph);

  // Beyond the largest texture nothing is made.
  const size_t from = ReadLog().size();
  EXPECT_EQ(ImageFilter_D3D11_GetWorkTarget(0, 40000, 10, 0), -1);
  EXPECT_NE(ReadLog().find("作業用描画可能テクスチャの作成に失敗しました Size:65536x16", from), std::string::npos);
}

// A shader that cannot be made: every call that needs it logs its name,
// and the graph keeps its pixels. The archive's copy of the code is spoilt
// in place for the time of the test.
TEST_F(ImageFilterD3D11, AMissingShaderIsLoggedAndDrawsNothing) {
  std::vector<uint32_t> pixels;
  const int graph = MakeGraph(8, 4, pixels);
  ASSERT_EQ(ApplyImageFilter(graph, ImageFilterKind_Invert), 0);
  const int shader = ImageFilter_ShaderCache.shaders[ImageFilterShader_Invert];
  ASSERT_GE(shader, 0);
  const std::vector<uint32_t> inverted = Read(graph);
  ASSERT_NE(inverted, pixels);

  D3D11ShaderCode code{};
  ASSERT_EQ(Graphics_D3D11_ShaderArchive_Find("Invert.pso", &code), 0);
  uint8_t* magic = const_cast<uint8_t*>(code.code);
  ASSERT_EQ(std::memcmp(magic, "DXBC", 4), 0);
  magic[0] = 'Q';
  // The cell forgets a deleted shader.
  DeleteGraphHandle(shader);
  EXPECT_EQ(ImageFilter_ShaderCache.shaders[ImageFilterShader_Invert], -1);

  const size_t from = ReadLog().size();
  for (int call = 0; call < 2; ++call) EXPECT_EQ(ApplyImageFilter(graph, ImageFilterKind_Invert), 0);
  EXPECT_EQ(Read(graph), inverted);
  const std::string log = ReadLog().substr(from);
  const std::string line = "フィルター用シェーダーの作成に失敗しました Invert.pso";
  size_t count = 0;
  for (size_t at = log.find(line); at != std::string::npos; at = log.find(line, at + 1)) ++count;
  EXPECT_EQ(count, 2u) << log;

  magic[0] = 'D';
  EXPECT_EQ(ApplyImageFilter(graph, ImageFilterKind_Invert), 0);
  EXPECT_EQ(Read(graph), pixels);
  DeleteGraphHandle(graph);
}

// Drawing after a filter lands where the draw state says: the pass's own
// target, viewport and shaders do not stay on the device.
TEST_F(ImageFilterD3D11, DrawingGoesOnWhereItWasAfterAFilter) {
  const int target = CreateDrawableGraph(32, 16, 0);
  std::vector<uint32_t> pixels;
  const int graph = MakeGraph(40, 30, pixels);
  ASSERT_GE(target, 0);
  ASSERT_EQ(SetActiveDrawScreen(target), 0);
  ClearDrawScreenWhole();
  ASSERT_EQ(DrawFilledRectangleShape(0, 0, 8, 8, 0xFF0000), 0);
  EXPECT_EQ(ApplyImageFilter(graph, 1, 16, 400), 0);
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

// A screen-mode change makes the device anew: the shaders, the work
// targets and the gamma table are made again on their next use.
TEST_F(ImageFilterD3D11, FiltersWorkAfterAScreenModeChange) {
  for (int round = 0; round < 2; ++round) {
    SCOPED_TRACE(round);
    if (round == 1) {
      ASSERT_EQ(SetMainScreenMode(400, 300, 32, 0), 0);
    }
    ASSERT_EQ(Graphics_GetBackendSelector(), 2);
    std::vector<uint32_t> pixels;
    const int graph = MakeGraph(20, 10, pixels);
    // A gamma of 1 over the whole range changes nothing; then invert.
    EXPECT_EQ(ApplyImageFilter(graph, ImageFilterKind_Level, 0, 255, 100, 0, 255), 0);
    EXPECT_GE(ImageFilter_ShaderCache.gammaGraph, 0);
    EXPECT_EQ(ApplyImageFilter(graph, ImageFilterKind_Invert), 0);
    const std::vector<uint32_t> out = Read(graph);
    ASSERT_EQ(out.size(), pixels.size());
    for (size_t i = 0; i < out.size(); ++i)
      for (int shift : {0, 8, 16})
        EXPECT_NEAR(static_cast<int>((out[i] >> shift) & 0xFF), 255 - static_cast<int>((pixels[i] >> shift) & 0xFF),
                    1)
            << i;
    DeleteGraphHandle(graph);
  }
}

}  // namespace
