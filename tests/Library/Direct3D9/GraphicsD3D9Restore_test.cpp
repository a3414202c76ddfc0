// A Direct3D 9 device reported lost when the window becomes active again:
// every device object goes, the back end starts anew, the graphs keep their
// handles and get their pixels back through the game's restore, which also
// draws the mask again (the mask screen comes back cleared), the font comes
// back, and the next frame is drawn as before.
// The sheet helpers call Library_Initialize(), so this test takes turns with
// the other window tests.
#include <gtest/gtest.h>

#include <windows.h>

#include <atomic>
#include <cstdint>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "Core/Handle.h"
#include "Core/Memory.h"
#include "Direct3D9/GraphicsD3D9Device.h"
#include "Direct3D9/GraphicsD3D9HandleObjects.h"
#include "Direct3D9/GraphicsD3D9Shader.h"
#include "Direct3D9/GraphicsD3D9StateCache.h"
#include "Direct3D9/GraphicsD3D9Surface.h"
#include "Direct3D9/GraphicsD3D9Wrappers.h"
#include "Font/Font.h"
#include "Font/FontDraw.h"
#include "Graphics/Graphics.h"
#include "Graphics/GraphicsLoad.h"
#include "Graphics/GraphicsScreen.h"
#include "Graphics/GraphicsShader.h"
#include "Graphics/GraphicsDeviceHandles.h"
#include "Graphics/GraphicsDispatch.h"
#include "Graphics/GraphicsHandle.h"
#include "Graphics/Mask.h"
#include "Support/BufferHandleSupport.h"
#include "Support/RendererSheet.h"
#include "Support/ShadowMapSupport.h"
#include "Support/TestSupport.h"
#include "Windows/Window.h"

using test_support::ReadLog;

namespace {

uint32_t Pixel(int x, int y) {
  return 0xFF000000u | static_cast<uint32_t>(x * 9) << 16 | static_cast<uint32_t>(y * 7) << 8 | 0x40u;
}

constexpr int kGraphWidth = 24, kGraphHeight = 16;
int g_graph = -1, g_mask = -1;
int g_restores = 0;

// The game's restore: the graph's pixels uploaded again into the kept
// handle, the mask drawn again.
void Restore() {
  ++g_restores;
  BASEIMAGE image{};
  ASSERT_EQ(BaseImage_CreateARGB8(kGraphWidth, kGraphHeight, &image), 0);
  for (int y = 0; y < kGraphHeight; ++y)
    for (int x = 0; x < kGraphWidth; ++x)
      reinterpret_cast<uint32_t*>(static_cast<uint8_t*>(image.Pixels) + y * image.Pitch)[x] = Pixel(x, y);
  EXPECT_EQ(Graphics_Image_BltBaseImageToGraphAt(&image, nullptr, 0, 0, g_graph, 1, 0), 0);
  BaseImage_Release(&image);
  DrawMaskAt(50, 40, g_mask, 2);
}

// Stripes of 0 and 0xFF, four columns each: the bytes 0 let drawing through.
int MakeStripedMask() {
  BASEIMAGE stripes{};
  if (BaseImage_CreateARGB8(40, 20, &stripes) != 0) return -1;
  for (int y = 0; y < 20; ++y)
    for (int x = 0; x < 40; ++x)
      reinterpret_cast<uint32_t*>(static_cast<uint8_t*>(stripes.Pixels) + y * stripes.Pitch)[x] =
          x / 4 % 2 ? 0xFFu : 0u;
  const int handle = Mask_CreateHandle();
  Mask_AllocData(handle, 40, 20);
  Mask_SetDataFromBaseImage(&stripes, 0, 0, handle);
  BaseImage_Release(&stripes);
  return handle;
}

std::vector<uint32_t> DrawFrame(int target, int font) {
  EXPECT_EQ(SetActiveDrawScreen(target), 0);
  SetBlendModeAndParam(0, 255);
  DrawRectangleShape(0, 0, renderer_sheet::kWidth, renderer_sheet::kHeight, 0x203040, 1);
  DrawGraphAt(10, 12, g_graph, 0);
  Font_DrawStringWithHandle(40, 8, "Ab", 0xFFFFFF, font, 0, 0);
  SetMaskScreenUse(1);
  DrawRectangleShape(50, 40, 90, 60, 0xE08030, 1);
  SetMaskScreenUse(0);
  return d3d11_library_test::ReadDrawScreen(renderer_sheet::kWidth, renderer_sheet::kHeight);
}

// The graph, a drawable target, a font and the mask with the game's
// restore set, and the first frame drawn.
std::vector<uint32_t> PrepareFrame(int* target, int* font) {
  g_restores = 0;
  g_graph = d3d11_library_test::MakeGraph(kGraphWidth, kGraphHeight, Pixel);
  *target = CreateDrawableGraph(renderer_sheet::kWidth, renderer_sheet::kHeight, 0);
  *font = CreateFontToHandle(nullptr, 16, 4, FONTTYPE_ANTIALIASING, -1, 0, 0, -1);
  if (g_graph < 0 || *target < 0 || *font < 0 || SetGraphRestoreCallback(Restore) != 0 ||
      SetActiveDrawScreen(*target) != 0 || SetupMaskScreen() != 0)
    return {};
  g_mask = MakeStripedMask();
  DrawMaskAt(50, 40, g_mask, 2);
  SetMaskScreenUse(0);
  return DrawFrame(*target, *font);
}

// The device buffer's bytes, read through a lock.
template <typename Buffer>
std::vector<uint8_t> ReadBuffer(Buffer* buffer, size_t size) {
  void* at = nullptr;
  if (!buffer || buffer->Lock(0, static_cast<UINT>(size), &at, D3DLOCK_READONLY) != D3D_OK || !at) return {};
  std::vector<uint8_t> bytes(static_cast<const uint8_t*>(at), static_cast<const uint8_t*>(at) + size);
  buffer->Unlock();
  return bytes;
}

std::vector<uint8_t> DeviceBytes(BufferHandleEntry* entry) {
  const D3D9BufferObject* object = Graphics_D3D9_BufferObject(entry);
  const size_t size = static_cast<size_t>(entry->elementSize) * entry->elementCount;
  return object->vertices ? ReadBuffer(object->vertices, size) : ReadBuffer(object->indices, size);
}

}  // namespace

// Vertex and index buffers take their data into the system copy and the
// device buffer, refuse ranges past their end, and are filled again from the
// system copy on the device made after a loss. The lit 3D vertex (user type
// 0, 48 bytes) makes its buffer with its FVF code; others have none.
TEST(D3D9Restore, BuffersComeBackFromTheirSystemCopy) {
  renderer_sheet::StartLibrary(1);
  struct Case {
    int type, elementSize, count;
    DWORD fvf;
  };
  for (const Case& c : {Case{HandleType_VertexBuffer, 28, 8, 0}, Case{HandleType_VertexBuffer, 48, 6, 722},
                        Case{HandleType_VertexBuffer, 88, 5, 0}, Case{HandleType_IndexBuffer, 2, 12, 0},
                        Case{HandleType_IndexBuffer, 4, 5, 0}}) {
    SCOPED_TRACE(c.elementSize);
    int handle = -1;
    BufferHandleEntry* entry = buffer_test::CreateEntry(c.type, c.elementSize, c.count, &handle);
    ASSERT_GE(handle, 0);
    ASSERT_NE(entry, nullptr);
    ASSERT_EQ(Graphics_D3D9_Buffer_Create(entry), 0);
    if (IDirect3DVertexBuffer9* vertices = Graphics_D3D9_BufferObject(entry)->vertices) {
      D3DVERTEXBUFFER_DESC desc{};
      ASSERT_EQ(vertices->GetDesc(&desc), D3D_OK);
      EXPECT_EQ(desc.FVF, c.fvf);
    }
    const buffer_test::FirstWrite write = buffer_test::WriteThreeAtTwo(c.type, c.elementSize, c.count, handle);
    ASSERT_EQ(write.result, 0);
    const std::vector<uint8_t>& data = write.data;
    const std::vector<uint8_t>& expected = write.expected;
    EXPECT_EQ(DeviceBytes(entry), expected);
    EXPECT_EQ(write.setData(c.count - 2, data.data(), 3, handle), -1);
    EXPECT_EQ(Graphics_D3D9_Buffer_SetData(&entry->header, c.count - 2, data.data(), 3), -1);

    Graphics_D3D9_ReportDeviceLostOnceForTest();
    Graphics_Hardware_CheckDeviceLost_Platform();
    entry = Graphics_Buffer_GetEntry(handle, c.type, 0);
    ASSERT_NE(entry, nullptr);
    EXPECT_EQ(DeviceBytes(entry), expected);
    EXPECT_EQ(Handle_Delete(handle), 0);
  }
  Library_Terminate();
}

// Shadow maps: the colour format by bit count and float switch, the depth
// format to match, the draw screen on the map's target, and the objects made
// again after a lost device.
TEST(D3D9Restore, ShadowMapTexturesFollowTheirBitsAndComeBack) {
  renderer_sheet::StartLibrary(1);
  for (const shadow_map_support::ShadowMapFormatCase& c : shadow_map_support::kShadowMapFormats) {
    SCOPED_TRACE(c.kind);
    int handle;
    ShadowMapHandleEntry* entry = shadow_map_support::NewShadowMap(&handle);
    ASSERT_NE(entry, nullptr);
    shadow_map_support::SetShadowMapFormat(entry, 40, 24, c.bits, c.isFloat);
    ASSERT_EQ(Graphics_D3D9_CreateShadowMapTextures(entry, 0), 0);
    EXPECT_EQ(entry->colorKind, c.kind);
    EXPECT_EQ(entry->depthIndex, c.depthIndex);
    const D3D9ShadowMapObjects& o = *Graphics_D3D9_ShadowMapObjects(entry);
    ASSERT_NE(o.surface, nullptr);
    ASSERT_NE(o.depth, nullptr);
    D3DSURFACE_DESC colour{}, depth{};
    o.surface->GetDesc(&colour);
    o.depth->GetDesc(&depth);
    EXPECT_EQ(colour.Format, Graphics_D3D9_TextureFormatTable[c.kind]);
    EXPECT_EQ(depth.Format, Graphics_D3D9_TextureFormatTable[51 + c.depthIndex]);
    EXPECT_EQ(colour.Width, 40u);
    EXPECT_EQ(depth.Height, 24u);
    ASSERT_EQ(Graphics_D3D9_SetDrawScreen(handle, 0, 0, nullptr, nullptr, entry, nullptr), 0);
    EXPECT_EQ(Graphics_D3D9_StateCache.renderTargets[0], o.surface);
    ASSERT_EQ(Graphics_D3D9_Surface_ApplyDrawScreen(), 0);

    Graphics_D3D9_ReportDeviceLostOnceForTest();
    Graphics_Hardware_CheckDeviceLost_Platform();
    entry = Graphics_ShadowMap_GetEntry(handle, 0);
    EXPECT_NE(Graphics_D3D9_ShadowMapObjects(entry)->surface, nullptr);
    EXPECT_NE(Graphics_D3D9_ShadowMapObjects(entry)->depth, nullptr);
    EXPECT_EQ(Handle_Delete(handle), 0);
  }
  int handle;
  ShadowMapHandleEntry* entry = shadow_map_support::NewShadowMap(&handle);
  shadow_map_support::SetShadowMapFormat(entry, 16, 16, 32);
  const D3DFORMAT kept = Graphics_D3D9_TextureFormatTable[44];
  Graphics_D3D9_TextureFormatTable[44] = D3DFMT_UNKNOWN;
  const size_t from = ReadLog().size();
  EXPECT_EQ(Graphics_D3D9_CreateShadowMapTextures(entry, 0), -1);
  Graphics_D3D9_TextureFormatTable[44] = kept;
  EXPECT_NE(ReadLog().find(u8"シャドウマップデータ用のフォーマットで作成できるテクスチャフォーマットがありませんでした", from),
            std::string::npos);
  EXPECT_EQ(Handle_Delete(handle), 0);
  Library_Terminate();
}

// User shaders: byte code of the right kind that ends with its end token
// becomes a device shader, which unbinds itself when it goes and is made
// again from the handle's copy after a lost device; anything else is refused.
TEST(D3D9Restore, UserShadersAreCheckedBoundAndMadeAgain) {
  renderer_sheet::StartLibrary(1);
  ASSERT_EQ(Graphics_D3D9_ShaderPacks_Open(), 1);
  D3D11ShaderCode pixel{};
  ASSERT_EQ(Graphics_D3D9_ShaderPacks_Find(0, "ps_mask_blend.pso", &pixel), 0);
  const int size = static_cast<int>(pixel.size);
  struct Refused {
    const char* what;
    int kind, size;
  };
  for (const Refused& r : {Refused{"pixel code as a vertex shader", 0, size}, Refused{"without its end token", 1, size - 4},
                           Refused{"not whole tokens", 1, size - 2}, Refused{"a geometry shader", 2, size}}) {
    SCOPED_TRACE(r.what);
    EXPECT_EQ(Graphics_Shader_CreateHandle(r.kind, pixel.code, r.size, 0), -1);
  }
  const int handle = Graphics_Shader_CreateHandle(1, pixel.code, size, 0);
  ASSERT_GE(handle, 0);
  ASSERT_NE(Graphics_Shader_GetEntry(handle, 0)->backendShader, nullptr);
  ASSERT_EQ(Graphics_D3D9_StateCache_SetPixelShaderHandle(handle), 0);
  EXPECT_EQ(static_cast<void*>(Graphics_D3D9_StateCache.pixelShader), Graphics_Shader_GetEntry(handle, 0)->backendShader);

  Graphics_D3D9_ReportDeviceLostOnceForTest();
  Graphics_Hardware_CheckDeviceLost_Platform();
  void* remade = Graphics_Shader_GetEntry(handle, 0)->backendShader;
  ASSERT_NE(remade, nullptr);
  ASSERT_EQ(Graphics_D3D9_StateCache_SetPixelShaderHandle(handle), 0);
  EXPECT_EQ(Handle_Delete(handle), 0);
  EXPECT_EQ(Graphics_D3D9_StateCache.pixelShader, nullptr);
  Library_Terminate();
}

// The constant table the compiler puts at the head of shader code is read
// only where it lies whole inside its comment and the code.
TEST(D3D9Restore, UserShadersConstantTablesAreReadOnlyWhereTheyFit) {
  // Version, comment of `length` tokens: "CTAB", the table's header with
  // `count` constants, `described` descriptions of five tokens; the end.
  const auto code = [](uint32_t length, uint32_t fourcc, uint32_t count, int described) {
    std::vector<uint32_t> tokens = {0xFFFF0200u, length << 16 | 0xFFFEu, fourcc, 28, 0, 0xFFFF0200u, count, 28, 0, 0};
    tokens.resize(tokens.size() + 5 * static_cast<size_t>(described), 0x01010101u);
    tokens.push_back(0x0000FFFFu);
    return tokens;
  };
  constexpr uint32_t kTable = 0x42415443;
  struct Case {
    const char* what;
    std::vector<uint32_t> tokens;
    int size;  // bytes given; -1 all
    uint32_t count;
  };
  const Case cases[] = {
      {"two constants", code(18, kTable, 2, 2), -1, 2},
      {"none", code(8, kTable, 0, 0), -1, 0},
      {"no comment after the version", {0xFFFF0200u, 0x02000001u, 0x800F0800u, 0x80E40000u, 0x0000FFFFu}, -1, 0},
      {"another comment", code(18, 0x47554244, 2, 2), -1, 0},
      {"more constants than the comment holds", code(18, kTable, 3, 2), -1, 0},
      {"a count that wraps", code(18, kTable, 0xFFFFFFFFu, 2), -1, 0},
      {"a comment past the code", code(18, kTable, 2, 2), 60, 0},
      {"shorter than a table", code(18, kTable, 2, 2), 36, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const int size = c.size >= 0 ? c.size : static_cast<int>(c.tokens.size() * 4);
    const D3D9ShaderConstantTable table = Graphics_D3D9_Shader_ConstantTable(c.tokens.data(), size);
    EXPECT_EQ(table.count, c.count);
    if (c.count > 0) {
      EXPECT_EQ(table.descriptions, reinterpret_cast<const uint8_t*>(c.tokens.data()) + 40);
    }
  }
}

TEST(D3D9Restore, ALostDeviceComesBackWithItsGraphsMaskAndFontAndTheSameFrame) {
  renderer_sheet::StartLibrary(1);
  int target = -1, font = -1;
  const std::vector<uint32_t> before = PrepareFrame(&target, &font);
  ASSERT_FALSE(before.empty());
  // The frame shows the graph, the text and the box through the stripes.
  const auto at = [&](int x, int y) { return before[static_cast<size_t>(y) * renderer_sheet::kWidth + x]; };
  EXPECT_EQ(at(10, 12), Pixel(0, 0) & 0xFFFFFFu);
  EXPECT_EQ(at(50, 41), 0xE08030u);
  EXPECT_EQ(at(54, 41), 0x203040u);
  int lit = 0;
  for (int y = 4; y < 32; ++y)
    for (int x = 36; x < 80; ++x) lit += (at(x, y) & 0xF0F0F0u) == 0xF0F0F0u;
  EXPECT_GT(lit, 10);
  SetDrawAreaRect(3, 4, 110, 80);
  const GraphicsRect area = Graphics_DrawState.drawArea;

  const size_t from = ReadLog().size();
  Graphics_D3D9_ReportDeviceLostOnceForTest();
  // What the window's activation does.
  Graphics_Hardware_CheckDeviceLost_Platform();
  const std::string log = ReadLog().substr(from);
  EXPECT_EQ(g_restores, 1);
  EXPECT_EQ(Graphics_GetBackendSelector(), 1);
  // Everything is released before the device is made again.
  const size_t released = log.find(u8"Direct3DDevice9 の解放");
  const size_t made = log.find(u8"IDirect3DDevice9Ex オブジェクトを取得します");
  EXPECT_NE(released, std::string::npos) << log;
  EXPECT_NE(made, std::string::npos) << log;
  EXPECT_LT(released, made) << log;
  EXPECT_TRUE(IsGraphHandleLive(g_graph));
  EXPECT_TRUE(IsGraphHandleLive(target));
  const GraphicsRect restoredArea = Graphics_DrawState.drawArea;
  EXPECT_EQ(std::vector<int>({restoredArea.left, restoredArea.top, restoredArea.right, restoredArea.bottom}),
            std::vector<int>({area.left, area.top, area.right, area.bottom}));

  SetDrawAreaRect(0, 0, renderer_sheet::kWidth, renderer_sheet::kHeight);
  const std::vector<uint32_t> after = DrawFrame(target, font);
  std::string where;
  EXPECT_EQ(d3d11_test::MaxChannelDifference(after, before, renderer_sheet::kWidth, &where), 0) << where;
  ReleaseMaskScreen();
  SetGraphRestoreCallback(nullptr);
  Library_Terminate();
}

// A real loss: the plain device in exclusive full screen (Xvfb's one mode)
// loses the focus to a window of another thread. The window lets go of
// everything and is minimised; when it is shown again the back end starts
// anew, the game's restore runs once and the next frame is the same.
// Running while inactive keeps the pump from waiting for the focus. (Wine's
// device itself answers lost, then not reset, but the window lets go
// before anything asks it.)
TEST(D3D9Restore, TheFullScreenPlainDeviceComesBackWhenItsWindowIsShownAgain) {
  ASSERT_EQ(Graphics_D3D9_SelectBackEnd(0), 0);
  ChangeWindowMode(0);
  SetFullScreenResolutionSetting(1);
  SetMainScreenMode(renderer_sheet::kWidth, renderer_sheet::kHeight, 32, 0);
  Window_SetAlwaysRunFlag(1);
  ASSERT_EQ(Library_Initialize(), 0);
  ASSERT_EQ(Graphics_GetBackendSelector(), 1);
  EXPECT_EQ(Graphics_D3D9_Objects.deviceEx, nullptr);
  int target = -1, font = -1;
  const std::vector<uint32_t> before = PrepareFrame(&target, &font);
  ASSERT_FALSE(before.empty());
  const HWND window = WindowState.windowHandle;

  std::atomic<bool> done{false};
  std::thread other([&done] {
    const HWND w = CreateWindowExW(0, L"STATIC", L"other", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 0, 0, 200, 200,
                                   nullptr, nullptr, nullptr, nullptr);
    SetForegroundWindow(w);
    while (!done) {
      MSG message;
      while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) DispatchMessageW(&message);
      Sleep(5);
    }
    DestroyWindow(w);
  });
  const bool released = test_support::PumpUntil([&] { return !Graphics_D3D9_Objects.device && IsIconic(window); });
  done = true;
  other.join();
  EXPECT_TRUE(released);
  // A game that runs on flips meanwhile; nothing comes back before the
  // window is shown.
  for (int i = 0; i < 3; ++i) FlipScreen();
  Library_PumpMessages();
  EXPECT_EQ(Graphics_D3D9_Objects.device, nullptr);
  EXPECT_EQ(g_restores, 0);

  ShowWindow(window, SW_RESTORE);
  EXPECT_TRUE(test_support::PumpUntil([] { return Graphics_D3D9_Objects.device != nullptr; }));
  EXPECT_EQ(g_restores, 1);
  EXPECT_EQ(Graphics_GetBackendSelector(), 1);
  EXPECT_EQ(Graphics_D3D9_Objects.deviceEx, nullptr);
  const std::vector<uint32_t> after = DrawFrame(target, font);
  ASSERT_EQ(after.size(), before.size());
  std::string where;
  EXPECT_EQ(d3d11_test::MaxChannelDifference(after, before, renderer_sheet::kWidth, &where), 0) << where;
  ReleaseMaskScreen();
  SetGraphRestoreCallback(nullptr);
  Library_Terminate();
  Window_SetAlwaysRunFlag(0);
  SetFullScreenResolutionSetting(0);
  ChangeWindowMode(1);
  Graphics_D3D9_SelectBackEnd(1);
}
