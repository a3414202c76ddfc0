// Direct3D 11 switched off in Wine ("d3d11=d"): the load fails with its
// log line and nothing after it pretends to work; the library then starts
// on Direct3D 9 and draws.
#include <gtest/gtest.h>

#include <string>

#include "Core/Log.h"
#include "Graphics/GraphicsDispatch.h"
#include "Support/D3D11LibrarySupport.h"
#include "Support/TestSupport.h"
#include "Direct3D11/GraphicsD3D11Device.h"
#include "Direct3D11/GraphicsD3D11Wrappers.h"
#include "Direct3D9/GraphicsD3D9Device.h"

// Exercises the library where Direct3D 11 cannot be loaded. The first test calls the Direct3D 11
// functions directly: load and device creation must both report failure, and the free call that
// follows must log no release. The second starts the whole library, then reads pixels back to show
// that Direct3D 9 really draws.
TEST(D3D11Disabled, LoadFailsAndTheDeviceIsNeverCreated) {
  EXPECT_EQ(Graphics_D3D11_LoadD3D11(), -1);
  EXPECT_EQ(Graphics_D3D11_CreateDeviceObjects(), -1);
  EXPECT_EQ(Graphics_D3D11_IsDeviceReady(), 0);
  Graphics_D3D11_FreeD3D11();
  test_support::ExpectLogLines(test_support::ReadLog(), {"d3d11.dll の読み込み.... 失敗"},
                               {"D3D11CreateDevice", "の解放"});
}

TEST(D3D11Disabled, TheLibraryFallsBackToDirect3D9) {
  Log_AddUTF16(L"Library start without d3d11\n");
  // The line written just before makes sure that the log has begun; text from this offset on
  // belongs to this test.
  const size_t from = test_support::ReadLog().size();
  d3d11_library_test::PrepareLibrary(true);
  ASSERT_EQ(Library_Initialize(), 0) << test_support::ReadLog();
  EXPECT_EQ(Graphics_GetBackendSelector(), 1);
  EXPECT_EQ(Graphics_D3D11_IsDeviceReady(), 0);
  EXPECT_EQ(Graphics_D3D9_IsDeviceReady(), 1);
  const std::vector<uint32_t> pixels = d3d11_library_test::DrawSquareOnNewTarget();
  ASSERT_EQ(pixels.size(), 256u);
  // Index 3 * 16 + 3 = 51 lies inside the square, index 0 outside it.
  EXPECT_EQ(pixels[3 * 16 + 3], 0xFFFFFFu);
  EXPECT_EQ(pixels[0], 0u);
  Library_Terminate();
  test_support::ExpectLogLines(test_support::ReadLog().substr(from),
                               {"d3d11.dll の読み込み.... 失敗", "Ｚバッファを作成します.... 成功"},
                               {"dxgi.dll の読み込み"});
}
