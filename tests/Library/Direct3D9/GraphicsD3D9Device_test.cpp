// The Direct3D 9 device on the library's window under Wine: the Direct3D
// object, the device and its log lines, the format table, the capability
// values, the wrappers (plain, asynchronous-safe, from a load thread), the
// multi-sample fitting and the max-brightness volume, read back as pixels.
#include <gtest/gtest.h>

#include <initializer_list>
#include <string>
#include <thread>

#include "Direct3D11/GraphicsD3D11Brightness.h"
#include "Direct3D9/GraphicsD3D9StateCache.h"
#include "Graphics/Graphics.h"
#include "Graphics/GraphicsDispatch.h"
#include "Support/D3D9Device.h"
#include "Support/LoadThread.h"
#include "Support/TestSupport.h"
#include "Windows/LibraryWin.h"

using test_support::ExpectInOrder;
using test_support::ReadLog;

namespace {

// Alias for the back end's shared state. The tests read it and also write it (extendedRefused,
// maxBrightnessVolume), and it outlives each test, so a test that changes a field has to put it
// back.
D3D9DeviceObjects& g = Graphics_D3D9_Objects;

// The library is started once for the suite, while each test that needs a device builds its own
// d3d9_test::Device. Globals therefore carry over from one test to the next.
class D3D9Device : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    d3d9_test::PrepareLibrary();
    ASSERT_EQ(Library_Initialize(), 0) << ReadLog();
    // The tests read Direct3D 9 state directly, so a start that ended with another selector value
    // stops the suite setup here.
    ASSERT_EQ(Graphics_GetBackendSelector(), 0);
  }
  static void TearDownTestSuite() { Library_Terminate(); }
};

// Makes an 8 x 8, one-level texture and returns null when creation fails, so callers can assert on
// the pointer. The caller owns the reference. fromLoaderThread goes straight to the wrapper: 0 is
// the plain call, 1 hands the work to the main thread.
IDirect3DTexture9* MakeTexture(D3DPOOL pool, int fromLoaderThread) {
  IDirect3DTexture9* texture = nullptr;
  return IDirect3DDevice9_CreateTexture_AsyncSafe(8, 8, 1, 0, D3DFMT_A8R8G8B8, pool, &texture, nullptr,
                                                  fromLoaderThread) == D3D_OK
             ? texture
             : nullptr;
}

}  // namespace

// Runs before the library starts (the first suite of this file).
TEST(D3D9BackEndChoice, ChoosingItBeforeTheStartForbidsDirect3D11AndMaybeTheExtendedObjects) {
  // Selecting a back end is refused once the library runs, so this stops the test at once if the
  // suite order changes and the fixture has already started it.
  ASSERT_EQ(Library_IsInitialized(), 0);
  // Argument 0 refuses the extended objects and 1 permits them again. Both directions are checked
  // because the flag is kept between calls.
  ASSERT_EQ(Graphics_D3D9_SelectBackEnd(0), 0);
  EXPECT_EQ(GetHardwareRenderingAllowed(), 1);
  EXPECT_EQ(Graphics_GetDirect3D11Disabled(), 1);
  EXPECT_EQ(g.extendedRefused, 1);
  ASSERT_EQ(Graphics_D3D9_SelectBackEnd(1), 0);
  EXPECT_EQ(g.extendedRefused, 0);
  // The public device choice: 1 and 2 are Direct3D 9, plain or extended, 3 lets Direct3D 11 start.
  struct Choice {
    // The last three fields are the values expected from the three getters after choosing the
    // type.
    int type, hardware, direct3D11Disabled, extendedRefused;
  };
  // The order makes the flags move: extendedRefused is 0 on entry, so type 1 has to set it and
  // type 2 has to clear it. Type 3 must clear the Direct3D 11 flag that type 2 left at 1, and type
  // 0 must switch hardware rendering off.
  for (const Choice& c : {Choice{1, 1, 1, 1}, Choice{2, 1, 1, 0}, Choice{3, 1, 0, 0}, Choice{0, 0, 0, 0}}) {
    SCOPED_TRACE(c.type);
    ASSERT_EQ(SelectGraphicsDeviceType(c.type), 0);
    EXPECT_EQ(GetHardwareRenderingAllowed(), c.hardware);
    EXPECT_EQ(Graphics_GetDirect3D11Disabled(), c.direct3D11Disabled);
    EXPECT_EQ(g.extendedRefused, c.extendedRefused);
  }
  EXPECT_EQ(SelectGraphicsDeviceType(4), -1);
  // The loop ends on type 0, with hardware rendering off. This call leaves the choice that the
  // fixture's tests start from, where the extended objects are expected.
  ASSERT_EQ(Graphics_D3D9_SelectBackEnd(1), 0);
}

TEST_F(D3D9Device, ChoosingTheBackEndAfterTheStartIsRefused) {
  EXPECT_EQ(Graphics_D3D9_SelectBackEnd(0), -1);
  // Argument 0 would have set this flag to 1 before the start, so a value of 0 shows that the
  // refused call changed nothing.
  EXPECT_EQ(g.extendedRefused, 0);
}

TEST_F(D3D9Device, ComesUpOnTheLibraryWindowLoggingEachStepAndGoesAgain) {
  // The log keeps growing across tests. Its length before the device is made marks where this
  // test's lines begin, so messages from earlier devices cannot satisfy or spoil the searches
  // below.
  const size_t from = ReadLog().size();
  {
    // The device lives as long as this block. Its end tears everything down, which the checks
    // after the brace rely on.
    d3d9_test::Device device;
    ASSERT_EQ(device.result(), 0) << ReadLog().substr(from);
    EXPECT_EQ(Graphics_D3D9_HasDirect3D(), 1);
    EXPECT_EQ(Graphics_D3D9_HasDirect3D9Ex(), 1);
    EXPECT_EQ(Graphics_D3D9_IsDeviceReady(), 1);
    // IDirect3DDevice9Ex derives from IDirect3DDevice9, so with the extended objects both fields
    // hold the same device. The casts compare plain addresses.
    EXPECT_EQ(static_cast<void*>(g.device), static_cast<void*>(g.deviceEx));
    ASSERT_NE(g.swapChain, nullptr);
    ASSERT_NE(g.backBuffer, nullptr);
    D3DPRESENT_PARAMETERS params{};
    ASSERT_EQ(g.swapChain->GetPresentParameters(&params), D3D_OK);
    EXPECT_EQ(params.hDeviceWindow, Window_GetOutputWindowHandle());
    EXPECT_EQ(params.BackBufferWidth, 320u);
    EXPECT_EQ(params.BackBufferHeight, 240u);
    EXPECT_TRUE(params.Windowed);
    EXPECT_EQ(params.SwapEffect, D3DSWAPEFFECT_COPY);
    // Direct3D 9 lets a back buffer be locked when it was created with this flag, and the timed
    // lock transfer in the log needs that. The mask ignores other flags that may be set.
    EXPECT_EQ(params.Flags & D3DPRESENTFLAG_LOCKABLE_BACKBUFFER, static_cast<DWORD>(D3DPRESENTFLAG_LOCKABLE_BACKBUFFER));
    // The display format sets the screen depth.
    EXPECT_EQ(g.displayFormat, D3DFMT_X8R8G8B8);
    EXPECT_EQ(GetScreenColorBitDepth(), 32);
    // Capabilities reach the graphics core; Direct3D 9 positions take the half-pixel shift.
    EXPECT_EQ(Graphics_DrawState.deviceCapsFlag, 0);
    // One limit serves both directions, so the smaller one counts: 4096 x 2048 gives 2048.
    EXPECT_EQ(Graphics_Image_TextureCaps.maxTextureSize,
              static_cast<int32_t>(std::min(g.caps.MaxTextureWidth, g.caps.MaxTextureHeight)));
    EXPECT_GT(Graphics_Image_TextureCaps.maxTextureSize, 0);
    EXPECT_EQ(g.capsFlags.vertexShader30, g.capsFlags.pixelShader30);
    // The low word holds the major version in its high byte, so 2.0 is 0x200. Without the mask,
    // the bits above would make any version pass.
    EXPECT_EQ(g.capsFlags.vertexShader20, (g.caps.VertexShaderVersion & 0xFFFF) >= 0x200);
    EXPECT_GE(g.renderTargetCount, 1);
    EXPECT_LE(g.renderTargetCount, 8);
    EXPECT_EQ(IDirect3DDevice9_TestCooperativeLevel(), 0);
  }
  EXPECT_EQ(Graphics_D3D9_IsDeviceReady(), 0);
  EXPECT_EQ(Graphics_D3D9_HasDirect3D(), 0);
  EXPECT_EQ(g.swapChain, nullptr);
  EXPECT_EQ(g.backBuffer, nullptr);
  // Read after the block, because the last two expected lines are written while the device is torn
  // down.
  const std::string log = ReadLog();
  // Names that depend on the device are cut off after "D3DFMT_", so whichever format was picked
  // still matches. The entries follow the order of the setup steps, so moving a step or its
  // message means moving its entry here.
  ExpectInOrder(log, from,
                {"IDirect3D9Ex オブジェクトを取得します.... 成功", "IDirect3DDevice9Ex オブジェクトを取得します.... ",
                 "頂点演算を使用します", "成功", "Driver:", "  Description:", "画面のフォーマットは D3DFMT_X8R8G8B8 です",
                 "16bit Zバッファフォーマットは D3DFMT_D16 です", "24bit Zバッファフォーマットは D3DFMT_",
                 "32bit Zバッファフォーマットは D3DFMT_", "16bit カラーフォーマットは D3DFMT_",
                 "アルファテスト用 32bit カラーフォーマットは D3DFMT_A8R8G8B8 です", "ＤＸＴ１テクスチャフォーマットは",
                 "描画用２チャンネル浮動小数点 32 ビット型",
                 "A8R8G8B8 カラーフォーマットは頂点テクスチャフェッチに使用",
                 "X1R5G5B5 カラーフォーマットは頂点テクスチャフェッチに使用", "一度に描画できるプリミティブの最大数:",
                 "対応している最大頂点インデックス:", "同時にレンダリングできるバッファの数:", "最大テクスチャサイズ　幅:",
                 "テクスチャステージテンポラリレジスタ：", "減算合成のハードウェア対応：",
                 "ハードウェア頂点シェーダーバージョンコード：", "エミュレーション頂点シェーダーバージョンコード：",
                 "ピクセルシェーダーバージョンコード：",
                 // The timed square fits the 320 x 240 back buffer, so its lock works.
                 "バックバッファロック転送の時間:", "nsec  一時的な描画可能バッファを使用した転送の時間:",
                 "バックバッファロックを使用", "Direct3DDevice9 の解放 2", "d3d9.dll の解放 1"});
  // The plain object must not be requested when the extended one was obtained. The extended
  // message has "Ex" before the space, so it does not match this text.
  EXPECT_EQ(log.find("IDirect3D9 オブジェクトを取得します", from), std::string::npos);
  EXPECT_EQ(log.find("バックバッファが対応していないフォーマット", from), std::string::npos);
  EXPECT_EQ(log.find("バックバッファはロックできません", from), std::string::npos);
}

// A new device has nothing bound and has been sent no material colour source.
TEST_F(D3D9Device, SettingUpTheDeviceForgetsWhatTheCacheHeldOfTheOldOne) {
  D3D9DeviceStateCache& cache = Graphics_D3D9_StateCache;
  // The whole cache is copied and written back at the end, since the values planted below describe
  // no real device.
  const D3D9DeviceStateCache saved = cache;
  cache.fvf = D3DFVF_XYZRHW;
  // The value 8 is just a non-null marker. Nothing may call through these pointers or release
  // them, so the setup has to overwrite them without touching what they point to.
  cache.vertexShader = reinterpret_cast<IDirect3DVertexShader9*>(8);
  cache.pixelShader = reinterpret_cast<IDirect3DPixelShader9*>(8);
  cache.vertexDeclaration = reinterpret_cast<IDirect3DVertexDeclaration9*>(8);
  cache.vertexBuffer = reinterpret_cast<IDirect3DVertexBuffer9*>(8);
  cache.indexBuffer = reinterpret_cast<IDirect3DIndexBuffer9*>(8);
  cache.vertexStride = 28;
  cache.diffuseFromVertex = cache.specularFromVertex = 1;
  cache.stateChanged = 0;
  {
    d3d9_test::Device device;
    ASSERT_EQ(device.result(), 0);
    EXPECT_EQ(cache.fvf, 0u);
    EXPECT_EQ(cache.vertexShader, nullptr);
    EXPECT_EQ(cache.pixelShader, nullptr);
    EXPECT_EQ(cache.vertexDeclaration, nullptr);
    EXPECT_EQ(cache.vertexBuffer, nullptr);
    EXPECT_EQ(cache.indexBuffer, nullptr);
    EXPECT_EQ(cache.vertexStride, 0u);
    // 255 is neither 0 nor 1, so it cannot be mistaken for a source that was already sent. The
    // planted 1 must be gone.
    EXPECT_EQ(cache.diffuseFromVertex, 255);
    EXPECT_EQ(cache.specularFromVertex, 255);
    EXPECT_EQ(cache.stateChanged, 1);
  }
  cache = saved;
}

// Caps as a device could report them, and what the back end and the
// graphics core take from them.
TEST_F(D3D9Device, CapabilityFlagsFollowTheCaps) {
  // The first row of fields is fed in as caps, the second holds the expected results. model3 is a
  // single field because the two 3.0 flags are expected to agree in each case.
  struct Case {
    DWORD vertexShader, pixelShader, primitiveMisc, textureCaps, maxWidth, maxHeight, renderTargets;
    int vs20, ps20, model3, tempRegister, blendOperation, powerOfTwo, square, conditional, maxSize, targetCount;
  };
  // The cases also cover the limits: 4096 x 2048 gives a size of 2048, 12 render targets are cut
  // to 8, and 0 targets stay 0. In the last case width 0 becomes 256, which is then the smaller of
  // 256 and 512.
  const Case cases[] = {
      // Shader model 3 in both: all four shader flags; the full caps word
      // has the shader kind in its high bits.
      {0xFFFE0300, 0xFFFF0300, D3DPMISCCAPS_TSSARGTEMP | D3DPMISCCAPS_BLENDOP, 0, 4096, 2048, 4,
       1, 1, 1, 1, 1, 0, 0, 0, 2048, 4},
      // 3.0 in one of the two only: both 3.0 flags off.
      {0xFFFE0300, 0xFFFF0200, 0, D3DPTEXTURECAPS_POW2 | D3DPTEXTURECAPS_NONPOW2CONDITIONAL, 2048, 2048, 1,
       1, 1, 0, 0, 0, 1, 0, 1, 2048, 1},
      {0xFFFE0200, 0xFFFF0300, D3DPMISCCAPS_BLENDOP, D3DPTEXTURECAPS_SQUAREONLY, 1024, 1024, 12,
       1, 1, 0, 0, 1, 0, 1, 0, 1024, 8},
      // Below 2.0; a zero texture size reads as 256.
      {0xFFFE0101, 0xFFFF0104, D3DPMISCCAPS_TSSARGTEMP, 0, 0, 512, 0, 0, 0, 0, 1, 0, 0, 0, 0, 256, 0},
  };
  // Applying caps writes to globals that outlive this test, so the snapshot has to be taken before
  // the first case runs.
  const d3d9_test::CoreCapsSnapshot saved;
  for (const Case& c : cases) {
    D3DCAPS9 caps{};
    caps.VertexShaderVersion = c.vertexShader;
    caps.PixelShaderVersion = c.pixelShader;
    caps.PrimitiveMiscCaps = c.primitiveMisc;
    caps.TextureCaps = c.textureCaps;
    caps.MaxTextureWidth = c.maxWidth;
    caps.MaxTextureHeight = c.maxHeight;
    caps.NumSimultaneousRTs = c.renderTargets;
    caps.MaxTextureBlendStages = 6;
    // No device exists here. The caps are passed in as a plain structure, which lets the test
    // cover combinations that the machine's own driver would not report.
    ASSERT_EQ(Graphics_D3D9_ApplyDeviceCaps(caps), 0);
    const D3D9CapsFlags& f = g.capsFlags;
    SCOPED_TRACE(testing::Message() << std::hex << c.vertexShader << " " << c.pixelShader);
    EXPECT_EQ(f.vertexShader20, c.vs20);
    EXPECT_EQ(f.pixelShader20, c.ps20);
    EXPECT_EQ(f.vertexShader30, c.model3);
    EXPECT_EQ(f.pixelShader30, c.model3);
    EXPECT_EQ(f.textureStageTempRegister, c.tempRegister);
    EXPECT_EQ(f.blendOperation, c.blendOperation);
    EXPECT_EQ(Graphics_DrawState.blendOperationsAvailable, c.blendOperation);
    EXPECT_EQ(f.maxTextureBlendStages, 6);
    EXPECT_EQ(Graphics_Image_TextureCaps.powerOfTwoRequired, c.powerOfTwo);
    EXPECT_EQ(Graphics_Image_TextureCaps.squareRequired, c.square);
    EXPECT_EQ(Graphics_Image_TextureCaps.nonPowerOfTwoConditional, c.conditional);
    EXPECT_EQ(Graphics_Image_TextureCaps.maxTextureSize, c.maxSize);
    // The replacement for zero is written to the stored caps as well, so later readers of g.caps
    // see 256 and not the reported 0.
    EXPECT_EQ(g.caps.MaxTextureWidth, c.maxWidth ? c.maxWidth : 256u);
    EXPECT_EQ(g.renderTargetCount, c.targetCount);
    EXPECT_EQ(Graphics_DrawState.deviceCapsFlag, 0);
  }
  saved.Restore();
}

TEST_F(D3D9Device, WithoutTheExtendedObjectsThePlainDeviceComesUp) {
  // Set directly, because Graphics_D3D9_SelectBackEnd returns -1 once the library has started.
  g.extendedRefused = 1;
  const size_t from = ReadLog().size();
  {
    d3d9_test::Device device;
    ASSERT_EQ(device.result(), 0) << ReadLog().substr(from);
    EXPECT_EQ(Graphics_D3D9_HasDirect3D9Ex(), 0);
    EXPECT_EQ(g.deviceEx, nullptr);
    EXPECT_NE(g.device, nullptr);
    // A second load keeps the one module, which the stop unloads.
    EXPECT_EQ(Graphics_D3D9_LoadD3D9(), 0);
    EXPECT_EQ(GetModuleHandleW(L"d3d9.dll"), g.module);
  }
  // Put back after the device is gone, so the tests that follow get the extended objects again.
  g.extendedRefused = 0;
  // GetModuleHandleW finds a module that is still loaded without adding a reference. Had the
  // second load above taken one of its own, the single unload at the stop would leave the module
  // in place and this would fail.
  EXPECT_EQ(GetModuleHandleW(L"d3d9.dll"), nullptr);
  const std::string log = ReadLog();
  ExpectInOrder(log, from,
                {"IDirect3D9 オブジェクトを取得します.... 成功", "IDirect3DDevice9 オブジェクトを取得します.... ",
                 "頂点演算を使用します", "成功", "画面のフォーマットは"});
  EXPECT_EQ(log.find("IDirect3D9Ex", from), std::string::npos);
}

TEST_F(D3D9Device, TheNewBackBufferHoldsTheBackgroundColourAndAClearReadsBack) {
  int32_t (&colour)[4] = Graphics_DrawState.backgroundColor;
  const int32_t saved[4] = {colour[0], colour[1], colour[2], colour[3]};
  // The colour is in place before the device is made, because the check is on what the setup
  // itself puts into the new back buffer. The order is red, green, blue, alpha, so these values
  // read back as 0x2080C0.
  colour[0] = 0x20, colour[1] = 0x80, colour[2] = 0xC0, colour[3] = 0xFF;
  d3d9_test::Device device;
  // Restored before the first assertion, so a failed device creation does not leave the test
  // colour behind for later tests.
  for (int i = 0; i < 4; ++i) colour[i] = saved[i];
  ASSERT_EQ(device.result(), 0);
  std::vector<uint32_t> pixels = d3d9_test::ReadPixels(g.backBuffer, 320, 240);
  ASSERT_EQ(pixels.size(), 320u * 240u);
  // The top byte is masked off because the X8R8G8B8 display format gives it no meaning.
  EXPECT_EQ(pixels.front() & 0xFFFFFFu, 0x2080C0u);
  EXPECT_EQ(pixels.back() & 0xFFFFFFu, 0x2080C0u);
  // The right and bottom edges are exclusive: x runs from 10 to 29 and y from 20 to 39. The reads
  // below take the first and last pixel inside, then (30, 40) and (10, 19) just outside.
  const D3DRECT part{10, 20, 30, 40};
  ASSERT_EQ(IDirect3DDevice9_Clear(1, &part, D3DCLEAR_TARGET, 0xFF336699u, 1.0f, 0), D3D_OK);
  pixels = d3d9_test::ReadPixels(g.backBuffer, 320, 240);
  EXPECT_EQ(pixels[20 * 320 + 10] & 0xFFFFFFu, 0x336699u);
  EXPECT_EQ(pixels[39 * 320 + 29] & 0xFFFFFFu, 0x336699u);
  EXPECT_EQ(pixels[40 * 320 + 30] & 0xFFFFFFu, 0x2080C0u);
  EXPECT_EQ(pixels[19 * 320 + 10] & 0xFFFFFFu, 0x2080C0u);
}

TEST_F(D3D9Device, EveryFormatChosenIsOneTheDeviceTakesAndTheCopiesFollowTheScreenDepth) {
  d3d9_test::Device device;
  ASSERT_EQ(device.result(), 0);
  // Points into the live table, so the same pointer shows the new entries after each
  // Graphics_D3D9_SelectFormats call further down.
  const D3DFORMAT* t = Graphics_D3D9_TextureFormatTable;
  const D3DFORMAT display = g.displayFormat;
  for (int kind = 6; kind <= 48; ++kind) {
    // These five kinds are expected to stay unset whatever the device offers.
    if (kind >= 19 && kind <= 23) {
      EXPECT_EQ(t[kind], D3DFMT_UNKNOWN) << kind;
      continue;
    }
    // An unset entry means that no format was chosen for the kind, so there is nothing to ask the
    // device about.
    if (t[kind] == D3DFMT_UNKNOWN) continue;
    // Kinds from 35 up are drawn into, so they are checked with render-target usage. A format can
    // be fine as a texture and still be refused as a target.
    const DWORD usage = kind >= 35 ? static_cast<DWORD>(D3DUSAGE_RENDERTARGET) : 0;
    EXPECT_EQ(g.direct3D->CheckDeviceFormat(0, D3DDEVTYPE_HAL, display, usage, D3DRTYPE_TEXTURE, t[kind]), D3D_OK)
        << "kind " << kind << " format " << t[kind];
  }
  // These kinds must have a format, so the skip above cannot hide a table that was left empty.
  for (int kind : {6, 8, 9, 10, 11}) EXPECT_NE(t[kind], D3DFMT_UNKNOWN) << kind;
  EXPECT_EQ(t[17], t[9]);
  EXPECT_EQ(t[18], t[9]);
  EXPECT_EQ(t[51], D3DFMT_D16);
  for (int kind : {52, 53}) {
    // D3DFMT_D16 is accepted here without a check of its own. Any other depth format must be one
    // that works with the display format.
    if (t[kind] != D3DFMT_D16) {
      EXPECT_EQ(Graphics_D3D9_CheckDepthFormat(0, D3DDEVTYPE_HAL, display, display, t[kind]), 0) << kind;
    }
  }

  // The screen-depth kinds, for a 32-bit and a 16-bit screen.
  struct DepthCase {
    int bits;
    int copies[6];
    int target, alphaTest;
  };
  // Kinds 0 to 5 repeat other entries. On a 32-bit screen kind 2 equals kind 9, on a 16-bit screen
  // kind 8. The same step of one applies to the others: 7 to 6, 11 to 10 and, for the target, 36
  // to 35.
  const DepthCase cases[] = {{32, {7, 7, 9, 9, 11, 11}, 36, 11}, {16, {6, 6, 8, 8, 10, 10}, 35, 10}};
  for (const DepthCase& c : cases) {
    ASSERT_EQ(Graphics_D3D9_SelectFormats(display, c.bits), 0);
    for (int kind = 0; kind < 6; ++kind) EXPECT_EQ(t[kind], t[c.copies[kind]]) << c.bits << " bits, kind " << kind;
    EXPECT_EQ(t[49], t[c.target]) << c.bits;
    EXPECT_EQ(t[50], t[c.alphaTest]) << c.bits;
  }
}

TEST_F(D3D9Device, WrappersForwardAndTheAsyncSafeFormWithFlagZeroIsThePlainCall) {
  // Without a device the buffer creators fail before calling anything.
  IDirect3DVertexBuffer9* vertices = nullptr;
  EXPECT_EQ(IDirect3DDevice9_CreateVertexBuffer_AsyncSafe(64, 0, 0, D3DPOOL_SYSTEMMEM, &vertices, 0), -1);
  EXPECT_EQ(vertices, nullptr);
  d3d9_test::Device device;
  ASSERT_EQ(device.result(), 0);

  // A colour fill of a render target through the asynchronous-safe form.
  IDirect3DSurface9* target = d3d9_test::MakeRenderTarget(16, 16);
  ASSERT_NE(target, nullptr);
  ASSERT_EQ(IDirect3DDevice9_ColorFill_AsyncSafe(target, nullptr, 0xFF102030u, 0), D3D_OK);
  // The edges are exclusive, so (3, 3) is the last pixel of the second fill and (4, 4) still shows
  // the first. Alpha differs between the fills and is compared too, as the target keeps it.
  const RECT corner{0, 0, 4, 4};
  ASSERT_EQ(IDirect3DDevice9_ColorFill(target, &corner, 0x80405060u), D3D_OK);
  std::vector<uint32_t> pixels = d3d9_test::ReadPixels(target, 16, 16);
  ASSERT_EQ(pixels.size(), 256u);
  EXPECT_EQ(pixels[3 * 16 + 3], 0x80405060u);
  EXPECT_EQ(pixels[4 * 16 + 4], 0xFF102030u);
  IUnknown_Release_AsyncSafe(target, 0);

  // A texture written through a lock and copied into a default-pool one
  // reads back through its surface.
  IDirect3DTexture9* source = MakeTexture(D3DPOOL_SYSTEMMEM, 0);
  ASSERT_NE(source, nullptr);
  D3DLOCKED_RECT locked{};
  ASSERT_EQ(IDirect3DTexture9_LockRect_AsyncSafe(source, 0, &locked, nullptr, 0, 0), D3D_OK);
  // Rows are stepped by the pitch in bytes, which may be larger than the 32 bytes of eight pixels.
  // Each pixel holds its own position, x in red and y in blue: (3, 5) becomes 0xFF030005, so
  // swapped axes would show.
  for (int y = 0; y < 8; ++y)
    for (int x = 0; x < 8; ++x)
      reinterpret_cast<uint32_t*>(static_cast<uint8_t*>(locked.pBits) + y * locked.Pitch)[x] = 0xFF000000u | (x << 16) | y;
  ASSERT_EQ(IDirect3DTexture9_UnlockRect_AsyncSafe(source, 0, 0), D3D_OK);
  IDirect3DTexture9* copy = nullptr;
  ASSERT_EQ(IDirect3DDevice9_CreateTexture(8, 8, 1, D3DUSAGE_RENDERTARGET, D3DFMT_A8R8G8B8, D3DPOOL_DEFAULT, &copy,
                                           nullptr),
            D3D_OK);
  // UpdateTexture copies from system memory to the default pool, which is why the two textures
  // were made in those pools with the same size and format.
  ASSERT_EQ(IDirect3DDevice9_UpdateTexture_AsyncSafe(source, copy, 0), D3D_OK);
  IDirect3DSurface9* level = nullptr;
  ASSERT_EQ(IDirect3DTexture9_GetSurfaceLevel_AsyncSafe(copy, 0, &level, 0), D3D_OK);
  pixels = d3d9_test::ReadPixels(level, 8, 8);
  ASSERT_EQ(pixels.size(), 64u);
  EXPECT_EQ(pixels[5 * 8 + 3], 0xFF030005u);
  // GetSurfaceLevel added a reference of its own, so the level is released as well as the texture.
  IUnknown_Release(level);
  IUnknown_Release(copy);
  IUnknown_Release(source);

  // Vertex and index buffers (an extended device takes no managed pool): a
  // refused creation gives -1, not its code; what a lock wrote a second lock
  // reads.
  EXPECT_EQ(IDirect3DDevice9_CreateVertexBuffer_AsyncSafe(0, 0, 0, D3DPOOL_SYSTEMMEM, &vertices, 0), -1);
  ASSERT_EQ(IDirect3DDevice9_CreateVertexBuffer_AsyncSafe(64, 0, 0, D3DPOOL_SYSTEMMEM, &vertices, 0), 0);
  IDirect3DIndexBuffer9* indices = nullptr;
  ASSERT_EQ(IDirect3DDevice9_CreateIndexBuffer_AsyncSafe(32, 0, D3DFMT_INDEX16, D3DPOOL_SYSTEMMEM, &indices, 0), 0);
  void* data = nullptr;
  ASSERT_EQ(IDirect3DBuffer9_Lock_AsyncSafe(vertices, 0, 64, &data, 0, 0), D3D_OK);
  static_cast<uint8_t*>(data)[63] = 0x5A;
  ASSERT_EQ(IDirect3DBuffer9_Unlock(vertices), D3D_OK);
  // Offset 0 with size 0 locks the whole buffer. Byte 63 is the last of the 64, so it also shows
  // that the full size is reachable.
  ASSERT_EQ(IDirect3DBuffer9_Lock(vertices, 0, 0, &data, D3DLOCK_READONLY), D3D_OK);
  EXPECT_EQ(static_cast<uint8_t*>(data)[63], 0x5A);
  ASSERT_EQ(IDirect3DBuffer9_Unlock_AsyncSafe(vertices, 0), D3D_OK);
  ASSERT_EQ(IDirect3DBuffer9_Lock(indices, 0, 0, &data, 0), D3D_OK);
  static_cast<uint16_t*>(data)[15] = 0x1234;
  ASSERT_EQ(IDirect3DBuffer9_Unlock(indices), D3D_OK);
  // A partial lock returns a pointer to its offset. Byte 30 is where index 15 starts, the last of
  // the sixteen 2-byte indices, so the value is read at the start of data.
  ASSERT_EQ(IDirect3DBuffer9_Lock(indices, 30, 2, &data, D3DLOCK_READONLY), D3D_OK);
  EXPECT_EQ(*static_cast<uint16_t*>(data), 0x1234);
  IDirect3DBuffer9_Unlock(indices);
  // A result of 0 means that this was the last reference, so neither creation nor locking left
  // another one behind.
  EXPECT_EQ(IUnknown_Release_AsyncSafe(indices, 0), 0u);
  EXPECT_EQ(IUnknown_Release(vertices), 0u);
}

// The device is single-threaded: a load thread's calls run on the main
// thread while it serves requests; any other thread's request is refused.
TEST_F(D3D9Device, LoadThreadCallsRunOnTheMainThreadAndOtherThreadsAreRefused) {
  d3d9_test::Device device;
  ASSERT_EQ(device.result(), 0);
  uint32_t thread = 0;
  IDirect3DTexture9* made = nullptr;
  ULONG released = 1;
  // The lambda writes to locals captured by reference. They are read after Run has returned.
  ASSERT_TRUE(load_thread_test::Run([&] {
    thread = GetCurrentThreadId();
    made = MakeTexture(D3DPOOL_SYSTEMMEM, 1);
    if (!made) return;
    // The extra reference keeps the texture alive through the release from the load thread: the
    // count goes from 1 to 2 and back to 1. The main thread then uses the texture and drops the
    // last reference itself.
    made->AddRef();
    released = IUnknown_Release_AsyncSafe(made, 1);
  }));
  EXPECT_NE(thread, GetCurrentThreadId());
  ASSERT_NE(made, nullptr);
  EXPECT_EQ(released, 1u);
  D3DSURFACE_DESC desc{};
  ASSERT_EQ(made->GetLevelDesc(0, &desc), D3D_OK);
  EXPECT_EQ(desc.Width, 8u);
  EXPECT_EQ(made->Release(), 0u);

  // A marker that is not null, so a refused call that wrote anything to the output, even null,
  // would be noticed. It must never be used as an object.
  IDirect3DTexture9* texture = reinterpret_cast<IDirect3DTexture9*>(1);
  HRESULT refused = D3D_OK;
  std::thread other([&] { refused = IDirect3DDevice9_CreateTexture_AsyncSafe(8, 8, 1, 0, D3DFMT_A8R8G8B8,
                                                                             D3DPOOL_SYSTEMMEM, &texture, nullptr, 1); });
  other.join();
  EXPECT_EQ(refused, -1);
  EXPECT_EQ(texture, reinterpret_cast<IDirect3DTexture9*>(1)) << "nothing was created";
}

TEST_F(D3D9Device, MultiSampleFittingLowersTheCountToOneTheFormatAndDepthTake) {
  d3d9_test::Device device;
  ASSERT_EQ(device.result(), 0);
  // Asks the driver about a windowed surface (TRUE) and receives the number of quality levels.
  // Valid quality values run from 0 to that number minus 1.
  const auto supported = [](D3DFORMAT format, D3DMULTISAMPLE_TYPE count, DWORD* levels) {
    return g.direct3D->CheckDeviceMultiSampleType(0, D3DDEVTYPE_HAL, format, TRUE, count, levels) == D3D_OK;
  };
  D3DMULTISAMPLE_TYPE count = D3DMULTISAMPLE_16_SAMPLES;
  // Count and quality are both input and output. 100 is a deliberately high request, so the
  // fitting has to lower it to what the formats allow.
  DWORD quality = 100;
  ASSERT_EQ(Graphics_D3D9_FitMultiSampleParam_AsyncSafe(D3DFMT_X8R8G8B8, &count, &quality, 0, 0), 0);
  DWORD colourLevels = 0, depthLevels = 0;
  if (count != D3DMULTISAMPLE_NONE) {
    ASSERT_TRUE(supported(D3DFMT_X8R8G8B8, count, &colourLevels));
    ASSERT_TRUE(supported(D3DFMT_D16, count, &depthLevels));
    // The quality has to be valid for colour and depth together: with 4 and 2 levels the highest
    // common value is 1.
    EXPECT_EQ(quality, std::min(colourLevels, depthLevels) - 1);
  } else {
    EXPECT_EQ(quality, 0u);
  }
  // Counts above the fitted one are refused by one of the two formats.
  for (int above = count + 1; above <= D3DMULTISAMPLE_16_SAMPLES; ++above) {
    const auto type = static_cast<D3DMULTISAMPLE_TYPE>(above);
    EXPECT_FALSE(supported(D3DFMT_X8R8G8B8, type, &colourLevels) && supported(D3DFMT_D16, type, &depthLevels))
        << above;
  }
  // With fail-on-first a refused count fails with quality 0.
  if (count != D3DMULTISAMPLE_16_SAMPLES && !supported(D3DFMT_X8R8G8B8, D3DMULTISAMPLE_16_SAMPLES, &colourLevels)) {
    D3DMULTISAMPLE_TYPE strict = D3DMULTISAMPLE_16_SAMPLES;
    quality = 5;
    EXPECT_EQ(Graphics_D3D9_FitMultiSampleParam(D3DFMT_X8R8G8B8, &strict, &quality, 1), -1);
    EXPECT_EQ(quality, 0u);
  }
  // Asking for no multi-sampling succeeds even with fail-on-first, and the quality passed in is
  // still reset to 0.
  D3DMULTISAMPLE_TYPE none = D3DMULTISAMPLE_NONE;
  quality = 7;
  EXPECT_EQ(Graphics_D3D9_FitMultiSampleParam(D3DFMT_X8R8G8B8, &none, &quality, 1), 0);
  EXPECT_EQ(quality, 0u);
}

// The volume sampled by the fixed pipeline at chosen texels: each shows the
// full-brightness colour of twice its coordinates, and the darkest corner white.
TEST_F(D3D9Device, TheMaxBrightnessVolumeHoldsTheFullBrightnessColours) {
  d3d9_test::Device device;
  ASSERT_EQ(device.result(), 0);
  ASSERT_EQ(Graphics_D3D9_CreateMaxBrightnessVolume(), 0);
  ASSERT_NE(g.maxBrightnessVolume, nullptr);
  D3DVOLUME_DESC desc{};
  ASSERT_EQ(g.maxBrightnessVolume->GetLevelDesc(0, &desc), D3D_OK);
  EXPECT_EQ(desc.Width, 128u);
  EXPECT_EQ(desc.Depth, 128u);
  EXPECT_EQ(desc.Format, D3DFMT_X8R8G8B8);

  struct Texel {
    int x, y, z;
  };
  // (7, 7, 7) is the last texel of the white corner and (8, 0, 0) the first one past it on an
  // axis. The others cover a single channel, mixed colours and a grey.
  const Texel texels[] = {{0, 0, 0}, {7, 7, 7}, {64, 0, 0}, {10, 40, 90}, {127, 3, 60}, {8, 0, 0}, {30, 30, 30}};
  IDirect3DDevice9_SetTexture(0, g.maxBrightnessVolume);
  // Point filtering returns the stored texel. Blending with neighbours would change the colours,
  // most visibly at the edge of the white corner.
  IDirect3DDevice9_SetSamplerState(0, D3DSAMP_MINFILTER, D3DTEXF_POINT);
  IDirect3DDevice9_SetSamplerState(0, D3DSAMP_MAGFILTER, D3DTEXF_POINT);
  // Passes the texture colour through unchanged, without multiplying it by a vertex colour.
  IDirect3DDevice9_SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_SELECTARG1);
  IDirect3DDevice9_SetTextureStageState(0, D3DTSS_COLORARG1, D3DTA_TEXTURE);
  IDirect3DDevice9_SetRenderState(D3DRS_ZENABLE, FALSE);
  IDirect3DDevice9_SetRenderState(D3DRS_LIGHTING, FALSE);
  // A volume needs three texture coordinates, hence the size flag. XYZRHW positions are already in
  // screen pixels, so no matrices have to be set.
  IDirect3DDevice9_SetFVF(D3DFVF_XYZRHW | D3DFVF_TEX1 | D3DFVF_TEXCOORDSIZE3(0));
  // The layout must match the FVF set above: four floats of position, then three of texture
  // coordinates, 28 bytes in all.
  struct Vertex {
    float x, y, z, rhw, u, v, w;
  };
  ASSERT_EQ(IDirect3DDevice9_BeginScene(), D3D_OK);
  for (size_t i = 0; i < std::size(texels); ++i) {
    const Texel& t = texels[i];
    // Half a texel is added to hit the centre: x = 64 gives 64.5 / 128, about 0.504. Without it
    // the coordinate would lie on the border between two texels.
    const float u = (t.x + 0.5f) / 128, v = (t.y + 0.5f) / 128, w = (t.z + 0.5f) / 128;
    // Each texel gets its own 8 x 8 square in the top rows, so the seven of them cover x from 0 to
    // 55.
    const float left = i * 8.0f, right = left + 8;
    const Vertex quad[] = {{left, 0, 0, 1, u, v, w}, {right, 0, 0, 1, u, v, w}, {left, 8, 0, 1, u, v, w},
                           {right, 8, 0, 1, u, v, w}};
    ASSERT_EQ(IDirect3DDevice9_DrawPrimitiveUP(D3DPT_TRIANGLESTRIP, 2, quad, sizeof(Vertex)), D3D_OK);
  }
  ASSERT_EQ(IDirect3DDevice9_EndScene(), D3D_OK);
  // A bound texture is held by the device, so it is unbound before the test releases it.
  IDirect3DDevice9_SetTexture(0, nullptr);
  const std::vector<uint32_t> pixels = d3d9_test::ReadPixels(g.backBuffer, 320, 8);
  ASSERT_EQ(pixels.size(), 320u * 8u);
  for (size_t i = 0; i < std::size(texels); ++i) {
    const Texel& t = texels[i];
    unsigned char red = 255, green = 255, blue = 255;
    // In the corner where all three coordinates are below 8 the initial white stays. Elsewhere the
    // colour is computed from doubled coordinates: (10, 40, 90) asks for 20, 80, 180.
    if (t.x >= 8 || t.y >= 8 || t.z >= 8) Graphics_RGBToMaxBrightnessRGB(2 * t.x, 2 * t.y, 2 * t.z, &red, &green, &blue);
    const uint32_t expected = (uint32_t{red} << 16) | (uint32_t{green} << 8) | blue;
    // Reads the middle of the square, away from its edges, so the half-pixel shift does not
    // matter. For i = 3 that is x = 28, y = 4.
    EXPECT_EQ(pixels[4 * 320 + i * 8 + 4] & 0xFFFFFFu, expected) << t.x << "," << t.y << "," << t.z;
  }
  // Released and cleared while the device still exists, as the local device object is destroyed at
  // the end of the test.
  IUnknown_Release(g.maxBrightnessVolume);
  g.maxBrightnessVolume = nullptr;
}
