// Zuzi.exe on a small game whose starting event makes two errors: the one in
// the first frame, where no window can show, only reaches the logs; the later
// one is written to "Game_ErrorLog.txt" with the place it happened and holds
// the game in its error window until the player confirms. Zuzi.exe calls
// Library_Initialize(), so this test takes turns with the other window tests.
#include <gtest/gtest.h>

#include <windows.h>

#include <filesystem>

#include "Support/GameDataSupport.h"
#include "Support/ZuziProcess.h"
#include "events/CommandLayout.h"

TEST(EventError, TheErrorWindowLogsThePlaceAndHoldsTheGameUntilConfirmed) {
  const std::wstring folder = test_support::MakeZuziFolder(L"eventerror");
  std::filesystem::remove_all(folder + L"\\Data");
  test_support::SampleGame game = test_support::MakeSampleGame();
  game.basic.byteSettings[0] = 32;
  game.basic.byteSettings[3] = 0;  // no MIDI player
  game.basic.byteSettings[4] = 60;
  game.basic.byteSettings[27] = 1;  // screenshots
  game.basic.wordSettings[16] = 640;
  game.basic.wordSettings[17] = 480;
  game.commonEvents.resize(1);
  game.commonEvents[0].startKind = Game_CommonEvent::CallOnly;
  game.map = Game_MapData();
  game.map.width = 20;
  game.map.height = 15;
  game.map.tiles.assign(Game_MapLayerCount * 20 * 15, 0);
  game.system.types[7].data[0].values = {0, 5, 5};
  // The event stores into places below the variables' ids, in the first
  // frame and ten frames later, and erases itself.
  Game_MapEvent starter;
  starter.id = 0;
  starter.name = "Starter";
  Game_EventPage page;
  page.trigger = Game_EventPage::AutoStart;
  page.commands = {test_support::MakeCommand({Game_CommandVariable, 5, 1, 0, 0}),
                   test_support::MakeCommand({Game_CommandWait, 10}),
                   test_support::MakeCommand({Game_CommandVariable, 6, 1, 0, 0}),
                   test_support::MakeCommand({Game_CommandEraseEvent, -1}), test_support::MakeCommand({0})};
  starter.pages.push_back(page);
  game.map.events.push_back(starter);
  const std::string data = test_support::Narrow(folder) + "\\Data\\";
  ASSERT_TRUE(test_support::WriteSampleGame(game, data));
  // The sample's tile set and hero, plain grey.
  const std::vector<uint8_t> grey(8 * 32 * 5 * 32 * 3, 100);
  std::filesystem::create_directories(data + "MapChip");
  std::filesystem::create_directories(data + "Chara");
  ASSERT_TRUE(test_support::WritePng(data + "MapChip/base.png", 8 * 32, 32, grey));
  ASSERT_TRUE(test_support::WritePng(data + "MapChip/water.png", 32, 5 * 32, grey));
  ASSERT_TRUE(test_support::WritePng(data + "Chara/hero.png", 3 * 32, 4 * 32, grey));

  test_support::ChildProcess child(L"\"" + folder + L"\\Zuzi.exe\" Test_Of_Main", folder);
  HWND window = test_support::WaitForGameWindow(child, 90);
  ASSERT_NE(window, nullptr);
  const std::wstring errorLog = folder + L"\\Game_ErrorLog.txt";
  // Each text names the refused place and the event that ran (map event 0);
  // only the second holds the game.
  std::string log;
  EXPECT_TRUE(test_support::WaitFor(
      [&] {
        log = test_support::GetFile(errorLog);
        return log.find("> 6") != std::string::npos;
      },
      60))
      << log;
  const size_t first = log.find("> 5"), second = log.find("> 6");
  ASSERT_NE(first, std::string::npos) << log;
  EXPECT_LT(first, second);
  EXPECT_NE(log.find("Ev 0", first), std::string::npos) << log;
  EXPECT_NE(log.find("Ev 0", second), std::string::npos) << log;
  EXPECT_NE(log.find("999999"), std::string::npos) << log;
  // The window holds the game until the confirm key (a press that a slow game
  // did not see yet is repeated).
  std::vector<uint8_t> shot;
  for (int attempt = 0; attempt < 5 && shot.empty(); ++attempt) {
    SetForegroundWindow(window);
    test_support::XDo(L"keydown z");
    Sleep(200);
    test_support::XDo(L"keyup z");
    shot = test_support::TakeZuziScreenshot(folder, 640, 480);
  }
  EXPECT_FALSE(shot.empty()) << "the game went on after the error";
  // Each error written once.
  log = test_support::GetFile(errorLog);
  EXPECT_EQ(log.find("> 5"), log.rfind("> 5")) << log;
  EXPECT_EQ(log.find("> 6"), log.rfind("> 6")) << log;
  // The first one also reached the library's log.
  EXPECT_NE(test_support::GetFile(folder + L"\\Log.txt").find("> 5"), std::string::npos);
  PostMessageW(window, WM_CLOSE, 0, 0);
  EXPECT_EQ(child.Finish(60000), 0u);
}
