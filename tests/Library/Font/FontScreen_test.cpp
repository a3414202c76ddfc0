// Text on the screen: the library window in software mode shows "Hello, 日本語"
// in every form; the window's pixels, read back through GDI, equal the
// expected picture that the same draws make in a graph.
#include <gtest/gtest.h>

#include <windows.h>

#include <string>
#include <vector>

#include "Support/DisplayCapture.h"
#include "Support/FontTestSupport.h"
#include "Support/SoftwareWindow.h"
#include "Support/TestSupport.h"
#include "Font/Font.h"
#include "Font/FontDraw.h"
#include "Graphics/GraphicsScreen.h"
#include "Windows/Window.h"

namespace {

const test_support::Watchdog g_watchdog;

TEST(FontScreen, HelloOnTheWindow) {
  ASSERT_NO_FATAL_FAILURE(software_window::StartLibrary());
  const int plain = CreateFontToHandle(u8"ＭＳ ゴシック", 16, 6, FONTTYPE_ANTIALIASING_8X8, 7, 1, 0, -1);
  const int edged = CreateFontToHandle(u8"ＭＳ ゴシック", 16, 6, FONTTYPE_ANTIALIASING_EDGE_8X8, 7, 2, 0, -1);
  std::printf("width of \"Hello, 日本語\": %d (plain), %d (edged)\n",
              Font_GetStringWidthWithHandle(u8"Hello, 日本語", -1, plain, 0),
              Font_GetStringWidthWithHandle(u8"Hello, 日本語", -1, edged, 0));
  std::vector<uint32_t> shown;
  for (int frame = 0; frame < 2; ++frame) {
    MemImgClear(Graphics_DrawState.softwareRenderTarget, nullptr, font_test::kHelloBackground);
    font_test::DrawHello(plain, edged);
    ASSERT_EQ(FlipScreen(), 0);
    Library_PumpMessages();
  }
  shown = test_support::CaptureDisplay(Window_GetMainWindowHandle(), 0, 0, 640, 480);
  std::vector<uint8_t> rgb;
  for (int y = 0; y < font_test::kHelloHeight; ++y)
    for (int x = 0; x < font_test::kHelloWidth; ++x) {
      const uint32_t p = shown[static_cast<size_t>(y) * 640 + x];
      rgb.insert(rgb.end(), {static_cast<uint8_t>(p >> 16), static_cast<uint8_t>(p >> 8), static_cast<uint8_t>(p)});
    }
  // The same picture as the draws make in a graph (the font test keeps it).
  font_test::ExpectPicture("hello.png", font_test::kHelloWidth, font_test::kHelloHeight, rgb);
  // Nothing drawn outside it.
  for (int y = 0; y < 480; ++y)
    for (int x = (y < font_test::kHelloHeight ? font_test::kHelloWidth : 0); x < 640; ++x)
      ASSERT_EQ(shown[static_cast<size_t>(y) * 640 + x], font_test::kHelloBackground) << x << "," << y;
  Library_Terminate();
}

}  // namespace
