// Direct3D 9 switched off in Wine ("d3d9=d"): the load fails with its log
// line, and no later step pretends to have an object.
#include <gtest/gtest.h>

#include <string>

#include "Support/D3D9Device.h"
#include "Support/TestSupport.h"

TEST(D3D9Disabled, TheLoadFailsAndEveryLaterStepFindsNothing) {
  EXPECT_EQ(Graphics_D3D9_LoadD3D9(), -1);
  EXPECT_EQ(Graphics_D3D9_CreateDirect3D(), -1);
  EXPECT_EQ(Graphics_D3D9_HasDirect3D(), 0);
  EXPECT_EQ(Graphics_D3D9_SetupDevice(), -1);
  EXPECT_EQ(Graphics_D3D9_IsDeviceReady(), 0);
  EXPECT_EQ(Graphics_D3D9_CreateMaxBrightnessVolume(), -1);
  IDirect3DVertexBuffer9* buffer = nullptr;
  EXPECT_EQ(IDirect3DDevice9_CreateVertexBuffer_AsyncSafe(64, 0, 0, D3DPOOL_SYSTEMMEM, &buffer, 0), -1);
  EXPECT_EQ(buffer, nullptr);
  EXPECT_EQ(d3d9_test::StartDevice(), -1);
  d3d9_test::StopDevice();
  const std::string log = test_support::ReadLog();
  EXPECT_NE(log.find("d3d9.dll の読み込みに失敗しました"), std::string::npos) << log;
  EXPECT_EQ(log.find("IDirect3D9"), std::string::npos) << log;
  EXPECT_EQ(log.find("の解放"), std::string::npos) << log;
}
