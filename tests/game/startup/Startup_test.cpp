// Zuzi.exe itself, started on prepared game folders: the boxes of a start
// that cannot go on, found through the window list, and the demo game played
// to a screenshot and a clean end. Zuzi.exe calls Library_Initialize(), so
// this test takes turns with the other window tests.
#include <gtest/gtest.h>

#include <windows.h>

#include <algorithm>
#include <cstdlib>
#include <string>
#include <utility>
#include <vector>

#include "Support/ChildProcess.h"
#include "Support/MessageBoxPicture.h"
#include "Support/PngSupport.h"
#include "Support/TestSupport.h"
#include "Support/ZuziProcess.h"
#include "base/GameMessageBox.h"

namespace {

using Picture = std::vector<unsigned char>;
using test_support::MakeZuziFolder;
using test_support::Press;
using test_support::PressAndWaitFor;
using test_support::PressUntil;
using test_support::ShootUntil;
using test_support::Shoot;
using test_support::CountPixels;
using test_support::Narrow;
using test_support::TextOf;
using test_support::WaitFor;

// The first message box the process shows within 90 seconds, or null.
HWND WaitForBox(test_support::ChildProcess& child) {
  for (const DWORD start = GetTickCount(); GetTickCount() - start < 90000;) {
    if (HWND box = test_support::FindDialogOf(child.Id())) return box;
    if (child.Wait(10)) return nullptr;
  }
  return nullptr;
}

std::vector<unsigned char> Header(int magic, int version, int type) {
  std::vector<unsigned char> bytes(64);
  bytes[0] = magic & 0xFF, bytes[1] = magic >> 8;
  bytes[2] = version & 0xFF, bytes[3] = version >> 8;
  bytes[46] = type & 0xFF, bytes[47] = type >> 8;
  return bytes;
}

// Closes the game's window: the game ends by itself with code 0 and leaves
// Game.ini whole, every line, the start guard cleared.
void CloseAndExpectACleanEnd(test_support::ChildProcess& child, HWND window, const std::wstring& folder) {
  PostMessageW(window, WM_CLOSE, 0, 0);
  EXPECT_EQ(child.Finish(60000), 0u);
  const std::string ini = test_support::GetFile(folder + L"\\Game.ini");
  EXPECT_NE(ini.find("Start=0\r\n"), std::string::npos) << ini;
  size_t lines = 0;
  for (size_t at = ini.find("\r\n"); at != std::string::npos; at = ini.find("\r\n", at + 2)) ++lines;
  EXPECT_EQ(lines, 14u) << ini;
}

}  // namespace

TEST(Startup, LayoutsThatCannotStartShowTheirBoxAndLeaveSettingsAlone) {
  struct Layout {
    const wchar_t* name;
    std::vector<std::pair<std::wstring, std::vector<unsigned char>>> files;
    bool dataFolder;
    const wchar_t* caption;
    const wchar_t* words;  // in the English box
  } layouts[] = {
      {L"nodata", {}, false, L"Error!", L"could not be found"},
      {L"bad_magic", {{L"Data.quov", Header(0x1234, 8, 0)}}, false, L"Error!", L"Data.quov"},
      {L"twotypes", {{L"Data\\a.quov", Header(0x5844, 8, 0)}, {L"Data\\b.quov", Header(0x5844, 8, 300)}}, true,
       L"Error!", L"b.quov"},
      // A data folder without the basic data: its loader's box.
      {L"nogamedat", {}, true, L"Read Error", L"\\nogamedat\\Data\\BasicData\\Game.dat"},
  };
  for (const Layout& layout : layouts) {
    const std::wstring folder = MakeZuziFolder(layout.name);
    if (layout.dataFolder) CreateDirectoryW((folder + L"\\Data").c_str(), nullptr);
    for (const auto& [name, bytes] : layout.files) test_support::PutFile(folder + L"\\" + name, bytes);
    test_support::ChildProcess child(L"\"" + folder + L"\\Zuzi.exe\"", folder);
    HWND box = WaitForBox(child);
    ASSERT_NE(box, nullptr) << layout.name;
    EXPECT_EQ(TextOf(box), layout.caption) << layout.name;
    const std::wstring text = TextOf(GetDlgItem(box, 0xFFFF));
    EXPECT_NE(text.find(layout.words), std::wstring::npos) << layout.name << ": " << Narrow(text);
    // Paths with the system's one separator.
    EXPECT_EQ(text.find(L'/'), std::wstring::npos) << layout.name << ": " << Narrow(text);
    // The box draws its text in the player's box face, the folder's
    // underscore too: drawn with a space there, the picture is another.
    HWND control = GetDlgItem(box, 0xFFFF);
    HFONT font = CreateGameMessageBoxFont();
    const std::vector<uint32_t> drawn = test_support::DrawLikeTextControl(control, font);
    EXPECT_TRUE(WaitFor([&] { return test_support::CaptureClient(control) == drawn; }, 30)) << layout.name;
    std::wstring spaced = text;
    std::replace(spaced.begin(), spaced.end(), L'_', L' ');
    if (spaced != text) {
      EXPECT_NE(test_support::DrawLikeTextControl(control, font, spaced), drawn) << layout.name;
    }
    DeleteObject(font);
    PostMessageW(box, WM_COMMAND, IDOK, 0);
    // A start that could not go on says so to whoever started it.
    EXPECT_EQ(child.Finish(60000), 1u) << layout.name;
    // The start ended before Game.ini was read: the player's file is not written.
    EXPECT_EQ(GetFileAttributesW((folder + L"\\Game.ini").c_str()), INVALID_FILE_ATTRIBUTES) << layout.name;
  }
}

TEST(Startup, DemoPlaysTakesAScreenshotAndEndsCleanly) {
  const std::wstring folder = test_support::MakeDemoGameFolder(L"demo");
  test_support::ChildProcess child(L"\"" + folder + L"\\Zuzi.exe\"", folder);
  HWND window = test_support::WaitForGameWindow(child, 90);
  ASSERT_NE(window, nullptr);
  // The caption of a started game (English: the demo's code page is Western).
  const std::wstring caption = L"ZaZuz Demo      F4:Change Display / F8:Change Info";
  EXPECT_TRUE(WaitFor([&] { return TextOf(window) == caption; }, 90)) << Narrow(TextOf(window));

  // Scroll Lock is a print key; the shot is of the frame, at the game's size.
  // The title shows its picture, a blue block above the middle; Z through the
  // welcome message and again on the choice's first entry starts a new game
  // on the field map, whose floor covers the screen.
  SetForegroundWindow(window);
  auto pixel = [](const std::vector<uint8_t>& rgb, int x, int y) { return &rgb[(y * 640 + x) * 3]; };
  auto shotShows = [&](auto condition) {
    const std::vector<uint8_t> rgb = test_support::TakeZuziScreenshot(folder, 640, 480);
    return rgb.size() == 640u * 480u * 3u && condition(rgb);
  };
  auto titlePicture = [&](const std::vector<uint8_t>& rgb) {
    return pixel(rgb, 320, 120)[2] > 100 && pixel(rgb, 320, 120)[0] < 80;
  };
  auto fieldFloor = [&](const std::vector<uint8_t>& rgb) {
    const uint8_t* floor = pixel(rgb, 100, 300);
    return floor[0] + floor[1] + floor[2] > 200;
  };
  EXPECT_TRUE(WaitFor([&] { return shotShows(titlePicture); }, 90));
  // Z again while the title still shows: through the message, on the first
  // choice, then the field's fade (where Z does nothing).
  EXPECT_TRUE(WaitFor(
      [&] {
        test_support::XDo(L"keydown z");
        Sleep(300);
        test_support::XDo(L"keyup z");
        return shotShows(fieldFloor);
      },
      120));

  CloseAndExpectACleanEnd(child, window, folder);
}

// The close button pressed as soon as the window shows, while the start-up
// still runs (its gauge in the caption): the game ends by itself with the
// start guard cleared, as from the title.
TEST(Startup, DemoClosedDuringItsStartUpEndsCleanly) {
  const std::wstring folder = test_support::MakeDemoGameFolder(L"closed-early");
  test_support::ChildProcess child(L"\"" + folder + L"\\Zuzi.exe\"", folder);
  HWND window = test_support::WaitForGameWindow(child, 90);
  ASSERT_NE(window, nullptr);
  CloseAndExpectACleanEnd(child, window, folder);
}

TEST(Startup, DemoInTestPlayLogsItsStartAndLeavesNoMemoryBehind) {
  const std::wstring folder = test_support::MakeDemoGameFolder(L"testplay");
  test_support::ChildProcess child(L"\"" + folder + L"\\Zuzi.exe\" Test_Of_Main", folder);
  HWND window = test_support::WaitForGameWindow(child, 90);
  ASSERT_NE(window, nullptr);
  const std::wstring log = folder + L"\\Log.txt";
  EXPECT_TRUE(WaitFor([&] { return test_support::GetFile(log).find("Title Process Started") != std::string::npos; }, 90))
      << test_support::GetFile(log);
  Sleep(500);
  PostMessageW(window, WM_CLOSE, 0, 0);
  EXPECT_EQ(child.Finish(60000), 0u);
  const std::string text = test_support::GetFile(log);
  EXPECT_EQ(text.rfind("\xEF\xBB\xBF", 0), 0u);
  EXPECT_NE(text.find("Main Initializing System"), std::string::npos) << text;
  // The memory dump at the end lists no block.
  const size_t dump = text.rfind("Alloc memory dump");
  ASSERT_NE(dump, std::string::npos) << text;
  EXPECT_NE(text.find("Alloc num:0", dump), std::string::npos) << text.substr(dump);
}

namespace {

bool Yellow(int r, int g, int b) { return r > 200 && g > 170 && b < 120; }
bool White(int r, int g, int b) { return r > 200 && g > 200 && b > 200; }
bool Ink(int r, int g, int b) { return r + g + b > 150; }
// The guide's name in the database's red; the hero's blue shirt.
bool Red(int r, int g, int b) { return r > 180 && g < 90 && b < 90; }
bool HeroBlue(int r, int g, int b) { return b > 150 && b > r + 80 && b > g + 50; }

// Pixels of a 32-pixel map cell (the field's scroll is 0).
template <typename Test>
int CountInCell(const std::vector<unsigned char>& rgb, int x, int y, Test test) {
  return CountPixels(rgb, x * 32, y * 32, x * 32 + 32, y * 32 + 32, test);
}

// The title's picture, a blue block above the middle.
bool TitleShown(const std::vector<unsigned char>& rgb) {
  const unsigned char* p = &rgb[(120 * 640 + 320) * 3];
  return p[2] > 100 && p[0] < 80;
}

// The field's floor covers the screen.
bool FieldShown(const std::vector<unsigned char>& rgb) {
  const unsigned char* p = &rgb[(300 * 640 + 100) * 3];
  return p[0] + p[1] + p[2] > 200;
}

// The left edge of the message frame, from (8, 292) to (632, 446).
bool MessageFramed(const std::vector<unsigned char>& rgb) {
  return CountPixels(rgb, 8, 300, 12, 440, [](int r, int g, int b) { return r > 200 && g > 200 && b > 225; }) > 400;
}

// A demo run in its folder, waited for until its caption shows.
struct DemoRun {
  test_support::ChildProcess child;
  HWND window = nullptr;
  explicit DemoRun(const std::wstring& folder) : child(L"\"" + folder + L"\\Zuzi.exe\"", folder) {
    window = test_support::WaitForGameWindow(child, 90);
    if (window) WaitFor([&] { return TextOf(window).find(L"ZaZuz Demo") == 0; }, 90);
    if (window) SetForegroundWindow(window);
  }
  DWORD Close() {
    PostMessageW(window, WM_CLOSE, 0, 0);
    return child.Finish(60000);
  }
};

// On the title (black below the message): the wait cursor of a message typed
// up to a pause or its end.
bool Paused(const std::vector<unsigned char>& rgb) { return CountPixels(rgb, 300, 450, 340, 480, Ink) > 0; }
// The title's choices above its message, and no wait cursor.
bool Choosing(const std::vector<unsigned char>& rgb) {
  return CountPixels(rgb, 300, 450, 340, 480, Ink) == 0 && CountPixels(rgb, 200, 100, 440, 220, White) > 30;
}

// On the field (its wall is grey below the message): the yellow wait cursor
// of a message typed up to a pause or its end.
bool FieldPaused(const std::vector<unsigned char>& rgb) { return CountPixels(rgb, 300, 450, 340, 480, Yellow) > 20; }
// The guide's choices, shown once his message closed.
bool GuideChoosing(const std::vector<unsigned char>& rgb) {
  return !FieldPaused(rgb) && CountPixels(rgb, 200, 100, 440, 220, White) > 30;
}

// The title's entry under the choice cursor, which lights the dark middle of
// the choices' frame behind the entry's text.
int SelectedEntry(const Picture& rgb) {
  const auto lit = [](int r, int g, int b) { return r > 60 && r < 190 && b > r && b < 200; };
  int entry = 0, most = 0;
  for (int e = 0; e < 4; ++e) {
    const int count = CountPixels(rgb, 250, 141 + 17 * e, 400, 151 + 17 * e, lit);
    if (count > most) entry = e, most = count;
  }
  return entry;
}

// From the title: Z through the welcome message once its wait cursor shows,
// then, once the choices show, the cursor keys to the entry (a short press,
// so it does not repeat; seen on the screen, so a press that a slow frame
// missed, or one that went a step too far, is put right) and Z on it.
void Choose(HWND window, const std::wstring& folder, int entry) {
  EXPECT_TRUE(ShootUntil(window, folder, Paused, 90));
  Picture shot;
  EXPECT_TRUE(PressAndWaitFor(window, folder, L"z", Choosing, &shot));
  for (int i = 0; i < 8 && SelectedEntry(shot) != entry; ++i) {
    Press(SelectedEntry(shot) < entry ? L"Down" : L"Up", 60);
    shot = Shoot(window, folder);
  }
  EXPECT_EQ(SelectedEntry(shot), entry);
  Press(L"z");
}

}  // namespace

// The title message types up to its pause with the wait cursor below, and
// the confirm key shows the rest and its choices.
TEST(Startup, DemoTitleMessageAndChoicesTakeTheKeys) {
  const std::wstring folder = test_support::MakeDemoGameFolder(L"messages");
  test_support::ChildProcess child(L"\"" + folder + L"\\Zuzi.exe\"", folder);
  HWND window = test_support::WaitForGameWindow(child, 90);
  ASSERT_NE(window, nullptr);
  EXPECT_TRUE(WaitFor([&] { return TextOf(window).find(L"ZaZuz Demo") == 0; }, 90)) << Narrow(TextOf(window));
  SetForegroundWindow(window);
  // Half a second of waiting, then a second of typing up to the pause (longer
  // on a slow machine): the wait cursor shows once it is reached.
  std::vector<unsigned char> paused;
  EXPECT_TRUE(ShootUntil(window, folder, Paused, 90, &paused));
  // "Welcome!" in the database's yellow on the message line at y 304.
  EXPECT_GT(CountPixels(paused, 16, 300, 200, 340, Yellow), 20);
  const int whiteBefore = CountPixels(paused, 16, 300, 640, 340, White);
  EXPECT_GT(whiteBefore, 20);
  // The wait cursor, centred at x 320 on row 454.
  EXPECT_GT(CountPixels(paused, 300, 450, 340, 480, Ink), 0);
  std::vector<unsigned char> choosing;
  EXPECT_TRUE(PressAndWaitFor(window, folder, L"z", Choosing, &choosing));
  EXPECT_GT(CountPixels(choosing, 16, 300, 640, 340, White), whiteBefore + 20);
  // Four choices centred above the message in their frame, and no wait cursor now.
  EXPECT_GT(CountPixels(choosing, 200, 100, 440, 220, White), 30);
  EXPECT_EQ(CountPixels(choosing, 300, 450, 340, 480, Ink), 0);
  PostMessageW(window, WM_CLOSE, 0, 0);
  EXPECT_EQ(child.Finish(60000), 0u);
}

// The key that ends the screenshot's notice stays with it: Space reaching the
// game would show the rest of the paused title message.
TEST(Startup, TheKeyThatEndsTheScreenshotNoticeDoesNotReachTheGame) {
  const std::wstring folder = test_support::MakeDemoGameFolder(L"shotkey");
  DemoRun run(folder);
  ASSERT_NE(run.window, nullptr);
  EXPECT_TRUE(ShootUntil(run.window, folder, Paused, 90));
  SetForegroundWindow(run.window);
  EXPECT_EQ(test_support::TakeZuziScreenshot(folder, 640, 480, L"space").size(), 640u * 480u * 3u);
  EXPECT_TRUE(Paused(Shoot(run.window, folder)));
  EXPECT_EQ(run.Close(), 0u);
}

namespace {

// The right end of the counter's white text: "Coins: 10" ends a digit
// further right than "Coins: 0" (the mist below changes the text's edges).
int HudInk(const Picture& rgb) {
  int right = 0;
  for (int x = 4; x < 200; ++x)
    if (CountPixels(rgb, x, 4, x + 1, 36, [](int r, int g, int b) { return r > 240 && g > 240 && b > 240; }) > 0)
      right = x;
  return right;
}

struct GuideWalk {
  int coins0 = 0, coins10 = 0;
};

// From the title: a new game, the walk right to the guide, his talk and
// "Save here" (the save's file made), and "Saved (1)." closed; the counter
// before and after. With `standing`, its frame once he stands beside the
// guide (two of the game's shots alike: a still mist only), then a few
// seconds more of it.
GuideWalk NewGameToTheGuideAndSave(HWND window, const std::wstring& folder, const std::wstring& save,
                                   Picture* standing = nullptr) {
  GuideWalk walk;
  Choose(window, folder, 0);
  // Z again while the title's fade runs (where it does nothing), in case the
  // one on the choice came too early for a slow frame.
  EXPECT_TRUE(PressUntil(window, folder, L"z", 20, FieldShown));
  // The player at the start and the counter drawn.
  const auto atTheStart = [&](const Picture& rgb) { return CountInCell(rgb, 5, 5, HeroBlue) > 20 && HudInk(rgb) > 20; };
  Picture start;
  EXPECT_TRUE(ShootUntil(window, folder, atTheStart, 30, &start));
  EXPECT_GT(CountInCell(start, 5, 5, HeroBlue), 20);
  walk.coins0 = HudInk(start);
  EXPECT_GT(walk.coins0, 20);
  // Right until the guide at (10, 5) stops the player at (9, 5); held again
  // while a slow machine has not walked him there.
  const auto byTheGuide = [](const Picture& rgb) { return CountInCell(rgb, 9, 5, HeroBlue) > 20; };
  EXPECT_TRUE(test_support::HoldUntil(window, folder, L"Right", 2500, 6, byTheGuide));
  if (standing) {
    // Off the display (a replay takes no screenshots: it reads no print key),
    // between two of the game's shots that agree: he has stopped.
    test_support::SettledShot(window, folder, standing);
    Sleep(5000);
  }
  // The guide's message types up to its pause; Z shows the rest and waits
  // at its end; Z again shows the choices; Z on "Save here".
  const auto named = [](const Picture& rgb) { return CountPixels(rgb, 8, 296, 120, 340, Red) > 10 && FieldPaused(rgb); };
  Picture talk;
  EXPECT_TRUE(PressAndWaitFor(window, folder, L"z", named, &talk));
  EXPECT_GT(CountPixels(talk, 8, 296, 120, 340, Red), 10);
  const int talkInk = CountPixels(talk, 16, 296, 640, 400, White);
  const auto allSaid = [&](const Picture& rgb) {
    return FieldPaused(rgb) && CountPixels(rgb, 16, 296, 640, 400, White) > talkInk + 20;
  };
  EXPECT_TRUE(PressAndWaitFor(window, folder, L"z", allSaid));
  EXPECT_TRUE(PressAndWaitFor(window, folder, L"z", GuideChoosing));
  // Z on "Save here", again if the choice did not see it.
  const auto savedFile = [&] { return GetFileAttributesW(save.c_str()) != INVALID_FILE_ATTRIBUTES; };
  for (int press = 0; press < 2 && !savedFile(); ++press) {
    Press(L"z");
    WaitFor(savedFile, 30);
  }
  EXPECT_TRUE(savedFile());
  // "Saved (1)." waits for Z, which closes it.
  EXPECT_TRUE(ShootUntil(window, folder, FieldPaused, 30));
  const auto closed = [&](const Picture& rgb) { return !FieldPaused(rgb) && HudInk(rgb) > walk.coins0 + 4; };
  Picture saved;
  EXPECT_TRUE(PressAndWaitFor(window, folder, L"z", closed, &saved));
  EXPECT_GT(CountInCell(saved, 9, 5, HeroBlue), 20);
  EXPECT_EQ(CountInCell(saved, 5, 5, HeroBlue), 0);
  walk.coins10 = HudInk(saved);
  EXPECT_GT(walk.coins10, walk.coins0 + 4);
  return walk;
}

// The field as saved: the player by the guide, the counter as it was.
bool WhereSaved(const Picture& rgb, int coins) {
  return FieldShown(rgb) && CountInCell(rgb, 9, 5, HeroBlue) > 20 && std::abs(HudInk(rgb) - coins) <= 1;
}

}  // namespace

// Talking to the guide adds coins and saves; a second run loads the save
// (the player where he stood, the coins kept); F12 goes back to the title; a
// damaged save is renamed and reported.
TEST(Startup, DemoSavesLoadsAndRenamesADamagedSave) {
  const std::wstring folder = test_support::MakeDemoGameFolder(L"saves");
  const std::wstring save = folder + L"\\Save\\SaveData01.sav";
  int coins10 = 0;
  {
    DemoRun run(folder);
    ASSERT_NE(run.window, nullptr);
    coins10 = NewGameToTheGuideAndSave(run.window, folder, save).coins10;
    // Closed at the title right after the save: the save (loaded below) and
    // Game.ini are whole when the process has ended.
    EXPECT_TRUE(PressAndWaitFor(run.window, folder, L"F12", TitleShown));
    CloseAndExpectACleanEnd(run.child, run.window, folder);
  }
  const std::string file = test_support::GetFile(save);
  ASSERT_GT(file.size(), 64u);
  EXPECT_EQ(file.substr(0, 4), "ZZDF");
  EXPECT_EQ(static_cast<unsigned char>(file[6]) | static_cast<unsigned char>(file[7]) << 8, 7);
  EXPECT_EQ(static_cast<unsigned char>(file[8]) | static_cast<unsigned char>(file[9]) << 8, 200);
  {
    DemoRun run(folder);
    ASSERT_NE(run.window, nullptr);
    Choose(run.window, folder, 1);
    Picture loaded;
    EXPECT_TRUE(ShootUntil(run.window, folder, [&](const Picture& rgb) { return WhereSaved(rgb, coins10); }, 60,
                           &loaded));
    EXPECT_GT(CountInCell(loaded, 9, 5, HeroBlue), 20);
    EXPECT_EQ(CountInCell(loaded, 5, 5, HeroBlue), 0);
    EXPECT_NEAR(HudInk(loaded), coins10, 1);
    // Saved once the talk's frame was gone, the load brings no empty one back,
    // nor does one come while the game plays on.
    EXPECT_FALSE(MessageFramed(loaded));
    EXPECT_TRUE(test_support::StaysSoWhileThePlayGoesOn(
        run.window, folder, [](const Picture& rgb) { return !MessageFramed(rgb); }, 2));
    EXPECT_FALSE(MessageFramed(test_support::CaptureClient(run.window, 640, 480)));
    EXPECT_EQ(run.Close(), 0u);
  }
  // One payload byte changed: the load reports it and renames the file.
  std::string damaged = file;
  damaged[file.size() / 2] = static_cast<char>(damaged[file.size() / 2] ^ 0x5A);
  test_support::PutFile(save, std::vector<unsigned char>(damaged.begin(), damaged.end()));
  {
    DemoRun run(folder);
    ASSERT_NE(run.window, nullptr);
    Choose(run.window, folder, 1);
    const std::wstring errorLog = folder + L"\\Game_ErrorLog.txt";
    EXPECT_TRUE(WaitFor(
        [&] { return test_support::GetFile(errorLog).find("Save data is corrupted. Save data has been renamed.") !=
                     std::string::npos; },
        60))
        << test_support::GetFile(errorLog);
    EXPECT_NE(GetFileAttributesW((save + L".broken").c_str()), INVALID_FILE_ATTRIBUTES);
    EXPECT_EQ(GetFileAttributesW(save.c_str()), INVALID_FILE_ATTRIBUTES);
    Press(L"z");
    EXPECT_EQ(run.Close(), 0u);
  }
}

// Where a replay draws its time, "00:00:00" in the bottom right.
constexpr int kTimeLeft = 520, kTimeTop = 456;

// Black in a game's image without alpha is a colour, not a hole: a black
// block shown over the middle of the blue title picture covers it.
TEST(Startup, BlackOfAnImageWithoutAlphaIsDrawn) {
  const std::wstring folder = test_support::MakeDemoGameFolder(L"black");
  EXPECT_TRUE(CopyFileW(test_support::Slashes(L"" ZUZI_BUILD_DIR L"/out/demo-black/Data/MapData/Title.map").c_str(),
                        (folder + L"\\Data\\MapData\\Title.map").c_str(), FALSE));
  ASSERT_TRUE(test_support::WritePng(Narrow(folder) + "\\Data\\Picture\\black.png", 40, 20,
                                     std::vector<uint8_t>(40 * 20 * 3, 0)));
  DemoRun run(folder);
  ASSERT_NE(run.window, nullptr);
  // Both pictures have faded in once the message that follows them waits.
  Picture paused;
  EXPECT_TRUE(ShootUntil(run.window, folder, Paused, 90, &paused));
  const auto blue = [](int r, int g, int b) { return b > 100 && r < 80; };
  const auto black = [](int r, int g, int b) { return r + g + b < 30; };
  EXPECT_EQ(CountPixels(paused, 305, 112, 335, 128, black), 30 * 16);
  EXPECT_EQ(CountPixels(paused, 250, 85, 290, 100, blue), 40 * 15);
  EXPECT_EQ(run.Close(), 0u);
}

// A play recorded from the title to a save is played back from that save:
// the same frame by the guide, the same coins at the end, the end notice;
// then the title again, where the game records anew and saves work again.
TEST(Startup, DemoReplaysASavedPlayAndSavesAgainAfterIt) {
  const std::wstring folder = test_support::MakeDemoGameFolder(L"replay");
  EXPECT_TRUE(CopyFileW(test_support::Slashes(L"" ZUZI_BUILD_DIR L"/out/demo-replay/Data/MapData/Field.map").c_str(),
                        (folder + L"\\Data\\MapData\\Field.map").c_str(), FALSE));
  const std::wstring save = folder + L"\\Save\\SaveData01.sav";
  const std::wstring errorLog = folder + L"\\Game_ErrorLog.txt";
  GuideWalk recorded;
  Picture standing;
  {
    DemoRun run(folder);
    ASSERT_NE(run.window, nullptr);
    recorded = NewGameToTheGuideAndSave(run.window, folder, save, &standing);
    EXPECT_EQ(run.Close(), 0u);
  }
  const std::string saved = test_support::GetFile(save);
  DemoRun run(folder);
  ASSERT_NE(run.window, nullptr);
  // "Watch replay": the title again, then the recorded keys.
  Choose(run.window, folder, 2);
  // The frame as recorded but for the replay's time drawn in the corner.
  const auto outsideTheTime = [](Picture rgb) {
    for (int y = kTimeTop; y < 480; ++y)
      std::fill(rgb.begin() + (y * 640 + kTimeLeft) * 3, rgb.begin() + (y * 640 + 640) * 3, 0);
    return rgb;
  };
  const Picture expected = outsideTheTime(standing);
  // The end notice's band across the middle of the screen.
  const auto ended = [&] {
    const auto band = [](int r, int g, int b) { return r < 30 && g < 30 && b > 35 && b < 80; };
    return CountPixels(test_support::CaptureClient(run.window, 640, 480), 0, 196, 640, 284, band) > 640 * 80;
  };
  Picture replayed;
  WaitFor(
      [&] {
        replayed = test_support::CaptureClient(run.window, 640, 480);
        return outsideTheTime(replayed) == expected || ended();
      },
      240);
  if (outsideTheTime(replayed) != expected) {
    // Both frames beside the test for a look.
    test_support::WritePng(Narrow(folder) + "\\recorded.png", 640, 480, standing);
    test_support::WritePng(Narrow(folder) + "\\replayed.png", 640, 480, replayed);
    ADD_FAILURE() << "the replayed frame differs from the recorded one";
  }
  EXPECT_GT(CountPixels(replayed, kTimeLeft, kTimeTop, 640, 480, White), 10);
  EXPECT_EQ(CountPixels(standing, kTimeLeft, kTimeTop, 640, 480, White), 0);
  EXPECT_TRUE(WaitFor(ended, 240));
  // A notice, not an error: the error log does not hold it.
  EXPECT_EQ(GetFileAttributesW(errorLog.c_str()), INVALID_FILE_ATTRIBUTES) << test_support::GetFile(errorLog);
  // The notice over the last frame: the coins of the save, the guide beside.
  const Picture last = test_support::CaptureClient(run.window, 640, 480);
  EXPECT_NEAR(HudInk(last), recorded.coins10, 1);
  EXPECT_GT(CountInCell(last, 9, 5, HeroBlue), 20);
  // Saving did nothing while it played.
  EXPECT_EQ(test_support::GetFile(save), saved);
  EXPECT_TRUE(PressAndWaitFor(run.window, folder, L"z", TitleShown, nullptr, 2, 60));
  ASSERT_TRUE(DeleteFileW(save.c_str()));
  NewGameToTheGuideAndSave(run.window, folder, save);
  EXPECT_EQ(run.Close(), 0u);
}

// The save loaded again and again from the title, as a player would: each
// load puts the player and the coins back and reports nothing (a load that
// read its command after the map it lived in was freed wrote a stray result
// variable, and its error, in most loads).
TEST(Startup, DemoLoadsTheSameSaveTwentyTimes) {
  const std::wstring folder = test_support::MakeDemoGameFolder(L"loads");
  const std::wstring errorLog = folder + L"\\Game_ErrorLog.txt";
  DemoRun run(folder);
  ASSERT_NE(run.window, nullptr);
  const int coins = NewGameToTheGuideAndSave(run.window, folder, folder + L"\\Save\\SaveData01.sav").coins10;
  for (int load = 0; load < 20; ++load) {
    SCOPED_TRACE(load);
    ASSERT_TRUE(PressAndWaitFor(run.window, folder, L"F12", TitleShown));
    Choose(run.window, folder, 1);
    ASSERT_TRUE(ShootUntil(run.window, folder, [&](const Picture& rgb) { return WhereSaved(rgb, coins); }, 60));
    ASSERT_EQ(GetFileAttributesW(errorLog.c_str()), INVALID_FILE_ATTRIBUTES) << test_support::GetFile(errorLog);
  }
  EXPECT_EQ(run.Close(), 0u);
}
