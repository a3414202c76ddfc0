// The picture draw pass on a 32-bit software screen: blend modes, tone and
// colour passes probed against the software blend kernels, placement by
// table, shapes, gradients and window frames against committed images.
#include <gtest/gtest.h>

#include <cmath>

#include "PictureTestSupport.h"
#include "Support/FontTestSupport.h"
#include "Support/TestSupport.h"
#include "Graphics/GraphicsDraw.h"
#include "Graphics/GraphicsHandle.h"
#include "Graphics/ImageFilter.h"
#include "Software/MemImgBlend.h"
#include "presentation/PictureEffects.h"
#include "presentation/PictureMove.h"
#include "presentation/PictureRender.h"
#include "Windows/LibraryWin.h"

namespace {

using namespace picture_test;

::testing::Environment* const g_library = ::testing::AddGlobalTestEnvironment(
    new font_test::LibraryEnvironment([] { return Library_Initialize(); }));

constexpr uint32_t kBackground = 0x406080;
constexpr uint32_t kSource = 0xC03060;

// One pixel of `source` blended onto `destination` as the software kernels do.
uint32_t Blend(int mode, int param, uint32_t source, uint32_t destination) {
  using F = MemImgXRGB8888;
  switch (MemImgBlendChooseKernel(mode, param)) {
    case MemImgKernel::Copy: return source;
    case MemImgKernel::Alpha: return MemImgColorKernel<F, MemImgKernel::Alpha>(source, param).Apply(destination) & 0xFFFFFF;
    case MemImgKernel::Add: return MemImgColorKernel<F, MemImgKernel::Add>(source, param).Apply(destination) & 0xFFFFFF;
    case MemImgKernel::Sub: return MemImgColorKernel<F, MemImgKernel::Sub>(source, param).Apply(destination) & 0xFFFFFF;
    case MemImgKernel::Inverse:
      return MemImgColorKernel<F, MemImgKernel::Inverse>(source, param).Apply(destination) & 0xFFFFFF;
    case MemImgKernel::MulOpacity:
      return MemImgColorKernel<F, MemImgKernel::MulOpacity>(source, param).Apply(destination) & 0xFFFFFF;
    default: return destination;
  }
}

uint32_t Bright(uint32_t colour, int r, int g, int b) {
  return MemImgBlendBrightColor<MemImgXRGB8888>(colour, static_cast<uint32_t>(r << 16 | g << 8 | b)) & 0xFFFFFF;
}

class PictureRenderTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ResetGame();
    std::filesystem::remove_all("Data");
    WriteSolid("solid.png", 32, 32, kSource);
    // Left half red, right half blue.
    WriteImage("halves.png", 40, 20, [](int x, int) { return x < 20 ? 0xFF0000u : 0x0000FFu; });
    canvas.Clear(kBackground);
  }
  void TearDown() override { PictureList.Clear(true); }

  Game_Picture& Show(int number, const std::string& name, Game_PictureArgs a) {
    ShowPictureRange(number, number, name, a, false);
    return Picture(number);
  }
  // The library's own draw of a graph under a blend and brightness, at a
  // spot the pictures leave alone: what the picture's calls must give.
  uint32_t Reference(int graph, int mode, int param, int r, int g, int b, uint32_t under = kBackground) {
    canvas.Clear(under);
    SetBlendModeAndParam(mode, param);
    SetBrightnessRGB(r, g, b);
    DrawGraphStretched(500, 400, 532, 432, graph, 1);
    SetBlendModeAndParam(0, 255);
    SetBrightnessRGB(255, 255, 255);
    return canvas.At(510, 410);
  }
  void Draw() {
    canvas.Clear(kBackground);
    for (int layer = -2; layer <= 1; ++layer) DrawPictureLayer(layer);
  }

  font_test::Canvas canvas{640, 480, kBackground};
};

TEST_F(PictureRenderTest, BlendModesMatchTheKernels) {
  struct Case {
    int blend, libraryMode, opacity;
  };
  const Case cases[] = {{0, 1, 255}, {0, 1, 200}, {1, 2, 180}, {2, 3, 150}, {3, 11, 128}, {4, 10, 90}};
  for (const Case& c : cases) {
    PictureList.Clear(true);
    Game_PictureArgs a = At(10, 10);
    a.opacity = c.opacity;
    a.mode = c.blend;
    Show(1, "solid.png", a).opacity.start = c.opacity;
    Draw();
    EXPECT_EQ(canvas.At(20, 20), Blend(c.libraryMode, c.opacity, kSource, kBackground)) << c.blend;
    EXPECT_EQ(canvas.At(9, 20), kBackground);
    EXPECT_EQ(canvas.At(41, 20), Blend(c.libraryMode, c.opacity, kSource, kBackground)) << c.blend;
    EXPECT_EQ(canvas.At(42, 20), kBackground);
    EXPECT_EQ(Picture(1).drawnOpacity, c.opacity);
  }
}

TEST_F(PictureRenderTest, FirstShowFadesInOverItsFrames) {
  Show(1, "solid.png", At(0, 0, 4));
  std::vector<int> opacities;
  for (int i = 0; i < 5; ++i) {
    Draw();
    opacities.push_back(Picture(1).drawnOpacity);
    UpdatePictures();
  }
  // Nothing is drawn at opacity 0.
  EXPECT_EQ(opacities, (std::vector<int>{-1, 64, 128, 192, 255}));
}

TEST_F(PictureRenderTest, ToneDarkensNegativeNumbersOnly) {
  MapState.toneRed = -100;
  Show(-5, "solid.png", At(0, 0));
  Show(5, "solid.png", At(100, 0));
  const uint32_t darker = Reference(Picture(-5).partHandles[0], 1, 255, 155, 255, 255);
  EXPECT_EQ(darker & 0xFFFF, kSource & 0xFFFF);
  EXPECT_EQ(darker >> 16, 0xC0u * 155 / 255);
  Draw();
  EXPECT_EQ(canvas.At(10, 10), darker);
  EXPECT_EQ(canvas.At(110, 10), kSource);
  Game_DataVersion = 305;
  Draw();
  EXPECT_EQ(canvas.At(10, 10), kSource);
}

TEST_F(PictureRenderTest, ColourOffsetsDarkenAndAddASecondPass) {
  // Red +99 (level 139), green -255 (level 0), blue unchanged.
  Game_PictureArgs a = At(0, 0);
  a.colour = 139 << 16 | 0 << 8 | 100;
  Show(1, "solid.png", a);
  EXPECT_EQ(Picture(1).colour[0].target, 99);
  EXPECT_EQ(Picture(1).colour[1].target, -255);
  const int graph = Picture(1).partHandles[0];
  const uint32_t first = Reference(graph, 1, 255, 255, 0, 255);
  EXPECT_EQ(first, kSource & 0xFF00FF);
  const uint32_t both = Reference(graph, 2, 255, 99, 0, 0, first);
  EXPECT_EQ(both, Blend(2, 255, Bright(kSource, 99, 0, 0), first));
  Draw();
  EXPECT_EQ(canvas.At(5, 5), both);
  // Only darkening: one pass.
  a.colour = 100 << 16 | 50 << 8 | 100;
  Show(1, "solid.png", a);
  const uint32_t darkened = Reference(graph, 1, 255, 255, 128, 255);
  Draw();
  EXPECT_EQ(canvas.At(5, 5), darkened);
}

TEST_F(PictureRenderTest, FadingEraseDrawsAtItsShareOfTheTarget) {
  Game_PictureArgs a = At(0, 0);
  a.opacity = 200;
  Show(1, "solid.png", a).opacity.start = 200;
  ErasePicture(Picture(1), 60, 0, Game_PictureKeepColour);
  for (int i = 0; i < 30; ++i) UpdatePictures();
  Draw();
  EXPECT_EQ(Picture(1).drawnOpacity, 100);
  EXPECT_EQ(canvas.At(5, 5), Blend(1, 100, kSource, kBackground));
}

TEST_F(PictureRenderTest, CutsDrawTheirRegionAndFreeTheTemporaryGraph) {
  Game_PictureArgs a = At(0, 0);
  a.colour = 150 << 16 | 100 << 8 | 100;  // a second pass
  Show(1, "<CUT/X15-25/Y0-20>halves.png", a);
  Draw();
  const int handles = GetGraphHandleCount();
  Draw();
  EXPECT_EQ(GetGraphHandleCount(), handles);
  // Ten columns: five red, five blue; nothing beyond.
  const uint32_t red = Blend(2, 255, Bright(0xFF0000, 127, 0, 0), 0xFF0000);
  EXPECT_EQ(canvas.At(4, 5), red);
  EXPECT_EQ(canvas.At(5, 5), 0x0000FFu);
  EXPECT_EQ(canvas.At(10, 5), kBackground);
  EXPECT_EQ(Picture(1).partWidth, 10);
}

// Filters change the picture's own copy of its image only: the other
// pictures of the same file keep the cached pixels.
TEST_F(PictureRenderTest, ColourFiltersDrawTheirPixels) {
  for (int softMode : {1, 0}) {
    SCOPED_TRACE(softMode);
    RunSettings.SoftModeFlag = softMode;
    PictureList.Clear(true);
    for (int n = 1; n <= 6; ++n) Show(n, "halves.png", At(10, 30 * n));
    SetPictureEffect(Picture(1), {24, 0, 0, 0, 0});    // invert
    SetPictureEffect(Picture(2), {21, 120, 0, 0, 0});  // hue turned by 120 degrees
    SetPictureEffect(Picture(3), {26, 0, 255, 0, 128});  // output levels 0-128
    SetPictureEffect(Picture(4), {23, 4, 0, 0, 0});    // blur
    // Two filters change one private image twice.
    SetPictureEffect(Picture(6), {24, 0, 0, 0, 0});
    SetPictureEffect(Picture(6), {24, 0, 0, 0, 0});
    Draw();
    const auto at = [&](int n, int x) { return canvas.At(10 + x, 30 * n + 10); };
    EXPECT_EQ(at(1, 5), 0x00FFFFu);
    EXPECT_EQ(at(1, 30), 0xFFFF00u);
    // Red lightness 127 turned to green, blue to red.
    EXPECT_EQ(at(2, 5), 0x00FD00u);
    EXPECT_EQ(at(2, 30), 0xFD0000u);
    EXPECT_EQ(at(3, 5), 0x7F0000u);
    EXPECT_EQ(at(3, 30), 0x00007Fu);
    // The blur mixes the halves near their border only.
    // Away from it the truncated weights lose at most a level per pass.
    EXPECT_GE(at(4, 2), 0xFD0000u);
    EXPECT_EQ(at(4, 2) & 0xFFFF, 0u);
    const uint32_t border = at(4, 19);
    EXPECT_GT(border >> 16, 0x80u);
    EXPECT_LT(border >> 16, 0xFFu);
    EXPECT_GT(border & 0xFF, 0u);
    EXPECT_EQ(at(5, 5), 0xFF0000u);
    EXPECT_EQ(at(5, 30), 0x0000FFu);
    EXPECT_EQ(at(6, 5), 0xFF0000u);
    EXPECT_EQ(Picture(6).filterSteps.size(), 2u);
    EXPECT_NE(Picture(6).filterImage, Picture(5).graphHandle);
    // Removing the filters shows the cached image again.
    SetPictureEffect(Picture(1), {27, 0, 0, 0, 0});
    Draw();
    EXPECT_EQ(at(1, 5), 0xFF0000u);
  }
}

// An 8-bit BMP of `w` x 2 pixels: the left half palette entry 0 (red), the right half 1 (blue).
void WritePaletteBmp(const std::string& path, int w) {
  const int row = (w + 3) & ~3, pixels = row * 2, offset = 14 + 40 + 1024;
  std::vector<uint8_t> b(static_cast<size_t>(offset + pixels));
  const auto put = [&](size_t at, uint32_t v, int bytes) {
    for (int i = 0; i < bytes; ++i) b[at + static_cast<size_t>(i)] = static_cast<uint8_t>(v >> (8 * i));
  };
  b[0] = 'B', b[1] = 'M';
  put(2, static_cast<uint32_t>(b.size()), 4);
  put(10, offset, 4);
  put(14, 40, 4), put(18, static_cast<uint32_t>(w), 4), put(22, 2, 4), put(26, 1, 2), put(28, 8, 2);
  put(46, 256, 4);
  put(54, 0x00FF0000, 4);  // B, G, R, 0
  put(58, 0x000000FF, 4);
  for (int y = 0; y < 2; ++y)
    for (int x = 0; x < w; ++x) b[static_cast<size_t>(offset + y * row + x)] = x < w / 2 ? 0 : 1;
  test_support::PutFile(std::wstring(path.begin(), path.end()), b);
}

// A palette image is filtered on a copy that keeps colours.
TEST_F(PictureRenderTest, FilteredPaletteImagesKeepTheirColours) {
  RunSettings.SoftModeFlag = 1;
  WritePaletteBmp("Data/palette.bmp", 8);
  Show(1, "palette.bmp", At(0, 0));
  const GraphHandleEntry* shared = Graphics_Image_GetGraphEntry(Picture(1).graphHandle, 1);
  ASSERT_NE(shared, nullptr);
  ASSERT_TRUE(shared->memImg.Base->UsePalette);
  SetPictureEffect(Picture(1), {24, 0, 0, 0, 0});
  Draw();
  EXPECT_EQ(canvas.At(1, 1), 0x00FFFFu);
  EXPECT_EQ(canvas.At(6, 1), 0xFFFF00u);
}

// A capture is filtered on a copy without alpha; the capture stays as taken.
TEST_F(PictureRenderTest, FilteredCapturesUseTheirOwnCopy) {
  constexpr uint32_t kTaken = 0x123456;
  canvas.Clear(kTaken);
  Show(1, "<SCREENSHOT>", At(0, 240));
  const int32_t capture = Picture(1).graphHandle;
  SetPictureEffect(Picture(1), {24, 0, 0, 0, 0});
  EXPECT_NE(Picture(1).graphHandle, capture);
  Draw();
  EXPECT_EQ(canvas.At(5, 250), 0xFFFFFFu - kTaken);
  EXPECT_EQ(canvas.At(5, 230), kBackground);
  BASEIMAGE taken{};
  ASSERT_EQ(ImageFilter_ReadGraphRect(capture, &taken, nullptr), 0);
  EXPECT_EQ(BaseImage_GetPixelARGB(&taken, 5, 10) & 0xFFFFFF, kTaken);
  BaseImage_Release(&taken);
  // Without its filters the picture shows the capture through new parts.
  SetPictureEffect(Picture(1), {27, 0, 0, 0, 0});
  Draw();
  EXPECT_EQ(canvas.At(5, 250), kTaken);
  EXPECT_EQ(Picture(1).graphHandle, capture);
}

TEST_F(PictureRenderTest, CulledAndEmptyPicturesCallNothing) {
  Game_PictureArgs a = At(-40, 0);
  Show(1, "solid.png", a);
  a = At(0, -50);
  Show(2, "solid.png", a);
  a = At(0, 0);
  a.opacity = 0;
  Show(3, "solid.png", a);
  Draw();
  EXPECT_EQ(canvas.CountInk(kBackground), 0);
  for (int n : {1, 2, 3}) EXPECT_EQ(Picture(n).drawnOpacity, -1) << n;
}

TEST_F(PictureRenderTest, PlacementTable) {
  struct Case {
    const char* what;
    double x, startX;
    int anchor, w, h, zoom, left, total;
    int x1, x2, y1, y2;
  };
  const Case cases[] = {
      {"anchor 4", 100, 100, 4, 32, 16, 100, 0, 0, 68, 100, 84, 100},
      {"anchor 1 at 150 %", 0, 0, 1, 32, 32, 150, 0, 0, -24, 24, -24, 24},
      {"floored through the raise", -5.7, -5.7, 1, 1, 1, 100, 0, 0, -6, -5, -6, -5},
      {"moving 0 to 100, 3 of 10 left", 100, 0, 0, 10, 10, 100, 3, 10, 70, 80, 0, 10},
  };
  for (const Case& c : cases) {
    Game_Picture p;
    p.isHidden = false;
    p.positionX.target = c.x, p.positionX.start = c.startX;
    p.positionY.target = c.x == 100 && c.anchor == 4 ? 100 : (c.x < 0 ? -5.7 : 0);
    p.positionY.start = p.positionY.target;
    p.anchor = p.previousAnchor = static_cast<int16_t>(c.anchor);
    p.partWidth = p.previousPartWidth = c.w;
    p.partHeight = p.previousPartHeight = c.h;
    p.zoomX.target = p.zoomX.start = p.zoomY.target = p.zoomY.start = c.zoom;
    p.moveFramesLeft = c.left, p.moveFramesTotal = c.total;
    const Game_PicturePlacement q = PlacePicture(p);
    EXPECT_EQ(q.kind, Game_PicturePlacement::AxisAligned) << c.what;
    EXPECT_EQ(std::vector<int>({q.x1, q.x2, q.y1, q.y2}), std::vector<int>({c.x1, c.x2, c.y1, c.y2})) << c.what;
  }
  // A shape half-way from 0 to 1 reaches one pixel further than an image.
  Game_Picture shape;
  shape.isWindowPicture = true;
  shape.shapeKind = 0;
  shape.divisionsX = shape.divisionsY = 10;
  shape.partWidth = shape.previousPartWidth = 10;
  shape.positionX.target = 1, shape.moveFramesLeft = 1, shape.moveFramesTotal = 2;
  EXPECT_EQ(PlacePicture(shape).x1, 0);
  EXPECT_EQ(PlacePicture(shape).x2, 11);
  shape.isWindowPicture = false;
  EXPECT_EQ(PlacePicture(shape).x2, 10);
  // Four corners at zoom 200 about their centroid.
  Game_Picture quad;
  quad.isFourCorner = true;
  SetStillCorners(quad, {0, 100, 0, 100}, {0, 0, 50, 50});
  quad.zoomX.target = quad.zoomX.start = quad.zoomY.target = quad.zoomY.start = 200;
  const Game_PicturePlacement q = PlacePicture(quad);
  EXPECT_EQ(std::vector<double>(q.cornerX.begin(), q.cornerX.end()), (std::vector<double>{-50, 150, -50, 150}));
  EXPECT_EQ(std::vector<double>(q.cornerY.begin(), q.cornerY.end()), (std::vector<double>{-25, -25, 75, 75}));
  // A shake of amplitude 10, half period 4, phase 6 adds 5; an even count swings the other way.
  Game_Picture shaking;
  shaking.partWidth = shaking.previousPartWidth = 10;
  shaking.shakeAmplitudeX = 10, shaking.shakeHalfPeriod = 4, shaking.shakePhase = 6, shaking.shakeSwingsLeft = 3;
  EXPECT_EQ(PlacePicture(shaking).x1, 5);
  shaking.shakeSwingsLeft = 2;
  EXPECT_EQ(PlacePicture(shaking).x1, -5);
  // A 100 x 20 text turned by 900 starts near (60, -40).
  Game_Picture text;
  text.isStringPicture = true;
  text.partWidth = text.previousPartWidth = 100;
  text.partHeight = text.previousPartHeight = 20;
  text.angle.target = text.angle.start = 900;
  PlacePicture(text);
  EXPECT_NEAR(text.textContext.originX, 60, 0.01);
  EXPECT_NEAR(text.textContext.originY, -40, 0.01);
  // A map-linked picture scrolls with the map.
  Game_Picture linked;
  linked.isMapLinked = true;
  linked.positionX.target = linked.positionX.start = 300;
  linked.partWidth = linked.previousPartWidth = 10;
  Map.scrollX = 401;
  EXPECT_EQ(PlacePicture(linked).x1, 200);
}

TEST_F(PictureRenderTest, TurnedPicturesTurnAboutTheirBoxCentre) {
  WriteSolid("bar.png", 40, 10, 0xFFFFFF);
  Game_PictureArgs a = At(100, 100);
  a.angle = 900;
  Show(1, "bar.png", a);
  Draw();
  const GraphicsRect box = canvas.Ink(kBackground);
  // The 40 x 10 bar stands upright about (120, 105).
  EXPECT_NEAR(box.left, 115, 1);
  EXPECT_NEAR(box.right, 124, 1);
  EXPECT_NEAR(box.top, 85, 1);
  EXPECT_NEAR(box.bottom, 124, 1);
  EXPECT_EQ(Picture(1).drawnLeft, 100);
  EXPECT_EQ(Picture(1).drawnRight, 140);
}

TEST_F(PictureRenderTest, GradientStrips) {
  Game_PictureArgs a = At(20, 10);
  a.divisionsX = 10, a.divisionsY = 4;
  ShowPictureRange(1, 1, "<GRADX-900-009>", a, true);
  Draw();
  for (int i = 0; i < 10; ++i) {
    const uint32_t expected = static_cast<uint32_t>((255 - i * 255 / 10) << 16 | (i * 255 / 10));
    EXPECT_EQ(canvas.At(20 + i, 12), expected) << i;
  }
  EXPECT_EQ(canvas.At(30, 12), kBackground);
  EXPECT_EQ(canvas.At(25, 14), kBackground);
  // Digit 5 gives 145, 9 gives 255 (capped).
  Game_PictureArgs b = At(0, 40);
  b.divisionsX = 1, b.divisionsY = 1;
  ShowPictureRange(2, 2, "<GRADY-595-595>", b, true);
  Draw();
  EXPECT_EQ(canvas.At(0, 40), 0x91FF91u);
  // Two billion strips, half of them left of the screen: only the visible ones are drawn.
  Game_PictureArgs wide = At(-1000000000, 100);
  wide.divisionsX = 2000000000, wide.divisionsY = 4;
  ShowPictureRange(3, 3, "<GRADX-900-009>", wide, true);
  Draw();
  EXPECT_EQ(canvas.At(0, 101), 0x80007Fu);
  EXPECT_EQ(canvas.At(639, 101), 0x80007Fu);
}

TEST_F(PictureRenderTest, ShapesFramesAndGradientsAsCommittedImages) {
  // A 24 x 24 frame image of nine 8 x 8 blocks of different colours.
  WriteImage("frame.png", 24, 24, [](int x, int y) {
    const int i = y / 8 * 3 + x / 8;
    return static_cast<uint32_t>((i * 28) << 16 | (255 - i * 20) << 8 | (i % 3) * 120);
  });
  struct Sized {
    const char* name;
    int x, y, w, h, colour, mode;
  };
  const Sized shapes[] = {
      {"<SQUARE>", 4, 4, 30, 20, 0x646464, 0},        {"<SQUARE>FRAME", 40, 4, 30, 20, 0x643264, 0},
      {"<CIRCLE>", 76, 4, 30, 20, 0x646464, 0},       {"<TRI-UP>", 112, 4, 30, 20, 0x326464, 0},
      {"<TRI-LEFT>FRAME", 148, 4, 30, 20, 0x646464, 0}, {"<LINE>", 184, 4, 30, 20, 0x646464, 0},
      {"<GRADY-911-119>", 4, 40, 40, 30, 0x646464, 0}, {"<GRADX-090-909>", 50, 40, 40, 30, 0x646464, 0},
      {"frame.png", 100, 40, 64, 40, 0x646464, 0},     {"frame.png", 170, 40, 64, 40, 0x646464, 0x200},
      {"frame.png", 4, 90, 16, 40, 0x646464, 0},
  };
  int number = 1;
  for (const Sized& s : shapes) {
    Game_PictureArgs a = At(s.x, s.y);
    a.divisionsX = s.w, a.divisionsY = s.h;
    a.colour = s.colour;
    a.mode = s.mode;
    ShowPictureRange(number, number, s.name, a, true);
    EXPECT_FALSE(Picture(number).isErased) << s.name;
    ++number;
  }
  canvas.Clear(0);
  for (int layer = -2; layer <= 1; ++layer) DrawPictureLayer(layer);
  // The frame's corners at their own size: block 0 at the top-left, block 8 at the bottom-right.
  const auto block = [](int i) { return static_cast<uint32_t>((i * 28) << 16 | (255 - i * 20) << 8 | (i % 3) * 120); };
  EXPECT_EQ(canvas.At(100, 40), block(0));
  EXPECT_EQ(canvas.At(163, 79), block(8));
  EXPECT_EQ(canvas.At(130, 60), block(4));
  // A frame two parts wide has no middle column.
  EXPECT_EQ(canvas.At(11, 110), block(3));
  EXPECT_EQ(canvas.At(12, 110), block(5));
  std::vector<uint8_t> rgb;
  for (int y = 0; y < 140; ++y)
    for (int x = 0; x < 240; ++x) {
      const uint32_t v = canvas.At(x, y);
      rgb.insert(rgb.end(), {static_cast<uint8_t>(v >> 16), static_cast<uint8_t>(v >> 8), static_cast<uint8_t>(v)});
    }
  test_support::ExpectCommittedPicture("picture", "sized_pictures.png", 240, 140, rgb);
}

}  // namespace
