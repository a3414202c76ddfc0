// Zuzi.exe on a small game of its own: an event shows a picture over the
// whole map, lets it use the screen mask and draws a mask image in the
// middle of the screen; a screenshot shows the map through the mask's hole
// and the picture round it. Zuzi.exe calls Library_Initialize(), so this
// test takes turns with the other window tests.
#include <gtest/gtest.h>

#include <filesystem>

#include "Support/GameDataSupport.h"
#include "Support/ZuziProcess.h"
#include "events/CommandLayout.h"

namespace {

constexpr int kWidth = 640, kHeight = 480, kTile = 32;

std::vector<uint8_t> Solid(int width, int height, uint8_t r, uint8_t g, uint8_t b) {
  std::vector<uint8_t> rgb;
  for (int i = 0; i < width * height; ++i) rgb.insert(rgb.end(), {r, g, b});
  return rgb;
}

void WriteGame(const std::string& data) {
  using test_support::MakeCommand;
  test_support::SampleGame game = test_support::MakeWindowSampleGame(kTile, kWidth, kHeight);
  game.system.types[7].data[0].values = {0, 1, 1};
  game.map = Game_MapData();
  game.map.width = 20;
  game.map.height = 15;
  game.map.tiles.assign(Game_MapLayerCount * 20 * 15, 0);
  for (int i = 0; i < 20 * 15; ++i) game.map.tiles[i] = 1;
  Game_MapEvent shower;
  shower.id = 0;
  shower.x = 19;
  shower.y = 14;
  Game_EventPage page;
  page.trigger = Game_EventPage::AutoStart;
  page.commands = {
      // Picture 1 over the whole screen, then its mask flag and the mask.
      MakeCommand({Game_CommandPicture, 0, 1, 0, 1, 1, 1, 255, 0, 0, 100, 0, 0, 0x646464, 0}, 0, {"Picture/red.png"}),
      MakeCommand({Game_CommandScreenEffect, 1001, 1, 1, 0, 0, 0, 0}),
      MakeCommand({Game_CommandScreenEffect, Game_ScreenEffectDrawMask, 0, 0, 320, 240, 1, 1}, 0, {"Mask/hole.png"}),
      MakeCommand({Game_CommandWait, 100000}), MakeCommand({0})};
  shower.pages.push_back(page);
  game.map.events.push_back(shower);
  ASSERT_TRUE(test_support::WriteSampleGame(game, data));

  for (const char* folder : {"MapChip", "Chara", "Picture", "Mask"}) std::filesystem::create_directories(data + folder);
  ASSERT_TRUE(test_support::WritePng(data + "MapChip/base.png", 8 * kTile, kTile, Solid(8 * kTile, kTile, 100, 100, 100)));
  ASSERT_TRUE(test_support::WritePng(data + "Chara/hero.png", 3 * kTile, 4 * kTile, Solid(3 * kTile, 4 * kTile, 0, 200, 0)));
  ASSERT_TRUE(test_support::WritePng(data + "Picture/red.png", kWidth, kHeight, Solid(kWidth, kHeight, 200, 0, 0)));
  // Blue closes the mask screen.
  ASSERT_TRUE(test_support::WritePng(data + "Mask/hole.png", 64, 64, Solid(64, 64, 0, 0, 255)));
}

}  // namespace

TEST(ScreenMaskWindow, ThePictureLeavesTheMaskedSquareToTheMap) {
  // A fresh folder: no settings or log of an earlier run.
  const std::wstring folder = test_support::MakeZuziFolder(L"masks");
  WriteGame(test_support::Narrow(folder) + "\\Data\\");
  if (HasFatalFailure()) return;

  test_support::ChildProcess child(L"\"" + folder + L"\\Zuzi.exe\"", folder);
  HWND window = test_support::WaitForGameWindow(child, 90);
  ASSERT_NE(window, nullptr);
  const auto at = [](const std::vector<uint8_t>& rgb, int x, int y) {
    const size_t i = (static_cast<size_t>(y) * kWidth + x) * 3;
    return static_cast<uint32_t>(rgb[i] << 16 | rgb[i + 1] << 8 | rgb[i + 2]);
  };
  std::vector<uint8_t> shot;
  test_support::WaitFor(
      [&] {
        SetForegroundWindow(window);
        shot = test_support::TakeZuziScreenshot(folder, kWidth, kHeight);
        return !shot.empty() && at(shot, 100, 100) == 0xC80000u;
      },
      90);
  ASSERT_FALSE(shot.empty());
  // The 64 x 64 mask centred on (320, 240) closes 288-351 x 208-271.
  EXPECT_EQ(at(shot, 100, 100), 0xC80000u);
  for (auto [x, y] : {std::pair{288, 208}, {320, 240}, {351, 271}}) EXPECT_EQ(at(shot, x, y), 0x646464u) << x << ", " << y;
  for (auto [x, y] : {std::pair{287, 240}, {352, 240}, {320, 207}, {320, 272}})
    EXPECT_EQ(at(shot, x, y), 0xC80000u) << x << ", " << y;

  PostMessageW(window, WM_CLOSE, 0, 0);
  EXPECT_EQ(child.Finish(60000), 0u);
  std::filesystem::remove_all(folder);
}
