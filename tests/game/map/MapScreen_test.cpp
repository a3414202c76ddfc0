#include <gtest/gtest.h>

#include <filesystem>

#include "Support/GameDataSupport.h"
#include "Support/PngSupport.h"
#include "Support/SoftwareScreen.h"
#include "data/DataErrors.h"
#include "data/DataFiles.h"
#include "map/Map.h"
#include "map/MapScreen.h"
#include "map/ScreenState.h"
#include "messages/MessageTable.h"
#include "startup/GameSettings.h"

namespace {

constexpr int kTile = 16;

std::vector<uint8_t> Filled(int width, int height, uint8_t r, uint8_t g, uint8_t b) {
  std::vector<uint8_t> rgb;
  for (int i = 0; i < width * height; ++i) rgb.insert(rgb.end(), {r, g, b});
  return rgb;
}

class MapScreenTest : public SoftwareScreen {
 protected:
  void SetUp() override {
    SoftwareScreen::SetUp();
    UiLanguage = 0;
    RunSettings.TileSize = kTile;
    std::filesystem::remove_all("Data");
    test_support::SampleGame game = test_support::MakeSampleGame();
    game.map.tiles.assign(Game_MapLayerCount * 4 * 3, 0);
    for (int i = 0; i < 12; ++i) game.map.tiles[i] = 1;  // layer 0: tile 0
    game.map.tiles[12 + 5] = 4;                          // layer 1, cell (1, 1): tile 3
    game.map.events[1].pages[0].priority = Game_EventPage::Above;
    ASSERT_TRUE(test_support::WriteSampleGame(game));
    // Eight tiles of their own red level.
    std::vector<uint8_t> tiles;
    for (int y = 0; y < kTile; ++y)
      for (int x = 0; x < 8 * kTile; ++x) tiles.insert(tiles.end(), {static_cast<uint8_t>(20 * (x / kTile + 1)), 0, 0});
    std::filesystem::create_directories("Data/MapChip");
    std::filesystem::create_directories("Data/Chara");
    ASSERT_TRUE(test_support::WritePng("Data/MapChip/base.png", 8 * kTile, kTile, tiles));
    ASSERT_TRUE(test_support::WritePng("Data/Chara/hero.png", 3 * kTile, 4 * kTile, Filled(3 * kTile, 4 * kTile, 0, 200, 0)));
    ASSERT_TRUE(test_support::WritePng("Data/Chara/npc.png", 3 * kTile, 4 * kTile, Filled(3 * kTile, 4 * kTile, 0, 0, 200)));
    ASSERT_NE(LoadBasicData("Data/BasicData/Game.dat", true), 0);
    ASSERT_EQ(LoadAllDatabases(false), 1);
    ASSERT_EQ(LoadTileSetFile(), 1);
    VariableStore = Game_VariableStore(SystemDatabase);
    Player = Game_Player();
    Player.graphicName = "Chara/hero.png";
    Player.x = 2 * 2;
    Map = Game_Map();
    Map.SetUp(0);
    DataErrorTexts.clear();
  }
};

TEST_F(MapScreenTest, TilesAndCharactersAtTheirCells) {
  Game_MapScreen screen;
  screen.Reset();
  screen.Draw();
  const uint32_t floor = 20u << 16, wall = 80u << 16, hero = 200u << 8, npc = 200u;
  EXPECT_EQ(Pixel(1, 1), floor);
  EXPECT_EQ(Pixel(16 + 8, 16 + 8), wall);          // layer 1 over layer 0
  EXPECT_EQ(Pixel(2 * 16 + 8, 8), hero);           // the player at cell (2, 0)
  EXPECT_EQ(Pixel(8, 2 * 16 + 8), npc);            // event 0 at (0, 2)
  EXPECT_EQ(Pixel(16 + 8, 2 * 16 + 8), npc);       // event 1, above
  EXPECT_EQ(Pixel(3 * 16 + 8, 2 * 16 + 8), floor);
  EXPECT_TRUE(DataErrorTexts.empty());

  // Scrolled by one cell to the right.
  Clear(0);
  Map.scrollX = 4 * kTile;
  screen.Draw();
  EXPECT_EQ(Pixel(1 * 16 + 8, 8), hero);
  EXPECT_EQ(Pixel(8, 16 + 8), wall);
}

TEST_F(MapScreenTest, ATileSetOfTheWrongWidthIsReported) {
  ASSERT_TRUE(test_support::WritePng("Data/MapChip/base.png", 100, kTile, Filled(100, kTile, 1, 2, 3)));
  Game_MapScreen screen;
  screen.Reset();
  ASSERT_EQ(DataErrorTexts.size(), 1u);
  EXPECT_EQ(DataErrorTexts[0].rfind("基本タイルセットの横サイズが128ピクセルになっていません！ => 横100ピクセル", 0), 0u);
  screen.Draw();
  EXPECT_EQ(Pixel(1, 1), 0u);
}

}  // namespace
