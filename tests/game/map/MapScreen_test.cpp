#include <gtest/gtest.h>

#include <filesystem>

#include "Support/GameDataSupport.h"
#include "Support/PngSupport.h"
#include "Support/SoftwareScreen.h"
#include "base/GameSettings.h"
#include "data/DataErrors.h"
#include "data/DataFiles.h"
#include "data/TileSets.h"
#include "map/Map.h"
#include "map/MapScreen.h"
#include "messages/MessageTable.h"
#include "presentation/GraphicCache.h"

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
    RunSettings.WindowWidth = kWidth;
    RunSettings.WindowHeight = kHeight;
    RunSettings.Zoom = 1;
    std::filesystem::remove_all("Data");
    test_support::SampleGame game = test_support::MakeSampleGame();
    game.map.tiles.assign(Game_MapLayerCount * 4 * 3, 0);
    for (int i = 0; i < 12; ++i) game.map.tiles[i] = 1;  // layer 0: tile 0
    game.map.tiles[12 + 5] = 4;                          // layer 1, cell (1, 1): tile 3
    game.map.events[1].pages[0].priority = Game_EventPage::Above;
    // The layers' own test gives them.
    game.map.panorama.clear();
    game.map.fog.clear();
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
  // The cached images go with the graphics they were made in.
  void TearDown() override {
    ClearGraphicCache();
    SoftwareScreen::TearDown();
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

// The tile set and every character sheet come from the graphics cache: a
// sheet two events show is one graph; after a screen-mode change gives the
// cache new handles, the next frame draws with them.
TEST_F(MapScreenTest, ImagesNamedInManyPlacesAreOneCachedGraph) {
  Game_MapScreen screen;
  screen.Reset();
  screen.Draw();
  const auto cached = [](const char* name) { return GraphicCache.entries[GraphicCache.indexByName.at(name)][0]; };
  const int npc = cached("Chara/npc.png");
  EXPECT_EQ(screen.eventSprites[0].graph, npc);
  EXPECT_EQ(screen.eventSprites[1].graph, npc);
  EXPECT_EQ(screen.playerSprite.graph, cached("Chara/hero.png"));
  EXPECT_EQ(screen.tileMap.baseGraph, cached(TileSets[Map.data.tileSet].baseImage.c_str()));

  ASSERT_TRUE(ReLoadGraphic(Game_RestoreNewHandles));
  ASSERT_NE(cached("Chara/npc.png"), npc);
  Clear(0);
  screen.Draw();
  EXPECT_EQ(screen.eventSprites[1].graph, cached("Chara/npc.png"));
  EXPECT_EQ(Pixel(16 + 8, 2 * 16 + 8), 200u);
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

// Autotile images whose pixels tell the block (red), the quarter's column
// (green) and its row (blue); the second autotile's reds are 20 higher.
class AutotileTest : public MapScreenTest {
 protected:
  void SetUp() override {
    MapScreenTest::SetUp();
    ASSERT_TRUE(WriteAutotile("Data/MapChip/water.png", 0, kTile, 5 * kTile));
    ASSERT_TRUE(WriteAutotile("Data/MapChip/sand.png", 20, kTile, 5 * kTile));
    TileSets[0].autotiles = {"MapChip/water.png", "MapChip/sand.png"};
    // Only the tiles are drawn.
    std::filesystem::remove_all("Data/Chara");
    Map.data.tiles.assign(Map.data.tiles.size(), 0);
  }
  static bool WriteAutotile(const char* path, uint8_t redOffset, int width, int height) {
    std::vector<uint8_t> rgb;
    for (int y = 0; y < height; ++y)
      for (int x = 0; x < width; ++x)
        rgb.insert(rgb.end(), {static_cast<uint8_t>(40 * (y / kTile + 1) + redOffset),
                               static_cast<uint8_t>(60 + 100 * (x % kTile / (kTile / 2))),
                               static_cast<uint8_t>(60 + 100 * (y % kTile / (kTile / 2)))});
    return test_support::WritePng(path, width, height, rgb);
  }
  static void Put(int x, int y, int32_t tile) { Map.data.tiles[(1 * 3 + y) * 4 + x] = tile; }
};

TEST_F(AutotileTest, EachQuarterFollowsItsNeighbours) {
  constexpr int32_t A = Game_AutotileFirst, B = Game_AutotileFirst + 1;
  // Layer 1 of the 4 x 3 map, which loops across:
  //   A A A .
  //   A A . B
  //   A A . A
  const char* rows[] = {"AAA.", "AA.B", "AA.A"};
  for (int y = 0; y < 3; ++y)
    for (int x = 0; x < 4; ++x) Put(x, y, rows[y][x] == 'A' ? A : rows[y][x] == 'B' ? B : 0);
  // Blocks: 0 isolated, 1 vertical run, 2 horizontal run, 3 inner corner, 4 interior.
  const struct {
    const char* what;
    int x, y;
    uint8_t redOffset;
    int blocks[4];  // top left, top right, bottom left, bottom right
  } cases[] = {
      {"inside, open to the right", 1, 1, 0, {4, 1, 4, 1}},
      {"the top edge joins, the corner below right does not", 1, 0, 0, {4, 4, 4, 3}},
      {"the end of a run", 2, 0, 0, {4, 1, 2, 0}},
      {"the left neighbour wraps to the far side", 0, 0, 0, {1, 4, 1, 4}},
      {"another autotile above does not join", 3, 2, 0, {0, 2, 1, 4}},
      {"an autotile on its own", 3, 1, 20, {0, 0, 0, 0}},
  };
  Game_MapScreen screen;
  screen.Reset();
  screen.Draw();
  EXPECT_TRUE(DataErrorTexts.empty());
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    for (int q = 0; q < 4; ++q) {
      const int qx = q % 2, qy = q / 2;
      const uint32_t expected = static_cast<uint32_t>(40 * (c.blocks[q] + 1) + c.redOffset) << 16 |
                                static_cast<uint32_t>(60 + 100 * qx) << 8 | static_cast<uint32_t>(60 + 100 * qy);
      const int left = c.x * kTile + qx * kTile / 2, top = c.y * kTile + qy * kTile / 2;
      EXPECT_EQ(Pixel(left, top), expected) << q;
      EXPECT_EQ(Pixel(left + kTile / 2 - 1, top + kTile / 2 - 1), expected) << q;
    }
  }
  EXPECT_EQ(Pixel(2 * kTile + 8, kTile + 8), 0u);
}

TEST_F(AutotileTest, ASmallOrMissingImageIsLeftOut) {
  const struct {
    int width, height;  // 0: no file
    std::string report;
  } cases[] = {
      {kTile, 5 * kTile, ""},
      {kTile - 1, 5 * kTile, "オートタイル「MapChip/water.png」が既定値より小さいサイズです！ => 横15 x 縦80ピクセル(既定 16 x 80)"},
      {2 * kTile, 4 * kTile, "オートタイル「MapChip/water.png」が既定値より小さいサイズです！ => 横32 x 縦64ピクセル(既定 16 x 80)"},
      {0, 0, ""},
  };
  Put(0, 0, Game_AutotileFirst);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.report);
    std::filesystem::remove("Data/MapChip/water.png");
    if (c.width > 0) {
      ASSERT_TRUE(WriteAutotile("Data/MapChip/water.png", 0, c.width, c.height));
    }
    DataErrorTexts.clear();
    // A map move empties the cache, so the image is read as it now is.
    ClearGraphicCache();
    Game_MapScreen screen;
    screen.Reset();
    EXPECT_EQ(DataErrorTexts, c.report.empty() ? std::vector<std::string>{} : std::vector<std::string>{c.report});
    Clear(0);
    screen.Draw();
    const bool drawn = c.width > 0 && c.report.empty();
    // Its top left quarter: open to the left (the row wraps to an empty
    // cell), the map's edge above: the vertical run.
    EXPECT_EQ(Pixel(4, 4), drawn ? (40u * 2) << 16 | 60u << 8 | 60u : 0u);
  }
}

TEST_F(MapScreenTest, AnUnknownTileIsReportedOnceWithItsPlace) {
  Map.data.tiles[12 + 4 + 2] = 9;                     // layer 1, cell (2, 1): past the eight tiles
  Map.data.tiles[12 + 4 + 3] = Game_AutotileFirst + 1;  // (3, 1): the sample has one autotile
  Game_MapScreen screen;
  screen.Reset();
  screen.Draw();
  screen.Draw();
  ASSERT_EQ(DataErrorTexts.size(), 1u);
  EXPECT_EQ(DataErrorTexts[0],
            "存在しないタイル番号でマップを表示しています、指定箇所を今使用中のチップで上書きしてください\n"
            "　=>　タイルID 9 　座標(レイヤー1 X:2 Y:1)");
}

// The panorama is red by column; the fog is blue on its left half, cyan on its right.
class ScrollLayerTest : public MapScreenTest {
 protected:
  void SetUp() override {
    MapScreenTest::SetUp();
    std::vector<uint8_t> sky, mist;
    for (int y = 0; y < kHeight; ++y)
      for (int x = 0; x < kWidth; ++x) sky.insert(sky.end(), {static_cast<uint8_t>(4 * x + 3), 10, 0});
    for (int y = 0; y < kHeight; ++y)
      for (int x = 0; x < kWidth; ++x) mist.insert(mist.end(), {0, static_cast<uint8_t>(x % 16 < 8 ? 0 : 200), 200});
    std::filesystem::create_directories("Data/Picture");
    std::filesystem::create_directories("Data/Fog");
    ASSERT_TRUE(test_support::WritePng("Data/Picture/sky.png", kWidth, kHeight, sky));
    ASSERT_TRUE(test_support::WritePng("Data/Fog/mist.png", kWidth, kHeight, mist));
    Map.data.tiles.assign(Map.data.tiles.size(), 0);
    Map.data.panorama = "Picture/sky.png";
    Map.data.fog = "Fog/mist.png";
  }
  static uint32_t Sky(int x) { return static_cast<uint32_t>(4 * (((x % kWidth) + kWidth) % kWidth) + 3) << 16 | 10u << 8; }
};

TEST_F(ScrollLayerTest, ThePanoramaMovesAtHalfTheMapScrollAndTheFogWithIt) {
  constexpr int kRow = 20;  // clear of the characters
  Map.data.fogOpacity = 0;
  Map.data.panoramaSpeedX = -16;  // one pixel a frame to the right
  Game_MapScreen screen;
  screen.Reset();
  const struct {
    const char* what;
    int scrollX, frames;
    int shift;  // the panorama's column at screen x is x + shift
  } cases[] = {{"still", 0, 0, 0}, {"the map scrolled by 8", 4 * 8, 0, 4}, {"three frames of its own", 0, 3, -3}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    for (int i = 0; i < c.frames; ++i) screen.scrollLayers.UpdatePanoramaScroll();
    Map.scrollX = c.scrollX;
    Clear(0);
    screen.Draw();
    for (int x : {0, 1, 31, 63}) EXPECT_EQ(Pixel(x, kRow), Sky(x + c.shift)) << x;
  }

  Map.data.fogOpacity = 255;
  Map.data.panoramaSpeedX = 0;
  Game_MapScreen fogged;
  fogged.Reset();
  Map.scrollX = 4 * 8;
  Clear(0);
  fogged.Draw();
  const uint32_t cyan = 200u << 8 | 200u, blue = 200u;
  EXPECT_EQ(Pixel(0, kRow), cyan);  // moved with the map by 8
  EXPECT_EQ(Pixel(8, kRow), blue);
  EXPECT_EQ(Pixel(16, kRow), cyan);
  EXPECT_EQ(Pixel(55, kRow), cyan);  // the image again from here
  EXPECT_EQ(Pixel(56, kRow), blue);

  // Half strength lies between the two.
  fogged.scrollLayers.fog.opacity = 128;
  Clear(0);
  fogged.Draw();
  const uint32_t mixed = Pixel(8, kRow);
  EXPECT_NEAR(static_cast<int>(mixed & 0xFF), 100, 2);
  EXPECT_NEAR(static_cast<int>(mixed >> 16), static_cast<int>(Sky(8 + 4) >> 16) / 2, 2);
  EXPECT_TRUE(DataErrorTexts.empty());
}

TEST_F(ScrollLayerTest, MissingAndSmallImagesAreReported) {
  ASSERT_TRUE(test_support::WritePng("Data/Picture/small.png", 32, 16, Filled(32, 16, 9, 9, 9)));
  const std::string small = "このままでは正常に表示されません、画像のサイズを１画面分に増やしてください";
  const struct {
    const char* panorama;
    const char* fog;
    std::string report;
  } cases[] = {
      {"Picture/none.png", "", "遠景画像が変更されましたが、以下の画像はありません！\nPicture/none.png"},
      {"", "Fog/none.png", "フォグ画像が変更されましたが、以下の画像はありません！\nFog/none.png"},
      {"Picture/small.png", "", "変更された遠景画像が、１画面以上のサイズになっていません！ > 横32 縦16 (必須 64x48以上)\n" + small},
      {"", "Picture/small.png", "変更されたフォグ画像が、１画面以上のサイズになっていません！ > 横32 縦16 (必須 64x48以上)\n" + small},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.report);
    DataErrorTexts.clear();
    Map.data.panorama = c.panorama;
    Map.data.fog = c.fog;
    Game_MapScreen screen;
    screen.Reset();
    ASSERT_EQ(DataErrorTexts.size(), 1u);
    EXPECT_EQ(DataErrorTexts[0], c.report);
  }
}

TEST_F(MapScreenTest, AWalkingCharacterIsDrawnBetweenCellsWithItsFeetAlternating) {
  // Columns of three greens; the row facing right is the third.
  std::vector<uint8_t> sheet;
  for (int y = 0; y < 4 * kTile; ++y)
    for (int x = 0; x < 3 * kTile; ++x) sheet.insert(sheet.end(), {0, static_cast<uint8_t>(100 + 50 * (x / kTile)), 0});
  ASSERT_TRUE(test_support::WritePng("Data/Chara/hero.png", 3 * kTile, 4 * kTile, sheet));
  Map.data.tiles.assign(Map.data.tiles.size(), 0);
  Player.x = 0;
  Player.y = 2;
  PlayerControl = {6, false};
  Game_MapScreen screen;
  screen.Reset();
  const struct {
    int frames;
    int left;         // the sprite's first column on screen
    uint32_t colour;  // the sheet column shown
  } cases[] = {{1, 2, 100u << 8}, {4, 10, 150u << 8}, {3, 16, 150u << 8}};
  for (const auto& c : cases) {
    for (int i = 0; i < c.frames; ++i) UpdatePlayer(Player, 0, 1);
    PlayerControl = {};
    SCOPED_TRACE(c.left);
    Clear(0);
    screen.Draw();
    EXPECT_EQ(Pixel(c.left - 1, kTile + 8), 0u);
    EXPECT_EQ(Pixel(c.left, kTile + 8), c.colour);
    EXPECT_EQ(Pixel(c.left + kTile - 1, kTile + 8), c.colour);
    EXPECT_EQ(Pixel(c.left + kTile, kTile + 8), 0u);
  }
}

}  // namespace
