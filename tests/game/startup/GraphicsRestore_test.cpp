// The game's images through the library's restore and a real screen-mode
// change: the registered restore (after a device reset) keeps every cached
// handle and its picture; a mode change deletes the graphs, and the game's own
// restore loads them into new handles. Both work from the executable's
// folder and ask for the tile renderer again.

#include <gtest/gtest.h>

#include <windows.h>

#include <filesystem>

#include "Font/Font.h"
#include "Graphics/Graphics.h"
#include "Graphics/GraphicsDraw.h"
#include "Graphics/GraphicsHandle.h"
#include "Graphics/GraphicsShape.h"
#include "Graphics/Mask.h"
#include "Graphics/SoftImage.h"
#include "Support/FontTestSupport.h"
#include "Support/PngSupport.h"
#include "Support/TestSupport.h"
#include "base/GameSettings.h"
#include "data/MapState.h"
#include "messages/MessageTable.h"
#include "presentation/GraphicCache.h"
#include "presentation/Picture.h"
#include "presentation/ScreenMask.h"
#include "startup/GraphicsRestore.h"
#include "startup/SceneLoop.h"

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
  FrameControl.tileRendererSetUpRequest = 0;
  ASSERT_EQ(Graphics_RunGraphRestore(), 0);
  EXPECT_EQ(GraphicCache.entries[0][0], before);
  EXPECT_EQ(DrawnColour(before), 0xC80000u);
  EXPECT_EQ(FrameControl.tileRendererSetUpRequest, 1);
  EXPECT_EQ(CurrentFolder(), home);

  SetCurrentDirectoryW(L"elsewhere");
  FrameControl.tileRendererSetUpRequest = 0;
  ASSERT_EQ(Graphics_ChangeScreenMode(800, 600, 32, 1, 60, 1), 0);
  RestoreGraphicsAfterModeChange();
  const int after = GraphicCache.entries[0][0];
  EXPECT_NE(after, before);
  EXPECT_EQ(DrawnColour(after), 0xC80000u);
  EXPECT_EQ(FrameControl.tileRendererSetUpRequest, 1);
  EXPECT_EQ(CurrentFolder(), home);
  SetGraphRestoreCallback(nullptr);
  ClearGraphicCache();
}

// A device reset as the back ends run it: every font is made again in its
// handle (its owner's lost flag fires, its settings stay) and draws as
// before (the game's own restore then drops its fonts with the icons'
// reload, to make them on demand); the screen capture comes back from its
// kept soft image, into the same handle while that lives, else into a new
// one the picture then shows.
TEST(GraphicsRestore, DeviceResetRemakesFontsAndCapturesFromTheirKeptImages) {
  RunSettings.ExecutableFolder = CurrentFolder();
  RunSettings.DataFolder = "Data/";
  RunSettings.WindowWidth = 8, RunSettings.WindowHeight = 8, RunSettings.Zoom = 1;
  const int font = CreateFontToHandle(nullptr, 12, 3, 0, 0, -1, 0, -1);
  ASSERT_GE(font, 0);
  Font_SetSpace(2, font);
  int32_t lost = 0;
  Font_SetLostFlag(font, &lost);
  const auto text = [font] {
    font_test::Canvas canvas(48, 16);
    Font_DrawStringWithHandle(0, 0, "Ab1", 0xFFFFFF, font, 0, 0);
    return canvas.Rgb();
  };
  const std::vector<uint8_t> before = text();
  ASSERT_NE(before, std::vector<uint8_t>(before.size(), 0));
  ASSERT_EQ(Graphics_RunGraphRestore(), 0);
  EXPECT_EQ(lost, 1);
  EXPECT_EQ(Font_CheckHandle(font), 1);
  EXPECT_EQ(Font_GetSpace(font), 2);
  EXPECT_EQ(text(), before);
  DeleteGraphHandle(font);

  SetGraphRestoreCallback(OnGraphicsRestored);

  {
    font_test::Canvas screen(8, 8, 0xC80000);
    ASSERT_TRUE(MapState.CaptureScreen(2));
  }
  Game_Picture& picture = PictureList.pictures.emplace_back();
  picture.captureKind = 2;
  picture.graphHandle = MapState.screenCaptureGraph;
  // What the capture keeps, seen in the graph only once it is made again.
  const auto keep = [](uint32_t colour) {
    BASEIMAGE* kept = SoftImage_GetImage(MapState.screenCaptureImage);
    for (int y = 0; y < kept->Height; ++y)
      for (int x = 0; x < kept->Width; ++x)
        std::memcpy(static_cast<uint8_t*>(kept->Pixels) + y * kept->Pitch + 4 * x, &colour, 4);
  };
  keep(0x0000FF);
  const int capture = MapState.screenCaptureGraph;
  ASSERT_EQ(Graphics_RunGraphRestore(), 0);
  EXPECT_EQ(MapState.screenCaptureGraph, capture);
  EXPECT_EQ(DrawnColour(capture), 0x0000FFu);

  // A capture graph the reset took with it.
  DeleteGraphHandle(capture);
  keep(0x00FF00);
  ASSERT_EQ(Graphics_RunGraphRestore(), 0);
  EXPECT_GE(MapState.screenCaptureGraph, 0);
  EXPECT_EQ(picture.graphHandle, MapState.screenCaptureGraph);
  EXPECT_EQ(DrawnColour(picture.graphHandle), 0x00FF00u);

  PictureList.Clear(true);
  MapState.ReleaseCaptures();
  SetGraphRestoreCallback(nullptr);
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
