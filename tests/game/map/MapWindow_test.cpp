// Zuzi.exe on a small game of its own, played through its window: arrow
// keys walk the player until walls and an event stop it, the confirm key
// talks to the event, whose transfer brings another map; screenshots show
// where the player stands. Zuzi.exe calls Library_Initialize(), so this test
// takes turns with the other window tests.
#include <gtest/gtest.h>

#include <filesystem>

#include "Support/GameDataSupport.h"
#include "Support/ZuziProcess.h"
#include "data/TileSets.h"

namespace {

constexpr int kWidth = 640, kHeight = 480, kTile = 32, kCellsX = 20, kCellsY = 15;

struct Colour {
  uint8_t r, g, b;
  bool operator==(const Colour& o) const { return r == o.r && g == o.g && b == o.b; }
  bool operator!=(const Colour& o) const { return !(*this == o); }
};
std::ostream& operator<<(std::ostream& out, const Colour& c) {
  return out << '(' << int(c.r) << ',' << int(c.g) << ',' << int(c.b) << ')';
}

// Tiles 1, 2 and 4 of the set (4 is a wall); the two sprites.
constexpr Colour kFloor{100, 100, 100}, kOtherFloor{60, 60, 160}, kWall{160, 80, 20}, kHero{0, 200, 0},
    kGuide{0, 0, 200};

// The blocks of the water autotile: isolated, vertical run, horizontal run,
// inner corner, interior.
constexpr Colour kWater[5] = {{250, 0, 0}, {0, 250, 250}, {250, 0, 250}, {250, 250, 0}, {40, 140, 240}};
constexpr int kPondX = 12, kPondY = 8;  // a 3 x 3 pond on layer 1

std::vector<uint8_t> Solid(int width, int height, Colour c) {
  std::vector<uint8_t> rgb;
  for (int i = 0; i < width * height; ++i) rgb.insert(rgb.end(), {c.r, c.g, c.b});
  return rgb;
}

// Floor of the tile, walls round the edge.
Game_MapData WalledMap(int32_t floorTile) {
  Game_MapData map;
  map.width = kCellsX;
  map.height = kCellsY;
  map.tiles.assign(Game_MapLayerCount * kCellsX * kCellsY, 0);
  for (int y = 0; y < kCellsY; ++y)
    for (int x = 0; x < kCellsX; ++x)
      map.tiles[y * kCellsX + x] = x == 0 || y == 0 || x == kCellsX - 1 || y == kCellsY - 1 ? 4 : floorTile;
  return map;
}

void WriteGame(const std::string& data) {
  test_support::SampleGame game = test_support::MakeWindowSampleGame(kTile, kWidth, kHeight);
  game.system.types[0].data[1].texts[0] = "MapData/Map001.mps";
  game.system.types[7].data[0].values = {0, 5, 5};

  game.map = WalledMap(1);
  for (int y = kPondY; y < kPondY + 3; ++y)
    for (int x = kPondX; x < kPondX + 3; ++x) game.map.tiles[(kCellsY + y) * kCellsX + x] = Game_AutotileFirst;
  Game_MapEvent guide;
  guide.id = 0;
  guide.name = "Guide";
  guide.x = 8;
  guide.y = 1;
  Game_EventPage page;
  page.graphic = "Chara/npc.png";
  page.trigger = Game_EventPage::Confirm;
  page.commands = {test_support::MakeCommand({130, 1, 2, 3}), test_support::MakeCommand({0})};
  guide.pages.push_back(page);
  game.map.events.push_back(guide);
  ASSERT_TRUE(test_support::WriteSampleGame(game, data));
  ASSERT_TRUE(WriteMapFile(data, "MapData/Map001.mps", WalledMap(2)));

  std::vector<uint8_t> tiles;
  const Colour kinds[8] = {kFloor, kOtherFloor, kFloor, kWall, kFloor, kFloor, kFloor, kFloor};
  for (int y = 0; y < kTile; ++y)
    for (int x = 0; x < 8 * kTile; ++x) {
      const Colour& c = kinds[x / kTile];
      tiles.insert(tiles.end(), {c.r, c.g, c.b});
    }
  std::filesystem::create_directories(data + "MapChip");
  std::filesystem::create_directories(data + "Chara");
  ASSERT_TRUE(test_support::WritePng(data + "MapChip/base.png", 8 * kTile, kTile, tiles));
  std::vector<uint8_t> water;
  for (const Colour& c : kWater) {
    const std::vector<uint8_t> block = Solid(kTile, kTile, c);
    water.insert(water.end(), block.begin(), block.end());
  }
  ASSERT_TRUE(test_support::WritePng(data + "MapChip/water.png", kTile, 5 * kTile, water));
  ASSERT_TRUE(test_support::WritePng(data + "Chara/hero.png", 3 * kTile, 4 * kTile, Solid(3 * kTile, 4 * kTile, kHero)));
  ASSERT_TRUE(test_support::WritePng(data + "Chara/npc.png", 3 * kTile, 4 * kTile, Solid(3 * kTile, 4 * kTile, kGuide)));
}

Colour At(const std::vector<uint8_t>& rgb, int x, int y) {
  const size_t i = (static_cast<size_t>(y) * kWidth + x) * 3;
  return {rgb[i], rgb[i + 1], rgb[i + 2]};
}
Colour Cell(const std::vector<uint8_t>& rgb, int cellX, int cellY) {
  return At(rgb, cellX * kTile + kTile / 2, cellY * kTile + kTile / 2);
}
// The middle of a quarter of a cell (0 or 1 across and down).
Colour Quarter(const std::vector<uint8_t>& rgb, int cellX, int cellY, int across, int down) {
  return At(rgb, cellX * kTile + kTile / 4 + across * kTile / 2, cellY * kTile + kTile / 4 + down * kTile / 2);
}

}  // namespace

TEST(MapWindow, ThePlayerWalksIsStoppedTalksAndIsTransferred) {
  const std::wstring folder = test_support::MakeZuziFolder(L"walk");
  std::filesystem::remove_all(folder + L"\\Data");
  WriteGame(test_support::Narrow(folder) + "\\Data\\");
  if (HasFatalFailure()) return;
  for (const wchar_t* name : {L"Game.ini", L"Log.txt"}) DeleteFileW((folder + L"\\" + name).c_str());

  test_support::ChildProcess child(L"\"" + folder + L"\\Zuzi.exe\"", folder);
  HWND window = test_support::WaitForGameWindow(child, 90);
  ASSERT_NE(window, nullptr);
  auto shoot = [&] {
    SetForegroundWindow(window);
    return test_support::TakeZuziScreenshot(folder, kWidth, kHeight);
  };

  // The first frames draw the start position.
  std::vector<uint8_t> shot;
  EXPECT_TRUE(test_support::WaitFor([&] { return (shot = shoot()).size() && Cell(shot, 5, 5) == kHero; }, 90));
  ASSERT_FALSE(shot.empty());
  EXPECT_EQ(Cell(shot, 5, 5), kHero);
  EXPECT_EQ(Cell(shot, 0, 0), kWall);
  EXPECT_EQ(Cell(shot, 6, 5), kFloor);
  EXPECT_EQ(Cell(shot, 8, 1), kGuide);
  // The pond: its corners, edges and middle from the autotile's blocks.
  EXPECT_EQ(Quarter(shot, kPondX, kPondY, 0, 0), kWater[0]);
  EXPECT_EQ(Quarter(shot, kPondX, kPondY, 1, 1), kWater[4]);
  EXPECT_EQ(Quarter(shot, kPondX + 1, kPondY, 0, 0), kWater[2]);
  EXPECT_EQ(Quarter(shot, kPondX, kPondY + 1, 0, 1), kWater[1]);
  EXPECT_EQ(Quarter(shot, kPondX + 2, kPondY + 2, 1, 1), kWater[0]);
  EXPECT_EQ(Cell(shot, kPondX + 1, kPondY + 1), kWater[4]);

  // Up to the wall: the top row is wall, so the player stops below it. The
  // key is held again while a slow machine has not walked him there yet:
  // holding on against the wall changes nothing.
  const auto reached = [&](int x, int y) {
    return [x, y](const std::vector<uint8_t>& rgb) {
      return rgb.size() == size_t{kWidth} * kHeight * 3 && Cell(rgb, x, y) == kHero;
    };
  };
  EXPECT_TRUE(test_support::HoldUntil(window, folder, L"Up", 3000, 6, reached(5, 1), &shot));
  ASSERT_EQ(shot.size(), size_t{kWidth} * kHeight * 3);
  EXPECT_EQ(Cell(shot, 5, 1), kHero);
  EXPECT_EQ(Cell(shot, 5, 0), kWall);
  EXPECT_EQ(Cell(shot, 5, 5), kFloor);

  // Right until the guide stands in the way.
  EXPECT_TRUE(test_support::HoldUntil(window, folder, L"Right", 3000, 6, reached(7, 1), &shot));
  ASSERT_EQ(shot.size(), size_t{kWidth} * kHeight * 3);
  EXPECT_EQ(Cell(shot, 7, 1), kHero);
  EXPECT_EQ(Cell(shot, 8, 1), kGuide);

  // The confirm key talks to the guide, who sends the player to the other map.
  EXPECT_TRUE(test_support::PressAndWaitFor(window, folder, L"z", reached(2, 3), &shot, 2, 20, 300));
  ASSERT_EQ(shot.size(), size_t{kWidth} * kHeight * 3);
  EXPECT_EQ(Cell(shot, 2, 3), kHero);
  EXPECT_EQ(Cell(shot, 5, 5), kOtherFloor);
  EXPECT_EQ(Cell(shot, 8, 1), kOtherFloor);

  PostMessageW(window, WM_CLOSE, 0, 0);
  EXPECT_EQ(child.Finish(60000), 0u);
  std::filesystem::remove_all(folder);
}
