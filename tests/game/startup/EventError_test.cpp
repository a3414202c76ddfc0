// Zuzi.exe on small games whose starting event makes errors: the one in the
// first frame, where no window can show, only reaches the logs; a later one
// is written to "Game_ErrorLog.txt" with the place it happened and holds the
// game in its error band until the player confirms. Zuzi.exe calls
// Library_Initialize(), so these tests take turns with the other window tests.
#include <gtest/gtest.h>

#include <windows.h>

#include <filesystem>

#include "Support/GameDataSupport.h"
#include "Support/PngSupport.h"
#include "Support/ZuziProcess.h"
#include "events/CommandLayout.h"

namespace {

// A game folder whose starting event runs the commands (and erases itself).
std::wstring MakeErrorGame(const std::wstring& name, std::vector<Game_EventCommand> commands) {
  const std::wstring folder = test_support::MakeZuziFolder(name);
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
  Game_MapEvent starter;
  starter.id = 0;
  starter.name = "Starter";
  Game_EventPage page;
  page.trigger = Game_EventPage::AutoStart;
  commands.push_back(test_support::MakeCommand({Game_CommandEraseEvent, -1}));
  commands.push_back(test_support::MakeCommand({0}));
  page.commands = std::move(commands);
  starter.pages.push_back(page);
  game.map.events.push_back(starter);
  const std::string data = test_support::Narrow(folder) + "\\Data\\";
  EXPECT_TRUE(test_support::WriteSampleGame(game, data));
  // The sample's tile set and hero, plain grey.
  const std::vector<uint8_t> grey(8 * 32 * 5 * 32 * 3, 100);
  std::filesystem::create_directories(data + "MapChip");
  std::filesystem::create_directories(data + "Chara");
  EXPECT_TRUE(test_support::WritePng(data + "MapChip/base.png", 8 * 32, 32, grey));
  EXPECT_TRUE(test_support::WritePng(data + "MapChip/water.png", 32, 5 * 32, grey));
  EXPECT_TRUE(test_support::WritePng(data + "Chara/hero.png", 3 * 32, 4 * 32, grey));
  return folder;
}

// Stores into a place below the variables' ids: an error naming the place.
Game_EventCommand BadStore(int place) { return test_support::MakeCommand({Game_CommandVariable, place, 1, 0, 0}); }

}  // namespace

TEST(EventError, TheErrorWindowLogsThePlaceAndHoldsTheGameUntilConfirmed) {
  // In the first frame and ten frames later.
  const std::wstring folder =
      MakeErrorGame(L"eventerror", {BadStore(5), test_support::MakeCommand({Game_CommandWait, 10}), BadStore(6)});
  test_support::ChildProcess child(L"\"" + folder + L"\\Zuzi.exe\" Test_Of_Main", folder);
  HWND window = test_support::WaitForGameWindow(child, 90);
  ASSERT_NE(window, nullptr);
  const std::wstring errorLog = folder + L"\\Game_ErrorLog.txt";
  // Each text names the refused place and the event that ran (map event 0);
  // only the second holds the game.
  std::string log;
  EXPECT_TRUE(test_support::WaitFor(
      [&] {
        // Its lines are written one by one: the entry's closing line ends it.
        log = test_support::GetFile(errorLog);
        const size_t at = log.find("> 6");
        return at != std::string::npos && log.find("--------------------", at) != std::string::npos;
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

// An error of the first frame is held for a box that ends a game that cannot
// go on; a game that goes on still shows the box its event asks for next.
TEST(EventError, AnErrorOfTheFirstFrameStopsNoBoxOfTheEvents) {
  const std::wstring folder = MakeErrorGame(
      L"errorthenbox",
      {BadStore(5), test_support::MakeCommand({Game_CommandDebugText}, 0, {"MessageBox:after the error"})});
  test_support::ChildProcess child(L"\"" + folder + L"\\Zuzi.exe\"", folder);
  HWND box = nullptr;
  EXPECT_TRUE(test_support::WaitFor(
      [&] {
        box = test_support::FindDialogOf(child.Id(), L"Message");
        return box != nullptr || child.Wait(0);
      },
      90));
  ASSERT_NE(box, nullptr);
  EXPECT_EQ(test_support::TextOf(GetDlgItem(box, 0xFFFF)), L"after the error");
  PostMessageW(box, WM_COMMAND, IDOK, 0);
  HWND window = test_support::WaitForGameWindow(child, 90);
  ASSERT_NE(window, nullptr);
  EXPECT_NE(test_support::GetFile(folder + L"\\Game_ErrorLog.txt").find("> 5"), std::string::npos);
  PostMessageW(window, WM_CLOSE, 0, 0);
  EXPECT_EQ(child.Finish(60000), 0u);
}

namespace {

// How often a text is in the game's error log.
size_t TimesLogged(const std::wstring& folder, const char* text) {
  const std::string log = test_support::GetFile(folder + L"\\Game_ErrorLog.txt");
  size_t n = 0;
  for (size_t at = log.find(text); at != std::string::npos; at = log.find(text, at + 1)) ++n;
  return n;
}

// The band's rows as the display shows them once they hold still, and not as
// `other` shows them.
std::vector<uint8_t> ShownBand(HWND window, const std::vector<uint8_t>& other = {}) {
  const auto band = [&] {
    const std::vector<uint8_t> rgb = test_support::CaptureClient(window, 640, 480);
    return std::vector<uint8_t>(rgb.begin() + 192 * 640 * 3, rgb.begin() + 288 * 640 * 3);
  };
  std::vector<uint8_t> shown;
  EXPECT_TRUE(test_support::WaitFor(
      [&] {
        const std::vector<uint8_t> before = band();
        Sleep(300);
        shown = band();
        // The band's blue over the grey map at its left edge.
        return shown == before && shown != other && shown[5 * 3 + 2] > shown[5 * 3] + 20;
      },
      60));
  return shown;
}

// The band of error 7 as a game shows it whose event stores into place 7
// after the commands, ten frames in; an error before it is confirmed first.
std::vector<uint8_t> BandOfSeven(const std::wstring& name, const Game_EventCommand& before, const char* beforeText) {
  const std::wstring folder =
      MakeErrorGame(name, {test_support::MakeCommand({Game_CommandWait, 10}), before, BadStore(7)});
  test_support::ChildProcess child(L"\"" + folder + L"\\Zuzi.exe\"", folder);
  HWND window = test_support::WaitForGameWindow(child, 90);
  EXPECT_NE(window, nullptr);
  if (!window) return {};
  std::vector<uint8_t> first;
  if (beforeText) {
    EXPECT_TRUE(test_support::WaitFor([&] { return TimesLogged(folder, beforeText) == 1; }, 60));
    first = ShownBand(window);
    // A short press, repeated only when the game did not see it: a held or a
    // second confirm would close the next band as well.
    for (int i = 0; i < 5 && TimesLogged(folder, "> 7") == 0; ++i) {
      SetForegroundWindow(window);
      test_support::Press(L"z", 60);
      test_support::WaitFor([&] { return TimesLogged(folder, "> 7") == 1; }, 15);
    }
  }
  EXPECT_TRUE(test_support::WaitFor([&] { return TimesLogged(folder, "> 7") == 1; }, 60));
  const std::vector<uint8_t> seven = ShownBand(window, first);
  PostMessageW(window, WM_CLOSE, 0, 0);
  EXPECT_EQ(child.Finish(60000), 0u);
  // Closed while the band waits: the events stop, and no endless loop is reported.
  EXPECT_EQ(TimesLogged(folder, u8"500万回"), 0u) << test_support::GetFile(folder + L"\\Game_ErrorLog.txt");
  return seven;
}

}  // namespace

// Two errors in one frame: the second band goes over the frame as a band
// alone does, and none of the first band's text shows through it.
TEST(EventError, ASecondErrorInTheSameFrameHidesTheFirstBand) {
  const Game_EventCommand goodStore = test_support::MakeCommand({Game_CommandVariable, 2000001, 1, 0, 0});
  const std::vector<uint8_t> alone = BandOfSeven(L"eventerror-alone", goodStore, nullptr);
  const std::vector<uint8_t> second = BandOfSeven(L"eventerror-second", BadStore(6), "> 6");
  ASSERT_EQ(alone.size(), 640u * 96u * 3u);
  EXPECT_TRUE(second == alone) << "the band of error 6 shows through the band of error 7";
  if (::testing::Test::HasFailure() && second.size() == alone.size()) {
    test_support::WritePng("band-alone.png", 640, 96, alone);
    test_support::WritePng("band-second.png", 640, 96, second);
  }
}
