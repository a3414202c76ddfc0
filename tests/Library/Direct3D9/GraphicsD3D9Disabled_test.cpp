// Direct3D 9 switched off in Wine ("d3d9=d"): the load fails with its log
// line, and no later step pretends to have an object; with Direct3D 11
// refused too the library starts in software.
#include <gtest/gtest.h>

#include <string>

#include "Core/Log.h"
#include "Graphics/GraphicsDispatch.h"
#include "Support/D3D11LibrarySupport.h"
#include "Support/D3D9Device.h"
#include "Support/TestSupport.h"

// The steps run on after the failed load without stopping, so each must cope with the missing
// object itself: actions answer -1, queries answer 0.
TEST(D3D9Disabled, TheLoadFailsAndEveryLaterStepFindsNothing) {
  EXPECT_EQ(Graphics_D3D9_LoadD3D9(), -1);
  EXPECT_EQ(Graphics_D3D9_CreateDirect3D(), -1);
  EXPECT_EQ(Graphics_D3D9_HasDirect3D(), 0);
  EXPECT_EQ(Graphics_D3D9_SetupDevice(), -1);
  EXPECT_EQ(Graphics_D3D9_IsDeviceReady(), 0);
  EXPECT_EQ(Graphics_D3D9_CreateMaxBrightnessVolume(), -1);
  // Starting from null lets the check after the call show that a failed creation hands back no
  // buffer.
  IDirect3DVertexBuffer9* buffer = nullptr;
  EXPECT_EQ(IDirect3DDevice9_CreateVertexBuffer_AsyncSafe(64, 0, 0, D3DPOOL_SYSTEMMEM, &buffer, 0), -1);
  EXPECT_EQ(buffer, nullptr);
  EXPECT_EQ(d3d9_test::StartDevice(), -1);
  d3d9_test::StopDevice();
  test_support::ExpectLogLines(test_support::ReadLog(), {"d3d9.dll の読み込みに失敗しました"},
                               {"IDirect3D9", "の解放"});
}

TEST(D3D9Disabled, WithDirect3D11RefusedTheLibraryStartsInSoftware) {
  Log_AddUTF16(L"Library start without either device\n");
  // The log already holds text from before this start, so only what follows this offset is
  // checked; an earlier load failure cannot satisfy the test.
  const size_t from = test_support::ReadLog().size();
  ChangeWindowMode(1);
  // Hardware rendering stays allowed, so software has to come from both devices being unavailable,
  // not from this setting.
  SetHardwareRenderingAllowed(1);
  SetAllowDirect3D11(0);
  SetMainScreenMode(320, 240, 32, 0);
  ASSERT_EQ(Library_Initialize(), 0) << test_support::ReadLog();
  EXPECT_EQ(Graphics_GetBackendSelector(), 0);
  EXPECT_EQ(Graphics_D3D9_IsDeviceReady(), 0);
  const std::vector<uint32_t> pixels = d3d11_library_test::DrawSquareOnNewTarget();
  // The target is 16 x 16, so 256 pixels; stopping here keeps the index below in range.
  ASSERT_EQ(pixels.size(), 256u);
  // Row 3, column 3 is index 51, expected white.
  EXPECT_EQ(pixels[3 * 16 + 3], 0xFFFFFFu);
  Library_Terminate();
  test_support::ExpectLogLines(test_support::ReadLog().substr(from), {"d3d9.dll の読み込みに失敗しました"},
                               {"d3d11.dll"});
}
