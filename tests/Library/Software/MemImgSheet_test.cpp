// A test sheet: one fixed scene of fills, blits, lines and ellipses drawn by
// the software renderer and by the slow reference models, which must agree to
// the byte; the renderer's picture is saved as MemImgSheet_test/sheetNN.png
// and compared with the committed tests/data/memimg/sheetNN.png, drawn by the
// reference. When that file is missing, or ZUZI_UPDATE_EXPECTED=1 is set, the
// test writes it from the reference and fails, so that it is looked at before
// it is committed.
#include <gtest/gtest.h>
#include "Support/PngSupport.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "Library/Software/MemImgBlitReference.h"
#include "Library/Software/MemImgReference.h"
#include "Library/Software/MemImgShapeReference.h"
#include "Software/MemImgBlit.h"
#include "Software/MemImgDrawFunction3.h"
#include "Software/MemImgFill.h"
#include "Software/MemImgLine.h"

namespace {

using MemImgBlitReference::Image;
using MemImgBlitReference::Kind;
namespace ref = memimg_reference;

constexpr int Width = 256, Height = 192;

// A pixel of the format from 0xAARRGGBB; 16-bit pixels keep the top bits of
// each channel, 32-bit ones the whole word.
uint32_t Pack(int format, uint32_t argb) {
  if (format == MemImgFormatXRGB8888) return argb;
  return (argb >> 8 & 0xF800) | (argb >> 5 & 0x07E0) | (argb >> 3 & 0x001F);
}

// The renderer itself.
struct Renderer {
  MEMIMG* image;
  void Fill(const GraphicsRect* rect, uint32_t colour) { MemImgFillRect(image, rect, colour); }
  void Blit(const MEMIMG& source, int x, int y, int transparency, const MEMIMG* graph) {
    MemImgBlit(image, &source, x, y, transparency, graph);
  }
  void Line(int x1, int y1, int x2, int y2, uint32_t colour) { MemImgLine(image, x1, y1, x2, y2, colour); }
  void LineList(const MemImgLineRecord* lines, int count) { MemImgLineList(image, lines, count); }
  void Ellipse(int x, int y, int rx, int ry, uint32_t colour, int fill) {
    MemImgEllipse(image, x, y, rx, ry, colour, fill);
  }
};

// The same draws through the reference models, reading the same draw state.
struct Reference {
  Image* image;
  int Format() const { return image->m.Base->PixelFormat; }
  GraphicsRect ShapeArea() const { return shape_test::Inside(MemImgDrawState.DrawArea, Width, Height); }
  void Blend(const std::vector<shape_test::Point>& points, uint32_t colour) {
    for (const shape_test::Point& p : points) Blend(static_cast<int>(p.x), static_cast<int>(p.y), colour);
  }
  void Blend(int x, int y, uint32_t colour) {
    ref::BlendInPlace(image->At(x, y), Format(), MemImgDrawState.BlendMode, MemImgDrawState.BlendParam,
                      MemImgDrawState.Bright, colour);
  }

  void Fill(const GraphicsRect* rect, uint32_t colour) {
    const GraphicsRect r = ref::FillArea(rect, Width, Height, MemImgDrawState.DrawArea);
    for (int y = r.top; y < r.bottom; ++y)
      for (int x = r.left; x < r.right; ++x) Blend(x, y, colour);
  }
  void Blit(const MEMIMG& source, int x, int y, int transparency, const MEMIMG* graph) {
    const std::vector<uint8_t> after = MemImgBlitReference::RefBlit(*image, source, x, y, transparency, graph);
    std::memcpy(image->m.Base->PixelBuffer, after.data(), after.size());
  }
  void Line(int x1, int y1, int x2, int y2, uint32_t colour) {
    Blend(shape_test::ReferenceLine(ShapeArea(), x1, y1, x2, y2), colour);
  }
  void LineList(const MemImgLineRecord* lines, int count) {
    for (int i = 0; i < count; ++i) Line(lines[i].X1, lines[i].Y1, lines[i].X2, lines[i].Y2, lines[i].Color);
  }
  void Ellipse(int x, int y, int rx, int ry, uint32_t colour, int fill) {
    Blend(fill ? shape_test::ReferenceFilled(ShapeArea(), x, y, rx, ry)
               : shape_test::ReferenceOutline(ShapeArea(), x, y, rx, ry),
          colour);
  }
};

void SetState(int mode, int param, uint32_t bright, const GraphicsRect& area = {0, 0, Width, Height}) {
  MemImgSetBlendMode(mode, param);
  MemImgSetDrawBright(bright);
  MemImgSetDrawArea(&area);
}

// The blit sources of one format: 16 x 16 pictures with a keyed border, an
// alpha channel running from clear to opaque, a palette, and a blend graph.
struct Sources {
  Image direct, alpha, palette, graph;
  explicit Sources(int format)
      : direct(16, 16, format, Kind::Direct, Pack(format, 0x00FF00FF)),
        alpha(16, 16, format, Kind::DirectAlpha),
        palette(16, 16, format, Kind::Palette, 7),
        graph(16, 16, MemImgFormat8Bit) {
    for (int y = 0; y < 16; ++y)
      for (int x = 0; x < 16; ++x) {
        const bool border = x == 0 || y == 0 || x == 15 || y == 15;
        const uint32_t rgb = static_cast<uint32_t>(x * 16 + 8) << 16 | static_cast<uint32_t>(y * 16 + 8) << 8 |
                             static_cast<uint32_t>((x ^ y) * 16);
        direct.Set(x, y, border ? direct.m.Base->TransColor : Pack(format, rgb));
        // Four clear columns, four opaque ones and a ramp between.
        const uint32_t a = x < 4 ? 0 : x >= 12 ? 255 : static_cast<uint32_t>((x - 4) * 36 + y);
        if (format == MemImgFormatXRGB8888) alpha.Set(x, y, a << 24 | (0xFFFFFF - rgb));
        else alpha.Set(x, y, a << 16 | Pack(format, 0xFFFFFF - rgb));
        palette.Set(x, y, static_cast<uint32_t>((x + 3 * y) % 24));
        graph.Set(x, y, static_cast<uint32_t>(x * 16 + y * 3));
      }
    for (int i = 0; i < 256; ++i) {
      const uint32_t rgb = static_cast<uint32_t>(i * 40 % 256) << 16 | static_cast<uint32_t>(255 - i * 10) << 8 |
                           static_cast<uint32_t>(i * 90 % 256);
      if (format == MemImgFormatXRGB8888) palette.Palette32()[i] = rgb;
      else palette.Palette16()[i] = static_cast<uint16_t>(Pack(format, rgb));
    }
  }
};

// A gradient under the scene, so that every kernel has something to work on.
void PaintBackground(Image& image) {
  for (int y = 0; y < Height; ++y)
    for (int x = 0; x < Width; ++x)
      image.Set(x, y, Pack(image.m.Base->PixelFormat, static_cast<uint32_t>(x) << 16 |
                                                          static_cast<uint32_t>(y * 4 / 3) << 8 |
                                                          static_cast<uint32_t>((x + y) / 2)));
}

const int AllModes[] = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, -1};

// The scene, the same through either painter. A column per blend mode with
// fills and blits; below, lines, line lists and ellipses.
template <class Painter>
void DrawScene(Painter& paint, int format, const Sources& sources) {
  // Fills: parameters by row, brightness off and on.
  const int params[] = {0, 64, 128, 255};
  const uint32_t brights[] = {0xFFFFFF, 0x80C0FF};
  const uint32_t fillColours[] = {0x00FFFFFF, 0x00F04010, 0x2040C0F0, 0x00808080};
  for (int column = 0; column < 14; ++column) {
    const int left = 2 + 18 * column;
    for (int row = 0; row < 8; ++row) {
      SetState(AllModes[column], params[row % 4], brights[row / 4]);
      // Corners given in either order.
      const GraphicsRect rect = row % 2 ? GraphicsRect{left + 16, 6 * row + 6, left, 6 * row}
                                        : GraphicsRect{left, 6 * row, left + 16, 6 * row + 6};
      paint.Fill(&rect, Pack(format, fillColours[row % 4]));
    }
  }

  // Blits: the three source kinds with and without the blend graph, keyed
  // or by alpha, with falling parameters and brightness on the graph rows.
  MemImgSetBlendGraphRamp(96, 64);
  const Image* kinds[] = {&sources.direct, &sources.alpha, &sources.palette};
  for (int column = 0; column < 14; ++column)
    for (int row = 0; row < 6; ++row) {
      const bool graph = row >= 3;
      SetState(AllModes[column], 255 - 40 * row, graph ? 0xFFC080 : 0xFFFFFF);
      paint.Blit(kinds[row % 3]->m, 1 + 18 * column, 50 + 16 * row, row != 2, graph ? &sources.graph.m : nullptr);
    }
  // Blits clipped by the image's corner and by a narrowed draw area.
  SetState(1, 200, 0xFFFFFF);
  paint.Blit(sources.alpha.m, Width - 9, Height - 7, 1, nullptr);
  paint.Blit(sources.direct.m, -5, -6, 1, &sources.graph.m);
  SetState(2, 255, 0xFFFFFF, {100, 150, 108, 158});
  paint.Blit(sources.palette.m, 96, 146, 0, nullptr);

  // Lines: a fan in the drawing modes, some leaving the image.
  const int lineModes[] = {0, 1, 2, 3, 4, 10, 11};
  for (int i = 0; i < 7; ++i) {
    SetState(lineModes[i], 160, i % 2 ? 0xFFFFFF : 0xC0FFC0);
    const uint32_t colour = Pack(format, 0x00FFFFFF - 0x00231507 * static_cast<uint32_t>(i));
    paint.Line(4, 188, 4 + 14 * i, 148, colour);
    paint.Line(90, 150 + 6 * i, -10 + 3 * i, 200, colour);
    paint.Line(0, 146 + i, Width + 20, 150 + 2 * i, colour);
  }
  // A closed star as a line list, additive, and its outline alpha-blended.
  const uint32_t starColour = Pack(format, 0x00603010);
  const int star[][2] = {{130, 150}, {142, 186}, {112, 163}, {148, 163}, {118, 186}};
  MemImgLineRecord lines[5];
  for (int i = 0; i < 5; ++i)
    lines[i] = {star[i][0], star[i][1], star[(i + 1) % 5][0], star[(i + 1) % 5][1], starColour, 0};
  SetState(2, 255, 0xFFFFFF);
  paint.LineList(lines, 5);
  SetState(1, 128, 0xFFFFFF);
  for (MemImgLineRecord& line : lines) line.Color = Pack(format, 0x00FFFF00), line.X1 += 24, line.X2 += 24;
  paint.LineList(lines, 5);

  // Ellipses: outlined and filled, wide and tall, clipped by the image and
  // by a narrowed draw area.
  SetState(0, 0, 0xFFFFFF);
  paint.Ellipse(190, 168, 16, 10, Pack(format, 0x00FFFFFF), 0);
  SetState(1, 128, 0xFFFFFF);
  paint.Ellipse(190, 168, 12, 7, Pack(format, 0x00FF2020), 1);
  SetState(2, 200, 0x8080FF);
  paint.Ellipse(218, 166, 6, 20, Pack(format, 0x0040FF40), 1);
  SetState(3, 255, 0xFFFFFF);
  paint.Ellipse(218, 166, 9, 22, Pack(format, 0x00FFFFFF), 0);
  SetState(10, 255, 0xFFFFFF);
  paint.Ellipse(Width - 4, Height - 2, 14, 12, 0, 1);
  SetState(11, 180, 0xFFFFFF, {160, 150, 176, 180});
  paint.Ellipse(170, 170, 30, 5, Pack(format, 0x00C0C0FF), 1);
  SetState(4, 0, 0xFFFFFF);
  paint.Ellipse(100, 176, 1, 1, Pack(format, 0x00808080), 0);
  paint.Ellipse(100, 176, 7, 3, Pack(format, 0x00808080), 0);
}

// Eight bits per channel, 16-bit channels widened by repeating their top bits.
std::vector<uint8_t> ToRGB(const Image& image) {
  std::vector<uint8_t> rgb;
  rgb.reserve(3 * Width * Height);
  const bool is565 = image.m.Base->PixelFormat == MemImgFormatRGB565;
  for (int y = 0; y < Height; ++y)
    for (int x = 0; x < Width; ++x) {
      const uint32_t p = image.Get(x, y);
      if (is565) {
        const uint32_t r = p >> 11 & 31, g = p >> 5 & 63, b = p & 31;
        rgb.insert(rgb.end(), {static_cast<uint8_t>(r << 3 | r >> 2), static_cast<uint8_t>(g << 2 | g >> 4),
                               static_cast<uint8_t>(b << 3 | b >> 2)});
      } else {
        rgb.insert(rgb.end(), {static_cast<uint8_t>(p >> 16), static_cast<uint8_t>(p >> 8), static_cast<uint8_t>(p)});
      }
    }
  return rgb;
}

class MemImgSheetTest : public ::testing::TestWithParam<int> {
 protected:
  void SetUp() override { MemImgInitTables(); }
};

TEST_P(MemImgSheetTest, RendererMatchesReferenceAndExpectedImage) {
  const int format = GetParam();
  const std::string name = format == MemImgFormatXRGB8888 ? "sheet32.png" : "sheet16.png";
  const Sources sources(format);
  Image drawn(Width, Height, format), modelled(Width, Height, format);
  PaintBackground(drawn);
  PaintBackground(modelled);
  Renderer renderer{&drawn.m};
  Reference reference{&modelled};
  DrawScene(renderer, format, sources);
  DrawScene(reference, format, sources);

  ASSERT_TRUE(test_support::WritePng(name, Width, Height, ToRGB(drawn))) << "cannot write " << name;
  const std::vector<uint8_t> bytes = drawn.Buffer(), expectedBytes = modelled.Buffer();
  for (size_t i = 0; i < bytes.size(); ++i)
    if (bytes[i] != expectedBytes[i]) {
      const size_t pitch = drawn.m.Base->Pitch, pixel = i % pitch / drawn.Bytes();
      FAIL() << "the renderer and the reference differ first at pixel (" << pixel << ", " << i / pitch << "): "
             << std::hex << drawn.Get(static_cast<int>(pixel), static_cast<int>(i / pitch)) << " against "
             << modelled.Get(static_cast<int>(pixel), static_cast<int>(i / pitch));
    }

  test_support::ExpectCommittedPicture("memimg", name, Width, Height, ToRGB(drawn));
}

INSTANTIATE_TEST_SUITE_P(Formats, MemImgSheetTest,
                         ::testing::Values(MemImgFormatXRGB8888, MemImgFormatRGB565),
                         [](const ::testing::TestParamInfo<int>& info) {
                           return info.param == MemImgFormatXRGB8888 ? std::string("XRGB8888") : std::string("RGB565");
                         });

}  // namespace
