// The caption of every drawn frame: its texts as tables (the frame-rate line
// with its update-time bar, the compact line, the game's caption), and the
// caption modes, the five-draw rhythm, the scale notice and the draw rate on
// a real library window.
#include <gtest/gtest.h>

#include <windows.h>

#include <string>

#include "Support/FontTestSupport.h"
#include "Windows/Window.h"
#include "base/GameSettings.h"
#include "data/BasicData.h"
#include "data/MapState.h"
#include "messages/MessageTable.h"
#include "startup/DebugCaption.h"
#include "startup/SceneLoop.h"
#include "startup/SystemKeys.h"

namespace {

::testing::Environment* const g_library = ::testing::AddGlobalTestEnvironment(
    new font_test::LibraryEnvironment([] { return Library_Initialize(); }));

class DebugCaption : public ::testing::Test {
 protected:
  void SetUp() override {
    RunSettings = Game_RunSettings();
    ResetFrameState();
    BasicData.strings[0] = "Demo";
    BasicData.strings[8] = "+";
    UiLanguage = 0;
    ResetDebugCaption();
  }
  void TearDown() override { UiLanguage = 0; }
  static std::string Title() {
    wchar_t text[1024] = {};
    GetWindowTextW(Window_GetMainWindowHandle(), text, 1024);
    char utf8[4096] = {};
    WideCharToMultiByte(CP_UTF8, 0, text, -1, utf8, sizeof utf8, nullptr, nullptr);
    return utf8;
  }
};

TEST_F(DebugCaption, UpdateTimeBarAsATable) {
  static const struct {
    int64_t micro;
    const char* japanese;
    const char* english;
  } kCases[] = {
      {0, "0.0ms", "0.0ms"},
      {-5, "0.0ms", "0.0ms"},
      {1999, "1.9ms|", "1.9ms|"},
      {9050, "9.0ms|||||||||", "9.0ms|||||||||"},
      {40000, "40.0ms||||||||||■■■■■★★", "40.0ms||||||||||@@@@@**"},
      // At most 21 symbols.
      {100000, "100.0ms||||||||||■■■■■★★★★★★", "100.0ms||||||||||@@@@@******"},
  };
  for (const auto& c : kCases) {
    UiLanguage = 0;
    EXPECT_EQ(UpdateTimeText(c.micro < 0 ? 0 : c.micro), c.japanese) << c.micro;
    UiLanguage = 1;
    EXPECT_EQ(UpdateTimeText(c.micro < 0 ? 0 : c.micro), c.english) << c.micro;
  }
}

TEST_F(DebugCaption, LinesAsATable) {
  Game_FrameRateCaption v;
  v.drawRate = 60, v.drawMicroSeconds = 1234, v.updateRate = 59, v.mouseX = 10, v.mouseY = 20;
  v.graphCount = 27, v.eventSteps = 1560, v.updateMicroSeconds = 2100;
  static const struct {
    int language, skip, lockSwitch, lockState;
    const char* detailed;
    const char* compact;
  } kCases[] = {
      {0, 0, 0, 0, "FPS[描画60=1.2ms<NoSkip>/内部59]ﾏｳｽX10 Y20/ｽﾌﾟﾗｲﾄ27枚 [(1.5k)Ev処理]=2.1ms||",
       "[描画FPS60/内部FPS59] [高スペック用/なめらか(F5で変更)]　 F8:情報変更"},
      {0, 1, 1, 1, "FPS[描画60=1.2ms<Skipx2>/内部59]ﾏｳｽX10 Y20/ｽﾌﾟﾗｲﾄ27枚 [(1.5k)Ev処理]=2.1ms||",
       "[描画FPS60/内部FPS59] [中スペック用/ノーマル(F5で変更)]　 F8:情報変更 / F9:カーソルロック[ON]"},
      {1, 2, 1, 0, "FPS[Screen60=1.2ms<Skipx3>/Inner59]MouseX10 Y20/Sprite27 [(1.5k)Ev time]=2.1ms||",
       "[ScreenFPS60/InnerFPS59] [Low Spec / Rough(Change w/ F5)]   F8:Change Info / F9:Mouse Lock[OFF]"},
      {1, 0, 0, 1, "FPS[Screen60=1.2ms<NoSkip>/Inner59]MouseX10 Y20/Sprite27 [(1.5k)Ev time]=2.1ms||",
       "[ScreenFPS60/InnerFPS59] [High Spec/Smooth(Change w/ F5)]   F8:Change Info"},
  };
  for (const auto& c : kCases) {
    UiLanguage = c.language;
    v.frameSkipMode = c.skip;
    CursorLock.lockSwitch = c.lockSwitch;
    CursorLock.state = c.lockState;
    EXPECT_EQ(DetailedCaptionText(v), c.detailed);
    EXPECT_EQ(CompactCaptionText(v), c.compact);
  }

  static const struct {
    int language, soft, lockSwitch, lockState;
    const char* text;
  } kNormal[] = {
      {0, 0, 0, 0, "Demo+ 　　 F4:画面変更 / F8:情報変更"},
      {0, 1, 1, 1, "Demo+ 　【ソフトウェアモード】　 F4:画面変更 / F8:情報変更 / F9:カーソルロック[ON]"},
      {1, 1, 0, 1, "Demo+   [Software Mode]   F4:Change Display / F8:Change Info"},
      {1, 0, 1, 0, "Demo+      F4:Change Display / F8:Change Info / F9:Mouse Lock[OFF]"},
  };
  for (const auto& c : kNormal) {
    UiLanguage = c.language;
    RunSettings.SoftModeFlag = c.soft;
    CursorLock.lockSwitch = c.lockSwitch;
    CursorLock.state = c.lockState;
    EXPECT_EQ(NormalCaptionText(), c.text);
  }
}

TEST_F(DebugCaption, ModesSetTheTitle) {
  CaptionMode = -10;
  BuildDebugCaption();
  EXPECT_EQ(Title(), NormalCaptionText());
  EXPECT_EQ(CaptionMode, 0);
  // Mode 0 after mode 0 leaves the title alone; so does -1.
  Window_SetTitle("kept");
  BuildDebugCaption();
  CaptionMode = -1;
  BuildDebugCaption();
  EXPECT_EQ(Title(), "kept");
  EXPECT_EQ(CaptionMode, -1);
  // Mode 0 after another mode builds the game's caption again.
  CaptionMode = 0;
  BuildDebugCaption();
  EXPECT_EQ(Title(), NormalCaptionText());

  // Outside test play the compact line, rebuilt when the mode changes.
  Window_SetTitle("kept");
  CaptionMode = -11;
  BuildDebugCaption();
  EXPECT_EQ(CaptionMode, 1);
  EXPECT_EQ(Title().rfind("[描画FPS0/内部FPS", 0), 0u) << Title();
  Window_SetTitle("kept");
  BuildDebugCaption();
  EXPECT_EQ(Title(), "kept");

  // In test play the frame-rate line, changed only on every fifth draw.
  RunSettings.TestPlayFlag = 1;
  ResetDebugCaption();
  int changes = 0;
  for (int draw = 1; draw <= 10; ++draw) {
    Window_SetTitle("kept");
    BuildDebugCaption();
    if (Title() != "kept") {
      ++changes;
      EXPECT_EQ(draw % 5, 0) << draw;
      EXPECT_EQ(Title().rfind("FPS[描画0=", 0), 0u) << Title();
    }
  }
  EXPECT_EQ(changes, 2);
}

TEST_F(DebugCaption, ScaleNoticeAndDrawRate) {
  CaptionMode = -10;
  BuildDebugCaption();
  Window_SetDisplayScale(2.0, -1.0);
  BuildDebugCaption();
  EXPECT_EQ(Title(), "画面が停止した場合は「F4:元サイズ」か「F11：全画面化」を押してプレイを続けてください。[消去まで 3 秒]");
  // F8 during the notice ends it; the next draw shows the information line.
  RunSettings.TestPlayFlag = 1;
  CaptionMode = 1;
  BuildDebugCaption();
  for (int i = 0; i < 5 && Title().rfind("FPS[", 0) != 0; ++i) BuildDebugCaption();
  EXPECT_EQ(Title().rfind("FPS[", 0), 0u) << Title();

  // Back at scale 1 the notice is over at once.
  Window_SetDisplayScale(1.0, -1.0);
  CaptionMode = -10;
  BuildDebugCaption();
  EXPECT_EQ(Title(), NormalCaptionText());

  // Draws of a full second make the draw rate, which events read.
  ResetDebugCaption();
  BuildDebugCaption();
  BuildDebugCaption();
  Sleep(1020);
  BuildDebugCaption();
  EXPECT_EQ(DebugCaptionDrawRate(), 3);
  EXPECT_EQ(MapState.drawRate, 3);
}

}  // namespace
