// The image filters' shaders in the built-in archive, on the real device
// under Wine: each is found by its file name, carries a sound container and
// becomes a shader, and drawn over a picture with the shader blit gives the
// filter's rule.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "Direct3D11/GraphicsD3D11Dxbc.h"
#include "Support/D3D11TestSupport.h"
#include "Support/TestSupport.h"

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

// A picture of B8G8R8A8 pixels as 0xAARRGGBB words.
struct Picture {
  int width = 0, height = 0;
  std::vector<uint32_t> pixels;
  uint32_t At(int x, int y) const { return pixels[static_cast<size_t>(y) * width + x]; }
};

Picture Gradient(int width, int height, bool premultiplied) {
  Picture picture{width, height, std::vector<uint32_t>(static_cast<size_t>(width) * height)};
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) picture.pixels[static_cast<size_t>(y) * width + x] = SourcePixel(x, y, premultiplied);
  return picture;
}

// How one pass is drawn: the constants written from f[0], the target's size
// (0: the source's) and first content, a second and third texture, linear
// sampling, the source rectangle, and the pass's own vertices (21 floats
// each) where it has them.
struct Pass {
  std::vector<float> constants;
  int targetWidth = 0, targetHeight = 0;
  uint32_t clear = 0;
  const Picture* second = nullptr;
  const Picture* third = nullptr;
  int linear = 0;
  const RECT* sourceRect = nullptr;
  const float* vertices = nullptr;
};

// The picture drawn through the shader, as 0xAARRGGBB words.
std::vector<uint32_t> Draw(const D3D11ShaderCode& code, const Picture& picture, const Pass& pass) {
  if (!pass.constants.empty()) {
    Graphics_D3D11_ConstantBuffer_Write(Graphics_D3D11_Constants.psFilter, 0, pass.constants.data(),
                                        static_cast<int>(pass.constants.size() * sizeof(float)));
  }
  Texture source = MakeTexture(picture.width, picture.height, picture.pixels.data(), false);
  Texture target = MakeTexture(pass.targetWidth ? pass.targetWidth : picture.width,
                               pass.targetHeight ? pass.targetHeight : picture.height, nullptr, true);
  Texture second, third;
  if (pass.second) second = MakeTexture(pass.second->width, pass.second->height, pass.second->pixels.data(), false);
  if (pass.third) third = MakeTexture(pass.third->width, pass.third->height, pass.third->pixels.data(), false);
  ID3D11PixelShader* shader = nullptr;
  EXPECT_EQ(ID3D11Device_CreatePixelShader(code.code, code.size, nullptr, &shader), S_OK);
  std::vector<uint32_t> out;
  if (shader && source.view && target.target) {
    EXPECT_EQ(Graphics_D3D11_StateCache_SetDefaults(target.width, target.height), 0);
    Clear(target, pass.clear);
    Graphics_D3D11_ConstantBuffer_Upload(Graphics_D3D11_Constants.psFilter);
    const D3D11BlitSource extra = {second.texture, second.view, nullptr};
    const D3D11BlitSource noise = {third.texture, third.view, nullptr};
    EXPECT_EQ(Graphics_D3D11_ShaderStretchBlt({source.texture, source.view, pass.sourceRect}, target.texture,
                                              target.target, nullptr, pass.linear, 0, nullptr, shader,
                                              pass.second ? &extra : nullptr, pass.vertices,
                                              pass.third ? &noise : nullptr, 1),
              0);
    out = ReadPixels(target);
  }
  if (shader) ID3D11PixelShader_Release(shader);
  for (Texture* t : {&source, &target, &second, &third}) Release(*t);
  return out;
}

std::vector<uint32_t> Draw(const char* name, const Picture& picture, const Pass& pass) {
  D3D11ShaderCode code{};
  EXPECT_EQ(Graphics_D3D11_ShaderArchive_Find(name, &code), 0) << name;
  if (!code.code) return {};
  return Draw(code, picture, pass);
}

// The 16 x 8 gradient drawn through the named filter shader. A second
// texture goes to slot 1; linear samples both bilinearly.
std::vector<uint32_t> Filtered(const char* name, bool premultiplied, const Picture* second = nullptr,
                                      int linear = 0) {
  Pass pass;
  pass.second = second;
  pass.linear = linear;
  return Draw(name, Gradient(kWidth, kHeight, premultiplied), pass);
}

class D3D11FilterShaders : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { ASSERT_EQ(Start(), 0) << ReadLog(); }
  static void TearDownTestSuite() { Stop(); }
};


// Every name of the archive, in the order of the filters' name tables.
std::vector<std::string> ArchiveNames() {
  std::vector<std::string> names = {"Mono", "Gauss_08Pixel_PS", "Gauss_16Pixel_PS", "Gauss_32Pixel_PS", "DownScaleX2",
                                    "DownScaleX4", "DownScaleX8"};
  const auto both = [&](const std::string& name) {
    names.push_back(name);
    names.push_back(name + "_PMA");
  };
  for (const char* clip : {"BrightClipLess", "BrightClipFillLess", "BrightClipGreater", "BrightClipFillGreater"})
    both(clip);
  for (const char* name : {"BrightnessScale", "Hsb_HSB_BASE", "Hsb_HSB_HLOCK", "Invert", "Level", "TwoColor",
                           "GradientMap", "GradientMapRev", "Replacement"})
    both(name);
  for (const char* name : {"PremultipliedAlpha", "InterpolatedAlpha", "Y2uv2ToRgb", "Y2uv1ToRgb", "Y2uv2ToRgb_RRA",
                           "Y2uv1ToRgb_RRA", "Bicubic", "Lanczos3", "SSAO", "SSAO_Blur", "SSAO_MIX",
                           "FloatColorScale"})
    names.push_back(name);
  for (const char* kind : {"Normal", "Multiple", "Difference", "Add", "Screen", "Overlay", "Dodge", "Burn", "Darken",
                           "Lighten", "SoftLight", "HardLight", "Exclusion", "Normal_AlphaCh", "Add_AlphaCh",
                           "Multiple_AOnly"})
    both(std::string("BasBF_") + kind);
  both("RGBAMix_Base");
  const std::string letters = "RGBA";
  for (const char* colour : {"SRSRSR", "SGSGSG", "SBSBSB", "SRSGSB"})
    for (char alpha : letters) both(std::string("RGBAMix_") + colour + "B" + alpha);
  for (std::string& name : names) name += ".pso";
  return names;
}

void ExpectSoundShader(const D3D11ShaderCode& code) {
  EXPECT_EQ(Graphics_D3D11_DxbcIsValid(code.code, code.size), 1);
  EXPECT_EQ(Graphics_D3D11_DxbcFindChunk(code.code, code.size, "RDEF", nullptr), nullptr);
  ID3D11PixelShader* shader = nullptr;
  ASSERT_EQ(ID3D11Device_CreatePixelShader(code.code, code.size, nullptr, &shader), S_OK);
  ID3D11PixelShader_Release(shader);
}

TEST_F(D3D11FilterShaders, EveryShaderIsInTheArchiveAndLoads) {
  const std::vector<std::string> names = ArchiveNames();
  EXPECT_EQ(names.size(), 111u);
  for (const std::string& name : names) {
    SCOPED_TRACE(name);
    D3D11ShaderCode code{};
    ASSERT_EQ(Graphics_D3D11_ShaderArchive_Find(name.c_str(), &code), 0);
    ExpectSoundShader(code);
  }
  // The other back end's two-pass hue shaders are not ours.
  D3D11ShaderCode code{};
  EXPECT_EQ(Graphics_D3D11_ShaderArchive_Find("Hsb_RGB_TO_HSB.pso", &code), -1);
  EXPECT_EQ(Graphics_D3D11_ShaderArchive_Find("BasBF_RGBAMix.pso", &code), -1);
  // The RGBA mixes from the source alone: all 512, each PMA entry the same
  // shader as its plain one.
  for (int i = 0; i < D3D11FilterPackCount; ++i) {
    SCOPED_TRACE(i);
    const D3D11ShaderCode& entry = Graphics_D3D11_ShaderCode.filter[i];
    ASSERT_NE(entry.code, nullptr);
    ExpectSoundShader(entry);
    if (i % 2) {
      const D3D11ShaderCode& plain = Graphics_D3D11_ShaderCode.filter[i - 1];
      EXPECT_TRUE(entry.size == plain.size && std::memcmp(entry.code, plain.code, entry.size) == 0);
    }
  }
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
  Picture gamma{256, 1, std::vector<uint32_t>(256)};
  for (uint32_t i = 0; i < 256; ++i) gamma.pixels[i] = 0xFF000000u | i << 16 | i << 8 | i;
  const float mn = 0.2f, mx = 0.8f, amn = 0.1f, amx = 0.9f;
  const float constants[4] = {mn, 1.0f / (mx - mn), amn, amx};
  Graphics_D3D11_ConstantBuffer_Write(Graphics_D3D11_Constants.psFilter, 0, constants, sizeof constants);
  const std::vector<uint32_t> out = Filtered("Level.pso", false, &gamma, 1);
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

// Colours as floats of 0-1, for the rules.
struct Colour {
  double r, g, b, a;
};
Colour Unpack(uint32_t p) {
  return {Channel(p, 16) / 255.0, Channel(p, 8) / 255.0, Channel(p, 0) / 255.0, Channel(p, 24) / 255.0};
}
uint32_t Pack(const Colour& c) {
  const auto byte = [](double v) { return static_cast<uint32_t>(std::lround(std::clamp(v, 0.0, 1.0) * 255.0)); };
  return byte(c.a) << 24 | byte(c.r) << 16 | byte(c.g) << 8 | byte(c.b);
}
Colour Straight(const Colour& c) {
  if (c.a <= 0) return {0, 0, 0, 0};
  return {std::min(c.r / c.a, 1.0), std::min(c.g / c.a, 1.0), std::min(c.b / c.a, 1.0), c.a};
}
Colour Premultiplied(const Colour& c) { return {c.r * c.a, c.g * c.a, c.b * c.a, c.a}; }
double Luminance(const Colour& c) { return 0.299 * c.r + 0.587 * c.g + 0.114 * c.b; }

// Every pixel against its rule within `tolerance` per channel; the rule
// gives -1 for a pixel it leaves out (one on the edge of a threshold).
void ExpectRule(const std::vector<uint32_t>& out, const Picture& in, int tolerance,
                const std::function<int64_t(int x, int y)>& rule) {
  ASSERT_EQ(out.size(), in.pixels.size());
  int checked = 0;
  for (int y = 0; y < in.height; ++y) {
    for (int x = 0; x < in.width; ++x) {
      const int64_t expected = rule(x, y);
      if (expected < 0) continue;
      ++checked;
      const uint32_t got = out[static_cast<size_t>(y) * in.width + x];
      for (int shift : {0, 8, 16, 24}) {
        EXPECT_NEAR(Channel(got, shift), Channel(static_cast<uint32_t>(expected), shift), tolerance)
            << "(" << x << ", " << y << ") shift " << shift << " in " << std::hex << in.At(x, y);
      }
    }
  }
  EXPECT_GT(checked, static_cast<int>(in.pixels.size()) / 2);
}

constexpr float kFill[4] = {0.2f, 0.4f, 0.6f, 0.8f};

// BrightClip: f[0] = the threshold, f[1] the weights, f[2] the fill. Without
// a fill a clipped pixel keeps what the target held.
TEST_F(D3D11FilterShaders, BrightClipClipsByLuminance) {
  struct Case {
    const char* name;
    bool greater, fill, pma;
  };
  const Case cases[] = {{"BrightClipLess.pso", false, false, false},
                        {"BrightClipLess_PMA.pso", false, false, true},
                        {"BrightClipFillLess.pso", false, true, false},
                        {"BrightClipFillLess_PMA.pso", false, true, true},
                        {"BrightClipGreater.pso", true, false, false},
                        {"BrightClipGreater_PMA.pso", true, false, true},
                        {"BrightClipFillGreater.pso", true, true, false},
                        {"BrightClipFillGreater_PMA.pso", true, true, true}};
  const float t = 0.45f;
  const uint32_t held = 0x80402010;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Picture in = Gradient(kWidth, kHeight, c.pma);
    Pass pass;
    pass.constants = {t, t, t, t, 0.299f, 0.587f, 0.114f, 0.0f, kFill[0], kFill[1], kFill[2], kFill[3]};
    pass.clear = held;
    const std::vector<uint32_t> out = Draw(c.name, in, pass);
    ExpectRule(out, in, 1, [&](int x, int y) -> int64_t {
      const Colour colour = Unpack(in.At(x, y));
      const double l = Luminance(c.pma ? Straight(colour) : colour);
      if (std::abs(l - t) < 2.0 / 255) return -1;
      if (!(c.greater ? l > t : l < t)) return in.At(x, y);
      const Colour fill = {kFill[0], kFill[1], kFill[2], kFill[3]};
      return c.fill ? Pack(c.pma ? Premultiplied(fill) : fill) : held;
    });
  }
}

// The HSL model of the lightness rules: hue in sixths of the circle.
struct Hsl {
  double h, s, l;
};
Hsl ToHsl(const Colour& c) {
  const double mx = std::max({c.r, c.g, c.b}), mn = std::min({c.r, c.g, c.b}), d = mx - mn, l = (mx + mn) / 2;
  if (d <= 0) return {0, 0, l};
  const double s = d / (l > 0.5 ? 2 - mx - mn : mx + mn);
  double h = mx == c.r ? (c.g - c.b) / d : mx == c.g ? 2 + (c.b - c.r) / d : 4 + (c.r - c.g) / d;
  if (h < 0) h += 6;
  return {h, s, l};
}
Colour FromHsl(const Hsl& hsl, double alpha) {
  double h[3] = {std::abs(hsl.h - 3) - 1, 2 - std::abs(hsl.h - 2), 2 - std::abs(hsl.h - 4)};
  for (double& v : h) {
    v = std::clamp(v, 0.0, 1.0);
    v += (0.5 - v) * (1 - hsl.s);
    v = hsl.l <= 0.5 ? 2 * hsl.l * v : v + (1 - v) * (2 * hsl.l - 1);
  }
  return {h[0], h[1], h[2], alpha};
}

// A rule on straight colour, premultiplied again in the PMA variants.
using ColourRule = std::function<Colour(const Colour&)>;
void ExpectColourRule(const char* name, const std::vector<float>& constants, bool pma, int tolerance,
                      const ColourRule& rule) {
  SCOPED_TRACE(name);
  const Picture in = Gradient(kWidth, kHeight, pma);
  Pass pass;
  pass.constants = constants;
  const std::vector<uint32_t> out = Draw(name, in, pass);
  ExpectRule(out, in, tolerance, [&](int x, int y) -> int64_t {
    const Colour c = Unpack(in.At(x, y));
    if (!pma) return Pack(rule(c));
    if (c.a < 0.1) return -1;  // too little alpha to carry its colour
    return Pack(Premultiplied(rule(Straight(c))));
  });
}

// BrightnessScale: the lightness moved from [min, max] onto [0, 1].
TEST_F(D3D11FilterShaders, BrightnessScaleMovesTheLightness) {
  for (const auto& [minimum, maximum] : {std::pair{40, 200}, std::pair{0, 255}, std::pair{220, 30}}) {
    for (const bool pma : {false, true}) {
      ExpectColourRule(pma ? "BrightnessScale_PMA.pso" : "BrightnessScale.pso",
                       {minimum / 255.0f, 255.0f / (maximum - minimum), 0, 0}, pma, 2, [&](const Colour& c) {
                         Hsl hsl = ToHsl(c);
                         hsl.l = std::clamp((hsl.l * 255 - minimum) / (maximum - minimum), 0.0, 1.0);
                         return FromHsl(hsl, c.a);
                       });
    }
  }
}

// Hsb: brightness, then the hue turned or set, the saturation scaled.
TEST_F(D3D11FilterShaders, HsbTurnsOrSetsTheHue) {
  struct Case {
    bool lock;
    float hue, saturation, bright;
  };
  for (const Case& c : {Case{false, 1.0f, 0.0f, 0.0f}, Case{false, -2.5f, 1.0f, -0.3f}, Case{false, 3.0f, -0.5f, 0.4f},
                        Case{true, 2.0f, 0.0f, 0.0f}, Case{true, 5.5f, -1.0f, 0.2f}}) {
    for (const bool pma : {false, true}) {
      const std::string name = std::string(c.lock ? "Hsb_HSB_HLOCK" : "Hsb_HSB_BASE") + (pma ? "_PMA" : "") + ".pso";
      ExpectColourRule(name.c_str(), {c.hue, c.saturation, c.bright, 0, 0.5f, 0.5f, 0.5f, 0.5f, 1, 1, 1, 1}, pma, 2,
                       [&](const Colour& in) {
                         Colour b = in;
                         for (double* v : {&b.r, &b.g, &b.b}) *v = c.bright > 0 ? *v + (1 - *v) * c.bright : *v * (1 + c.bright);
                         Hsl hsl = ToHsl(b);
                         hsl.h = c.lock ? c.hue : std::fmod(hsl.h + c.hue + 12.0, 6.0);
                         hsl.s = std::min(1.0, (c.saturation + 1) * hsl.s);
                         return FromHsl(hsl, in.a);
                       });
    }
  }
}

// The two examples of the rule: pure red turned half the circle is cyan
// (the software rule's 253 from its integer lightness), and a set hue of
// green leaves grey grey.
TEST_F(D3D11FilterShaders, HsbKeepsItsExamples) {
  const Picture in{2, 1, {0xFFFF0000u, 0xFF808080u}};
  Pass pass;
  pass.constants = {3.0f, 0, 0, 0, 0.5f, 0.5f, 0.5f, 0.5f, 1, 1, 1, 1};
  std::vector<uint32_t> out = Draw("Hsb_HSB_BASE.pso", in, pass);
  ASSERT_EQ(out.size(), 2u);
  EXPECT_NEAR(Channel(out[0], 16), 0, 1);
  EXPECT_NEAR(Channel(out[0], 8), 253, 2);
  EXPECT_NEAR(Channel(out[0], 0), 253, 2);
  pass.constants[0] = 2.0f;
  out = Draw("Hsb_HSB_HLOCK.pso", in, pass);
  ASSERT_EQ(out.size(), 2u);
  EXPECT_EQ(out[0] & 0xFFFF00FFu, 0xFF000000u);
  EXPECT_NEAR(Channel(out[0], 8), 255, 1);
  EXPECT_EQ(out[1], 0xFF808080u);
}

// TwoColor: below the threshold the low colour, else the high one, whole;
// the PMA variants premultiply each colour with its own alpha.
TEST_F(D3D11FilterShaders, TwoColorPaintsByThreshold) {
  const Colour low = {0.1, 0.2, 0.3, 0.4}, high = {0.9, 0.7, 0.5, 0.6};
  const double t = 0.5;
  for (const bool pma : {false, true}) {
    SCOPED_TRACE(pma);
    const Picture in = Gradient(kWidth, kHeight, pma);
    Pass pass;
    pass.constants = {0.299f, 0.587f, 0.114f, static_cast<float>(t), 0.1f, 0.2f, 0.3f, 0.4f, 0.9f, 0.7f, 0.5f, 0.6f};
    const std::vector<uint32_t> out = Draw(pma ? "TwoColor_PMA.pso" : "TwoColor.pso", in, pass);
    ExpectRule(out, in, 1, [&](int x, int y) -> int64_t {
      const Colour c = Unpack(in.At(x, y));
      const double l = Luminance(pma ? Straight(c) : c);
      if (std::abs(l - t) < 2.0 / 255 || (pma && c.a < 0.1)) return -1;
      const Colour& chosen = l < t ? low : high;
      return Pack(pma ? Premultiplied(chosen) : chosen);
    });
  }
}

// GradientMap: the map's colour at u = luminance along its first row (from
// the right in the Rev shaders), all four channels.
TEST_F(D3D11FilterShaders, GradientMapLooksTheLuminanceUp) {
  Picture map{256, 2, std::vector<uint32_t>(512, 0xFF00FF00u)};  // the second row is never read
  for (uint32_t i = 0; i < 256; ++i) map.pixels[i] = (128 + i / 2) << 24 | i << 16 | (255 - i) << 8 | i / 2;
  for (const bool reverse : {false, true}) {
    for (const bool pma : {false, true}) {
      const std::string name = std::string(reverse ? "GradientMapRev" : "GradientMap") + (pma ? "_PMA" : "") + ".pso";
      SCOPED_TRACE(name);
      const Picture in = Gradient(kWidth, kHeight, pma);
      Pass pass;
      pass.constants = {0.299f, 0.587f, 0.114f, 0.0f};
      pass.second = &map;
      const std::vector<uint32_t> out = Draw(name.c_str(), in, pass);
      ExpectRule(out, in, 2, [&](int x, int y) -> int64_t {
        const Colour c = Unpack(in.At(x, y));
        if (pma && c.a < 0.1) return -1;
        const double l = Luminance(pma ? Straight(c) : c);
        const int column = std::clamp(static_cast<int>((reverse ? 1 - l : l) * 256), 0, 255);
        const Colour entry = Unpack(map.pixels[column]);
        return Pack(pma ? Premultiplied(entry) : entry);
      });
    }
  }
}

// Replacement: only a pixel equal in all four channels (PMA: straight colour
// in whole levels and the stored alpha) takes the new colour.
TEST_F(D3D11FilterShaders, ReplacementSwapsOnlyTheExactColour) {
  const Colour fresh = {0.25, 0.5, 0.75, 0.5};
  for (const bool pma : {false, true}) {
    SCOPED_TRACE(pma);
    const Picture in = Gradient(kWidth, kHeight, pma);
    const uint32_t hit = in.At(9, 3);
    Colour target = Unpack(hit);
    if (pma) {
      const int a = Channel(hit, 24);
      target = {std::min(255, Channel(hit, 16) * 255 / a) / 255.0, std::min(255, Channel(hit, 8) * 255 / a) / 255.0,
                std::min(255, Channel(hit, 0) * 255 / a) / 255.0, target.a};
    }
    Pass pass;
    pass.constants = {static_cast<float>(target.r), static_cast<float>(target.g), static_cast<float>(target.b),
                      static_cast<float>(target.a), 0.25f, 0.5f, 0.75f, 0.5f};
    const std::vector<uint32_t> out = Draw(pma ? "Replacement_PMA.pso" : "Replacement.pso", in, pass);
    ExpectRule(out, in, 0, [&](int x, int y) -> int64_t {
      if (x != 9 || y != 3) return in.At(x, y);
      return Pack(pma ? Premultiplied(fresh) : fresh);
    });
    // Differing only in alpha is no match.
    Picture alphaOnly{1, 1, {(hit & 0x00FFFFFFu) | ((hit >> 24) ^ 1) << 24}};
    EXPECT_EQ(Draw(pma ? "Replacement_PMA.pso" : "Replacement.pso", alphaOnly, pass), alphaOnly.pixels);
  }
}

// DownScale: the mean of each f x f block from linear samples at the offsets.
TEST_F(D3D11FilterShaders, DownScaleAveragesBlocks) {
  const Picture in = Gradient(32, 16, false);
  for (const int f : {2, 4, 8}) {
    SCOPED_TRACE(f);
    Pass pass;
    if (f == 2) pass.constants = {0, 0};
    for (int y = -(f / 2 - 1); f > 2 && y <= f / 2 - 1; y += 2)
      for (int x = -(f / 2 - 1); x <= f / 2 - 1; x += 2) {
        pass.constants.push_back(x / 32.0f);
        pass.constants.push_back(y / 16.0f);
      }
    pass.targetWidth = 32 / f;
    pass.targetHeight = 16 / f;
    pass.linear = 1;
    const std::vector<uint32_t> out = Draw(("DownScaleX" + std::to_string(f) + ".pso").c_str(), in, pass);
    ASSERT_EQ(out.size(), static_cast<size_t>(pass.targetWidth * pass.targetHeight));
    for (int y = 0; y < pass.targetHeight; ++y) {
      for (int x = 0; x < pass.targetWidth; ++x) {
        for (int shift : {0, 8, 16, 24}) {
          int sum = 0;
          for (int j = 0; j < f; ++j)
            for (int i = 0; i < f; ++i) sum += Channel(in.At(x * f + i, y * f + j), shift);
          // The software reduction truncates the mean; the device's linear
          // samples round, each on its own.
          EXPECT_NEAR(Channel(out[y * pass.targetWidth + x], shift), sum / (f * f), 2) << x << "," << y;
        }
      }
    }
  }
}

// The software rule's conversion (full-range BT.601, 15-bit fixed point).
int YuvChannel(int y, int u, int v, int channel) {
  const int value = channel == 0   ? 32768 * y + 45940 * (v - 128)
                    : channel == 1 ? 32768 * y - 11272 * (u - 128) - 23396 * (v - 128)
                                   : 32768 * y + 58064 * (u - 128);
  return value < 0 ? 0 : value < 8355841 ? value >> 15 : 255;
}

// YUV to RGB: luma in the source's blue; the chroma graph (half the size)
// holds U in blue and V in green (the channels the constants pick), or the source its own U in green and V in
// red; the RRA shaders take the alpha from the right half.
TEST_F(D3D11FilterShaders, YuvShadersConvertLikeTheFrameRule) {
  const auto byteAt = [](int x, int y, int salt) { return (x * 37 + y * 59 + salt * 101) & 0xFF; };
  for (const bool chromaGraph : {false, true}) {
    for (const bool rightAlpha : {false, true}) {
      const std::string name =
          std::string(chromaGraph ? "Y2uv1ToRgb" : "Y2uv2ToRgb") + (rightAlpha ? "_RRA" : "") + ".pso";
      SCOPED_TRACE(name);
      const int w = rightAlpha ? 32 : 16, h = 8;
      Picture luma{w, h, std::vector<uint32_t>(static_cast<size_t>(w) * h)};
      Picture chroma{w / 2, h / 2, std::vector<uint32_t>(static_cast<size_t>(w / 2) * (h / 2))};
      for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
          luma.pixels[y * w + x] = 0xFF000000u | byteAt(x, y, 3) << 16 | byteAt(x, y, 2) << 8 | byteAt(x, y, 1);
      for (int y = 0; y < h / 2; ++y)
        for (int x = 0; x < w / 2; ++x)
          chroma.pixels[y * (w / 2) + x] = 0xFF000000u | byteAt(x, y, 5) << 8 | byteAt(x, y, 4);
      Pass pass;
      // Then which channel holds a texel's first byte: blue in these colour textures.
      pass.constants = {1.0f, 1.0f, rightAlpha ? 0.5f : 0.0f, chromaGraph && rightAlpha ? 0.5f : 0.0f,
                        0.0f, 0.0f, 1.0f, 0.0f, 0.0f, 0.0f, 1.0f, 0.0f};
      if (chromaGraph) pass.second = &chroma;
      const RECT left = {0, 0, 16, h};
      pass.sourceRect = &left;
      pass.targetWidth = 16;
      const std::vector<uint32_t> out = Draw(name.c_str(), luma, pass);
      ASSERT_EQ(out.size(), 16u * h);
      for (int y = 0; y < h; ++y) {
        for (int x = 0; x < 16; ++x) {
          const auto uv = [&](int px, int py, int which) {  // which 0: U, 1: V
            if (!chromaGraph) return which ? byteAt(px, py, 3) : byteAt(px, py, 2);
            const int cx = px * (w / 2) / w, cy = py / 2;
            return which ? byteAt(cx, cy, 5) : byteAt(cx, cy, 4);
          };
          const int yy = byteAt(x, y, 1);
          const uint32_t got = out[y * 16 + x];
          for (int c = 0; c < 3; ++c)
            EXPECT_NEAR(Channel(got, 16 - 8 * c), YuvChannel(yy, uv(x, y, 0), uv(x, y, 1), c), 1) << x << "," << y;
          // The right half's luma and V: the chroma graph's half is 8 texels on.
          const int alpha = !rightAlpha ? 255
                            : YuvChannel(byteAt(x + 16, y, 1), 128,
                                         chromaGraph ? byteAt(x / 2 + 8, y / 2, 5) : byteAt(x + 16, y, 3), 0);
          EXPECT_NEAR(Channel(got, 24), alpha, 1) << x << "," << y;
        }
      }
    }
  }
}

// Every channel scaled by f[0] and moved by f[1].
TEST_F(D3D11FilterShaders, FloatColorScaleScalesAndMoves) {
  const float scale[4] = {0.5f, 1.0f, 2.0f, 0.75f}, move[4] = {0.1f, 0.0f, -0.2f, 0.05f};
  ExpectColourRule("FloatColorScale.pso", {0.5f, 1.0f, 2.0f, 0.75f, 0.1f, 0.0f, -0.2f, 0.05f}, false, 1,
                   [&](const Colour& c) {
                     return Colour{c.r * scale[0] + move[0], c.g * scale[1] + move[1], c.b * scale[2] + move[2],
                                   c.a * scale[3] + move[3]};
                   });
}

// The four vertices of a resampling pass covering W x H of the target, the
// coordinate sets over the whole source texture shifted as each filter
// reads them (Bicubic: columns 1.5 and 0.5 texels left at rows -1.5 to 1.5;
// Lanczos3: half a texel left at rows -2.5 to 2.5).
std::vector<float> ResampleVertices(int w, int h, int tw, int th, bool bicubic) {
  std::vector<float> vertices(4 * 21, 0.0f);
  for (int v = 0; v < 4; ++v) {
    float* out = &vertices[21 * v];
    const float right = static_cast<float>(v & 1), bottom = static_cast<float>(v >> 1);
    out[0] = right * w;
    out[1] = bottom * h;
    for (int k = 0; k < 8; ++k) {
      const float du = bicubic ? -(1.5f - k / 4) / tw : -0.5f / tw;
      const float dv = bicubic ? ((k % 4) - 1.5f) / th : (k - 2.5f) / th;
      out[5 + 2 * k] = right + du;
      out[6 + 2 * k] = bottom + dv;
    }
  }
  return vertices;
}

// The resampling rules: Catmull-Rom over 4 x 4 texels, Lanczos of radius 3
// over 6 x 6 (weights normalised), edges clamped.
double ResampleWeight(double d, bool bicubic) {
  d = std::abs(d);
  if (bicubic) return d < 1 ? 1.5 * d * d * d - 2.5 * d * d + 1 : d < 2 ? -0.5 * d * d * d + 2.5 * d * d - 4 * d + 2 : 0;
  if (d < 1e-9) return 1;
  const double pi = 3.14159265358979;
  return d < 3 ? 3 * std::sin(pi * d) * std::sin(pi * d / 3) / (pi * pi * d * d) : 0;
}

uint32_t Resampled(const Picture& in, int x, int y, int w, int h, bool bicubic) {
  const double px = (x + 0.5) * in.width / w - 0.5, py = (y + 0.5) * in.height / h - 0.5;
  const int ix = static_cast<int>(std::floor(px)), iy = static_cast<int>(std::floor(py));
  const int first = bicubic ? -1 : -2, last = bicubic ? 2 : 3;
  double sum[4] = {}, total = 0;
  for (int j = first; j <= last; ++j) {
    for (int i = first; i <= last; ++i) {
      const double weight = ResampleWeight(px - (ix + i), bicubic) * ResampleWeight(py - (iy + j), bicubic);
      const uint32_t texel = in.At(std::clamp(ix + i, 0, in.width - 1), std::clamp(iy + j, 0, in.height - 1));
      for (int c = 0; c < 4; ++c) sum[c] += weight * Channel(texel, 8 * c);
      total += weight;
    }
  }
  uint32_t out = 0;
  for (int c = 0; c < 4; ++c) {
    const double value = bicubic ? sum[c] : sum[c] / total;
    out |= static_cast<uint32_t>(std::lround(std::clamp(value, 0.0, 255.0))) << (8 * c);
  }
  return out;
}

// Bicubic and Lanczos3 draw their own vertices over the output size: the
// same size gives the source back, a larger one the filter's resampling.
TEST_F(D3D11FilterShaders, ResamplingFollowsItsKernels) {
  const Picture in = Gradient(kWidth, kHeight, false);
  for (const bool bicubic : {true, false}) {
    for (const auto& [w, h] : {std::pair{kWidth, kHeight}, std::pair{40, 20}, std::pair{10, 6}}) {
      SCOPED_TRACE(std::string(bicubic ? "Bicubic " : "Lanczos3 ") + std::to_string(w) + "x" + std::to_string(h));
      const std::vector<float> vertices = ResampleVertices(w, h, kWidth, kHeight, bicubic);
      Pass pass;
      pass.constants = {static_cast<float>(kWidth), static_cast<float>(kHeight),
                        (bicubic ? 2.0f : 1.0f) / kWidth, 0.0f};
      pass.targetWidth = w;
      pass.targetHeight = h;
      pass.vertices = vertices.data();
      const std::vector<uint32_t> out = Draw(bicubic ? "Bicubic.pso" : "Lanczos3.pso", in, pass);
      ASSERT_EQ(out.size(), static_cast<size_t>(w * h));
      const Picture shape{w, h, out};
      ExpectRule(out, shape, w == kWidth ? 1 : 2, [&](int x, int y) -> int64_t { return Resampled(in, x, y, w, h, bicubic); });
    }
  }
}

// A left-handed perspective projection (90 degrees, near 1, far 100) as the
// ambient-occlusion pass takes it: its columns, then its inverse's.
std::vector<float> OcclusionConstants(int size, float radius, float range, float bias, float strength) {
  const float zn = 1, zf = 100, q = zf / (zf - zn);
  std::vector<float> f = {radius, range, bias, strength, zn, zf, static_cast<float>(size), static_cast<float>(size)};
  const float columns[8][4] = {{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, q, -zn * q}, {0, 0, 1, 0},
                               {1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 0, 1},       {0, 0, -1 / (q * zn), 1 / zn}};
  for (const auto& column : columns) f.insert(f.end(), column, column + 4);
  // 64 kernel vectors into z > 0, growing from 0.1 to nearly 1.
  for (int i = 0; i < 64; ++i) {
    const double angle = i * 2.39996, lift = 0.2 + 0.8 * ((i * 37) % 64) / 64.0;
    const double length = 0.1 + 0.9 * (i / 64.0) * (i / 64.0);
    const double flat = std::sqrt(1 - lift * lift);
    for (double v : {flat * std::cos(angle) * length, flat * std::sin(angle) * length, lift * length, 1.0})
      f.push_back(static_cast<float>(v));
  }
  return f;
}

// The depth byte of view distance z under that projection.
uint32_t DepthPixel(double z) {
  const double d = 100.0 / 99.0 * (1 - 1 / z);
  return 0xFF000000u | static_cast<uint32_t>(std::lround(d * 255)) << 16;
}

// Pass 0: a flat wall occludes nothing; in front of it a nearer block darkens
// the wall beside its edge, but neither the block nor the wall far away.
TEST_F(D3D11FilterShaders, OcclusionFindsTheCornerBesideANearerBlock) {
  constexpr int n = 32;
  Picture noise{4, 4, std::vector<uint32_t>(16)};
  for (uint32_t k = 0; k < 16; ++k) noise.pixels[k] = 0xFF000000u | ((k * 97) & 0xFF) * 0x010101u;
  const Picture colour = Gradient(n, n, false);
  for (const bool block : {false, true}) {
    SCOPED_TRACE(block);
    Picture depth{n, n, std::vector<uint32_t>(n * n, DepthPixel(10))};
    for (int y = 4; block && y < 28; ++y)
      for (int x = 4; x < 16; ++x) depth.pixels[y * n + x] = DepthPixel(9);
    Pass pass;
    pass.constants = OcclusionConstants(n, 4.0f, 4.0f, 0.2f, 1.0f);
    pass.second = &depth;
    pass.third = &noise;
    const std::vector<uint32_t> out = Draw("SSAO.pso", colour, pass);
    ASSERT_EQ(out.size(), static_cast<size_t>(n * n));
    const auto share = [&](int x, int y) { return Channel(out[y * n + x], 16); };
    for (const auto& [x, y] : {std::pair{10, 16}, std::pair{28, 16}, std::pair{28, 2}}) {
      EXPECT_LE(share(x, y), 1) << x << "," << y;
      EXPECT_EQ(Channel(out[y * n + x], 24), 255);
    }
    if (block) {
      // The kernel crowds near the pixel: the wall's first columns beside
      // the block's left and right edges.
      for (const int y : {8, 16, 24}) {
        EXPECT_GE(share(3, y), 12) << y;
        EXPECT_GE(share(16, y), 30) << y;
      }
    } else {
      EXPECT_LE(share(16, 16), 1);
    }
  }
}

// Pass 1 averages the occlusion over 4 x 4 texels of about the same depth;
// pass 2 moves the mix graph's colour towards the occlusion colour by the
// blurred share times the power.
TEST_F(D3D11FilterShaders, OcclusionBlursWithinADepthAndMixes) {
  Picture occlusion{16, 8, std::vector<uint32_t>(128)};
  Picture depth{16, 8, std::vector<uint32_t>(128)};
  for (int y = 0; y < 8; ++y) {
    for (int x = 0; x < 16; ++x) {
      occlusion.pixels[y * 16 + x] = 0xFF000000u | (x < 8 ? 200u : 40u) * 0x010101u;
      depth.pixels[y * 16 + x] = x < 8 ? 0xFF4D0000u : 0xFFE60000u;
    }
  }
  Pass blur;
  blur.constants = {0.1f, 0, 0, 0, 16, 8, 0, 0};
  blur.second = &depth;
  EXPECT_EQ(Draw("SSAO_Blur.pso", occlusion, blur), occlusion.pixels);
  // One depth everywhere: a checkerboard averages out.
  for (int i = 0; i < 128; ++i) {
    occlusion.pixels[i] = 0xFF000000u | ((i + i / 16) % 2 ? 255u : 0u) * 0x010101u;
    depth.pixels[i] = 0xFF800000u;
  }
  const std::vector<uint32_t> blurred = Draw("SSAO_Blur.pso", occlusion, blur);
  ASSERT_EQ(blurred.size(), 128u);
  for (int y = 2; y < 7; ++y)
    for (int x = 2; x < 15; ++x) EXPECT_NEAR(Channel(blurred[y * 16 + x], 16), 128, 1) << x << "," << y;

  const Picture mix = Gradient(16, 8, false);
  for (int i = 0; i < 128; ++i) occlusion.pixels[i] = 0xFF000000u | static_cast<uint32_t>(i * 2) * 0x010101u;
  Pass pass;
  pass.constants = {0.2f, 0.1f, 0.4f, 0.0f, 1.5f, 0, 0, 0};
  pass.second = &mix;
  const std::vector<uint32_t> out = Draw("SSAO_MIX.pso", occlusion, pass);
  ExpectRule(out, mix, 1, [&](int x, int y) -> int64_t {
    const Colour m = Unpack(mix.At(x, y));
    const double k = std::min(1.0, Channel(occlusion.At(x, y), 16) / 255.0 * 1.5);
    return Pack({m.r + (0.2 - m.r) * k, m.g + (0.1 - m.g) * k, m.b + (0.4 - m.b) * k, m.a});
  });
}

// A second picture for the blend form: other colours, other alphas.
uint32_t BlendPixel(int x, int y, bool premultiplied) {
  const uint32_t p = SourcePixel(kWidth - 1 - x, (y + 3) % kHeight, false) ^ 0x00336699u;
  const uint32_t a = p >> 24;
  if (!premultiplied) return p;
  return a << 24 | (Channel(p, 16) * a / 255) << 16 | (Channel(p, 8) * a / 255) << 8 | Channel(p, 0) * a / 255;
}

// The blend kinds' values in floats (the software rule's shapes).
Colour Blended(int kind, const Colour& s, const Colour& t, double r) {
  const auto value = [&](double sc, double tc) {
    const bool sLow = sc < 127.5 / 255, tLow = tc < 127.5 / 255;
    const double hard = std::min(2 * ((1 - tc) * sc + tc) - 1, 1.0);
    switch (kind) {
      case 0: return tc;
      case 2: return tc * sc;
      case 3: return std::max(sc - tc, 0.0);
      case 4: return std::min(sc + tc, 1.0);
      case 5: return 1 - (1 - tc) * (1 - sc);
      case 6: return sLow ? 2 * tc * sc : hard;
      case 7: return tc > 254.5 / 255 ? 1.0 : std::min(sc / (1 - tc), 1.0);
      case 8: return std::max(1 - (1 - sc) * (256.0 / 255) / (tc + 1 / 255.0), 0.0);
      case 9: return std::min(sc, tc);
      case 10: return std::max(sc, tc);
      case 11: return std::pow(sc, tLow ? 2 * (1 - tc) : 0.5 / tc);
      case 12: return tLow ? 2 * tc * sc : hard;
      default: return std::clamp(sc + tc - 255.0 / 128 * tc * sc, 0.0, 1.0);
    }
  };
  if (kind <= 13) {
    const double k = t.a * r;
    return {s.r + (value(s.r, t.r) - s.r) * k, s.g + (value(s.g, t.g) - s.g) * k, s.b + (value(s.b, t.b) - s.b) * k,
            s.a};
  }
  const double k = t.a * r, a = s.a * (1 - k) + k;
  if (kind == 14 && a <= 0) return {0, 0, 0, 0};
  if (kind == 14)
    return {(s.r * s.a * (1 - k) + t.r * k) / a, (s.g * s.a * (1 - k) + t.g * k) / a,
            (s.b * s.a * (1 - k) + t.b * k) / a, a};
  if (kind == 15)
    return {std::min((t.r * k + s.r * s.a) / a, 1.0), std::min((t.g * k + s.g * s.a) / a, 1.0),
            std::min((t.b * k + s.b * s.a) / a, 1.0), a};
  return {s.r, s.g, s.b, s.a + (t.a * s.a - s.a) * r};
}

// Every blend shader over the source with the blend graph at ratio 0.8.
TEST_F(D3D11FilterShaders, BlendShadersFollowTheirKinds) {
  const char* const names[] = {"Normal",   "",        "Multiple",  "Difference", "Add",       "Screen",
                               "Overlay",  "Dodge",   "Burn",      "Darken",     "Lighten",   "SoftLight",
                               "HardLight", "Exclusion", "Normal_AlphaCh", "Add_AlphaCh", "Multiple_AOnly"};
  const double ratio = 0.8;
  for (const bool pma : {false, true}) {
    const Picture in = Gradient(kWidth, kHeight, pma);
    Picture blend{kWidth, kHeight, std::vector<uint32_t>(kWidth * kHeight)};
    for (int y = 0; y < kHeight; ++y)
      for (int x = 0; x < kWidth; ++x) blend.pixels[y * kWidth + x] = BlendPixel(x, y, pma);
    for (int kind = 0; kind < 17; ++kind) {
      if (kind == 1) continue;
      const std::string name = std::string("BasBF_") + names[kind] + (pma ? "_PMA" : "") + ".pso";
      SCOPED_TRACE(name);
      Pass pass;
      pass.constants = {0.8f, 0.8f, 0.8f, 0.8f};
      pass.second = &blend;
      const std::vector<uint32_t> out = Draw(name.c_str(), in, pass);
      ExpectRule(out, in, 2, [&](int x, int y) -> int64_t {
        Colour s = Unpack(in.At(x, y)), t = Unpack(blend.At(x, y));
        if (pma && (s.a < 0.1 || t.a < 0.1)) return -1;
        if (pma) {
          s = Straight(s);
          t = Straight(t);
        }
        const Colour o = Blended(kind, s, t, ratio);
        return Pack(pma ? Premultiplied(o) : o);
      });
    }
  }
}

// The RGBA mixes: the general shader by f[0], the 512 from the source alone
// by their pack index, the named ones with the alpha from the blend graph.
TEST_F(D3D11FilterShaders, RgbaMixesCopyTheNamedChannels) {
  const Picture in = Gradient(8, 2, false);
  Picture blend{8, 2, std::vector<uint32_t>(16)};
  for (int i = 0; i < 16; ++i) blend.pixels[i] = BlendPixel(i % 8, i / 8, false);
  // Channel c (0 R, 1 G, 2 B, 3 A) of a pixel.
  const auto take = [](uint32_t p, int c) { return Channel(p, c == 3 ? 24 : 16 - 8 * c); };
  const auto mixed = [&](const int selectors[4]) {
    return [&, selectors](int x, int y) -> int64_t {
      uint32_t out = 0;
      for (int c = 0; c < 4; ++c) {
        const int sel = selectors[c];
        const int v = sel < 4 ? take(in.At(x, y), sel) : sel < 8 ? take(blend.At(x, y), sel - 4) : 0;
        out |= static_cast<uint32_t>(v) << (c == 3 ? 24 : 16 - 8 * c);
      }
      return out;
    };
  };
  for (const bool pma : {false, true}) {
    for (const auto& selectors : {std::array<int, 4>{5, 0, 7, 2}, std::array<int, 4>{8, 3, 12, 6},
                                  std::array<int, 4>{0, 1, 2, 3}}) {
      Pass pass;
      for (int sel : selectors) pass.constants.push_back(sel + 0.5f);
      pass.second = &blend;
      const std::vector<uint32_t> out = Draw(pma ? "RGBAMix_Base_PMA.pso" : "RGBAMix_Base.pso", in, pass);
      SCOPED_TRACE(selectors[0] * 1000 + selectors[1] * 100 + selectors[2] * 10 + selectors[3]);
      ExpectRule(out, in, 0, mixed(selectors.data()));
    }
  }
  for (int index = 0; index < D3D11FilterPackCount; ++index) {
    SCOPED_TRACE(index);
    const int selectors[4] = {(index >> 7) & 3, (index >> 5) & 3, (index >> 3) & 3, (index >> 1) & 3};
    ExpectRule(Draw(Graphics_D3D11_ShaderCode.filter[index], in, Pass{}), in, 0, mixed(selectors));
  }
  const std::string letters = "RGBA";
  for (int colour = 0; colour < 4; ++colour) {
    for (int alpha = 0; alpha < 4; ++alpha) {
      for (const bool pma : {false, true}) {
        const std::string source = colour < 3 ? std::string(3, letters[colour]) : "RGB";
        const std::string name = "RGBAMix_S" + std::string(1, source[0]) + "S" + source[1] + "S" + source[2] + "B" +
                                 letters[alpha] + (pma ? "_PMA" : "") + ".pso";
        SCOPED_TRACE(name);
        const int selectors[4] = {colour < 3 ? colour : 0, colour < 3 ? colour : 1, colour < 3 ? colour : 2, 4 + alpha};
        Pass pass;
        pass.second = &blend;
        ExpectRule(Draw(name.c_str(), in, pass), in, 0, mixed(selectors));
      }
    }
  }
}

}  // namespace
