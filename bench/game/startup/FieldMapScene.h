// The demo's field map, loaded and shown as the scene loop would after the
// title, for benchmarks that time its frames (the library already started,
// the current folder the demo's).
#pragma once

#include "Core/BaseFunc.h"
#include "Graphics/GraphicsDrawState.h"
#include "base/GameSettings.h"
#include "data/BasicData.h"
#include "data/DataFiles.h"
#include "data/Database.h"
#include "data/EventData.h"
#include "data/TileSets.h"
#include "events/VariableStore.h"
#include "map/Map.h"
#include "map/MapState.h"
#include "map/ScreenState.h"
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
  ScreenState.sceneIndex = 1;
  ScreenState.firstFrame = 0;
  ScreenState.targetMap = map;
  ScreenState.targetX = 5 * 2;
  ScreenState.targetY = 5 * 2;
  ApplyPendingMapMove(&MapScreen);
  MapState.mapShown = 1;
  MapScenePacing.DrawFlag = true;
  SetActiveDrawScreen(-2);
}
