/*
 * Checks how graphs are created, from splitting a size into textures to the finished handle. The
 * plain tests set the global texture caps themselves, call the planning and layout functions and
 * put the caps back. The fixture tests initialise the library and then build a parameter block,
 * turn it into a format description, or create software graphs and read their entries. Creation
 * settings are global too: a new parameter block copies them, so a setter has to run before the
 * block is initialised.
 */
#include "Graphics/GraphicsCreate.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Graphics/Graphics.h"
#include "Graphics/GraphicsDrawState.h"
#include "Graphics/GraphicsHandle.h"
#include "Core/Memory.h"

namespace {

GraphHandleEntry* Entry(int handle) { return Graphics_Image_GetGraphEntry(handle, 1); }

// The fields are, in order, the largest texture side, whether sides must be powers of two, whether
// that rule is relaxed for some sizes, and whether textures must be square.
const GraphicsTextureCaps Free2048{2048, 0, 0, 0};
const GraphicsTextureCaps Pow2{2048, 1, 0, 0};
const GraphicsTextureCaps Pow2Conditional{2048, 1, 1, 0};
const GraphicsTextureCaps Square{2048, 1, 0, 1};

// Runs each test on a freshly initialised library with a 16-bit screen, which is why default
// graphs below have 16-bit pixels.
class Creation : public ::testing::Test {
 protected:
  void SetUp() override {
    SetMainScreenMode(640, 480, 16, 60);
    // Default settings go in before initialisation, so switches set by an earlier test cannot
    // reach this one.
    Graphics_Image_CreateSettings = GraphCreateSettings{};
    ASSERT_EQ(Graphics_Initialize(), 0);
  }
  void TearDown() override {
    Graphics_Shutdown();
    // Caps and settings are globals that outlive the shutdown, and tests without this fixture read
    // the caps as well.
    Graphics_Image_TextureCaps = GraphicsTextureCaps{};
    Graphics_Image_CreateSettings = GraphCreateSettings{};
  }
};

// Returns the texture sizes along one dimension. The planner also accepts a null array and then
// just counts; both calls must agree, so a caller can ask for the number first.
std::vector<int> Plan(int size, int maxSize, int blockCompressed) {
  int sizes[GraphSourceTextureMax];
  const int count = Graphics_Image_PlanTextureSizes(size, sizes, maxSize, blockCompressed);
  EXPECT_EQ(Graphics_Image_PlanTextureSizes(size, nullptr, maxSize, blockCompressed), count) << size;
  return std::vector<int>(sizes, sizes + count);
}

}  // namespace

TEST(TexturePlan, SizesAlongOneDimension) {
  // Sizes above the limit start with full textures, and the rest is either rounded up or split.
  // 3000 leaves 952, covered by one texture of 1024; 2100 leaves 52, split exactly into 32 + 16 +
  // 4. With powers of two required, 640 becomes 1024, but the conditional caps let it stay 640.
  const struct {
    GraphicsTextureCaps caps;
    // A maxSize of 0 means the limit from the caps. Given 512, a size of 600 leaves 88, which
    // splits into 64 + 16 + 8. Block compression rounds to multiples of 4, so 2046 becomes 2048.
    int size, maxSize, blockCompressed;
    std::vector<int> sizes;
  } cases[] = {
      {Free2048, 3000, 0, 0, {2048, 1024}},
      {Free2048, 2500, 0, 0, {2048, 512}},
      {Free2048, 2100, 0, 0, {2048, 32, 16, 4}},
      {Free2048, 4096, 0, 0, {2048, 2048}},
      {Free2048, 2049, 0, 0, {2048, 1}},
      {Free2048, 640, 0, 0, {640}},
      {Free2048, 1, 0, 0, {1}},
      {Free2048, 2048, 0, 0, {2048}},
      {Free2048, 4097, 0, 0, {2048, 2048, 1}},
      {Pow2, 640, 0, 0, {1024}},
      {Pow2, 480, 0, 0, {512}},
      {Pow2, 3, 0, 0, {4}},
      {Pow2, 1, 0, 0, {1}},
      {Pow2, 1025, 0, 0, {2048}},
      {Pow2, 3000, 0, 0, {2048, 1024}},
      {Pow2Conditional, 640, 0, 0, {640}},
      {Pow2, 600, 512, 0, {512, 64, 16, 8}},
      {Free2048, 600, 512, 0, {512, 64, 16, 8}},
      // Block-compressed kinds: multiples of 4, at least 4.
      {Free2048, 5, 0, 1, {8}},
      {Free2048, 1, 0, 1, {4}},
      {Free2048, 2046, 0, 1, {2048}},
      {Pow2, 2, 0, 1, {4}},
      {Pow2, 6, 0, 1, {8}},
      // The two last textures of 4 merge into one of 8.
      {Pow2, 2053, 0, 1, {2048, 8}},
      {Free2048, 0, 0, 0, {}},
      {Free2048, -5, 0, 0, {}},
  };
  for (const auto& c : cases) {
    // The planner reads the global caps, so they must be in place before the call.
    Graphics_Image_TextureCaps = c.caps;
    EXPECT_EQ(Plan(c.size, c.maxSize, c.blockCompressed), c.sizes)
        << c.size << " max " << c.maxSize << " pow2 " << c.caps.powerOfTwoRequired << " block " << c.blockCompressed;
  }
  Graphics_Image_TextureCaps = GraphicsTextureCaps{};
}

TEST(TextureLayout, GridsSquaresAndUsedSizes) {
  // Holds the compared part of a layout entry: position in the image, the part of the texture the
  // image covers, and the full texture size. An image of 640 by 480 under Pow2 uses that much of a
  // 1024 by 512 texture.
  struct Texture {
    int x, y, usedWidth, usedHeight, textureWidth, textureHeight;
    bool operator==(const Texture& o) const {
      return x == o.x && y == o.y && usedWidth == o.usedWidth && usedHeight == o.usedHeight &&
             textureWidth == o.textureWidth && textureHeight == o.textureHeight;
    }
  };
  // Textures run left to right and then top to bottom, and the order counts in the comparison. The
  // 3000 by 512 square-only case is planned as 2048 and 1024 wide. Each first gives a 512 square,
  // at x 0 and 2048; then come the rests at 512, 1024, 1536 and 2560, the last using 3000 - 2560 =
  // 440 columns. In the 100 by 300 case nothing is made for y 384, which lies below the image.
  const struct {
    GraphicsTextureCaps caps;
    int width, height, blockCompressed;
    std::vector<Texture> textures;
  } cases[] = {
      {Pow2, 640, 480, 0, {{0, 0, 640, 480, 1024, 512}}},
      {Free2048, 3000, 100, 0, {{0, 0, 2048, 100, 2048, 100}, {2048, 0, 952, 100, 1024, 100}}},
      {Free2048, 100, 3000, 0, {{0, 0, 100, 2048, 100, 2048}, {0, 2048, 100, 952, 100, 1024}}},
      {Free2048,
       2500,
       2500,
       0,
       {{0, 0, 2048, 2048, 2048, 2048},
        {2048, 0, 452, 2048, 512, 2048},
        {0, 2048, 2048, 452, 2048, 512},
        {2048, 2048, 452, 452, 512, 512}}},
      {Free2048, 5, 7, 1, {{0, 0, 5, 7, 8, 8}}},
      {Free2048, 1, 1, 0, {{0, 0, 1, 1, 1, 1}}},
      // Square-only: each oblong texture keeps its short side; the rest of
      // it follows after all the others.
      {Square, 1024, 512, 0, {{0, 0, 512, 512, 512, 512}, {512, 0, 512, 512, 512, 512}}},
      {Square, 640, 480, 0, {{0, 0, 512, 480, 512, 512}, {512, 0, 128, 480, 512, 512}}},
      {Square,
       3000,
       512,
       0,
       {{0, 0, 512, 512, 512, 512},
        {2048, 0, 512, 512, 512, 512},
        {512, 0, 512, 512, 512, 512},
        {1024, 0, 512, 512, 512, 512},
        {1536, 0, 512, 512, 512, 512},
        {2560, 0, 440, 512, 512, 512}}},
      {Square, 100, 300, 0, {{0, 0, 100, 128, 128, 128}, {0, 128, 100, 128, 128, 128}, {0, 256, 100, 44, 128, 128}}},
  };
  for (const auto& c : cases) {
    Graphics_Image_TextureCaps = c.caps;
    GraphSourceTexture layout[GraphSourceTextureMax];
    const int count = Graphics_Image_LayoutTextures(c.width, c.height, 0, c.blockCompressed, layout);
    std::vector<Texture> textures;
    // A refused layout returns -1, so the loop does not run and the comparison fails on an empty
    // list.
    for (int i = 0; i < count; ++i) {
      const GraphSourceTexture& t = layout[i];
      textures.push_back({t.x, t.y, t.usedWidth, t.usedHeight, t.textureWidth, t.textureHeight});
    }
    EXPECT_TRUE(textures == c.textures) << c.width << "x" << c.height << " square " << c.caps.squareRequired << ": "
                                        << count << " textures";
  }
  Graphics_Image_TextureCaps = GraphicsTextureCaps{};
}

TEST(TextureLayout, ImagesNeedingTooManyTexturesAreRefused) {
  // With textures of 16, 256 by 256 needs 16 * 16 = 256 textures, the most that is accepted. One
  // more column makes 17 * 16 = 272 and is refused. 4096 by 1 would need 256 in a single row and
  // is refused too, although that total is allowed as 16 rows of 16.
  const struct {
    int width, height, maxSize;
    int result;
  } cases[] = {
      {16 * 16, 16 * 16, 16, 256},
      {16 * 16 + 1, 16 * 16, 16, -1},
      {16 * 16 + 1, 16, 16, 17},
      {16 * 17, 16 * 15, 16, 255},
      {16 * 256, 1, 16, -1},
      {0x7FFFFFFF, 1, 0, -1},
      {0, 10, 0, -1},
      {10, -1, 0, -1},
  };
  // The last three cases pass a maxSize of 0 and so fall back on this limit of 2048.
  Graphics_Image_TextureCaps = Free2048;
  for (const auto& c : cases) {
    GraphSourceTexture layout[GraphSourceTextureMax];
    EXPECT_EQ(Graphics_Image_LayoutTextures(c.width, c.height, c.maxSize, 0, layout), c.result)
        << c.width << "x" << c.height;
  }
  Graphics_Image_TextureCaps = GraphicsTextureCaps{};
}

TEST_F(Creation, FormatDescriptionsAndColourFormatIndicesWithTextures) {
  // One row is a screen depth, a change to the default parameter block, the arguments of the
  // description call, and the format index and bit depth that must come out.
  struct Case {
    const char* name;
    void (*edit)(GraphCreateParam*);
    int alpha, palette, paletteBits, compressedKind, screenBits;
    int index, bitDepth;
  };
  // By default the screen depth picks the format: index 10 at 16 bits, 11 at 32. Turning the alpha
  // test off gives 6 and 7, while asking for alpha gives the 32-bit index 9 even on a 16-bit
  // screen. A depth in the block beats the screen, as the work and white graph rows show.
  const Case cases[] = {
      {"default, 16-bit screen", [](GraphCreateParam*) {}, 0, 0, 0, 0, 16, 10, 16},
      {"default, 32-bit screen", [](GraphCreateParam*) {}, 0, 0, 0, 0, 32, 11, 32},
      {"no alpha test", [](GraphCreateParam* p) { p->alphaTest = 0; }, 0, 0, 0, 0, 16, 6, 16},
      {"no alpha test 32", [](GraphCreateParam* p) { p->alphaTest = 0; }, 0, 0, 0, 0, 32, 7, 32},
      {"alpha on a 16-bit screen", [](GraphCreateParam*) {}, 1, 0, 0, 0, 16, 9, 32},
      {"white graph", [](GraphCreateParam* p) { Graphics_Image_SetCreateGraphFormat(p, 16, 1, 0); }, 1, 0, 0, 0, 32, 8,
       16},
      {"noise graph",
       [](GraphCreateParam* p) {
         // This call rewrites the block, so the float and channel fields have to be set after it.
         Graphics_Image_SetCreateGraphFormat(p, 32, 1, 0);
         p->alpha = 0;
         p->isFloat = 1;
         p->channelCount = 4;
         p->channelBits = 32;
       },
       0, 0, 0, 0, 16, 26, 32},
      {"4 x half", [](GraphCreateParam* p) { p->isFloat = 1, p->channelCount = 4, p->channelBits = 16; }, 0, 0, 0, 0,
       16, 25, 16},
      {"4 x 16", [](GraphCreateParam* p) { p->channelCount = 4, p->channelBits = 16; }, 0, 0, 0, 0, 16, 24, 16},
      {"1 x 8", [](GraphCreateParam* p) { p->channelCount = 1, p->channelBits = 8; }, 0, 0, 0, 0, 16, 27, 16},
      {"1 x 16", [](GraphCreateParam* p) { p->channelCount = 1, p->channelBits = 16; }, 0, 0, 0, 0, 16, 28, 16},
      {"1 x half", [](GraphCreateParam* p) { p->isFloat = 1, p->channelCount = 1, p->channelBits = 16; }, 0, 0, 0, 0,
       16, 29, 16},
      {"2 x float", [](GraphCreateParam* p) { p->isFloat = 1, p->channelCount = 2, p->channelBits = 32; }, 0, 0, 0, 0,
       16, 34, 16},
      {"2 x 8", [](GraphCreateParam* p) { p->channelCount = 2, p->channelBits = 8; }, 0, 0, 0, 0, 16, 31, 16},
      {"palette 4", [](GraphCreateParam*) {}, 0, 1, 4, 0, 16, 4, 4},
      {"palette 8 with alpha", [](GraphCreateParam*) {}, 1, 1, 8, 0, 16, 3, 8},
      {"palette 8 plain", [](GraphCreateParam* p) { p->alphaTest = 0; }, 0, 1, 8, 0, 16, 1, 8},
      {"DXT1", [](GraphCreateParam*) {}, 0, 0, 0, 1, 16, 12, 16},
      {"BC7", [](GraphCreateParam*) {}, 1, 0, 0, 6, 16, 17, 32},
      {"blend image", [](GraphCreateParam* p) { p->blendImage = 1; }, 0, 0, 0, 0, 16, 9, 32},
      {"work 32 alpha", [](GraphCreateParam* p) { Graphics_Image_InitWorkGraphParams(p, 32, 1); }, 0, 0, 0, 0, 16, 37,
       32},
      {"work 16", [](GraphCreateParam* p) { Graphics_Image_InitWorkGraphParams(p, 16, 0); }, 0, 0, 0, 0, 32, 35, 16},
      {"work 32", [](GraphCreateParam* p) { Graphics_Image_InitWorkGraphParams(p, 32, 0); }, 0, 0, 0, 0, 16, 36, 32},
      {"draw target 2 x 16",
       [](GraphCreateParam* p) {
         // Draw targets take channel count and float flag from fields of their own but share
         // channelBits with ordinary textures.
         p->drawTarget = 1;
         p->drawTargetChannelCount = 2;
         p->channelBits = 16;
       },
       0, 0, 0, 0, 16, 46, 16},
      {"draw target 4 x float",
       [](GraphCreateParam* p) {
         p->drawTarget = 1;
         p->drawTargetFloat = 1;
         p->drawTargetChannelCount = 4;
         p->channelBits = 32;
       },
       0, 0, 0, 0, 16, 40, 16},
  };
  for (const Case& c : cases) {
    // The mode is set for each row because a block without a depth of its own takes the screen's.
    SetMainScreenMode(640, 480, c.screenBits, 60);
    GraphCreateParam param;
    Graphics_Image_InitCreateGraphParams(&param);
    c.edit(&param);
    GraphFormatDesc desc;
    // The leading 1 asks for a description with textures, where 0 asks for a software image. The
    // closing -1 leaves the number of mip levels to the block.
    ASSERT_EQ(Graphics_Image_MakeFormatDescForMode(1, &desc, &param, 64, 64, c.alpha, c.palette, c.paletteBits,
                                                   c.compressedKind, -1),
              0);
    EXPECT_EQ(desc.usesTextures, 1);
    EXPECT_EQ(desc.softwareImage, 0);
    EXPECT_EQ(desc.bitDepth, c.bitDepth) << c.name;
    EXPECT_EQ(Graphics_Image_GetColorFormatIndex(&desc), c.index) << c.name;
  }
}

TEST_F(Creation, MipLevelsOfTheDescription) {
  // A level count of -1 asks for the full chain down to 1 by 1, ruled by the longer side: 256 by
  // 64 has 9 levels, and 5 by 3 has 3 (5, 2, 1). A count of 0 gives one level, the argument beats
  // the block (2 over 4), and a draw target asking for the full chain gets one.
  const struct {
    int width, height, paramLevels, argument, drawTarget, expected;
  } cases[] = {
      {256, 64, -1, -1, 0, 9}, {1, 1, -1, -1, 0, 1},  {5, 3, -1, -1, 0, 3},    {256, 64, 0, -1, 0, 1},
      {256, 64, 4, -1, 0, 4},  {256, 64, 4, 2, 0, 2}, {256, 64, -1, -1, 1, 1},
  };
  for (const auto& c : cases) {
    GraphCreateParam param;
    Graphics_Image_InitCreateGraphParams(&param);
    param.mipLevels = c.paramLevels;
    param.drawTarget = c.drawTarget;
    GraphFormatDesc desc;
    Graphics_Image_MakeFormatDescForMode(1, &desc, &param, c.width, c.height, 0, 0, 0, 0, c.argument);
    EXPECT_EQ(desc.mipLevels, c.expected) << c.width << "x" << c.height << " " << c.paramLevels;
    // Software images have no mip levels.
    Graphics_Image_MakeFormatDescForMode(0, &desc, &param, c.width, c.height, 0, 0, 0, 0, c.argument);
    EXPECT_EQ(desc.mipLevels, 0);
  }
  // Each level halves both sides, rounding down but not below 1: 1024 by 2 at level 1 is 512 by 1.
  // Levels far past the end, such as 100, still give 1 by 1.
  const struct {
    int width, height, level, w, h;
  } sizes[] = {{5, 3, 2, 1, 1}, {256, 64, 3, 32, 8},  {7, 1, 10, 1, 1},
               {9, 9, 0, 9, 9}, {1024, 2, 1, 512, 1}, {100, 100, 100, 1, 1}};
  for (const auto& s : sizes) {
    int w = 0, h = 0;
    EXPECT_EQ(Graphics_Image_GetMipLevelSize(s.width, s.height, s.level, &w, &h), 0);
    // Packs both sides into one number so that a single check covers them: 32 by 8 becomes 320008.
    // Heights below 10000 keep the packing unambiguous.
    EXPECT_EQ(w * 10000 + h, s.w * 10000 + s.h) << s.width << "x" << s.height << " level " << s.level;
  }
  // Null outputs are accepted and the call still reports success.
  EXPECT_EQ(Graphics_Image_GetMipLevelSize(5, 3, 1, nullptr, nullptr), 0);
}

TEST_F(Creation, SoftwareDescriptions) {
  GraphCreateParam param;
  Graphics_Image_InitCreateGraphParams(&param);
  // These three fields, and the compressed kind 3 passed below, concern textures; the software
  // description must drop them all.
  param.mipLevels = -1;
  param.channelCount = 4;
  param.multiSampleCount = 4;
  GraphFormatDesc desc;
  Graphics_Image_MakeFormatDescForMode(0, &desc, &param, 64, 64, 1, 1, 4, 3, -1);
  EXPECT_EQ(desc.softwareImage, 1);
  EXPECT_EQ(desc.drawTarget, 1);
  EXPECT_EQ(desc.compressedKind, 0);
  // The depth is the 16 of the screen, not the 4 palette bits passed in.
  EXPECT_EQ(desc.bitDepth, 16);
  EXPECT_EQ(desc.palette, 1);
  EXPECT_EQ(desc.alpha, 1);
  EXPECT_EQ(desc.alphaTest + desc.channelCount + desc.multiSampleCount + desc.managed + desc.mipLevels, 0);
  // A blend image cannot be drawn to, so it loses the draw target flag. The depth of 32 in the
  // block now overrides the 16-bit screen.
  param.blendImage = 1;
  param.bitDepth = 32;
  Graphics_Image_MakeFormatDescForMode(0, &desc, &param, 64, 64, 0, 0, 0, 0, -1);
  EXPECT_EQ(desc.drawTarget, 0);
  EXPECT_EQ(desc.bitDepth, 32);
}

TEST(TextureColorFormats, TheTableEntries) {
  // The masks show the pixel layouts: red 0xF800 without alpha is 5-6-5, 0x0F00 with 0xF000 is
  // 4-4-4-4, and 0x7C00 with 0x8000 is 5-5-5 plus one alpha bit. Formats given by channels have a
  // bit depth and masks of 0 instead.
  const struct {
    int index;
    int bitDepth, channelCount, channelBits, isFloat;
    uint32_t red, alpha;
  } cases[] = {
      {6, 16, 0, 0, 0, 0xF800, 0},
      {7, 32, 0, 0, 0, 0xFF0000, 0},
      {8, 16, 0, 0, 0, 0x0F00, 0xF000},
      {9, 32, 0, 0, 0, 0xFF0000, 0xFF000000},
      {10, 16, 0, 0, 0, 0x7C00, 0x8000},
      {11, 32, 0, 0, 0, 0xFF0000, 0xFF000000},
      {12, 4, 0, 0, 0, 0xFF0000, 0xFF000000},
      {13, 8, 0, 0, 0, 0xFF0000, 0xFF000000},
      {22, 8, 0, 0, 0, 0xFF0000, 0xFF000000},
      {23, 32, 0, 0, 0, 0xFF0000, 0xFF000000},
      {24, 0, 4, 16, 0, 0, 0},
      {25, 0, 4, 16, 1, 0, 0},
      {26, 0, 4, 32, 1, 0, 0},
      {27, 0, 1, 8, 0, 0, 0},
      {30, 0, 1, 32, 1, 0, 0},
      {31, 0, 2, 8, 0, 0, 0},
      {34, 0, 2, 32, 1, 0, 0},
      {35, 16, 0, 0, 0, 0xF800, 0},
      {36, 32, 0, 0, 0, 0xFF0000, 0},
      {37, 32, 0, 0, 0, 0xFF0000, 0xFF000000},
      {40, 0, 4, 32, 1, 0, 0},
      {42, 0, 1, 16, 0, 0, 0},
      {48, 0, 2, 32, 1, 0, 0},
      {0, 0, 0, 0, 0, 0, 0},
  };
  for (const auto& c : cases) {
    const ColorFormat* f = Graphics_Image_GetTextureColorFormat(c.index);
    ASSERT_NE(f, nullptr) << c.index;
    EXPECT_EQ(f->BitDepth, c.bitDepth) << c.index;
    EXPECT_EQ(f->ChannelCount, c.channelCount) << c.index;
    EXPECT_EQ(f->ChannelBits, c.channelBits) << c.index;
    EXPECT_EQ(f->IsFloat, c.isFloat) << c.index;
    EXPECT_EQ(f->RedMask, c.red) << c.index;
    EXPECT_EQ(f->AlphaMask, c.alpha) << c.index;
  }
  // The valid indices end at 48. Index 0 is a real entry filled with zeros, whereas indices
  // outside the table give null.
  EXPECT_EQ(Graphics_Image_GetTextureColorFormat(49), nullptr);
  EXPECT_EQ(Graphics_Image_GetTextureColorFormat(-1), nullptr);
  // Alpha wins over the alpha test: both together at 16 bits give index 8, not 10. A draw target
  // with alpha is index 37, a 32-bit format, even when 32 bits were not asked for.
  const struct {
    int alpha, alphaTest, is32Bit, drawTarget, index;
  } info[] = {{1, 0, 1, 0, 9}, {0, 1, 0, 0, 10}, {0, 0, 0, 1, 35}, {1, 0, 0, 1, 37}, {0, 0, 1, 0, 7}, {1, 1, 0, 0, 8}};
  for (const auto& i : info)
    EXPECT_EQ(GetTextureColorFormatInfo(i.alpha, i.alphaTest, i.is32Bit, i.drawTarget),
              Graphics_Image_GetTextureColorFormat(i.index))
        << i.index;
}

TEST_F(Creation, SoftwareGraphsOfManySizes) {
  // Single rows and columns, odd sizes and sides above 2048: a software graph stays one image of
  // exactly the requested size.
  const struct {
    int width, height;
  } sizes[] = {{1, 1}, {3, 5}, {17, 1}, {1, 4097}, {4097, 3}, {640, 480}, {2049, 2049}};
  for (const auto& s : sizes) {
    int graph = CreateBlankGraph(s.width, s.height, 0);
    ASSERT_GE(graph, 0) << s.width << "x" << s.height;
    const GraphHandleEntry* entry = Entry(graph);
    const GraphSourceImage* source = entry->source;
    EXPECT_EQ(source->width, s.width);
    EXPECT_EQ(source->height, s.height);
    EXPECT_EQ(source->colorFormatIndex, 51);
    EXPECT_EQ(source->format.softwareImage, 1);
    EXPECT_EQ(source->movieHandle, -1);
    EXPECT_EQ(source->refCount, 1);
    EXPECT_EQ(entry->memImg.Width, s.width);
    EXPECT_EQ(entry->memImg.Height, s.height);
    // The graph's image and its source share one base, so drawing to the graph changes the
    // source's pixels.
    EXPECT_EQ(entry->memImg.Base, source->memImg.Base);
    EXPECT_EQ(entry->widthF, static_cast<float>(s.width));
    // The last pixel of the last row is writable.
    *reinterpret_cast<uint16_t*>(MemImgPixelAddress(&entry->memImg, s.width - 1, s.height - 1)) = 0x1234;
    int w = 0, h = 0;
    // With no textures involved, the reported texture size is the graph's own size, without
    // rounding.
    GetGraphTextureSizeInfo(graph, &w, &h);
    EXPECT_EQ(w * 10000 + h, s.width * 10000 + s.height);
    DeleteGraphHandle(graph);
  }
}

TEST_F(Creation, EmptyAndHugeSizesAreRefusedWithoutAGraph) {
  // The large sizes overflow 32-bit arithmetic. 0x10000 squared is 2^32, which would wrap to 0 and
  // look tiny, and 46341 is the first side whose square, 2147488281, exceeds a signed int.
  const struct {
    int width, height;
  } sizes[] = {{0, 1},         {1, 0},          {-1, 5},         {5, -1},        {0x10000, 0x10000},
               {46341, 46341}, {0x7FFFFFFF, 2}, {2, 0x7FFFFFFF}, {0x20000000, 1}};
  // Whatever the first creation sets up once stays out of the count.
  DeleteGraphHandle(CreateBlankGraph(1, 1, 0));
  // Comparing the block count before and after shows that refused creations give back all the
  // memory they took.
  const int blocks = Memory_GetAllocCount();
  for (const auto& s : sizes) {
    EXPECT_EQ(CreateBlankGraph(s.width, s.height, 0), -1) << s.width << "x" << s.height;
    EXPECT_EQ(CreateDrawableGraph(s.width, s.height, 0), -1) << s.width << "x" << s.height;
    EXPECT_EQ(GetGraphHandleCount(), 0);
  }
  EXPECT_EQ(Memory_GetAllocCount(), blocks);
}

TEST_F(Creation, SoftwareIndicesAndTransparentCodes) {
  SetTransparentColorRGB(255, 0, 255);
  // The same magenta is stored differently for each pixel format. At 16 bits, red 31 << 11 plus
  // blue 31 gives 0xF81F; the other codes differ in the top byte according to depth and alpha.
  const struct {
    int bitDepth, alpha, index;
    uint32_t transColor;
  } cases[] = {{16, 0, 51, 0xF81F}, {16, 1, 52, 0xFF00F81F}, {32, 0, 53, 0xFFFF00FF}, {32, 1, 54, 0x00FF00FF}};
  for (const auto& c : cases) {
    GraphCreateParam param;
    Graphics_Image_InitCreateGraphParams(&param);
    param.bitDepth = c.bitDepth;
    param.alpha = c.alpha;
    int graph = Graphics_Image_MakeGraphHandle(&param, 8, 8, 0, 0, 0, 0, 0);
    ASSERT_GE(graph, 0);
    const GraphSourceImage* source = Entry(graph)->source;
    EXPECT_EQ(source->colorFormatIndex, c.index);
    EXPECT_EQ(source->memImg.Base->UseAlpha, c.alpha);
    EXPECT_EQ(source->memImg.Base->TransColor, c.transColor) << c.index;
    // The source keeps the plain RGB key whatever the pixel format.
    EXPECT_EQ(source->transColor, 0xFF00FFu);
  }
  // The key comes from the setting, not from the block.
  GraphCreateParam param;
  Graphics_Image_InitCreateGraphParams(&param);
  // The two keys now part ways: the pixel image still uses the magenta setting, while the source
  // records the green of the block.
  param.transColor = 0x00FF00;
  int graph = Graphics_Image_MakeGraphHandle(&param, 8, 8, 0, 0, 0, 0, 0);
  EXPECT_EQ(Entry(graph)->source->memImg.Base->TransColor, 0xF81Fu);
  EXPECT_EQ(Entry(graph)->source->transColor, 0x00FF00u);
  // Palette images take the fixed key.
  graph = Graphics_Image_MakeGraphHandle(&param, 8, 8, 0, 1, 8, 0, 0);
  EXPECT_EQ(Entry(graph)->source->memImg.Base->UsePalette, 1);
  EXPECT_EQ(Entry(graph)->source->memImg.Base->TransColor, 0xFFFFu);
  // A blend image is one byte a pixel.
  param.blendImage = 1;
  graph = Graphics_Image_MakeGraphHandle(&param, 8, 8, 0, 0, 0, 0, 0);
  EXPECT_EQ(Entry(graph)->source->memImg.Base->PixelFormat, MemImgFormat8Bit);
  EXPECT_EQ(Entry(graph)->source->format.drawTarget, 0);
}

TEST_F(Creation, DrawableGraphsInSoftwareMode) {
  // A drawable graph with alpha is refused in software mode.
  EXPECT_EQ(CreateDrawableGraph(64, 64, 1), -1);
  int graph = CreateDrawableGraph(64, 64, 0);
  ASSERT_GE(graph, 0);
  EXPECT_EQ(Entry(graph)->source->format.drawTarget, 1);
  EXPECT_EQ(Graphics_Image_IsMultiSampleScreen(graph), 0);
  EXPECT_EQ(Graphics_Image_IsMultiSampleScreen(-1), 0);
  EXPECT_EQ(SetActiveDrawScreen(graph), 0);
  // Moves drawing off the graph again before the fixture shuts the library down.
  SetActiveDrawScreen(-2);
}

TEST_F(Creation, TheRequestedHandleValueIsUsed) {
  int first = CreateBlankGraph(4, 4, 0);
  // Deleting the graph frees its handle value, which the block can then ask for again.
  DeleteGraphHandle(first);
  GraphCreateParam param;
  Graphics_Image_InitCreateGraphParams(&param);
  param.requestedHandle = first;
  EXPECT_EQ(Graphics_Image_MakeGraphHandle(&param, 4, 4, 0, 0, 0, 0, 0), first);
  // A requested handle of 0 means no request, so a new value is chosen while the first graph is
  // still alive.
  param.requestedHandle = 0;
  EXPECT_NE(Graphics_Image_MakeGraphHandle(&param, 4, 4, 0, 0, 0, 0, 0), first);
}

TEST_F(Creation, SettingsAndTheirInvertedSwitches) {
  // Each channel keeps its low 8 bits, so 0x1FF becomes 255.
  EXPECT_EQ(SetTransparentColorRGB(0x1FF, 0, 0), 0);
  EXPECT_EQ(Graphics_Image_CreateSettings.transColor, 0xFF0000u);
  int r = -1, g = -1, b = -1;
  EXPECT_EQ(GetTransparentColorRGB(&r, &g, &b), 0);
  // Packs the three channels into one decimal number, three digits each. The later call with 1,
  // 0x102 and -1 is stored as 1, 2 and 255, giving 1002255.
  EXPECT_EQ(r * 1000000 + g * 1000 + b, 255000000);
  SetTransparentColorRGB(1, 0x102, -1);
  GetTransparentColorRGB(&r, &g, &b);
  EXPECT_EQ(r * 1000000 + g * 1000 + b, 1002255);
  // An 8-bit screen keeps the colour and reports nothing.
  SetMainScreenMode(640, 480, 8, 60);
  // The setter reports success on an 8-bit screen but ignores the new colour: back at 16 bits the
  // old 1, 2, 255 is still there.
  EXPECT_EQ(SetTransparentColorRGB(9, 9, 9), 0);
  EXPECT_EQ(GetTransparentColorRGB(&r, &g, &b), -1);
  SetMainScreenMode(640, 480, 16, 60);
  GetTransparentColorRGB(&r, &g, &b);
  EXPECT_EQ(r * 1000000 + g * 1000 + b, 1002255);

  // A reference to the live settings, so the checks below see what each setter changes.
  const GraphCreateSettings& s = Graphics_Image_CreateSettings;
  EXPECT_EQ(GetGraphCreateSwitch(), 1);
  // The stored flags mean the opposite of the switches: 0 here sets keepUnlessShutdown to 1.
  SetGraphCreateSwitch(0);
  EXPECT_EQ(s.keepUnlessShutdown, 1);
  EXPECT_EQ(GetGraphCreateSwitch(), 0);
  SetGraphCreateSwitchB(0);
  SetGraphCreateSwitchC(0);
  SetGraphLoadSwitch(0);
  EXPECT_EQ(s.noSeparateAlpha + s.noPaletteTextures + s.uploadTransparentOff, 3);
  GraphCreateParam param;
  // A new block copies the settings as they are now, including the key 1, 2, 255 as 0x0102FF.
  Graphics_Image_InitCreateGraphParams(&param);
  EXPECT_EQ(param.transColor, 0x0102FFu);
  EXPECT_EQ(param.keepUnlessShutdown, 1);
  EXPECT_EQ(param.noSeparateAlpha, 1);
  EXPECT_EQ(param.noPaletteTextures, 1);
  EXPECT_EQ(param.alphaTest, 1);
  EXPECT_EQ(param.managed, 1);
  EXPECT_EQ(param.drawTargetDepthBuffer, 1);
  EXPECT_EQ(param.mipLevels, 0);
  int graph = CreateBlankGraph(4, 4, 0);
  EXPECT_EQ(Entry(graph)->keepUnlessShutdown, 1);
  // Nonzero values count as on, so 5 clears the flag and reads back as 1.
  SetGraphCreateSwitch(5);
  SetGraphCreateSwitchB(1);
  SetGraphCreateSwitchC(1);
  SetGraphLoadSwitch(1);
  EXPECT_EQ(s.keepUnlessShutdown + s.noSeparateAlpha + s.noPaletteTextures + s.uploadTransparentOff, 0);
  EXPECT_EQ(GetGraphCreateSwitch(), 1);
}

TEST_F(Creation, PlainAndWorkFormatsRewriteTheBlock) {
  GraphCreateParam param;
  Graphics_Image_InitCreateGraphParams(&param);
  // Rewriting the block must keep the split handle pointer and count, while the other values set
  // here are there to be replaced.
  int32_t split[2] = {1, 2};
  param.splitHandles = split;
  param.splitHandleCount = 2;
  param.requestedHandle = 77;
  param.drawTarget = 1;
  param.unused32 = 9;
  Graphics_Image_SetCreateGraphFormat(&param, 16, 1, 1);
  EXPECT_EQ(param.transColor, 0xFF00FFu);
  EXPECT_EQ(param.bitDepth, 16);
  EXPECT_EQ(param.alpha, 1);
  EXPECT_EQ(param.alphaTest, 1);
  EXPECT_EQ(param.managed, 1);
  EXPECT_EQ(param.mipLevels, 1);
  EXPECT_EQ(param.noSeparateAlpha, 1);
  EXPECT_EQ(param.unused24, 1);
  // One sum covers four fields that must be cleared. Three were set above, and the depth buffer
  // flag starts as 1 in a new block.
  EXPECT_EQ(param.requestedHandle + param.drawTarget + param.unused32 + param.drawTargetDepthBuffer, 0);
  EXPECT_EQ(param.splitHandles, split);
  EXPECT_EQ(param.splitHandleCount, 2);
  // A work graph is a draw target: the flag cleared by the previous call is set again, while the
  // alpha test and managed flags go off.
  Graphics_Image_InitWorkGraphParams(&param, 32, 1);
  EXPECT_EQ(param.bitDepth, 32);
  EXPECT_EQ(param.alphaTest, 0);
  EXPECT_EQ(param.managed, 0);
  EXPECT_EQ(param.drawTarget, 1);
  EXPECT_EQ(param.drawTargetAlpha, 1);
  EXPECT_EQ(param.splitHandles, split);
}
