/*
 * Checks the per-frame screen effects by drawing flat colours or column ramps on a software screen
 * and reading single pixels back. The fixture brings up that screen, sets the window size and
 * resets the global map state before each drawing test, so a tone, filter or capture set in one
 * does not leak into the next. The tone fade and cursor lock tests need no screen and step their
 * own local objects. Several effects depend on call order: a filter has to redirect drawing before
 * the frame is drawn, and a transition has to keep the old picture before the new one is painted.
 */
#include <gtest/gtest.h>

#include <filesystem>

#include "Graphics/GraphicsDraw.h"
#include "Graphics/GraphicsShape.h"
#include "Graphics/SoftImage.h"
#include "Image/BaseImage.h"
#include "Support/GameDataSupport.h"
#include "Support/PngSupport.h"
#include "Support/SoftwareScreen.h"
#include "base/GameSettings.h"
#include "data/Database.h"
#include "data/MapState.h"
#include "presentation/ScreenTransition.h"
#include "startup/SceneLoop.h"
#include "startup/SystemKeys.h"

namespace {

// Packs 0xRRGGBB, the form Pixel() is compared in: (140, 100, 200) gives 0x8C64C8. Nothing is
// masked, so each channel must stay within 0 to 255 or it spills into its neighbour.
uint32_t Rgb(int r, int g, int b) { return static_cast<uint32_t>(r) << 16 | static_cast<uint32_t>(g) << 8 | b; }

class ScreenEffectsTest : public SoftwareScreen {
 protected:
  void SetUp() override {
    SoftwareScreen::SetUp();
    // A failure here is fatal, so the test body is skipped, though TearDown still runs.
    ASSERT_EQ(SoftImage_InitializeHandleKind(), 0);
    RunSettings.WindowWidth = kWidth;
    RunSettings.WindowHeight = kHeight;
    RunSettings.Zoom = 1;
    MapState = Game_MapState();
    ResetFrameState();
  }
  void TearDown() override {
    // Undone in reverse order of SetUp: the handle kind goes before the screen beneath it.
    SoftImage_TerminateHandleKind();
    SoftwareScreen::TearDown();
  }
  void Fill(int r, int g, int b) { DrawFilledRectangleShape(0, 0, kWidth, kHeight, GetScreenColorCode(r, g, b)); }
};

TEST(ToneFade, StepsStraightToItsTarget) {
  Game_MapState state;
  state.StartToneFade(-100, 50, 0, 4);
  // The green values fit a step of the remaining distance over the remaining frames, rounded up:
  // 50/4 gives 13, 37/3 gives 13, 24/2 gives 12, then the last 12. The fifth row is an update
  // after the fade has ended, which must leave the target alone.
  const int16_t expected[][2] = {{-25, 13}, {-50, 26}, {-75, 38}, {-100, 50}, {-100, 50}};
  for (const auto& e : expected) {
    state.UpdateToneFade();
    EXPECT_EQ(state.toneRed, e[0]);
    EXPECT_EQ(state.toneGreen, e[1]);
    EXPECT_EQ(state.toneBlue, 0);
  }
  // With zero frames the target is in place without any update call.
  state.StartToneFade(7, 8, 9, 0);  // at once
  EXPECT_EQ(state.toneRed, 7);
  EXPECT_EQ(state.toneBlue, 9);
  EXPECT_EQ(state.toneFadeFramesLeft, 0);
}

TEST_F(ScreenEffectsTest, TheToneBrightensByItsPositiveChannels) {
  Fill(100, 100, 100);
  MapState.toneRed = 40;
  MapState.toneGreen = -60;  // the draw brightness darkens, not this
  MapState.toneBlue = 100;
  // With 0 as the first argument nothing is drawn, although the tone is already set; the call with
  // 1 adds it.
  MapState.ApplyColorTone(0, 0, 0);
  EXPECT_EQ(Pixel(5, 5), Rgb(100, 100, 100));
  MapState.ApplyColorTone(1, 0, 0);
  EXPECT_EQ(Pixel(5, 5), Rgb(140, 100, 200));
  EXPECT_EQ(Pixel(kWidth - 1, kHeight - 1), Rgb(140, 100, 200));
}

TEST_F(ScreenEffectsTest, TheMosaicFilterDrawsTheFrameInBlocks) {
  // No filter: the frame is drawn where it always is.
  MapState.ApplyScreenFilter(0);
  EXPECT_EQ(GetActiveDrawScreen(), screen);

  MapState.screenFilterKind = 1;
  MapState.screenFilterSize = 8;
  MapState.ApplyScreenFilter(0);
  EXPECT_NE(GetActiveDrawScreen(), screen);
  // Column x gets red 4 * x, so a pixel's red tells which column it was taken from.
  for (int x = 0; x < kWidth; ++x) DrawFilledRectangleShape(x, 0, x + 1, kHeight, GetScreenColorCode(4 * x, 0, 0));
  EXPECT_EQ(Pixel(3, 3), 0u);  // not on the screen yet
  MapState.ApplyScreenFilter(1);
  EXPECT_EQ(GetActiveDrawScreen(), screen);
  // Each block of 8 shows the colour of its leftmost column: x = 15 falls in the block starting at
  // 8 and reads 4 * 8 = 32.
  for (int x : {0, 7, 8, 15, 63}) EXPECT_EQ(Pixel(x, 20), Rgb(4 * (x / 8 * 8), 0, 0)) << x;
  MapState.ApplyScreenFilter(2);
  EXPECT_EQ(GetActiveDrawScreen(), screen);

  // A frame that ended before the filter was applied still leaves the work screen.
  MapState.ApplyScreenFilter(0);
  MapState.ApplyScreenFilter(2);
  EXPECT_EQ(GetActiveDrawScreen(), screen);
}

TEST_F(ScreenEffectsTest, CapturesAreTakenOnceUntilARefreshIsAsked) {
  Fill(10, 20, 30);
  EXPECT_FALSE(MapState.CaptureScreen(3));
  ASSERT_TRUE(MapState.CaptureScreen(1));
  EXPECT_GE(MapState.mapCaptureImage, 0);
  EXPECT_FALSE(MapState.CaptureScreen(1));
  // Kind 1 fills only the map capture and leaves the other one unset.
  EXPECT_EQ(MapState.screenCaptureGraph, -1);
  Fill(50, 60, 70);
  // Without this request the capture would be refused again and the old (10, 20, 30) picture kept.
  MapState.mapCaptureRefresh = 1;
  ASSERT_TRUE(MapState.CaptureScreen(1));
  ASSERT_TRUE(MapState.CaptureScreen(2));
  // Blacking out the screen first proves that the colour read below comes from the capture.
  Fill(0, 0, 0);
  DrawGraphAt(0, 0, MapState.mapCaptureGraph, 0);
  EXPECT_EQ(Pixel(kWidth - 1, kHeight - 1), Rgb(50, 60, 70));
}

TEST_F(ScreenEffectsTest, ATransitionFadesFromThePictureItKept) {
  Fill(200, 0, 0);
  ScreenTransition.Start(4);
  ASSERT_EQ(ScreenTransition.framesLeft, 4);
  // Each frame draws the new picture, then the transition over it.
  const int expectedRed[] = {200, 150, 100, 50, 0};
  // The kept red picture weighs framesLeft / 4: 200, then 200 * 3/4 = 150, down to 0 on the fifth
  // draw, when no frames are left. Blue from the new picture fills the rest, so the two add up to
  // 200, give or take blending's rounding.
  for (int red : expectedRed) {
    Fill(0, 0, 200);
    ScreenTransition.Draw();
    const uint32_t p = Pixel(30, 30);
    EXPECT_NEAR(static_cast<int>(p >> 16), red, 2);
    EXPECT_NEAR(static_cast<int>(p & 0xFF), 200 - red, 2);
  }
  EXPECT_EQ(ScreenTransition.framesLeft, 0);
  int mode, parameter;
  GetDrawBlendModeAndParam(&mode, &parameter);
  // Draw must put the blend mode back, or whatever is drawn next would be blended too.
  EXPECT_EQ(mode, 0);
}

TEST_F(ScreenEffectsTest, TheRuleImageComesFromItsSystemDatabaseEntry) {
  std::filesystem::remove_all("Data");
  std::filesystem::create_directories("Data/Picture");
  std::vector<uint8_t> rule;
  for (int i = 0; i < kWidth * kHeight; ++i) rule.insert(rule.end(), {128, 128, 128});
  ASSERT_TRUE(test_support::WritePng("Data/Picture/rule.png", kWidth, kHeight, rule));
  RunSettings.DataFolder = "Data/";
  // Entry 13 is the one read, so the list needs at least 14 types.
  SystemDatabase.types.resize(14);
  SystemDatabase.types[13] = test_support::MakeType("Transitions", {{"file", 1}}, 2);
  SystemDatabase.types[13].data[0].texts[0] = "Picture/rule.png";
  ScreenTransition.LoadRuleImage(0);
  EXPECT_GE(ScreenTransition.imageGraph, 0);
  // -2 loads the current number again and keeps it at 0, whereas -1 below drops the number itself.
  ScreenTransition.LoadRuleImage(-2);  // again, as after a device reset
  EXPECT_GE(ScreenTransition.imageGraph, 0);
  EXPECT_EQ(ScreenTransition.imageNumber, 0);
  ScreenTransition.LoadRuleImage(1);  // an entry without a file: a plain fade
  EXPECT_EQ(ScreenTransition.imageGraph, -1);
  ScreenTransition.LoadRuleImage(-1);
  EXPECT_EQ(ScreenTransition.imageNumber, -1);
}

TEST(CursorLock, TheStateIsClampedAndKept) {
  const struct {
    // One lock takes these in order, so each row depends on the one before. -1 keeps the state,
    // here 1 both times; other values are clamped to 0 or 1, which is why -7 ends at 0.
    int32_t given, state;
  } cases[] = {{1, 1}, {-1, 1}, {0, 0}, {5, 1}, {-1, 1}, {-7, 0}};
  Game_CursorLock lock;
  for (const auto& c : cases) {
    lock.Apply(c.given);
    EXPECT_EQ(lock.state, c.state) << c.given;
  }
}

}  // namespace
