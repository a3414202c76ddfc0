#include <gtest/gtest.h>

#include <filesystem>

#include "Support/EventScript.h"
#include "Support/GameDataSupport.h"
#include "base/EventLocation.h"
#include "base/GameSettings.h"
#include "base/SceneControl.h"
#include "data/DataErrors.h"
#include "data/DataFiles.h"
#include "data/MapState.h"
#include "data/SaveFiles.h"
#include "data/TileSets.h"
#include "events/CommandLayout.h"
#include "events/CommonEventPreprocessor.h"
#include "events/Interpreter.h"
#include "events/MapCommands.h"
#include "events/Variables.h"
#include "map/Map.h"
#include "messages/MessageTable.h"
#include "presentation/MessageQueue.h"
#include "startup/SceneLoop.h"

namespace {

class MapTest : public ::testing::Test {
 protected:
  void SetUp() override {
    UiLanguage = 0;
    std::filesystem::remove_all("Data");
    test_support::SampleGame game = test_support::MakeSampleGame();
    game.system.types[0].data[1].texts[0] = "MapData/Map001.mps";
    Game_MapData wide = game.map;
    wide.width = 30;
    wide.height = 20;
    wide.loopFlags = 0;
    wide.tiles.assign(Game_MapLayerCount * 30 * 20, 1);
    wide.events.clear();
    ASSERT_TRUE(test_support::WriteSampleGame(game));
    ASSERT_TRUE(WriteMapFile("Data/", "MapData/Map001.mps", wide));
    ASSERT_NE(LoadBasicData("Data/BasicData/Game.dat", true), 0);
    ASSERT_EQ(LoadAllDatabases(false), 1);
    ASSERT_EQ(LoadTileSetFile(), 1);
    VariableStore = Game_VariableStore(SystemDatabase);
    ResetFrameState();
    SceneControl.sceneIndex = 1;
    Player = Game_Player();
    PlayerControl = Game_PlayerControl();
    Map = Game_Map();
    Map.SetUp(0);
    ASSERT_EQ(Map.currentMapId, 0);
    DataErrorTexts.clear();
  }

  static void PlaceAt(int cellX, int cellY, int direction) {
    Player.x = cellX * 2;
    Player.y = cellY * 2;
    Player.direction = direction;
    Player.stepRemainder = 0;
  }
};

TEST_F(MapTest, PagesAreChosenFromTheLastOneThatHolds) {
  Game_Event& event = Map.events[0];
  EXPECT_EQ(event.activePage, 0);
  VariableStore.normalSets[0][1] = 5;  // the second page wants it above 1
  event.Refresh();
  EXPECT_EQ(event.activePage, 1);
  VariableStore.normalSets[0][1] = 1;
  Map.Update();
  EXPECT_EQ(event.activePage, 0);
  event.erased = 1;
  event.Refresh();
  EXPECT_EQ(event.activePage, -1);
}

TEST_F(MapTest, TriggersMovementAndWalls) {
  const struct {
    const char* what;
    int cellX, cellY, direction;
    int press;  // 0 none, else a direction to walk
    bool confirm;
    int trigger;  // the event started, -1 none
    int endX, endY;
  } cases[] = {
      {"confirm facing a confirm event", 0, 1, 2, 0, true, 0, 0, 1},
      {"confirm facing away", 0, 1, 8, 0, true, -1, 0, 1},
      {"walking into a touch event", 2, 2, 4, 4, false, 1, 2, 2},
      {"confirm at a touch event", 2, 2, 4, 0, true, -1, 2, 2},
      {"a blocked tile", 2, 1, 2, 4, false, -1, 2, 1},
      {"a blocked autotile", 3, 1, 2, 2, false, -1, 3, 1},
      {"free floor", 2, 1, 2, 6, false, -1, 3, 1},
      {"the top edge", 2, 0, 2, 8, false, -1, 2, 0},
      {"the looping side", 0, 0, 2, 4, false, -1, 3, 0},
  };
  Map.data.tiles[2 * 4 + 3] = Game_AutotileFirst;  // layer 0, cell (3, 2)
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    Map.eventInterpreter = std::make_unique<Game_Interpreter>();
    MessageQueue.pendingMessage.clear();
    PlaceAt(c.cellX, c.cellY, c.direction);
    PlayerControl = {c.press, c.confirm};
    UpdatePlayer(Player, 0, 1);
    UpdatePlayer(Player, 1, 0);
    Map.Update();
    EXPECT_EQ(Player.x, c.endX * 2);
    EXPECT_EQ(Player.y, c.endY * 2);
    EXPECT_EQ(Map.IsEventRunning(), c.trigger >= 0);
    if (c.trigger >= 0) {
      EXPECT_EQ(Map.eventInterpreter->mapEventId, c.trigger);
      EXPECT_EQ(MessageQueue.pendingMessage, "Hi");
    }
  }
  // While an event runs the player stays put.
  StartInterpreter(*Map.eventInterpreter, Map.events[0].Page()->commands, 0, -1);
  PlaceAt(2, 1, 2);
  PlayerControl = {6, false};
  UpdatePlayer(Player, 0, 1);
  EXPECT_EQ(Player.x, 4);
}

TEST_F(MapTest, TransfersPlaceClampAndScroll) {
  RunSettings.WindowWidth = 640;
  RunSettings.WindowHeight = 480;
  RunSettings.Zoom = 1;
  RunSettings.TileSize = 32;
  MapTransfer.mapId = 1;
  MapTransfer.x = 2 * 25;
  MapTransfer.y = 2 * 3;
  MapTransfer.pending = 1;
  ApplyPendingMapMove(nullptr);
  EXPECT_EQ(Map.currentMapId, 1);
  EXPECT_EQ(Map.GetWidth(), 30);
  EXPECT_EQ(Player.x, 50);
  EXPECT_EQ(Map.scrollX, 4 * (30 * 32 - 640));  // clamped at the right
  EXPECT_EQ(Map.scrollY, 0);                    // clamped at the top
  EXPECT_EQ(Player.followers[4].x, 50);
  EXPECT_EQ(MapTransfer.pending, 0);
  EXPECT_TRUE(DataErrorTexts.empty());

  MapTransfer.mapId = 1;
  MapTransfer.x = 70;
  MapTransfer.y = -4;
  ApplyPendingMapMove(nullptr);
  EXPECT_EQ(Player.x, 58);
  EXPECT_EQ(Player.y, 0);
  ASSERT_EQ(DataErrorTexts.size(), 1u);
  EXPECT_EQ(DataErrorTexts[0],
            "エラー：キャラクター-1をマップ外[X70 Y-4](Map1)に場所移動させようとしました\n"
            "強制的にマップ内におさめます、このマップ最大位置は[58,38]です");

  MapTransfer.mapId = 7;  // no file name
  ApplyPendingMapMove(nullptr);
  EXPECT_EQ(SceneControl.sceneIndex, -1);
}

// The move runs after every event of the frame: its errors name the event
// whose transfer asked for it, not the parallel one that ran last.
TEST_F(MapTest, AMoveNamesTheTransferThatAskedForIt) {
  static std::vector<std::string> located;
  located.clear();
  const Game_ErrorWindowSink keep = ShowDataErrorSink;
  ShowDataErrorSink = [](const std::string& text, const std::string&) {
    located.push_back(text + " " + BuildErrorLocationText());
  };
  const std::vector<Game_EventCommand> transfer = {
      test_support::MakeCommand({Game_CommandTransfer, 7, 5, 5}),  // map 7 has no file name
      test_support::MakeCommand({0})};
  Game_Interpreter mapEvent;
  mapEvent.mapEventId = 3;
  mapEvent.commands = &transfer;
  RunInterpreter(mapEvent);
  ASSERT_EQ(MapTransfer.pending, 1);
  Game_Interpreter menu;
  menu.commonEventId = 2;
  menu.line = 22;
  menu.parallel = true;
  EventFrame.runningInterpreter = &menu;
  Game_RunningEventLocation = {-1, 2, 22};
  ApplyPendingMapMove(nullptr);
  ASSERT_EQ(located.size(), 1u);
  EXPECT_NE(located[0].find("マップEv 3 行 1 】"), std::string::npos) << located[0];
  EXPECT_EQ(located[0].find("コモンEv"), std::string::npos) << located[0];
  EXPECT_EQ(SceneControl.sceneIndex, Game_SceneQuit);
  // Nowhere to go: the game ends as a failure.
  EXPECT_EQ(SceneControl.cannotGoOn, 1);

  // A new game's first move, set by the start and asked for by no command
  // (before any event ran), names no event of the game before.
  SceneControl.sceneIndex = Game_SceneMap;
  SceneControl.cannotGoOn = 0;
  Map.currentMapId = -1;
  MapTransfer.mapId = 7;
  MapTransfer.pending = 0;
  Game_RunningEventLocation = {};
  located.clear();
  ApplyPendingMapMove(nullptr);
  ShowDataErrorSink = keep;
  ASSERT_EQ(located.size(), 1u);
  EXPECT_EQ(located[0].find("マップEv"), std::string::npos) << located[0];
  EXPECT_NE(located[0].find("行 0 】"), std::string::npos) << located[0];
}

TEST_F(MapTest, ASaveBringsBackTheMapAndTheParty) {
  PlaceAt(3, 1, 6);
  Map.events[1].erased = 1;
  Map.events[1].x = 4;
  ASSERT_TRUE(SaveGame(1));
  Map.SetUp(1);
  PlaceAt(9, 9, 2);
  ASSERT_TRUE(ReadSaveFile(1, true, false));
  EXPECT_EQ(Map.currentMapId, 0);
  EXPECT_EQ(Player.x, 6);
  EXPECT_EQ(Player.direction, 6);
  EXPECT_EQ(Map.events[1].erased, 1);
  EXPECT_EQ(Map.events[1].x, 4);
  EXPECT_EQ(Map.events[1].activePage, -1);
  EXPECT_TRUE(DataErrorTexts.empty());

  // The map lost an event since the save.
  Game_SavedPlacement placement = CapturePlacement();
  placement.events.push_back({9, 0, 0, 2, 0});
  RestorePlacement(placement);
  ASSERT_EQ(DataErrorTexts.size(), 1u);
  EXPECT_EQ(DataErrorTexts[0].rfind("【警告】エディットにより", 0), 0u);
}

// The load command run by an event of the map that the load replaces, from
// the page itself or from a common event it calls: the old commands and
// interpreters stay readable until the next update, the loaded variables are
// the saved ones, and a kept map's event goes on in the common events loaded
// again by the first frame.
TEST_F(MapTest, ALoadRunFromAnEventOfTheReplacedMap) {
  using test_support::EventScript;
  constexpr int32_t kResult = Game_NormalBase + 2, kAfter = Game_NormalBase + 6;
  const std::vector<Game_EventCommand> load =
      EventScript().Add({Game_CommandSaveLoad, 1, 1, kResult}).Var(kAfter, 7).Build();
  const struct {
    const char* what;
    int savedOnMap;
    bool throughCall;
  } cases[] = {
      {"from the page, onto another map", 1, false},
      {"from a called common event, onto another map", 1, true},
      {"from a called common event, on the same map", 0, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    test_support::SampleGame game = test_support::MakeSampleGame();
    game.commonEvents.resize(1);
    game.commonEvents[0].startKind = Game_CommonEvent::CallOnly;
    game.commonEvents[0].commands = load;
    game.map.events[0].pages[0].commands = c.throughCall ? EventScript().Call(0).Build() : load;
    ASSERT_TRUE(WriteCommonEventFile("Data/", game.commonEvents));
    ASSERT_TRUE(WriteMapFile("Data/", "MapData/Map000.mps", game.map));
    ASSERT_EQ(LoadCommonEventFile("Data/BasicData/CommonEvent.dat", CommonEvents), 1);
    std::filesystem::remove_all("Save");

    VariableStore = Game_VariableStore(SystemDatabase);
    Map.SetUp(c.savedOnMap);
    for (int i = 0; i < 50; ++i) VariableStore.normalSets[0][i] = 1000 + i;
    VariableStore.normalSets[0][6] = 0;
    VariableStore.stringVariables[3] = "saved";
    ASSERT_TRUE(SaveGame(1));
    // The load writes its result over the saved value.
    std::vector<int32_t> saved = VariableStore.normalSets[0];
    saved[2] = 1;

    VariableStore.normalSets[0].assign(saved.size(), -5);
    VariableStore.stringVariables[3] = "live";
    Map.SetUp(0);
    Map.replaced.clear();
    PrepareCommonEvents(VariableStore);
    StartInterpreter(*Map.eventInterpreter, Map.events[0].Page()->commands, 0, -1);
    Map.eventInterpreter->mapId = 0;
    DataErrorTexts.clear();
    Map.Update();
    EXPECT_EQ(Map.currentMapId, c.savedOnMap);
    EXPECT_EQ(VariableStore.normalSets[0], saved);
    EXPECT_EQ(VariableStore.stringVariables[3], "saved");
    EXPECT_EQ(Map.replaced.size(), c.savedOnMap != 0 ? 1u : 0u);
    EXPECT_TRUE(DataErrorTexts.empty()) << DataErrorTexts.front();

    // The first frame after the load reads the common events again.
    ASSERT_EQ(LoadCommonEventFile("Data/BasicData/CommonEvent.dat", CommonEvents), 1);
    PrepareCommonEvents(VariableStore);
    Map.RebindCommonEvents();
    Map.Update();
    EXPECT_TRUE(Map.replaced.empty());
    // Only the event of a kept map goes on after its load.
    EXPECT_EQ(VariableStore.normalSets[0][6], c.savedOnMap == 0 ? 7 : 0);
    EXPECT_TRUE(DataErrorTexts.empty()) << DataErrorTexts.front();
  }
}

TEST_F(MapTest, TestPlayReloadKeepsTheScrollAndTheMap) {
  Map.scrollX = 123;
  CommonEvents.clear();
  ReloadDataForTestPlay();
  EXPECT_EQ(Map.scrollX, 123);
  EXPECT_EQ(Map.currentMapId, 0);
  ASSERT_EQ(CommonEvents.size(), 2u);
  EXPECT_EQ(CommonEventNames.at("Walk"), 1);
  // The auto-start common event is queued, the parallel one runs from the map's list.
  EXPECT_EQ(CommonEventInterpreter.children.size(), 1u);
  ASSERT_EQ(Map.parallelCommonEvents.size(), 1u);
  EXPECT_EQ(Map.parallelCommonEvents[0].number, 1);
  EXPECT_TRUE(DataErrorTexts.empty());
}

TEST_F(MapTest, StepsTakeFramesAndFollowersTrail) {
  MapTransfer.mapId = 1;
  MapTransfer.x = 10;
  MapTransfer.y = 10;
  ApplyPendingMapMove(nullptr);
  PlayerControl = {6, false};
  const struct {
    int frame, cellX;
    double left;  // the part of the step still to go
  } expected[] = {{1, 6, 7.0 / 8}, {4, 6, 4.0 / 8}, {8, 6, 0}, {9, 7, 7.0 / 8}, {16, 7, 0}};
  int frame = 0;
  for (const auto& e : expected) {
    while (frame < e.frame) {
      UpdatePlayer(Player, 0, 1);
      ++frame;
    }
    SCOPED_TRACE(frame);
    EXPECT_EQ(Player.x, e.cellX * 2);
    EXPECT_DOUBLE_EQ(Player.fractionalPosition, e.left);
  }
  EXPECT_EQ(Player.stepCount, 2);
  EXPECT_EQ(Player.followers[0].x, 12);
  EXPECT_EQ(Player.followers[1].x, 10);
  EXPECT_EQ(Player.followers[4].x, 10);
  EXPECT_EQ(Player.followers[0].stepRemainder, 0);
}

TEST_F(MapTest, MoveRoutesStepTurnWaitSkipAndRepeat) {
  Game_Event& event = Map.events[0];  // at (0, 2); cell (1, 1) is a wall
  auto frames = [](int n) {
    for (int i = 0; i < n; ++i) Map.Update();
  };
  Game_MoveRoute route;
  route.commands = {{8, {}}, {20, {3}}, {14, {}}, {6, {}}};
  ASSERT_TRUE(SetMoveRoute(0, route));
  frames(1);
  EXPECT_EQ(event.y, 2);
  EXPECT_EQ(event.stepRemainder, 7);
  frames(10);  // the step's last frame, then three frames of waiting
  EXPECT_EQ(event.direction, 8);
  frames(1);  // turns left, then faces the wall it cannot enter
  EXPECT_EQ(event.direction, 6);
  EXPECT_EQ(event.x, 0);
  frames(5);
  EXPECT_TRUE(IsMoveRouteRunning(0));

  route.flags = Game_MoveRoute::SkipIfBlocked;
  route.commands = {{6, {}}, {2, {}}};
  ASSERT_TRUE(SetMoveRoute(0, route));
  frames(1);
  EXPECT_EQ(event.x, 0);
  EXPECT_EQ(event.y, 4);
  frames(7);
  EXPECT_TRUE(IsMoveRouteRunning(0));
  frames(1);
  EXPECT_FALSE(IsMoveRouteRunning(0));

  route.flags = Game_MoveRoute::Repeat;
  route.commands = {{8, {}}, {2, {}}};
  ASSERT_TRUE(SetMoveRoute(0, route));
  frames(16);
  EXPECT_EQ(event.y, 4);
  frames(1);
  EXPECT_EQ(event.y, 2);
  EXPECT_TRUE(IsMoveRouteRunning(0));
  EXPECT_TRUE(DataErrorTexts.empty());

  // The player follows its route while an event holds it.
  StartInterpreter(*Map.eventInterpreter, Map.events[0].Page()->commands, 0, -1);
  PlaceAt(2, 1, 2);
  route.flags = 0;
  route.commands = {{6, {}}};
  ASSERT_TRUE(SetMoveRoute(Game_PlayerCharacterId, route));
  UpdatePlayer(Player, 0, 1);
  EXPECT_EQ(Player.x, 6);

  // The command's route is queued for the next update and counts from then.
  Game_PendingMoveRoutes.push_back({1, route});
  EXPECT_TRUE(IsMoveRouteRunning(1));
  Map.Update();
  EXPECT_TRUE(Game_PendingMoveRoutes.empty());
  EXPECT_EQ(Map.events[1].x, 4);  // one cell right of (1, 2)
  EXPECT_TRUE(IsMoveRouteRunning(1));

  EXPECT_FALSE(SetMoveRoute(9, route));
  ASSERT_EQ(DataErrorTexts.size(), 1u);
  EXPECT_EQ(DataErrorTexts[0], "「このイベント」のID番号のイベントが見つかりません。");
  EXPECT_FALSE(SetMoveRoute(-8, route));
  EXPECT_EQ(DataErrorTexts.size(), 1u);
}

TEST_F(MapTest, ParallelCommonEventsRunEachFrameWhileTheirConditionHolds) {
  CommonEvents.assign(2, Game_CommonEvent());
  CommonEvents[1].number = 1;
  CommonEvents[1].startKind = Game_CommonEvent::Parallel;
  CommonEvents[1].condition = {2000002, 0, 0};  // v[2] > 0
  CommonEvents[1].commands = {test_support::MakeCommand({121, 2000001, 1, 0, 0x100}), test_support::MakeCommand({0})};
  ResetInterpreter(CommonEventInterpreter, true);
  EXPECT_TRUE(CommonEventInterpreter.children.empty());
  ASSERT_EQ(Map.parallelCommonEvents.size(), 1u);
  Map.RunParallelCommonEvents();
  EXPECT_EQ(VariableStore.normalSets[0][1], 0);
  VariableStore.normalSets[0][2] = 1;
  for (int frame = 0; frame < 3; ++frame) Map.RunParallelCommonEvents();
  EXPECT_EQ(VariableStore.normalSets[0][1], 3);
  const Game_Interpreter& interpreter = *Map.parallelCommonEvents[0].interpreters.front();
  EXPECT_EQ(interpreter.commonEventId, 1);
  EXPECT_EQ(interpreter.mapId, 0);
  EXPECT_TRUE(interpreter.parallel);
}

TEST(MapScroll, CentresTheTargetWithinTheMap) {
  const struct {
    int32_t target;
    int screen, cells, tile, offset;
    bool loops;
    int32_t scroll;
  } cases[] = {
      {0, 640, 40, 32, 0, false, 0},                  // would be negative
      {40, 640, 40, 32, 0, false, 82 * 32 - 1280},    // centred
      {79, 640, 40, 32, 0, false, 4 * (40 * 32 - 640)},  // the right edge
      {10, 640, 10, 32, 0, false, 0},                 // a map narrower than the screen
      {0, 640, 40, 32, 0, true, 2 * 32 - 1280},       // looping maps are not clamped
      {40, 320, 40, 16, 10, false, 82 * 16 - 2 * (320 + 20)},
  };
  for (const auto& c : cases)
    EXPECT_EQ(ComputeMapScroll(c.target, c.screen, c.cells, c.tile, c.offset, c.loops), c.scroll) << c.target;
}

}  // namespace
