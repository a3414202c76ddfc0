// One frame of the demo's field map in software mode at 640 x 480 (the
// map's update and the whole draw, without the present), beside the least
// any frame costs: clearing the screen and copying a full-screen picture.
#include <windows.h>

#include <cstdio>
#include <string>

#include "Bench.h"
#include "Core/BaseFunc.h"
#include "Graphics/GraphicsCapture.h"
#include "Graphics/GraphicsCreate.h"
#include "Graphics/GraphicsDraw.h"
#include "Graphics/GraphicsDrawState.h"
#include "Graphics/GraphicsHandle.h"
#include "Graphics/GraphicsScreen.h"
#include "Windows/LibraryWin.h"
#include "data/BasicData.h"
#include "data/DataFiles.h"
#include "data/Database.h"
#include "data/EventData.h"
#include "data/TileSets.h"
#include "events/VariableStore.h"
#include "map/Map.h"
#include "map/MapState.h"
#include "map/ScreenState.h"
#include "startup/GameInput.h"
#include "startup/GameSettings.h"
#include "startup/SceneLoop.h"

namespace {

constexpr int kFrames = 600;
constexpr int kFieldMap = 1;

}  // namespace

int main() {
  if (!SetCurrentDirectoryA("out/demo")) {
    std::printf("the demo is not built (ninja demo)\n");
    return 1;
  }
  BaseFunc_SetCharCodeFormat(65001);
  // Frames only: the map's music would need the player's sound set-up.
  RunSettings.SEandBGM = 0;
  SetMainScreenMode(640, 480, 32, 60);
  SetHardwareRenderingAllowed(0);
  if (Library_Initialize() != 0) return 1;
  LoadBasicData("Data/BasicData/Game.dat", true);
  LoadAllDatabases(false);
  LoadTileSetFile();
  LoadCommonEventFile("Data/BasicData/CommonEvent.dat", CommonEvents);
  VariableStore = Game_VariableStore(SystemDatabase);
  ScreenState.sceneIndex = 1;
  ScreenState.firstFrame = 0;
  ScreenState.targetMap = kFieldMap;
  ScreenState.targetX = 5 * 2;
  ScreenState.targetY = 5 * 2;
  ApplyPendingMapMove(&MapScreen);
  MapState.mapShown = 1;
  MapScenePacing.DrawFlag = true;
  SetActiveDrawScreen(-2);

  const double frame = Bench_BestSeconds(3, [] {
    for (int i = 0; i < kFrames; ++i) {
      GameInput.direction4 = (i / 60) % 2 ? 6 : 4;  // the player walks to and fro
      UpdateAndDrawFrame();
    }
  });
  const int picture = CreateDrawableGraph(640, 480, 0);
  const double plain = Bench_BestSeconds(3, [&] {
    for (int i = 0; i < kFrames; ++i) {
      ClearDrawScreenWhole();
      DrawGraphAt(0, 0, picture, 0);
    }
  });
  std::printf("%-34s %10s %14s %8s\n", "work (per frame)", "project", "clear + blit", "ratio");
  std::printf("%-34s %7.3f ms %11.3f ms %8.2f\n", "field map frame, software 640x480", frame * 1e3 / kFrames,
              plain * 1e3 / kFrames, frame / plain);
  Library_Terminate();
  return 0;
}
