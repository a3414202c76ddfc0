// The choice window on a 640 x 480 software screen: keys, the mouse, the
// result in the waiting interpreter's slot, the frame's fade and the cursor.
#include <gtest/gtest.h>

#include <filesystem>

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
#include "presentation/ChoiceWindow.h"
#include "presentation/GameFonts.h"
#include "presentation/GraphicCache.h"
#include "presentation/MessageQueue.h"
#include "presentation/MessageWindow.h"
#include "presentation/TextCodes.h"
#include "startup/SceneLoop.h"

namespace {

::testing::Environment* const g_library = ::testing::AddGlobalTestEnvironment(
    new font_test::LibraryEnvironment([] { return Library_Initialize(); }));

constexpr int kWidth = 640, kHeight = 480;
// The cursor image is all this colour; the window image all kFrame.
constexpr uint32_t kCursor = 0x3060C0, kFrame = 0x204020;

// Gives three bytes per pixel in the order red, green, blue, so a 12 x 12 image takes 432 bytes.
std::vector<uint8_t> Filled(int w, int h, uint32_t rgb) {
  std::vector<uint8_t> pixels;
  for (int i = 0; i < w * h; ++i)
    pixels.insert(pixels.end(), {static_cast<uint8_t>(rgb >> 16), static_cast<uint8_t>(rgb >> 8), static_cast<uint8_t>(rgb)});
  return pixels;
}

// The window takes its settings, images, choices and input from globals, so each test starts with
// these assigned afresh and with PNG files written anew. A test calls Offer, lets the start delay
// pass with Open, sets GameInput before a Frame and then reads the answer from slot 3 of the
// waiting interpreter.
class ChoiceWindowTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The cursor frame test searches the error texts for a Japanese field name, so the messages
    // must come in language 0.
    UiLanguage = 0;
    RunSettings = Game_RunSettings();
    RunSettings.SoftModeFlag = 1;
    MapState = Game_MapState();
    MapState.defaultFontSize = 20;
    MapState.choiceMarginX = 8;
    MapState.choiceMarginY = 8;
    BasicData = Game_BasicData();
    BasicData.byteSettings[14] = 1;
    Game_DataVersion = 230;
    ResetFrameState();
    GameInput = Game_InputState();
    DataErrorTexts.clear();
    std::filesystem::remove_all("Data");
    std::filesystem::create_directories("Data/SystemFile");
    ASSERT_TRUE(test_support::WritePng("Data/SystemFile/window.png", 24, 24, Filled(24, 24, kFrame)));
    ASSERT_TRUE(test_support::WritePng("Data/SystemFile/cursor.png", 12, 12, Filled(12, 12, kCursor)));
    SystemDatabase = Game_Database(Game_SystemDatabase);
    SystemDatabase.types.resize(13);
    Game_DatabaseType& images = SystemDatabase.types[10];
    // The items are set up before NewData is called, because texts[0] and values[1] of the new
    // record are written by index straight after.
    images.items.assign(2, Game_DatabaseItem());
    images.items[0].valueKind = 1;
    // The order fixes the record numbers: 0 has no image, 1 is the window and 2 the cursor. The
    // cursor frame test changes record 2 by its index.
    for (const char* name : {"", "SystemFile/window.png", "SystemFile/cursor.png"}) {
      Game_DatabaseData record = images.NewData();
      record.texts[0] = name;
      record.values[1] = 1;
      images.data.push_back(record);
    }
    Game_DatabaseType& colours = SystemDatabase.types[12];
    colours.items.assign(3, Game_DatabaseItem());
    Game_DatabaseData white = colours.NewData();
    white.values = {255, 255, 255};
    colours.data.push_back(white);
    SelectFontFaces();
    // Loading comes after the files and records it reads. The two asserts stop a test whose images
    // are missing, since its pixel counts would mean nothing.
    window.LoadImages();
    ASSERT_TRUE(window.windowLoaded);
    ASSERT_TRUE(window.cursorLoaded);
  }
  // The cache outlives the fixture, and the next SetUp deletes and rewrites the image files behind
  // it.
  void TearDown() override { ClearGraphicCache(); }

  // Opens choices as the choice command does.
  void Offer(std::vector<std::string> choices, int cancelIndex = -1, int flags = 0) {
    for (std::string& choice : choices) choice = ParseTextCodes(choice, 0, 0, 0);
    MessageQueue.pendingChoices = choices;
    MessageQueue.choiceCount = static_cast<int>(choices.size());
    MessageQueue.choiceCancelIndex = cancelIndex;
    MessageQueue.choiceFlags = flags;
    MessageQueue.choiceInterpreter = &waiter;
    MessageQueue.choiceResultSlot = 3;
    // A stored answer is the index plus two, so even the cancel index -1 gives 1. A slot still at
    // 0 therefore means that nothing was answered.
    waiter.slots[3] = 0;
    waiter.waitFlag = 1;
  }
  // One frame: update, then draw onto a cleared canvas.
  void Frame() {
    window.Update();
    canvas.Clear(0);
    window.Draw();
    // Input lasts for one frame. A test that needs a key or the mouse position again must set it
    // again before the next call.
    GameInput = Game_InputState();
  }
  // Past the start delay, ready for input.
  void Open() {
    // The first frame leaves startDelay at 4 and four more use it up, so the sixth is the first
    // one past the delay.
    for (int i = 0; i < 6; ++i) Frame();
    ASSERT_TRUE(window.active);
  }
  // Pixels of the cursor (blue) or the frame (green), blended or not.
  static bool Like(uint32_t pixel, uint32_t colour) {
    // The limits are loose so that blended pixels count too: the frame colour at half strength
    // over black is (16, 32, 16) and still passes. White text has equal channels and matches
    // neither colour, and no pixel can match both, as one needs more blue than green and the other
    // the reverse.
    const int r = pixel >> 16 & 255, g = pixel >> 8 & 255, b = pixel & 255;
    return colour == kCursor ? b > 60 && b > r + 20 && b > g : g > 16 && g > r + 8 && g > b + 8;
  }
  int Count(uint32_t colour) const {
    int n = 0;
    for (int y = 0; y < kHeight; ++y)
      for (int x = 0; x < kWidth; ++x) n += Like(canvas.At(x, y), colour);
    return n;
  }
  // Top row of the cursor colour.
  int CursorTop() const {
    for (int y = 0; y < kHeight; ++y)
      for (int x = 0; x < kWidth; ++x)
        if (Like(canvas.At(x, y), kCursor)) return y;
    // No row is -1, so a caller has to rule that out before it uses the result in a difference.
    return -1;
  }

  font_test::Canvas canvas{kWidth, kHeight};
  Game_ChoiceWindow window;
  Game_Interpreter waiter;
};

TEST_F(ChoiceWindowTest, UpWrapsAndConfirmStoresTheIndexPlusTwo) {
  Offer({"Yes", "No", "Maybe"});
  Open();
  EXPECT_EQ(window.cursor, 0);
  const int first = CursorTop();
  ASSERT_GE(first, 0);
  // As on a numeric keypad, 8 moves up and 2 moves down. From the first of three choices, up wraps
  // to index 2.
  GameInput.direction4Repeat = 8;
  Frame();
  EXPECT_EQ(window.cursor, 2);
  // While the choices are open the queue shows the plain cursor index. The plus two is added only
  // in the interpreter's slot.
  EXPECT_EQ(MessageQueue.choiceResult, 2);
  // The cursor box moved two lines down.
  EXPECT_EQ(CursorTop() - first, window.context.lineTops[2] - window.context.lineTops[0]);
  GameInput.direction4Repeat = 2;
  Frame();
  EXPECT_EQ(window.cursor, 0);
  GameInput.direction4Repeat = 8;
  Frame();
  GameInput.keyPressed[kGameConfirm] = 1;
  // Cancel in the same frame does not change what was chosen.
  GameInput.keyPressed[kGameCancel] = 1;
  // If cancel won, the slot would hold 1 + 2 = 3. The confirmed third choice gives 2 + 2 = 4.
  MessageQueue.choiceCancelIndex = 1;
  Frame();
  EXPECT_EQ(waiter.slots[3], 4);
  EXPECT_EQ(waiter.waitFlag, 0);
  EXPECT_FALSE(window.active);
  EXPECT_TRUE(MessageQueue.pendingChoices.empty());
  // One more frame shows that the closed window draws nothing and that the queue's result has gone
  // back to -1.
  Frame();
  EXPECT_EQ(canvas.CountInk(), 0);
  EXPECT_EQ(MessageQueue.choiceResult, -1);
}

// A cursor frame count beyond what its image or the graph handles can hold
// is the data's fault: reported, and the cursor still loads.
TEST_F(ChoiceWindowTest, CursorFrameCountsAreBoundedWhereTheyAreRead) {
  struct Case {
    int32_t frames, loadedFrames;
    bool reported;
  };
  // Four frames share the 12 pixel high image at 3 pixels each and load without a report. Asking
  // for 5 loads 4, and the far larger counts fall back to 1, up to the largest value the field can
  // hold.
  const Case cases[] = {{4, 4, false}, {5, 4, true}, {3556, 1, true}, {100000000, 1, true}, {INT32_MAX, 1, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.frames);
    DataErrorTexts.clear();
    // The count is changed in the cursor's record, and LoadImages must read it again on each pass.
    SystemDatabase.types[10].data[2].values[1] = c.frames;
    ASSERT_NO_THROW(window.LoadImages());
    EXPECT_TRUE(window.cursorLoaded);
    EXPECT_EQ(window.cursorDivisions, c.loadedFrames);
    EXPECT_GT(window.cursorPartHeight, 0);
    size_t reports = 0;
    // Only texts that name this field are counted, so the check is for exactly one report per load
    // and other errors do not disturb it.
    for (const std::string& text : DataErrorTexts) reports += text.find(u8"「縦分割数」") != std::string::npos;
    EXPECT_EQ(reports, c.reported ? 1u : 0u);
  }
}

TEST_F(ChoiceWindowTest, SpecialResultsAndTheInitialCursor) {
  // A start index past the end is held to the last of the three choices, index 2. It serves one
  // set of choices and is then put back to 0.
  MapState.initialChoiceCursor = 5;
  Offer({"a", "b", "c"}, -1, 1);
  Open();
  EXPECT_EQ(window.cursor, 2);
  EXPECT_EQ(MapState.initialChoiceCursor, 0);
  // Cancelling is not allowed: the cancel key does nothing.
  GameInput.keyPressed[kGameCancel] = 1;
  Frame();
  EXPECT_TRUE(window.active);
  GameInput.pressed[kGameLeft] = 1;
  Frame();
  // Ending with the left key stores 98 and the forced end below stores 100, both with the usual
  // plus two, which keeps them apart from the indices of these short lists.
  EXPECT_EQ(waiter.slots[3], 98 + 2);
  Offer({"a", "b"}, -1, 4);
  Open();
  // The initial cursor was used up by the first set, so this one starts at the top.
  EXPECT_EQ(window.cursor, 0);
  MessageQueue.choiceForceEnd = 1;
  Frame();
  EXPECT_EQ(waiter.slots[3], 100 + 2);
  // The request is cleared once it has been obeyed, so it cannot end the next choices as well.
  EXPECT_EQ(MessageQueue.choiceForceEnd, 0);
  // Choices that lay out to nothing end at once with the cancel index.
  Game_ChoiceWindow fresh;
  Offer({""});
  // A single update is enough here, with no start delay to wait for. The stored 1 differs from the
  // 0 that Offer put in the slot, so it is a real answer.
  fresh.Update();
  EXPECT_EQ(waiter.slots[3], -1 + 2);
  EXPECT_EQ(waiter.waitFlag, 0);
}

TEST_F(ChoiceWindowTest, MouseSelectsAndClicks) {
  MapState.mouseInputMode = 1;
  Offer({"one", "two", "three"});
  Open();
  int left = 0, top = 0, right = 0, bottom = 0;
  // The test asks the window for the second choice's box and aims at its middle, so it does not
  // depend on the font's line height.
  ASSERT_TRUE(window.CursorBox(1, left, top, right, bottom));
  GameInput.mouseX = (left + right) / 2;
  GameInput.mouseY = (top + bottom) / 2;
  Frame();
  EXPECT_EQ(window.cursor, 1);
  // Frame has cleared the input, so the position must be given again along with the click.
  GameInput.mouseX = (left + right) / 2;
  GameInput.mouseY = (top + bottom) / 2;
  GameInput.mousePressed[kGameMouseLeft] = 1;
  Frame();
  EXPECT_EQ(waiter.slots[3], 3);
}

TEST_F(ChoiceWindowTest, FrameFadesInAfterTheDelay) {
  MapState.choiceFadeMode = 1;
  Offer({"a", "b"});
  Frame();
  EXPECT_EQ(window.startDelay, 4);
  // The alpha is still 0 after five frames in all. From then on it grows by 64 a frame, and the
  // fourth step, 256, is held to 255.
  for (int i = 0; i < 4; ++i) Frame();
  EXPECT_EQ(window.windowAlpha, 0);
  std::vector<int> alphas;
  for (int i = 0; i < 4; ++i) {
    Frame();
    alphas.push_back(window.windowAlpha);
    // The cursor shows once the frame is whole.
    EXPECT_EQ(Count(kCursor) > 0, window.windowAlpha == 255) << i;
  }
  EXPECT_EQ(alphas, (std::vector<int>{64, 128, 192, 255}));
  EXPECT_GT(Count(kFrame), 0);
  // Without fading, no frame, only the cursor.
  Game_ChoiceWindow plain;
  // The loaded images belong to each window object, so this second one has to load its own before
  // it can draw a cursor.
  plain.LoadImages();
  MapState.choiceFadeMode = 0;
  // The fixture's window still holds the first choices, so these are ended before the same queue
  // is filled for the other window.
  window.ClearChoices();
  Offer({"a", "b"});
  // Frame would update and draw the fixture's window, so its steps are written out here for the
  // other one.
  for (int i = 0; i < 6; ++i) {
    plain.Update();
    canvas.Clear(0);
    plain.Draw();
  }
  EXPECT_EQ(Count(kFrame), 0);
  EXPECT_GT(Count(kCursor), 0);
}

TEST_F(ChoiceWindowTest, OldDataPlacesFrameAndCursorByTileSize) {
  // Box of the pixels that look like one of the colours, right and bottom exclusive.
  const auto box = [&](std::initializer_list<uint32_t> colours) {
    // The box starts inside out, so the first matching pixel sets all four sides. With no match,
    // left stays greater than right.
    GraphicsRect r{kWidth, kHeight, 0, 0};
    for (int y = 0; y < kHeight; ++y)
      for (int x = 0; x < kWidth; ++x)
        for (uint32_t colour : colours)
          if (Like(canvas.At(x, y), colour))
            r.left = std::min(r.left, x), r.top = std::min(r.top, y), r.right = std::max(r.right, x + 1),
            r.bottom = std::max(r.bottom, y + 1);
    return r;
  };
  MapState.choiceFadeMode = 1;
  struct Case {
    // The two rows for tile size 40 differ only in the frame's bottom, 8 for version 229 and 2 for
    // version 227.
    int tile, version;
    // Frame right and bottom, cursor left, top, right and bottom, from the window's box.
    int frameLeft, frameRight, frameBottom, cursorLeft, cursorTop, cursorRight, cursorBottom;
  } cases[] = {
      {16, 229, -1, -8, -10, 6, 7, -15, 9},
      {32, 229, 0, 3, 2, 10, 12, -9, 15},
      {40, 229, 0, 13, 8, 16, 16, -3, 19},
      {40, 227, 0, 13, 2, 16, 16, -3, 19},
      {48, 229, 0, 16, 12, 15, 19, 2, 22},
  };
  for (const Case& c : cases) {
    Game_DataVersion = c.version;
    RunSettings.TileSize = c.tile;
    // The last case's choices are ended first, so that the new ones are laid out with the tile
    // size and version just set.
    window.ClearChoices();
    Offer({"first", "second"});
    // The delay takes five frames and the fade four, so twelve leave the frame whole with some to
    // spare.
    for (int i = 0; i < 12; ++i) Frame();
    ASSERT_EQ(window.windowAlpha, 255);
    ASSERT_EQ(window.cursor, 0);
    const int x = window.windowX, y = window.windowY;
    const int w = window.windowWidth, h = window.windowHeight, line = window.context.lineHeights[0];
    // The width is the wider of the two lines plus 26, whatever the tile size or version.
    EXPECT_EQ(w, window.context.lineWidths[0] > window.context.lineWidths[1] ? window.context.lineWidths[0] + 26
                                                                               : window.context.lineWidths[1] + 26);
    // The cursor lies over the frame, so its pixels have to count as part of the frame's box too.
    const GraphicsRect frame = box({kFrame, kCursor}), cursor = box({kCursor});
    EXPECT_EQ(frame.left, x + c.frameLeft) << c.tile << " " << c.version;
    EXPECT_EQ(frame.top, y) << c.tile << " " << c.version;
    EXPECT_EQ(frame.right, x + w + c.frameRight) << c.tile << " " << c.version;
    EXPECT_EQ(frame.bottom, y + h + c.frameBottom) << c.tile << " " << c.version;
    EXPECT_EQ(cursor.left, x + c.cursorLeft) << c.tile << " " << c.version;
    EXPECT_EQ(cursor.top, y + c.cursorTop) << c.tile << " " << c.version;
    EXPECT_EQ(cursor.right, x + w + c.cursorRight) << c.tile << " " << c.version;
    EXPECT_EQ(cursor.bottom, y + line + c.cursorBottom) << c.tile << " " << c.version;
    // The text starts inside the frame by the tile's share.
    const int d = c.tile * 4 / 10;
    // The division drops the remainder: tile sizes 16, 32, 40 and 48 give 6, 12, 16 and 19, so the
    // text starts 8, 14, 18 and 21 pixels in.
    EXPECT_EQ(window.context.originX, (d + 2 + x) * 1.0f);
    EXPECT_EQ(window.context.originY, (d + 2 + y) * 1.0f);
  }
}

TEST_F(ChoiceWindowTest, ChoicesAfterAMessageWaitForIt) {
  Game_MessageWindow message;
  message.Reset();
  MapState.messageSpeed = 30;
  MessageQueue.pendingMessage = "abcdef";
  MessageQueue.messageWaiterKind = 1;
  // Message and choices report to the same interpreter, and choiceFollows tells the queue that the
  // two belong together.
  MessageQueue.messageInterpreter = &waiter;
  MessageQueue.choiceFollows = 1;
  Offer({"a", "b"});
  int frames = 0;
  // The limit of 40 ends the loop even if the choices never start. The check of the stored answer
  // further down would then fail.
  for (; frames < 40 && !window.active; ++frames) {
    window.Update();
    message.Update();
  }
  // The message needs six frames of typing before the choices start.
  EXPECT_GE(frames, 6);
  for (int i = 0; i < 6; ++i) {
    window.Update();
    message.Update();
  }
  EXPECT_FALSE(message.waitingForKey);
  // The message is not waiting for a key of its own, so this one press has to answer the choices
  // and close the message as well.
  GameInput.keyPressed[kGameConfirm] = 1;
  window.Update();
  message.Update();
  EXPECT_EQ(waiter.slots[3], 2);
  EXPECT_FALSE(message.active);
  EXPECT_TRUE(MessageQueue.pendingMessage.empty());
}

}  // namespace
