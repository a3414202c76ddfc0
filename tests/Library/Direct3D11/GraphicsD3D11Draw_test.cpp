// The Direct3D 11 back end drawing for real under Wine: the built-in shader
// pack, the state cache, draw preparation, the batch and the stretch blit,
// with pixels read back from an offscreen target and compared with what the
// software renderer draws for the same picture.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <atomic>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "Core/ASyncLoad.h"
#include "Core/Log.h"
#include "Core/Memory.h"
#include "Direct3D11/GraphicsD3D11.h"
#include "Direct3D11/GraphicsD3D11DrawPrepare.h"
#include "Direct3D11/GraphicsD3D11DrawState.h"
#include "Direct3D11/GraphicsD3D11Normal3DPack.h"
#include "Direct3D11/GraphicsD3D11Dxbc.h"
#include "Direct3D11/GraphicsD3D11Platform.h"
#include "Direct3D11/GraphicsD3D11Shape.h"
#include "Graphics/Camera.h"
#include "Graphics/GraphicsScreen.h"
#include "Image/BaseImage.h"
#include "Software/MemImg.h"
#include "Software/MemImgBlit.h"
#include "Software/MemImgFill.h"
#include "Support/D3D11TestSupport.h"
#include "Support/TestSupport.h"
#include "Windows/LibraryWin.h"

using namespace d3d11_test;
using test_support::ReadLog;

namespace {

// Draws small pictures through the Direct3D 11 back end and checks pixels, cached state, draw-call
// counts, return values and log lines. Most tests use the D3D11Draw fixture, which shares one
// target and one sprite across the suite and paints a fresh background before each test. A draw
// takes its settings from Graphics_DrawState, is prepared, and puts vertices into a batch that is
// sent by a flush, by certain state changes or by reading the picture. Expected pixels come from
// the software renderer, from arithmetic done here or from the sprite's own texels. State that
// SetUp does not restore has to be put back by the test that changed it.
constexpr int kWidth = 32, kHeight = 24;
constexpr int kSpriteSize = 16;

// A reference to the live cache, not a copy: tests read its fields straight after a call, and some
// write force or stateChanged themselves.
D3D11DeviceStateCache& cache = Graphics_D3D11_StateCache;

// A destination that is not one colour, so that every blend shows.
std::vector<uint32_t> Background() {
  std::vector<uint32_t> pixels(kWidth * kHeight);
  for (int y = 0; y < kHeight; ++y) {
    for (int x = 0; x < kWidth; ++x) {
      // Red grows by 8 a column, green by 10 a row, reaching 248 and 230. Blue follows the
      // diagonal and needs the mask: at (31, 23) the value 54 * 5 = 270 wraps to 14 instead of
      // spilling into green.
      pixels[y * kWidth + x] = 0xFF000000u | (x * 8) << 16 | (y * 10) << 8 | ((x + y) * 5 & 0xFF);
    }
  }
  return pixels;
}

// A sprite with every kind of alpha: 0, the alpha-test border 16 and 17,
// middle values and opaque.
std::vector<uint32_t> SpritePixels() {
  static const uint32_t alphas[] = {0, 16, 17, 64, 128, 200, 255, 255};
  std::vector<uint32_t> pixels(kSpriteSize * kSpriteSize);
  for (int y = 0; y < kSpriteSize; ++y) {
    for (int x = 0; x < kSpriteSize; ++x) {
      // Alpha is constant along diagonals and repeats every 8 texels. Later tests count on this
      // order in the top row: texel 1 has alpha 16, texel 4 has 128 and texel 6 has 255.
      const uint32_t a = alphas[(x + y) % 8];
      // Red falls from 255 to 30 over the 16 columns, while green and x * y reach at most 225, so
      // no channel runs into its neighbour.
      pixels[y * kSpriteSize + x] = a << 24 | (255 - x * 15) << 16 | (y * 15) << 8 | ((x * y) & 0xFF);
    }
  }
  return pixels;
}

// The software renderer's picture of the same sprite over the same background.
std::vector<uint32_t> SoftwarePicture(const std::vector<uint32_t>& sprite, int x, int y, int mode, int param,
                                      uint32_t bright, bool withAlpha) {
  MemImgInitTables();
  MEMIMG destination{}, source{};
  MemImgCreate(&destination, kWidth, kHeight, 0, MemImgFormatXRGB8888, 0, 0);
  MemImgCreate(&source, kSpriteSize, kSpriteSize, 0, MemImgFormatXRGB8888, 0, withAlpha ? 1 : 0);
  const std::vector<uint32_t> background = Background();
  for (int row = 0; row < kHeight; ++row) {
    // Rows are copied one at a time through the address of their first pixel, so the image may
    // have any row pitch.
    std::memcpy(MemImgPixelAddress(&destination, 0, row), &background[row * kWidth], kWidth * 4);
  }
  for (int row = 0; row < kSpriteSize; ++row) {
    std::vector<uint32_t> line(sprite.begin() + row * kSpriteSize, sprite.begin() + (row + 1) * kSpriteSize);
    // Without alpha the texels are forced opaque, as the caller does for the texture it draws, so
    // that both renderers start from the same source.
    if (!withAlpha) {
      for (uint32_t& p : line) p |= 0xFF000000u;
    }
    std::memcpy(MemImgPixelAddress(&source, 0, row), line.data(), kSpriteSize * 4);
  }
  // The draw area, blend mode and brightness are renderer-wide settings rather than arguments of
  // the blit. Each call sets all three, so nothing carries over from the case before.
  const GraphicsRect area = {0, 0, kWidth, kHeight};
  MemImgSetDrawArea(&area);
  MemImgSetBlendMode(mode, param);
  MemImgSetDrawBright(bright);
  MemImgBlit(&destination, &source, x, y, withAlpha ? 1 : 0, nullptr);
  std::vector<uint32_t> out(kWidth * kHeight);
  for (int row = 0; row < kHeight; ++row) {
    std::memcpy(&out[row * kWidth], MemImgPixelAddress(&destination, 0, row), kWidth * 4);
  }
  MemImgRelease(&source);
  MemImgRelease(&destination);
  return out;
}

// ---- The shader pack as built

TEST(D3D11ShaderPack, EveryShippedShaderIsPresentAndItsChecksumHolds) {
  D3D11ShaderCode records[D3D11BasePackCount];
  // Unpacking fills the records and returns one block that the caller frees. The records are read,
  // and the copy for the checksum test is taken, before that Memory_Free.
  void* block = Graphics_D3D11_UnpackShaderPack(Graphics_D3D11_BasePackText, records, D3D11BasePackCount);
  ASSERT_NE(block, nullptr);
  for (int i = 0; i < D3D11BasePackCount; ++i) {
    SCOPED_TRACE(i);
    ASSERT_NE(records[i].code, nullptr);
    EXPECT_EQ(Graphics_D3D11_DxbcIsValid(records[i].code, records[i].size), 1);
    // Only the signatures and the code are shipped.
    EXPECT_EQ(Graphics_D3D11_DxbcFindChunk(records[i].code, records[i].size, "RDEF", nullptr), nullptr);
  }
  // A flipped byte breaks the checksum.
  std::vector<uint8_t> copy(records[30].code, records[30].code + records[30].size);
  // Flipping one bit with an exclusive or changes the byte whatever its value. The change is made
  // in a copy, so the unpacked record stays as it was.
  copy[copy.size() / 2] ^= 1;
  EXPECT_EQ(Graphics_D3D11_DxbcIsValid(copy.data(), copy.size()), 0);
  Memory_Free(block);

  // The normal 3D pack holds a shader in every entry but the second
  // shadow-map vertex shader, which nothing draws with.
  static D3D11ShaderCode lazy[D3D11Normal3DPackCount];
  block = Graphics_D3D11_UnpackShaderPack(Graphics_D3D11_Normal3DPackText, lazy, D3D11Normal3DPackCount);
  ASSERT_NE(block, nullptr);
  // The group's start index plus one is its second shader. That entry must be null, and the loop
  // skips it before the checks that need code to look at.
  const int unused = Graphics_D3D11_Normal3DGroupStart(Normal3DShader_ShadowMapVertex) + 1;
  for (int i = 0; i < D3D11Normal3DPackCount; ++i) {
    SCOPED_TRACE(i);
    if (i == unused) {
      EXPECT_EQ(lazy[i].code, nullptr);
      continue;
    }
    ASSERT_NE(lazy[i].code, nullptr);
    EXPECT_EQ(Graphics_D3D11_DxbcIsValid(lazy[i].code, lazy[i].size), 1);
  }
  Memory_Free(block);
  // A count that does not match the header is refused.
  EXPECT_EQ(Graphics_D3D11_UnpackShaderPack(Graphics_D3D11_BasePackText, records, D3D11BasePackCount - 1), nullptr);
}

TEST(D3D11ShaderPack, LightCombinationsAreNumberedInOrder) {
  // The tables read below are filled by this set-up and given back by the release at the end, so
  // the test needs no device.
  ASSERT_EQ(Graphics_D3D11_ShaderCode_SetupBase(), 1);
  const D3D11ShaderCodeTables& t = Graphics_D3D11_ShaderCode;
  const auto six = [&](int a, int b, int c, int d, int e, int f) {
    // The six light types are the digits of a base-4 number, the first being the most significant:
    // (3, 3, 2, 0, 0, 0) reads entry 3072 + 768 + 128 = 3968.
    return t.sixLight[((((a * 4 + b) * 4 + c) * 4 + d) * 4 + e) * 4 + f];
  };
  EXPECT_EQ(six(0, 0, 0, 0, 0, 0), 0);
  // Six lights of four types, order ignored, make 84 combinations, numbered 0 to 83. For (3, 3, 2,
  // 0, 0, 0), 28 combinations have no 3, 21 have one 3, and 5 have two 3s and nothing above 1
  // after them, which gives 54.
  EXPECT_EQ(six(3, 3, 3, 3, 3, 3), 83);
  EXPECT_EQ(six(3, 3, 2, 0, 0, 0), 54);
  // Three lights of four types make 20 combinations, so (3, 3, 2) is the last but one, 18. With
  // three types there are 10, and (2, 2, 1) is number 8.
  EXPECT_EQ(t.threeLight[3 * 16 + 3 * 4 + 2], 18);
  EXPECT_EQ(t.simplifiedThreeLight[2 * 9 + 2 * 3 + 1], 8);
  Graphics_D3D11_ShaderCode_ReleaseBase();
}

// The colour elements of the base layouts follow the device's byte order;
// the copy layouts have none.
TEST(D3D11ShaderPack, InputLayoutColoursFollowTheVertexColourOrder) {
  for (const int bgra : {0, 1}) {
    SCOPED_TRACE(bgra);
    const DXGI_FORMAT colour = bgra ? DXGI_FORMAT_B8G8R8A8_UNORM : DXGI_FORMAT_R8G8B8A8_UNORM;
    int colours = 0;
    for (int layout = 0; layout < 9; ++layout) {
      D3D11_INPUT_ELEMENT_DESC elements[9];
      // The function returns how many elements it filled in; the array has room for nine, and
      // entries past the count are not read.
      const int count = Graphics_D3D11_InputLayout_Elements(layout, bgra, elements);
      ASSERT_GT(count, 0);
      for (int i = 0; i < count; ++i) {
        if (std::string(elements[i].SemanticName) == "COLOR") {
          EXPECT_EQ(elements[i].Format, colour) << layout << " " << i;
          // A colour element may appear only in the layouts numbered below the base vertex shader
          // count; those after them belong to the copy shaders.
          EXPECT_LT(layout, D3D11BaseVertexShaderCount);
          ++colours;
        } else {
          EXPECT_NE(elements[i].Format, DXGI_FORMAT_B8G8R8A8_UNORM) << layout << " " << i;
          EXPECT_NE(elements[i].Format, DXGI_FORMAT_R8G8B8A8_UNORM) << layout << " " << i;
        }
      }
    }
    // The total keeps the test from passing merely because no element was recognised as a colour.
    EXPECT_EQ(colours, 10);
  }
}

// ---- Start-up and shutdown

TEST(D3D11Startup, LogsEachStepAndLeavesNoObjectBehind) {
  // The log starts anew with the process's first line: a line of our own marks the place.
  Log_AddUTF16(L"Start-up test\n");
  const size_t from = ReadLog().size();
  ASSERT_EQ(Start(), 0) << ReadLog();
  Texture target = MakeTexture(kWidth, kHeight, nullptr, true);
  ASSERT_EQ(Begin(target), 0);
  // The target is given back before the stop, since the log must then report a total of 0 objects.
  Release(target);
  Stop();
  const std::string log = ReadLog().substr(from);
  for (const char* line : {"シェーダーコード関係の初期化.... 成功", "各種シェーダー用定数バッファの作成.... 成功",
                           "各種 ID3D11InputLayout の作成.... 成功", "画像の単純転送処理の初期化... 成功",
                           "Direct3D11 のオブジェクト合計数 : 0"}) {
    EXPECT_NE(log.find(line), std::string::npos) << line << "\n" << log;
  }
}

TEST(D3D11Startup, ConstantBufferSizesMustBeMultiplesOfSixteen) {
  ASSERT_EQ(Start(), 0);
  const size_t from = ReadLog().size();
  // 72 is four times 16 plus 8, so the size is refused: the result is null and the reason goes to
  // the log.
  EXPECT_EQ(Graphics_D3D11_ConstantBuffer_Create(72, 0), nullptr);
  EXPECT_NE(ReadLog().find("定数バッファのサイズは１６の倍数である必要があります", from), std::string::npos);
  Stop();
}

// ---- Drawing

class D3D11Draw : public TargetSuite<kWidth, kHeight> {
 protected:
  // Made once for the suite, as no test changes it. spritePixels keeps the same texels in memory,
  // and expected values are worked out from them.
  static Texture sprite;
  static std::vector<uint32_t> spritePixels;

  static void SetUpTestSuite() {
    // A fatal assertion returns only from the function it stands in. The wrapper stops this set-up
    // too if the base one failed, before a texture is asked of a device that may not exist.
    ASSERT_NO_FATAL_FAILURE(TargetSuite::SetUpTestSuite());
    spritePixels = SpritePixels();
    sprite = MakeTexture(kSpriteSize, kSpriteSize, spritePixels.data(), false);
    ASSERT_NE(sprite.view, nullptr);
  }
  static void TearDownTestSuite() {
    // The sprite goes first, before the base class takes down what it set up ahead of it.
    Release(sprite);
    TargetSuite::TearDownTestSuite();
  }
  // Test bodies also call this between cases. It brings back the default draw state and the full
  // draw area, makes the shared target current and overwrites the last case's pixels.
  void SetUp() override {
    ResetCoreDrawState({0, 0, kWidth, kHeight});
    ASSERT_EQ(Begin(target), 0);
    const std::vector<uint32_t> background = Background();
    ID3D11DeviceContext_UpdateSubresource(target.texture, 0, nullptr, background.data(), kWidth * 4, 0);
  }

  // Includes what is still waiting in the batch: tests call it directly after a draw without a
  // flush of their own.
  static std::vector<uint32_t> Picture() { return ReadPixels(target); }
};
Texture D3D11Draw::sprite;
std::vector<uint32_t> D3D11Draw::spritePixels;

// The screen matrix maps pixel corners exactly: a box over (0,0)-(1,1)
// lights pixel (0,0) and nothing else.
TEST_F(D3D11Draw, OnePixelBoxLightsOnePixel) {
  Clear(target, 0xFF000000);
  Graphics_DrawState.brightness = 0xFFFFFF;
  // With no texture, this helper draws a box one pixel wide and high in the brightness colour,
  // here white. Several tests below use it as the smallest visible draw.
  DrawSprite(nullptr, 0.0f, 0.0f, 0);
  const std::vector<uint32_t> pixels = Picture();
  EXPECT_EQ(pixels[0] & 0xFFFFFFu, 0xFFFFFFu);
  for (size_t i = 1; i < pixels.size(); ++i) ASSERT_EQ(pixels[i] & 0xFFFFFFu, 0u) << i;
}

// One blend given to both renderers. The brightness is 0xRRGGBB, withAlpha chooses between the
// sprite's own alpha and an opaque copy, and tolerance is the largest difference allowed in any
// channel.
struct BlendCase {
  const char* what;
  int mode, param;
  uint32_t bright;
  bool withAlpha;
  int tolerance;
};

// Each blend kind the software renderer has, drawn by both: unblended
// exactly, blended within the rounding of the two: the software renderer
// scales by 256 and floors, the device by 255 and rounds (up to 3 where it
// scales twice, as subtracting a scaled colour does).
TEST_F(D3D11Draw, SpritesMatchTheSoftwareRenderer) {
  const BlendCase cases[] = {
      {"opaque copy", 0, 255, 0xFFFFFF, false, 0},
      {"alpha channel in copy mode", 0, 255, 0xFFFFFF, true, 2},
      {"alpha blend at 128", 1, 128, 0xFFFFFF, true, 2},
      {"alpha blend with brightness", 1, 200, 0x80C0FF, true, 3},
      {"add", 2, 160, 0xFFFFFF, true, 2},
      {"subtract", 3, 160, 0xFFFFFF, true, 3},
      {"multiply", 4, 255, 0xFFFFFF, false, 2},
      {"inverted source", 10, 180, 0xFFFFFF, true, 2},
      {"multiply with opacity", 11, 160, 0xFFFFFF, true, 3},
  };
  for (const BlendCase& c : cases) {
    SCOPED_TRACE(c.what);
    // Every case has to blend with the original background, not with the picture the previous case
    // left.
    SetUp();
    Graphics_DrawState.blendMode = c.mode;
    Graphics_DrawState.blendParam = c.param;
    Graphics_DrawState.brightness = c.bright;
    std::vector<uint32_t> pixels = spritePixels;
    if (!c.withAlpha) {
      for (uint32_t& p : pixels) p |= 0xFF000000u;
    }
    Texture image = MakeTexture(kSpriteSize, kSpriteSize, pixels.data(), false);
    // An opaque case leaves out the transparency flags as well as the alpha, so that the draw
    // takes the unblended path.
    const int flags = c.withAlpha ? kSpriteFlags : D3D11DrawFlag::Texture | D3D11DrawFlag::IntegerCoordinates;
    DrawSprite(&image, 5.0f, 3.0f, flags);
    // Read back before the image is released, because until then its vertices may still be in the
    // batch.
    const std::vector<uint32_t> hardware = Picture();
    Release(image);
    const std::vector<uint32_t> software = SoftwarePicture(pixels, 5, 3, c.mode, c.param, c.bright, c.withAlpha);
    std::string where;
    EXPECT_LE(MaxChannelDifference(hardware, software, kWidth, &where), c.tolerance) << where;
  }
}

// The blend modes the software renderer does not draw, each against its
// row, textured and as a plain box: the row's shader kind on the colour
// (clamped as the target's format clamps it), then the row's device blend
// with the destination; textured rows with the test at 0 keep the
// destination where the alpha is 0.
TEST_F(D3D11Draw, DeviceOnlyBlendModesFollowTheirRows) {
  enum Factor { Zero, One, SrcColor, InvSrcColor, SrcAlpha, InvSrcAlpha, DestColor, InvDestColor };
  // One blend mode as arithmetic. kind says how the colour is changed before blending; source and
  // destination are the two factors; subtract takes the source from the destination. Without
  // blends the colour is written as it is, and testAtZero makes alpha 0 leave the destination
  // alone.
  struct Row {
    int mode, kind;
    Factor source, destination;
    bool subtract, blends, testAtZero;
  };
  const Row rows[] = {
      {5, 0, SrcAlpha, One, false, true, true},        {6, 0, One, Zero, false, false, true},
      {8, 0, Zero, One, false, true, false},           {9, 0, InvDestColor, Zero, false, true, false},
      {12, 3, SrcAlpha, InvSrcAlpha, false, true, true}, {13, 3, SrcAlpha, One, false, true, true},
      {14, 0, One, Zero, false, true, false},          {15, 0, One, InvSrcAlpha, false, true, false},
      {16, 0, SrcAlpha, One, true, true, true},        {17, 4, One, InvSrcAlpha, false, true, true},
      {18, 4, One, One, false, true, true},            {19, 4, One, One, true, true, true},
      {20, 5, One, InvSrcAlpha, false, true, true},    {21, 6, One, InvSrcAlpha, false, true, true},
      {22, 6, One, One, false, true, true},            {23, 0, Zero, Zero, false, true, false},
      {24, 0, One, InvSrcAlpha, false, true, false},   {25, 0, One, One, false, true, false},
      {26, 0, DestColor, InvSrcAlpha, false, true, false}, {27, 0, Zero, InvSrcColor, false, true, false},
      {28, 0, SrcAlpha, InvSrcAlpha, false, true, false}, {29, 0, SrcAlpha, One, false, true, false},
      {30, 0, DestColor, InvSrcAlpha, false, true, false}, {31, 0, One, InvSrcColor, false, true, false},
  };
  constexpr int kParam = 200;
  constexpr uint32_t kBright = 0xE0C0FF;
  const std::vector<uint32_t> background = Background();
  for (const bool textured : {true, false}) {
    for (const Row& row : rows) {
      SCOPED_TRACE(std::to_string(row.mode) + (textured ? " textured" : " box"));
      SetUp();
      Graphics_DrawState.blendMode = row.mode;
      Graphics_DrawState.blendParam = kParam;
      Graphics_DrawState.brightness = kBright;
      if (textured) {
        DrawSprite(&sprite, 5.0f, 3.0f, kSpriteFlags);
      } else {
        // The plain box takes the texture away first. The draw is prepared before the vertices are
        // appended, since the preparation sets the state and the vertex kind they are stored with.
        Graphics_D3D11_DrawState_SetTexture(nullptr, nullptr);
        Graphics_D3D11_PrepareDraw(0);
        AppendQuad(5.0f, 3.0f, kSpriteSize, kSpriteSize);
      }
      const std::vector<uint32_t> pixels = Picture();
      int worst = 0;
      std::string where;
      for (int y = 0; y < kSpriteSize; ++y) {
        for (int x = 0; x < kSpriteSize; ++x) {
          // A box has no texel, so the formula below takes opaque white, which leaves the
          // brightness and the blend parameter as the colour and the alpha.
          const uint32_t texel = textured ? spritePixels[y * kSpriteSize + x] : 0xFFFFFFFFu;
          const size_t at = (y + 3) * kWidth + x + 5;
          // The blend parameter scales the texel's alpha: 128 with a parameter of 200 gives 0.502
          // * 0.784 = 0.394.
          const double a = (texel >> 24) / 255.0 * kParam / 255.0;
          double c[3];
          for (int i = 0; i < 3; ++i) {
            const int shift = 16 - 8 * i;
            c[i] = ((texel >> shift) & 0xFF) / 255.0 * ((kBright >> shift) & 0xFF) / 255.0;
            // Kind 3 is four times the colour, 4 multiplies by alpha, 5 inverts and then
            // multiplies by alpha, 6 is four times the product with alpha. For a colour of 0.5 and
            // alpha 0.394 they give 2.0, 0.197, 0.197 and 0.787.
            switch (row.kind) {
              case 3: c[i] *= 4.0; break;
              case 4: c[i] *= a; break;
              case 5: c[i] = (1.0 - c[i]) * a; break;
              case 6: c[i] *= a * 4.0; break;
              default: break;
            }
            // The clamp comes before the blend: a kind 3 colour of 2.0 enters it as 1.0. Clamping
            // just the final sum would count the excess and come out too bright.
            c[i] = std::clamp(c[i], 0.0, 1.0);
          }
          // Mode 6 has the test flag but no blend, so its texels of alpha 0 are written too. Boxes
          // are not rejected, since their alpha is 255.
          const bool rejected = row.blends && row.testAtZero && (texel >> 24) == 0;
          for (int i = 0; i < 3; ++i) {
            const int shift = 16 - 8 * i;
            const double d = ((background[at] >> shift) & 0xFF) / 255.0;
            const auto factor = [&](Factor f) {
              switch (f) {
                case Zero: return 0.0;
                case One: return 1.0;
                case SrcColor: return c[i];
                case InvSrcColor: return 1.0 - c[i];
                case SrcAlpha: return a;
                case InvSrcAlpha: return 1.0 - a;
                case DestColor: return d;
                case InvDestColor: return 1.0 - d;
              }
              return 0.0;
            };
            double out = c[i];
            if (rejected) {
              out = d;
            } else if (row.blends) {
              const double s = c[i] * factor(row.source), t = d * factor(row.destination);
              // In mode 16, with a colour of 0.5, alpha 0.394 and a destination of 0.8, s is 0.197
              // and t is 0.8. The result 0.603 is expected as 154.
              out = row.subtract ? t - s : s + t;
            }
            const int expected = static_cast<int>(std::lround(std::clamp(out, 0.0, 1.0) * 255.0));
            const int difference = std::abs(static_cast<int>((pixels[at] >> shift) & 0xFF) - expected);
            if (difference > worst) {
              worst = difference;
              where = std::to_string(x) + "," + std::to_string(y) + " channel " + std::to_string(i);
            }
          }
        }
      }
      // One check per row on the worst pixel gives a single message naming its place, instead of
      // one for each of 256 pixels.
      EXPECT_LE(worst, 2) << where;
    }
  }
}

// Keeping the destination's alpha takes the blend table's other object:
// the colour blends as before, the target's alpha stays.
TEST_F(D3D11Draw, KeptDestinationAlphaStays) {
  for (const int keep : {0, 1}) {
    SCOPED_TRACE(keep);
    SetUp();
    // Black with alpha 0x40 tells the two blend objects apart: an opaque texel replaces the colour
    // either way, but the alpha becomes 0xFF or stays 0x40.
    Clear(target, 0x40000000u);
    Graphics_DrawState.blendMode = 1;
    Graphics_D3D11_DrawState_SetKeepDestAlpha(keep);
    DrawSprite(&sprite, 5.0f, 3.0f, kSpriteFlags);
    EXPECT_EQ(cache.blend.keepDestAlpha, keep);
    // Texel (6, 0) is opaque.
    const uint32_t pixel = Picture()[3 * kWidth + 11];
    // The pixel is in row 3, column 5 + 6 = 11, where the sprite's seventh texel lands.
    EXPECT_EQ(pixel >> 24, keep ? 0x40u : 0xFFu);
    EXPECT_EQ(pixel & 0xFFFFFFu, spritePixels[6] & 0xFFFFFFu);
  }
  // The last pass leaves the switch on, so it is put back for the tests that follow.
  Graphics_D3D11_DrawState_SetKeepDestAlpha(0);
}

// Under bilinear filtering a transparent-colour texture without a blend is
// drawn alpha-blended, so that its edges stay smooth; a draw at whole
// coordinates keeps the alpha test at 16.
TEST_F(D3D11Draw, BilinearTransparencyBlendsUnlessTheCoordinatesAreWhole) {
  const std::vector<uint32_t> background = Background();
  for (const bool whole : {false, true}) {
    SCOPED_TRACE(whole);
    SetUp();
    Graphics_DrawState.drawMode = 1;
    const int flags = D3D11DrawFlag::Texture | D3D11DrawFlag::Transparent | D3D11DrawFlag::TextureTransparentColor |
                      (whole ? D3D11DrawFlag::IntegerCoordinates : 0);
    DrawSprite(&sprite, 5.0f, 3.0f, flags);
    EXPECT_EQ(cache.blend.mode, whole ? 0 : 1);
    EXPECT_EQ(cache.alphaTestReference, whole ? 16 : 0);
    const std::vector<uint32_t> pixels = Picture();
    // Texels (4, 0) of alpha 128 and (1, 0) of alpha 16.
    for (const int x : {4, 1}) {
      const uint32_t texel = spritePixels[x];
      const int alpha = static_cast<int>(texel >> 24);
      const size_t at = 3 * kWidth + x + 5;
      for (int shift : {0, 8, 16}) {
        const int s = (texel >> shift) & 0xFF, d = (background[at] >> shift) & 0xFF;
        // Texel 4 has red 195 over a background red of 72. Blended at alpha 128 it gives (195 *
        // 128 + 72 * 127 + 127) / 255 = 134; at whole coordinates it stays 195. Texel 1, with
        // alpha 16, fails the test at whole coordinates and leaves the destination exactly.
        const int expected = whole ? (alpha > 16 ? s : d) : (s * alpha + d * (255 - alpha) + 127) / 255;
        EXPECT_NEAR(static_cast<int>((pixels[at] >> shift) & 0xFF), expected, whole ? 0 : 2) << x << " " << shift;
      }
    }
  }
  Graphics_DrawState.drawMode = 0;
}

// Without a blend, a transparent-colour texture is alpha-tested with
// reference 16: pixels at or below it keep the destination exactly, which
// only a discard in the pixel shader gives.
TEST_F(D3D11Draw, AlphaTestDiscardsThePixelsAtOrBelowTheReference) {
  const int flags = D3D11DrawFlag::Texture | D3D11DrawFlag::Transparent | D3D11DrawFlag::TextureTransparentColor |
                    D3D11DrawFlag::IntegerCoordinates;
  DrawSprite(&sprite, 5.0f, 3.0f, flags);
  EXPECT_EQ(cache.alphaTestReference, 16);
  // This test is built into the pixel shader chosen for it; the general test is reserved for
  // functions set by the user.
  EXPECT_EQ(cache.generalAlphaTest, 0);
  const std::vector<uint32_t> pixels = Picture();
  const std::vector<uint32_t> background = Background();
  for (int y = 0; y < kSpriteSize; ++y) {
    for (int x = 0; x < kSpriteSize; ++x) {
      const uint32_t texel = spritePixels[y * kSpriteSize + x];
      const size_t at = (y + 3) * kWidth + x + 5;
      // Alphas 0 and 16 keep the background and 17 is the first to replace it. An accepted texel
      // is written at full strength even when its alpha is low, because nothing is blended.
      const uint32_t expected = (texel >> 24) > 16 ? texel : background[at];
      ASSERT_EQ(pixels[at] & 0xFFFFFFu, expected & 0xFFFFFFu) << x << "," << y;
    }
  }
}

// The user's test by function code goes through the general shaders.
TEST_F(D3D11Draw, UserAlphaTestComparesByItsFunction) {
  // keeps repeats the comparison on the CPU. The lambdas capture nothing and therefore convert to
  // plain function pointers.
  struct Case {
    int function, reference;
    bool (*keeps)(uint32_t alpha, uint32_t reference);
  };
  const Case cases[] = {
      {D3D11_COMPARISON_GREATER_EQUAL, 128, [](uint32_t a, uint32_t r) { return a >= r; }},
      {D3D11_COMPARISON_LESS, 128, [](uint32_t a, uint32_t r) { return a < r; }},
      {D3D11_COMPARISON_EQUAL, 255, [](uint32_t a, uint32_t r) { return a == r; }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.function);
    SetUp();
    Graphics_DrawState.alphaTestMode = c.function;
    Graphics_DrawState.alphaTestRef = c.reference;
    DrawSprite(&sprite, 5.0f, 3.0f, kSpriteFlags);
    EXPECT_EQ(cache.generalAlphaTest, 1);
    const std::vector<uint32_t> pixels = Picture();
    const std::vector<uint32_t> background = Background();
    for (int y = 0; y < kSpriteSize; ++y) {
      for (int x = 0; x < kSpriteSize; ++x) {
        const uint32_t texel = spritePixels[y * kSpriteSize + x];
        const uint32_t alpha = texel >> 24;
        const size_t at = (y + 3) * kWidth + x + 5;
        // Rejected pixels keep the destination; accepted opaque ones are the texel.
        if (!c.keeps(alpha, c.reference)) {
          ASSERT_EQ(pixels[at] & 0xFFFFFFu, background[at] & 0xFFFFFFu) << x << "," << y;
        } else if (alpha == 255) {
          // Accepted texels of middle alpha are left out, as their result also depends on the
          // destination. With LESS and 128 the accepted alphas are 0, 16, 17 and 64, so that case
          // checks the rejected pixels alone.
          ASSERT_EQ(pixels[at] & 0xFFFFFFu, texel & 0xFFFFFFu) << x << "," << y;
        }
      }
    }
  }
}

// 389 quads fill a batch of textured vertices (2334 + 6 reaches 2340).
TEST_F(D3D11Draw, SpritesOfOneTextureShareDrawCalls) {
  struct Case {
    int sprites;
    bool alternate;
    int draws;
  };
  // The same pixels in a second texture object: what splits the batch is the texture's identity,
  // not its contents.
  Texture other = MakeTexture(kSpriteSize, kSpriteSize, spritePixels.data(), false);
  // At six vertices a sprite, 1000 sprites go out as 389 + 389 + 222, three draws. The 390th
  // sprite alone costs a second draw, and alternating textures cost one draw per sprite.
  for (const Case& c : {Case{1000, false, 3}, Case{389, false, 1}, Case{390, false, 2}, Case{10, true, 10}}) {
    SCOPED_TRACE(c.sprites);
    SetUp();
    // Anything left in the batch is sent before the counter is cleared, so that the count covers
    // this loop alone. The flush after the loop sends the last, partly filled batch.
    Graphics_D3D11_FlushVertexBatch(-1, 0);
    Graphics_Present.drawCalls = 0;
    for (int i = 0; i < c.sprites; ++i) {
      DrawSprite(c.alternate && (i & 1) ? &other : &sprite, static_cast<float>(i % 16), 2.0f, kSpriteFlags);
    }
    Graphics_D3D11_FlushVertexBatch(-1, 0);
    EXPECT_EQ(Graphics_Present.drawCalls, c.draws);
  }
  Release(other);
}

// After the first frame, drawing the same frame again makes no state object.
TEST_F(D3D11Draw, SteadyDrawingCreatesNoStateObjects) {
  const auto frame = [&] {
    // Three blend modes, each with and without a texture, make the state change at every draw, so
    // the second frame has to find its objects among those already made.
    for (int mode : {0, 1, 2}) {
      Graphics_DrawState.blendMode = mode;
      DrawSprite(&sprite, 4.0f, 4.0f, kSpriteFlags);
      DrawSprite(nullptr, 1.0f, 1.0f, 0);
    }
    Graphics_D3D11_FlushVertexBatch(-1, 0);
  };
  frame();
  // A copy by value, taken after the first frame may have made its objects; the live counters are
  // compared with it.
  const D3D11ObjectCounters before = Graphics_D3D11_ObjectCounters;
  frame();
  EXPECT_EQ(Graphics_D3D11_ObjectCounters.BlendState, before.BlendState);
  EXPECT_EQ(Graphics_D3D11_ObjectCounters.SamplerState, before.SamplerState);
  EXPECT_EQ(Graphics_D3D11_ObjectCounters.RasterizerState, before.RasterizerState);
  EXPECT_EQ(Graphics_D3D11_ObjectCounters.DepthStencilState, before.DepthStencilState);
}

TEST_F(D3D11Draw, PrivateStateObjectsGoWhenReplaced) {
  // A sampler outside the shared table's anisotropy values.
  const int samplers = Graphics_D3D11_ObjectCounters.SamplerState;
  // The setter only records the wish; the commit makes the sampler. One more object exists
  // afterwards, and samplerPrivate marks it as belonging to slot 0 alone.
  Graphics_D3D11_StateCache_SetMaxAnisotropy(4, 0);
  Graphics_D3D11_StateCache_CommitBeforeDraw();
  EXPECT_EQ(Graphics_D3D11_ObjectCounters.SamplerState, samplers + 1);
  EXPECT_EQ(cache.samplerPrivate[0], 1);
  // 16 is served by a shared sampler, so the commit releases the private one and the count returns
  // to where it began.
  Graphics_D3D11_StateCache_SetMaxAnisotropy(16, 0);
  Graphics_D3D11_StateCache_CommitBeforeDraw();
  EXPECT_EQ(Graphics_D3D11_ObjectCounters.SamplerState, samplers);

  // The custom blend builds its own object even when switched off.
  const int blends = Graphics_D3D11_ObjectCounters.BlendState;
  D3D11BlendParams custom{};
  custom.mode = 32;
  Graphics_D3D11_StateCache_SetBlendMode(custom);
  Graphics_D3D11_StateCache_CommitBeforeDraw();
  EXPECT_EQ(Graphics_D3D11_ObjectCounters.BlendState, blends + 1);
  D3D11BlendParams alpha{};
  alpha.mode = 1;
  Graphics_D3D11_StateCache_SetBlendMode(alpha);
  Graphics_D3D11_StateCache_CommitBeforeDraw();
  // An upper bound, not an exact count: the private object goes, but the shared object for alpha
  // blending may be made here for the first time.
  EXPECT_LE(Graphics_D3D11_ObjectCounters.BlendState, blends + 1);
  EXPECT_EQ(cache.blendPrivate, 0);
}

TEST_F(D3D11Draw, SettersSkipWhatIsAlreadySent) {
  Graphics_D3D11_StateCache_SetCullMode(1);
  Graphics_D3D11_StateCache_CommitBeforeDraw();
  Graphics_D3D11_StateCache_SetCullMode(1);
  EXPECT_EQ(cache.rasterizerDirty, 0);
  // While force is set, a setter treats even an unchanged value as new and marks the state dirty.
  // It is cleared at once, because it would affect the setters below as well.
  cache.force = 1;
  Graphics_D3D11_StateCache_SetCullMode(1);
  cache.force = 0;
  EXPECT_EQ(cache.rasterizerDirty, 1);
  Graphics_D3D11_StateCache_CommitBeforeDraw();

  Graphics_D3D11_StateCache_SetSampleFilter(D3D11_FILTER_MIN_MAG_MIP_LINEAR, -1);
  EXPECT_EQ(cache.drawMode, -1);
  Graphics_D3D11_StateCache_CommitBeforeDraw();
  // The filter is already committed at this point. Choosing draw mode 1 brings the remembered mode
  // up to date and leaves no sampler waiting to be rebuilt.
  Graphics_D3D11_StateCache_SetDrawMode(1);
  EXPECT_EQ(cache.drawMode, 1);
  EXPECT_EQ(cache.anySamplerDirty, 0);
  Graphics_D3D11_StateCache_SetSampleFilter(D3D11_FILTER_MIN_MAG_POINT_MIP_LINEAR, -1);
  EXPECT_EQ(cache.drawMode, 1);

  for (int light : {0, 2, 5}) Graphics_D3D11_StateCache_SetLightEnable(light, 1);
  EXPECT_EQ(cache.highestEnabledLight, 5);
  // Switching off the highest light has to search downwards: from 5, past 4 and 3, to light 2.
  // With no light on the field reads 0, just as it does when light 0 alone is on.
  Graphics_D3D11_StateCache_SetLightEnable(5, 0);
  EXPECT_EQ(cache.highestEnabledLight, 2);
  Graphics_D3D11_StateCache_SetLightEnable(2, 0);
  Graphics_D3D11_StateCache_SetLightEnable(0, 0);
  EXPECT_EQ(cache.highestEnabledLight, 0);
}

// The back end answers the core's shader-model query from its device, and
// its fog switch follows the core's when told to.
TEST_F(D3D11Draw, ShaderModelAndTheCoresFogSwitch) {
  EXPECT_EQ(Graphics_D3D11_Backend.GetShaderModelVersion(), 500);
  // The core's field is written directly and reaches the cache through the call below; both
  // directions are tried, so a value left from earlier cannot pass for the new one.
  Graphics_DrawState.fogEnable = 1;
  EXPECT_EQ(Graphics_D3D11_Backend.ApplyFogEnable(), 0);
  EXPECT_EQ(cache.fogEnable, 1);
  Graphics_DrawState.fogEnable = 0;
  EXPECT_EQ(Graphics_D3D11_Backend.ApplyFogEnable(), 0);
  EXPECT_EQ(cache.fogEnable, 0);
}

// Which setters draw the batch before a real change: the descriptor,
// constant and viewport setters do (the fog range even unchanged); the
// bindings, shaders and matrices do not. A library shader marks no state
// change, a user shader does.
TEST_F(D3D11Draw, OnlyStateChangesDrawTheBatchFirst) {
  ID3D11Buffer* common = Graphics_D3D11_Constants.common->buffer;
  ID3D11ShaderResourceView* view = sprite.view;
  Matrix4F identity{};
  for (int i = 0; i < 4; ++i) identity.m[i][i] = 1.0f;
  const D3D11BlendParams add = {2, 0, 0, 0, 0, 0, 0, 0, 0};
  // set makes one change through the cache, and flushes says whether the batch must be empty
  // afterwards.
  struct Case {
    const char* what;
    bool flushes;
    std::function<void()> set;
  };
  const Case cases[] = {
      {"cull", true, [] { Graphics_D3D11_StateCache_SetCullMode(2); }},
      {"fill", true, [] { Graphics_D3D11_StateCache_SetFillMode(D3D11_FILL_WIREFRAME); }},
      {"depth", true, [] { Graphics_D3D11_StateCache_SetDepthEnable(1); }},
      {"blend", true, [&] { Graphics_D3D11_StateCache_SetBlendMode(add); }},
      {"filter", true, [] { Graphics_D3D11_StateCache_SetSampleFilter(D3D11_FILTER_MIN_MAG_MIP_LINEAR, 3); }},
      {"address", true, [] { Graphics_D3D11_StateCache_SetTextureAddressU(D3D11_TEXTURE_ADDRESS_WRAP, 2); }},
      {"alpha reference", true, [] { Graphics_D3D11_StateCache_SetAlphaTestRef(77); }},
      {"fog colour", true, [] { Graphics_D3D11_StateCache_SetFogColor(0x123456); }},
      {"fog range unchanged", true,
       [] { Graphics_D3D11_StateCache_SetFogStartEnd(cache.fogStart, cache.fogEnd); }},
      {"light", true, [] { Graphics_D3D11_StateCache_SetLightEnable(3, 1); }},
      {"viewport", true, [] { Graphics_D3D11_StateCache_SetViewportRect(0, 0, 16, 16); }},
      {"topology", false, [] { Graphics_D3D11_StateCache_SetPrimitiveTopology(D3D11_PRIMITIVE_TOPOLOGY_LINELIST); }},
      {"input layout", false, [] { Graphics_D3D11_StateCache_SetInputLayout(Graphics_D3D11_InputLayouts[3]); }},
      {"vertex shader", false, [] { Graphics_D3D11_StateCache_SetVertexShader(Graphics_D3D11_Shaders.baseVertex[3], 1); }},
      {"pixel shader", false, [] { Graphics_D3D11_StateCache_SetPixelShader(Graphics_D3D11_Shaders.copyPixel, 1); }},
      {"shader resources", false, [&] { Graphics_D3D11_StateCache_SetPSShaderResources(5, 1, &view); }},
      {"constant buffers", false, [&] { Graphics_D3D11_StateCache_SetVSConstantBuffers(5, 1, &common); }},
      {"screen matrix", false, [&] { Graphics_D3D11_StateCache_SetScreenMatrix(identity); }},
      {"world matrix", false, [&] { Graphics_D3D11_StateCache_SetWorldMatrix(identity); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    SetUp();
    // The waiting box shows what the setter did: six vertices are batched before the change, and a
    // count of 0 after it means they were drawn first. SetUp puts the state back to its start, so
    // that each setter makes a real change.
    DrawSprite(nullptr, 1.0f, 1.0f, 0);
    ASSERT_EQ(Graphics_D3D11_Batch.count, 6);
    c.set();
    EXPECT_EQ(Graphics_D3D11_Batch.count == 0, c.flushes);
  }
  // One case left the common buffer bound in slot 5; binding null there undoes it.
  ID3D11Buffer* none = nullptr;
  Graphics_D3D11_StateCache_SetVSConstantBuffers(5, 1, &none);
  SetUp();

  cache.stateChanged = 0;
  // Both calls pass the same shader, so the second argument alone decides: 1 marks the library's
  // own shader, 0 a user's.
  Graphics_D3D11_StateCache_SetPixelShader(Graphics_D3D11_Shaders.copyPixel, 1);
  EXPECT_EQ(cache.stateChanged, 0);
  Graphics_D3D11_StateCache_SetPixelShader(Graphics_D3D11_Shaders.copyPixel, 0);
  EXPECT_EQ(cache.stateChanged, 1);
  SetUp();
}

// Sampler descriptors the device refuses, one outside the shared table and
// one inside it: each failure is logged with its place, leaves that slot
// unbound, and drawing goes on.
TEST_F(D3D11Draw, RefusedStateObjectsAreLoggedByPlace) {
  const size_t from = ReadLog().size();
  // Direct3D 11 address modes run from 1 to 5, so both 9 and 0 are invalid. They go to different
  // slots, so that each way of making a sampler fails once.
  Graphics_D3D11_StateCache_SetTextureAddressU(static_cast<D3D11_TEXTURE_ADDRESS_MODE>(9), 0);
  Graphics_D3D11_StateCache_SetTextureAddressU(static_cast<D3D11_TEXTURE_ADDRESS_MODE>(0), 1);
  Graphics_D3D11_StateCache_CommitBeforeDraw();
  EXPECT_EQ(cache.samplerObjects[0], nullptr);
  EXPECT_EQ(cache.samplerObjects[1], nullptr);
  const std::string log = ReadLog().substr(from);
  for (const char* line :
       {"ID3D11SamplerState の作成に失敗しました　箇所１", "ID3D11SamplerState の作成に失敗しました　箇所２"}) {
    EXPECT_NE(log.find(line), std::string::npos) << line << "\n" << log;
  }
  Clear(target, 0xFF000000u);
  DrawSprite(nullptr, 2.0f, 2.0f, 0);
  EXPECT_EQ(Picture()[2 * kWidth + 2] & 0xFFFFFFu, 0xFFFFFFu);
  // Slot -1 addresses all slots. A valid mode has to bring back real sampler objects, which shows
  // that a refused descriptor does not block a slot for good.
  Graphics_D3D11_StateCache_SetTextureAddress(D3D11_TEXTURE_ADDRESS_CLAMP, -1);
  Graphics_D3D11_StateCache_CommitBeforeDraw();
  EXPECT_NE(cache.samplerObjects[0], nullptr);
  EXPECT_NE(cache.samplerObjects[1], nullptr);

  // More views than slots past the first: only the slots that exist are set.
  ID3D11ShaderResourceView* views[16];
  std::fill(std::begin(views), std::end(views), sprite.view);
  // A stage has 128 view slots, 0 to 127. Sixteen views from slot 120 would end at 135, so the
  // first eight are taken, slot 127 gets the eighth, and the call still succeeds.
  EXPECT_EQ(Graphics_D3D11_StateCache_SetPSShaderResources(120, 16, views), 0);
  EXPECT_EQ(cache.psViews[127], sprite.view);
  std::fill(std::begin(views), std::end(views), nullptr);
  EXPECT_EQ(Graphics_D3D11_StateCache_SetPSShaderResources(120, 8, views), 0);
  EXPECT_EQ(cache.psViews[127], nullptr);
}

TEST_F(D3D11Draw, ConstantImagesHoldTheFixedFunctionValues) {
  // Reads the memory image of the buffer. The setters write into it at once, which is why no
  // commit stands between a setter and its check here.
  const auto floatAt = [](D3D11ConstantBuffer* buffer, int offset) {
    float value;
    std::memcpy(&value, buffer->image + offset, 4);
    return value;
  };
  D3D11ConstantBuffer* common = Graphics_D3D11_Constants.common;
  Graphics_D3D11_StateCache_SetFogStartEnd(0.0f, 100.0f);
  // The first two values match end / (end - start) = 1 and -1 / (end - start) = -0.01 for a fog
  // from 0 to 100. Added up as 1 - 0.01 * distance, they give 0.75 at a distance of 25.
  EXPECT_FLOAT_EQ(floatAt(common, 736), 1.0f);
  EXPECT_FLOAT_EQ(floatAt(common, 740), -0.01f);
  EXPECT_FLOAT_EQ(floatAt(common, 744), 1.0f);
  EXPECT_FLOAT_EQ(floatAt(common, 748), 2.7182817f);
  // Equal start and end give a step, not a division by zero.
  Graphics_D3D11_StateCache_SetFogStartEnd(50.0f, 50.0f);
  EXPECT_TRUE(std::isfinite(floatAt(common, 736)));
  EXPECT_TRUE(std::isfinite(floatAt(common, 740)));

  D3D11LightRecord spot{};
  spot.type = 2;
  // Equal inner and outer angles leave no width for the falloff, whose scale would divide by zero;
  // the image must hold the finite 100000 instead.
  spot.theta = spot.phi = 0.5f;
  Graphics_D3D11_StateCache_SetLightState(1, spot);
  EXPECT_FLOAT_EQ(floatAt(common, 112 + 76), 100000.0f);

  D3D11MaterialRecord material = cache.material;
  // A power of 0 is stored as a tiny positive number instead of 0.
  material.power = 0.0f;
  Graphics_D3D11_StateCache_SetMaterial(material);
  EXPECT_FLOAT_EQ(floatAt(common, 720), 1e-11f);
}

TEST_F(D3D11Draw, VertexColourWordFollowsTheDeviceByteOrder) {
  Graphics_DrawState.brightness = 0xFF8000;
  Graphics_DrawState.blendMode = 1;
  Graphics_DrawState.blendParam = 200;
  // The capability describes the real device and is shared by all tests, so it is saved here and
  // put back at the end.
  const int32_t saved = Graphics_D3D11_Caps.bgraVertexColor;
  Graphics_D3D11_Caps.bgraVertexColor = 1;
  // The blend parameter 200 becomes the alpha byte 0xC8. In BGRA order the brightness follows as
  // it is, FF8000; in RGBA order red and blue change places, giving 0080FF.
  EXPECT_EQ(Graphics_D3D11_GetVertexColorWord(), 0xC8FF8000u);
  Graphics_D3D11_Caps.bgraVertexColor = 0;
  EXPECT_EQ(Graphics_D3D11_GetVertexColorWord(), 0xC80080FFu);
  Graphics_D3D11_Caps.bgraVertexColor = saved;
}

TEST_F(D3D11Draw, GridStripRefusesGridsWithoutBandsOrTooWide) {
  std::vector<TexturedVertex> vertices(500 * 2);
  EXPECT_EQ(Graphics_D3D11_DrawIndexedGridStrip(vertices.data(), 1, 4), -1);
  EXPECT_EQ(Graphics_D3D11_DrawIndexedGridStrip(vertices.data(), 500, 2), -1);
  // More vertices than 16-bit indices reach.
  EXPECT_EQ(Graphics_D3D11_DrawIndexedGridStrip(vertices.data(), 400, 164), -1);
  // A 3 × 3 grid over the sprite draws it in two bands of one strip.
  Graphics_D3D11_DrawState_SetTexture(sprite.texture, sprite.view);
  Graphics_D3D11_PrepareDraw(D3D11DrawFlag::Texture | D3D11DrawFlag::IntegerCoordinates);
  Graphics_D3D11_FlushVertexBatch(-1, 0);
  std::vector<TexturedVertex> grid;
  for (int row = 0; row < 3; ++row) {
    for (int column = 0; column < 3; ++column) {
      // Vertices stand 8 pixels apart, at x = 5, 13 and 21, with texture coordinates 0, 0.5 and 1.
      // The 16 texels therefore fall on 16 pixels one to one, and the comparison can be exact.
      grid.push_back({5.0f + column * 8.0f, 3.0f + row * 8.0f, 0, 1, 0xFFFFFFFFu, column / 2.0f, row / 2.0f});
    }
  }
  Graphics_Present.drawCalls = 0;
  EXPECT_EQ(Graphics_D3D11_DrawIndexedGridStrip(grid.data(), 3, 3), 0);
  // A single draw call shows that the two bands were joined into one strip and not drawn one by
  // one.
  EXPECT_EQ(Graphics_Present.drawCalls, 1);
  const std::vector<uint32_t> pixels = Picture();
  for (int y = 0; y < kSpriteSize; ++y) {
    for (int x = 0; x < kSpriteSize; ++x) {
      ASSERT_EQ(pixels[(y + 3) * kWidth + x + 5] & 0xFFFFFFu, spritePixels[y * kSpriteSize + x] & 0xFFFFFFu);
    }
  }
}

// Choosing the shader and blend again (as the draw preparation does while a
// user pixel shader is bound, with nothing flushed before it) first draws
// what was batched for that shader: here one that inverts the colour.
TEST_F(D3D11Draw, PendingVerticesSurviveAShaderChoice) {
  // Mid-grey differs from both expected results, black and white, so a quad that was not drawn at
  // all is noticed too.
  Clear(target, 0xFF404040u);
  Graphics_D3D11_DrawState_SetTexture(nullptr, nullptr);
  Graphics_D3D11_PrepareDraw(0);
  // Bound as a user shader, on top of the one the preparation chose. The white quad appended next
  // must come out inverted, as black.
  ASSERT_EQ(Graphics_D3D11_StateCache_SetPixelShader(Graphics_D3D11_Shaders.noTexture[2 * 2], 0), 0);
  AppendQuad(4.0f, 2.0f, 1.0f, 1.0f);
  ASSERT_EQ(Graphics_D3D11_Batch.count, 6);
  // This puts the library's shader back. Without a flush inside it, the first quad would be drawn
  // later together with the second one and turn white as well.
  ASSERT_EQ(Graphics_D3D11_DrawSetting_ApplyShaderAndBlend(), 0);
  AppendQuad(6.0f, 2.0f, 1.0f, 1.0f);
  const std::vector<uint32_t> pixels = Picture();
  EXPECT_EQ(pixels[2 * kWidth + 4] & 0xFFFFFFu, 0u);
  EXPECT_EQ(pixels[2 * kWidth + 6] & 0xFFFFFFu, 0xFFFFFFu);
}

// While the library is asked to end, a flush drops what is batched and
// the next batch starts empty.
TEST_F(D3D11Draw, AnEndingLibraryDropsTheBatch) {
  Clear(target, 0xFF000000u);
  DrawSprite(nullptr, 2.0f, 2.0f, 0);
  Graphics_Present.drawCalls = 0;
  // The request is set just around the flush under test. It has to be cleared before the next
  // draw, whose own flush would otherwise drop that box too.
  System_SetEndRequest();
  EXPECT_EQ(Graphics_D3D11_FlushVertexBatch(-1, 0), 0);
  System_ClearEndRequest();
  EXPECT_EQ(Graphics_Present.drawCalls, 0);
  EXPECT_EQ(Graphics_D3D11_Batch.count, 0);
  DrawSprite(nullptr, 4.0f, 2.0f, 0);
  const std::vector<uint32_t> pixels = Picture();
  // The first box must not turn up late: its pixel stays black although a later batch has been
  // drawn.
  EXPECT_EQ(pixels[2 * kWidth + 2] & 0xFFFFFFu, 0u);
  EXPECT_EQ(pixels[2 * kWidth + 4] & 0xFFFFFFu, 0xFFFFFFu);
}

// A caller's array that the common buffer cannot take is not drawn. Wine
// makes a buffer near 2 GB but maps it to null: that counts as a failed
// growth, logged with the rounded size, the buffer dropped, the draw -1;
// the next draw makes a buffer of its own size again.
TEST_F(D3D11Draw, ACommonBufferThatCannotGrowDrawsNothing) {
  // One textured vertex takes 28 bytes: four floats, a colour and two texture coordinates. The
  // count is 76658395, whose data just fits below 0x7FF00000 bytes.
  const int count = 0x7FF00000 / 28;
  // Room for 16384 bytes more, rounded up to a multiple of 16: 2146435060 bytes become 2146451456,
  // which still fits a signed 32-bit integer.
  const int rounded = (count * 28 + 16384 + 15) / 16 * 16;
  {
    D3D11_BUFFER_DESC desc{};
    desc.ByteWidth = static_cast<UINT>(rounded);
    desc.Usage = D3D11_USAGE_DYNAMIC;
    desc.BindFlags = D3D11_BIND_VERTEX_BUFFER;
    desc.CPUAccessFlags = D3D11_CPU_ACCESS_WRITE;
    ID3D11Buffer* probe = nullptr;
    D3D11_MAPPED_SUBRESOURCE mapped{};
    // The probe makes the same kind of buffer directly, to learn whether this device can really
    // map one of that size.
    const bool created = ID3D11Device_CreateBuffer(&desc, nullptr, &probe) == S_OK;
    const bool mappable = created && ID3D11DeviceContext_Map(probe, 0, D3D11_MAP_WRITE_DISCARD, 0, &mapped) == S_OK;
    if (mappable) ID3D11DeviceContext_Unmap(probe, 0);
    if (probe) ID3D11Buffer_Release(probe);
    // Success alone is not enough, since the mapping may succeed with a null pointer. If the
    // memory is really there the test must stop here, because the draw below would go on to copy
    // its vertices.
    if (mappable && mapped.pData) GTEST_SKIP() << "this device maps a buffer of " << rounded << " bytes";
  }
  const size_t from = ReadLog().size();
  // Three vertices stand behind a count of millions: the draw has to fail before it copies
  // anything from the array.
  const TexturedVertex few[3] = {};
  Graphics_Present.drawCalls = 0;
  EXPECT_EQ(Graphics_D3D11_DrawUserPrimitive(1, D3D11_PRIMITIVE_TOPOLOGY_TRIANGLELIST, few, count, 1), -1);
  EXPECT_EQ(Graphics_Present.drawCalls, 0);
  EXPECT_EQ(Graphics_D3D11_Batch.commonVertices, nullptr);
  const std::string line = "汎用描画用の頂点バッファの作成に失敗しました( サイズ " + std::to_string(rounded) + " byte )";
  EXPECT_NE(ReadLog().find(line, from), std::string::npos) << ReadLog().substr(from);

  Clear(target, 0xFF000000u);
  Graphics_D3D11_DrawState_SetTexture(nullptr, nullptr);
  Graphics_D3D11_PrepareDraw(0);
  const uint32_t white = Graphics_D3D11_GetVertexColorWord();
  const struct {
    float x, y, z, rhw;
    uint32_t color;
  } plain[4] = {{3, 3, 0, 1, white}, {4, 3, 0, 1, white}, {3, 4, 0, 1, white}, {4, 4, 0, 1, white}};
  // Vertex kind 0 has no texture coordinates. The four-vertex strip covers the pixel (3, 3), and
  // the counter reaches 1 because the failed draw added nothing to it.
  EXPECT_EQ(Graphics_D3D11_DrawUserPrimitive(0, D3D11_PRIMITIVE_TOPOLOGY_TRIANGLESTRIP, plain, 4, 1), 0);
  EXPECT_EQ(Graphics_Present.drawCalls, 1);
  EXPECT_NE(Graphics_D3D11_Batch.commonVertices, nullptr);
  EXPECT_EQ(Picture()[3 * kWidth + 3] & 0xFFFFFFu, 0xFFFFFFu);
}

// A lit-vertex draw binds the normal 3D shaders and draws; where the
// chosen vertex or pixel shader cannot be made, the draw fails with its
// line and draws nothing.
TEST_F(D3D11Draw, AThreeDimensionalDrawDrawsOrFailsCleanly) {
  size_t from = ReadLog().size();
  // Twelve floats a vertex, all zero, so the triangle has no area. The test looks at return
  // values, draw calls and the log, not at pixels.
  const float vertices[3 * 12] = {};
  Graphics_Present.drawCalls = 0;
  EXPECT_EQ(Graphics_D3D11_DrawUserPrimitive(5, D3D11_PRIMITIVE_TOPOLOGY_TRIANGLELIST, vertices, 3, 1), 0);
  EXPECT_EQ(Graphics_Present.drawCalls, 1);
  EXPECT_EQ(ReadLog().find("Graphics_D3D11_Shader_Normal3DDraw_Setup", from), std::string::npos);
  D3D11ShaderObjects& shaders = Graphics_D3D11_Shaders;
  D3D11DeviceStateCache& cache = Graphics_D3D11_StateCache;
  const struct {
    bool vertex;
    const char* line;
  } stages[] = {{true, "Graphics_D3D11_Shader_Normal3DDraw_Setup で頂点シェーダーの作成に失敗しました"},
                {false, "Graphics_D3D11_Shader_Normal3DDraw_Setup でピクセルシェーダーの作成に失敗しました"}};
  for (const auto& stage : stages) {
    SCOPED_TRACE(stage.line);
    void* bound = stage.vertex ? static_cast<void*>(cache.vertexShader) : static_cast<void*>(cache.pixelShader);
    // The draw above bound its shaders in the cache. Finding the bound pointer in the normal 3D
    // list gives the index that its code record shares.
    const auto at = std::find(std::begin(shaders.normal3D), std::end(shaders.normal3D), bound);
    ASSERT_NE(at, std::end(shaders.normal3D));
    // The entry's object released and its code gone.
    const size_t index = static_cast<size_t>(at - std::begin(shaders.normal3D));
    const D3D11ShaderCode saved = Graphics_D3D11_ShaderCode.normal3D[index];
    // Emptying the code record keeps the shader from being made again. The cache then lets go of
    // the object before it is released, so that it holds no dead pointer, and the cleared list
    // entry forces the next draw to try a new creation.
    Graphics_D3D11_ShaderCode.normal3D[index] = {};
    if (stage.vertex) {
      Graphics_D3D11_StateCache_ClearVertexShader(0);
      ID3D11VertexShader_Release(static_cast<ID3D11VertexShader*>(*at));
    } else {
      Graphics_D3D11_StateCache_SetPixelShader(nullptr, 1);
      ID3D11PixelShader_Release(static_cast<ID3D11PixelShader*>(*at));
    }
    *at = nullptr;
    from = ReadLog().size();
    Graphics_Present.drawCalls = 0;
    EXPECT_EQ(Graphics_D3D11_DrawUserPrimitive(5, D3D11_PRIMITIVE_TOPOLOGY_TRIANGLELIST, vertices, 3, 1), -1);
    EXPECT_EQ(Graphics_Present.drawCalls, 0);
    EXPECT_NE(ReadLog().find(stage.line, from), std::string::npos);
    // With its code back, the shader is made anew by the next draw. That also leaves the shared
    // list whole for the second stage and for later tests.
    Graphics_D3D11_ShaderCode.normal3D[index] = saved;
    EXPECT_EQ(Graphics_D3D11_DrawUserPrimitive(5, D3D11_PRIMITIVE_TOPOLOGY_TRIANGLELIST, vertices, 3, 1), 0);
  }
}

// The blend graphs at their ends: a wipe at border 255 shows nothing, a
// hard wipe at border 0 everything; a cross-fade at ratio 0 is the image,
// at 255 over a clear blend graph nothing; an alpha mask shows where the
// blend graph is opaque only.
TEST_F(D3D11Draw, BlendGraphsShowNothingOrEverythingAtTheirEnds) {
  std::vector<uint32_t> ramp(kSpriteSize * kSpriteSize), clear(kSpriteSize * kSpriteSize);
  for (size_t i = 0; i < ramp.size(); ++i) {
    // The 256 texels take each grey from 0 to 255 once, so a wipe meets every border value. The
    // clear graph has the same greys with alpha 0.
    ramp[i] = 0xFF000000u | static_cast<uint32_t>(i % 256) * 0x010101u;
    clear[i] = ramp[i] & 0xFFFFFFu;
  }
  Texture opaqueGraph = MakeTexture(kSpriteSize, kSpriteSize, ramp.data(), false);
  Texture clearGraph = MakeTexture(kSpriteSize, kSpriteSize, clear.data(), false);
  struct Case {
    // kind chooses how the blend graph is used: 0 cross-fade, 1 wipe, 2 mask. p0 is the ratio or
    // the border and p1 the wipe's softness, from 1 for hard to 128 for soft; shows says which end
    // is expected.
    const char* what;
    int kind, mode, p0, p1;
    bool clearGraph, shows;
  };
  const std::vector<uint32_t> background = Background();
  for (const Case& c : {Case{"wipe at 255", 1, 0, 255, 1, false, false}, Case{"hard wipe at 0", 1, 0, 0, 1, false, true},
                        Case{"soft wipe at 255", 1, 0, 255, 128, false, false},
                        Case{"cross-fade at 0", 0, 1, 0, 0, true, true},
                        Case{"cross-fade at 255", 0, 1, 255, 0, true, false},
                        Case{"mask over clear", 2, 1, 0, 0, true, false},
                        Case{"mask over opaque", 2, 1, 0, 0, false, true}}) {
    SCOPED_TRACE(c.what);
    SetUp();
    Graphics_DrawState.blendMode = c.mode;
    const Texture& graph = c.clearGraph ? clearGraph : opaqueGraph;
    const int parameters[2] = {c.p0, c.p1};
    Graphics_D3D11_DrawState_SetBlendTexture(graph.texture, graph.view, kSpriteSize, kSpriteSize);
    Graphics_D3D11_DrawState_SetBlendGraphParam(c.kind, parameters);
    Graphics_D3D11_DrawState_SetTexture(sprite.texture, sprite.view);
    Graphics_D3D11_PrepareDraw(D3D11DrawFlag::Texture | D3D11DrawFlag::IntegerCoordinates);
    // Returns the place in the batch where the caller writes four vertices. Their size depends on
    // the batch's kind, so the kind is checked before anything is copied there.
    uint8_t* at = Graphics_D3D11_Batch_Append(4, D3D11_PRIMITIVE_TOPOLOGY_TRIANGLESTRIP, 0);
    ASSERT_NE(at, nullptr);
    ASSERT_EQ(Graphics_D3D11_Batch.kind, 2);
    // The layout has to match vertex kind 2 byte for byte: position, two colours and two pairs of
    // texture coordinates, 40 bytes in all.
    struct BlendVertex {
      float x, y, z, rhw;
      uint32_t color, specular;
      float u, v, u2, v2;
    };
    const uint32_t colour = Graphics_D3D11_GetVertexColorWord();
    // The corners span 16 by 16 pixels from (5, 3), and both coordinate pairs run from 0 to 1, so
    // each pixel takes one texel of the sprite and one of the graph.
    const BlendVertex quad[4] = {{5, 3, 0, 1, colour, 0, 0, 0, 0, 0},
                                 {21, 3, 0, 1, colour, 0, 1, 0, 1, 0},
                                 {5, 19, 0, 1, colour, 0, 0, 1, 0, 1},
                                 {21, 19, 0, 1, colour, 0, 1, 1, 1, 1}};
    std::memcpy(at, quad, sizeof quad);
    const std::vector<uint32_t> pixels = Picture();
    int shown = 0, exact = 0;
    for (int y = 0; y < kSpriteSize; ++y) {
      for (int x = 0; x < kSpriteSize; ++x) {
        const size_t p = (y + 3) * kWidth + x + 5;
        shown += (pixels[p] & 0xFFFFFFu) != (background[p] & 0xFFFFFFu);
        exact += (pixels[p] & 0xFFFFFFu) == (spritePixels[y * kSpriteSize + x] & 0xFFFFFFu);
      }
    }
    if (c.shows) {
      // More than 192 of the 256 pixels are enough here, since a texel may happen to equal the
      // background. The exact count below still requires every pixel to be the sprite's.
      EXPECT_GT(shown, kSpriteSize * kSpriteSize * 3 / 4);
      EXPECT_EQ(exact, kSpriteSize * kSpriteSize);
    } else {
      EXPECT_EQ(shown, 0);
    }
    // The blend graph is unbound in each pass, before both graphs are released after the loop.
    Graphics_D3D11_DrawState_SetBlendTexture(nullptr, nullptr, 0, 0);
  }
  Release(clearGraph);
  Release(opaqueGraph);
}

// ---- Shapes

struct ShapeCase {
  const char* what;
  int mode, param;
  int tolerance;
};

// Filled boxes as the software renderer fills them, unblended exactly.
TEST_F(D3D11Draw, FilledBoxesMatchTheSoftwareRenderer) {
  BaseImage_SetScreenColorSource(1, 32);
  for (const ShapeCase& c : {ShapeCase{"copy", 0, 255, 0}, ShapeCase{"alpha", 1, 128, 2}, ShapeCase{"add", 2, 200, 2}}) {
    SCOPED_TRACE(c.what);
    SetUp();
    Graphics_DrawState.blendMode = c.mode;
    Graphics_DrawState.blendParam = c.param;
    // Set after SetUp, which resets it to the whole target. The box from (24, 30) to (0, 4)
    // becomes columns 0 to 23 and rows 4 to 29 once sorted; clipped to this area, columns 2 to 23
    // and rows 4 to 19 remain.
    Graphics_DrawState.drawArea = {2, 1, 28, 20};
    // Corners in any order; the draw area clips.
    ASSERT_EQ(Graphics_D3D11_DrawFilledBoxShape(24, 30, 0, 4, 0x40C080u), 0);
    const std::vector<uint32_t> hardware = Picture();
    MemImgInitTables();
    MEMIMG destination{};
    MemImgCreate(&destination, kWidth, kHeight, 0, MemImgFormatXRGB8888, 0, 0);
    const std::vector<uint32_t> background = Background();
    for (int row = 0; row < kHeight; ++row) {
      std::memcpy(MemImgPixelAddress(&destination, 0, row), &background[row * kWidth], kWidth * 4);
    }
    const GraphicsRect area = {2, 1, 28, 20};
    MemImgSetDrawArea(&area);
    MemImgSetBlendMode(c.mode, c.param);
    MemImgSetDrawBright(0xFFFFFF);
    // The software renderer gets the corners in the same reversed order, so both sides have to
    // sort them alike.
    const GraphicsRect box = {24, 30, 0, 4};
    MemImgFillRect(&destination, &box, 0x40C080u);
    std::vector<uint32_t> software(kWidth * kHeight);
    for (int row = 0; row < kHeight; ++row) {
      std::memcpy(&software[row * kWidth], MemImgPixelAddress(&destination, 0, row), kWidth * 4);
    }
    MemImgRelease(&destination);
    std::string where;
    EXPECT_LE(MaxChannelDifference(hardware, software, kWidth, &where), c.tolerance) << where;
  }
  Graphics_DrawState.drawArea = {0, 0, kWidth, kHeight};
}

// A line lights its first pixel and not its last, in either direction.
TEST_F(D3D11Draw, LinesLightFromTheirStartToBeforeTheirEnd) {
  BaseImage_SetScreenColorSource(1, 32);
  struct Case {
    int x1, y1, x2, y2;
    int firstLit, lastLit;  // along the line's axis
  };
  // From 0 to 10 the lit columns are 0 to 9; drawn back from 10 to 0 they are 10 down to 1. The
  // vertical pair does the same along the rows.
  for (const Case& c : {Case{0, 5, 10, 5, 0, 9}, Case{10, 5, 0, 5, 1, 10}, Case{4, 2, 4, 12, 2, 11},
                        Case{4, 12, 4, 2, 3, 12}}) {
    SCOPED_TRACE(c.x1 * 1000 + c.x2);
    SetUp();
    Clear(target, 0xFF000000u);
    ASSERT_EQ(Graphics_D3D11_DrawLineShape(c.x1, c.y1, c.x2, c.y2, 0xFFFFFFu), 0);
    const std::vector<uint32_t> pixels = Picture();
    const bool horizontal = c.y1 == c.y2;
    for (int i = 0; i < (horizontal ? kWidth : kHeight); ++i) {
      const uint32_t p = horizontal ? pixels[c.y1 * kWidth + i] : pixels[i * kWidth + c.x1];
      // The whole row or column is compared, so pixels lit beyond either end count as errors as
      // well.
      EXPECT_EQ((p & 0xFFFFFFu) != 0, i >= c.firstLit && i <= c.lastLit) << i;
    }
  }
}

// The outline's four bars do not overlap: at half alpha every outline pixel
// is blended once, the inside and the outside not at all.
TEST_F(D3D11Draw, HalfAlphaBoxOutlineBlendsEachPixelOnce) {
  BaseImage_SetScreenColorSource(1, 32);
  Graphics_DrawState.blendMode = 1;
  Graphics_DrawState.blendParam = 128;
  ASSERT_EQ(Graphics_D3D11_DrawLineBoxShape(4, 3, 20, 15, 0xFFFFFFu), 0);
  const std::vector<uint32_t> pixels = Picture();
  const std::vector<uint32_t> background = Background();
  for (int y = 0; y < kHeight; ++y) {
    for (int x = 0; x < kWidth; ++x) {
      const bool inside = x >= 4 && x < 20 && y >= 3 && y < 15;
      // Right and bottom are exclusive: a box from (4, 3) to (20, 15) has its last column at 19
      // and its last row at 14.
      const bool outline = inside && (x == 4 || x == 19 || y == 3 || y == 14);
      const uint32_t b = background[y * kWidth + x], p = pixels[y * kWidth + x];
      for (int shift : {0, 8, 16}) {
        const int before = (b >> shift) & 0xFF, after = (p >> shift) & 0xFF;
        // A channel of 100 becomes 100 + (155 * 128 + 127) / 255 = 178 after one blend. Where two
        // bars overlapped, a second blend would make it 217, far outside the tolerance of 1.
        const int once = before + ((255 - before) * 128 + 127) / 255;
        if (outline) {
          ASSERT_NEAR(after, once, 1) << x << "," << y;
        } else {
          ASSERT_EQ(after, before) << x << "," << y;
        }
      }
    }
  }
}

TEST_F(D3D11Draw, ClearFillsTheDrawScreenWithTheBackgroundColour) {
  int32_t* colour = Graphics_DrawState.backgroundColor;
  colour[0] = 10;
  colour[1] = 20;
  colour[2] = 30;
  colour[3] = 255;
  // Right and bottom are exclusive here too, so columns 2 to 5 and rows 2 to 4 are cleared. The
  // colour 10, 20, 30 reads back as 0x0A141E.
  const GraphicsRect part = {2, 2, 6, 5};
  ASSERT_EQ(Graphics_D3D11_ClearDrawScreen(&part), 0);
  std::vector<uint32_t> pixels = Picture();
  const std::vector<uint32_t> background = Background();
  for (int y = 0; y < kHeight; ++y) {
    for (int x = 0; x < kWidth; ++x) {
      const bool cleared = x >= 2 && x < 6 && y >= 2 && y < 5;
      ASSERT_EQ(pixels[y * kWidth + x] & 0xFFFFFFu, cleared ? 0x0A141Eu : background[y * kWidth + x] & 0xFFFFFFu);
    }
  }
  // A null rectangle clears the whole screen, including what the partial clear left alone.
  ASSERT_EQ(Graphics_D3D11_ClearDrawScreen(nullptr), 0);
  pixels = Picture();
  EXPECT_TRUE(std::all_of(pixels.begin(), pixels.end(), [](uint32_t p) { return (p & 0xFFFFFFu) == 0x0A141Eu; }));
  colour[0] = colour[1] = colour[2] = colour[3] = 0;
}

// ---- The core's draw area, colour offset and pixel reads

// The draw area becomes the viewport and the screen matrix maps pixels over
// it: a box over everything lights only the area, a one-pixel box at its
// corner exactly that pixel.
TEST_F(D3D11Draw, DrawAreaClipsAndMapsPixelsExactly) {
  BaseImage_SetScreenColorSource(1, 32);
  Clear(target, 0xFF000000u);
  ASSERT_EQ(Graphics_Camera_SetDrawAreaViewport(4, 2, 20, 14), 0);
  // The core's side and the back end's get the same rectangle; a matrix made for one area under
  // the viewport of another would move or scale the pixels.
  ASSERT_EQ(Graphics_D3D11_SetDrawArea(4, 2, 20, 14), 0);
  ASSERT_EQ(Graphics_D3D11_DrawFilledBoxShape(0, 0, kWidth, kHeight, 0x808080u), 0);
  // Drawn second, over the grey box. If the mapping were off by a pixel or by a scale, the white
  // would spread or miss the corner (4, 2).
  ASSERT_EQ(Graphics_D3D11_DrawFilledBoxShape(4, 2, 5, 3, 0xFFFFFFu), 0);
  const std::vector<uint32_t> pixels = Picture();
  for (int y = 0; y < kHeight; ++y) {
    for (int x = 0; x < kWidth; ++x) {
      const bool inside = x >= 4 && x < 20 && y >= 2 && y < 14;
      const uint32_t expected = x == 4 && y == 2 ? 0xFFFFFFu : inside ? 0x808080u : 0u;
      ASSERT_EQ(pixels[y * kWidth + x] & 0xFFFFFFu, expected) << x << "," << y;
    }
  }
  // An area from 4 to 4 has no width and is refused.
  EXPECT_EQ(Graphics_D3D11_SetDrawArea(4, 2, 4, 14), -1);
  EXPECT_EQ(static_cast<uint32_t>(Graphics_D3D11_GetScreenPixel(4, 2)), 0xFFFFFFFFu);
  EXPECT_EQ(static_cast<uint32_t>(Graphics_D3D11_GetScreenPixel(10, 10)), 0xFF808080u);
  // Column kWidth is one past the last pixel. The -1 it returns has the same bits as the opaque
  // white read above.
  EXPECT_EQ(Graphics_D3D11_GetScreenPixel(kWidth, 0), -1);
  Graphics_Camera_SetDrawAreaViewport(0, 0, kWidth, kHeight);
}

TEST_F(D3D11Draw, ColourOffsetIsAddedToWhatIsDrawn) {
  BaseImage_SetScreenColorSource(1, 32);
  ASSERT_EQ(Graphics_D3D11_SetDrawAddColor(10, 20, 30), 0);
  ASSERT_EQ(Graphics_D3D11_DrawFilledBoxShape(2, 2, 6, 6, 0x404040u), 0);
  // 0x40 is 64 in each channel; adding 10, 20 and 30 gives 74, 84 and 94, which are 4A, 54 and 5E.
  // The second half shows that an offset of zero leaves the colour unchanged.
  EXPECT_EQ(static_cast<uint32_t>(Graphics_D3D11_GetScreenPixel(3, 3)), 0xFF4A545Eu);
  ASSERT_EQ(Graphics_D3D11_SetDrawAddColor(0, 0, 0), 0);
  ASSERT_EQ(Graphics_D3D11_DrawFilledBoxShape(2, 2, 6, 6, 0x404040u), 0);
  EXPECT_EQ(static_cast<uint32_t>(Graphics_D3D11_GetScreenPixel(3, 3)), 0xFF404040u);
}

// ---- Load threads

uint32_t g_calledOn = 0;
// Records the thread it runs on, while the changed value shows that an answer finds its way back
// to the calling thread.
int RecordThread(int value) {
  g_calledOn = GetCurrentThreadId();
  return value + 1;
}

// Lives on the test's stack and is filled in by the load thread. Just done is atomic; the plain
// fields are read after it has been seen as 1.
struct LoadWork {
  std::atomic<int> done{0};
  uint32_t thread = 0;
  int probe = 0, flush = 0;
  HRESULT created = E_FAIL;
  ID3D11Buffer* buffer = nullptr;
};

void RunLoadWork(ASyncLoadItem* item) {
  int offset = 0;
  // The address travels through the parameter block as a 32-bit integer, so the test needs
  // addresses that fit in 32 bits.
  auto* work = reinterpret_cast<LoadWork*>(static_cast<intptr_t>(ASyncLoad_GetInt(item->parameters, &offset)));
  work->thread = GetCurrentThreadId();
  work->probe = MainThreadCall<&RecordThread>::AsyncSafe(41, 1);
  D3D11_BUFFER_DESC desc{};
  desc.ByteWidth = 256;
  desc.Usage = D3D11_USAGE_DEFAULT;
  desc.BindFlags = D3D11_BIND_CONSTANT_BUFFER;
  work->created = ID3D11Device_CreateBuffer_AsyncSafe(&desc, nullptr, &work->buffer, 1);
  work->flush = Graphics_D3D11_FlushVertexBatch(-1, 1);
  // Set last, after every result is stored, since the test reads the other fields once it sees
  // this.
  work->done = 1;
}

// The device is single-threaded: a load thread's calls run on the main
// thread while it serves requests, and no other thread's are taken.
TEST_F(D3D11Draw, LoadThreadCallsRunOnTheMainThread) {
  ASSERT_EQ(ASyncLoad_Initialize(GetCurrentThreadId()), 0);
  ASSERT_EQ(ASyncLoad_StartThreads(2), 0);
  Clear(target, 0xFF000000u);
  DrawSprite(nullptr, 3.0f, 3.0f, 0);
  Graphics_Present.drawCalls = 0;
  LoadWork work;
  int size = 0;
  // With a null destination nothing is written and size just grows, which gives the length to
  // allocate. The same call with the real block then stores the value.
  ASyncLoad_PutInt(nullptr, &size, 0);
  ASyncLoadItem* item = ASyncLoad_AllocItem(size);
  int offset = 0;
  ASyncLoad_PutInt(item->parameters, &offset, static_cast<int32_t>(reinterpret_cast<intptr_t>(&work)));
  item->function = RunLoadWork;
  ASSERT_EQ(ASyncLoad_AddItem(item), 0);
  // The load thread waits inside its calls until the main thread serves them, so this loop must
  // keep processing requests; merely waiting for the thread would block both. The limit on turns
  // ends the test if an answer never comes.
  for (int i = 0; i < 10000 && !work.done; ++i) {
    ASyncLoad_ProcessMainThreadRequests();
    Sleep(1);
  }
  ASSERT_EQ(work.done.load(), 1);
  EXPECT_NE(work.thread, GetCurrentThreadId());
  EXPECT_EQ(work.probe, 42);
  EXPECT_EQ(g_calledOn, GetCurrentThreadId());
  EXPECT_EQ(work.created, S_OK);
  ASSERT_NE(work.buffer, nullptr);
  ID3D11Buffer_Release(work.buffer);
  // The flush drew the box batched before.
  EXPECT_EQ(work.flush, 0);
  EXPECT_EQ(Graphics_Present.drawCalls, 1);
  EXPECT_EQ(Picture()[3 * kWidth + 3] & 0xFFFFFFu, 0xFFFFFFu);
  // The threads are closed before the load system they belong to is ended.
  EXPECT_EQ(ASyncLoad_CloseThreads(), 0);
  EXPECT_EQ(ASyncLoad_Terminate(), 0);

  int fromOther = 0;
  // A thread that the load system did not start is refused with -1, even though it asks through
  // the same argument.
  std::thread([&] { fromOther = Graphics_D3D11_FlushVertexBatch(-1, 1); }).join();
  EXPECT_EQ(fromOther, -1);
}

// A pack entry that is not a shader fails its group with its number.
TEST_F(D3D11Draw, ABrokenShaderFailsWithItsNumber) {
  D3D11ShaderCode records[D3D11TexturedPixelShaderCount];
  // Entries 21 to 244 of the base pack, 224 textured pixel shaders. They are copied, so replacing
  // one leaves the shared table untouched.
  std::copy(Graphics_D3D11_ShaderCode.base + 21, Graphics_D3D11_ShaderCode.base + 245, records);
  std::vector<uint8_t> garbage(records[9].size, 0x5A);
  records[9].code = garbage.data();
  ID3D11PixelShader* objects[D3D11TexturedPixelShaderCount] = {};
  // The result is the negated position counted from 1: entry 9 fails as -10.
  EXPECT_EQ(Graphics_D3D11_Shader_CreatePixelShaders(records, objects, D3D11TexturedPixelShaderCount), -10);
  // Shaders made before the broken one stay in the array and belong to the caller, who releases
  // them and skips the null entries.
  for (ID3D11PixelShader* shader : objects) {
    if (shader) ID3D11PixelShader_Release(shader);
  }
}

// ---- Stretch blits

TEST_F(D3D11Draw, StretchBlitScalesByPointOrBilinearSampling) {
  const uint32_t twoPixels[2] = {0xFF000000u, 0xFFFFFFFFu};
  Texture source = MakeTexture(2, 1, twoPixels, false);
  Texture wide = MakeTexture(4, 1, nullptr, true);
  for (int bilinear : {0, 1}) {
    SCOPED_TRACE(bilinear);
    ASSERT_EQ(Graphics_D3D11_ShaderStretchBlt({source.texture, source.view, nullptr}, wide.texture, wide.target,
                                              nullptr, bilinear, 0, nullptr, nullptr, nullptr, nullptr, nullptr, 0),
              0);
    const std::vector<uint32_t> pixels = ReadPixels(wide);
    const int blue[4] = {static_cast<int>(pixels[0] & 0xFF), static_cast<int>(pixels[1] & 0xFF),
                         static_cast<int>(pixels[2] & 0xFF), static_cast<int>(pixels[3] & 0xFF)};
    if (!bilinear) {
      // Pixel centres lie at 0.125, 0.375, 0.625 and 0.875 of the width. By point sampling the
      // first two take the black texel and the last two the white one.
      EXPECT_EQ(blue[0], 0);
      EXPECT_EQ(blue[1], 0);
      EXPECT_EQ(blue[2], 255);
      EXPECT_EQ(blue[3], 255);
    } else {
      // The texel centres are at 0.25 and 0.75, so the two middle pixels lie between them and must
      // come out as mixtures.
      EXPECT_GT(blue[1], 0);
      EXPECT_LT(blue[1], 255);
      EXPECT_GT(blue[2], 0);
      EXPECT_LT(blue[2], 255);
    }
  }
  Release(wide);
  Release(source);
}

TEST_F(D3D11Draw, StretchBlitCoversTheWholeTargetAndLeavesTheCacheBound) {
  std::vector<uint32_t> checker(640 * 480);
  for (int y = 0; y < 480; ++y) {
    for (int x = 0; x < 640; ++x) checker[y * 640 + x] = 0xFF000000u | (x * 255 / 639) << 16 | (y * 255 / 479);
  }
  Texture source = MakeTexture(640, 480, checker.data(), false);
  Texture large = MakeTexture(1280, 960, nullptr, true);
  // The source has no green in it, so any pixel that the blit misses stands out.
  Clear(large, 0xFF00FF00u);
  ASSERT_EQ(Graphics_D3D11_ShaderStretchBlt({source.texture, source.view, nullptr}, large.texture, large.target,
                                            nullptr, 0, 0, nullptr, nullptr, nullptr, nullptr, nullptr, 0),
            0);
  const std::vector<uint32_t> pixels = ReadPixels(large);
  const struct {
    int x, y;
  } points[] = {{0, 0}, {1279, 0}, {0, 959}, {1279, 959}, {640, 0}, {0, 480}};
  for (const auto& p : points) {
    // At twice the size, pixel (1279, 959) comes from texel (639, 479) and (640, 0) from (320, 0).
    // The corners and edge points catch a missing row or column as well as a shift.
    EXPECT_EQ(pixels[p.y * 1280 + p.x], checker[(p.y / 2) * 640 + p.x / 2]) << p.x << "," << p.y;
  }
  Release(large);
  Release(source);

  // The next normal draw lands in the cached target again.
  Clear(target, 0xFF000000);
  // Neither Begin nor SetUp is called in between, so the box reaches the shared target only if the
  // blit left the cached target and state in force.
  DrawSprite(nullptr, 2.0f, 2.0f, 0);
  const std::vector<uint32_t> after = Picture();
  EXPECT_EQ(after[2 * kWidth + 2] & 0xFFFFFFu, 0xFFFFFFu);
  EXPECT_EQ(after[0] & 0xFFFFFFu, 0u);
}

// A mirrored destination is drawn, not culled away.
TEST_F(D3D11Draw, StretchBlitDrawsMirroredRectangles) {
  const uint32_t twoPixels[2] = {0xFF000000u, 0xFFFFFFFFu};
  Texture source = MakeTexture(2, 1, twoPixels, false);
  Texture wide = MakeTexture(4, 1, nullptr, true);
  // Red is neither of the two source colours, so a rectangle that was culled would be seen.
  Clear(wide, 0xFFFF0000u);
  // Left is greater than right, which swaps the picture's sides and reverses the winding of its
  // triangles. The white right-hand texel must land in pixel 0 and the black one in pixel 3.
  const RECT mirrored = {4, 0, 0, 1};
  ASSERT_EQ(Graphics_D3D11_ShaderStretchBlt({source.texture, source.view, nullptr}, wide.texture, wide.target,
                                            &mirrored, 0, 0, nullptr, nullptr, nullptr, nullptr, nullptr, 0),
            0);
  const std::vector<uint32_t> pixels = ReadPixels(wide);
  EXPECT_EQ(pixels[0] & 0xFFFFFFu, 0xFFFFFFu);
  EXPECT_EQ(pixels[3] & 0xFFFFFFu, 0u);
  Release(wide);
  Release(source);
}

}  // namespace
