// The demo's field map, loaded and shown as the scene loop would after the
// title, for benchmarks that time its frames or its load: shown in a started
// library from the demo's folder, or started here in software mode.
#pragma once

#include <windows.h>

#include <cstdio>

#include "Core/BaseFunc.h"
#include "Graphics/Graphics.h"
#include "Graphics/GraphicsDrawState.h"
#include "Windows/LibraryWin.h"
#include "base/GameSettings.h"
#include "base/SceneControl.h"
#include "data/BasicData.h"
#include "data/DataFiles.h"
#include "data/Database.h"
#include "data/EventData.h"
#include "data/MapState.h"
#include "data/TileSets.h"
#include "data/VariableStore.h"
#include "map/Map.h"
#include "startup/SceneLoop.h"

// Settings before the library starts: frames only, since the map's music
// would need the player's sound set-up.
inline void FieldMapScene_PrepareSettings() {
  BaseFunc_SetCharCodeFormat(65001);
  RunSettings.SEandBGM = 0;
}

inline void FieldMapScene_Show(int map) {
  LoadBasicData("Data/BasicData/Game.dat", true);
  LoadAllDatabases(false);
  LoadTileSetFile();
  LoadCommonEventFile("Data/BasicData/CommonEvent.dat", CommonEvents);
  VariableStore = Game_VariableStore(SystemDatabase);
  SceneControl.sceneIndex = 1;
  SceneControl.firstFrame = 0;
  MapTransfer.mapId = map;
  MapTransfer.x = 5 * 2;
  MapTransfer.y = 5 * 2;
  ApplyPendingMapMove(&MapScreen);
  MapState.mapShown = 1;
  MapScenePacing.DrawFlag = true;
  SetActiveDrawScreen(-2);
}

// From the build folder: the demo's folder made current, the library
// started in software mode at 640 x 480 and the map shown; false (said)
// when the demo is not built or the library does not start.
inline bool FieldMapScene_StartSoftware(int map) {
  if (!SetCurrentDirectoryA("out/demo")) {
    std::printf("the demo is not built (ninja demo)\n");
    return false;
  }
  FieldMapScene_PrepareSettings();
  SetMainScreenMode(640, 480, 32, 60);
  SetHardwareRenderingAllowed(0);
  if (Library_Initialize() != 0) return false;
  FieldMapScene_Show(map);
  return true;
}
