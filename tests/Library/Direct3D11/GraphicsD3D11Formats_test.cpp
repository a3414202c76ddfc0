// The device's capabilities by feature level and the texture format table:
// the choice over a scripted format support, and the real device's.
#include "Direct3D11/GraphicsD3D11Formats.h"

#include <gtest/gtest.h>

#include <map>
#include <string>

#include "Core/Log.h"
#include "Direct3D11/GraphicsD3D11Device.h"
#include "Image/BaseImage.h"
#include "Support/TestSupport.h"

using test_support::ReadLog;

namespace {

// The first tests drive the format choice without a device. These masks are the answers a device
// could give: kTexture can be sampled but not drawn into, kTarget can be both, and kDepth has just
// the depth-stencil bit. FullSupport combines them into a script, Query plays it back to
// Graphics_D3D11_SelectFormats, and the tests read the results from the global format table and
// the log.
constexpr UINT kTexture = D3D11_FORMAT_SUPPORT_TEXTURE2D;
constexpr UINT kTarget = D3D11_FORMAT_SUPPORT_TEXTURE2D | D3D11_FORMAT_SUPPORT_RENDER_TARGET;
constexpr UINT kDepth = D3D11_FORMAT_SUPPORT_DEPTH_STENCIL;

// Every format the table asks about, as a capable device answers.
std::map<DXGI_FORMAT, UINT> FullSupport() {
  // DXGI_FORMAT_D16_UNORM is not listed, so Query fails for it. The tests still expect it as the
  // 16-bit depth format, and as the fallback for the deeper ones.
  std::map<DXGI_FORMAT, UINT> support;
  for (DXGI_FORMAT f : {DXGI_FORMAT_R8G8B8A8_UNORM, DXGI_FORMAT_B8G8R8X8_UNORM, DXGI_FORMAT_B5G6R5_UNORM,
                        DXGI_FORMAT_B5G5R5A1_UNORM, DXGI_FORMAT_B4G4R4A4_UNORM, DXGI_FORMAT_R16G16B16A16_UNORM,
                        DXGI_FORMAT_R16G16B16A16_FLOAT, DXGI_FORMAT_R32G32B32A32_FLOAT, DXGI_FORMAT_R8_UNORM,
                        DXGI_FORMAT_R8G8_UNORM, DXGI_FORMAT_R16_UNORM, DXGI_FORMAT_R16G16_UNORM, DXGI_FORMAT_R16_FLOAT,
                        DXGI_FORMAT_R16G16_FLOAT, DXGI_FORMAT_R32_FLOAT, DXGI_FORMAT_R32G32_FLOAT}) {
    support[f] = kTarget;
  }
  // Block-compressed formats can be sampled but not rendered to, so they get no render-target bit.
  for (DXGI_FORMAT f : {DXGI_FORMAT_BC1_UNORM, DXGI_FORMAT_BC2_UNORM, DXGI_FORMAT_BC3_UNORM, DXGI_FORMAT_BC7_UNORM,
                        DXGI_FORMAT_BC7_UNORM_SRGB}) {
    support[f] = kTexture;
  }
  support[DXGI_FORMAT_D24_UNORM_S8_UINT] = kDepth;
  support[DXGI_FORMAT_D32_FLOAT] = kDepth;
  return support;
}

// Query receives nothing but a format and an output pointer, so the script reaches it through this
// global. Select replaces the whole map each time, and nothing carries over from an earlier
// selection.
std::map<DXGI_FORMAT, UINT> g_support;

HRESULT Query(DXGI_FORMAT format, UINT* bits) {
  const auto found = g_support.find(format);
  // A format erased from the script fails the call and also reports no bits, so it counts as
  // unsupported whether the result or the bits are checked.
  if (found == g_support.end()) {
    *bits = 0;
    return E_FAIL;
  }
  *bits = found->second;
  return S_OK;
}

// The log written by one selection.
std::string Select(const std::map<DXGI_FORMAT, UINT>& support, int screenBits = 32) {
  g_support = support;
  // The log file is rewritten by the process's first line, so the mark is a line of its own.
  Log_AddUTF16(L"-- selection --\n");
  // Earlier selections left the same marker in the log, so the search runs from the end to find
  // the newest one.
  const size_t mark = ReadLog().rfind("-- selection --");
  Graphics_D3D11_SelectFormats(Query, screenBits);
  return ReadLog().substr(mark);
}

// This points at the live table, not a copy. It shows the latest selection, including one left by
// an earlier test, so call Select before reading it.
const DXGI_FORMAT* const table = Graphics_D3D11_TextureFormatTable;

}  // namespace

TEST(D3D11Formats, CapableDeviceGetsItsFirstCandidates) {
  const std::string log = Select(FullSupport());
  EXPECT_EQ(table[0], DXGI_FORMAT_R8G8B8A8_UNORM);
  EXPECT_EQ(table[5], DXGI_FORMAT_R8G8B8A8_UNORM);
  EXPECT_EQ(table[6], DXGI_FORMAT_B5G6R5_UNORM);
  EXPECT_EQ(table[7], DXGI_FORMAT_B8G8R8X8_UNORM);
  EXPECT_EQ(table[8], DXGI_FORMAT_B4G4R4A4_UNORM);
  EXPECT_EQ(table[10], DXGI_FORMAT_B5G5R5A1_UNORM);
  EXPECT_EQ(table[12], DXGI_FORMAT_BC1_UNORM);
  EXPECT_EQ(table[13], DXGI_FORMAT_R8G8B8A8_UNORM);
  EXPECT_EQ(table[17], DXGI_FORMAT_BC7_UNORM);
  // These kinds stay unknown even when the script supports everything in FullSupport.
  for (int kind = 19; kind <= 23; ++kind) EXPECT_EQ(table[kind], DXGI_FORMAT_UNKNOWN) << kind;
  EXPECT_EQ(table[29], DXGI_FORMAT_R16_FLOAT);
  EXPECT_EQ(table[35], DXGI_FORMAT_B5G6R5_UNORM);
  EXPECT_EQ(table[36], DXGI_FORMAT_B8G8R8X8_UNORM);
  // Entry 49 follows the screen depth: at the default 32 bits it matches entry 36, and at 16 bits
  // it matches entry 35.
  EXPECT_EQ(table[49], DXGI_FORMAT_B8G8R8X8_UNORM);
  EXPECT_EQ(table[50], DXGI_FORMAT_R8_UNORM);
  // The depth textures are typeless, which lets views of different formats share them. The
  // concrete depth format is kept apart, in depthView, where index 2 belongs to the 32-bit depth.
  EXPECT_EQ(table[52], DXGI_FORMAT_R24G8_TYPELESS);
  EXPECT_EQ(table[53], DXGI_FORMAT_R32_TYPELESS);
  EXPECT_EQ(Graphics_D3D11_DepthFormats.depthView[2], DXGI_FORMAT_D32_FLOAT);
  // DXT2 is expected to be reported as unusable even on this fully capable device.
  for (const char* line : {"16bit Zバッファフォーマットは DXGI_FORMAT_D16_UNORM です",
                           "24bit Zバッファフォーマットは DXGI_FORMAT_D24_UNORM_S8_UINT です",
                           "32bit Zバッファフォーマットは DXGI_FORMAT_D32_FLOAT です",
                           "16bit カラーフォーマットは DXGI_FORMAT_B5G6R5_UNORM です",
                           "ＤＸＴ１テクスチャフォーマットは DXGI_FORMAT_BC1_UNORM です",
                           "ＤＸＴ２テクスチャフォーマットは使えません",
                           "BC7_UNORM_SRGB テクスチャフォーマットは DXGI_FORMAT_BC7_UNORM_SRGB です",
                           "描画用２チャンネル浮動小数点 32 ビット型カラーフォーマットは DXGI_FORMAT_R32G32_FLOAT です"}) {
    EXPECT_NE(log.find(line), std::string::npos) << line << "\n" << log;
  }
}

TEST(D3D11Formats, MissingFormatsFallBackAsTheirKindsSay) {
  auto support = FullSupport();
  support.erase(DXGI_FORMAT_B5G6R5_UNORM);
  support.erase(DXGI_FORMAT_B5G5R5A1_UNORM);
  support.erase(DXGI_FORMAT_B8G8R8X8_UNORM);
  support.erase(DXGI_FORMAT_BC1_UNORM);
  support.erase(DXGI_FORMAT_BC3_UNORM);
  support.erase(DXGI_FORMAT_D24_UNORM_S8_UINT);
  support.erase(DXGI_FORMAT_D32_FLOAT);
  support.erase(DXGI_FORMAT_R16G16B16A16_UNORM);
  // Texture only, no render target: not a draw target.
  support[DXGI_FORMAT_R16_FLOAT] = kTexture;
  // With both small float formats no longer drawable, draw entry 43 has to move on to
  // R16G16B16A16_FLOAT, while entry 29, which is just sampled, keeps R16_FLOAT.
  support[DXGI_FORMAT_R16G16_FLOAT] = kTexture;
  const std::string log = Select(support, 16);
  EXPECT_EQ(table[6], DXGI_FORMAT_R8G8B8A8_UNORM);
  EXPECT_EQ(table[7], DXGI_FORMAT_R8G8B8A8_UNORM);
  EXPECT_EQ(table[10], DXGI_FORMAT_R8G8B8A8_UNORM);
  // Two fallbacks chain here: BC1 is missing, so entry 12 takes entry 10, which has itself fallen
  // back from B5G5R5A1 to R8G8B8A8.
  EXPECT_EQ(table[12], table[10]);
  EXPECT_EQ(table[16], table[9]);
  // Not every kind has a substitute: without R16G16B16A16_UNORM, entries 24 and 38 become unknown,
  // so users of the table must expect that value.
  EXPECT_EQ(table[24], DXGI_FORMAT_UNKNOWN);
  EXPECT_EQ(table[38], DXGI_FORMAT_UNKNOWN);
  EXPECT_EQ(table[29], DXGI_FORMAT_R16_FLOAT);
  EXPECT_EQ(table[43], DXGI_FORMAT_R16G16B16A16_FLOAT);
  EXPECT_EQ(table[35], DXGI_FORMAT_R8G8B8A8_UNORM);
  EXPECT_EQ(table[49], table[35]);  // a 16-bit screen
  EXPECT_EQ(table[52], DXGI_FORMAT_D16_UNORM);
  EXPECT_EQ(table[53], DXGI_FORMAT_D16_UNORM);
  // The view format has to change along with the texture, since a D32_FLOAT view cannot be made on
  // a D16 texture.
  EXPECT_EQ(Graphics_D3D11_DepthFormats.depthView[2], DXGI_FORMAT_D16_UNORM);
  for (const char* line : {"16bit カラーフォーマットは DXGI_FORMAT_R8G8B8A8_UNORM です",
                           "32bit カラーフォーマットは DXGI_FORMAT_R8G8B8A8_UNORM です",
                           "ＤＸＴ１テクスチャフォーマットは使えません", "ＤＸＴ５テクスチャフォーマットは使えません",
                           "24bit Zバッファフォーマットは DXGI_FORMAT_D16_UNORM です",
                           "32bit Zバッファフォーマットは DXGI_FORMAT_D16_UNORM です",
                           "使用できる ABGR 整数 16 ビット型カラーフォーマットがありませんでした",
                           "描画用１チャンネル浮動小数点 16 ビット型カラーフォーマットは DXGI_FORMAT_R16G16B16A16_FLOAT です"}) {
    EXPECT_NE(log.find(line), std::string::npos) << line << "\n" << log;
  }
  // Only the 24-bit depth missing: the 32-bit one is still its own.
  support = FullSupport();
  support.erase(DXGI_FORMAT_D24_UNORM_S8_UINT);
  // Entry 53 held D16_UNORM after the selection above, so this also shows that a new selection
  // overwrites old results.
  Select(support);
  EXPECT_EQ(table[52], DXGI_FORMAT_D16_UNORM);
  EXPECT_EQ(table[53], DXGI_FORMAT_R32_TYPELESS);
}

TEST(D3D11Formats, CapabilitiesByFeatureLevel) {
  // These odd starting values show where each result comes from: 1234 in the output was carried
  // over, anything else was set for the level.
  D3D11DeviceCaps previous{};
  previous.maxTextureWidth = previous.maxTextureHeight = 1234;
  previous.renderTargetCount = 12;
  previous.powerOfTwoOnly = 1;
  const D3D11DeviceCaps level11 = Graphics_D3D11_CapsForFeatureLevel(D3D_FEATURE_LEVEL_11_0, previous);
  EXPECT_EQ(level11.maxTextureWidth, 16384);
  EXPECT_EQ(level11.renderTargetCount, 8);
  EXPECT_EQ(level11.maxPrimitiveCount, 2147483647);
  EXPECT_EQ(level11.bgraVertexColor, 1);
  EXPECT_EQ(level11.powerOfTwoOnly, 0);
  EXPECT_EQ(level11.nonPowerOfTwoConditional, 1);
  EXPECT_EQ(level11.maxVertexIndex, 65535);
  const D3D11DeviceCaps level93 = Graphics_D3D11_CapsForFeatureLevel(D3D_FEATURE_LEVEL_9_3, previous);
  EXPECT_EQ(level93.maxTextureWidth, 4096);
  EXPECT_EQ(level93.renderTargetCount, 4);
  EXPECT_EQ(level93.maxPrimitiveCount, 1048575);
  // The 1 stored in previous reads back as -1, so test this flag against zero, not for equality
  // with 1.
  EXPECT_EQ(level93.powerOfTwoOnly, -1);  // the core's value stays
  const D3D11DeviceCaps unknown = Graphics_D3D11_CapsForFeatureLevel(static_cast<D3D_FEATURE_LEVEL>(0xc000), previous);
  EXPECT_EQ(unknown.maxTextureWidth, 1234);
  // Unlike the texture width, the count is not carried over for an unknown level: 12 goes in and 8
  // comes out, the most targets Direct3D 11 binds at once.
  EXPECT_EQ(unknown.renderTargetCount, 8);
  EXPECT_STREQ(Graphics_D3D11_FeatureLevelName(D3D_FEATURE_LEVEL_10_1), L"D3D_FEATURE_LEVEL_10_1");
}

// The number is the major shader model times 100. Minor steps are dropped, so 10_1 gives 400 just
// like 10_0, and an unknown level gives 0.
TEST(D3D11Formats, ShaderModelByFeatureLevel) {
  const struct {
    D3D_FEATURE_LEVEL level;
    int model;
  } cases[] = {{D3D_FEATURE_LEVEL_9_1, 200},  {D3D_FEATURE_LEVEL_9_2, 200},  {D3D_FEATURE_LEVEL_9_3, 200},
               {D3D_FEATURE_LEVEL_10_0, 400}, {D3D_FEATURE_LEVEL_10_1, 400}, {D3D_FEATURE_LEVEL_11_0, 500},
               {D3D_FEATURE_LEVEL_11_1, 500}, {static_cast<D3D_FEATURE_LEVEL>(0xc000), 0}};
  for (const auto& c : cases) EXPECT_EQ(Graphics_D3D11_ShaderModelOfFeatureLevel(c.level), c.model) << c.level;
}

TEST(D3D11Formats, ColorFormatsOfDxgiFormats) {
  const ColorFormat* f = Graphics_D3D11_GetFormatColorFormat(DXGI_FORMAT_B5G6R5_UNORM);
  ASSERT_NE(f, nullptr);
  // DXGI names channels from the lowest bit up, so B5G6R5 has blue in bits 0-4 and red in bits
  // 11-15. By the same rule R8G8B8A8 below has red in the lowest byte.
  EXPECT_EQ(f->RedMask, 0xF800u);
  EXPECT_EQ(f->GreenMask, 0x07E0u);
  EXPECT_EQ(f->BlueMask, 0x001Fu);
  f = Graphics_D3D11_GetFormatColorFormat(DXGI_FORMAT_R8G8B8A8_UNORM);
  ASSERT_NE(f, nullptr);
  EXPECT_EQ(f->RedMask, 0x000000FFu);
  EXPECT_EQ(f->AlphaMask, 0xFF000000u);
  EXPECT_EQ(f->BytesPerPixel, 4);
  f = Graphics_D3D11_GetFormatColorFormat(DXGI_FORMAT_R16G16_FLOAT);
  ASSERT_NE(f, nullptr);
  EXPECT_EQ(f->ChannelCount, 2);
  // The bits are per channel, so two channels of 16 make a 32-bit texel.
  EXPECT_EQ(f->ChannelBits, 16);
  EXPECT_EQ(f->IsFloat, 1);
  // Block-compressed and depth formats have no per-pixel colour layout to describe, so callers
  // must check for null.
  EXPECT_EQ(Graphics_D3D11_GetFormatColorFormat(DXGI_FORMAT_BC1_UNORM), nullptr);
  EXPECT_EQ(Graphics_D3D11_GetFormatColorFormat(DXGI_FORMAT_D16_UNORM), nullptr);
}

TEST(D3D11Formats, TheRealDeviceUnderWine) {
  // Each step needs the one before it: the libraries, then the factory, the adapters and the
  // device, and finally the capabilities and formats read from that device.
  ASSERT_EQ(Graphics_D3D11_LoadD3D11(), 0);
  ASSERT_EQ(Graphics_D3D11_LoadDXGI(1), 0);
  ASSERT_EQ(Graphics_D3D11_CreateFactory(1), 0);
  Graphics_D3D11_EnumAdapters();
  ASSERT_EQ(Graphics_D3D11_CreateDeviceObjects(), 0);
  const size_t mark = ReadLog().size();
  ASSERT_EQ(Graphics_D3D11_SetupCapsAndFormats(32), 0);
  const std::string log = ReadLog().substr(mark);
  // Some lines stop at a prefix because the answer depends on the device: the deeper depth formats
  // may be their own or a fallback, and the level may be 11_0 or 11_1.
  for (const char* line : {"Graphics Device:", "画面のフォーマットは DXGI_FORMAT_R8G8B8A8_UNORM です",
                           "16bit Zバッファフォーマットは DXGI_FORMAT_D16_UNORM です", "24bit Zバッファフォーマットは DXGI_FORMAT_",
                           "32bit Zバッファフォーマットは DXGI_FORMAT_", "使用する機能レベル:D3D_FEATURE_LEVEL_11_",
                           "同時にレンダリングできるバッファの数:8", "最大テクスチャサイズ　幅:16384 高さ:16384"}) {
    EXPECT_NE(log.find(line), std::string::npos) << line << "\n" << log;
  }
  // What every device of this level has.
  EXPECT_EQ(table[9], DXGI_FORMAT_R8G8B8A8_UNORM);
  EXPECT_EQ(table[37], DXGI_FORMAT_R8G8B8A8_UNORM);
  EXPECT_EQ(table[49], table[36]);
  // Without this check, the comparison above would also pass if both entries were unknown.
  EXPECT_NE(table[36], DXGI_FORMAT_UNKNOWN);
  // The device objects go first, because releasing them runs code inside the libraries that are
  // then unloaded.
  Graphics_D3D11_ReleaseDeviceObjects();
  Graphics_D3D11_FreeD3D11();
  Graphics_D3D11_FreeDXGI(1);
}
