#include "startup/SceneLoop.h"

#include <string>

#include "Graphics/GraphicsCapture.h"
#include "Graphics/GraphicsDrawState.h"
#include "Graphics/GraphicsHandle.h"
#include "Graphics/GraphicsScreen.h"
#include "Input/Input.h"
#include "Windows/LibraryWin.h"
#include "Windows/Window.h"
#include "data/BasicData.h"
#include "data/DataFiles.h"
#include "data/GameFileSource.h"
#include "data/Database.h"
#include "data/EventData.h"
#include "data/SaveFiles.h"
#include "data/TileSets.h"
#include "events/CommonEventPreprocessor.h"
#include "events/Interpreter.h"
#include "events/VariableStore.h"
#include "map/Map.h"
#include "map/MapScreen.h"
#include "map/MapState.h"
#include "map/ScreenState.h"
#include "messages/MessageTable.h"
#include "presentation/Picture.h"
#include "presentation/PictureMove.h"
#include "presentation/PictureRender.h"
#include "startup/FramePacing.h"
#include "startup/GameInput.h"
#include "startup/GameRandom.h"
#include "startup/GameSettings.h"
#include "startup/ReplayLog.h"
#include "startup/RunGame.h"
#include "startup/SystemKeys.h"

int32_t CaptionMode = 0;

namespace {

// The System database's start position: map, x and y in cells.
constexpr int kStartType = 7;

bool FirstTitlePass = true;
Game_FramePacing Pacing;
// The map scene: its tiles and sprites.
Game_MapScreen MapScreen;

void RunTitleLoopPass() {
  Game_RunSettings& s = RunSettings;
  SetActiveDrawScreen(-2);
  DeleteAllGraphs();

  if (LoadBasicData(s.ExecutableFolder + s.DataFolder + "BasicData/Game.dat", false) == 0)
    LoadBasicData(s.ExecutableFolder + "Game.dat", true);
  const std::string& language = BasicData.languageName;
  if (!language.empty() && language != "Japanese") UiLanguage = 1;
  s.ScalingFilter = BasicData.byteSettings[18];
  s.KeepRunningInactive = BasicData.byteSettings[19];
  Window_SetAlwaysRunFlag(s.KeepRunningInactive);
  Window_SetMouseVisible(MapState.mouseCursorShown);

  CommonEvents.assign(1, Game_CommonEvent());
  if (LoadCommonEventFile(s.DataFolder + "BasicData/CommonEvent.dat", CommonEvents) == 0) ShutDownGame();
  BuildWindowCaption(2);

  if (!Game_ReplayMode) {
    ReplayLog = Game_ReplayLog();
  } else if (!ReplayLog.values.empty()) {
    NextRandom(2, static_cast<uint32_t>(ReplayLog.values.front()));
  }
  if (!FirstTitlePass || s.TestPlayFlag) LoadAllDatabases(false);

  ScreenState = Game_ScreenState();
  PictureList.Clear(true);
  VariableDatabase = Game_Database(Game_VariableDatabase);
  VariableDatabase.LoadDatabase(DataFolderPath("BasicData/CDataBase"));
  VariableStore = Game_VariableStore(SystemDatabase);
  MapState = Game_MapState();
  MapState.Reset(s.TileSize);
  Player = Game_Player();
  Map = Game_Map();
  Game_Character::SetGraphicName(Player, BasicData.strings[7]);
  ResetInputState(GameInput);
  VariableStore.mapState = &MapState;
  SetFrameSkipMode(s.FrameSkip);
  SaveManager = Game_SaveManager();

  ScreenState.sceneIndex = 1;
  ScreenState.pendingMove = 0;
  ScreenState.targetMap = ReadDatabaseInt(kStartType, 0, 0);
  ScreenState.targetX = ReadDatabaseInt(kStartType, 0, 1) * 2;
  ScreenState.targetY = ReadDatabaseInt(kStartType, 0, 2) * 2;
  LoadTileSetFile();
  if (s.TestPlayFlag) BuildDatabaseNameIndex();
  CaptionMode = s.TestPlayFlag ? 1 : -10;

  BuildWindowCaption(3);
  PrepareCommonEvents(VariableStore);
  BuildWindowCaption(4);
  ResetInterpreter(CommonEventInterpreter, true);
  for (Game_Database* database : {&SystemDatabase, &UserDatabase, &VariableDatabase})
    database->databases = {&UserDatabase, &VariableDatabase, &SystemDatabase};
  FirstTitlePass = false;
}

// Runs while the scene index stays 1; returns early when the program ends.
void RunMapScene() {
  BeginFramePacing(Pacing, RunSettings.FrameFactor, LibraryPacingClock);
  Library_PumpMessages();
  Library_PumpMessages();
  GameInput.povTrusted = 1;
  JoypadDirectState pad = {};
  Input_GetJoypadDirectState(1, &pad);
  if (pad.pov[0] != -1) GameInput.povTrusted = 0;
  if (Library_PumpMessages() == -1) return;
  for (;;) {
    if (PaceFrame(Pacing, LibraryPacingClock) == -1) return;
    if (Pacing.DrewLastFrame) FlipScreen();
    PollInput(GameInput);
    for (int i = 4; i > 0; --i) FrameStamps[i] = FrameStamps[i - 1];
    FrameStamps[0] = LibraryPacingClock.NowMicroSeconds();
    UpdateAndDrawFrame();
    if (ScreenState.sceneIndex == -1) return;
    HandleSystemKeys();
    CountFrames(true);
    if (ScreenState.sceneIndex != 1) return;
    Pacing.FrameLength = Pacing.DefaultFrameLength;
    if (Library_PumpMessages() == -1) return;
  }
}

}  // namespace

void UpdateAndDrawFrame() {
  if (Map.currentMapId == -1) ApplyPendingMapMove();
  if (ScreenState.sceneIndex == -1) return;
  if (ScreenState.firstFrame) {
    MapScreen.Reset();
    ScreenState.firstFrame = 0;
    PrepareCommonEvents(VariableStore);
    ResetInterpreter(CommonEventInterpreter, true);
    Game_FirstUpdateAfterTitle = true;
    Map.Update();
    Game_FirstUpdateAfterTitle = false;
  }
  MapState.frameCounter = (MapState.frameCounter + 1) % 10000000;

  PlayerControl.direction = GameInput.direction4;
  PlayerControl.confirm = GameInput.keyPressed[kGameConfirm] != 0;
  Map.Update();
  UpdatePlayer(Player, 0, 1);
  RunInterpreter(CommonEventInterpreter);
  if (ScreenState.firstFrame || ScreenState.sceneIndex == -1) return;
  UpdatePlayer(Player, 1, 0);
  if (ScreenState.pendingMove) ApplyPendingMapMove();
  UpdatePictures();

  FlushCachedSaves();
  MapScreen.scrollX = Map.scrollX / 4;
  MapScreen.scrollY = Map.scrollY / 4;
  Pacing.DrewLastFrame = false;
  if (!Pacing.DrawFlag) return;
  MarkFrameDrawn(Pacing);
  ClearDrawScreenWhole();
  MapScreen.Draw();
  DrawPictureLayer(0);
  DrawPictureLayer(1);
  if (CaptionMode == -10) {
    BuildWindowCaption(-1);
    CaptionMode = 0;
  }
}

void RunTitleAndSceneLoops() {
  RunTitleLoopPass();
  for (;;) {
    if (Library_PumpMessages() == -1 || ScreenState.sceneIndex == -1) return;
    if (ScreenState.sceneIndex == 1) RunMapScene();
    if (ScreenState.sceneIndex == 0) {
      ScreenState.firstFrame = 1;
      RunTitleLoopPass();
    } else if (ScreenState.sceneIndex == -1) {
      return;
    }
  }
}
