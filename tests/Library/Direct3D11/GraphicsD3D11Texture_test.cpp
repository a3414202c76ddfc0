// Graphs on the real Direct3D 11 device under Wine: images uploaded into
// textures (one or four per graph), drawn into a drawable graph at their
// size, clipped, stretched, mirrored, rotated, blended and as free
// quadrangles, and read back; the same sheet drawn by the software renderer
// in the same process is the reference. Each picture is then drawn from its
// graph onto the back screen and shown in the window, where the display
// must show what the back screen holds.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "Core/BaseFunc.h"
#include "Core/Handle.h"
#include "Core/Log.h"
#include "Direct3D11/GraphicsD3D11Batch.h"
#include "Direct3D11/GraphicsD3D11GraphDraw.h"
#include "Direct3D11/GraphicsD3D11Mask.h"
#include "Direct3D11/GraphicsD3D11StateCache.h"
#include "Direct3D11/GraphicsD3D11Texture.h"
#include "Direct3D11/GraphicsD3D11Wrappers.h"
#include "Graphics/Graphics.h"
#include "Graphics/GraphicsCapture.h"
#include "Graphics/GraphicsCreate.h"
#include "Graphics/GraphicsDispatch.h"
#include "Graphics/GraphicsDraw.h"
#include "Graphics/GraphicsDrawState.h"
#include "Graphics/GraphicsHandle.h"
#include "Graphics/GraphicsLoad.h"
#include "Graphics/GraphicsScreen.h"
#include "Graphics/Mask.h"
#include "Image/BaseImage.h"
#include "Support/D3D11LibrarySupport.h"
#include "Support/DisplayCapture.h"
#include "Support/ImageTestSupport.h"
#include "Support/TestSupport.h"
#include "Windows/LibraryWin.h"
#include "Windows/Window.h"

using test_support::ReadLog;

namespace {

constexpr int kWidth = 96, kHeight = 64;
constexpr int kSpriteWidth = 20, kSpriteHeight = 14;
// Odd on both axes: the quarter turn snaps to whole pixels.
constexpr int kOddWidth = 15, kOddHeight = 9;
// With textures of at most 16 pixels: four textures of 16 x 16, 8 x 16, 16 x 4 and 8 x 4.
constexpr int kPiecedWidth = 24, kPiecedHeight = 20;

void StartLibrary(bool direct3D11, int screenWidth = 320, int screenHeight = 240) {
  d3d11_library_test::PrepareLibrary(direct3D11);
  SetMainScreenMode(screenWidth, screenHeight, 32, 0);
  ASSERT_EQ(Library_Initialize(), 0);
  ASSERT_EQ(Graphics_GetBackendSelector(), direct3D11 ? 2 : 0);
}

using d3d11_library_test::MakeGraph;

uint32_t BackgroundPixel(int x, int y) {
  return 0xFF000000u | static_cast<uint32_t>(x * 2) << 16 | static_cast<uint32_t>(y * 3) << 8 |
         static_cast<uint32_t>((x ^ y) & 0x7F);
}
// Every pixel its own, so that a shifted or mirrored texel shows.
uint32_t SpritePixel(int x, int y) {
  return 0xFF000000u | static_cast<uint32_t>(40 + x * 10) << 16 | static_cast<uint32_t>(30 + y * 15) << 8 |
         static_cast<uint32_t>(200 - x * 5 - y * 3);
}
uint32_t PiecedPixel(int x, int y) {
  return 0xFF000000u | static_cast<uint32_t>(20 + x * 9) << 16 | static_cast<uint32_t>(20 + y * 11) << 8 |
         static_cast<uint32_t>(230 - x * 4 - y * 5);
}
// Alpha from clear through the middle to opaque.
uint32_t AlphaSpritePixel(int x, int y) {
  const uint32_t alpha = static_cast<uint32_t>(std::min(255, (x + y) * 10));
  return (SpritePixel(x, y) & 0xFFFFFFu) | alpha << 24;
}

struct Graphs {
  int target, background, sprite, alphaSprite, oddSprite, piecedSprite, paddedSprite;
};

// On the device a graph of several textures, as a graph larger than the
// device's largest texture is; the software renderer keeps one image.
template <typename Pixel>
int MakePiecedGraph(int width, int height, const Pixel& pixel) {
  const int limit = Graphics_Image_TextureCaps.maxTextureSize;
  if (Graphics_GetBackendSelector() == 2) Graphics_Image_TextureCaps.maxTextureSize = 16;
  const int graph = MakeGraph(width, height, pixel);
  Graphics_Image_TextureCaps.maxTextureSize = limit;
  return graph;
}

Graphs MakeGraphs() {
  Graphs g{};
  g.target = CreateDrawableGraph(kWidth, kHeight, 0);
  g.background = MakeGraph(kWidth, kHeight, BackgroundPixel);
  g.sprite = MakeGraph(kSpriteWidth, kSpriteHeight, SpritePixel);
  g.alphaSprite = MakeGraph(kSpriteWidth, kSpriteHeight, AlphaSpritePixel);
  g.oddSprite = MakeGraph(kOddWidth, kOddHeight, SpritePixel);
  g.piecedSprite = MakePiecedGraph(kPiecedWidth, kPiecedHeight, PiecedPixel);
  // In a 32 x 16 texture on the device, as a device that takes only powers of two keeps it.
  const GraphicsTextureCaps caps = Graphics_Image_TextureCaps;
  if (Graphics_GetBackendSelector() == 2) {
    Graphics_Image_TextureCaps.powerOfTwoRequired = 1;
    Graphics_Image_TextureCaps.nonPowerOfTwoConditional = 0;
  }
  g.paddedSprite = MakeGraph(kSpriteWidth, kSpriteHeight, SpritePixel);
  Graphics_Image_TextureCaps = caps;
  return g;
}

std::vector<uint32_t> ReadTarget() { return d3d11_library_test::ReadDrawScreen(kWidth, kHeight); }

// A sprite mapped by an affine frame: its top-left, top-right and
// bottom-left corners on the screen.
struct Frame {
  float tl[2], tr[2], bl[2];
  int width = kSpriteWidth, height = kSpriteHeight;
  uint32_t (*pixel)(int, int) = SpritePixel;
};

struct SheetCase {
  const char* what;
  std::function<void(const Graphs&)> draw;
  int tolerance;   // per channel
  int mismatches;  // pixels allowed beyond it (edges the two rasterise differently)
  // Set: the reference is the sprite sampled at each pixel centre through
  // the frame, as the device must draw it; else the software renderer's picture.
  const Frame* frame = nullptr;
};

// The corners of a graph of w x h turned about (cx, cy) by the rotated
// draw's rule, scale applied to the offsets from the half size.
Frame Rotated(float cx, float cy, float hw, float hh, float scale, float angle, int width = kSpriteWidth,
              int height = kSpriteHeight, uint32_t (*pixel)(int, int) = SpritePixel) {
  float s = 0, c = 1;
  BaseFunc_SinCosF(angle, &s, &c);
  const auto place = [&](float px, float py, float* out) {
    const float ox = (px - hw) * scale, oy = (py - hh) * scale;
    out[0] = ox * c - oy * s + cx;
    out[1] = oy * c + ox * s + cy;
  };
  Frame f{};
  f.width = width;
  f.height = height;
  f.pixel = pixel;
  place(0, 0, f.tl);
  place(static_cast<float>(width), 0, f.tr);
  place(0, static_cast<float>(height), f.bl);
  return f;
}

const Frame kQuarter = Rotated(48, 32, 10, 7, 1.0f, 1.5707963267948966f);
const Frame kEighth = Rotated(48, 32, 10, 7, 1.5f, 0.7853981633974483f);
const Frame kParallelogram = {{20, 10}, {60, 14}, {16, 38}};
// The same turned over left to right: the other winding on the screen.
const Frame kMirroredParallelogram = {{60, 14}, {20, 10}, {64, 42}};
// The odd sprite's quarter turn about the centre (47.5, 31.5) lands on whole pixels.
const Frame kOddQuarter = Rotated(47.5f, 31.5f, 7.5f, 4.5f, 1.0f, 1.5707963267948966f, kOddWidth, kOddHeight);
// Scaled, the centre stays on the given position.
const Frame kOddEighth = Rotated(48, 32, 7.5f, 4.5f, 1.5f, 0.7853981633974483f, kOddWidth, kOddHeight);
const Frame kPiecedQuarter =
    Rotated(48, 32, 12, 10, 1.0f, 1.5707963267948966f, kPiecedWidth, kPiecedHeight, PiecedPixel);
const Frame kPiecedParallelogram = {{20, 10}, {60, 14}, {16, 38}, kPiecedWidth, kPiecedHeight, PiecedPixel};

std::vector<uint32_t> AffinePicture(const Frame& f) {
  std::vector<uint32_t> out(kWidth * kHeight);
  const double ax = (f.tr[0] - f.tl[0]) / f.width, ay = (f.tr[1] - f.tl[1]) / f.width;
  const double bx = (f.bl[0] - f.tl[0]) / f.height, by = (f.bl[1] - f.tl[1]) / f.height;
  const double det = ax * by - ay * bx;
  for (int y = 0; y < kHeight; ++y) {
    for (int x = 0; x < kWidth; ++x) {
      const double px = x + 0.5 - f.tl[0], py = y + 0.5 - f.tl[1];
      const double u = (px * by - py * bx) / det, v = (ax * py - ay * px) / det;
      const bool inside = u >= 0 && v >= 0 && u < f.width && v < f.height;
      out[y * kWidth + x] = (inside ? f.pixel(static_cast<int>(u), static_cast<int>(v)) : BackgroundPixel(x, y)) &
                            0xFFFFFFu;
    }
  }
  return out;
}

const double kPi = 3.14159265358979323846;

const SheetCase kCases[] = {
    {"copy at its size", [](const Graphs& g) { DrawGraphAt(10, 8, g.sprite, 0); }, 0, 0},
    {"clipped at the top-left", [](const Graphs& g) { DrawGraphAt(-5, -3, g.sprite, 0); }, 0, 0},
    {"clipped at the bottom-right", [](const Graphs& g) { DrawGraphAt(85, 55, g.sprite, 0); }, 0, 0},
    {"clipped by the draw area",
     [](const Graphs& g) {
       SetDrawAreaRect(12, 10, 22, 20);
       DrawGraphAt(8, 6, g.sprite, 0);
     },
     0, 0},
    {"wholly outside", [](const Graphs& g) { DrawGraphAt(200, 8, g.sprite, 0); }, 0, 0},
    // The software renderer's stretch loses one step of each channel.
    {"stretched twice", [](const Graphs& g) { DrawGraphStretched(10, 8, 50, 36, g.sprite, 0); }, 1, 0},
    {"mirrored", [](const Graphs& g) { DrawGraphStretched(50, 8, 30, 22, g.sprite, 0); }, 1, 0},
    {"mirrored and clipped", [](const Graphs& g) { DrawGraphStretched(12, 30, -8, 58, g.sprite, 0); }, 1, 0},
    {"rotated a quarter", [](const Graphs& g) { DrawGraphRotated(48, 32, 1.0, kPi / 2, g.sprite, 0, 0, 0); }, 0, 0,
     &kQuarter},
    {"rotated an eighth, scaled",
     [](const Graphs& g) { DrawGraphRotated(48, 32, 1.5, kPi / 4, g.sprite, 0, 0, 0); }, 0, 60, &kEighth},
    // The fast rotation's sine table and float centre give the same frames.
    {"fast rotation, a quarter turn",
     [](const Graphs& g) { DrawGraphRotatedFast(48, 32, 1.0f, static_cast<float>(kPi / 2), g.sprite, 0, 0, 0); }, 0,
     0, &kQuarter},
    {"fast rotation, an eighth turn, scaled",
     [](const Graphs& g) { DrawGraphRotatedFast(48, 32, 1.5f, static_cast<float>(kPi / 4), g.sprite, 0, 0, 0); }, 0,
     60, &kEighth},
    {"alpha blend",
     [](const Graphs& g) {
       SetBlendModeAndParam(1, 160);
       DrawGraphAt(30, 20, g.alphaSprite, 1);
     },
     3, 0},
    {"add", [](const Graphs& g) {
       SetBlendModeAndParam(2, 200);
       DrawGraphAt(30, 20, g.alphaSprite, 1);
     },
     3, 0},
    {"through a mask", [](const Graphs& g) {
       // Stripes of 0, 0x7F and 0xFF: every byte above 0 keeps the screen.
       BASEIMAGE stripes{};
       BaseImage_CreateARGB8(kWidth, kHeight, &stripes);
       for (int y = 0; y < kHeight; ++y)
         for (int x = 0; x < kWidth; ++x)
           reinterpret_cast<uint32_t*>(static_cast<uint8_t*>(stripes.Pixels) + y * stripes.Pitch)[x] =
               (x / 3) % 3 == 0 ? 0u : (x / 3) % 3 == 1 ? 0x7Fu : 0xFFu;
       const int handle = Mask_CreateHandle();
       Mask_AllocData(handle, kWidth, kHeight);
       Mask_SetDataFromBaseImage(&stripes, 0, 0, handle);
       BaseImage_Release(&stripes);
       SetupMaskScreen();
       DrawMaskAt(0, 0, handle, 2);
       DrawGraphStretched(4, 4, 84, 60, g.sprite, 0);
       SetBlendModeAndParam(1, 128);
       DrawGraphAt(40, 30, g.alphaSprite, 1);
       ReleaseMaskScreen();
       DeleteAllMaskHandles();
     },
     3, 0},
    {"through a closed mask", [](const Graphs& g) {
       SetupMaskScreen();
       ClearMaskScreenTo(1);
       DrawGraphAt(10, 8, g.sprite, 0);
       ReleaseMaskScreen();
     },
     0, 0},
    {"parallelogram", [](const Graphs& g) {
       DrawGraphQuadF(20, 10, 60, 14, 56, 42, 16, 38, g.sprite, 0);
     },
     0, 80, &kParallelogram},
    {"mirrored parallelogram", [](const Graphs& g) {
       DrawGraphQuadF(60, 14, 20, 10, 24, 38, 64, 42, g.sprite, 0);
     },
     0, 80, &kMirroredParallelogram},
    {"odd-sized, a quarter turn",
     [](const Graphs& g) { DrawGraphRotated(48, 32, 1.0, kPi / 2, g.oddSprite, 0, 0, 0); }, 0, 0, &kOddQuarter},
    {"odd-sized, an eighth turn, scaled",
     [](const Graphs& g) { DrawGraphRotated(48, 32, 1.5, kPi / 4, g.oddSprite, 0, 0, 0); }, 0, 60, &kOddEighth},
    {"four textures at their size", [](const Graphs& g) { DrawGraphAt(10, 8, g.piecedSprite, 0); }, 0, 0},
    {"in a larger texture, at its size and clipped", [](const Graphs& g) {
       DrawGraphAt(10, 8, g.paddedSprite, 0);
       DrawGraphAt(85, 55, g.paddedSprite, 0);
     },
     0, 0},
    {"in a larger texture, stretched", [](const Graphs& g) { DrawGraphStretched(10, 8, 50, 36, g.paddedSprite, 0); },
     1, 0},
    {"four textures clipped", [](const Graphs& g) {
       SetDrawAreaRect(14, 12, 30, 40);
       DrawGraphAt(6, 4, g.piecedSprite, 0);
     },
     0, 0},
    {"four textures stretched", [](const Graphs& g) { DrawGraphStretched(10, 8, 58, 48, g.piecedSprite, 0); }, 1, 0},
    {"four textures mirrored and clipped",
     [](const Graphs& g) { DrawGraphStretched(40, 30, -8, 70, g.piecedSprite, 0); }, 1, 0},
    {"four textures, a quarter turn",
     [](const Graphs& g) { DrawGraphRotated(48, 32, 1.0, kPi / 2, g.piecedSprite, 0, 0, 0); }, 0, 0, &kPiecedQuarter},
    {"four textures, a fast quarter turn",
     [](const Graphs& g) { DrawGraphRotatedFast(48, 32, 1.0f, static_cast<float>(kPi / 2), g.piecedSprite, 0, 0, 0); },
     0, 0, &kPiecedQuarter},
    {"four textures as a parallelogram", [](const Graphs& g) {
       DrawGraphQuadF(20, 10, 60, 14, 56, 42, 16, 38, g.piecedSprite, 0);
     },
     0, 80, &kPiecedParallelogram},
};

// The back screen the sheet is shown on: six tiles of kWidth x kHeight a row.
constexpr int kScreenWidth = 640, kScreenHeight = 480, kTilesPerRow = kScreenWidth / kWidth;

int TileX(size_t i) { return static_cast<int>(i % kTilesPerRow) * kWidth; }
int TileY(size_t i) { return static_cast<int>(i / kTilesPerRow) * kHeight; }

// Each case drawn into the target graph and read back, then the graph drawn
// into its tile of the back screen.
std::vector<std::vector<uint32_t>> DrawSheet() {
  const Graphs g = MakeGraphs();
  std::vector<std::vector<uint32_t>> pictures;
  EXPECT_GE(g.target, 0);
  EXPECT_GE(g.sprite, 0);
  if (g.target < 0 || g.sprite < 0) return pictures;
  if (Graphics_GetBackendSelector() == 2) {
    const GraphHandleEntry* pieced = Graphics_Image_GetGraphEntry(g.piecedSprite, 0);
    EXPECT_TRUE(pieced && pieced->pieceCount == 4);
    const GraphHandleEntry* padded = Graphics_Image_GetGraphEntry(g.paddedSprite, 0);
    const D3D11GraphTexture* texture = padded ? Graphics_D3D11_GraphTexture(padded->pieces[0].texture) : nullptr;
    EXPECT_TRUE(texture && texture->width == 32 && texture->height == 16);
  }
  SetActiveDrawScreen(-2);
  ClearDrawScreenWhole();
  for (size_t i = 0; i < std::size(kCases); ++i) {
    EXPECT_EQ(SetActiveDrawScreen(g.target), 0);
    SetBlendModeAndParam(0, 255);
    DrawGraphAt(0, 0, g.background, 0);
    kCases[i].draw(g);
    SetDrawAreaRect(0, 0, kWidth, kHeight);
    SetBlendModeAndParam(0, 255);
    pictures.push_back(ReadTarget());
    SetActiveDrawScreen(-2);
    DrawGraphAt(TileX(i), TileY(i), g.target, 0);
  }
  return pictures;
}

// Frames until the window shows the back screen (a new window shows its
// first frames only once it is mapped): the back screen and the display.
struct Shown {
  std::vector<uint32_t> backScreen, display;
};
Shown ShowBackScreen() {
  Shown shown;
  shown.backScreen = d3d11_library_test::ReadDrawScreen(kScreenWidth, kScreenHeight);
  for (int attempt = 0; attempt < 600 && shown.display != shown.backScreen; ++attempt) {
    if (FlipScreen() != 0) break;
    Library_PumpMessages();
    Sleep(50);
    shown.display = test_support::CaptureDisplay(Window_GetMainWindowHandle(), 0, 0, kScreenWidth, kScreenHeight);
  }
  return shown;
}

std::vector<uint32_t> Tile(const std::vector<uint32_t>& screen, size_t i) {
  std::vector<uint32_t> tile;
  if (screen.size() != static_cast<size_t>(kScreenWidth * kScreenHeight)) return tile;
  for (int y = 0; y < kHeight; ++y)
    for (int x = 0; x < kWidth; ++x) tile.push_back(screen[(TileY(i) + y) * kScreenWidth + TileX(i) + x]);
  return tile;
}

struct Difference {
  int worst = 0, beyond = 0;
  std::string where;
};

Difference Compare(const std::vector<uint32_t>& a, const std::vector<uint32_t>& b, int tolerance) {
  Difference d;
  for (size_t i = 0; i < a.size() && i < b.size(); ++i) {
    int worst = 0;
    for (int shift : {0, 8, 16})
      worst = std::max(worst, std::abs(static_cast<int>((a[i] >> shift) & 0xFF) - static_cast<int>((b[i] >> shift) & 0xFF)));
    if (worst > tolerance) ++d.beyond;
    if (worst > d.worst) {
      d.worst = worst;
      char text[96];
      std::snprintf(text, sizeof text, "pixel (%d, %d): %06X against %06X", static_cast<int>(i % kWidth),
                    static_cast<int>(i / kWidth), a[i], b[i]);
      d.where = text;
    }
  }
  return d;
}

}  // namespace

TEST(D3D11Graphs, TheSheetMatchesTheSoftwareRenderer) {
  static_assert(std::size(kCases) <= (kScreenHeight / kHeight) * kTilesPerRow, "the sheet fits the screen");
  std::vector<std::vector<uint32_t>> software, hardware;
  for (const bool direct3D11 : {false, true}) {
    SCOPED_TRACE(direct3D11 ? "Direct3D 11" : "software");
    StartLibrary(direct3D11, kScreenWidth, kScreenHeight);
    (direct3D11 ? hardware : software) = DrawSheet();
    // The back screen read back holds every picture in its tile, and the
    // window shows exactly that.
    const Shown shown = ShowBackScreen();
    ASSERT_EQ(shown.backScreen.size(), static_cast<size_t>(kScreenWidth * kScreenHeight));
    for (size_t i = 0; i < std::size(kCases) && i < (direct3D11 ? hardware : software).size(); ++i)
      EXPECT_EQ(Tile(shown.backScreen, i), (direct3D11 ? hardware : software)[i]) << kCases[i].what;
    int shownWrong = 0;
    for (size_t k = 0; k < shown.backScreen.size() && shown.display.size() == shown.backScreen.size(); ++k)
      shownWrong += shown.display[k] != shown.backScreen[k];
    EXPECT_EQ(shown.display.size(), shown.backScreen.size());
    EXPECT_EQ(shownWrong, 0) << "pixels the display shows otherwise";
    Library_Terminate();
  }
  ASSERT_EQ(software.size(), std::size(kCases));
  ASSERT_EQ(hardware.size(), std::size(kCases));
  for (size_t i = 0; i < std::size(kCases); ++i) {
    SCOPED_TRACE(kCases[i].what);
    ASSERT_EQ(hardware[i].size(), static_cast<size_t>(kWidth * kHeight));
    ASSERT_EQ(software[i].size(), static_cast<size_t>(kWidth * kHeight));
    const std::vector<uint32_t> reference = kCases[i].frame ? AffinePicture(*kCases[i].frame) : software[i];
    const Difference d = Compare(hardware[i], reference, kCases[i].tolerance);
    EXPECT_LE(d.beyond, kCases[i].mismatches) << "worst " << d.worst << " at " << d.where;
  }
  EXPECT_NE(ReadLog().find("Direct3D11 のオブジェクト合計数 : 0"), std::string::npos);
}

class D3D11GraphRoutines : public ::testing::Test {
 protected:
  void SetUp() override {
    StartLibrary(true);
    graphs = MakeGraphs();
    ASSERT_EQ(SetActiveDrawScreen(graphs.target), 0);
  }
  void TearDown() override { Library_Terminate(); }
  GraphHandleEntry* Entry(int handle) { return Graphics_Image_GetGraphEntry(handle, 0); }
  Graphs graphs{};
};

TEST_F(D3D11GraphRoutines, RefusalsAndEmptyDrawsAddNothing) {
  GraphHandleEntry* sprite = Entry(graphs.sprite);
  ASSERT_NE(sprite, nullptr);
  Graphics_D3D11_FlushVertexBatch(-1, 0);
  EXPECT_EQ(Graphics_D3D11_DrawGraphStretched(5, 5, 5, 20, 5, 5, 5, 20, sprite, nullptr, 0, 1), -1);
  EXPECT_EQ(Graphics_D3D11_DrawGraphRotated(5, 5, 5, 5, 0.0, 1.0, sprite, nullptr, 0, 0, 0, 1), -1);
  EXPECT_EQ(Graphics_D3D11_DrawGraphRotatedFast(5, 5, 5, 5, 0.0f, 1.0f, sprite, nullptr, 0, 0, 0, 0), -1);
  // Wholly outside: nothing reaches the batch.
  EXPECT_EQ(Graphics_D3D11_DrawGraphAt(500, 5, 500, 5, sprite, nullptr, 0, 1), 0);
  EXPECT_EQ(Graphics_D3D11_Batch.count, 0);
  EXPECT_EQ(Graphics_D3D11_DrawGraphAt(5, 5, 5, 5, sprite, nullptr, 0, 1), 0);
  EXPECT_EQ(Graphics_D3D11_Batch.count, 6);
  // A graph that is no draw target is not filled here: 2 sends the caller to an upload.
  EXPECT_EQ(Graphics_D3D11_FillGraph(sprite, 1, 2, 3, 255, 0), 2);
  // Reading outside the draw screen fails with its line.
  const size_t from = ReadLog().size();
  BASEIMAGE view{};
  const GraphicsRect outside = {0, 0, kWidth + 1, 4};
  EXPECT_EQ(Graphics_D3D11_LockScreenForRead(&outside, &view, graphs.target, Entry(graphs.target), 0, 0, 1, 0), -1);
  EXPECT_NE(ReadLog().find("描画対象バッファのロックに失敗しました", from), std::string::npos);
}

// A parallelogram whose edges differ by less than a pixel is two
// triangles in the batch; a pixel more makes the grid, drawn at once.
TEST_F(D3D11GraphRoutines, OnlyTrueQuadranglesTakeTheGrid) {
  GraphHandleEntry* sprite = Entry(graphs.sprite);
  struct Case {
    float skew;
    int batched, draws;
  };
  for (const Case& c : {Case{0.9f, 6, 0}, Case{1.0f, 0, 1}}) {
    SCOPED_TRACE(c.skew);
    Graphics_D3D11_FlushVertexBatch(-1, 0);
    const int draws = Graphics_Present.drawCalls;
    EXPECT_EQ(Graphics_D3D11_DrawGraphQuadF(10, 10, 40, 10, 10, 30, 40 + c.skew, 30, sprite, nullptr, 0, 0), 0);
    EXPECT_EQ(Graphics_D3D11_Batch.count, c.batched);
    EXPECT_EQ(Graphics_Present.drawCalls - draws, c.draws);
  }
  // Turned over left to right, the corners go in as top-left, bottom-left,
  // top-right, so that both triangles keep the winding of the upright one.
  for (const bool mirrored : {false, true}) {
    SCOPED_TRACE(mirrored ? "mirrored" : "upright");
    Graphics_D3D11_FlushVertexBatch(-1, 0);
    const float left = mirrored ? 40 : 10, right = mirrored ? 10 : 40;
    EXPECT_EQ(Graphics_D3D11_DrawGraphQuadF(left, 10, right, 10, left + 2, 30, right + 2, 30, sprite, nullptr, 0, 0), 0);
    ASSERT_EQ(Graphics_D3D11_Batch.count, 6);
    // Seven four-byte fields a vertex (x, y, z, rhw, colour, u, v): the second one's position.
    const float* second = reinterpret_cast<const float*>(Graphics_D3D11_Batch.mapped) + 7;
    EXPECT_EQ(second[0], mirrored ? left + 2 : right);
    EXPECT_EQ(second[1], mirrored ? 30.0f : 10.0f);
  }
  Graphics_D3D11_FlushVertexBatch(-1, 0);
}

// Draws that must give the very pixels of another draw.
TEST_F(D3D11GraphRoutines, EquivalentDrawsGiveTheSamePixels) {
  struct Case {
    const char* what;
    std::function<void()> a, b;
  };
  const int sprite = graphs.sprite;
  const Case cases[] = {
      {"fast rotation at angle 0 is a plain draw", [=] { DrawGraphRotatedFast(40, 30, 1.0f, 0.0f, sprite, 0, 0, 0); },
       [=] { DrawGraphAt(30, 23, sprite, 0); }},
      {"reverse 2 does not mirror", [=] { DrawGraphRotated(40, 30, 1.0, 0.0, sprite, 0, 2, 2); },
       [=] { DrawGraphRotated(40, 30, 1.0, 0.0, sprite, 0, 0, 0); }},
      {"an upright quadrangle is the stretched draw",
       [=] { DrawGraphQuadF(10, 8, 50, 8, 50, 36, 10, 36, sprite, 0); },
       [=] { DrawGraphStretched(10, 8, 50, 36, sprite, 0); }},
      {"the fill colour", [=] {
         FillGraph(graphs.target, 10, 20, 30, 255);
       },
       [=] {
         GraphicsDrawState& core = Graphics_DrawState;
         const GraphicsDrawState saved = core;
         core.backgroundColor[0] = 10, core.backgroundColor[1] = 20, core.backgroundColor[2] = 30;
         core.backgroundColorSet = 1;
         ClearDrawScreenWhole();
         std::copy(saved.backgroundColor, saved.backgroundColor + 4, core.backgroundColor);
         core.backgroundColorSet = saved.backgroundColorSet;
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const auto picture = [&](const std::function<void()>& draw) {
      SetBlendModeAndParam(0, 255);
      DrawGraphAt(0, 0, graphs.background, 0);
      draw();
      return ReadTarget();
    };
    const std::vector<uint32_t> a = picture(c.a), b = picture(c.b);
    ASSERT_FALSE(a.empty());
    EXPECT_EQ(Compare(a, b, 0).beyond, 0) << Compare(a, b, 0).where;
  }
}

// Called with an integer position, as an integer caller of the back end
// would: an odd-sized graph turned at a right angle lands on whole pixels
// and shows every texel once, also when its centre is moved half a pixel;
// other angles are drawn as computed.
TEST_F(D3D11GraphRoutines, IntegerRightAngleTurnsLandOnWholePixels) {
  const int odd = MakeGraph(kOddWidth, kOddHeight, SpritePixel);
  const Frame movedQuarter = Rotated(48.5f, 32.5f, 7.5f, 4.5f, 1.0f, 1.5707963267948966f, kOddWidth, kOddHeight);
  struct Case {
    float xf, yf;
    double angle;
    float scale;
    const Frame* frame;
    int mismatches;
  };
  for (const Case& c : {Case{48, 32, kPi / 2, 1.0f, &kOddQuarter, 0}, Case{48.5f, 32.5f, kPi / 2, 1.0f, &movedQuarter, 0},
                        Case{48, 32, kPi / 4, 1.5f, &kOddEighth, 60}}) {
    SCOPED_TRACE(testing::Message() << "centre " << c.xf << ", angle " << c.angle);
    SetBlendModeAndParam(0, 255);
    DrawGraphAt(0, 0, graphs.background, 0);
    ASSERT_EQ(Graphics_D3D11_DrawGraphRotated(48, 32, c.xf, c.yf, c.scale, c.angle, Entry(odd), nullptr, 0, 0, 0, 1),
              0);
    const Difference d = Compare(ReadTarget(), AffinePicture(*c.frame), 0);
    EXPECT_LE(d.beyond, c.mismatches) << d.where;
  }
}

// A graph of four textures as a trapezoid: each texture is a grid of its
// own, placed by the bilinear rule, and the grids meet: no pixel that the
// one-texture graph covers shows the background between them.
TEST_F(D3D11GraphRoutines, FourTexturesMeetInATrapezoid) {
  const int whole = MakeGraph(kPiecedWidth, kPiecedHeight, PiecedPixel);
  const int pieced = MakePiecedGraph(kPiecedWidth, kPiecedHeight, PiecedPixel);
  ASSERT_EQ(Entry(whole)->pieceCount, 1);
  ASSERT_EQ(Entry(pieced)->pieceCount, 4);
  const auto picture = [&](int graph) {
    SetBlendModeAndParam(0, 255);
    DrawGraphAt(0, 0, graphs.background, 0);
    DrawGraphQuadF(30, 5, 62, 5, 90, 59, 4, 59, graph, 0);
    return ReadTarget();
  };
  const std::vector<uint32_t> one = picture(whole), four = picture(pieced);
  ASSERT_EQ(one.size(), static_cast<size_t>(kWidth * kHeight));
  ASSERT_EQ(four.size(), one.size());
  // Inside pixels only: where the edges cross pixel centres the two grids may round apart.
  const auto covers = [&](int x, int y) { return one[y * kWidth + x] != (BackgroundPixel(x, y) & 0xFFFFFFu); };
  int covered = 0, gaps = 0;
  for (int y = 1; y + 1 < kHeight; ++y) {
    for (int x = 1; x + 1 < kWidth; ++x) {
      const uint32_t background = BackgroundPixel(x, y) & 0xFFFFFFu;
      if (!covers(x, y) || !covers(x - 1, y) || !covers(x + 1, y) || !covers(x, y - 1) || !covers(x, y + 1)) continue;
      ++covered;
      if (four[y * kWidth + x] == background && gaps++ < 3) ADD_FAILURE() << "a gap at (" << x << ", " << y << ")";
    }
  }
  EXPECT_GT(covered, 2000);
  EXPECT_EQ(gaps, 0);
}

// A multisampled draw target: read back while it is the draw screen, and
// drawn as a graph once another screen is chosen, its samples are resolved
// first, so both show what was drawn into it.
TEST_F(D3D11GraphRoutines, AMultisampledDrawTargetIsResolvedBeforeItIsRead) {
  GraphCreateParam param;
  Graphics_Image_InitCreateGraphParams(&param);
  param.drawTarget = 1;
  param.multiSampleCount = 4;
  const int sampled = Graphics_Image_MakeGraphHandle(&param, kSpriteWidth, kSpriteHeight, 0, 0, 0, 0, 0);
  ASSERT_GE(sampled, 0);
  const D3D11GraphTexture* texture = Graphics_D3D11_GraphTexture(Entry(sampled)->pieces[0].texture);
  ASSERT_NE(texture, nullptr);
  ASSERT_NE(texture->multiSample, nullptr);
  ASSERT_EQ(SetActiveDrawScreen(sampled), 0);
  DrawGraphAt(0, 0, graphs.sprite, 0);
  const std::vector<uint32_t> read = d3d11_library_test::ReadDrawScreen(kSpriteWidth, kSpriteHeight);
  ASSERT_EQ(read.size(), static_cast<size_t>(kSpriteWidth * kSpriteHeight));
  for (const auto& [x, y] : {std::pair{0, 0}, std::pair{7, 5}, std::pair{kSpriteWidth - 1, kSpriteHeight - 1}})
    EXPECT_EQ(static_cast<uint32_t>(GetDrawScreenPixel(x, y)), SpritePixel(x, y)) << x << "," << y;
  ASSERT_EQ(SetActiveDrawScreen(graphs.target), 0);
  ClearDrawScreenWhole();
  DrawGraphAt(5, 6, sampled, 0);
  const std::vector<uint32_t> drawn = ReadTarget();
  ASSERT_EQ(drawn.size(), static_cast<size_t>(kWidth * kHeight));
  for (int y = 0; y < kSpriteHeight; ++y) {
    for (int x = 0; x < kSpriteWidth; ++x) {
      ASSERT_EQ(read[y * kSpriteWidth + x], SpritePixel(x, y) & 0xFFFFFFu) << x << "," << y;
      ASSERT_EQ(drawn[(y + 6) * kWidth + x + 5], SpritePixel(x, y) & 0xFFFFFFu) << x << "," << y;
    }
  }
}

// The mask surfaces are the screen's exact size (no power of two), the
// bytes one channel; a larger draw screen grows both, keeping no old screen.
TEST_F(D3D11GraphRoutines, MaskSurfacesHaveTheScreensSizeAndGrowWithIt) {
  const auto sizes = [](ID3D11Texture2D* texture) {
    D3D11_TEXTURE2D_DESC desc{};
    if (texture) ID3D11Texture2D_GetDesc(texture, &desc);
    return std::array<UINT, 3>{desc.Width, desc.Height, static_cast<UINT>(desc.Format)};
  };
  ASSERT_EQ(SetActiveDrawScreen(-2), 0);
  ASSERT_EQ(SetupMaskScreen(), 0);
  const D3D11MaskSurfaces& mask = Graphics_D3D11_Mask;
  EXPECT_EQ(sizes(mask.image), (std::array<UINT, 3>{320, 240, DXGI_FORMAT_R8_UNORM}));
  EXPECT_EQ(sizes(mask.screen)[0], 320u);
  EXPECT_EQ(sizes(mask.screen)[1], 240u);
  const int big = CreateDrawableGraph(400, 300, 0);
  ASSERT_EQ(SetActiveDrawScreen(big), 0);
  EXPECT_EQ(sizes(mask.image), (std::array<UINT, 3>{400, 300, DXGI_FORMAT_R8_UNORM}));
  EXPECT_EQ(sizes(mask.screen)[0], 400u);
  EXPECT_EQ(sizes(mask.screen)[1], 300u);
  EXPECT_EQ(mask.oldScreen, nullptr);
  // While the mask is in use the draws go to its screen first.
  EXPECT_EQ(Graphics_D3D11_StateCache.targetTextures[0], mask.screen);
  ASSERT_EQ(SetActiveDrawScreen(-2), 0);
  ASSERT_EQ(ReleaseMaskScreen(), 0);
  EXPECT_EQ(mask.screen, nullptr);
  EXPECT_EQ(mask.image, nullptr);
}

// A new screen size restarts the back end: the graphs keep their handles,
// get new textures, and draw again once their pixels are uploaded again.
TEST_F(D3D11GraphRoutines, AModeChangeRemakesTheGraphsTextures) {
  const ID3D11Texture2D* before = Graphics_D3D11_GraphTexture(Entry(graphs.sprite)->pieces[0].texture)->texture;
  ASSERT_NE(before, nullptr);
  ASSERT_EQ(Graphics_Hardware_RestoreGraphSystem_Platform(1, 320, 240, 32, 60), 0);
  ASSERT_EQ(Graphics_IsHardwareRunning(), 1);
  GraphHandleEntry* sprite = Entry(graphs.sprite);
  ASSERT_NE(sprite, nullptr);
  ASSERT_NE(Graphics_D3D11_GraphTexture(sprite->pieces[0].texture)->texture, nullptr);
  BASEIMAGE image{};
  ASSERT_EQ(BaseImage_CreateARGB8(kSpriteWidth, kSpriteHeight, &image), 0);
  for (int y = 0; y < kSpriteHeight; ++y)
    for (int x = 0; x < kSpriteWidth; ++x)
      reinterpret_cast<uint32_t*>(static_cast<uint8_t*>(image.Pixels) + y * image.Pitch)[x] = SpritePixel(x, y);
  EXPECT_EQ(Graphics_Image_BltBaseImageToGraphAt(&image, nullptr, 0, 0, graphs.sprite, 0, 0), 0);
  BaseImage_Release(&image);
  ASSERT_EQ(SetActiveDrawScreen(graphs.target), 0);
  ClearDrawScreenWhole();
  DrawGraphAt(3, 2, graphs.sprite, 0);
  const std::vector<uint32_t> pixels = ReadTarget();
  ASSERT_EQ(pixels.size(), static_cast<size_t>(kWidth * kHeight));
  for (int y = 0; y < kSpriteHeight; ++y)
    for (int x = 0; x < kSpriteWidth; ++x)
      ASSERT_EQ(pixels[(y + 2) * kWidth + x + 3], SpritePixel(x, y) & 0xFFFFFFu) << x << "," << y;
}

// A mode change whose restart fails says so, rather than leaving the core
// drawing into a back end that is down: -1 and its line, no device object
// left, and the library still ends cleanly.
TEST_F(D3D11GraphRoutines, AFailedRestartInAModeChangeIsReported) {
  const size_t from = ReadLog().size();
  // No device texture is this wide: the swap chain or the depth buffer fails.
  EXPECT_EQ(Graphics_Hardware_RestoreGraphSystem_Platform(1, 20000, 64, 32, 60), -1);
  const std::string log = ReadLog().substr(from);
  EXPECT_NE(log.find("画面モード変更後の Direct3D11 の再起動に失敗しました"), std::string::npos) << log;
  EXPECT_NE(log.find("Direct3D11 のオブジェクト合計数 : 0"), std::string::npos) << log;
  EXPECT_EQ(Graphics_IsHardwareRunning(), 0);
}

// A rectangle of the draw screen copied into a graph: through the device
// for a draw target, through a read and an upload for a plain graph; drawn
// back, both show the pixels that were copied.
TEST_F(D3D11GraphRoutines, TheDrawScreenCopiesIntoGraphs) {
  for (const bool drawable : {true, false}) {
    SCOPED_TRACE(drawable ? "draw target" : "plain graph");
    const int copy = drawable ? CreateDrawableGraph(kSpriteWidth, kSpriteHeight, 0)
                              : MakeGraph(kSpriteWidth, kSpriteHeight, [](int, int) { return 0xFF000000u; });
    ASSERT_GE(copy, 0);
    ASSERT_EQ(SetActiveDrawScreen(graphs.target), 0);
    ClearDrawScreenWhole();
    DrawGraphAt(5, 6, graphs.sprite, 0);
    ASSERT_EQ(CaptureDrawScreenToGraph(5, 6, 5 + kSpriteWidth, 6 + kSpriteHeight, copy), 0);
    ClearDrawScreenWhole();
    DrawGraphAt(40, 30, copy, 0);
    const std::vector<uint32_t> pixels = ReadTarget();
    ASSERT_EQ(pixels.size(), static_cast<size_t>(kWidth * kHeight));
    for (int y = 0; y < kSpriteHeight; ++y)
      for (int x = 0; x < kSpriteWidth; ++x)
        ASSERT_EQ(pixels[(y + 30) * kWidth + x + 40], SpritePixel(x, y) & 0xFFFFFFu) << x << "," << y;
    DeleteGraphHandle(copy);
  }
}

// A graph deleted while its draw still waits in the batch: the batch is
// drawn with its texture first, so the screen shows the graph, not black.
TEST_F(D3D11GraphRoutines, AGraphDeletedBeforeTheFlushStillDraws) {
  for (const bool drawable : {false, true}) {
    SCOPED_TRACE(drawable ? "filled draw target" : "uploaded graph");
    const int graph = drawable ? CreateDrawableGraph(kSpriteWidth, kSpriteHeight, 0)
                               : MakeGraph(kSpriteWidth, kSpriteHeight, SpritePixel);
    ASSERT_GE(graph, 0);
    if (drawable) {
      ASSERT_EQ(FillGraph(graph, 10, 20, 30, 255), 0);
    }
    ASSERT_EQ(SetActiveDrawScreen(graphs.target), 0);
    ClearDrawScreenWhole();
    DrawGraphAt(7, 9, graph, 0);
    ASSERT_GT(Graphics_D3D11_Batch.count, 0);
    DeleteGraphHandle(graph);
    const std::vector<uint32_t> pixels = ReadTarget();
    ASSERT_EQ(pixels.size(), static_cast<size_t>(kWidth * kHeight));
    for (int y = 0; y < kSpriteHeight; ++y)
      for (int x = 0; x < kSpriteWidth; ++x)
        ASSERT_EQ(pixels[(y + 9) * kWidth + x + 7], drawable ? 0x0A141Eu : SpritePixel(x, y) & 0xFFFFFFu)
            << x << "," << y;
  }
}

// Levels built on upload: each a box of the level before, every channel
// floored, 16-bit textures too; halved at the powers of two, so that a
// 6-wide image reaches its last level.
TEST_F(D3D11GraphRoutines, MipLevelsAreFlooredBoxesOfTheLevelBefore) {
  for (const int bitDepth : {32, 16}) {
    SCOPED_TRACE(bitDepth);
    GraphCreateParam param;
    Graphics_Image_InitCreateGraphParams(&param);
    param.bitDepth = bitDepth;
    param.mipLevels = 3;
    const int graph = Handle_Create(HandleType_Graph, 0, -1);
    ASSERT_GE(graph, 0);
    ASSERT_EQ(Graphics_Image_SetupGraphHandle(&param, graph, 6, 4, 0, 0, 0, 0, 0, -1, 0), 0);
    BASEIMAGE image{};
    ASSERT_EQ(BaseImage_CreateXRGB8(6, 4, &image), 0);
    for (int y = 0; y < 4; ++y)
      for (int x = 0; x < 6; ++x) static_cast<uint32_t*>(image.Pixels)[y * 6 + x] = SpritePixel(x * 3, y * 2);
    ASSERT_EQ(Graphics_Image_BltBaseImageToGraphAt(&image, nullptr, 0, 0, graph, 0, 0), 0);
    BaseImage_Release(&image);
    D3D11GraphTexture* t = Graphics_D3D11_GraphTexture(&Entry(graph)->source->textures[0]);
    ASSERT_EQ(t->levels, 3);
    // The words of a level's part of the image, and the texture's format.
    ColorFormat format{};
    const auto level = [&](int k) {
      std::vector<uint32_t> words;
      const GraphicsRect rect = {0, 0, 6 >> k, 4 >> k};
      BASEIMAGE view{};
      ID3D11Texture2D* staging = nullptr;
      if (Graphics_D3D11_Texture_MapForRead(t->texture, 0, k, &rect, &view, &staging) != 0) return words;
      format = view.Format;
      for (int y = 0; y < rect.bottom; ++y)
        for (int x = 0; x < rect.right; ++x) {
          uint32_t word = 0;
          std::memcpy(&word, static_cast<const uint8_t*>(view.Pixels) + y * view.Pitch + x * format.BytesPerPixel,
                      format.BytesPerPixel);
          words.push_back(word);
        }
      ID3D11DeviceContext_Unmap(staging, 0);
      ID3D11Texture2D_Release(staging);
      return words;
    };
    std::vector<uint32_t> up = level(0);
    ASSERT_EQ(up.size(), 24u);
    EXPECT_EQ(format.BitDepth, bitDepth);
    for (int k = 1; k < 3; ++k) {
      const std::vector<uint32_t> expected = image_test::HalvedLevel(up, 6 >> (k - 1), 6 >> k, 4 >> k, format);
      const std::vector<uint32_t> got = level(k);
      EXPECT_EQ(got, expected) << "level " << k;
      up = got;
    }
    DeleteGraphHandle(graph);
  }
}
