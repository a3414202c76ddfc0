// The message window on a 640 x 480 software screen: text typed out frame by
// frame, the wait cursor, colours from the database and the confirm key.
#include <gtest/gtest.h>

#include <filesystem>
#include <map>

#include "Support/FontTestSupport.h"
#include "Support/PngSupport.h"
#include "Windows/LibraryWin.h"
#include "base/GameInput.h"
#include "base/GameSettings.h"
#include "data/BasicData.h"
#include "data/DataErrors.h"
#include "data/Database.h"
#include "data/MapState.h"
#include "events/Interpreter.h"
#include "messages/MessageTable.h"
#include "presentation/GameFonts.h"
#include "presentation/GraphicCache.h"
#include "presentation/MessageQueue.h"
#include "presentation/MessageWindow.h"
#include "presentation/TextCodes.h"
#include "presentation/TextRenderer.h"
#include "startup/SceneLoop.h"

namespace {

::testing::Environment* const g_library = ::testing::AddGlobalTestEnvironment(
    new font_test::LibraryEnvironment([] { return Library_Initialize(); }));

constexpr int kWidth = 640, kHeight = 480;
constexpr uint32_t kRed = 0xFF2020, kGreen = 0x20FF20, kWhite = 0xFFFFFF;

// System database type `type` with `items` number or text items and its records.
Game_DatabaseType& SystemType(int type, const std::vector<uint8_t>& itemKinds) {
  if (SystemDatabase.types.size() <= static_cast<size_t>(type)) SystemDatabase.types.resize(type + 1);
  Game_DatabaseType& t = SystemDatabase.types[type];
  t.items.assign(itemKinds.size(), Game_DatabaseItem());
  for (size_t i = 0; i < itemKinds.size(); ++i) t.items[i].valueKind = itemKinds[i];
  t.data.clear();
  return t;
}

void AddColour(uint32_t rgb) {
  Game_DatabaseType& t = SystemDatabase.types[12];
  Game_DatabaseData record = t.NewData();
  record.values = {static_cast<int32_t>(rgb >> 16), static_cast<int32_t>(rgb >> 8 & 0xFF), static_cast<int32_t>(rgb & 0xFF)};
  t.data.push_back(record);
}

// Pixels of each exact colour.
std::map<uint32_t, int> Colours(const font_test::Canvas& canvas) {
  std::map<uint32_t, int> counts;
  for (int y = 0; y < canvas.height; ++y)
    for (int x = 0; x < canvas.width; ++x) ++counts[canvas.At(x, y)];
  return counts;
}

class MessageWindowTest : public ::testing::Test {
 protected:
  void SetUp() override {
    UiLanguage = 0;
    RunSettings = Game_RunSettings();
    MapState = Game_MapState();
    MapState.messageSpeed = 60;  // two half-width units a frame
    MapState.waitCursorCentreX = 320;
    MapState.defaultFontSize = 24;
    BasicData = Game_BasicData();
    BasicData.byteSettings[14] = 1;  // plain fonts: exact colours
    Game_DataVersion = 230;
    ResetFrameState();
    GameInput = Game_InputState();
    DataErrorTexts.clear();
    std::filesystem::remove_all("Data");
    std::filesystem::create_directories("Data/SystemFile");
    // A 16 x 32 wait cursor of two 16 x 16 frames: green, then red.
    std::vector<uint8_t> cursor;
    for (int y = 0; y < 32; ++y)
      for (int x = 0; x < 16; ++x) cursor.insert(cursor.end(), {0, 0, 0});
    for (size_t i = 0; i < cursor.size(); i += 3) (i < cursor.size() / 2 ? cursor[i + 1] : cursor[i]) = 200;
    ASSERT_TRUE(test_support::WritePng("Data/SystemFile/cursor.png", 16, 32, cursor));
    SystemDatabase = Game_Database(Game_SystemDatabase);
    Game_DatabaseType& images = SystemType(10, {1, 0});
    Game_DatabaseData record = images.NewData();
    record.texts[0] = "SystemFile/cursor.png";
    record.values[1] = 2;
    images.data.push_back(record);
    SystemType(12, {0, 0, 0});
    for (uint32_t colour : {kWhite, kRed, kGreen}) AddColour(colour);
    SelectFontFaces();
    window.Reset();
    ASSERT_TRUE(window.cursorLoaded);
  }
  void TearDown() override { ClearGraphicCache(); }

  // Starts a message as the message command does.
  void Say(const std::string& text) {
    MessageQueue.pendingMessage = text;
    MessageQueue.messageWaiterKind = 1;
    MessageQueue.messageInterpreter = &waiter;
    waiter.waitFlag = 1;
  }
  // One frame: update, then draw onto a cleared canvas.
  void Frame() {
    window.Update();
    canvas.Clear(0);
    window.Draw();
  }

  font_test::Canvas canvas{kWidth, kHeight};
  Game_MessageWindow window;
  Game_Interpreter waiter;
};

TEST_F(MessageWindowTest, TypesOutWaitsAndClosesOnConfirm) {
  Say(u8"こんにちは\nabc");
  Frame();
  EXPECT_TRUE(window.active);
  EXPECT_EQ(window.context.originX, 16.0f);
  EXPECT_EQ(window.context.originY, 304.0f);
  // The message starts from nothing shown; typing begins with the next update.
  EXPECT_EQ(canvas.CountInk(), 0);
  Frame();
  const int first = canvas.CountInk();
  EXPECT_GT(first, 0);
  for (int i = 0; i < 4; ++i) Frame();
  const int fifth = canvas.CountInk();
  EXPECT_GT(fifth, first);
  EXPECT_FALSE(window.waitingForKey);
  // Typing is not hurried by the confirm key.
  GameInput.keyPressed[kGameConfirm] = 1;
  Frame();
  GameInput.keyPressed[kGameConfirm] = 0;
  EXPECT_TRUE(window.active);
  for (int i = 0; i < 10 && !window.waitingForKey; ++i) Frame();
  ASSERT_TRUE(window.waitingForKey);
  EXPECT_TRUE(MessageQueue.messageFullyShown);
  const int full = canvas.CountInk() - 16 * 16;
  EXPECT_GT(full, fifth);
  // The text stays above the cursor's row; the cursor frame sits at (312, 454).
  const GraphicsRect box = canvas.Ink();
  EXPECT_GE(box.left, 16);
  EXPECT_LE(box.left, 20);
  EXPECT_GE(box.top, 304);
  EXPECT_EQ(box.bottom, 454 + 15);
  const uint32_t frame = canvas.At(312, 454);
  EXPECT_TRUE(frame == 0x00C800 || frame == 0xC80000) << std::hex << frame;
  EXPECT_EQ(canvas.At(311, 454), 0u);
  EXPECT_EQ(canvas.At(327, 469), frame);
  test_support::ExpectCommittedPicture("text", "message_full.png", kWidth, kHeight, canvas.Rgb());
  EXPECT_EQ(waiter.waitFlag, 1);
  GameInput.keyPressed[kGameConfirm] = 1;
  Frame();
  EXPECT_FALSE(window.active);
  EXPECT_EQ(waiter.waitFlag, 0);
  EXPECT_TRUE(MessageQueue.pendingMessage.empty());
  EXPECT_EQ(MessageQueue.messageWaiterKind, -1);
  EXPECT_EQ(MessageQueue.messageInterpreter, nullptr);
  EXPECT_EQ(canvas.CountInk(), 0);
}

TEST_F(MessageWindowTest, CursorFramesChangeEveryFiveUpdates) {
  Say("a");
  int shown = 0, changes = 0;
  uint32_t last = 0;
  for (int i = 0; i < 40; ++i) {
    Frame();
    if (!window.waitingForKey) continue;
    const uint32_t colour = canvas.At(312, 454);
    EXPECT_EQ(colour, window.cursorFrame / 5 == 0 ? 0x00C800u : 0xC80000u) << i;
    changes += shown++ > 0 && colour != last;
    last = colour;
  }
  EXPECT_GE(shown, 30);
  EXPECT_NEAR(changes, shown / 5, 1);
}

TEST_F(MessageWindowTest, ColourCodesPickDatabaseColours) {
  // Colour 7 is past the table and takes its last colour; the cut sequence
  // at the end is never read past.
  Say(ParseTextCodes("xy\\c[1]ab\\c[2]cd\\c[7]e", 0, 0, 0) + "\x01\x06\x02\x0E");
  for (int i = 0; i < 20 && !window.waitingForKey; ++i) Frame();
  ASSERT_TRUE(window.waitingForKey);
  const std::map<uint32_t, int> colours = Colours(canvas);
  EXPECT_GT(colours.count(kWhite) ? colours.at(kWhite) : 0, 0);
  EXPECT_GT(colours.count(kRed) ? colours.at(kRed) : 0, 0);
  EXPECT_GT(colours.count(kGreen) ? colours.at(kGreen) : 0, 0);
  // Only the text colours, the cursor frame and the background.
  EXPECT_LE(colours.size(), 5u);
}

TEST_F(MessageWindowTest, StartDelayAndCloseRequest) {
  MapState.messageStartDelay = 3;
  Say("abc");
  window.Update();
  for (int i = 0; i < 3; ++i) {
    canvas.Clear(0);
    window.Draw();
    EXPECT_EQ(canvas.CountInk(), 0) << i;
    window.Update();
  }
  window.Update();
  canvas.Clear(0);
  window.Draw();
  EXPECT_GT(canvas.CountInk(), 0);
  MessageQueue.messageCloseRequest = 1;
  window.Update();
  EXPECT_FALSE(window.active);
  EXPECT_EQ(waiter.waitFlag, 0);
  window.Update();
  EXPECT_EQ(MessageQueue.windowActive, 0);
}

}  // namespace
