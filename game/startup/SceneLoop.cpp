#include "startup/SceneLoop.h"

#include <algorithm>
#include <string>

#include "Core/Log.h"
#include "Graphics/Graphics.h"
#include "Graphics/GraphicsCapture.h"
#include "Graphics/GraphicsDraw.h"
#include "Graphics/GraphicsDrawState.h"
#include "Graphics/GraphicsHandle.h"
#include "Graphics/GraphicsScreen.h"
#include "Graphics/GraphicsShape.h"
#include "Graphics/SoftImage.h"
#include "Input/Input.h"
#include "Windows/LibraryWin.h"
#include "Windows/Window.h"
#include "base/GameInput.h"
#include "base/GameRandom.h"
#include "base/GameSettings.h"
#include "base/ReplayLog.h"
#include "base/SceneControl.h"
#include "data/BasicData.h"
#include "data/DataFiles.h"
#include "data/Database.h"
#include "data/DebugText.h"
#include "data/EventData.h"
#include "data/GameFileSource.h"
#include "data/MapState.h"
#include "data/SaveFiles.h"
#include "data/TileSets.h"
#include "data/VariableStore.h"
#include "events/CommonEventPreprocessor.h"
#include "events/Download.h"
#include "events/InputCommands.h"
#include "events/Interpreter.h"
#include "events/Variables.h"
#include "map/Map.h"
#include "map/MapScreen.h"
#include "messages/MessageTable.h"
#include "presentation/ChoiceWindow.h"
#include "presentation/GameFonts.h"
#include "presentation/GraphicCache.h"
#include "presentation/IconList.h"
#include "presentation/MessageQueue.h"
#include "presentation/MessageWindow.h"
#include "presentation/Picture.h"
#include "presentation/PictureImages.h"
#include "presentation/PictureMove.h"
#include "presentation/PictureRender.h"
#include "presentation/ScreenMask.h"
#include "presentation/ScreenTransition.h"
#include "sound/FileSounds.h"
#include "sound/SoundManager.h"
#include "startup/DebugCaption.h"
#include "startup/DebugWindow.h"
#include "startup/ErrorWindow.h"
#include "startup/FramePacing.h"
#include "startup/RunGame.h"
#include "startup/SystemKeys.h"

// The sprite's own LoadImage, not the Windows macro.
#undef LoadImage

int32_t CaptionMode = 0;
Game_FramePacing MapScenePacing;
Game_MapScreen MapScreen;
Game_FrameControl FrameControl;

namespace {

// The System database's start position: map, x and y in cells.
constexpr int kStartType = 7;

bool FirstTitlePass = true;

}  // namespace

void ResetFrameState() {
  SceneControl = Game_SceneControl();
  MapTransfer = Game_MapTransfer();
  EventFrame = Game_EventFrame();
  MessageQueue = Game_MessageQueue();
  ScreenTransition = Game_ScreenTransition();
  SoundSlots = Game_SoundSlots();
  FrameControl = Game_FrameControl();
  CursorLock = Game_CursorLock();
}

void RunTitleLoopPass() {
  Game_RunSettings& s = RunSettings;
  ClearHeldError();
  SetActiveDrawScreen(-2);
  ClearGraphicCache();
  DeleteAllGraphs();
  // Soft images an event made go with the game that made them.
  DeleteAllSoftImages();
  ClearScreenMasks();
  ScreenTransition.CreateWorkScreens();
  PictureList.Clear(true);
  // The windows are reset by the first frame, once the data naming their
  // images has loaded.

  if (!LoadBasicData(s.ExecutableFolder + s.DataFolder + "BasicData/Game.dat", false))
    LoadBasicData(s.ExecutableFolder + "Game.dat", true);
  const std::string& language = BasicData.languageName;
  if (!language.empty() && language != "Japanese") UiLanguage = 1;
  s.ScalingFilter = BasicData.byteSettings[Game_ByteScalingFilter];
  s.KeepRunningInactive = BasicData.byteSettings[Game_ByteKeepRunningInactive];
  Window_SetAlwaysRunFlag(s.KeepRunningInactive);
  Window_SetMouseVisible(MapState.input.mouseCursorShown);

  CommonEventNames.clear();
  CommonEvents.assign(1, Game_CommonEvent());
  if (!LoadCommonEventFile(s.DataFolder + "BasicData/CommonEvent.dat", CommonEvents)) {
    ShowHeldError(kStartupEndsKey);
    ShutDownGame(kStartupFailedExitCode);
  }
  BuildCommonEventNameIndex();
  BuildWindowCaption(2);
  ResetGameSound();

  if (!Game_ReplayMode) {
    ReplayLog = Game_ReplayLog();
  } else if (!ReplayLog.values.empty()) {
    NextRandom(2, static_cast<uint32_t>(ReplayLog.values.front()));
  }
  if (!FirstTitlePass || s.TestPlayFlag) LoadAllDatabases(false);
  SelectFontFaces();
  LoadIconList();

  ResetFrameState();
  PictureList.Clear(true);
  SetTemporarySoundSlots();
  VariableDatabase = Game_Database(Game_VariableDatabase);
  VariableDatabase.LoadDatabase(DataFolderPath("BasicData/CDataBase"));
  VariableStore = Game_VariableStore(SystemDatabase);
  // The captures are the library's: a state thrown away would keep them.
  MapState.ReleaseCaptures();
  MapState = Game_MapState();
  MapState.Reset(s.TileSize);
  Player = Game_Player();
  Map = Game_Map();
  Game_Character::SetGraphicName(Player, BasicData.strings[7]);
  ResetInputState(GameInput);
  VariableStore.mapState = &MapState;
  for (int number = 1; number <= 4; ++number) ApplySystemVariable(number, -1);
  // The basic data's movement mode and walking speed.
  const auto& bytes = BasicData.byteSettings;
  Player.flagA = bytes[9] == 1;
  Player.modeWord = bytes[8] == 1 ? 2 : 1;
  if (bytes[7] == 3 || bytes[7] == 5) Player.speed = Player.baseSpeed = bytes[7] == 3 ? 1 : 2;
  SetFrameSkipMode(s.FrameSkip);
  SaveManager = Game_SaveManager();

  SceneControl.sceneIndex = Game_SceneMap;
  MapTransfer.pending = 0;
  MapTransfer.mapId = ReadDatabaseInt(kStartType, 0, 0);
  MapTransfer.x = ReadDatabaseInt(kStartType, 0, 1) * 2;
  MapTransfer.y = ReadDatabaseInt(kStartType, 0, 2) * 2;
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

namespace {

void ClearSceneWindows() {
  MessageWindow.ClearMessage();
  ChoiceWindow.ClearChoices();
}

// The played-back game goes back to the title, which records anew.
void EndReplay() {
  Game_ReplayMode = 0;
  Game_ReplayFinished = 0;
  SceneControl.sceneIndex = Game_SceneTitle;
  ClearSceneWindows();
}

// A replay runs fast while confirm is held, faster still with sub.
int32_t ReplayFrameLength() {
  if (!Game_ReplayMode || !GameInput.live[kGameConfirm]) return MapScenePacing.DefaultFrameLength;
  return GameInput.live[kGameSub] ? 1 : 5;
}

// Runs while the scene index stays 1; returns early when the program ends.
void RunMapScene() {
  BeginFramePacing(MapScenePacing, RunSettings.FrameFactor, LibraryPacingClock);
  MapScreen.Reset();
  Library_PumpMessages();
  Library_PumpMessages();
  GameInput.povTrusted = 1;
  JoypadDirectState pad = {};
  Input_GetJoypadDirectState(1, &pad);
  if (pad.pov[0] != -1) GameInput.povTrusted = 0;
  if (Library_PumpMessages() == -1) return;
  for (;;) {
    if (!PaceFrame(MapScenePacing, LibraryPacingClock)) return;
    if (MapScenePacing.DrewLastFrame) FlipScreen();
    PollInput(GameInput, MapState.input);
    if (Game_ReplayMode && Game_ReplayFinished) return EndReplay();
    for (int i = 4; i > 0; --i) FrameStamps[i] = FrameStamps[i - 1];
    FrameStamps[0] = LibraryPacingClock.NowMicroSeconds();
    // A frame that ends the game tells why with its own first error.
    ClearHeldError();
    UpdateAndDrawFrame();
    if (SceneControl.sceneIndex == Game_SceneQuit) return;
    HandleSystemKeys();
    CountFrames(true);
    if (SceneControl.sceneIndex != Game_SceneMap) {
      ClearSceneWindows();
      return StopSceneSound();
    }
    MapScenePacing.FrameLength = ReplayFrameLength();
    if (Game_ReplayMode && GameInput.live[kGameCancel]) Game_ReplayFinished = 1;
    if (Library_PumpMessages() == -1) return;
  }
}

}  // namespace

int64_t Game_DrawMicroSeconds = 0;

namespace {

// Data of this version or older updates in the older order.
constexpr int kLastOlderOrderVersion = 230;

void RunFirstFrameBlock() {
  ChoiceWindow.ClearChoices();
  Game_TextInputActive = 0;
  Game_TextInputMode = -1;
  ClearGraphicCache();
  MapScreen.Reset();
  ChoiceWindow.LoadImages();
  MessageWindow.ClearMessage();
  MessageWindow.Reset();
  SceneControl.firstFrame = 0;
  FrameControl.commonEventsStopped = 0;
  ResumeMapMusic();
  for (Game_Database* database : {&SystemDatabase, &UserDatabase, &VariableDatabase})
    database->databases = {&UserDatabase, &VariableDatabase, &SystemDatabase};
  if (CommonEvents.empty()) CommonEvents.assign(1, Game_CommonEvent());
  LoadCommonEventFile(RunSettings.DataFolder + "BasicData/CommonEvent.dat", CommonEvents);
  PrepareCommonEvents(VariableStore);
  // An event of the map kept by a load may be inside a common event it called.
  Map.RebindCommonEvents();
  if (Game_ReloadTilesAfterLoad) {
    Game_ReloadTilesAfterLoad = 0;
    Map.ReloadTiles(Map.currentMapId);
  }
  ResetInterpreter(CommonEventInterpreter, true);
  Game_FirstUpdateAfterTitle = true;
  Map.Update();
  Game_FirstUpdateAfterTitle = false;
  if (FrameControl.clearScreenRequest) {
    ClearDrawScreenWhole();
    FlipScreen();
    FrameControl.clearScreenRequest = 0;
  }
}

bool EventsEndedFrame() {
  return FrameControl.commonEventsStopped || SceneControl.firstFrame || SceneControl.sceneIndex == Game_SceneQuit;
}

void UpdateWindowsAndTimers() {
  if (MapTransfer.pending) ApplyPendingMapMove(&MapScreen);
  ChoiceWindow.Update();
  MessageWindow.Update();
  UpdatePictures();
  SoundManager.UpdateSounds();
  const double k = RunSettings.FrameFactor;
  FrameControl.waitCountdown = std::max(-10.0, FrameControl.waitCountdown - k);
  FrameControl.lookAheadCountdown = std::max(-10.0, FrameControl.waitCountdown - k);
  if (Window_GetActiveFlag()) CursorLock.Apply(-1);
  MapState.UpdateToneFade();
}

// False when the frame ends before the draw.
bool UpdateInOrderA() {
  Map.Update();
  UpdatePlayer(Player, 0, 1);
  MapScreen.scrollLayers.UpdatePanoramaScroll();
  MapScreen.scrollLayers.UpdateFogScroll();
  PollDownload();
  RunInterpreter(CommonEventInterpreter);
  Map.RunParallelCommonEvents();
  if (EventsEndedFrame()) return false;
  UpdatePlayer(Player, 1, 0);
  UpdateWindowsAndTimers();
  return true;
}

bool UpdateInOrderB() {
  Map.Update();
  RunInterpreter(CommonEventInterpreter);
  Map.RunParallelCommonEvents();
  if (EventsEndedFrame()) return false;
  UpdatePlayer(Player, 1, 1);
  UpdateWindowsAndTimers();
  MapScreen.scrollLayers.UpdatePanoramaScroll();
  MapScreen.scrollLayers.UpdateFogScroll();
  PollDownload();
  return true;
}

// A negative tone channel darkens through the brightness.
int ToneBrightness(int tone) { return tone < 0 ? 255 + tone : 255; }
int Clamp255(int value) { return std::clamp(value, 0, 255); }

void DrawFrame() {
  const int64_t drawStart = LibraryPacingClock.NowMicroSeconds();
  MapState.ApplyScreenFilter(0);
  ClearDrawScreenWhole();
  SetTextureFilterMode(0);
  if (FrameControl.transitionOnly) {
    ScreenTransition.Draw();
  } else {
    if (MapState.toneRed < 0 || MapState.toneGreen < 0 || MapState.toneBlue < 0)
      SetBrightnessRGB(ToneBrightness(MapState.toneRed), ToneBrightness(MapState.toneGreen),
                       ToneBrightness(MapState.toneBlue));
    if (MapState.mapShown)
      MapScreen.Draw();
    else if (FrameControl.storedScreenGraph != -1)
      DrawGraphAt(0, 0, FrameControl.storedScreenGraph, 0);
    MapState.ApplyColorTone(1, 0, 0);
    SetBrightnessRGB(255, 255, 255);
    // Pictures and windows scale with the game's filter; a picture with its
    // own filter sets it back after itself.
    SetTextureFilterMode(RunSettings.ScalingFilter);
    MapState.ApplyScreenFilter(1);
    if (MapState.CaptureScreen(1)) ReloadPicturesOfFile("<MAP_SCREENSHOT>");
    DrawPictureLayer(0);
    SetBrightnessRGB(255, 255, 255);
    MessageWindow.Draw();
    ChoiceWindow.Draw();
    DrawPictureLayer(1);
    SetTextureFilterMode(0);
    const Game_MapState& m = MapState;
    if (m.fillStrength > 0 && m.fillFullStrength > 0) {
      SetBlendModeAndParam(GraphicsBlend_Alpha, m.fillStrength * 255 / m.fillFullStrength);
      SetBrightnessRGB(255, 255, 255);
      DrawFilledRectangleShape(0, 0, RunSettings.WindowWidth, RunSettings.WindowHeight,
                               GetScreenColorCode(Clamp255(m.fillRed), Clamp255(m.fillGreen), Clamp255(m.fillBlue)));
      SetBlendModeAndParam(GraphicsBlend_None, 255);
    }
    ScreenTransition.Draw();
    DrawTextInputBoxes();
  }
  BuildDebugCaption();
  MapState.ApplyScreenFilter(2);
  if (Game_DebugRefreshRequest) RefreshDebugWindow();
  FrameControl.eventGraphicsReload = 0;
  Game_DrawMicroSeconds = LibraryPacingClock.NowMicroSeconds() - drawStart;
}

}  // namespace

void UpdateAndDrawFrame() {
  if (Map.currentMapId == -1) ApplyPendingMapMove(&MapScreen);
  if (SceneControl.sceneIndex == Game_SceneQuit) return;
  if (SceneControl.firstFrame) RunFirstFrameBlock();
  MapState.frameCounter = (MapState.frameCounter + 1) % 10000000;
  if (FrameControl.tileRendererSetUpRequest) {
    FrameControl.tileRendererSetUpRequest = 0;
    MapScreen.tileMap.SetUp();
    MapScreen.scrollLayers.RefreshImages();
    if (MapState.tileGraphicsSetting == 1) MapScreen.tileMap.LoadTileSetGraphics();
  }

  PlayerControl.direction = GameInput.direction4;
  PlayerControl.confirm = GameInput.keyPressed[kGameConfirm] != 0;
  const bool drawn = Game_DataVersion > kLastOlderOrderVersion ? UpdateInOrderA() : UpdateInOrderB();
  // The newest frame stamp becomes the update time, also when the events
  // ended the frame: the caption reads the stamps as update times.
  if (!drawn) {
    FrameStamps[0] = LibraryPacingClock.NowMicroSeconds() - FrameStamps[0];
    return;
  }

  FlushCachedSaves();
  FrameStamps[0] = LibraryPacingClock.NowMicroSeconds() - FrameStamps[0];
  MapScreen.scrollX = Map.scrollX / 4;
  MapScreen.scrollY = Map.scrollY / 4;
  if (FrameControl.eventGraphicsReload)
    for (Game_CharacterSprite& sprite : MapScreen.eventSprites) sprite.LoadImage();
  MapScenePacing.DrewLastFrame = false;
  // A replay's last frame is drawn even when late: its end notice shows over
  // it, and a skipped one would leave an older frame of the play there.
  const bool lastReplayed = Game_ReplayMode && ReplayInputUsedUp();
  if ((!MapScenePacing.DrawFlag && !lastReplayed) || FrameControl.drawingSuspended) return;
  MarkFrameDrawn(MapScenePacing);
  DrawFrame();
}

void RunTitleAndSceneLoops() {
  RunTitleLoopPass();
  // The first pass read the rest of the game's data: damaged data ends the
  // start here. From now on errors show in the game.
  if (ShowHeldError(kStartupEndsKey)) ShutDownGame(kStartupFailedExitCode);
  for (;;) {
    if (Library_PumpMessages() == -1 || SceneControl.sceneIndex == Game_SceneQuit) return;
    if (SceneControl.sceneIndex == Game_SceneMap) RunMapScene();
    if (SceneControl.sceneIndex == Game_SceneTitle) {
      SceneControl.firstFrame = 1;
      RunTitleLoopPass();
    } else if (SceneControl.sceneIndex != Game_SceneMap) {
      // Events write the scene index; the scene table has two entries.
      if (SceneControl.sceneIndex != Game_SceneQuit)
        Log_AddText(("Scene index " + std::to_string(SceneControl.sceneIndex) + " is not a scene: the game ends").c_str());
      return;
    }
  }
}
