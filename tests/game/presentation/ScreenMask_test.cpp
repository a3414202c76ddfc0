// Screen masks drawn into the library's mask screen of a 640 x 480 software
// screen, probed by filling the screen through the mask: where the mask is
// closed the canvas keeps its black.
#include <gtest/gtest.h>

#include "PictureTestSupport.h"
#include "Support/FontTestSupport.h"
#include "Support/EventScript.h"
#include "Support/GameDataSupport.h"
#include "Graphics/GraphicsShape.h"
#include "Graphics/Mask.h"
#include "data/SaveFiles.h"
#include "data/VariableStore.h"
#include "events/CommandLayout.h"
#include "presentation/PictureRender.h"
#include "presentation/ScreenMask.h"
#include "Windows/LibraryWin.h"

// Found by argument lookup, so beside the record.
static bool operator==(const GraphicsRect& a, const GraphicsRect& b) {
  return a.left == b.left && a.top == b.top && a.right == b.right && a.bottom == b.bottom;
}
static std::ostream& operator<<(std::ostream& out, const GraphicsRect& r) {
  return out << "(" << r.left << ", " << r.top << ")-(" << r.right << ", " << r.bottom << ")";
}

namespace {

using namespace picture_test;

::testing::Environment* const g_library = ::testing::AddGlobalTestEnvironment(
    new font_test::LibraryEnvironment([] { return Library_Initialize(); }));

constexpr uint32_t kWhite = 0xFFFFFF;
using Entry = std::array<int32_t, 3>;
const Entry kClear{-9999, -1, 0};

const GraphicsRect kNothingClosed{640, 480, -1, -1};

class ScreenMaskTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ResetGame();
    std::filesystem::remove_all("Data");
    // Blue 255 closes, 0 opens; the other channels do not count.
    WriteSolid("Mask/block.png", 64, 32, 0x0000FF);
    WriteImage("Mask/left.png", 640, 480, [](int x, int) { return x < 32 ? 0xFF0000u : 0x0000FFu; });
    WriteSolid("pic.png", 32, 32, 0x30C060);
    ResetMasks();
  }
  void TearDown() override {
    PictureList.Clear(true);
    ResetMasks();
  }
  static void ResetMasks() {
    ReleaseMaskScreen();
    DeleteAllMaskHandles();
    ScreenMaskList = Game_ScreenMaskList();
    SetMaskScreenUse(0);
  }
  // The box of what the mask screen keeps closed.
  GraphicsRect Closed() {
    canvas.Clear(0);
    SetMaskScreenUse(1);
    DrawFilledRectangleShape(0, 0, 640, 480, kWhite);
    SetMaskScreenUse(0);
    return canvas.Ink(kWhite);
  }

  font_test::Canvas canvas{640, 480, 0};
};

TEST_F(ScreenMaskTest, DrawsZoomedCentredAndClampedAndRecordsTheDraw) {
  struct Case {
    int zoom, x, y, mode, centred;
    Entry recorded;  // none when the mode draws nothing
    GraphicsRect closed;
  } cases[] = {
      {1, 100, 50, 1, 0, {100, 50, 1}, {100, 50, 163, 81}},
      {2, 10, 20, 1, 1, {-12, 24, 1}, {0, 24, 51, 55}},
      {1, 600, 470, 1, 1, {568, 454, 1}, {568, 454, 631, 479}},
      {1, -20000, 5, 1, 0, {-9998, 5, 1}, kNothingClosed},
      {2, -10000, 5, 1, 1, {-9998, -6, 1}, kNothingClosed},
      // AND into an open screen closes nothing.
      {1, 0, 0, 0, 0, {0, 0, 0}, kNothingClosed},
      {1, 0, 0, 2, 0, {}, kNothingClosed},
      {1, 0, 0, -1, 0, {}, kNothingClosed},
  };
  for (const Case& c : cases) {
    ResetMasks();
    RunSettings.Zoom = c.zoom;
    LoadScreenMask(c.x, c.y, c.mode, c.centred, "Mask/block.png");
    EXPECT_EQ(ScreenMaskList.maskScreenCreated, 1);
    std::vector<Entry> expected{kClear};
    if (c.mode == 0 || c.mode == 1) expected.push_back(c.recorded);
    EXPECT_EQ(ScreenMaskList.entries, expected) << c.x << ", mode " << c.mode;
    EXPECT_EQ(ScreenMaskList.entryNames.back(), expected.size() > 1 ? "Mask/block.png" : "");
    EXPECT_EQ(Closed(), c.closed) << c.x << ", mode " << c.mode;
  }
  EXPECT_TRUE(DataErrorTexts.empty());
}

TEST_F(ScreenMaskTest, ReplaysTheRecordAfterADeviceReset) {
  LoadScreenMask(300, 300, 1, 0, "Mask/block.png");
  ClearScreenMasks();
  EXPECT_EQ(Closed(), kNothingClosed);
  EXPECT_TRUE(ScreenMaskList.maskByName.empty());
  // Close the block, then open the left 32 columns again: the order matters.
  LoadScreenMask(0, 0, 1, 0, "Mask/block.png");
  LoadScreenMask(0, 0, 0, 0, "Mask/left.png");
  const GraphicsRect shown = Closed();
  ASSERT_EQ(shown, (GraphicsRect{32, 0, 63, 31}));
  const std::vector<Entry> record{kClear, {0, 0, 1}, {0, 0, 0}};
  EXPECT_EQ(ScreenMaskList.entries, record);

  // The library's device re-creation leaves an open mask screen.
  Mask_FreeScreenBuffers();
  Mask_RecreateScreen();
  EXPECT_EQ(Closed(), kNothingClosed);
  ReloadScreenMasks();
  EXPECT_EQ(Closed(), shown);
  EXPECT_EQ(ScreenMaskList.entries, record);
  EXPECT_EQ(ScreenMaskList.entryNames, (std::vector<std::string>{"", "Mask/block.png", "Mask/left.png"}));
  EXPECT_EQ(ScreenMaskList.recording, 1);

  // A file gone by the next reset is only logged there: no window inside the restore.
  std::filesystem::remove("Data/Mask/left.png");
  ReloadScreenMasks();
  EXPECT_EQ(Closed(), (GraphicsRect{0, 0, 63, 31}));
  EXPECT_TRUE(DataErrorTexts.empty());
  EXPECT_EQ(ScreenMaskList.maskByName.at("Mask/left.png"), -1);
}

TEST_F(ScreenMaskTest, AResetWithoutMasksMakesNoMaskScreen) {
  ReloadScreenMasks();
  EXPECT_EQ(ScreenMaskList.maskScreenCreated, 0);
  EXPECT_EQ(SetMaskScreenUse(1), -1);
  ClearScreenMasks();
  EXPECT_TRUE(ScreenMaskList.entries.empty());
}

TEST_F(ScreenMaskTest, AMissingFileIsReportedOncePerNameUntilCleared) {
  LoadScreenMask(0, 0, 1, 0, "Mask/none.png");
  LoadScreenMask(5, 0, 1, 1, "Mask/none.png");
  ASSERT_EQ(DataErrorTexts.size(), 1u);
  EXPECT_EQ(DataErrorTexts[0],
            "■LoadGraphic error:以下のファイルが見つかりません\nMask/none.png\n"
            "ファイル読み込みエラー　※このままプレイを続行すると強制終了の恐れがあります");
  EXPECT_EQ(Closed(), kNothingClosed);
  // The failed draws are kept like any other.
  EXPECT_EQ(ScreenMaskList.entries, (std::vector<Entry>{kClear, {0, 0, 1}, {5, 0, 1}}));
  ClearScreenMasks();
  LoadScreenMask(0, 0, 1, 0, "Mask/none.png");
  EXPECT_EQ(DataErrorTexts.size(), 2u);

  // A save still cached goes to its file before the report.
  SaveManager = Game_SaveManager();
  const std::string save = SaveFileName(3);
  std::filesystem::remove(save);
  SaveManager.snapshots[save] = CaptureLiveGame();
  SaveManager.dirty[save] = true;
  LoadScreenMask(0, 0, 1, 0, "Mask/gone.png");
  EXPECT_EQ(DataErrorTexts.size(), 3u);
  EXPECT_TRUE(std::filesystem::exists(save));
  EXPECT_FALSE(SaveManager.dirty[save]);
  SaveManager = Game_SaveManager();
}

TEST_F(ScreenMaskTest, TheRecordStaysBounded) {
  // The same draw again changes nothing, so it is not kept again.
  for (int i = 0; i < 100; ++i) LoadScreenMask(10, 10, 1, 0, "Mask/block.png");
  EXPECT_EQ(ScreenMaskList.entries.size(), 2u);
  for (int i = 0; i < 10100; ++i) LoadScreenMask(i % 600, i / 600, 1, 0, "Mask/block.png");
  EXPECT_EQ(ScreenMaskList.entries.size(), Game_ScreenMaskList::kMaxEntries);
  // Past the cap the draws still reach the screen.
  LoadScreenMask(0, 440, 1, 0, "Mask/block.png");
  EXPECT_EQ(Closed().bottom, 471);
  ClearScreenMasks();
  EXPECT_EQ(ScreenMaskList.entries, std::vector<Entry>{kClear});
}

TEST_F(ScreenMaskTest, PicturesUseTheMaskByTheirFlag) {
  const auto show = [](int number, int x, int maskMode) {
    ShowPictureRange(number, number, "pic.png", At(x, 0), false);
    Picture(number).maskMode = maskMode;
    Picture(number).opacity.target = Picture(number).opacity.start = 255;
  };
  show(1, 0, 1);
  show(2, 100, 0);
  show(3, 200, 5);
  const auto drawn = [&](int x) { return canvas.At(x + 16, 16) == 0x30C060u; };
  const auto drawLayers = [&] {
    canvas.Clear(0);
    for (int layer = -2; layer <= 1; ++layer) DrawPictureLayer(layer);
  };
  // Without a mask screen every flag draws.
  drawLayers();
  EXPECT_TRUE(drawn(0) && drawn(100) && drawn(200));

  // Masks closing a band over all three pictures.
  LoadScreenMask(0, 0, 1, 0, "Mask/block.png");
  LoadScreenMask(64, 0, 1, 0, "Mask/block.png");
  LoadScreenMask(128, 0, 1, 0, "Mask/block.png");
  LoadScreenMask(192, 0, 1, 0, "Mask/block.png");
  ASSERT_EQ(Closed(), (GraphicsRect{0, 0, 255, 31}));
  drawLayers();
  EXPECT_FALSE(drawn(0));
  EXPECT_TRUE(drawn(100));
  // Flag 5 leaves the mask as the picture before it left it: off.
  EXPECT_TRUE(drawn(200));
  EXPECT_EQ(Mask_IsInEffect(), 0);
  // After 2 the flag-5 picture inherits the mask that picture 1 switched on.
  Picture(2).maskMode = 1;
  drawLayers();
  EXPECT_FALSE(drawn(100));
  EXPECT_FALSE(drawn(200));
  EXPECT_EQ(Mask_IsInEffect(), 0);
}

TEST_F(ScreenMaskTest, TheScreenEffectCommandDrawsAndClearsMasks) {
  test_support::InstallSampleDatabases();
  VariableStore = Game_VariableStore(SystemDatabase);
  VariableStore.normalSets[0][1] = 20;
  std::filesystem::copy_file("Data/Mask/block.png", "Data/Mask/20_block.png");
  const auto run = [](const test_support::EventScript& script) {
    // The interpreter runs the commands in place.
    const std::vector<Game_EventCommand> commands = script.Build();
    Game_Interpreter interpreter;
    StartInterpreter(interpreter, commands, 3, -1);
    RunInterpreter(interpreter);
  };
  // Centred at (V1, 16) by OR, the name through the text codes.
  run(test_support::EventScript().Add({290, Game_ScreenEffectDrawMask, 0, 0, 2000001, 16, 1, 1},
                                      {"Mask/\\v[1]_block.png"}));
  EXPECT_EQ(ScreenMaskList.entries, (std::vector<Entry>{kClear, {-12, 0, 1}}));
  EXPECT_EQ(Closed(), (GraphicsRect{0, 0, 51, 31}));
  run(test_support::EventScript().Add({290, Game_ScreenEffectClearMasks, 0, 0, 0, 0, 0, 0}));
  EXPECT_EQ(Closed(), kNothingClosed);
  EXPECT_TRUE(ScreenMaskList.maskByName.empty());
  EXPECT_TRUE(DataErrorTexts.empty());
}

}  // namespace
