/*
 * Runs image filters and two-graph blends on small graphs and compares the pixels read back with
 * exact values. Pixels go from a PixelList through a BASEIMAGE into a graph, then through
 * ApplyImageFilter, its Blt and RectBlt forms or ImageFilter_Dispatch, and come back as a
 * PixelList for the comparison. A return of 0 does not prove that anything was written, so the
 * tests look at pixels as well as results. Most expected values are worked out by hand; the blur
 * is checked against a second implementation written here. The blur's weight table is global and
 * outlives a single filter call, which one test relies on.
 */
#include "Graphics/ImageFilter.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdarg>
#include <functional>
#include <random>
#include <vector>

#include "Core/BaseFunc.h"
#include "Graphics/GraphicsLoad.h"
#include "Graphics/ImageFilterSoftware.h"
#include "Image/BaseImage.h"
#include "Support/SoftwareScreen.h"

namespace {

// PixelList as 0xAARRGGBB, row by row.
using PixelList = std::vector<uint32_t>;

// Nothing is masked, so each channel must be 0 to 255. A larger value would spill into the channel
// above it, and a negative one would set the bits above its own.
uint32_t Argb(int a, int r, int g, int b) {
  return static_cast<uint32_t>(a) << 24 | static_cast<uint32_t>(r) << 16 | static_cast<uint32_t>(g) << 8 |
         static_cast<uint32_t>(b);
}
// The shift is 24 for alpha, 16 for red, 8 for green and 0 for blue.
int Channel(uint32_t p, int shift) { return static_cast<int>((p >> shift) & 0xFF); }

// The seed is fixed and the standard defines the output of mt19937, so a failure repeats with the
// same pixels. Alpha is random too, which shows whether a filter treats it like the colour
// channels.
PixelList RandomPixels(int count, unsigned seed) {
  std::mt19937 random(seed);
  PixelList pixels(static_cast<size_t>(count));
  for (uint32_t& p : pixels) p = static_cast<uint32_t>(random());
  return pixels;
}

class ImageFilter : public SoftwareScreen {
 protected:
  // The base class sets up the screen first; the image manager is then started for the BASEIMAGE
  // calls in MakeGraph and Read.
  void SetUp() override {
    SoftwareScreen::SetUp();
    BaseImage_InitializeManager();
  }

  // A graph with alpha holding exactly these pixels.
  int MakeGraph(int w, int h, const PixelList& pixels) {
    // The list must hold at least w * h pixels. Rows are copied one at a time because the image's
    // Pitch may be larger than w * 4 bytes.
    BASEIMAGE image{};
    EXPECT_EQ(BaseImage_CreateARGB8(w, h, &image), 0);
    for (int y = 0; y < h; ++y)
      std::memcpy(static_cast<uint8_t*>(image.Pixels) + y * image.Pitch, &pixels[static_cast<size_t>(y * w)],
                  static_cast<size_t>(w) * 4);
    const int graph = Graphics_Image_CreateGraphFromBaseImage(&image, nullptr, 1, 0);
    // The image is only a carrier: the tests go on reading and filtering the graph after this
    // release.
    BaseImage_Release(&image);
    EXPECT_GE(graph, 0);
    return graph;
  }
  int MakeFilled(int w, int h, uint32_t pixel) { return MakeGraph(w, h, PixelList(static_cast<size_t>(w * h), pixel)); }
  // The null rectangle asks for the whole graph, so the list has width * height entries and pixel
  // (x, y) sits at y * width + x.
  static PixelList Read(int graph) {
    BASEIMAGE image{};
    EXPECT_EQ(ImageFilter_ReadGraphRect(graph, &image, nullptr), 0);
    PixelList out;
    for (int y = 0; y < image.Height; ++y)
      for (int x = 0; x < image.Width; ++x) out.push_back(BaseImage_GetPixelARGB(&image, x, y));
    BaseImage_Release(&image);
    return out;
  }
  // One pixel through a filter applied in place.
  template <class... Args>
  uint32_t Filtered(uint32_t pixel, int kind, Args... args) {
    const int graph = MakeFilled(1, 1, pixel);
    EXPECT_EQ(ApplyImageFilter(graph, kind, args...), 0);
    return Read(graph)[0];
  }
};

// Blends the w x h area at the origin of both graphs into the origin of dest. The ratio runs from
// 0, source only, to 255, full blend. Values after h go to the dispatcher as a va_list for kinds
// that take more, such as the four channel selectors of RGBAMix.
int Blend(int source, int blendGraph, int dest, int ratio, int kind, int w, int h, ...) {
  va_list args;
  // va_start has to name the last fixed parameter, so this must change if another is added after
  // h.
  va_start(args, h);
  const int result = ImageFilter_Dispatch(1, source, blendGraph, dest, ratio, kind, 0, 0, w, h, 0, 0, 0, 0, 0, 0, 0, 0,
                                          args);
  va_end(args);
  return result;
}

// The other tests depend on this round trip: if making or reading a graph altered a pixel, their
// expected values would mean nothing.
TEST_F(ImageFilter, GraphsReadBackAsMade) {
  const PixelList pixels = RandomPixels(12, 1);
  EXPECT_EQ(Read(MakeGraph(4, 3, pixels)), pixels);
}

// A software palette image reads through its palette and takes no filter.
TEST_F(ImageFilter, PaletteGraphs) {
  BASEIMAGE image{};
  ASSERT_EQ(BaseImage_CreatePal8(2, 1, &image, 0), 0);
  // Palette entries are stored blue, green, red, alpha, so {0x10, 0x20, 0x30, 0xFF} reads back as
  // 0xFF302010. The two pixels use index 1 and then 0, so a reader that ignored the indices would
  // return the colours in the wrong order.
  image.Format.Palette[0] = {0x10, 0x20, 0x30, 0xFF};
  image.Format.Palette[1] = {0x40, 0x50, 0x60, 0xFF};
  static_cast<uint8_t*>(image.Pixels)[0] = 1;
  static_cast<uint8_t*>(image.Pixels)[1] = 0;
  const int graph = Graphics_Image_CreateGraphFromBaseImage(&image, nullptr, 1, 0);
  BaseImage_Release(&image);
  // Without this check the test could pass on a graph that had been converted to full colour,
  // where the refusal below would not be about palettes.
  ASSERT_TRUE(Graphics_Image_GetGraphEntry(graph, 1)->memImg.Base->UsePalette);
  const PixelList colours = {0xFF605040, 0xFF302010};
  EXPECT_EQ(Read(graph), colours);
  EXPECT_EQ(ApplyImageFilter(graph, ImageFilterKind_Invert), -1);
  EXPECT_EQ(Read(graph), colours);
  // A palette graph is refused as a destination only. As a source for another graph its colours
  // are looked up first and then inverted, 0x60 to 0x9F and so on.
  const int dest = MakeFilled(2, 1, 0);
  EXPECT_EQ(ApplyImageFilterBlt(graph, dest, ImageFilterKind_Invert), 0);
  EXPECT_EQ(Read(dest), (PixelList{0xFF9FAFBF, 0xFFCFDFEF}));
}

// Two outcomes are kept apart: -1 when the call itself is turned down, and 0 when it is accepted
// but has nothing to do. In both cases the pixels must stay as they were, which the single read at
// the end checks for the calls that write to graph.
TEST_F(ImageFilter, RefusalsChangeNothing) {
  const PixelList pixels = RandomPixels(16, 2);
  const int graph = MakeGraph(4, 4, pixels);
  EXPECT_EQ(ApplyImageFilter(12345, ImageFilterKind_Invert), -1);
  EXPECT_EQ(ApplyImageFilter(-2, ImageFilterKind_Invert), -1);  // the screen is no source
  EXPECT_EQ(ApplyImageFilterBlt(graph, 12345, ImageFilterKind_Invert), -1);
  EXPECT_EQ(ApplyImageFilter(graph, 29), -1);
  EXPECT_EQ(ApplyImageFilter(graph, -1), -1);
  // x1 and x2 are both 2, so the rectangle is empty and gives -1. A rectangle with a size that
  // merely lies outside the source gives 0 further down.
  EXPECT_EQ(ApplyImageFilterRectBlt(graph, graph, 2, 0, 2, 4, 0, 0, ImageFilterKind_Invert), -1);
  const int other = MakeFilled(4, 4, 0xFF808080);
  EXPECT_EQ(Blend(graph, other, graph, 255, 34, 4, 4), -1);
  EXPECT_EQ(Blend(graph, 12345, graph, 255, ImageBlendKind_Normal, 4, 4), -1);
  // A chroma graph the source's size, half or a quarter of it fits; a third does not.
  EXPECT_EQ(ApplyImageFilter(MakeFilled(6, 4, 0), ImageFilterKind_YUVToRGBWithChroma, MakeFilled(2, 4, 0)), -1);
  // Refused by the routine, not the call.
  EXPECT_EQ(ApplyImageFilter(graph, ImageFilterKind_BrightClip, 3, 128, 0, 0, 0), 0);
  // No CPU form of these.
  EXPECT_EQ(ApplyImageFilter(graph, ImageFilterKind_Bicubic, 8, 8), 0);
  EXPECT_EQ(ApplyImageFilter(graph, ImageFilterKind_Lanczos3, 8, 8), 0);
  // Floating values pass through the variable arguments as double, so they are written 1.0 and not
  // 1; an int here would be read as the wrong type.
  EXPECT_EQ(ApplyImageFilter(graph, ImageFilterKind_FloatColorScale, 1.0, 1.0, 1.0, 1.0, 0.0, 0.0, 0.0, 0.0), 0);
  // Kind 13 has no chroma graph to convert with.
  EXPECT_EQ(ApplyImageFilter(graph, ImageFilterKind_YUVToRGB), 0);
  // Outside the source, or the destination position past the destination.
  EXPECT_EQ(ApplyImageFilterRectBlt(graph, graph, 4, 0, 8, 4, 0, 0, ImageFilterKind_Invert), 0);
  EXPECT_EQ(ApplyImageFilterRectBlt(graph, graph, -8, 0, -1, 4, 0, 0, ImageFilterKind_Invert), 0);
  EXPECT_EQ(ApplyImageFilterRectBlt(graph, graph, 0, 0, 4, 4, 4, 0, ImageFilterKind_Invert), 0);
  EXPECT_EQ(Read(graph), pixels);
}

// Which source column lands in which destination column after clipping.
TEST_F(ImageFilter, ClipsAndFitsTheRectangle) {
  // Each pixel's grey level is its own column number. After the invert a written pixel holds 255
  // minus its source column, so the output shows exactly where it came from.
  PixelList columns(32);
  for (int x = 0; x < 32; ++x) columns[static_cast<size_t>(x)] = Argb(255, x, x, x);
  // The first four fields are the call's input; the last three say which destination column is
  // written first, which source column it takes and how many columns follow.
  struct Case {
    int x1, x2, destX, destWidth;
    int firstWritten, firstSource, count;
  };
  // In the first case x1 = -10 leaves ten columns without a source, so writing starts at
  // destination column 10 with source column 0, and 32 - 10 = 22 columns fit. In the last, x2 = 40
  // is cut to 32, which leaves 32 - 5 = 27 columns from destination column 3 on.
  const Case cases[] = {
      {-10, 32, 0, 32, 10, 0, 22},  // a rectangle left of the source moves the destination right
      {0, 32, -10, 32, 0, 10, 22},  // a destination left of 0 starts the source further in
      {0, 32, 0, 20, 0, 0, 20},     // a smaller destination takes what fits
      {5, 40, 3, 32, 3, 5, 27},     // x2 cut to the source width
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.x1);
    const int source = MakeGraph(32, 1, columns);
    // The blue filler cannot be mistaken for a result, since an inverted grey has three equal
    // channels.
    const int dest = MakeFilled(c.destWidth, 1, 0xFF0000FF);
    EXPECT_EQ(ApplyImageFilterRectBlt(source, dest, c.x1, 0, c.x2, 1, c.destX, 0, ImageFilterKind_Invert), 0);
    const PixelList out = Read(dest);
    for (int x = 0; x < c.destWidth; ++x) {
      const bool written = x >= c.firstWritten && x < c.firstWritten + c.count;
      const int from = c.firstSource + x - c.firstWritten;
      EXPECT_EQ(out[static_cast<size_t>(x)], written ? Argb(255, 255 - from, 255 - from, 255 - from) : 0xFF0000FFu)
          << x;
    }
  }
}

TEST_F(ImageFilter, DownScale) {
  // By 4 into a 100-wide destination: a 400-wide source fits whole.
  PixelList wide(400 * 4);
  // Each group of four columns shares one value, so the mean of a 4 x 4 block is exact: columns
  // 396 to 399 hold 198, which lands in destination column 99.
  for (int i = 0; i < 400 * 4; ++i) wide[static_cast<size_t>(i)] = Argb(255, (i % 400) / 4 * 2, 0, 0);
  const int small = MakeFilled(100, 1, 0);
  EXPECT_EQ(ApplyImageFilterBlt(MakeGraph(400, 4, wide), small, ImageFilterKind_DownScale, 4), 0);
  const PixelList reduced = Read(small);
  for (int x = 0; x < 100; ++x) EXPECT_EQ(reduced[static_cast<size_t>(x)], Argb(255, 2 * x, 0, 0)) << x;

  // In place by 2: the truncated means top-left, transparent black elsewhere.
  PixelList big(64 * 64);
  // The means of all three colours end in one half: 2x + 0.5, 2y + 0.5, and 6 / 4 = 1.5 for blue.
  // Rounding up instead of truncating would therefore show in each colour channel.
  for (int y = 0; y < 64; ++y)
    for (int x = 0; x < 64; ++x) big[static_cast<size_t>(y * 64 + x)] = Argb(255, x, y, (x + y) & 1 ? 3 : 0);
  const int graph = MakeGraph(64, 64, big);
  EXPECT_EQ(ApplyImageFilter(graph, ImageFilterKind_DownScale, 2), 0);
  const PixelList out = Read(graph);
  for (int y = 0; y < 64; ++y)
    for (int x = 0; x < 64; ++x) {
      // Means of 2x, 2x + 1 (twice), of 2y, 2y + 1, and of two 3s among four.
      const uint32_t expected = x < 32 && y < 32 ? Argb(255, 2 * x, 2 * y, 1) : 0;
      ASSERT_EQ(out[static_cast<size_t>(y * 64 + x)], expected) << x << "," << y;
    }

  // By 4 of 10 x 10: a 2 x 2 result from the top-left 8 x 8.
  const int ten = MakeGraph(10, 10, PixelList(100, 0xFFFFFFFF));
  // The factor passed is 3 but the reduction is by 4: 10 / 4 gives two whole blocks each way, and
  // columns and rows 8 and 9 are dropped. Unlike the filter in place, which clears what lies
  // outside the result, this form keeps the destination's own colour there.
  const int dest = MakeFilled(4, 4, 0xFF102030);
  EXPECT_EQ(ApplyImageFilterBlt(ten, dest, ImageFilterKind_DownScale, 3), 0);
  const PixelList quarter = Read(dest);
  for (int i = 0; i < 16; ++i)
    EXPECT_EQ(quarter[static_cast<size_t>(i)], i % 4 < 2 && i / 4 < 2 ? 0xFFFFFFFFu : 0xFF102030u) << i;
}

// The blur by its definition: per channel, the weight of each pair of
// neighbours at 2j - 1 and 2j taken at half, edges repeated.
PixelList GaussReference(const PixelList& in, int w, int h, int width, float parameter) {
  // One centre weight and n - 1 pair weights are used. The arrays of 16 limit width to 32.
  const int n = width / 2;
  // The floor keeps the division defined: with a parameter of 0 the centre term would be 0 / 0,
  // which is not a number.
  const float s = std::max(parameter, 1e-10f);
  float weights[16], total = 0.0f;
  for (int j = 0; j < n; ++j) {
    weights[j] = BaseFunc_ExpF(-0.5f * static_cast<float>(j) * static_cast<float>(j) / s);
    // Weights other than the centre count twice because they apply on both sides, so after
    // division by the total the whole kernel sums to 1.
    total += j == 0 ? weights[j] : 2.0f * weights[j];
  }
  int32_t fixed[16];
  // Weights become 16-bit fractions, cut and not rounded, so their sum can fall slightly below
  // 65536 and a flat area may come out one step darker. The comparison is exact, so this cut must
  // match the filter's.
  for (int j = 0; j < n; ++j) fixed[j] = static_cast<int32_t>(weights[j] / total * 65536.0f);
  const auto pass = [&](const PixelList& from, bool across) {
    PixelList to(from.size());
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x) {
        const auto c = [&](int d, int shift) {
          // A neighbour beyond an edge is replaced by the edge pixel of the same row or column.
          const int px = across ? std::clamp(x + d, 0, w - 1) : x, py = across ? y : std::clamp(y + d, 0, h - 1);
          return Channel(from[static_cast<size_t>(py * w + px)], shift);
        };
        uint32_t out = 0;
        for (int shift = 0; shift < 32; shift += 8) {
          // Each weight is multiplied by two pixels on either side, so the sum is twice what it
          // should be. It is halved once at the end and not per pair, because halving each term
          // would lose more low bits. The largest sum, about 32768 * 1020, fits in 32 bits.
          int32_t pairs = 0;
          for (int j = 1; j < n; ++j)
            pairs += fixed[j] * (c(-2 * j + 1, shift) + c(-2 * j, shift) + c(2 * j - 1, shift) + c(2 * j, shift));
          out |= static_cast<uint32_t>((fixed[0] * c(0, shift) + (pairs >> 1)) >> 16) << shift;
        }
        to[static_cast<size_t>(y * w + x)] = out;
      }
    return to;
  };
  // Across first, then down. The first pass already cuts its result to 8 bits, so swapping the
  // passes could change some pixels.
  return pass(pass(in, true), false);
}

TEST_F(ImageFilter, GaussBlur) {
  // With width 32 the blur reaches 30 pixels each way, more than either side of this graph, so the
  // edge handling is tested on both sides at once.
  constexpr int w = 23, h = 17;
  const PixelList pixels = RandomPixels(w * h, 3);
  // The requested pixelWidth is raised to 8, 16 or 32: 4 gives 8, 12 gives 16 and 100 gives 32.
  // The strength is in hundredths, so 200 is a parameter of 2.0.
  struct Case {
    int pixelWidth, blurWidth, strength;
  };
  // Strength 1 has a centre weight of 65536.
  for (const Case& c : {Case{4, 8, 200}, Case{12, 16, 1100}, Case{100, 32, 3360}, Case{16, 16, 50}, Case{8, 8, 1}}) {
    SCOPED_TRACE(c.pixelWidth);
    const int graph = MakeGraph(w, h, pixels);
    EXPECT_EQ(ApplyImageFilter(graph, ImageFilterKind_Gauss, c.pixelWidth, c.strength), 0);
    EXPECT_EQ(Read(graph), GaussReference(pixels, w, h, c.blurWidth, static_cast<float>(c.strength) / 100.0f));
  }
  // Strength 0 copies.
  const int graph = MakeGraph(w, h, pixels);
  EXPECT_EQ(ApplyImageFilter(graph, ImageFilterKind_Gauss, 8, 0), 0);
  EXPECT_EQ(Read(graph), pixels);
  // One pixel wide: across, every neighbour is the pixel itself.
  const PixelList column = RandomPixels(9, 4);
  const int narrow = MakeGraph(1, 9, column);
  EXPECT_EQ(ApplyImageFilter(narrow, ImageFilterKind_Gauss, 8, 300), 0);
  EXPECT_EQ(Read(narrow), GaussReference(column, 1, 9, 8, 3.0f));
}

TEST_F(ImageFilter, GaussWeightsAreKeptForNearlyTheSameParameter) {
  const int graph = MakeFilled(2, 2, 0xFF808080);
  ImageFilterInfo info{};
  info.source = info.dest = graph;
  info.x2 = info.y2 = 2;
  // Overwrites the centre weight with a marker before blurring. If 0.25 is still there afterwards,
  // the table was reused; if not, it was computed again. This works only while the true weight
  // differs from 0.25; for width 8 and parameter 5 the reference formula gives about 0.20.
  const auto weightAfter = [&](float parameter, int width = 8) {
    ImageFilter_GaussWeights.weights[0] = 0.25f;  // marks the table
    EXPECT_EQ(ImageFilter_Gauss(&info, width, parameter), 0);
    return ImageFilter_GaussWeights.weights[0];
  };
  // Fills the table for 5.0, whatever an earlier blur left in it; the returned weight is not
  // needed.
  weightAfter(5.0f);
  EXPECT_EQ(weightAfter(5.0001f), 0.25f);
  // The stored parameter stays 5.0 and does not become 5.0001, so it still names the value the
  // weights were computed for.
  EXPECT_EQ(ImageFilter_GaussWeights.parameter, 5.0f);
  EXPECT_NE(weightAfter(5.001f), 0.25f);
  EXPECT_EQ(weightAfter(5.001f), 0.25f);
  EXPECT_NE(weightAfter(5.001f, 16), 0.25f) << "a new width computes again";
}

TEST_F(ImageFilter, ColourFilterPixels) {
  // Each case carries its own call because the filters take different numbers of extra arguments.
  // Each call works in place on a graph of one pixel.
  struct Case {
    const char* what;
    uint32_t pixel;
    std::function<int(int)> apply;
    uint32_t expected;
  };
  // White often ends as 0xFE because scaling is done by shifts: 255 * 255 / 256 is cut to 254.
  // Interpolate divides colour by alpha: at alpha 100, 200 becomes 510 and is held at 255, while
  // 50 becomes 127. Inverting a premultiplied pixel subtracts from alpha, so 0x80 - 0x20 = 0x60. A
  // level output range of 10 to 128 takes 0 to 10 and 128 to 69 (0x45). Replacement needs alpha to
  // match as well as colour.
  const Case cases[] = {
      {"mono white", 0xFFFFFFFF, [](int g) { return ApplyImageFilter(g, 0, 0, 0); }, 0xFFFEFEFE},
      {"mono blue tint on black", 0x80000000, [](int g) { return ApplyImageFilter(g, 0, 255, 0); }, 0x800000E1},
      {"invert", 0x7F102030, [](int g) { return ApplyImageFilter(g, 6); }, 0x7FEFDFCF},
      {"invert premultiplied", 0x80202020, [](int g) { return ApplyImageFilter(g, 24); }, 0x80606060},
      {"hsb red half turned", 0xFFFF0000, [](int g) { return ApplyImageFilter(g, 5, 0, 180, 0, 0); }, 0xFF00FDFD},
      {"hsb grey stays grey", 0xFF646464, [](int g) { return ApplyImageFilter(g, 5, 1, 120, 0, 0); }, 0xFF646464},
      {"hsb green hue set", 0xFFFF0000, [](int g) { return ApplyImageFilter(g, 5, 1, 120, 0, 0); }, 0xFF00FD00},
      {"hsb no saturation", 0xFFC04000, [](int g) { return ApplyImageFilter(g, 5, 0, 0, -255, 0); }, 0xFF606060},
      {"hsb saturation doubled", 0xFF906050, [](int g) { return ApplyImageFilter(g, 5, 0, 0, 51, 0); }, 0xFFAF4F30},
      {"hsb darker", 0xFF808080, [](int g) { return ApplyImageFilter(g, 5, 0, 0, 0, -255); }, 0xFF000000},
      {"level top", 0xFFFF00FF, [](int g) { return ApplyImageFilter(g, 7, 0, 255, 100, 0, 255); }, 0xFFFE00FE},
      {"level gamma 0", 0xFF806040, [](int g) { return ApplyImageFilter(g, 7, 0, 255, 0, 0, 255); },
       0xFF000000},
      {"level output range", 0x40FF0080, [](int g) { return ApplyImageFilter(g, 7, 0, 255, 100, 10, 128); },
       0x407F0A45},
      {"level input range", 0xFF64C832, [](int g) { return ApplyImageFilter(g, 7, 50, 200, 100, 0, 255); },
       0xFF54FE00},
      {"premultiply", 0xFFFFFFFF, [](int g) { return ApplyImageFilter(g, 11); }, 0xFFFEFEFE},
      {"interpolate transparent", 0x000A141E, [](int g) { return ApplyImageFilter(g, 12); }, 0},
      {"interpolate", 0x64C86432, [](int g) { return ApplyImageFilter(g, 12); }, 0x64FFFF7F},
      {"two colours, threshold 0", 0xFF000000,
       [](int g) { return ApplyImageFilter(g, 8, 0, 0x102030, 10, 0x405060, 200); }, 0xC8405060},
      {"two colours, low", 0xFF101010,
       [](int g) { return ApplyImageFilter(g, 8, 128, 0x102030, 10, 0x405060, 200); }, 0x0A102030},
      {"replacement", 0x80102030,
       [](int g) { return ApplyImageFilter(g, 10, 0x10, 0x20, 0x30, 0x80, 1, 2, 3, 4); }, 0x04010203},
      {"replacement, alpha differs", 0x81102030,
       [](int g) { return ApplyImageFilter(g, 10, 0x10, 0x20, 0x30, 0x80, 1, 2, 3, 4); }, 0x81102030},
      {"bright clip fill", 0xFF101010,
       [](int g) { return ApplyImageFilter(g, 3, 2, 128, 1, 0x0000FF, 255); }, 0xFF0000FF},
      {"brightness scale 100 101 dark", 0xFF646464, [](int g) { return ApplyImageFilter(g, 4, 100, 100); },
       0xFF000000},
      {"brightness scale 100 101 light", 0xFF656565, [](int g) { return ApplyImageFilter(g, 4, 100, 100); },
       0xFFFEFEFE},
      {"brightness scale keeps grey", 0xFF505050, [](int g) { return ApplyImageFilter(g, 4, 0, 255); },
       0xFF505050},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const int graph = MakeFilled(1, 1, c.pixel);
    EXPECT_EQ(c.apply(graph), 0);
    EXPECT_EQ(Read(graph)[0], c.expected) << std::hex << Read(graph)[0];
  }
}

// Mode 5 leaves out pixels brighter than 128. The limit itself still counts as dark enough: 0x80
// is copied, while 0x81 leaves the blue destination pixel alone.
TEST_F(ImageFilter, BrightClipWithoutFillKeepsTheDestination) {
  const PixelList pixels = {0xFF000000, 0xFFFFFFFF, 0xFF808080, 0xFF818181};
  const int source = MakeGraph(4, 1, pixels);
  const int dest = MakeFilled(4, 1, 0xFF0000FF);
  EXPECT_EQ(ApplyImageFilterBlt(source, dest, ImageFilterKind_BrightClip, 5, 128, 0, 0, 0), 0);
  EXPECT_EQ(Read(dest), (PixelList{0xFF000000, 0xFF0000FF, 0xFF808080, 0xFF0000FF}));
  // In place, a pixel that is left out keeps its own value and the others are copied onto
  // themselves, so nothing changes.
  EXPECT_EQ(ApplyImageFilter(source, ImageFilterKind_BrightClip, 5, 128, 0, 0, 0), 0);
  EXPECT_EQ(Read(source), pixels);
}

TEST_F(ImageFilter, GradientMap) {
  PixelList ramp(256);
  // Every entry differs in alpha, red and green, so a wrong index is noticed. Alpha comes from the
  // map as well: the third pixel has alpha 0x10 but must come out with the entry's 127.
  for (int i = 0; i < 256; ++i) ramp[static_cast<size_t>(i)] = Argb(i, 255 - i, i, 7);
  const int map = MakeGraph(256, 1, ramp);
  const PixelList pixels = {0xFF000000, 0xFFFFFFFF, 0x10808080};
  for (int reverse : {0, 1}) {
    const int graph = MakeGraph(3, 1, pixels);
    EXPECT_EQ(ApplyImageFilter(graph, ImageFilterKind_GradientMap, map, reverse), 0);
    // Reversing mirrors the index, so white, at 254, takes entry 1 and not entry 0.
    const auto entry = [&](int l) { return ramp[static_cast<size_t>(reverse ? 255 - l : l)]; };
    // Luminance >> 12: 0, 254 and 127.
    EXPECT_EQ(Read(graph), (PixelList{entry(0), entry(254), entry(127)}));
  }
}

TEST_F(ImageFilter, YuvToRgb) {
  // Luma in the blue byte; chroma U, V in the blue and green bytes.
  const int luma = MakeGraph(4, 2, {0xFF000080, 0xFF0000FF, 0xFF000000, 0xFF0000FF,  //
                                    0xFF0000FF, 0xFF0000FF, 0xFF000000, 0xFF000000});
  // Chroma 0x80 is neutral and leaves plain grey. At half the luma's size, each chroma pixel
  // serves a block of 2 x 2 luma pixels.
  const int chroma = MakeGraph(2, 1, {0xFF008080, 0xFF00FFFF});
  const int dest = MakeFilled(4, 2, 0);
  EXPECT_EQ(ApplyImageFilterBlt(luma, dest, ImageFilterKind_YUVToRGBWithChroma, chroma), 0);
  const PixelList out = Read(dest);
  EXPECT_EQ(out[0], 0xFF808080u);
  EXPECT_EQ(out[1], 0xFFFFFFFFu);
  EXPECT_EQ(out[4], 0xFFFFFFFFu);  // the chroma pair covers two rows as well
  // U = V = 255 adds about 178 to red and 225 to blue and takes about 135 from green. With Y =
  // 255, red and blue are held at 255 and green is 120; with Y = 0, green is held at 0.
  EXPECT_EQ(out[3], 0xFFFF78FFu);  // Y = U = V = 255: R 255, G 120, B 255
  EXPECT_EQ(out[6], 0xFFB200E1u);  // Y 0: only the chroma's part

  // Alpha from the right half: only the exact left half is taken.
  const int frame = MakeGraph(4, 1, {0xFF000080, 0xFF000080, 0xFF0000FF, 0xFF000000});
  const int uv = MakeGraph(4, 1, PixelList(4, 0xFF008080));
  const int whole = MakeFilled(4, 1, 0x11223344);
  EXPECT_EQ(ApplyImageFilterBlt(frame, whole, ImageFilterKind_YUVToRGBWithChromaAlpha, uv), 0);
  // The full-width rectangle returns 0 but writes nothing, so the filler must still be there.
  EXPECT_EQ(Read(whole), PixelList(4, 0x11223344));
  const int two = MakeFilled(2, 1, 0x11223344);
  EXPECT_EQ(ApplyImageFilterRectBlt(frame, two, 0, 0, 2, 1, 0, 0, ImageFilterKind_YUVToRGBWithChromaAlpha, uv), 0);
  EXPECT_EQ(Read(two), (PixelList{0xFF808080, 0x00808080}));
}

TEST_F(ImageFilter, BlendForm) {
  const int source = MakeGraph(4, 1, {0xFF000000, 0xFFFF0000, 0xFF00FF00, 0x80102030});
  const int blend = MakeGraph(4, 1, {0xFFFFFFFF, 0xFF00FF00, 0x00FFFFFF, 0xFFFFFFFF});
  const int dest = MakeFilled(4, 1, 0);
  // Normal at full ratio: (t x 65280 + s x 256) >> 16; a transparent blend pixel keeps the source.
  EXPECT_EQ(Blend(source, blend, dest, 255, ImageBlendKind_Normal, 4, 1), 0);
  // 255 * 65280 >> 16 is 254, which is why full channels end as 0xFE. The last pixel keeps the
  // source's alpha of 0x80.
  EXPECT_EQ(Read(dest), (PixelList{0xFFFEFEFE, 0xFF00FE00, 0xFF00FF00, 0x80FEFEFE}));
  EXPECT_EQ(Blend(source, blend, dest, 0, ImageBlendKind_Screen, 4, 1), 0);
  EXPECT_EQ(Read(dest), Read(source));
  // Dodge with t = 255 is 255; burn of s = 0 with t = 255 is 0.
  EXPECT_EQ(Blend(source, blend, dest, 255, ImageBlendKind_Dodge, 4, 1), 0);
  EXPECT_EQ(Read(dest)[0], 0xFFFEFEFEu);
  EXPECT_EQ(Blend(source, blend, dest, 255, ImageBlendKind_Burn, 4, 1), 0);
  // Red has s = 255 and t = 0 and stays 255: source and result agree, so the mix loses nothing,
  // unlike the 0xFE above.
  EXPECT_EQ(Read(dest)[1], 0xFFFF0000u);
  // Source alpha, blend red, blend green, source blue.
  EXPECT_EQ(Blend(source, blend, dest, 0, ImageBlendKind_RGBAMix, 4, 1, 3, 4, 5, 2), 0);
  // The selectors fill red, green, blue and alpha in that order: 0 to 3 pick from the source and 4
  // upwards from the blend graph. The last pixel takes red 0x80 from source alpha and alpha 0x30
  // from source blue. The ratio of 0 does not hold this kind back.
  EXPECT_EQ(Read(dest), (PixelList{0x00FFFFFF, 0x00FF00FF, 0x00FFFFFF, 0x3080FFFF}));
}

// One source pixel over one blend pixel at the full ratio.
TEST_F(ImageFilter, BlendKindPixels) {
  struct Case {
    const char* what;
    int kind;
    uint32_t source, blend, expected;
  };
  const Case cases[] = {
      // A = 255 + 255 x 256; (100 x 255 + 200 x 255 x 256) / A.
      {"normal with alpha", ImageBlendKind_Normal_AlphaCh, 0xFF646464, 0xFFC8C8C8, 0xFFC7C7C7},
      {"normal with alpha, nothing to show", ImageBlendKind_Normal_AlphaCh, 0x00646464, 0x00C8C8C8, 0},
      // A8 = 255: (50 x 255 + 100 x 128) / 255.
      {"add with alpha", ImageBlendKind_Add_AlphaCh, 0x80646464, 0xFF323232, 0xFF646464},
      // ((78 - 200) x 256 x 255 + 200 x 65536) >> 16.
      {"multiply alpha only", ImageBlendKind_Multiple_AOnly, 0xC80A0A0A, 0x64FFFFFF, 0x4E0A0A0A},
      // pow(128 / 255, 1.498) x 255 = 90.8.
      {"soft light", ImageBlendKind_SoftLight, 0xFF808080, 0xFF404040, 0xFF5A5A5A},
      // Straight 127 towards 255 gives 254, premultiplied by 128 again 127.
      {"normal premultiplied", ImageBlendKind_PMA + ImageBlendKind_Normal, 0x80404040, 0xFFFFFFFF, 0x807F7F7F},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // The filler differs from every expected value, so even the case that expects 0 proves that
    // the pixel was written.
    const int dest = MakeFilled(1, 1, 0x12345678);
    EXPECT_EQ(Blend(MakeFilled(1, 1, c.source), MakeFilled(1, 1, c.blend), dest, 255, c.kind, 1, 1), 0);
    EXPECT_EQ(Read(dest)[0], c.expected) << std::hex << Read(dest)[0];
  }
}

TEST_F(ImageFilter, OntoTheScreen) {
  // A known background shows whether pixels outside the 2 x 2 target stay untouched.
  Clear(0x00123456);
  const int graph = MakeGraph(2, 2, {0xFF000000, 0xFF0000FF, 0x00FF0000, 0xFFFFFFFF});
  EXPECT_EQ(ApplyImageFilterRectBlt(graph, -2, 0, 0, 2, 2, 10, 20, ImageFilterKind_Invert), 0);
  EXPECT_EQ(Pixel(10, 20), 0xFFFFFFu);
  EXPECT_EQ(Pixel(11, 20), 0xFFFF00u);
  EXPECT_EQ(Pixel(10, 21), 0x00FFFFu);  // written, not blended
  EXPECT_EQ(Pixel(11, 21), 0u);
  EXPECT_EQ(Pixel(12, 20), 0x123456u);
  // Both start at -1, so a mode of 0 must have come from the call. It shows that filtering onto
  // the screen leaves no other blend mode set for later drawing.
  int mode = -1, parameter = -1;
  GetDrawBlendModeAndParam(&mode, &parameter);
  EXPECT_EQ(mode, 0);
}

}  // namespace
