// Direct3D 11 switched off in Wine ("d3d11=d"): the load fails with its
// log line and nothing after it pretends to work.
#include <gtest/gtest.h>

#include <string>

#include "Support/TestSupport.h"
#include "Windows/GraphicsD3D11Device.h"
#include "Windows/GraphicsD3D11Wrappers.h"

TEST(D3D11Disabled, LoadFailsAndTheDeviceIsNeverCreated) {
  EXPECT_EQ(Graphics_D3D11_LoadD3D11(), -1);
  EXPECT_EQ(Graphics_D3D11_CreateDeviceObjects(), -1);
  EXPECT_EQ(Graphics_D3D11_IsDeviceReady(), 0);
  Graphics_D3D11_FreeD3D11();
  const std::string log = test_support::ReadLog();
  EXPECT_NE(log.find("d3d11.dll の読み込み.... 失敗"), std::string::npos) << log;
  EXPECT_EQ(log.find("D3D11CreateDevice"), std::string::npos) << log;
  EXPECT_EQ(log.find("の解放"), std::string::npos) << log;
}
