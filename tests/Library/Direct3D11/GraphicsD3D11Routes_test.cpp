// The drawing services' device routes on the real Direct3D 11 and Direct3D 9
// devices: each call made through the public entries in software mode and on
// each device, the draw screen read back and compared.
// The sheet helpers call Library_Initialize(), so this test takes turns with
// the other window tests.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "Graphics/GraphicsCapture.h"
#include "Graphics/GraphicsCreate.h"
#include "Graphics/GraphicsDraw.h"
#include "Graphics/GraphicsHandle.h"
#include "Graphics/GraphicsShape.h"
#include "Graphics/GraphicsTiledFill.h"
#include "Graphics/Mask.h"
#include "Support/D3D11LibrarySupport.h"
#include "Support/D3D11TestSupport.h"
#include "Support/RendererSheet.h"
#include "Image/ImageDds.h"
#include "Image/ImageLoad.h"

using namespace d3d11_library_test;

namespace {

constexpr int kWidth = 120, kHeight = 90;
constexpr int kTileWidth = 16, kTileHeight = 12;

uint32_t BackgroundPixel(int x, int y) {
  return 0xFF000000u | static_cast<uint32_t>(x * 2) << 16 | static_cast<uint32_t>(y * 2) << 8 |
         static_cast<uint32_t>((x ^ y) & 0x7F);
}
uint32_t TilePixel(int x, int y) {
  return 0xFF000000u | static_cast<uint32_t>(40 + x * 10) << 16 | static_cast<uint32_t>(30 + y * 15) << 8 |
         static_cast<uint32_t>(200 - x * 5 - y * 3);
}

// A grey blend graph of the tile's size, darker towards the top left.
uint32_t BlendPixel(int x, int y) {
  const uint32_t grey = static_cast<uint32_t>(x * 14 + y * 3);
  return 0xFF000000u | grey << 16 | grey << 8 | grey;
}

// A mask handle of stripes 0, 0x7F and 0xFF, three columns each, and
// another three rows down: only the bytes 0 let drawing through.
int MakeStripedMask(int width, int height) {
  BASEIMAGE stripes{};
  if (BaseImage_CreateARGB8(width, height, &stripes) != 0) return -1;
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x)
      reinterpret_cast<uint32_t*>(static_cast<uint8_t*>(stripes.Pixels) + y * stripes.Pitch)[x] =
          (x / 3 + y / 5) % 3 == 0 ? 0u : (x / 3 + y / 5) % 3 == 1 ? 0x7Fu : 0xFFu;
  const int handle = Mask_CreateHandle();
  Mask_AllocData(handle, width, height);
  Mask_SetDataFromBaseImage(&stripes, 0, 0, handle);
  BaseImage_Release(&stripes);
  return handle;
}

struct Graphs {
  int target, background, tile, blend, plain;
};

// A 400 x 300 drawable graph becomes the draw screen (the mask screen set
// up there when asked, else in effect already), gets the background
// (unmasked) and tiles at (x, y), the striped mask drawn there first when
// asked, and is shown from (x, y) on the target.
void DrawTilesOnABigScreen(const Graphs& g, int x, int y, bool stripes, bool setUpHere) {
  const int big = CreateDrawableGraph(400, 300, 0);
  EXPECT_EQ(SetActiveDrawScreen(big), 0);
  if (setUpHere) {
    EXPECT_EQ(SetupMaskScreen(), 0);
  }
  EXPECT_EQ(Mask_IsInEffect(), 1);
  // The background goes under the mask with its use off, then back on.
  EXPECT_EQ(SetMaskScreenUse(0), 0);
  DrawGraphAt(x, y, g.background, 0);
  EXPECT_EQ(SetMaskScreenUse(1), 0);
  if (stripes) DrawMaskAt(x, y, MakeStripedMask(kWidth, kHeight), 2);
  FillRectWithTiledGraph(x + 6, y + 4, x + 114, y + 86, 3, 0, 1.0, 0.0, g.tile, 1);
  FillGraph(g.plain, 200, 100, 50, 255);
  DrawGraphAt(x + 50, y + 40, g.plain, 0);
  ReleaseMaskScreen();
  DeleteAllMaskHandles();
  EXPECT_EQ(SetActiveDrawScreen(g.target), 0);
  DrawGraphAt(-x, -y, big, 0);
  DeleteGraphHandle(big);
}

struct RouteCase {
  const char* what;
  std::function<void(const Graphs&)> draw;
  // Copies exactly; blends within the two renderers' rounding.
  int tolerance;
  // Drawn through the striped mask at (0, 0) of the picture.
  bool striped = false;
};

// A tile-sized graph that the device keeps as four textures of at most 8
// pixels, as it keeps a graph larger than its largest texture.
int MakePiecedGraph(uint32_t (*pixel)(int, int), bool blendImage) {
  const int limit = Graphics_Image_TextureCaps.maxTextureSize;
  const bool device = Graphics_GetBackendSelector() != 0;
  if (device) Graphics_Image_TextureCaps.maxTextureSize = 8;
  Graphics_Image_CreateSettings.blendImage = blendImage ? 1 : 0;
  const int graph = MakeGraph(kTileWidth, kTileHeight, pixel);
  Graphics_Image_CreateSettings.blendImage = 0;
  Graphics_Image_TextureCaps.maxTextureSize = limit;
  const GraphHandleEntry* entry = Graphics_Image_GetGraphEntry(graph, 0);
  EXPECT_TRUE(entry && (!device || entry->pieceCount == 4));
  return graph;
}

const RouteCase kCases[] = {
    {"tiles", [](const Graphs& g) { FillRectWithTiledGraph(10, 8, 110, 80, 0, 0, 1.0, 0.0, g.tile, 1); }, 0},
    {"scrolled tiles", [](const Graphs& g) { FillRectWithTiledGraph(5, 3, 97, 71, -3, 29, 1.0, 0.0, g.tile, 1); }, 0},
    {"reversed rectangle", [](const Graphs& g) { FillRectWithTiledGraph(100, 70, 4, 8, 7, -5, 1.0, 0.0, g.tile, 1); }, 0},
    {"doubled tiles", [](const Graphs& g) { FillRectWithTiledGraph(0, 0, 120, 90, 5, 4, 2.0, 0.0, g.tile, 1); }, 0},
    {"half-alpha tiles", [](const Graphs& g) {
       SetBlendModeAndParam(1, 128);
       FillRectWithTiledGraph(12, 10, 100, 76, 2, 3, 1.0, 0.0, g.tile, 1);
     }, 2},
    {"tiles inside the draw area", [](const Graphs& g) {
       SetDrawAreaRect(20, 15, 70, 60);
       FillRectWithTiledGraph(10, 5, 80, 71, 0, 0, 1.0, 0.0, g.tile, 1);
     }, 0},
    // The soft wipe (a border range above 0) is left out: the device's ramp
    // comes in three steepnesses, the software renderer's follows the range.
    {"wiped through a blend graph", [](const Graphs& g) {
       DrawGraphThroughBlendGraph(10, 10, g.tile, 1, g.blend, 128, 0);
       DrawGraphThroughBlendGraph(40, 10, g.tile, 1, g.blend, 40, 0);
       DrawGraphThroughBlendGraph(70, 10, g.tile, 1, g.blend, 255, 0);
     }, 2},
    // On the device the tile is four textures: every one is wiped through
    // the blend graph's only texture, or through its own one of four.
    {"four textures wiped through a blend graph", [](const Graphs& g) {
       const int pieced = MakePiecedGraph(TilePixel, false);
       const int piecedBlend = MakePiecedGraph(BlendPixel, true);
       DrawGraphThroughBlendGraph(10, 10, pieced, 1, g.blend, 128, 0);
       DrawGraphThroughBlendGraph(40, 10, pieced, 1, g.blend, 40, 0);
       DrawGraphThroughBlendGraph(70, 10, pieced, 1, piecedBlend, 128, 0);
       DrawGraphThroughBlendGraph(10, 40, pieced, 1, piecedBlend, 40, 0);
       DeleteGraphHandle(pieced);
       DeleteGraphHandle(piecedBlend);
     }, 2},
    {"tiles through a blend graph", [](const Graphs& g) {
       SetBlendGraphWipe(g.blend, 90, 0);
       FillRectWithTiledGraph(4, 30, 116, 86, 0, 0, 1.0, 0.0, g.tile, 1);
       SetBlendGraphImage(0, 2);
     }, 2},
    // The software fill leaves graphs with an alpha channel as they are.
    {"part of a graph filled", [](const Graphs& g) {
       FillGraph(g.plain, 30, 60, 90, 255);
       FillGraphRect(g.plain, 3, 2, 9, 6, 250, 20, 90, 255);
       DrawGraphAt(30, 40, g.plain, 0);
       FillRectWithTiledGraph(60, 10, 110, 86, 0, 0, 1.0, 0.0, g.plain, 0);
     }, 0},
    {"tiles and a filled graph through the mask", [](const Graphs& g) {
       SetupMaskScreen();
       DrawMaskAt(0, 0, MakeStripedMask(kWidth, kHeight), 2);
       FillRectWithTiledGraph(6, 4, 114, 86, 3, 0, 1.0, 0.0, g.tile, 1);
       FillGraph(g.plain, 200, 100, 50, 255);
       DrawGraphAt(50, 40, g.plain, 0);
       ReleaseMaskScreen();
       DeleteAllMaskHandles();
     }, 0, true},
    // A draw screen larger than the 320 x 240 screen grows the mask screen:
    // the stripes drawn before keep their place, stripes drawn after reach
    // the grown part; a mask screen set up there covers all of it.
    {"tiles through a mask screen grown since", [](const Graphs& g) {
       SetupMaskScreen();
       DrawMaskAt(0, 0, MakeStripedMask(kWidth, kHeight), 2);
       DrawTilesOnABigScreen(g, 0, 0, false, false);
     }, 0, true},
    {"tiles through a mask drawn on the grown screen", [](const Graphs& g) {
       SetupMaskScreen();
       DrawTilesOnABigScreen(g, 280, 210, true, false);
     }, 0, true},
    {"tiles through a mask set up on a larger draw screen", [](const Graphs& g) {
       DrawTilesOnABigScreen(g, 280, 210, true, true);
     }, 0, true},
    {"part of a drawable graph filled", [](const Graphs& g) {
       FillGraphRect(g.background, 50, 20, 40, 30, 10, 200, 60, 255);
       DrawGraphAt(0, 0, g.background, 0);
     }, 0},
    // A graph over part of another fills only its own rectangle.
    {"derived graphs filled", [](const Graphs& g) {
       const int part = DeriveGraphFromRect(4, 3, 9, 6, g.tile);
       EXPECT_EQ(FillGraph(part, 250, 20, 90, 255), 0);
       DrawGraphAt(30, 40, g.tile, 0);
       const int drawablePart = DeriveGraphFromRect(50, 20, 40, 30, g.background);
       EXPECT_EQ(FillGraph(drawablePart, 10, 200, 60, 255), 0);
       DrawGraphAt(0, 0, drawablePart, 0);
       DeleteGraphHandle(part);
       DeleteGraphHandle(drawablePart);
     }, 0},
    // One texture: a textured quadrangle on the device; four: a derived graph.
    // The software renderer blends the flipped (stretched) alpha graph.
    {"source rectangles at float positions", [](const Graphs& g) {
       DrawGraphRectF(10.0f, 20.0f, 3, 2, 9, 7, g.tile, 0, 0, 0);
       DrawGraphRectF(30.0f, 20.0f, 3, 2, 9, 7, g.tile, 0, 1, 0);
       DrawGraphRectF(50.0f, 20.0f, 3, 2, 9, 7, g.tile, 0, 0, 1);
       DrawGraphRectF(70.0f, 20.0f, 3, 2, 9, 7, g.tile, 0, 1, 1);
       // Cut to the graph on every side.
       DrawGraphRectF(90.0f, 20.0f, -2, -3, 30, 30, g.tile, 0, 0, 0);
       const int pieced = MakePiecedGraph(TilePixel, false);
       DrawGraphRectF(10.0f, 50.0f, 3, 2, 9, 7, pieced, 0, 0, 0);
       DrawGraphRectF(30.0f, 50.0f, 3, 2, 9, 7, pieced, 0, 1, 1);
       DeleteGraphHandle(pieced);
     }, 1},
};

int MakeBlendGraph() {
  Graphics_Image_CreateSettings.blendImage = 1;
  const int graph = MakeGraph(kTileWidth, kTileHeight, BlendPixel);
  Graphics_Image_CreateSettings.blendImage = 0;
  return graph;
}

// On the renderer of back-end selector 0, 1 or 2.
std::vector<std::vector<uint32_t>> DrawCases(int selector) {
  std::vector<std::vector<uint32_t>> pictures;
  renderer_sheet::StartLibrary(selector);
  for (const RouteCase& c : kCases) {
    // Each case starts from fresh graphs: some fill them.
    const Graphs g{CreateDrawableGraph(kWidth, kHeight, 0), CreateDrawableGraph(kWidth, kHeight, 0),
                   MakeGraph(kTileWidth, kTileHeight, TilePixel), MakeBlendGraph(),
                   CreateBlankGraph(kTileWidth, kTileHeight, 0)};
    EXPECT_GE(g.target, 0);
    EXPECT_GE(g.tile, 0);
    const int background = MakeGraph(kWidth, kHeight, BackgroundPixel);
    SetActiveDrawScreen(g.background);
    DrawGraphAt(0, 0, background, 0);
    EXPECT_EQ(SetActiveDrawScreen(g.target), 0);
    SetBlendModeAndParam(0, 255);
    DrawGraphAt(0, 0, g.background, 0);
    c.draw(g);
    SetDrawAreaRect(0, 0, kWidth, kHeight);
    SetBlendModeAndParam(0, 255);
    pictures.push_back(ReadDrawScreen(kWidth, kHeight));
    SetActiveDrawScreen(-2);
    for (int graph : {g.target, g.background, g.tile, g.blend, g.plain, background}) DeleteGraphHandle(graph);
  }
  Library_Terminate();
  return pictures;
}

// The device's pictures against the software renderer's.
void ExpectMatches(const std::vector<std::vector<uint32_t>>& software,
                   const std::vector<std::vector<uint32_t>>& hardware) {
  ASSERT_EQ(software.size(), std::size(kCases));
  ASSERT_EQ(hardware.size(), std::size(kCases));
  for (size_t i = 0; i < std::size(kCases); ++i) {
    SCOPED_TRACE(kCases[i].what);
    ASSERT_EQ(software[i].size(), static_cast<size_t>(kWidth * kHeight));
    ASSERT_EQ(hardware[i].size(), software[i].size());
    std::string where;
    EXPECT_LE(d3d11_test::MaxChannelDifference(hardware[i], software[i], kWidth, &where), kCases[i].tolerance)
        << where;
    if (!kCases[i].striped) continue;
    // Where the stripes close the screen the background stays; where they
    // open it the tiles show (nothing there is black).
    for (const std::vector<uint32_t>* picture : {&software[i], &hardware[i]}) {
      SCOPED_TRACE(picture == &software[i] ? "software" : "device");
      int wrong = 0;
      for (int y = 4; y < 86; ++y)
        for (int x = 6; x < 114; ++x) {
          if (x >= 50 && x < 50 + kTileWidth && y >= 40 && y < 40 + kTileHeight) continue;
          const bool open = (x / 3 + y / 5) % 3 == 0;
          const uint32_t pixel = (*picture)[static_cast<size_t>(y) * kWidth + x];
          const bool background = pixel == (BackgroundPixel(x, y) & 0xFFFFFFu);
          if ((open ? background || pixel == 0 : !background) && wrong++ < 3)
            ADD_FAILURE() << "at (" << x << ", " << y << "): " << std::hex << pixel;
        }
      EXPECT_EQ(wrong, 0);
    }
  }
}

TEST(D3D11Routes, DrawingServicesMatchTheSoftwareRendererOnEitherDevice) {
  const std::vector<std::vector<uint32_t>> software = DrawCases(0);
  for (const int selector : {2, 1}) {
    SCOPED_TRACE(selector == 2 ? "Direct3D 11" : "Direct3D 9");
    ExpectMatches(software, DrawCases(selector));
  }
}

// The 32-bit pixel at word k of the image's levels as 0xAARRGGBB: the
// device may keep the channels in another order.
uint32_t Argb(const BASEIMAGE& image, size_t k) {
  const uint32_t v = static_cast<const uint32_t*>(image.Pixels)[k];
  const auto channel = [v](uint32_t mask) { return mask ? (v & mask) >> __builtin_ctz(mask) : 0xFFu; };
  return channel(image.Format.AlphaMask) << 24 | channel(image.Format.RedMask) << 16 |
         channel(image.Format.GreenMask) << 8 | channel(image.Format.BlueMask);
}

// A graph with textures and a mip chain saved whole as DDS and loaded back
// through the loader chain: every level the texture holds. A part of it
// saves one level; a failed write leaves no file.
TEST(D3D11Routes, WholeGraphDdsKeepsEveryLevel) {
  constexpr int kLevels = 3, kBaseWidth = 32, kBaseHeight = 16;
  BASEIMAGE levels[kLevels]{};
  size_t chainBytes = 0;
  for (int k = 0; k < kLevels; ++k) {
    const int w = kBaseWidth >> k, h = kBaseHeight >> k;
    ASSERT_EQ(BaseImage_CreateARGB8(w, h, &levels[k]), 0);
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x)
        reinterpret_cast<uint32_t*>(static_cast<uint8_t*>(levels[k].Pixels) + y * levels[k].Pitch)[x] =
            0xFF000000u | static_cast<uint32_t>(k * 80 + 20) << 16 | static_cast<uint32_t>(x * 7) << 8 |
            static_cast<uint32_t>(y * 13);
    chainBytes += static_cast<size_t>(w) * h * 4;
  }
  ASSERT_EQ(SaveBaseImageToDds(L"chain.dds", levels, 0, kLevels), 0);
  for (BASEIMAGE& level : levels) BaseImage_Release(&level);

  ASSERT_NO_FATAL_FAILURE(StartDirect3D11());
  const int graph = LoadImageToGraph("chain.dds", 0);
  ASSERT_GE(graph, 0);
  EXPECT_EQ(Graphics_SaveGraph(graph, 0, 0, kBaseWidth, kBaseHeight, "saved.dds", 3, 0, 0, 0), 0);
  EXPECT_EQ(Graphics_SaveGraph(graph, 0, 0, kBaseWidth, kBaseHeight - 1, "part.dds", 3, 0, 0, 0), 0);
  EXPECT_EQ(Graphics_SaveGraph(graph, 0, 0, kBaseWidth, kBaseHeight, "missing_folder/x.dds", 3, 0, 0, 0), -1);
  Library_Terminate();
  EXPECT_EQ(std::fopen("missing_folder/x.dds", "rb"), nullptr);

  BASEIMAGE source{}, saved{}, part{};
  ASSERT_EQ(BaseImage_LoadWithDefaultParam(L"chain.dds", nullptr, 0, 0, 0, 0, 0, &source, nullptr, nullptr), 0);
  ASSERT_EQ(BaseImage_LoadWithDefaultParam(L"saved.dds", nullptr, 0, 0, 0, 0, 0, &saved, nullptr, nullptr), 0);
  ASSERT_EQ(BaseImage_LoadWithDefaultParam(L"part.dds", nullptr, 0, 0, 0, 0, 0, &part, nullptr, nullptr), 0);
  EXPECT_EQ(saved.Width, kBaseWidth);
  EXPECT_EQ(saved.Height, kBaseHeight);
  EXPECT_EQ(saved.MipCount, kLevels);
  EXPECT_EQ(saved.Format.BitDepth, 32);
  // Level 0 as loaded; the device builds the smaller levels from it, so
  // each of their pixels is the mean of four of the level above.
  for (size_t k = 0; k < static_cast<size_t>(kBaseWidth) * kBaseHeight; ++k)
    ASSERT_EQ(Argb(saved, k), Argb(source, k)) << "word " << k;
  size_t above = 0, level = static_cast<size_t>(kBaseWidth) * kBaseHeight;
  for (int k = 1; k < kLevels; ++k) {
    const int w = kBaseWidth >> k, h = kBaseHeight >> k;
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x)
        for (int shift : {0, 8, 16, 24}) {
          int sum = 0;
          for (int i : {0, 1})
            for (int j : {0, 1}) sum += Argb(saved, above + (2 * y + j) * (2 * w) + 2 * x + i) >> shift & 0xFF;
          const int mean = (sum + 2) / 4, got = Argb(saved, level + y * w + x) >> shift & 0xFF;
          ASSERT_LE(std::abs(got - mean), 1) << "level " << k << " at " << x << "," << y;
        }
    above = level;
    level += static_cast<size_t>(w) * h;
  }
  EXPECT_EQ(level * 4, chainBytes);
  EXPECT_EQ(part.Height, kBaseHeight - 1);
  EXPECT_LE(part.MipCount, 1);
  for (size_t k = 0; k < static_cast<size_t>(kBaseWidth) * (kBaseHeight - 1); ++k)
    ASSERT_EQ(Argb(part, k), Argb(source, k)) << "word " << k;
  for (BASEIMAGE* image : {&source, &saved, &part}) BaseImage_Release(image);
}

}  // namespace
