#include <gtest/gtest.h>

#include <filesystem>
#include <map>

#include "Core/Memory.h"
#include "Graphics/GraphicsCapture.h"
#include "Graphics/GraphicsHandle.h"
#include "Graphics/GraphicsShape.h"
#include "Graphics/SoftImage.h"
#include "Support/EventScript.h"
#include "Support/GameDataSupport.h"
#include "Support/SoftwareScreen.h"
#include "base/GameInput.h"
#include "base/GameSettings.h"
#include "base/ReplayLog.h"
#include "base/SceneControl.h"
#include "data/BasicData.h"
#include "data/DataFiles.h"
#include "data/Database.h"
#include "data/EventData.h"
#include "data/MapState.h"
#include "data/TileSets.h"
#include "data/VariableStore.h"
#include "events/Variables.h"
#include "map/Map.h"
#include "map/MapScreen.h"
#include "messages/MessageTable.h"
#include "startup/FramePacing.h"
#include "startup/SceneLoop.h"

namespace {

constexpr int32_t kVariable1 = 2000001;

// One map frame at a time over the sample game, drawn into a 64 x 48 software
// screen: the map is hidden unless a test shows it, so the screen holds only
// what the frame's own steps draw.
class SceneLoopTest : public SoftwareScreen {
 protected:
  void SetUp() override {
    SoftwareScreen::SetUp();
    UiLanguage = 0;
    RunSettings.TileSize = 16;
    RunSettings.WindowWidth = kWidth;
    RunSettings.WindowHeight = kHeight;
    RunSettings.Zoom = 1;
    RunSettings.FrameFactor = 1;
    std::filesystem::remove_all("Data");
    test_support::SampleGame game = test_support::MakeSampleGame();
    game.commonEvents[1].commands = test_support::EventScript().Var(kVariable1, 7).Build();
    ASSERT_TRUE(test_support::WriteSampleGame(game));
    ASSERT_NE(LoadBasicData("Data/BasicData/Game.dat", true), 0);
    ASSERT_EQ(LoadAllDatabases(false), 1);
    ASSERT_EQ(LoadTileSetFile(), 1);
    ASSERT_NE(LoadCommonEventFile("Data/BasicData/CommonEvent.dat", CommonEvents), 0);
    VariableStore = Game_VariableStore(SystemDatabase);
    ResetFrameState();
    SceneControl.sceneIndex = 1;
    SceneControl.firstFrame = 0;
    MapState = Game_MapState();
    Player = Game_Player();
    Player.x = 4;
    Map = Game_Map();
    Map.SetUp(0);
    ClearInterpreterState(CommonEventInterpreter);
    GameInput = Game_InputState();
    MapScenePacing.DrawFlag = true;
  }

  void SetParallelCommonEvent(int32_t number) {
    Map.parallelCommonEvents = std::vector<Game_ParallelCommonEvent>(1);
    Game_ParallelCommonEvent& entry = Map.parallelCommonEvents[0];
    entry.number = number;
    entry.interpreters.push_back(std::make_unique<Game_Interpreter>());
  }
};

TEST_F(SceneLoopTest, FirstFrameAfterTheTitleRunsItsBlockAndDraws) {
  // The block clears the flag before the update, so the first frame draws.
  SceneControl.firstFrame = 1;
  FrameControl.clearScreenRequest = 1;
  MapState.fillStrength = 255;
  MapState.fillRed = 255;
  UpdateAndDrawFrame();
  EXPECT_EQ(SceneControl.firstFrame, 0);
  EXPECT_EQ(FrameControl.clearScreenRequest, 0);
  EXPECT_EQ(Pixel(10, 10), 0xFF0000u);
  EXPECT_TRUE(MapScenePacing.DrewLastFrame);
}

TEST_F(SceneLoopTest, FramesThatAreNotDrawnLeaveTheScreen) {
  MapState.fillStrength = 255;
  MapState.fillGreen = 255;
  struct Case {
    bool drawFlag;
    uint8_t suspended;
    uint8_t stopped;
  } cases[] = {{false, 0, 0}, {true, 1, 0}, {true, 0, 1}};
  for (const Case& c : cases) {
    Clear(0x123456);
    MapScenePacing.DrawFlag = c.drawFlag;
    FrameControl.drawingSuspended = c.suspended;
    FrameControl.commonEventsStopped = c.stopped;
    UpdateAndDrawFrame();
    EXPECT_EQ(Pixel(5, 5), 0x123456u) << c.drawFlag << int(c.suspended) << int(c.stopped);
    EXPECT_FALSE(MapScenePacing.DrewLastFrame);
  }
}

// A replay's end notice shows over the frame of its last recorded input: a
// late frame is skipped during the play, but not that one.
TEST_F(SceneLoopTest, AReplaysLastFrameIsDrawnWhenLate) {
  MapState.fillStrength = 255;
  MapState.fillGreen = 255;
  ReplayLog = Game_ReplayLog();
  ReplayLog.Record(0x01);
  ReplayLog.Record(0x02);
  ReplayLog.CloseRun();
  Game_ReplayMode = 1;
  MapScenePacing.DrawFlag = false;
  for (const bool last : {false, true}) {
    Clear(0x123456);
    ReadReplayInput();
    UpdateAndDrawFrame();
    EXPECT_EQ(Pixel(5, 5), last ? 0x00FF00u : 0x123456u) << last;
    EXPECT_EQ(MapScenePacing.DrewLastFrame, last);
  }
  Game_ReplayMode = 0;
}

TEST_F(SceneLoopTest, ColourFillAndToneOverTheStoredScreenImage) {
  const int stored = CreateDrawableGraph(kWidth, kHeight, 0);
  ASSERT_GE(stored, 0);
  ASSERT_EQ(SetActiveDrawScreen(stored), 0);
  DrawFilledRectangleShape(0, 0, kWidth, kHeight, GetScreenColorCode(255, 255, 255));
  ASSERT_EQ(SetActiveDrawScreen(screen), 0);
  FrameControl.storedScreenGraph = stored;
  MapState.mapShown = 0;
  struct Case {
    int16_t tone[3];
    int32_t fill[3], strength, full;
    uint32_t expected;
  } cases[] = {
      {{0, 0, 0}, {0, 0, 0}, 0, 255, 0xFFFFFF},
      {{-55, -255, 10}, {0, 0, 0}, 0, 255, 0xC800FF},
      // Fill colours are clamped; strength 100 of 200 blends half.
      {{0, 0, 0}, {300, -5, 0}, 100, 200, 0xFF7F7F},
  };
  for (const Case& c : cases) {
    MapState.toneRed = c.tone[0];
    MapState.toneGreen = c.tone[1];
    MapState.toneBlue = c.tone[2];
    MapState.fillRed = c.fill[0];
    MapState.fillGreen = c.fill[1];
    MapState.fillBlue = c.fill[2];
    MapState.fillStrength = c.strength;
    MapState.fillFullStrength = c.full;
    UpdateAndDrawFrame();
    const uint32_t p = Pixel(20, 20);
    for (int shift : {0, 8, 16})
      EXPECT_NEAR(static_cast<int>((p >> shift) & 255), static_cast<int>((c.expected >> shift) & 255), 1)
          << std::hex << p << " for " << c.expected;
  }
}

TEST_F(SceneLoopTest, UpdateOrderFollowsTheDataVersion) {
  // A frame ended by the events: in the newer order the player has already
  // moved, in the older one it has not; both ran the parallel common event.
  struct Case {
    int16_t version;
    bool moved;
  } cases[] = {{230, false}, {231, true}};
  for (const Case& c : cases) {
    Game_DataVersion = c.version;
    Player = Game_Player();
    Player.x = 4;
    SetParallelCommonEvent(1);
    VariableStore = Game_VariableStore(SystemDatabase);
    FrameControl.commonEventsStopped = 1;
    GameInput.direction4 = 6;
    UpdateAndDrawFrame();
    EXPECT_EQ(Player.x != 4, c.moved) << c.version;
    EXPECT_EQ(GetIntegerVariable(VariableStore, kVariable1, 0, 0), 7) << c.version;
    EXPECT_EQ(Map.parallelCommonEvents[0].interpreters.front()->commonEventId, 1);
  }
}

// A title pass rebuilds the game from the basic data: the player's movement
// mode and walking speed from its bytes 7-9, the scene at the start map, the
// common events' name index, and no soft image an event made left over.
TEST_F(SceneLoopTest, TitlePassTakesThePlayerDefaultsOfTheBasicData) {
  RunSettings.ExecutableFolder.clear();
  RunSettings.DataFolder = "Data/";
  SoftImage_InitializeHandleKind();
  const struct {
    int8_t speedSetting, modeSetting, flagSetting;
    int16_t speed;
    int16_t modeWord;
    uint8_t flagA;
  } cases[] = {
      {3, 1, 1, 1, 2, 1},  // the slower walk
      {5, 0, 0, 2, 1, 0},
      {0, 2, 2, 2, 1, 0},
  };
  for (const auto& c : cases) {
    test_support::SampleGame game = test_support::MakeSampleGame();
    game.basic.byteSettings[7] = c.speedSetting;
    game.basic.byteSettings[8] = c.modeSetting;
    game.basic.byteSettings[9] = c.flagSetting;
    game.commonEvents[1].name = "Named";
    ASSERT_TRUE(test_support::WriteSampleGame(game));
    Player.speed = Player.baseSpeed = 7;
    const int soft = MakeSoftImageXRGB8(8, 8);
    ASSERT_GE(soft, 0);
    CommonEventNames = {{"Gone", 5}};
    RunTitleLoopPass();
    // The common events' names index the events loaded now.
    EXPECT_EQ(CommonEventNames, (std::map<std::string, int32_t>{{"Named", 1}, {"Start", 0}}));
    EXPECT_EQ(Player.speed, c.speed) << int(c.speedSetting);
    EXPECT_EQ(Player.baseSpeed, c.speed) << int(c.speedSetting);
    EXPECT_EQ(Player.modeWord, c.modeWord) << int(c.modeSetting);
    EXPECT_EQ(Player.flagA, c.flagA) << int(c.flagSetting);
    EXPECT_EQ(SoftImage_GetImage(soft), nullptr);
    EXPECT_EQ(SceneControl.sceneIndex, 1);
    EXPECT_EQ(Map.currentMapId, -1);
  }
}

// Screen and map captures belong to the game a title pass throws away: their
// graphs and soft images go with it, so pass after pass the heap stays flat.
TEST_F(SceneLoopTest, TitlePassesReleaseTheCaptures) {
  RunSettings.ExecutableFolder.clear();
  RunSettings.DataFolder = "Data/";
  SoftImage_InitializeHandleKind();
  size_t settled = 0;
  for (int pass = 0; pass < 4; ++pass) {
    SCOPED_TRACE(pass);
    int graphs[2], images[2];
    for (int kind : {1, 2}) {
      ASSERT_TRUE(MapState.CaptureScreen(kind));
      graphs[kind - 1] = kind == 1 ? MapState.mapCaptureGraph : MapState.screenCaptureGraph;
      images[kind - 1] = kind == 1 ? MapState.mapCaptureImage : MapState.screenCaptureImage;
      ASSERT_NE(SoftImage_GetImage(images[kind - 1]), nullptr);
    }
    RunTitleLoopPass();
    for (int i = 0; i < 2; ++i) {
      EXPECT_EQ(Graphics_Image_GetGraphEntry(graphs[i], 0), nullptr);
      EXPECT_EQ(SoftImage_GetImage(images[i]), nullptr);
    }
    EXPECT_EQ(MapState.screenCaptureGraph, -1);
    EXPECT_EQ(MapState.mapCaptureImage, -1);
    // Less than one capture's pixels over three passes.
    if (pass == 0) settled = Memory_GetAllocTotalSize();
    if (pass == 3) {
      EXPECT_LT(Memory_GetAllocTotalSize(), settled + kWidth * kHeight * 4);
    }
  }
}

// A waiting text input draws its box over the frame, but not in a frame that
// shows only the screen transition.
TEST_F(SceneLoopTest, TextInputBoxesAreLeftOutOfTransitionOnlyFrames) {
  for (uint8_t transitionOnly : {1, 0}) {
    SCOPED_TRACE(int(transitionOnly));
    FrameControl.transitionOnly = transitionOnly;
    CommonEventInterpreter.textInputWait = 1;
    Clear(0);
    UpdateAndDrawFrame();
    ASSERT_TRUE(MapScenePacing.DrewLastFrame);
    if (transitionOnly)
      EXPECT_EQ(Drawn(), 0);
    else
      EXPECT_GT(Drawn(), 0);
  }
  CommonEventInterpreter.textInputWait = 0;
  FrameControl.transitionOnly = 0;
}

TEST_F(SceneLoopTest, FrameCounterWraps) {
  MapState.frameCounter = 9999999;
  UpdateAndDrawFrame();
  EXPECT_EQ(MapState.frameCounter, 0);
}

}  // namespace
