#pragma once
// The library started in software mode in a 640 x 480 window, texts in
// UTF-8, the back screen the draw screen: the screen tests' start.
#include <gtest/gtest.h>

#include "Core/BaseFunc.h"
#include "Graphics/Graphics.h"
#include "Graphics/GraphicsDrawState.h"
#include "Windows/LibraryWin.h"
#include "Windows/Window.h"

namespace software_window {

inline void StartLibrary() {
  BaseFunc_SetCharCodeFormat(65001);
  ChangeWindowMode(1);
  SetHardwareRenderingAllowed(0);
  SetAllowDirect3D11(0);
  SetMainScreenMode(640, 480, 32, 0);
  ASSERT_EQ(Library_Initialize(), 0);
  ASSERT_EQ(SetActiveDrawScreen(-2), 0);
}

}  // namespace software_window
