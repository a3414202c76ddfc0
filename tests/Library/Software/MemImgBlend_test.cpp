/*
 * Checks the software blend kernels against hand-worked values and a slower reference. BlendOne
 * writes mode, parameter and brightness into the shared draw state, then runs the kernel chosen
 * from it on one pixel. That state outlives a call, so BlendOne sets all three values each time.
 * The random tests use fixed seeds, so a failing combination comes up again on the next run.
 */
#include <gtest/gtest.h>

#include <random>
#include <type_traits>

#include "Library/Software/MemImgReference.h"
#include "Software/MemImgBlend.h"

namespace {

namespace ref = memimg_reference;

// Builds the tables before a test blends, and resets the brightness that an earlier test may have
// left behind.
class MemImgBlend : public ::testing::Test {
 protected:
  void SetUp() override {
    MemImgInitTables();
    MemImgSetDrawBright(0xFFFFFF);
  }
};

// One pixel through the draw state's kernel; the destination unchanged when
// nothing draws.
uint32_t BlendOne(int pixelFormat, int mode, int param, uint32_t bright, uint32_t colour, uint32_t d) {
  MemImgSetBlendMode(mode, param);
  MemImgSetDrawBright(bright);
  // The callback is not run when nothing draws, so out must already hold the destination.
  uint32_t out = d;
  MemImgBlendWithColorKernel(pixelFormat, colour, [&](const auto& kernel) {
    using Pixel = typename std::decay_t<decltype(kernel)>::Pixel;
    // The kernel names its own pixel type, so one generic lambda serves both the 16-bit and the
    // 32-bit formats.
    out = kernel.Apply(static_cast<Pixel>(d));
  });
  return out;
}

// In the rows below, pixelFormat 0 is 565, 1 is 32-bit and 2 is 8-bit. The modes that draw are 0
// copy, 1 alpha, 2 add, 3 subtract, 4 multiply, 10 inverse and 11 multiply-opacity.
struct Case {
  const char* what;
  int pixelFormat, mode, param;
  uint32_t bright, colour, destination, expected;
};

// Neutral brightness: with the three low bytes full the colour is used unchanged. One step lower,
// at FFFFFE, full bytes are scaled as well and 255 becomes 255 * 255 >> 8 = 254.
constexpr uint32_t Off = 0xFFFFFF;

// Rounding differs by format. The 32-bit mix cuts the result: 255 * 128 >> 8 = 127 in both
// directions. The 565 step cuts the difference, so green goes from 0 up to 31 but from 63 down to
// 63 - 31 = 32. Multiply gives 255 * 255 >> 8 = 254, so white times white is not quite white.
// Multiply-opacity of grey at 128 lies halfway between 255 and the product 127, which is 191 or
// BF.
const Case workedExamples[] = {
    {"32-bit alpha, black toward white", 1, 1, 128, Off, 0x00FFFFFF, 0x00000000, 0x007F7F7F},
    {"32-bit alpha, white toward black", 1, 1, 128, Off, 0x00000000, 0x00FFFFFF, 0x007F7F7F},
    {"565 alpha, green 0 toward 63", 0, 1, 128, Off, 0x07E0, 0x0000, 31 << 5},
    {"565 alpha, green 63 toward 0", 0, 1, 128, Off, 0x0000, 0x07E0, 32 << 5},
    {"32-bit add saturates, fourth byte 1", 1, 2, 255, Off, 0x00202020, 0x00F0F0F0, 0x01FFFFFF},
    {"32-bit add keeps low bits", 1, 2, 255, Off, 0x00010101, 0x00010101, 0x00010102},
    {"32-bit subtract equal", 1, 3, 255, Off, 0x00808080, 0x00808080, 0x00010100},
    {"32-bit subtract 0 at 200", 1, 3, 200, Off, 0x00000000, 0x00FFFFFF, 0x00FFFFFF},
    {"565 subtract 0 from white", 0, 3, 255, Off, 0x0000, 0xFFFF, 0xFFDF},
    {"565 add white to white", 0, 2, 255, Off, 0xFFFF, 0xFFFF, 0xFFFF},
    {"32-bit multiply 255 by 255", 1, 4, 0, Off, 0x00FFFFFF, 0x00FFFFFF, 0x00FEFEFE},
    {"565 multiply white by white", 0, 4, 0, Off, 0xFFFF, 0xFFFF, 0xF7DE},
    {"32-bit inverse at 255, colour 0 over black", 1, 10, 255, Off, 0, 0, 0x00FEFEFE},
    {"565 inverse at 255, colour 0 over black", 0, 10, 255, Off, 0, 0, 0xFFFF},
    {"32-bit multiply-opacity grey over white, 255", 1, 11, 255, Off, 0x00808080, 0x00FFFFFF, 0x007F7F7F},
    {"32-bit multiply-opacity grey over white, 128", 1, 11, 128, Off, 0x00808080, 0x00FFFFFF, 0x00BFBFBF},
    {"565 multiply-opacity white over white", 0, 11, 255, Off, 0xFFFF, 0xFFFF, 0xF7DE},
    {"brightness FE on white", 1, 0, 0, 0x00FEFEFE, 0x00FFFFFF, 0, 0x00FDFDFD},
    {"brightness all ones", 1, 0, 0, 0xFFFFFFFF, 0x00FFFFFF, 0, 0x00FFFFFF},
    {"brightness top byte ignored", 1, 0, 0, 0x12FFFFFF, 0x00FFFFFF, 0, 0x00FFFFFF},
    {"brightness FFFFFE applies to every byte", 1, 0, 0, 0x00FFFFFE, 0x00FFFFFF, 0, 0x00FEFEFD},
    {"565 brightness 80", 0, 0, 0, 0x00808080, 0xFFFF, 0, 0x7BEF},
    {"copy keeps the colour's fourth byte", 1, 0, 0, Off, 0xAB123456, 0, 0xAB123456},
    {"alpha keeps the destination's fourth byte", 1, 1, 100, Off, 0xFF000000, 0x12000000, 0x12000000},
    {"mode 5 draws nothing", 1, 5, 128, Off, 0x00FFFFFF, 0x00123456, 0x00123456},
    {"mode -1 draws nothing", 0, -1, 128, Off, 0xFFFF, 0x1234, 0x1234},
    {"mode 7 draws nothing", 1, 7, 300, Off, 0x00FFFFFF, 0x00123456, 0x00123456},
    {"alpha at 0 draws nothing", 1, 1, 0, Off, 0x00FFFFFF, 0x00123456, 0x00123456},
    {"add at 0 draws nothing", 0, 2, 0, Off, 0xFFFF, 0x1234, 0x1234},
    {"subtract at 0 draws nothing", 1, 3, 0, Off, 0x00FFFFFF, 0x00123456, 0x00123456},
    {"alpha at 255 copies", 1, 1, 255, Off, 0x00FFFFFF, 0, 0x00FFFFFF},
    {"multiply at 0 still multiplies", 1, 4, 0, Off, 0x00808080, 0x00FFFFFF, 0x007F7F7F},
    {"inverse at 0 leaves the pixel", 1, 10, 0, Off, 0x00FFFFFF, 0x00123456, 0x00123456},
    {"8-bit format draws nothing", 2, 0, 0, Off, 0xFF, 0x12, 0x12},
};

TEST_F(MemImgBlend, WorkedExamples) {
  for (const Case& c : workedExamples)
    EXPECT_EQ(BlendOne(c.pixelFormat, c.mode, c.param, c.bright, c.colour, c.destination), c.expected)
        << c.what;
}

TEST_F(MemImgBlend, PackedOperationsFollowTheirPerChannelRules) {
  std::mt19937 random(11);
  for (int i = 0; i < 400000; ++i) {
    // The fourth byte is masked off here; the next test covers it on its own.
    const uint32_t d = random() & 0x00FFFFFF, u = random() & 0x00FFFFFF;
    ASSERT_EQ(MemImgBlendPackedAdd32(d, u), ref::PackedAdd(ref::XRGB8888, d, u)) << std::hex << d << " " << u;
    ASSERT_EQ(MemImgBlendPackedSub32(d, u), ref::PackedSub(ref::XRGB8888, d, u)) << std::hex << d << " " << u;
    // The low 16 bits of the same random values serve as 565 pixels.
    const uint32_t d16 = d & 0xFFFF, y16 = u & 0xFFFF;
    ASSERT_EQ(MemImgBlendPackedAdd16(d16, y16), ref::PackedAdd(ref::RGB565, d16, y16)) << std::hex << d16 << " " << y16;
    ASSERT_EQ(MemImgBlendPackedSub16(d16, y16), ref::PackedSub(ref::RGB565, d16, y16)) << std::hex << d16 << " " << y16;
  }
}

TEST_F(MemImgBlend, PackedAddKeepsTheDestinationFourthByteOut) {
  // Had the fourth byte taken part, FF would remain at the top of the result. The subtraction also
  // shows the packed form's low bits: red and green turn from 0 to 1 although 0 is subtracted.
  EXPECT_EQ(MemImgBlendPackedAdd32(0xFF000000, 0x00000001), 0x00000001u);
  EXPECT_EQ(MemImgBlendPackedSub32(0xFF000001, 0x00000000), 0x00010101u);
}

TEST_F(MemImgBlend, WeightedMixReachesTheFullUnsignedRange) {
  // 255 * 2^24 + 0 does not fit a signed 32-bit value.
  EXPECT_EQ(MemImgBlendMix<24>(255, 0, 0), 255);
  // The weight belongs to the second value, and the sum is shifted down without rounding. At the
  // largest weight 255 * (2^24 - 1) >> 24 is 254, so a full 255 needs both ends at 255, as in the
  // next line.
  EXPECT_EQ(MemImgBlendMix<24>(0, 255, (1u << 24) - 1), 254);
  EXPECT_EQ(MemImgBlendMix<24>(255, 255, (1u << 24) - 1), 255);
  EXPECT_EQ(MemImgBlendMix<16>(200, 10, 65535), 10);
  EXPECT_EQ(MemImgBlendMix<8>(255, 0, 128), 127);
}

// Tries each strength with channel values 0 to 63, which covers 5-bit and 6-bit channels. A step
// beyond either end could leave the channel's range and spill into its neighbour in a 565 pixel.
TEST_F(MemImgBlend, TableStepStaysBetweenItsEnds) {
  for (int p = 0; p < 256; ++p)
    for (int d = 0; d < 64; ++d)
      for (int x = 0; x < 64; ++x) {
        const int v = MemImgBlendTableStep(d, x, MemImgSignedMulRow(p));
        ASSERT_GE(v, std::min(d, x));
        ASSERT_LE(v, std::max(d, x));
      }
}

TEST_F(MemImgBlend, EveryModeAndFormatMatchesTheReference) {
  std::mt19937 random(5);
  // Besides the drawing modes, the list holds gaps, negative numbers and the largest int, for
  // which the kernel choice must agree with the reference too.
  const int modes[] = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, -1, -12, 0x7FFFFFFF};
  for (int pixelFormat = 0; pixelFormat <= 1; ++pixelFormat)
    for (int mode : modes)
      for (int i = 0; i < 4000; ++i) {
        const int pick = random() % 8;
        // 0 and 255 take special paths in some modes, such as alpha, where 0 draws nothing and 255
        // copies. A plain random byte would hit each of them about once in 256 tries; here it is
        // more than one in eight.
        const int param = pick == 0 ? 0 : pick == 1 ? 255 : pick == 2 ? 254 : random() % 256;
        // A quarter of the rounds use neutral brightness under a random top byte, which must be
        // ignored. Pure chance would almost never fill the three low bytes.
        const uint32_t bright = random() % 4 == 0 ? 0xFFFFFF | (random() << 24) : random();
        // 32-bit pixels keep a random fourth byte, so its handling in each mode is compared as
        // well.
        const uint32_t wordMask = pixelFormat == 0 ? 0xFFFF : 0xFFFFFFFF;
        const uint32_t colour = random() & wordMask, d = random() & wordMask;
        // The reference applies brightness to the colour first and blends the result; the other
        // order would round differently.
        const uint32_t expected =
            ref::Blend(pixelFormat, mode, param, ref::Bright(pixelFormat, colour, bright), d);
        ASSERT_EQ(BlendOne(pixelFormat, mode, param, bright, colour, d), expected)
            << "format " << pixelFormat << " mode " << mode << " p " << param << std::hex
            << " bright " << bright << " colour " << colour << " d " << d;
      }
}

}  // namespace
