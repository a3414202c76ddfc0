// The image filters' shaders in the built-in archive, on the real device
// under Wine: each is found by its file name, carries a sound container and
// becomes a shader, and drawn over a picture with the shader blit gives the
// filter's rule.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "Support/D3D11TestSupport.h"
#include "Support/TestSupport.h"
#include "Windows/GraphicsD3D11Dxbc.h"

using namespace d3d11_test;
using test_support::ReadLog;

namespace {

constexpr int kWidth = 16, kHeight = 8;

// Every channel its own value; alpha from clear to opaque. With premultiplied
// set, the colour is scaled by the alpha as a premultiplied image holds it.
uint32_t SourcePixel(int x, int y, bool premultiplied) {
  const uint32_t a = std::min(255, x * 17 + y * 3);
  uint32_t r = (x * 13 + y * 29) & 0xFF, g = (255 - x * 11) & 0xFF, b = (y * 31 + 7) & 0xFF;
  if (premultiplied) {
    r = r * a / 255;
    g = g * a / 255;
    b = b * a / 255;
  }
  return a << 24 | r << 16 | g << 8 | b;
}

class D3D11FilterShaders : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { ASSERT_EQ(Start(), 0) << ReadLog(); }
  static void TearDownTestSuite() { Stop(); }

  // The picture drawn through the named filter shader, as 0xAARRGGBB.
  // A second texture goes to slot 1; linear samples both bilinearly.
  static std::vector<uint32_t> Filtered(const char* name, bool premultiplied, const Texture* second = nullptr,
                                        int linear = 0) {
    std::vector<uint32_t> pixels(kWidth * kHeight);
    for (int y = 0; y < kHeight; ++y)
      for (int x = 0; x < kWidth; ++x) pixels[y * kWidth + x] = SourcePixel(x, y, premultiplied);
    Texture source = MakeTexture(kWidth, kHeight, pixels.data(), false);
    Texture target = MakeTexture(kWidth, kHeight, nullptr, true);
    D3D11ShaderCode code{};
    EXPECT_EQ(Graphics_D3D11_ShaderArchive_Find(name, &code), 0);
    ID3D11PixelShader* shader = nullptr;
    EXPECT_EQ(ID3D11Device_CreatePixelShader(code.code, code.size, nullptr, &shader), S_OK);
    std::vector<uint32_t> out;
    if (shader && source.view && target.target) {
      EXPECT_EQ(Graphics_D3D11_StateCache_SetDefaults(kWidth, kHeight), 0);
      Graphics_D3D11_ConstantBuffer_Upload(Graphics_D3D11_Constants.psFilter);
      const D3D11BlitSource extra = {second ? second->texture : nullptr, second ? second->view : nullptr, nullptr};
      EXPECT_EQ(Graphics_D3D11_ShaderStretchBlt({source.texture, source.view, nullptr}, target.texture, target.target,
                                                nullptr, linear, 0, nullptr, shader, second ? &extra : nullptr,
                                                nullptr, nullptr, 0),
                0);
      out = ReadPixels(target);
    }
    if (shader) ID3D11PixelShader_Release(shader);
    Release(source);
    Release(target);
    return out;
  }
};

TEST_F(D3D11FilterShaders, EveryShaderIsInTheArchiveAndLoads) {
  for (const char* name : {"Mono.pso", "Invert.pso", "Invert_PMA.pso", "Level.pso", "Level_PMA.pso",
                           "PremultipliedAlpha.pso", "InterpolatedAlpha.pso", "Gauss_08Pixel_PS.pso",
                           "Gauss_16Pixel_PS.pso", "Gauss_32Pixel_PS.pso"}) {
    SCOPED_TRACE(name);
    D3D11ShaderCode code{};
    ASSERT_EQ(Graphics_D3D11_ShaderArchive_Find(name, &code), 0);
    EXPECT_EQ(Graphics_D3D11_DxbcIsValid(code.code, code.size), 1);
    EXPECT_EQ(Graphics_D3D11_DxbcFindChunk(code.code, code.size, "RDEF", nullptr), nullptr);
    ID3D11PixelShader* shader = nullptr;
    ASSERT_EQ(ID3D11Device_CreatePixelShader(code.code, code.size, nullptr, &shader), S_OK);
    ID3D11PixelShader_Release(shader);
  }
  D3D11ShaderCode code{};
  EXPECT_EQ(Graphics_D3D11_ShaderArchive_Find("SSAO.pso", &code), -1);
}

int Channel(uint32_t p, int shift) { return static_cast<int>((p >> shift) & 0xFF); }

// Invert: 255 - c on straight colour; on premultiplied colour a - c. The
// alpha stays. Within 1 of the rule (the device rounds through floats).
TEST_F(D3D11FilterShaders, InvertTurnsEveryChannelOverAndKeepsAlpha) {
  for (const bool premultiplied : {false, true}) {
    SCOPED_TRACE(premultiplied);
    const std::vector<uint32_t> out = Filtered(premultiplied ? "Invert_PMA.pso" : "Invert.pso", premultiplied);
    ASSERT_EQ(out.size(), static_cast<size_t>(kWidth * kHeight));
    for (int i = 0; i < kWidth * kHeight; ++i) {
      const uint32_t in = SourcePixel(i % kWidth, i / kWidth, premultiplied);
      const int a = Channel(in, 24);
      EXPECT_EQ(Channel(out[i], 24), a) << i;
      for (int shift : {0, 8, 16}) {
        const int expected = premultiplied ? (a == 0 ? 0 : a - Channel(in, shift)) : 255 - Channel(in, shift);
        EXPECT_NEAR(Channel(out[i], shift), expected, 1) << i << " shift " << shift;
      }
    }
  }
}

// Mono: the luminance plus the tint of Cb and Cr, each clamped.
TEST_F(D3D11FilterShaders, MonoGivesTheTintedLuminance) {
  const float cb = 0.1f, cr = -0.2f;
  const float constants[8] = {0.299f, 0.587f, 0.114f, 0.0f, 1.402f * cr, -0.34414f * cb - 0.71414f * cr, 1.772f * cb,
                              0.0f};
  Graphics_D3D11_ConstantBuffer_Write(Graphics_D3D11_Constants.psFilter, 0, constants, sizeof constants);
  const std::vector<uint32_t> out = Filtered("Mono.pso", false);
  ASSERT_EQ(out.size(), static_cast<size_t>(kWidth * kHeight));
  for (int i = 0; i < kWidth * kHeight; ++i) {
    const uint32_t in = SourcePixel(i % kWidth, i / kWidth, false);
    const double y = (0.299 * Channel(in, 16) + 0.587 * Channel(in, 8) + 0.114 * Channel(in, 0)) / 255.0;
    const double expected[3] = {y + constants[4], y + constants[5], y + constants[6]};
    for (int c = 0; c < 3; ++c) {
      const int value = static_cast<int>(std::lround(std::clamp(expected[c], 0.0, 1.0) * 255.0));
      EXPECT_NEAR(Channel(out[i], 16 - 8 * c), value, 1) << i << " channel " << c;
    }
    EXPECT_EQ(Channel(out[i], 24), Channel(in, 24));
  }
}

// Straight colour to premultiplied and back; a clear pixel stays black.
TEST_F(D3D11FilterShaders, AlphaConversionsGoBothWays) {
  std::vector<uint32_t> out = Filtered("PremultipliedAlpha.pso", false);
  ASSERT_EQ(out.size(), static_cast<size_t>(kWidth * kHeight));
  for (int i = 0; i < kWidth * kHeight; ++i)
    for (int shift : {0, 8, 16, 24})
      EXPECT_NEAR(Channel(out[i], shift), Channel(SourcePixel(i % kWidth, i / kWidth, true), shift), 1) << i;
  out = Filtered("InterpolatedAlpha.pso", true);
  ASSERT_EQ(out.size(), static_cast<size_t>(kWidth * kHeight));
  for (int i = 0; i < kWidth * kHeight; ++i) {
    const uint32_t in = SourcePixel(i % kWidth, i / kWidth, true);
    const int a = Channel(in, 24);
    for (int shift : {0, 8, 16}) {
      const int expected = a == 0 ? 0 : std::min(255, static_cast<int>(std::lround(Channel(in, shift) * 255.0 / a)));
      EXPECT_NEAR(Channel(out[i], shift), expected, 1) << i << " shift " << shift;
    }
  }
}

// Level through an identity gamma table, sampled bilinearly as the filter
// does: within 2 of the rule (the table's sample lands between two texels).
TEST_F(D3D11FilterShaders, LevelMapsTheRangeThroughTheGammaTable) {
  std::vector<uint32_t> table(256);
  for (uint32_t i = 0; i < 256; ++i) table[i] = 0xFF000000u | i << 16 | i << 8 | i;
  Texture gamma = MakeTexture(256, 1, table.data(), false);
  const float mn = 0.2f, mx = 0.8f, amn = 0.1f, amx = 0.9f;
  const float constants[4] = {mn, 1.0f / (mx - mn), amn, amx};
  Graphics_D3D11_ConstantBuffer_Write(Graphics_D3D11_Constants.psFilter, 0, constants, sizeof constants);
  const std::vector<uint32_t> out = Filtered("Level.pso", false, &gamma, 1);
  Release(gamma);
  ASSERT_EQ(out.size(), static_cast<size_t>(kWidth * kHeight));
  for (int i = 0; i < kWidth * kHeight; ++i) {
    const uint32_t in = SourcePixel(i % kWidth, i / kWidth, false);
    for (int shift : {0, 8, 16}) {
      const double v = std::clamp((Channel(in, shift) / 255.0 - mn) / (mx - mn), 0.0, 1.0);
      EXPECT_NEAR(Channel(out[i], shift), std::lround((amn + v * (amx - amn)) * 255.0), 2) << i << " shift " << shift;
    }
    EXPECT_EQ(Channel(out[i], 24), Channel(in, 24));
  }
}

// One horizontal pass of the 8-pixel blur: each linear tap at 2i - 0.5
// texels averages the pair of texels at 2i - 1 and 2i on its side.
TEST_F(D3D11FilterShaders, GaussPassWeighsTexelPairs) {
  const float weights[4] = {0.4f, 0.15f, 0.1f, 0.05f};
  float constants[24] = {};
  std::copy(weights, weights + 4, constants);
  for (int i = 1; i < 4; ++i) constants[16 + 2 * i] = (2 * i - 0.5f) / kWidth;
  Graphics_D3D11_ConstantBuffer_Write(Graphics_D3D11_Constants.psFilter, 0, constants, sizeof constants);
  const std::vector<uint32_t> out = Filtered("Gauss_08Pixel_PS.pso", false, nullptr, 1);
  ASSERT_EQ(out.size(), static_cast<size_t>(kWidth * kHeight));
  for (int y = 0; y < kHeight; ++y) {
    for (int x = 6; x < kWidth - 6; ++x) {
      for (int shift : {0, 8, 16, 24}) {
        const auto t = [&](int column) { return static_cast<double>(Channel(SourcePixel(column, y, false), shift)); };
        double expected = weights[0] * t(x);
        for (int i = 1; i < 4; ++i)
          expected += weights[i] * ((t(x + 2 * i - 1) + t(x + 2 * i)) / 2 + (t(x - 2 * i) + t(x - 2 * i + 1)) / 2);
        EXPECT_NEAR(Channel(out[y * kWidth + x], shift), expected, 2) << x << "," << y << " shift " << shift;
      }
    }
  }
}

}  // namespace
