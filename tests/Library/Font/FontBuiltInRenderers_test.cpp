// The built-in font on every renderer: when no system face opens, the
// default font's ASCII characters come from the built-in picture, and
// Direct3D 11 and 9 draw them exactly as the software renderer does; the
// character graphs are made once and the default font is not made again on
// each use.
#include <gtest/gtest.h>

#include <string>

#include "Font/Font.h"
#include "Font/FontDraw.h"
#include "Font/FontImage.h"
#include "Support/RendererSheet.h"
#include "Support/TestSupport.h"
#include "Windows/Window.h"

namespace {

const test_support::Watchdog g_watchdog;

// System faces refused from here on, as on a system without the default face.
void UseBuiltInFont() {
  WindowState.windowDestroyed = 1;
  int charSet;
  Font_GetState(nullptr, nullptr, nullptr, Font_DefaultHandle, nullptr, &charSet, nullptr, nullptr);
  Font_SetDefaultNameW(L"", charSet == 1 ? 7 : 1);
  WindowState.windowDestroyed = 0;
  wchar_t name[256];
  ASSERT_EQ(Font_GetState(name, nullptr, nullptr, Font_DefaultHandle, nullptr, nullptr, nullptr, nullptr), 0);
  EXPECT_EQ(std::wstring(name), L"ＭＳ ゴシック");
  EXPECT_EQ(Font_BuiltInGraphsExist(), 1);
}

const std::vector<renderer_sheet::SheetCase>& TextCases() {
  static const std::vector<renderer_sheet::SheetCase> cases = {
      {"ascii", [] {
         for (int row = 0; row < 3; ++row) {
           char line[15] = {};
           for (int i = 0; i < 14; ++i) line[i] = static_cast<char>(33 + row * 14 + i);
           Font_DrawString(2, 2 + row * 18, line, 0xFFFFFF, 0);
         }
       }, 0},
      {"coloured", [] { Font_DrawString(4, 60, "Zuzi 0123", 0x30E060, 0); }, 0},
  };
  return cases;
}

class FontBuiltInRenderers : public ::testing::TestWithParam<int> {};

TEST_P(FontBuiltInRenderers, DrawTheSameCharactersAsSoftware) {
  renderer_sheet::ExpectSheetMatchesSoftware(GetParam(), TextCases(), [] {
    UseBuiltInFont();
    // Text draws, and a later use finds the same default font.
    const int before = Font_State.defaultHandle;
    EXPECT_EQ(Font_GetStringWidth("ABC", -1, 0), 24);
    EXPECT_EQ(Font_GetStringWidth("ABC", -1, 0), 24);
    EXPECT_EQ(Font_State.defaultHandle, before);
    EXPECT_EQ(Font_State.builtIn, 1);
  });
}

// The software picture holds ink: the renderers are compared with text, not
// with two empty sheets.
TEST(FontBuiltInSoftware, DrawsInk) {
  renderer_sheet::StartLibrary(0);
  UseBuiltInFont();
  const std::vector<std::vector<uint32_t>> sheet = renderer_sheet::DrawSheet(TextCases());
  Library_Terminate();
  ASSERT_EQ(sheet.size(), TextCases().size());
  for (size_t c = 0; c < sheet.size(); ++c) {
    int ink = 0;
    for (size_t k = 0; k < sheet[c].size(); ++k)
      ink += sheet[c][k] != (renderer_sheet::BackgroundPixel(static_cast<int>(k % renderer_sheet::kWidth),
                                                               static_cast<int>(k / renderer_sheet::kWidth)) &
                             0xFFFFFFu);
    EXPECT_GT(ink, 100) << TextCases()[c].what;
  }
}

INSTANTIATE_TEST_SUITE_P(Renderers, FontBuiltInRenderers, ::testing::Values(1, 2),
                         [](const ::testing::TestParamInfo<int>& info) {
                           return std::string(info.param == 1 ? "Direct3D9" : "Direct3D11");
                         });

}  // namespace
