// The game's images through the library's restore and a real screen-mode
// change: the registered restore (after a device reset) keeps every cached
// handle and its picture; a mode change deletes the graphs, and the game's own
// restore loads them into new handles. Both work from the executable's
// folder and ask for the tile renderer again.

#include <gtest/gtest.h>

#include <windows.h>

#include <filesystem>

#include "Graphics/Graphics.h"
#include "Graphics/GraphicsShape.h"
#include "Graphics/Mask.h"
#include "Graphics/GraphicsDraw.h"
#include "Graphics/GraphicsHandle.h"
#include "Support/FontTestSupport.h"
#include "Support/PngSupport.h"
#include "Support/TestSupport.h"
#include "base/GameSettings.h"
#include "map/ScreenState.h"
#include "messages/MessageTable.h"
#include "presentation/GraphicCache.h"
#include "presentation/ScreenMask.h"
#include "startup/GraphicsRestore.h"

namespace {

::testing::Environment* const g_library = ::testing::AddGlobalTestEnvironment(
    new font_test::LibraryEnvironment([] { return Library_Initialize(); }));

std::vector<uint8_t> Filled(int width, int height, uint8_t r) {
  std::vector<uint8_t> rgb;
  for (int i = 0; i < width * height; ++i) rgb.insert(rgb.end(), {r, 0, 0});
  return rgb;
}

std::string CurrentFolder() { return std::filesystem::current_path().string() + "\\"; }

uint32_t DrawnColour(int handle) {
  font_test::Canvas canvas(8, 8);
  DrawGraphAt(0, 0, handle, 0);
  return canvas.At(1, 1);
}

TEST(GraphicsRestore, DeviceResetKeepsAndModeChangeRenewsTheCachedImages) {
  UiLanguage = 1;
  const std::string home = CurrentFolder();
  RunSettings.ExecutableFolder = home;
  RunSettings.DataFolder = "Data/";
  std::filesystem::create_directories("Data/Picture");
  ASSERT_TRUE(test_support::WritePng("Data/Picture/red.png", 16, 16, Filled(16, 16, 200)));
  ClearGraphicCache();
  ASSERT_TRUE(LoadGraphic(1, 1, 0, "Picture/red.png"));
  const int before = GraphicCache.entries[0][0];
  ASSERT_EQ(DrawnColour(before), 0xC80000u);

  SetGraphRestoreCallback(OnGraphicsRestored);
  std::filesystem::create_directories("elsewhere");
  SetCurrentDirectoryW(L"elsewhere");
  ScreenState.tileRendererSetUpRequest = 0;
  ASSERT_EQ(Graphics_RunGraphRestore(), 0);
  EXPECT_EQ(GraphicCache.entries[0][0], before);
  EXPECT_EQ(DrawnColour(before), 0xC80000u);
  EXPECT_EQ(ScreenState.tileRendererSetUpRequest, 1);
  EXPECT_EQ(CurrentFolder(), home);

  SetCurrentDirectoryW(L"elsewhere");
  ScreenState.tileRendererSetUpRequest = 0;
  ASSERT_EQ(Graphics_ChangeScreenMode(800, 600, 32, 1, 60, 1), 0);
  RestoreGraphicsAfterModeChange();
  const int after = GraphicCache.entries[0][0];
  EXPECT_NE(after, before);
  EXPECT_EQ(DrawnColour(after), 0xC80000u);
  EXPECT_EQ(ScreenState.tileRendererSetUpRequest, 1);
  EXPECT_EQ(CurrentFolder(), home);
  SetGraphRestoreCallback(nullptr);
  ClearGraphicCache();
}

// Whether the mask screen keeps pixel (x, y) of a white fill from the screen.
bool MaskClosed(int x, int y) {
  font_test::Canvas canvas(8, 8);
  SetMaskScreenUse(1);
  DrawFilledRectangleShape(0, 0, 8, 8, 0xFFFFFF);
  SetMaskScreenUse(0);
  return canvas.At(x, y) == 0;
}

TEST(GraphicsRestore, ScreenMasksAreDrawnAgainAfterAModeChange) {
  RunSettings.ExecutableFolder = CurrentFolder();
  RunSettings.DataFolder = "Data/";
  std::filesystem::create_directories("Data/Mask");
  std::vector<uint8_t> blue(4 * 4 * 3, 0);
  for (size_t i = 2; i < blue.size(); i += 3) blue[i] = 255;
  ASSERT_TRUE(test_support::WritePng("Data/Mask/block.png", 4, 4, blue));
  LoadScreenMask(0, 0, 1, 0, "Mask/block.png");
  ASSERT_TRUE(MaskClosed(1, 1));
  ASSERT_FALSE(MaskClosed(6, 6));
  ASSERT_EQ(Graphics_ChangeScreenMode(640, 480, 32, 1, 60, 1), 0);
  // The library's new mask screen is open everywhere until the game's restore.
  EXPECT_FALSE(MaskClosed(1, 1));
  RestoreGraphicsAfterModeChange();
  EXPECT_TRUE(MaskClosed(1, 1));
  EXPECT_FALSE(MaskClosed(6, 6));
  ClearScreenMasks();
  EXPECT_FALSE(MaskClosed(1, 1));
  ReleaseMaskScreen();
  ScreenMaskList = Game_ScreenMaskList();
}

}  // namespace
