// The game's global objects: what they hold before the first title pass, and
// objects that hold library handles ending after the library did (global
// objects are destroyed when the process ends, after Library_Terminate).

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Core/BaseFunc.h"
#include "Core/Handle.h"
#include "Font/Font.h"
#include "Graphics/GraphicsCreate.h"
#include "Graphics/GraphicsDrawState.h"
#include "Graphics/GraphicsHandle.h"
#include "Graphics/GraphicsScreen.h"
#include "Sound/Sound.h"
#include "Windows/LibraryWin.h"
#include "base/GameSettings.h"
#include "base/SceneControl.h"
#include "data/DebugText.h"
#include "map/MapScreen.h"
#include "presentation/MessageWindow.h"
#include "startup/ErrorWindow.h"
#include "startup/SceneLoop.h"

TEST(Globals, StartValues) {
  // Before the first title pass no scene runs, so errors stay out of the window.
  EXPECT_EQ(SceneControl.sceneIndex, 0);
  EXPECT_EQ(RunSettings.DataFolder, "Data/");
  EXPECT_EQ(RunSettings.ArchiveExtension, ".quov");
  const std::vector<std::string> locales(DataLocaleNames, DataLocaleNames + 7);
  EXPECT_EQ(locales, (std::vector<std::string>{"jpn_jpn.932", "jpn_jpn.932", "KOR_KOR.949", "cht_hkg.950",
                                                "chs_chn.936", "ENU_USA.1252", "DEU_DEU.1252"}));
  // The fresh frame state the title loop installs has scene index 0.
  SceneControl.sceneIndex = 1;
  ResetFrameState();
  EXPECT_EQ(SceneControl.sceneIndex, 0);
}

TEST(Globals, HandleHoldersEndAfterTheLibrary) {
  BaseFunc_SetCharCodeFormat(65001);
  SetMainScreenMode(640, 480, 32, 60);
  SetHardwareRenderingAllowed(0);
  ASSERT_EQ(Library_Initialize(), 0);
  {
    Game_MessageWindow window;
    Game_TileMapRenderer tiles;
    window.cursorGraph = CreateDrawableGraph(16, 16, 0);
    tiles.baseGraph = CreateDrawableGraph(32, 32, 0);
    const int graph = CreateDrawableGraph(8, 8, 0);
    const int font = CreateFontToHandle(nullptr, 12, -1, 0, -1, 0, 0, -1);
    const int sound = Sound_CreateHandle(0, 0);
    ASSERT_GE(window.cursorGraph, 0);
    ASSERT_GE(tiles.baseGraph, 0);
    ASSERT_GE(font, 0);
    Library_Terminate();
    // Every call into the ended library is refused, none crashes.
    EXPECT_EQ(DeleteGraphHandle(graph), -1);
    EXPECT_EQ(Handle_Delete(font), -1);
    EXPECT_EQ(Handle_Delete(sound), -1);
    DeleteAllGraphs();
    Sound_DeleteAllHandles();
    Library_Terminate();  // a second end does nothing
  }
  SUCCEED();
}
