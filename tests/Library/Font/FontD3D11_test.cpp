// Text on the real Direct3D 11 device under Wine against the same text drawn
// in software mode: every font type, integer and float positions, scaled,
// rotated and vertical; the texture cache's size, its reuse in ring order
// and its re-rasterising after a device change.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "Core/BaseFunc.h"
#include "Font/Font.h"
#include "Font/FontDraw.h"
#include "Font/FontGlyphCache.h"
#include "Graphics/GraphicsCreate.h"
#include "Graphics/GraphicsDispatch.h"
#include "Graphics/GraphicsDraw.h"
#include "Graphics/GraphicsDrawState.h"
#include "Graphics/GraphicsHandle.h"
#include "Graphics/GraphicsTiledFill.h"
#include "Support/D3D11LibrarySupport.h"
#include "Support/TestSupport.h"

using namespace d3d11_library_test;

namespace {

const test_support::Watchdog g_watchdog;

constexpr int kWidth = 200, kHeight = 120;
constexpr uint32_t kBackground = 0x203040;
const char* const kFace = u8"ＭＳ ゴシック";
const char* const kText = u8"Hello, 日本語 Wg";

void StartLibrary(bool direct3D11) {
  BaseFunc_SetCharCodeFormat(65001);
  PrepareLibrary(direct3D11);
  ASSERT_EQ(Library_Initialize(), 0);
  ASSERT_EQ(Graphics_GetBackendSelector(), direct3D11 ? 2 : 0);
}

// The font kinds every case is drawn with.
struct FontKind {
  const char* what;
  int type, edgeSize;
  // Largest channel difference between the two renderers. Two-level glyphs
  // and edges are the same pixels. Antialiased glyphs keep 0-64 levels on a
  // texture, (c - 1) * 4 as alpha, and 0-16 in software, 16 * (c / 4 - 1):
  // up to 24 apart. Antialiased edges differ by rule: the texture mixes
  // every stamp into the edge level, e + (64 - e) * c / 64, where software
  // keeps the largest one, and draws edge and glyph as two layers: faint
  // edge pixels under several stamps come out up to half the edge colour
  // brighter.
  int tolerance;
};
const FontKind kFonts[] = {
    {"normal", FONTTYPE_NORMAL, 0, 0},
    {"edge", FONTTYPE_EDGE, 2, 0},
    {"antialiased", FONTTYPE_ANTIALIASING_8X8, 0, 24},
    {"antialiased edge", FONTTYPE_ANTIALIASING_EDGE_8X8, 2, 128},
};

struct DrawCase {
  const char* what;
  std::function<void(int font)> draw;
  // Blending rounds differently: the software renderer scales by 256, the
  // device by 255.
  int extraTolerance;
  // Rotated text is turned glyph by glyph on the device and as one picture
  // in software: samples along the glyphs' sides fall one pixel apart. Each
  // pixel is then matched within its 3 x 3 neighbourhood of the other
  // picture, and at most 3 % of the ink may miss.
  bool neighbourhood;
};
const DrawCase kCases[] = {
    {"integer position", [](int f) { Font_DrawStringWithHandle(6, 8, kText, 0xFFFFFF, f, 0xFF2000, 0); }, 0, false},
    {"float position", [](int f) {
       Font_DrawExtendStringFWithHandle(6.25f, 30.0f, 1.0, 1.0, kText, 0xFFFF80, f, 0x0000FF, 0);
     }, 0, false},
    {"scaled", [](int f) { Font_DrawExtendStringFWithHandle(4.0f, 10.0f, 2.0, 2.0, u8"Ag日", 0x80FF80, f, 0, 0); },
     0, false},
    {"vertical", [](int f) { Font_DrawStringWithHandle(170, 4, u8"日本\nAb", 0xFFC080, f, 0xFF0000, 1); }, 0, false},
    {"rotated", [](int f) {
       Font_DrawRotaStringWithHandle(60, 40, 1.0, 1.0, 0.0, 0.0, 30 * 3.14159265358979 / 180, 0xFFFFFF, f, 0x2020FF, 0,
                                     u8"Rota 日本");
     }, 0, true},
    {"half alpha", [](int f) {
       SetBlendModeAndParam(GraphicsBlend_Alpha, 128);
       Font_DrawStringWithHandle(6, 60, kText, 0xFFFFFF, f, 0xFF2000, 0);
       SetBlendModeAndParam(GraphicsBlend_None, 255);
     }, 2, false},
};

std::vector<std::vector<uint32_t>> DrawAll() {
  std::vector<std::vector<uint32_t>> pictures;
  const int target = CreateDrawableGraph(kWidth, kHeight, 0);
  EXPECT_GE(target, 0);
  const int background = MakeGraph(kWidth, kHeight, [](int, int) { return 0xFF000000u | kBackground; });
  for (const FontKind& kind : kFonts) {
    const int font = CreateFontToHandle(kFace, 16, 6, kind.type, 7, kind.edgeSize, 0, -1);
    EXPECT_GE(font, 0) << kind.what;
    for (const DrawCase& c : kCases) {
      SetActiveDrawScreen(target);
      DrawGraphAt(0, 0, background, 0);
      c.draw(font);
      pictures.push_back(ReadDrawScreen(kWidth, kHeight));
    }
    DeleteGraphHandle(font);
  }
  SetActiveDrawScreen(-2);
  return pictures;
}

int Channel(uint32_t p, int shift) { return static_cast<int>(p >> shift & 0xFF); }
int Difference(uint32_t a, uint32_t b) {
  int d = 0;
  for (int shift : {0, 8, 16}) d = std::max(d, std::abs(Channel(a, shift) - Channel(b, shift)));
  return d;
}

TEST(FontD3D11, TextMatchesTheSoftwareRenderer) {
  StartLibrary(false);
  const std::vector<std::vector<uint32_t>> software = DrawAll();
  Library_Terminate();
  StartLibrary(true);
  const std::vector<std::vector<uint32_t>> hardware = DrawAll();
  Library_Terminate();
  ASSERT_EQ(software.size(), std::size(kFonts) * std::size(kCases));
  ASSERT_EQ(hardware.size(), software.size());
  size_t at = 0;
  for (const FontKind& kind : kFonts)
    for (const DrawCase& c : kCases) {
      SCOPED_TRACE(std::string(kind.what) + ", " + c.what);
      const std::vector<uint32_t>& s = software[at];
      const std::vector<uint32_t>& h = hardware[at];
      ++at;
      ASSERT_EQ(h.size(), static_cast<size_t>(kWidth * kHeight));
      const int tolerance = kind.tolerance + c.extraTolerance;
      int ink = 0, worst = 0, worstAt = 0;
      for (size_t i = 0; i < s.size(); ++i) {
        ink += s[i] != kBackground;
        const int d = Difference(s[i], h[i]);
        if (d > worst) worst = d, worstAt = static_cast<int>(i);
      }
      EXPECT_GT(ink, 250);
      if (!c.neighbourhood) {
        EXPECT_LE(worst, tolerance) << "at (" << worstAt % kWidth << ", " << worstAt / kWidth << ")";
        continue;
      }
      for (int k = 0; k < 2; ++k) {
        const std::vector<uint32_t>& a = k ? h : s;
        const std::vector<uint32_t>& b = k ? s : h;
        int missing = 0;
        for (int y = 0; y < kHeight; ++y)
          for (int x = 0; x < kWidth; ++x) {
            bool matched = false;
            for (int dy = -1; dy <= 1 && !matched; ++dy)
              for (int dx = -1; dx <= 1 && !matched; ++dx) {
                const int nx = x + dx, ny = y + dy;
                matched = nx >= 0 && ny >= 0 && nx < kWidth && ny < kHeight &&
                       Difference(a[y * kWidth + x], b[ny * kWidth + nx]) <= tolerance;
              }
            missing += !matched;
          }
        EXPECT_LE(missing, ink * 3 / 100) << (k ? "device pixels missing in software" : "software pixels missing on the device");
      }
    }
}

class FontD3D11Cache : public ::testing::Test {
 protected:
  void SetUp() override {
    StartLibrary(true);
    target = CreateDrawableGraph(kWidth, kHeight, 0);
    ASSERT_GE(target, 0);
    ASSERT_EQ(SetActiveDrawScreen(target), 0);
  }
  void TearDown() override {
    Font_SetCacheCharCount(0);
    Library_Terminate();
  }
  int target = -1;
};

// The game's cache of 170 characters with 24-pixel cells fills 512 x 256.
TEST_F(FontD3D11Cache, TextureSizeFollowsTheCharacterCount) {
  Font_SetCacheCharCount(170);
  for (const FontKind& kind : kFonts) {
    SCOPED_TRACE(kind.what);
    // The first size whose cells are 24 pixels.
    int handle = -1;
    for (int size = 8; size <= 24 && handle < 0; ++size) {
      handle = CreateFontToHandle(kFace, size, 6, kind.type, 7, kind.edgeSize, 0, -1);
      ASSERT_GE(handle, 0);
      if (Font_GetEntry(handle)->cellSize != 24) DeleteGraphHandle(handle), handle = -1;
    }
    ASSERT_GE(handle, 0);
    EXPECT_EQ(Font_IsTextureCached(handle), 1);
    const FontHandleEntry* font = Font_GetEntry(handle);
    EXPECT_EQ(font->cacheWidth, 512);
    EXPECT_EQ(font->cacheHeight, 256);
    EXPECT_EQ(font->slotCount, 210);
    const bool edged = (kind.type & FontType_EdgeBit) != 0;
    int w = 0, h = 0;
    ASSERT_EQ(GetGraphSizeInfo(font->cacheGraph, &w, &h), 0);
    EXPECT_EQ(w, edged ? 1024 : 512);
    EXPECT_EQ(h, 256);
    EXPECT_EQ(font->edgeGraph >= 0, edged);
    // Antialiased glyphs are kept with an 8-bit alpha, the others as a 1-bit one.
    EXPECT_EQ(font->cacheImage.Format.AlphaWidth, (kind.type & FontType_AntialiasBit) ? 8 : 1);
    DeleteGraphHandle(handle);
  }
}

// More distinct characters than slots: every one is drawn, the slots are
// taken in ring order, and the picture equals a draw with a large cache.
TEST_F(FontD3D11Cache, SlotsAreReusedInRingOrder) {
  // 52 distinct characters, then two whose slots were taken again meanwhile.
  const char* text = u8"ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyzAB";
  const int large = CreateFontToHandle(kFace, 16, 6, FONTTYPE_NORMAL, 7, 0, 0, -1);
  Font_SetCacheCharCount(10);
  const int small = CreateFontToHandle(kFace, 16, 6, FONTTYPE_NORMAL, 7, 0, 0, -1);
  ASSERT_GE(large, 0);
  ASSERT_GE(small, 0);
  const FontHandleEntry* font = Font_GetEntry(small);
  const int slots = font->slotCount;
  ASSERT_GE(slots, 10);
  ASSERT_LT(slots, 52);
  ClearDrawScreenWhole();
  Font_DrawStringWithHandle(2, 2, text, 0xFFFFFF, large, 0, 0);
  const std::vector<uint32_t> expected = ReadDrawScreen(kWidth, kHeight);
  ClearDrawScreenWhole();
  Font_DrawStringWithHandle(2, 2, text, 0xFFFFFF, small, 0, 0);
  EXPECT_EQ(ReadDrawScreen(kWidth, kHeight), expected);
  // Caching the string filled the first `slots` characters; the walk took
  // the next slots in the ring for the rest, and again for A and B, whose
  // slots had been taken before their second turn.
  const int filled = 54;
  EXPECT_EQ(font->nextSlot, filled % slots);
  const int last = (filled - 1) % slots;
  EXPECT_EQ(font->slots[last].code, static_cast<uint32_t>('B'));
  EXPECT_EQ(font->slots[(filled - 3) % slots].code, static_cast<uint32_t>('z'));
  EXPECT_EQ(font->slots[last].valid, 1);
}

// A screen-mode change makes every texture anew: the next draw makes the
// cache graph again and rasterises the glyphs into it.
TEST_F(FontD3D11Cache, ADeviceChangeRasterisesAgain) {
  const int handle = CreateFontToHandle(kFace, 16, 6, FONTTYPE_ANTIALIASING_EDGE_8X8, 7, 2, 0, -1);
  ASSERT_GE(handle, 0);
  FontHandleEntry* font = Font_GetEntry(handle);
  ClearDrawScreenWhole();
  Font_DrawStringWithHandle(4, 4, kText, 0xFFFFFF, handle, 0xFF0000, 0);
  const std::vector<uint32_t> before = ReadDrawScreen(kWidth, kHeight);
  ASSERT_EQ(font->rebuildCacheGraph, 0);
  ASSERT_EQ(Graphics_Hardware_RestoreGraphSystem_Platform(1, 320, 240, 32, 60), 0);
  EXPECT_EQ(font->rebuildCacheGraph, 1);
  const int oldGraph = font->cacheGraph;
  ASSERT_EQ(SetActiveDrawScreen(target), 0);
  ClearDrawScreenWhole();
  Font_DrawStringWithHandle(4, 4, kText, 0xFFFFFF, handle, 0xFF0000, 0);
  EXPECT_EQ(font->rebuildCacheGraph, 0);
  EXPECT_NE(font->cacheGraph, oldGraph);
  EXPECT_FALSE(IsGraphHandleLive(oldGraph));
  EXPECT_EQ(ReadDrawScreen(kWidth, kHeight), before);
}

// Edge size 1 stamps all eight neighbours on a texture (a square outline),
// the four direct ones in software: the device shows every software edge
// pixel and more.
TEST_F(FontD3D11Cache, EdgeSizeOneIsASquareOnTheTexture) {
  const int handle = CreateFontToHandle(kFace, 16, 6, FONTTYPE_EDGE, 7, 1, 0, -1);
  ASSERT_GE(handle, 0);
  ClearDrawScreenWhole();
  Font_DrawStringWithHandle(4, 4, "o", 0xFFFFFF, handle, 0xFF0000, 0);
  const std::vector<uint32_t> pixels = ReadDrawScreen(kWidth, kHeight);
  // Every edge pixel touches a glyph pixel; a diagonal-only one exists.
  int diagonalOnly = 0, edge = 0;
  const auto at = [&](int x, int y) { return x < 0 || y < 0 || x >= kWidth || y >= kHeight ? 0u : pixels[y * kWidth + x]; };
  for (int y = 0; y < kHeight; ++y)
    for (int x = 0; x < kWidth; ++x) {
      if (at(x, y) != 0xFF0000) continue;
      ++edge;
      bool direct = false, diagonal = false;
      for (int dy = -1; dy <= 1; ++dy)
        for (int dx = -1; dx <= 1; ++dx)
          if ((dx || dy) && at(x + dx, y + dy) == 0xFFFFFF) (dx && dy ? diagonal : direct) = true;
      ASSERT_TRUE(direct || diagonal) << x << "," << y;
      diagonalOnly += diagonal && !direct;
    }
  EXPECT_GT(edge, 10);
  EXPECT_GT(diagonalOnly, 0);
}

// Glyphs are drawn without the blend graph, which is in force again after.
TEST_F(FontD3D11Cache, BlendGraphIsOffForGlyphsAndBackAfter) {
  const int handle = CreateFontToHandle(kFace, 16, 6, FONTTYPE_NORMAL, 7, 0, 0, -1);
  const int blend = MakeGraph(64, 64, [](int, int) { return 0xFF000000u; });
  ASSERT_GE(handle, 0);
  ASSERT_GE(blend, 0);
  ClearDrawScreenWhole();
  Font_DrawStringWithHandle(4, 4, kText, 0xFFFFFF, handle, 0, 0);
  const std::vector<uint32_t> plain = ReadDrawScreen(kWidth, kHeight);
  ClearDrawScreenWhole();
  ASSERT_EQ(SetBlendGraphWipe(blend, 128, 0), 0);
  Font_DrawStringWithHandle(4, 4, kText, 0xFFFFFF, handle, 0, 0);
  EXPECT_EQ(Graphics_DrawState.blendGraph, blend);
  EXPECT_EQ(Graphics_DrawState.blendGraphBorderParam, 128);
  SetBlendGraphWipe(-1, 0, 0);
  EXPECT_EQ(ReadDrawScreen(kWidth, kHeight), plain);
  EXPECT_EQ(Graphics_DrawState.brightness, 0xFFFFFFu);
}

}  // namespace
