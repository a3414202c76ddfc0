// The screenshot of the system keys on a 640 x 480 software screen: the file
// name, the PNG holding the frame, the notice band, a second shot within the
// same second, and a shot that cannot be written.

#include <gtest/gtest.h>

#include <windows.h>

#include <algorithm>
#include <filesystem>

#include "Graphics/GraphicsScreen.h"
#include "Graphics/GraphicsShape.h"
#include "Support/DisplayCapture.h"
#include "Support/FontTestSupport.h"
#include "Windows/LibraryWin.h"
#include "Windows/Window.h"
#include "base/GameFiles.h"
#include "base/GameInput.h"
#include "base/GameSettings.h"
#include "base/SceneControl.h"
#include "data/BasicData.h"
#include "messages/MessageTable.h"
#include "presentation/MessageQueue.h"
#include "presentation/Picture.h"
#include "startup/FramePacing.h"
#include "startup/SceneLoop.h"
#include "startup/SystemKeys.h"

namespace {

::testing::Environment* const g_library = ::testing::AddGlobalTestEnvironment(
    new font_test::LibraryEnvironment([] { return Library_Initialize(); }));

constexpr int kWidth = 640, kHeight = 480;
// The three channels differ, so a picture file with red and blue swapped would fail the
// comparison.
constexpr uint32_t kBackground = 0x804020;

// tm_year counts from 1900 and tm_mon from 0, so month 2 is March and must show as 03 in the name.
// The fixed time makes the name predictable.
std::tm FourthOfMarch() {
  std::tm t = {};
  t.tm_year = 2026 - 1900;
  t.tm_mon = 2;
  t.tm_mday = 4;
  t.tm_hour = 5;
  t.tm_min = 6;
  t.tm_sec = 7;
  return t;
}

class ScreenshotTest : public ::testing::Test {
 protected:
  void SetUp() override {
    UiLanguage = 1;
    RunSettings = Game_RunSettings();
    // A name gets a suffix when its file already exists, so shots left by an earlier test or run
    // would change the expected names. remove_all also takes the folder that the unwritable-file
    // test leaves behind.
    for (const auto& entry : std::filesystem::directory_iterator("."))
      if (entry.path().filename().string().rfind("ScreenShot_", 0) == 0) std::filesystem::remove_all(entry.path());
    canvas.Clear(kBackground);
  }
  font_test::Canvas canvas{kWidth, kHeight};
};

TEST_F(ScreenshotTest, NameHasTheTimeAndASuffixWhenTaken) {
  EXPECT_EQ(ScreenshotFileName(FourthOfMarch()), "ScreenShot_2026_0304_05_06_07.png");
  std::tm late = FourthOfMarch();
  late.tm_mon = 11, late.tm_mday = 31, late.tm_hour = 23, late.tm_min = 59, late.tm_sec = 59;
  EXPECT_EQ(ScreenshotFileName(late), "ScreenShot_2026_1231_23_59_59.png");

  const std::string first = ScreenshotFileName(FourthOfMarch());
  // The order matters: the time stays the same, so it is the file written here that makes the next
  // call give the name ending in _2, and the second shot that leads to _3.
  ASSERT_TRUE(TakeScreenshot(first));
  const std::string second = ScreenshotFileName(FourthOfMarch());
  EXPECT_EQ(second, "ScreenShot_2026_0304_05_06_07_2.png");
  ASSERT_TRUE(TakeScreenshot(second));
  EXPECT_EQ(ScreenshotFileName(FourthOfMarch()), "ScreenShot_2026_0304_05_06_07_3.png");
  EXPECT_TRUE(std::filesystem::exists(first));
}

TEST_F(ScreenshotTest, FileHoldsTheFrameAndTheScreenTheNotice) {
  DrawFilledRectangleShape(0, 0, 100, 100, GetScreenColorCode(0, 255, 0));
  const std::string name = ScreenshotFileName(FourthOfMarch());
  ASSERT_TRUE(TakeScreenshot(name));

  // The host's libpng reads it back: the frame as drawn, before the band.
  const std::vector<uint8_t> rgb = test_support::ReadPng(name, kWidth, kHeight);
  // Three bytes a pixel, 921600 in all. The assertion ends the test before pixel() could index a
  // shorter buffer.
  ASSERT_EQ(rgb.size(), static_cast<size_t>(kWidth * kHeight * 3));
  auto pixel = [&](int x, int y) {
    const uint8_t* p = &rgb[(y * kWidth + x) * 3];
    return static_cast<uint32_t>(p[0] << 16 | p[1] << 8 | p[2]);
  };
  EXPECT_EQ(pixel(50, 50), 0x00FF00u);
  // Row 240 lies inside the band's rows, so plain background here shows that the file was made
  // from the frame without the notice.
  EXPECT_EQ(pixel(300, 240), kBackground);

  // Band rows 192-287 in (0, 90, 0) at alpha 180 over the frame; text in white.
  auto blend = [](int s, int d) { return (s * 180 + d * 75) / 255; };
  // Worked through: red (0 * 180 + 128 * 75) / 255 = 37, green (90 * 180 + 64 * 75) / 255 = 82,
  // blue (0 * 180 + 32 * 75) / 255 = 9.
  const uint32_t band = static_cast<uint32_t>(blend(0, 0x80) << 16 | blend(90, 0x40) << 8 | blend(0, 0x20));
  // The rows just outside and just inside both edges pin the band's exact height. Column 5 has to
  // stay clear of the notice's text for the band colour to match.
  for (int y : {191, 192, 287, 288}) {
    const uint32_t p = canvas.At(5, y);
    if (y == 191 || y == 288) {
      EXPECT_EQ(p, kBackground) << y;
    } else {
      // Each channel is compared by itself, since a rounding difference of 1 in red would be 65536
      // in the packed value.
      for (int shift : {0, 8, 16})
        EXPECT_NEAR(static_cast<int>(p >> shift & 255), static_cast<int>(band >> shift & 255), 2) << y;
    }
  }
  // Only pure white counts, so blended glyph edges are left out. The low threshold shows that text
  // is there without depending on the font's exact shapes.
  int white = 0;
  for (int y = 192; y < 288; ++y)
    for (int x = 0; x < kWidth; ++x) white += canvas.At(x, y) == 0xFFFFFF;
  EXPECT_GT(white, 50);
}

TEST_F(ScreenshotTest, UnwritableFileIsReportedAsAFailure) {
  // A folder of the file's name: the PNG writer cannot create the file.
  const std::string name = ScreenshotFileName(FourthOfMarch());
  // The name is fetched before the folder exists; asked for afterwards, it could come back with a
  // suffix and the shot would then succeed.
  std::filesystem::create_directory(name);
  EXPECT_FALSE(TakeScreenshot(name));
  EXPECT_TRUE(std::filesystem::is_directory(name));
}

TEST(SystemKeys, CaptionFrameSkipAndCursorLockKeys) {
  RunSettings = Game_RunSettings();
  for (int i = 22; i <= 27; ++i) BasicData.byteSettings[i] = 1;
  // The rows depend on their order. CaptionMode and the lock switch are set afresh for each row,
  // but the lock state and the frame skip carry over: the two F9 rows turn the lock on and off
  // again, and the three F5 rows step the frame skip 0, 1, 2 and back to 0.
  struct Case {
    GameFunctionKey key;
    int32_t lockSwitch, captionBefore, captionAfter, lockAfter, frameSkipAfter;
  } cases[] = {
      {kGameF8, 0, 0, 1, 0, 0},
      {kGameF8, 0, 1, 0, 0, 0},
      {kGameF8, 0, -10, -1, 0, 0},  // a pending rebuild becomes "never"
      {kGameF9, 1, 0, -10, 1, 0},
      {kGameF9, 1, 0, -10, 0, 0},
      {kGameF9, 0, 0, 0, 0, 0},  // the lock is offered only with its switch
      {kGameF5, 0, 0, 0, 0, 1},
      {kGameF5, 0, 0, 0, 0, 2},
      {kGameF5, 0, 0, 0, 0, 0},
  };
  for (const Case& c : cases) {
    GameInput = Game_InputState();
    GameInput.functionPressed[c.key] = 1;
    CursorLock.lockSwitch = c.lockSwitch;
    CaptionMode = c.captionBefore;
    HandleSystemKeys();
    EXPECT_EQ(CaptionMode, c.captionAfter) << c.key;
    EXPECT_EQ(CursorLock.state, c.lockAfter) << c.key;
    EXPECT_EQ(FrameSkip.Mode, c.frameSkipAfter) << c.key;
    EXPECT_EQ(RunSettings.FrameSkip, c.frameSkipAfter) << c.key;
  }
  // A failed EXPECT does not stop the loop, so the lock could still be on here and reach later
  // tests.
  CursorLock.Apply(0);
}

// Gives an empty string when the clipboard cannot be opened or holds no Unicode text. The handle
// remains the clipboard's, so the text is copied out before the unlock and close, and nothing is
// freed.
std::wstring ClipboardText() {
  std::wstring text;
  if (!OpenClipboard(nullptr)) return text;
  if (HANDLE data = GetClipboardData(CF_UNICODETEXT)) {
    text = static_cast<const wchar_t*>(GlobalLock(data));
    GlobalUnlock(data);
  }
  CloseClipboard();
  return text;
}

// F2 copies the choice under the cursor, else the text of the topmost string
// picture under the mouse.
TEST(SystemKeys, F2CopiesTheChoiceOrTheStringPictureUnderTheMouse) {
  RunSettings = Game_RunSettings();
  RunSettings.SelectedText_to_ClipBoard_F2 = 1;
  RunSettings.ClipBoard_Use = 1;
  RunSettings.Zoom = 1;
  PictureList.Clear(true);
  for (int number : {1, 2}) {
    // Passing the current size as the position appends, so picture 2 comes after picture 1 in the
    // list and lies over it at the same place.
    Game_Picture& p = PictureList.EnsureAt(PictureList.pictures.size(), number);
    p.isHidden = false;
    p.isStringPicture = true;
    p.textContext.sourceText = number == 1 ? "Lower" : "Upper text";
    p.positionX.target = p.positionX.start = 100, p.positionY.target = p.positionY.start = 100;
    p.partWidth = p.previousPartWidth = 60, p.partHeight = p.previousPartHeight = 20;
    p.opacity.target = p.opacity.start = 255;
  }
  MessageQueue.choiceTexts[3] = "Third";
  const struct {
    int choice, mouseX, mouseY;
    const wchar_t* copied;
  } cases[] = {
      {3, 120, 110, L"Third"},
      {-1, 120, 110, L"Upper text"},  // the later picture is the upper one
      {-1, 300, 300, L"unchanged"},
  };
  for (const auto& c : cases) {
    // Written before every case, so that a key press that copies nothing can be told from one that
    // copies, and no case passes on the text of the one before.
    SetClipboardText("unchanged");
    MessageQueue.choiceResult = c.choice;
    GameInput = Game_InputState();
    GameInput.mouseX = c.mouseX, GameInput.mouseY = c.mouseY;
    GameInput.functionPressed[kGameF2] = 1;
    HandleSystemKeys();
    EXPECT_EQ(ClipboardText(), c.copied) << c.choice << " " << c.mouseX;
  }
  PictureList.Clear(true);
}

// F12 with its setting: the pictures go and the title comes back with reason 1.
TEST(SystemKeys, F12ClearsThePicturesAndReturnsToTheTitle) {
  RunSettings = Game_RunSettings();
  RunSettings.F12_Reset = 1;
  BasicData.byteSettings[26] = 1;
  PictureList.Clear(true);
  PictureList.EnsureAt(0, 5).isHidden = false;
  // Starting from a scene other than 0 makes the 0 checked below the work of the key.
  SceneControl.sceneIndex = 1;
  GameInput = Game_InputState();
  GameInput.f12Pressed = 1;
  HandleSystemKeys();
  EXPECT_TRUE(PictureList.pictures.empty());
  EXPECT_EQ(SceneControl.sceneIndex, 0);
  EXPECT_EQ(SceneControl.titleReturnReason, 1);
  EXPECT_EQ(SceneControl.firstFrame, 1);
}

// F4 and F11 on a desktop that has no room for the window at twice its
// size: each maximises the frameless window over the whole work area, with
// the picture fitted and centred and black around it; pressed again, each
// gives back the scale-1 window with its caption.
TEST(SystemKeys, F4AndF11MaximiseOverTheWorkAreaAndBack) {
  const HWND window = Window_GetMainWindowHandle();
  ASSERT_EQ(ChangeWindowMode(1), 0);
  ASSERT_EQ(Window_SetResizable(1, 1), 0);
  RunSettings = Game_RunSettings();
  RunSettings.WindowModeFlag = 1;
  RunSettings.WindowWidth = kWidth;
  RunSettings.WindowHeight = kHeight;
  for (int i = 22; i <= 27; ++i) BasicData.byteSettings[i] = 1;
  RECT work{};
  ASSERT_TRUE(SystemParametersInfoW(SPI_GETWORKAREA, 0, &work, 0));
  // 640 * 2.01 is 1286.4, so a desktop 1287 or more pixels wide stops the test here.
  ASSERT_LT(GetSystemMetrics(SM_CXFULLSCREEN), kWidth * 2.01) << "the desktop has room for a window at scale 2";
  // GetClientRect always starts at 0, 0, so the rectangle is moved to screen coordinates before it
  // is compared with the work area.
  const auto clientOnScreen = [window] {
    RECT client{};
    GetClientRect(window, &client);
    POINT origin{0, 0};
    ClientToScreen(window, &origin);
    OffsetRect(&client, origin.x, origin.y);
    return client;
  };
  // A failed ASSERT in here leaves only the lambda; the calling loop goes on.
  const auto presentWhite = [] {
    ASSERT_EQ(SetActiveDrawScreen(-2), 0);
    DrawFilledRectangleShape(0, 0, kWidth, kHeight, 0xFFFFFF);
    ASSERT_EQ(FlipScreen(), 0);
    Library_PumpMessages();
  };
  const int areaWidth = work.right - work.left, areaHeight = work.bottom - work.top;
  // For a work area of 1280 x 1000 the scale is min(1279 / 640, 999 / 480) = 1.998, the picture
  // 959 rows high and top (1000 - 959) / 2 = 20.
  const double scale = std::min((areaWidth - 1.0) / kWidth, (areaHeight - 1.0) / kHeight);
  const int top = (areaHeight - static_cast<int>(kHeight * scale)) / 2;
  // The check above the picture reads row top - 1, so there must be a black border over it. A work
  // area whose height limits the scale leaves none and stops here.
  ASSERT_GT(top, 1);
  for (const bool f11 : {false, true}) {
    // Maximise comes first, then back, so F11 starts from the window that F4 restored.
    for (const bool maximise : {true, false}) {
      GameInput = Game_InputState();
      (f11 ? GameInput.f11Pressed : GameInput.functionPressed[kGameF4]) = 1;
      HandleSystemKeys();
      Library_PumpMessages();
      ASSERT_EQ(IsZoomed(window) != 0, maximise) << f11;
      const RECT client = clientOnScreen();
      if (!maximise) {
        EXPECT_EQ(client.right - client.left, kWidth) << f11;
        EXPECT_EQ(client.bottom - client.top, kHeight) << f11;
        EXPECT_NE(GetWindowLongW(window, GWL_STYLE) & WS_CAPTION, 0) << f11;
        continue;
      }
      EXPECT_TRUE(EqualRect(&client, &work)) << f11 << ": (" << client.left << ", " << client.top << ")-("
                                             << client.right << ", " << client.bottom << ")";
      // White from the first row of the picture down, black above it.
      uint32_t above = 0, first = 0;
      // The display may show a frame some time after the flip, so frames are presented again for
      // up to 600 rounds, at least 30 seconds. Both samples start at 0, which fails the condition
      // and guarantees a first round.
      for (int attempt = 0; attempt < 600 && !(above == 0 && first == 0xFFFFFF); ++attempt) {
        presentWhite();
        Sleep(50);
        above = test_support::CaptureDisplay(window, areaWidth / 2, top - 1, 1, 1)[0];
        first = test_support::CaptureDisplay(window, areaWidth / 2, top, 1, 1)[0];
      }
      EXPECT_EQ(above, 0u) << f11;
      EXPECT_EQ(first, 0xFFFFFFu) << f11;
    }
  }
  // The window is shared by the whole test program, so its mode is put back for the tests that
  // follow.
  Window_SetResizable(0, 1);
  ChangeWindowMode(0);
}

}  // namespace
