// The Direct3D 9 blend set-up on a real device under Wine: the blend modes'
// render states read back from the device, the alpha tests the draw settings
// ask for, the wipe's border, and the fixed-function texture stages proved
// by the pixels they draw into a render target.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "Direct3D9/GraphicsD3D9Batch.h"
#include "Direct3D9/GraphicsD3D9Blend.h"
#include "Direct3D9/GraphicsD3D9Shader.h"
#include "Direct3D9/GraphicsD3D9StateCache.h"
#include "Direct3D9/GraphicsD3D9Texture.h"
#include "Graphics/GraphicsHandle.h"
#include "Support/D3D9Device.h"
#include "Support/D3D9StateReadback.h"
#include "Support/TestSupport.h"
#include "Windows/LibraryWin.h"

using test_support::ReadLog;
using d3d9_test::Dev;
using d3d9_test::RenderState;
using d3d9_test::StageState;

namespace {

// Both are the library's own globals: the tests write the settings, the set-up reads them, and the
// cache records what was sent to the device. They outlive each test, so a test begins its set-up
// with ResetSettings.
D3D9DeviceStateCache& cache = Graphics_D3D9_StateCache;
D3D9DrawSettings& settings = Graphics_D3D9_DrawSettings;

// Nothing set but the mode; everything is derived anew at the next set-up.
void ResetSettings(int mode) {
  settings = D3D9DrawSettings{};
  // -1 means that the user has asked for no alpha test. The zeroed structure does not say that by
  // itself.
  settings.userAlphaTestFunction = -1;
  settings.blendMode = mode;
  // Without this flag or textureChanged the set-up finds nothing to do and returns -1.
  settings.blendChanged = 1;
}

// A 16 x 16 texture, `left` in columns 0-7 and `right` in 8-15 (0xAARRGGBB),
// filled in system memory and copied to the device.
IDirect3DTexture9* MakeTexture(uint32_t left, uint32_t right) {
  // A texture in the default pool cannot be locked unless it is dynamic, so the texels are written
  // to a system memory copy and sent over with UpdateTexture. The caller owns the one reference
  // returned; a failed step gives null.
  IDirect3DTexture9* staging = nullptr;
  IDirect3DTexture9* texture = nullptr;
  if (Dev()->CreateTexture(16, 16, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_SYSTEMMEM, &staging, nullptr) != D3D_OK) return nullptr;
  D3DLOCKED_RECT locked{};
  if (staging->LockRect(0, &locked, nullptr, 0) == D3D_OK) {
    for (int y = 0; y < 16; ++y) {
      // Rows are stepped by Pitch, as the driver may make them longer than the 16 * 4 = 64 bytes
      // of texels.
      auto* row = reinterpret_cast<uint32_t*>(static_cast<uint8_t*>(locked.pBits) + y * locked.Pitch);
      for (int x = 0; x < 16; ++x) row[x] = x < 8 ? left : right;
    }
    staging->UnlockRect(0);
    if (Dev()->CreateTexture(16, 16, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_DEFAULT, &texture, nullptr) == D3D_OK &&
        Dev()->UpdateTexture(staging, texture) != D3D_OK) {
      // A texture that was not filled is dropped, so that the caller gets null rather than
      // undefined texels.
      IUnknown_Release(texture);
      texture = nullptr;
    }
  }
  IUnknown_Release(staging);
  return texture;
}

// The field order is the one Direct3D 9 fixes for the vertex format given in Draw: position with
// rhw, diffuse, specular, then two UV pairs. The size of 40 bytes is passed on as the stride.
struct Vertex {
  float x, y, z, rhw;
  D3DCOLOR diffuse, specular;
  float u0, v0, u1, v1;
};

// One device and one 16 x 16 target serve all the tests of the suite, so device state and cache
// carry over from one test to the next.
class D3D9Blend : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    // The order matters: the library is started before the device is made, and the target needs
    // the device. TearDownTestSuite undoes this in reverse.
    d3d9_test::PrepareLibrary();
    ASSERT_EQ(Library_Initialize(), 0) << ReadLog();
    device_ = new d3d9_test::Device();
    ASSERT_EQ(device_->result(), 0) << ReadLog();
    target_ = d3d9_test::MakeRenderTarget(16, 16);
    ASSERT_NE(target_, nullptr);
  }
  static void TearDownTestSuite() {
    if (target_) IUnknown_Release(target_);
    delete device_;
    Library_Terminate();
  }
  void SetUp() override {
    ASSERT_NE(Dev(), nullptr);
    // Unforced, a set-up may leave out states the cache already holds. The one test that needs a
    // full rewrite raises the flag itself.
    cache.force = 0;
  }
  void TearDown() override {
    // The settings hold plain pointers to textures that the tests release. Clearing them and the
    // first four stages keeps a later set-up from meeting a texture that is gone.
    settings.texture = settings.blendTexture = nullptr;
    for (int s = 0; s < 4; ++s) Graphics_D3D9_StateCache_SetTexture(s, nullptr);
  }

  // The whole target cleared to `background`, then one quad over it with the
  // state set up, read back as 0xAARRGGBB words.
  static std::vector<uint32_t> Draw(D3DCOLOR background, D3DCOLOR diffuse) {
    // The blend state must be applied before this call. The states set here go straight to the
    // device, past the cache, and none of them is a blend or texture stage state.
    Dev()->SetRenderTarget(0, target_);
    D3DVIEWPORT9 viewport{0, 0, 16, 16, 0.0f, 1.0f};
    Dev()->SetViewport(&viewport);
    Dev()->Clear(0, nullptr, D3DCLEAR_TARGET, background, 1.0f, 0);
    Dev()->SetRenderState(D3DRS_ZENABLE, D3DZB_FALSE);
    Dev()->SetRenderState(D3DRS_CULLMODE, D3DCULL_NONE);
    Dev()->SetRenderState(D3DRS_LIGHTING, FALSE);
    for (DWORD s = 0; s < 4; ++s) {
      // Point sampling keeps the two halves of a texture from mixing at column 8.
      Dev()->SetSamplerState(s, D3DSAMP_MINFILTER, D3DTEXF_POINT);
      Dev()->SetSamplerState(s, D3DSAMP_MAGFILTER, D3DTEXF_POINT);
    }
    Dev()->SetFVF(D3DFVF_XYZRHW | D3DFVF_DIFFUSE | D3DFVF_SPECULAR | D3DFVF_TEX2);
    // Direct3D 9 puts pixel centres at whole coordinates, so the corners lie half a pixel out,
    // from -0.5 to 15.5. That covers the 16 pixels exactly and samples each texel at its centre:
    // pixel 2 gets u = 2.5 / 16.
    const Vertex quad[4] = {
        {-0.5f, -0.5f, 0, 1, diffuse, 0xFFFFFFFF, 0, 0, 0, 0},
        {15.5f, -0.5f, 0, 1, diffuse, 0xFFFFFFFF, 1, 0, 1, 0},
        {-0.5f, 15.5f, 0, 1, diffuse, 0xFFFFFFFF, 0, 1, 0, 1},
        {15.5f, 15.5f, 0, 1, diffuse, 0xFFFFFFFF, 1, 1, 1, 1},
    };
    Dev()->BeginScene();
    Dev()->DrawPrimitiveUP(D3DPT_TRIANGLESTRIP, 2, quad, sizeof(Vertex));
    Dev()->EndScene();
    std::vector<uint32_t> pixels = d3d9_test::ReadPixels(target_, 16, 16);
    IDirect3DSurface9* backBuffer = Graphics_D3D9_Objects.backBuffer;
    // The back buffer is bound again so that the test's target does not stay the device's render
    // target after the read.
    Dev()->SetRenderTarget(0, backBuffer);
    return pixels;
  }

  static d3d9_test::Device* device_;
  static IDirect3DSurface9* target_;
};
d3d9_test::Device* D3D9Blend::device_ = nullptr;
IDirect3DSurface9* D3D9Blend::target_ = nullptr;

// Each of red, green and blue within `tolerance` of the expected colour.
::testing::AssertionResult NearColor(uint32_t actual, uint32_t expected, int tolerance = 3) {
  // The alpha byte is not compared. The default tolerance of 3 leaves room for the rounding of
  // 8-bit arithmetic, which differs between drivers.
  for (int shift : {16, 8, 0}) {
    const int a = static_cast<int>((actual >> shift) & 0xFF), e = static_cast<int>((expected >> shift) & 0xFF);
    if (std::abs(a - e) > tolerance) {
      char text[64];
      std::snprintf(text, sizeof text, "%06X, expected %06X", actual & 0xFFFFFF, expected & 0xFFFFFF);
      return ::testing::AssertionFailure() << text;
    }
  }
  return ::testing::AssertionSuccess();
}

}  // namespace

TEST_F(D3D9Blend, BlendModesBecomeTheirRowsRenderStates) {
  struct Case {
    int mode;
    DWORD blend, src, dest, op, separate, srcAlpha, destAlpha, opAlpha;
  };
  // Subtract needs the reversed subtraction of the device. Where the capability is missing, mode 3
  // is expected to fall back to adding with the inverted destination colour as source factor.
  const DWORD subtract = Graphics_D3D9_Objects.capsFlags.blendOperation ? D3DBLENDOP_REVSUBTRACT : D3DBLENDOP_ADD;
  const DWORD subtractSrc = Graphics_D3D9_Objects.capsFlags.blendOperation ? D3DBLEND_SRCALPHA : D3DBLEND_INVDESTCOLOR;
  const Case cases[] = {
      {1, TRUE, D3DBLEND_SRCALPHA, D3DBLEND_INVSRCALPHA, D3DBLENDOP_ADD, FALSE, D3DBLEND_SRCALPHA,
       D3DBLEND_INVSRCALPHA, D3DBLENDOP_ADD},
      {2, TRUE, D3DBLEND_SRCALPHA, D3DBLEND_ONE, D3DBLENDOP_ADD, FALSE, D3DBLEND_SRCALPHA, D3DBLEND_ONE,
       D3DBLENDOP_ADD},
      {3, TRUE, subtractSrc, D3DBLEND_ONE, subtract, FALSE, 0, 0, 0},
      {4, TRUE, D3DBLEND_ZERO, D3DBLEND_SRCCOLOR, D3DBLENDOP_ADD, FALSE, D3DBLEND_ZERO, D3DBLEND_SRCALPHA,
       D3DBLENDOP_ADD},
      {9, TRUE, D3DBLEND_INVDESTCOLOR, D3DBLEND_ZERO, D3DBLENDOP_ADD, FALSE, D3DBLEND_INVDESTALPHA, D3DBLEND_ZERO,
       D3DBLENDOP_ADD},
      {19, TRUE, D3DBLEND_ONE, D3DBLEND_ONE, D3DBLENDOP_REVSUBTRACT, FALSE, D3DBLEND_ONE, D3DBLEND_ONE,
       D3DBLENDOP_REVSUBTRACT},
      {27, TRUE, D3DBLEND_ZERO, D3DBLEND_INVSRCCOLOR, D3DBLENDOP_ADD, TRUE, D3DBLEND_ZERO, D3DBLEND_INVSRCALPHA,
       D3DBLENDOP_ADD},
      {31, TRUE, D3DBLEND_ONE, D3DBLEND_INVSRCCOLOR, D3DBLENDOP_ADD, TRUE, D3DBLEND_INVSRCCOLOR,
       D3DBLEND_INVSRCCOLOR, D3DBLENDOP_ADD},
      {6, FALSE, 0, 0, D3DBLENDOP_ADD, 0, 0, 0, D3DBLENDOP_ADD},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.mode);
    ResetSettings(c.mode);
    // The last argument says whether the built-in pixel shaders may be used; with 0 the set-up
    // keeps to the fixed-function stages.
    ASSERT_EQ(Graphics_D3D9_StateCache_ApplyBlend(nullptr, 0, 1, 0), 0);
    EXPECT_EQ(RenderState(D3DRS_ALPHABLENDENABLE), c.blend);
    // No Direct3D 9 blend factor or operation has the value 0, so a 0 in the row marks a state
    // that is not compared. This suits states that do not matter, such as the factors of mode 6,
    // which does not blend.
    if (c.src) {
      EXPECT_EQ(RenderState(D3DRS_SRCBLEND), c.src);
    }
    if (c.dest) {
      EXPECT_EQ(RenderState(D3DRS_DESTBLEND), c.dest);
    }
    EXPECT_EQ(RenderState(D3DRS_BLENDOP), c.op);
    if (c.separate) {
      EXPECT_EQ(RenderState(D3DRS_SEPARATEALPHABLENDENABLE), c.separate);
    }
    if (c.srcAlpha) {
      EXPECT_EQ(RenderState(D3DRS_SRCBLENDALPHA), c.srcAlpha);
    }
    if (c.destAlpha) {
      EXPECT_EQ(RenderState(D3DRS_DESTBLENDALPHA), c.destAlpha);
    }
    if (c.opAlpha) {
      EXPECT_EQ(RenderState(D3DRS_BLENDOPALPHA), c.opAlpha);
    }
    // No texture: the alpha test is off.
    EXPECT_EQ(RenderState(D3DRS_ALPHATESTENABLE), DWORD(FALSE));
    // The batch kind follows from the textures: 0 without one, 1 with a texture, and 2 when a
    // blend texture joins it, as the tests below show.
    EXPECT_EQ(Graphics_D3D9_Batch.kind, 0);
  }
}

TEST_F(D3D9Blend, TheCustomModeMapsItsFactorsAndKeepingDestinationAlphaOverridesTheAlphaPart) {
  ResetSettings(32);
  settings.customEnable = 1;
  // In order: source, destination and operation for colour, then the same for alpha. The numbers
  // are the library's own and need mapping: factor 6 means the destination colour, which Direct3D
  // 9 numbers 9, and operation 4 means the maximum, which it numbers 5.
  const int custom[6] = {6, 3, 4, 1, 10, 2};
  std::copy(custom, custom + 6, settings.custom);
  ASSERT_EQ(Graphics_D3D9_StateCache_ApplyBlend(nullptr, 0, 1, 0), 0);
  EXPECT_EQ(RenderState(D3DRS_ALPHABLENDENABLE), DWORD(TRUE));
  EXPECT_EQ(RenderState(D3DRS_SRCBLEND), DWORD(D3DBLEND_DESTCOLOR));
  EXPECT_EQ(RenderState(D3DRS_DESTBLEND), DWORD(D3DBLEND_INVSRCCOLOR));
  EXPECT_EQ(RenderState(D3DRS_BLENDOP), DWORD(D3DBLENDOP_MAX));
  EXPECT_EQ(RenderState(D3DRS_SRCBLENDALPHA), DWORD(D3DBLEND_ONE));
  EXPECT_EQ(RenderState(D3DRS_DESTBLENDALPHA), DWORD(D3DBLEND_SRCALPHASAT));
  EXPECT_EQ(RenderState(D3DRS_BLENDOPALPHA), DWORD(D3DBLENDOP_REVSUBTRACT));

  settings.customEnable = 0;
  settings.keepDestAlpha = 1;
  // The settings are changed in place, without ResetSettings, so the flag has to be raised by hand
  // or the next set-up would be refused.
  settings.blendChanged = 1;
  ASSERT_EQ(Graphics_D3D9_StateCache_ApplyBlend(nullptr, 0, 1, 0), 0);
  // Mode 32 without customEnable does not blend. The separate alpha part is still set up, as 0 *
  // source + 1 * destination.
  EXPECT_EQ(RenderState(D3DRS_ALPHABLENDENABLE), DWORD(FALSE));
  EXPECT_EQ(RenderState(D3DRS_SEPARATEALPHABLENDENABLE), DWORD(TRUE));
  EXPECT_EQ(RenderState(D3DRS_SRCBLENDALPHA), DWORD(D3DBLEND_ZERO));
  EXPECT_EQ(RenderState(D3DRS_DESTBLENDALPHA), DWORD(D3DBLEND_ONE));
  EXPECT_EQ(RenderState(D3DRS_BLENDOPALPHA), DWORD(D3DBLENDOP_ADD));
}

TEST_F(D3D9Blend, TexturedDrawsChooseTheirAlphaTest) {
  IDirect3DTexture9* texture = MakeTexture(0xFF808080, 0xFF808080);
  ASSERT_NE(texture, nullptr);
  struct Case {
    const char* name;
    int mode, textureAlpha, transparencyTest, userFunction;
    DWORD blend, test, reference, function;
  };
  // Each row changes one reason for testing. The derived tests use 0 for an alpha texture and 16
  // for the transparency test, both with GREATER; the user's function replaces them along with the
  // reference of 77.
  const Case cases[] = {
      // A texture with alpha in mode 0 draws alpha-blended, tested at 0.
      {"alpha texture in mode 0", 0, 1, 0, -1, TRUE, TRUE, 0, D3DCMP_GREATER},
      {"plain texture in mode 0", 0, 0, 0, -1, FALSE, FALSE, 0, 0},
      {"transparency test", 0, 0, 1, -1, FALSE, TRUE, 16, D3DCMP_GREATER},
      {"blending without the test at 0", 15, 0, 0, -1, TRUE, FALSE, 0, 0},
      {"the user's test wins", 1, 1, 0, D3DCMP_LESS, TRUE, TRUE, 77, D3DCMP_LESS},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ResetSettings(c.mode);
    settings.texture = texture;
    settings.textureAlpha = c.textureAlpha;
    settings.transparencyTest = c.transparencyTest;
    settings.userAlphaTestFunction = c.userFunction;
    settings.userAlphaTestReference = 77;
    ASSERT_EQ(Graphics_D3D9_StateCache_ApplyBlend(nullptr, 0, 1, 0), 0);
    EXPECT_EQ(Graphics_D3D9_Batch.kind, 1);
    EXPECT_EQ(RenderState(D3DRS_ALPHABLENDENABLE), c.blend);
    EXPECT_EQ(RenderState(D3DRS_ALPHATESTENABLE), c.test);
    // With the test off the reference and function have no effect, so they may keep older values
    // and are not compared.
    if (c.test) {
      EXPECT_EQ(RenderState(D3DRS_ALPHAREF), c.reference);
      EXPECT_EQ(RenderState(D3DRS_ALPHAFUNC), c.function);
    }
    IDirect3DBaseTexture9* bound = nullptr;
    Dev()->GetTexture(0, &bound);
    EXPECT_EQ(bound, texture);
    // GetTexture adds a reference to what it returns, and without this release the texture would
    // outlive the test.
    if (bound) IUnknown_Release(bound);
  }
  // The pointer leaves the settings and the stage before the reference is given up, so that
  // neither points to a destroyed texture.
  settings.texture = nullptr;
  Graphics_D3D9_StateCache_SetTexture(0, nullptr);
  IUnknown_Release(texture);
}

TEST_F(D3D9Blend, OnlyTexturesChangedRebindsTheTexturesAndNothingChangedIsRefused) {
  IDirect3DTexture9* first = MakeTexture(0xFF000000, 0xFF000000);
  IDirect3DTexture9* second = MakeTexture(0xFFFFFFFF, 0xFFFFFFFF);
  ASSERT_TRUE(first && second);
  ResetSettings(1);
  settings.texture = first;
  ASSERT_EQ(Graphics_D3D9_StateCache_ApplyBlend(nullptr, 0, 1, 0), 0);
  // The first call has used up the change flag, so the same call again reports -1 and sets
  // nothing.
  EXPECT_EQ(Graphics_D3D9_StateCache_ApplyBlend(nullptr, 0, 1, 0), -1);

  // A marker written behind the cache's back: mode 1 uses SRCALPHA here, so if ONE is still there
  // afterwards, the second set-up did not send the source factor.
  Dev()->SetRenderState(D3DRS_SRCBLEND, D3DBLEND_ONE);
  settings.texture = second;
  // Just this flag is raised, and blendChanged stays 0. The set-up then takes the short way
  // through the textures and clears the flag.
  settings.textureChanged = 1;
  ASSERT_EQ(Graphics_D3D9_StateCache_ApplyBlend(nullptr, 0, 1, 0), 0);
  EXPECT_EQ(settings.textureChanged, 0);
  IDirect3DBaseTexture9* bound = nullptr;
  Dev()->GetTexture(0, &bound);
  EXPECT_EQ(bound, second);
  if (bound) IUnknown_Release(bound);
  // The blend states were left alone.
  EXPECT_EQ(RenderState(D3DRS_SRCBLEND), DWORD(D3DBLEND_ONE));
  settings.texture = nullptr;
  Graphics_D3D9_StateCache_SetTexture(0, nullptr);
  IUnknown_Release(first);
  IUnknown_Release(second);
}

TEST_F(D3D9Blend, TheWipeTestsItsBorderOrRampsItAndSkipsAtTheLastStep) {
  IDirect3DTexture9* texture = MakeTexture(0xFF808080, 0xFF808080);
  IDirect3DTexture9* blend = MakeTexture(0xFF808080, 0xFF808080);
  ASSERT_TRUE(texture && blend);
  // Sets up a wipe from scratch: kind 1 selects it, `border` is the step reached and `range` the
  // width of the soft edge. Shaders are allowed by the last argument, so the check for a null
  // shader below means something.
  const auto wipe = [&](int border, int range, int textureAlpha) {
    ResetSettings(0);
    settings.texture = texture;
    settings.blendTexture = blend;
    settings.blendTextureKind = 1;
    settings.borderParam = border;
    settings.borderRange = range;
    settings.textureAlpha = textureAlpha;
    return Graphics_D3D9_StateCache_ApplyBlend(nullptr, 0, 1, 1);
  };
  // Range 1, border 0, a texture with alpha: alpha >= 1 passes.
  ASSERT_EQ(wipe(0, 1, 1), 0);
  EXPECT_EQ(Graphics_D3D9_Batch.kind, 2);
  EXPECT_EQ(RenderState(D3DRS_ALPHATESTENABLE), DWORD(TRUE));
  // Border 0 gives a reference of 1, not 0: with GREATEREQUAL a reference of 0 would let every
  // pixel through.
  EXPECT_EQ(RenderState(D3DRS_ALPHAREF), 1u);
  EXPECT_EQ(RenderState(D3DRS_ALPHAFUNC), DWORD(D3DCMP_GREATEREQUAL));
  EXPECT_EQ(RenderState(D3DRS_ALPHABLENDENABLE), DWORD(FALSE));
  EXPECT_EQ(RenderState(D3DRS_TEXTUREFACTOR), 0x00FFFFFFu);
  EXPECT_EQ(Graphics_D3D9_Batch.skipDraw, 0);
  // With a blend texture the fixed-function stages draw, even when shaders are allowed.
  IDirect3DPixelShader9* shader = reinterpret_cast<IDirect3DPixelShader9*>(1);
  // The pointer starts out as something other than null, so a null afterwards is the device's
  // answer and not a leftover.
  Dev()->GetPixelShader(&shader);
  EXPECT_EQ(shader, nullptr);

  ASSERT_EQ(wipe(40, 1, 0), 0);
  // Range 1 is a hard edge, decided by the alpha test alone, and above 0 the border itself is the
  // reference.
  EXPECT_EQ(RenderState(D3DRS_ALPHAREF), 40u);

  // Range 100, border 128: K 768, width 768 - 385 = 383 below 512, so the
  // factor alpha 255 - 383 * 255 / 512 = 65 is subtracted and stage 1 doubles.
  ASSERT_EQ(wipe(128, 100, 0), 0);
  // A wider range needs partly transparent pixels, so blending takes the place of the alpha test.
  EXPECT_EQ(RenderState(D3DRS_ALPHABLENDENABLE), DWORD(TRUE));
  EXPECT_EQ(RenderState(D3DRS_ALPHATESTENABLE), DWORD(FALSE));
  // The division drops its fraction: 383 * 255 / 512 is 190.75, taken as 190, and 255 - 190 = 65
  // is 0x41 in the factor's alpha byte.
  EXPECT_EQ(RenderState(D3DRS_TEXTUREFACTOR), 0x41FFFFFFu);
  EXPECT_EQ(StageState(0, D3DTSS_ALPHAOP), DWORD(D3DTOP_SUBTRACT));
  EXPECT_EQ(StageState(1, D3DTSS_ALPHAOP), DWORD(D3DTOP_MODULATE2X));
  // Border 20 of range 30: width 1280 - 100 = 1180 above 1024: (1180 - 1024) * 64 / 256 = 39 added, x4.
  ASSERT_EQ(wipe(20, 30, 0), 0);
  // 156 * 64 / 256 is exactly 39, or 0x27.
  EXPECT_EQ(RenderState(D3DRS_TEXTUREFACTOR), 0x27FFFFFFu);
  EXPECT_EQ(StageState(0, D3DTSS_ALPHAOP), DWORD(D3DTOP_ADD));
  EXPECT_EQ(StageState(1, D3DTSS_ALPHAOP), DWORD(D3DTOP_MODULATE4X));

  ASSERT_EQ(wipe(255, 100, 0), 0);
  // The set-up still returns 0 at the last border step. A caller learns from skipDraw, not from
  // the result, that there is nothing to draw.
  EXPECT_EQ(Graphics_D3D9_Batch.skipDraw, 1);
  // The flag is derived again by each full set-up, so an ordinary one clears it. The reset also
  // takes both texture pointers out of the settings before their release.
  ResetSettings(0);
  ASSERT_EQ(Graphics_D3D9_StateCache_ApplyBlend(nullptr, 0, 1, 0), 0);
  EXPECT_EQ(Graphics_D3D9_Batch.skipDraw, 0);
  IUnknown_Release(texture);
  IUnknown_Release(blend);
}

TEST_F(D3D9Blend, TextureStageGroupsDrawTheirColours) {
  struct Case {
    const char* name;
    int mode, useDiffuseColor, useDiffuseAlpha;
    uint32_t texel, diffuse, background, expected;
  };
  // The texel C8 64 32 is 200, 100, 50. Half of it by diffuse 0x80 is 64 32 19, and its inverse is
  // 55, 155, 205, or 37 9B CD. In the last row the blue 200 becomes 200 * 0.5 + 127.5 = 228, and
  // 228 * 200 / 255 gives about 178, or B2.
  const Case cases[] = {
      {"plain copies the texel", 0, 0, 0, 0xFFC86432, 0xFF000000, 0xFF000000, 0xC86432},
      {"diffuse colour modulates", 1, 1, 0, 0xFFC86432, 0xFF808080, 0xFF000000, 0x643219},
      {"inverted source", 10, 0, 0, 0xFFC86432, 0xFFFFFFFF, 0xFF000000, 0x379BCD},
      {"four times", 12, 0, 0, 0xFF201008, 0xFFFFFFFF, 0xFF000000, 0x804020},
      {"premultiplied by the diffuse alpha", 17, 0, 1, 0xFFC86432, 0x80FFFFFF, 0xFF000000, 0x643219},
      // (texel x 0.5 + white x 0.5) multiplies the background.
      {"multiply with alpha", 11, 0, 0, 0xFF0064C8, 0x80FFFFFF, 0xFFC8C8C8, 0x648BB2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    IDirect3DTexture9* texture = MakeTexture(c.texel, c.texel);
    ASSERT_NE(texture, nullptr);
    ResetSettings(c.mode);
    settings.texture = texture;
    settings.useDiffuseColor = c.useDiffuseColor;
    settings.useDiffuseAlpha = c.useDiffuseAlpha;
    ASSERT_EQ(Graphics_D3D9_StateCache_ApplyBlend(nullptr, 0, 1, 0), 0);
    const std::vector<uint32_t> pixels = Draw(c.background, c.diffuse);
    ASSERT_EQ(pixels.size(), 256u);
    // Row 5, column 5 lies well inside the quad. The size check before it keeps the index valid if
    // the pixels could not be read.
    EXPECT_TRUE(NearColor(pixels[5 * 16 + 5], c.expected));
    settings.texture = nullptr;
    Graphics_D3D9_StateCache_SetTexture(0, nullptr);
    IUnknown_Release(texture);
  }
}

TEST_F(D3D9Blend, CrossFadeAndMaskedBlendTexturesDrawThroughTheStages) {
  IDirect3DTexture9* texture = MakeTexture(0xFFFF0000, 0xFFFF0000);   // red
  IDirect3DTexture9* blend = MakeTexture(0xFF0000FF, 0x000000FF);     // blue, opaque left only
  // The blend texture has the same blue on both sides and differs in alpha alone, so a difference
  // between the halves can come from nothing but the mask.
  ASSERT_TRUE(texture && blend);

  // Cross-fade: the factor's share of the blend texture, the rest the texture.
  ResetSettings(0);
  settings.texture = texture;
  settings.blendTexture = blend;
  settings.blendTextureKind = 0;
  // The factor counts out of 255: blue gets 64 / 255, or 0x40, and red keeps the remaining 191, or
  // 0xBF.
  settings.crossFadeFactor = 64;
  ASSERT_EQ(Graphics_D3D9_StateCache_ApplyBlend(nullptr, 0, 1, 0), 0);
  std::vector<uint32_t> pixels = Draw(0xFF000000, 0xFFFFFFFF);
  ASSERT_EQ(pixels.size(), 256u);
  EXPECT_TRUE(NearColor(pixels[5 * 16 + 2], 0xBF0040)) << "factor 64";

  // Masked: the blend texture's alpha masks the texture; mode 0 becomes
  // alpha blending through the transparency test.
  ResetSettings(0);
  settings.texture = texture;
  settings.blendTexture = blend;
  settings.blendTextureKind = 2;
  settings.transparencyTest = 1;
  ASSERT_EQ(Graphics_D3D9_StateCache_ApplyBlend(nullptr, 0, 1, 0), 0);
  EXPECT_EQ(RenderState(D3DRS_ALPHABLENDENABLE), DWORD(TRUE));
  // The green background is neither texture's colour, so it shows exactly where the mask lets the
  // target through. Columns 2 and 12 sample the opaque and the clear half.
  pixels = Draw(0xFF00FF00, 0xFFFFFFFF);
  ASSERT_EQ(pixels.size(), 256u);
  EXPECT_TRUE(NearColor(pixels[5 * 16 + 2], 0xFF0000)) << "under the opaque half";
  EXPECT_TRUE(NearColor(pixels[5 * 16 + 12], 0x00FF00)) << "under the clear half";

  IUnknown_Release(texture);
  IUnknown_Release(blend);
}

TEST_F(D3D9Blend, ACallersDescriptionIsWrittenAndMakesTheNextDrawDeriveAgain) {
  IDirect3DTexture9* texture = MakeTexture(0xFF102030, 0xFF102030);
  ASSERT_NE(texture, nullptr);
  D3D9BlendDesc desc{};
  desc.alphaTestEnable = 1;
  desc.alphaRef = 9;
  desc.alphaFunc = D3DCMP_NOTEQUAL;
  desc.alphaBlendEnable = 1;
  // A field of -1 asks for the state to be left as it is. The odd texture factor written to the
  // device below proves this, as it has to survive the call.
  desc.separateAlphaEnable = -1;
  desc.textureFactor = -1;
  desc.srcBlend = D3DBLEND_ONE;
  desc.destBlend = D3DBLEND_ONE;
  desc.blendOp = D3DBLENDOP_MAX;
  desc.srcBlendAlpha = desc.destBlendAlpha = desc.blendOpAlpha = -1;
  desc.stageCount = 1;
  desc.stages[0].texture = texture;
  // The last two fields are the colour's second argument and its operation, read back below as
  // COLORARG2 and COLOROP.
  desc.stages[0].entry = {0, 0, D3DTA_TEXTURE, -1, D3DTOP_SELECTARG1, D3DTA_TEXTURE, D3DTA_DIFFUSE, D3DTOP_ADD};
  Dev()->SetRenderState(D3DRS_TEXTUREFACTOR, 0x12345678);
  ResetSettings(0);
  // Lowered so that the 1 found at the end must come from SetBlendDesc itself.
  settings.blendChanged = 0;
  ASSERT_EQ(Graphics_D3D9_StateCache_SetBlendDesc(desc, 0), 0);
  EXPECT_EQ(RenderState(D3DRS_ALPHAREF), 9u);
  EXPECT_EQ(RenderState(D3DRS_ALPHAFUNC), DWORD(D3DCMP_NOTEQUAL));
  EXPECT_EQ(RenderState(D3DRS_BLENDOP), DWORD(D3DBLENDOP_MAX));
  EXPECT_EQ(RenderState(D3DRS_TEXTUREFACTOR), 0x12345678u);
  EXPECT_EQ(StageState(0, D3DTSS_COLOROP), DWORD(D3DTOP_ADD));
  EXPECT_EQ(StageState(0, D3DTSS_COLORARG2), DWORD(D3DTA_DIFFUSE));
  IDirect3DBaseTexture9* bound = nullptr;
  Dev()->GetTexture(0, &bound);
  EXPECT_EQ(bound, texture);
  if (bound) IUnknown_Release(bound);
  // The device now holds states that the draw settings do not describe. Both flags are raised so
  // that the next ApplyBlend derives everything anew instead of returning -1.
  EXPECT_EQ(settings.blendChanged, 1);
  EXPECT_EQ(settings.textureChanged, 1);
  Graphics_D3D9_StateCache_SetTexture(0, nullptr);
  IUnknown_Release(texture);
}

TEST_F(D3D9Blend, AForcedSetUpRewritesEveryStageAndDisablesTheRest) {
  ResetSettings(1);
  ASSERT_EQ(Graphics_D3D9_StateCache_ApplyBlend(nullptr, 0, 1, 0), 0);
  // These three writes go past the cache, which still believes that mode 1 is in place. An
  // unforced set-up could skip them as unchanged; the forced one has to put them right.
  Dev()->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_ADDSMOOTH);
  Dev()->SetTextureStageState(5, D3DTSS_COLOROP, D3DTOP_MODULATE);
  Dev()->SetRenderState(D3DRS_SRCBLEND, D3DBLEND_ZERO);
  cache.force = 1;
  ASSERT_EQ(Graphics_D3D9_StateCache_ApplyBlend(nullptr, 0, 1, 0), 0);
  cache.force = 0;
  // Without a texture stage 0 simply passes the diffuse colour on.
  EXPECT_EQ(StageState(0, D3DTSS_COLOROP), DWORD(D3DTOP_SELECTARG2));
  EXPECT_EQ(StageState(0, D3DTSS_COLORARG2), DWORD(D3DTA_DIFFUSE));
  EXPECT_EQ(StageState(1, D3DTSS_COLOROP), DWORD(D3DTOP_DISABLE));
  // Mode 1 does not use stage 5 at all, so its being disabled shows that the forced set-up goes on
  // past the last stage in use.
  EXPECT_EQ(StageState(5, D3DTSS_COLOROP), DWORD(D3DTOP_DISABLE));
  EXPECT_EQ(RenderState(D3DRS_SRCBLEND), DWORD(D3DBLEND_SRCALPHA));
  EXPECT_EQ(cache.blend.stageCount, 2);
}

// Needs no device, as the table is plain data, and so runs outside the fixture. It visits every
// combination of the five indices.
TEST(D3D9TextureStageTable, RecordsAreClosedAndGroupOneHasNoBlendTextureRecords) {
  const D3D9TextureStageTable& table = Graphics_D3D9_TextureStageTable;
  for (int g = 0; g < D3D9StageGroups; ++g) {
    for (int kind = 0; kind < D3D9BlendKinds; ++kind) {
      for (int dc = 0; dc < 2; ++dc) {
        for (int da = 0; da < 2; ++da) {
          for (int h = 0; h < D3D9TextureAlphaModes; ++h) {
            const D3D9TextureStageRecord& r = table.records[g][kind][dc][da][h];
            // A record needs one more stage than it counts, for the closing entry that disables
            // colour and alpha. The check must stop the test, because stages[r.count] is read
            // next.
            ASSERT_LT(r.count, D3D9StageRecordMax);
            EXPECT_EQ(r.stages[r.count].colorOp, D3DTOP_DISABLE);
            EXPECT_EQ(r.stages[r.count].alphaOp, D3DTOP_DISABLE);
            // In group 1 a record with a blend texture is empty: its first stage is already the
            // closing one. All other records have at least one working stage.
            if (g == 1 && kind > 0) {
              EXPECT_EQ(r.count, 0);
            }
            if (g != 1 || kind == 0) {
              EXPECT_GT(r.count, 0) << g << kind << dc << da << h;
            }
          }
        }
      }
    }
  }
}

TEST_F(D3D9Blend, BuiltInPixelShadersStandForTheStagesUnlessABlendTextureIsSet) {
  ASSERT_EQ(Graphics_D3D9_Shaders_Create(), 1);
  ASSERT_EQ(Graphics_D3D9_Shaders.usable, 1) << ReadLog();
  IDirect3DTexture9* texture = MakeTexture(0xFF808080, 0xFF808080);
  IDirect3DTexture9* blend = MakeTexture(0xFF808080, 0xFF808080);
  ASSERT_TRUE(texture && blend);
  // Gives back the reference from GetPixelShader before returning, so the pointer serves for
  // comparison and must not be used to call the shader.
  const auto bound = [] {
    IDirect3DPixelShader9* shader = nullptr;
    Dev()->GetPixelShader(&shader);
    if (shader) IUnknown_Release(shader);
    return shader;
  };

  // Inverted source colour, texture alpha ignored.
  ResetSettings(10);
  settings.texture = texture;
  ASSERT_EQ(Graphics_D3D9_StateCache_ApplyBlend(nullptr, 0, 1, 1), 0);
  // Checked first, since a missing shader would be null and would match a device with no shader
  // bound.
  ASSERT_NE(Graphics_D3D9_Shaders.textured[0][2][0][1][0], nullptr);
  EXPECT_EQ(bound(), Graphics_D3D9_Shaders.textured[0][2][0][1][0]);
  EXPECT_EQ(cache.pixelShaderLibrary, 1);
  // No texture: the group's no-texture shader.
  ResetSettings(12);
  ASSERT_EQ(Graphics_D3D9_StateCache_ApplyBlend(nullptr, 0, 1, 1), 0);
  EXPECT_EQ(bound(), Graphics_D3D9_Shaders.noTexture[3][0]);
  // Shaders not allowed: the fixed-function stages, no shader.
  ResetSettings(10);
  settings.texture = texture;
  ASSERT_EQ(Graphics_D3D9_StateCache_ApplyBlend(nullptr, 0, 1, 0), 0);
  EXPECT_EQ(bound(), nullptr);
  // The stages reach the same inversion as the shader by reading the texture through the
  // complement flag, which yields 1 - texel.
  EXPECT_EQ(StageState(0, D3DTSS_COLORARG1), DWORD(D3DTA_TEXTURE | D3DTA_COMPLEMENT));
  // A blend texture always draws through the stages.
  ResetSettings(0);
  settings.texture = texture;
  settings.blendTexture = blend;
  ASSERT_EQ(Graphics_D3D9_StateCache_ApplyBlend(nullptr, 0, 1, 1), 0);
  EXPECT_EQ(bound(), nullptr);

  // A plain set-up with no textures and no shaders comes before the releases, so that the settings
  // hold no pointer to the textures given up below.
  ResetSettings(0);
  ASSERT_EQ(Graphics_D3D9_StateCache_ApplyBlend(nullptr, 0, 1, 0), 0);
  Graphics_D3D9_Shaders_Release();
  IUnknown_Release(texture);
  IUnknown_Release(blend);
}

// The white graph lent a device texture for the test: graphs get theirs
// through the texture upload, which this test does not run.
class LentGraphTexture {
 public:
  // Builds the chain the library follows from a graph to its device texture: entry, first piece,
  // source_, set_, texture. The entry points into this object, which must therefore stay where it
  // is while the loan lasts. No reference is taken, so the texture has to live longer than the
  // loan.
  LentGraphTexture(int graph, IDirect3DBaseTexture9* texture)
      : entry_(Graphics_Image_GetGraphEntry(graph, 0)) {
    if (!entry_) return;
    pieceCount_ = entry_->pieceCount;
    piece_ = entry_->pieces[0].texture;
    set_.texture = texture;
    source_.backendTexture = &set_;
    // One piece is enough, as the set-up uses just the first texture of a graph.
    entry_->pieceCount = 1;
    entry_->pieces[0].texture = &source_;
  }
  // Puts the graph's own piece back before source_ and set_ are destroyed, or the shared white
  // graph would be left pointing at dead members.
  ~LentGraphTexture() {
    if (!entry_) return;
    entry_->pieceCount = pieceCount_;
    entry_->pieces[0].texture = piece_;
  }
  // False when the graph has no entry; nothing was changed then, and the destructor has nothing to
  // restore.
  bool ok() const { return entry_ != nullptr; }

 private:
  GraphHandleEntry* entry_;
  int32_t pieceCount_ = 0;
  GraphSourceTexture* piece_ = nullptr;
  GraphSourceTexture source_{};
  D3D9TextureSet set_{};
};

TEST_F(D3D9Blend, GraphHandlesResolveToTheirFirstTexture) {
  IDirect3DTexture9* texture = MakeTexture(0xFF808080, 0xFF808080);
  ASSERT_NE(texture, nullptr);
  const int white = Graphics_Image_GetWhiteGraph();
  ASSERT_GE(white, 0);
  {
    // The inner block ends the loan before the texture is released at the end of the test.
    LentGraphTexture lent(white, texture);
    ASSERT_TRUE(lent.ok());
    const auto stageTexture = [](DWORD stage) {
      IDirect3DBaseTexture9* bound = nullptr;
      Dev()->GetTexture(stage, &bound);
      if (bound) IUnknown_Release(bound);
      return bound;
    };
    // The x4 groups without a texture draw the white graph's texture.
    ResetSettings(12);
    ASSERT_EQ(Graphics_D3D9_StateCache_ApplyBlend(nullptr, 0, 1, 0), 0);
    EXPECT_EQ(stageTexture(0), texture);
    EXPECT_EQ(StageState(0, D3DTSS_COLOROP), DWORD(D3DTOP_MODULATE4X));
    ResetSettings(1);
    ASSERT_EQ(Graphics_D3D9_StateCache_ApplyBlend(nullptr, 0, 1, 0), 0);
    // The white graph stands in just for groups that multiply up a texture. Mode 1 draws the
    // diffuse colour by itself and leaves stage 0 empty.
    EXPECT_EQ(stageTexture(0), nullptr);

    // A description's stage textures as handles, or as device textures.
    D3D9BlendDesc desc{};
    // With every state at -1 the description changes nothing but the stages, so the checks below
    // concern the textures alone.
    desc.alphaTestEnable = desc.alphaRef = desc.alphaFunc = desc.alphaBlendEnable = desc.separateAlphaEnable = -1;
    desc.textureFactor = desc.srcBlend = desc.destBlend = desc.blendOp = -1;
    desc.srcBlendAlpha = desc.destBlendAlpha = desc.blendOpAlpha = -1;
    desc.stageCount = 2;
    desc.stages[0].entry = {0, -1, -1, -1, -1, -1, -1, -1};
    desc.stages[1] = desc.stages[0];
    // The texture field is a pointer that can also carry a graph handle, widened through intptr_t.
    // The second argument of SetBlendDesc tells which it is: 1 for handles, 0 for device textures.
    desc.stages[1].texture = reinterpret_cast<void*>(static_cast<intptr_t>(white));
    ASSERT_EQ(Graphics_D3D9_StateCache_SetBlendDesc(desc, 1), 0);
    EXPECT_EQ(stageTexture(1), texture);
    // -1 is no graph, and resolving it unbinds the stage rather than keeping the texture of the
    // call before.
    desc.stages[1].texture = reinterpret_cast<void*>(static_cast<intptr_t>(-1));
    ASSERT_EQ(Graphics_D3D9_StateCache_SetBlendDesc(desc, 1), 0);
    EXPECT_EQ(stageTexture(1), nullptr);
    desc.stages[1].texture = texture;
    ASSERT_EQ(Graphics_D3D9_StateCache_SetBlendDesc(desc, 0), 0);
    EXPECT_EQ(stageTexture(1), texture);
    // The last description left the texture bound to stage 1. Both stages are cleared through the
    // cache, so that it does not go on holding a texture that is released below.
    Graphics_D3D9_StateCache_SetTexture(0, nullptr);
    Graphics_D3D9_StateCache_SetTexture(1, nullptr);
  }
  IUnknown_Release(texture);
}
