// The test-play overlay of F8 held: its texts over a small game state
// (pictures, the image caches, a loaded BGM and a file sound, a running
// parallel common event and an event chain) with their places.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "Graphics/GraphicsHandle.h"
#include "Support/GameDataSupport.h"
#include "data/Database.h"
#include "events/Interpreter.h"
#include "map/Map.h"
#include "messages/MessageTable.h"
#include "presentation/GraphicCache.h"
#include "presentation/Picture.h"
#include "presentation/PictureImages.h"
#include "sound/SoundManager.h"
#include "startup/DebugOverlay.h"

namespace {

struct Expected {
  int x, y;
  bool heading;
  std::string text;
};

TEST(DebugOverlay, TextsOfTheGameState) {
  UiLanguage = 0;
  PictureList.pictures.resize(3);
  PictureList.pictures[0].pictureNumber = 1;
  PictureList.pictures[1].pictureNumber = 5;
  PictureList.pictures[2].pictureNumber = 100000;
  PictureImageCache.names = {"Picture/a.png"};
  GraphicCache.indexByName = {{"CharaChip/hero.png", 0}};
  SystemDatabase = Game_Database(Game_SystemDatabase);
  SystemDatabase.types.resize(4);
  SystemDatabase.types[1] = test_support::MakeType("BGM", {{"file", 1}}, 2);
  SystemDatabase.types[1].data[1].texts[0] = "BGM/theme.ogg";
  // Record 1 is loaded; record 7 is past the type's records and not listed.
  SoundManager.loadedSounds[0] = {{1, 5}, {7, 6}};
  FileSoundCache[0] = {{"SE/x.ogg", 3}};

  Map.parallelCommonEvents.resize(2);
  Map.parallelCommonEvents[0].number = 4;
  Map.parallelCommonEvents[0].interpreters.push_back(std::make_unique<Game_Interpreter>());
  Map.parallelCommonEvents[0].interpreters[0]->line = 6;
  Map.parallelCommonEvents[1].number = 9;
  const std::vector<Game_EventCommand> commands;
  CommonEventInterpreter.commands = &commands;
  CommonEventInterpreter.commonEventId = 2, CommonEventInterpreter.line = 3;
  CommonEventInterpreter.children.push_back(std::make_unique<Game_Interpreter>());
  Game_Interpreter& child = *CommonEventInterpreter.children.front();
  child.mapEventId = 5, child.line = 8;

  const std::vector<Game_ScreenText> texts = DebugOverlayTexts(640);
  const std::vector<Expected> expected = {
      {0, 0, false,
       "[デバッグデータ]　　[ピクチャ 3(画像数1)] ｽﾌﾟﾗｲﾄ数 " + std::to_string(GetGraphHandleCount()) + " / [音声数 1]"},
      {0, 22, true, "[実行中並列コモン]"},
      {120, 22, false, "4(6),"},
      {0, 37, true, "[実行中イベント]"},
      // The root has a child, so its line is the calling one.
      {120, 37, false, "< ｺﾓﾝ2 2行> -> <Ev5 8行>"},
      {0, 59, true, "[読込ピクチャ]"},
      {0, 71, false, "Picture/a.png"},
      {0, 83, true, "[読込サウンド]"},
      {0, 95, false, "BGM/theme.ogg"},
      {0, 107, false, "SE/x.ogg"},
      {320, 62, true, "[読込スプライト]"},
      {320, 76, false, "CharaChip/hero.png"},
      {0, 322, false, "1,"},
      {60, 322, false, "5,"},
      {120, 322, false, "100000,"},
  };
  ASSERT_EQ(texts.size(), expected.size());
  for (size_t i = 0; i < texts.size(); ++i) {
    EXPECT_EQ(texts[i].text, expected[i].text) << i;
    EXPECT_EQ(texts[i].x, expected[i].x) << expected[i].text;
    EXPECT_EQ(texts[i].y, expected[i].y) << expected[i].text;
    EXPECT_EQ(texts[i].green, expected[i].heading ? 120 : 255) << expected[i].text;
  }

  // Picture numbers: a new line after the eleventh.
  PictureList.pictures.resize(12);
  const std::vector<Game_ScreenText> more = DebugOverlayTexts(640);
  EXPECT_EQ(more[more.size() - 2].x, 600);
  EXPECT_EQ(more.back().x, 0);
  EXPECT_EQ(more.back().y, 334);

  ClearInterpreterState(CommonEventInterpreter);
  Map = Game_Map();
  PictureList.pictures.clear();
}

}  // namespace
