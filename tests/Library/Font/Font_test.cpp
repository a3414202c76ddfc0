// Font handles, system faces, the glyph cache, layout and the draw and width
// entry points, under Wine with IPAGothic standing in for the Japanese faces.
#include <gtest/gtest.h>

#include "Support/FontTestSupport.h"
#include "Support/TestSupport.h"
#include "Font/Font.h"
#include "Font/FontCache.h"
#include "Font/FontDraw.h"
#include "Font/FontLayout.h"
#include "Windows/FontWin.h"

namespace {

const test_support::Watchdog g_watchdog;
::testing::Environment* const g_library = ::testing::AddGlobalTestEnvironment(new font_test::LibraryEnvironment);

constexpr char kGothic[] = u8"ＭＳ ゴシック";

TEST(FontSmoke, DrawsHello) {
  const int font = CreateFontToHandle(kGothic, 16, 6, FONTTYPE_ANTIALIASING_EDGE_8X8, 7, 2, 0, -1);
  ASSERT_GE(font, 0);
  font_test::Canvas canvas(200, 40, 0x204080);
  EXPECT_EQ(Font_DrawStringWithHandle(4, 4, u8"Hello, 日本語", GetScreenColorCode(255, 255, 255), font,
                                      GetScreenColorCode(255, 0, 0), 0), 0);
  font_test::WritePng("smoke.png", canvas.width, canvas.height, canvas.Rgb());
  printf("width %d\n", Font_GetStringWidthWithHandle(u8"Hello, 日本語", -1, font, 0));
}

}  // namespace
