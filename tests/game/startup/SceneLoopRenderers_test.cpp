// The map frame on Direct3D 11: pictures scale with the game's scaling
// filter, whatever their order, and a picture with its own sharp filter
// stays sharp without changing the pictures after it.
#include <gtest/gtest.h>

#include <filesystem>

#include "Support/GameDataSupport.h"
#include "Support/RendererSheet.h"
#include "Support/TestSupport.h"
#include "base/GameInput.h"
#include "base/SceneControl.h"
#include "data/BasicData.h"
#include "data/DataFiles.h"
#include "data/Database.h"
#include "data/EventData.h"
#include "data/TileSets.h"
#include "data/VariableStore.h"
#include "events/Variables.h"
#include "game/presentation/PictureTestSupport.h"
#include "map/MapScreen.h"
#include "presentation/GraphicCache.h"
#include "startup/FramePacing.h"

namespace {

using namespace picture_test;

const test_support::Watchdog g_watchdog;

constexpr uint32_t kRed = 0xFF0000, kBlue = 0x0000FF;
constexpr int kZoom = 1000;

class SceneLoopRenderers : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_NO_FATAL_FAILURE(renderer_sheet::StartLibrary(2));
    ResetGame();
    RunSettings.TileSize = 16;
    RunSettings.WindowWidth = 320;
    RunSettings.WindowHeight = 240;
    RunSettings.Zoom = 1;
    RunSettings.FrameFactor = 1;
    RunSettings.ScalingFilter = 1;
    std::filesystem::remove_all("Data");
    ASSERT_TRUE(test_support::WriteSampleGame(test_support::MakeSampleGame()));
    ASSERT_NE(LoadBasicData("Data/BasicData/Game.dat", true), 0);
    ASSERT_EQ(LoadAllDatabases(false), 1);
    ASSERT_EQ(LoadTileSetFile(), 1);
    ASSERT_NE(LoadCommonEventFile("Data/BasicData/CommonEvent.dat", CommonEvents), 0);
    VariableStore = Game_VariableStore(SystemDatabase);
    SceneControl.sceneIndex = 1;
    SceneControl.firstFrame = 0;
    Map.SetUp(0);
    ClearInterpreterState(CommonEventInterpreter);
    GameInput = Game_InputState();
    MapScenePacing.DrawFlag = true;
    MapState.mapShown = 0;
    // Two columns, red and blue: magnified, the filter mixes them.
    WriteImage("halves.png", 2, 2, [](int x, int) { return x == 0 ? kRed : kBlue; });
    target = CreateDrawableGraph(320, 240, 0);
    ASSERT_GE(target, 0);
    ASSERT_EQ(SetActiveDrawScreen(target), 0);
  }
  void TearDown() override {
    PictureList.Clear(true);
    ClearGraphicCache();
    Library_Terminate();
  }

  // Pixels of the picture at x that are neither of its two colours.
  static int Mixed(const std::vector<uint32_t>& screen, int x) {
    int mixed = 0;
    for (int y = 12; y < 28; ++y)
      for (int i = 2; i < 18; ++i) {
        const uint32_t p = screen[static_cast<size_t>(y) * 320 + x + i];
        mixed += (p >> 16 & 0xFF) > 30 && (p & 0xFF) > 30;
      }
    return mixed;
  }

  int target = -1;
};

TEST_F(SceneLoopRenderers, PicturesScaleWithTheScalingFilterInAnyOrder) {
  // Picture 2 keeps its own sharp filter; 1 and 3, before and after it, are filtered.
  for (int n = 1; n <= 3; ++n) {
    Game_PictureArgs a = At(10 + (n - 1) * 40, 10);
    a.zoomX = a.zoomY = kZoom;
    ShowPictureRange(n, n, "halves.png", a, false);
  }
  Picture(2).textureFilter = 1;
  UpdateAndDrawFrame();
  ASSERT_TRUE(MapScenePacing.DrewLastFrame);
  const std::vector<uint32_t> screen = d3d11_library_test::ReadDrawScreen(320, 240);
  ASSERT_EQ(screen.size(), 320u * 240u);
  EXPECT_GT(Mixed(screen, 10), 16) << "picture 1";
  EXPECT_EQ(Mixed(screen, 50), 0) << "picture 2";
  EXPECT_GT(Mixed(screen, 90), 16) << "picture 3";
  // Without the filter all three are sharp.
  RunSettings.ScalingFilter = 0;
  UpdateAndDrawFrame();
  const std::vector<uint32_t> sharp = d3d11_library_test::ReadDrawScreen(320, 240);
  for (int x : {10, 50, 90}) EXPECT_EQ(Mixed(sharp, x), 0) << x;
}

}  // namespace
