/*
 * Feeds made-up frames of keyboard, pad, mouse and replay readings through StepInput and checks
 * the state that comes out. State and history live on between polls, so presses, repeats and the
 * winning direction depend on the order of the frames. Further tests cover key assignment, key
 * names and the codes of pressed keys. The last two start the library itself and go through
 * PollInput with the global GameInput, one with forced pointer positions and one with real key
 * presses.
 */
#include <gtest/gtest.h>

#include <windows.h>

#include <string>
#include <vector>

#include "Core/BaseFunc.h"
#include "Support/XDoTool.h"
#include "Windows/LibraryWin.h"
#include "Windows/Window.h"
#include "base/GameInput.h"
#include "base/GameSettings.h"
#include "data/MapState.h"
#include "messages/MessageTable.h"

namespace {

using test_support::XDo;

// Indexes into frame.keys. GetKeyName takes the same numbers: 200 is "↑" and 44 is "Z".
constexpr int kUp = 0xC8, kDown = 0xD0, kLeft = 0xCB, kRight = 0xCD, kZ = 0x2C;

// Synthetic frames through the poll without devices.
struct Poller {
  // State and history must stay together from poll to poll, so a test that needs a clean past
  // makes a new Poller.
  Game_InputState state;
  Game_InputHistory history{};
  Game_InputSettings settings;
  Game_InputFrame frame;
  Game_InputEffects last;

  Poller() {
    // An inactive window would hide the keys, pad and triggers from the poll.
    frame.windowActive = 1;
    // -1 is a centred hat; 0 would mean that it points up.
    frame.direct.pov[0] = frame.direct.pov[1] = frame.direct.pov[2] = frame.direct.pov[3] = -1;
  }
  // Returns the same state object each time, so a reference taken from the first poll shows the
  // results of later ones.
  Game_InputState& Poll() {
    last = StepInput(state, history, frame, settings);
    return state;
  }
  // The list replaces the whole set: a key left out is released at the next poll.
  void Keys(std::initializer_list<int> held) {
    for (uint8_t& k : frame.keys) k = 0;
    for (int code : held) frame.keys[code] = 1;
  }
};

TEST(GameInput, LastPressedWins) {
  Poller p;
  p.Keys({kUp, kDown});
  auto& s = p.Poll();
  EXPECT_TRUE(s.winner[kGameDown]);
  EXPECT_FALSE(s.winner[kGameUp]);
  // Directions are numbered as on a numeric keypad: 2 down, 4 left, 6 right, 8 up, and 9 for up
  // with right.
  EXPECT_EQ(s.vertical, 2);
  EXPECT_EQ(s.direction4, 2);
  p.Poll();
  EXPECT_TRUE(s.winner[kGameDown]);  // held on: unchanged
  p.Keys({kUp});
  p.Poll();
  EXPECT_TRUE(s.winner[kGameUp]);
  EXPECT_EQ(s.direction8, 8);

  p.Keys({kUp, kRight});
  p.Poll();
  // Right is the newer key, so it takes the four-way direction, while the eight-way one joins both
  // keys to 9.
  EXPECT_EQ(s.direction4, 6);
  EXPECT_EQ(s.direction8, 9);
  EXPECT_EQ(s.direction4Pressed, 6);
  p.Keys({kUp});
  p.Poll();
  EXPECT_EQ(s.direction4, 8);
  p.Keys({kUp, kLeft, kDown});
  p.Poll();  // both new this frame: the later in the order wins
  EXPECT_EQ(s.direction4, 4);
  // Up was held but was not the winner, so letting it go changes nothing.
  p.Keys({kLeft, kDown});
  p.Poll();
  EXPECT_EQ(s.direction4, 4);
  p.Keys({kDown});
  p.Poll();
  EXPECT_EQ(s.direction4, 2);
}

TEST(GameInput, FourWayFallbackWhenTheWinnerIsReleased) {
  Poller p;
  p.Keys({kUp});
  p.Poll();
  p.Keys({kUp, kLeft});
  p.Poll();
  p.Keys({kUp, kLeft, kDown});
  p.Poll();
  EXPECT_EQ(p.state.direction4, 2);
  p.Keys({kUp, kLeft});  // down released: its fallback list starts with up
  p.Poll();
  // Up wins although left was pressed after it: the fallback follows a fixed list, not the order
  // of the presses.
  EXPECT_EQ(p.state.direction4, 8);
}

TEST(GameInput, RepeatFrames) {
  Poller p;
  p.Keys({kRight, kZ});
  std::vector<int> directionFrames, confirmFrames;
  for (int frame = 0; frame < 40; frame++) {
    auto& s = p.Poll();
    if (s.direction4Repeat) directionFrames.push_back(frame);
    // This list takes the state's own hold counter, while the direction list takes loop indexes. A
    // direction also reports its first frame; confirm does not.
    if (s.confirmRepeat) confirmFrames.push_back(s.confirmFrames);
    EXPECT_EQ(s.horizontalRepeat != 0, s.direction4Repeat != 0);
    EXPECT_EQ(s.direction8Repeat != 0, s.direction4Repeat != 0);
  }
  // The first repeat comes after 16 frames, then one every 5: 16, 21, 26 and so on.
  EXPECT_EQ(directionFrames, (std::vector<int>{0, 16, 21, 26, 31, 36}));
  EXPECT_EQ(confirmFrames, (std::vector<int>{16, 21, 26, 31, 36}));
  // At 30 frames per second (k = 2): 8 and 2.
  Poller half;
  // The waits are divided by the factor in whole numbers: 16 / 2 is 8, and 5 / 2 is 2.
  half.frame.frameFactor = 2;
  half.Keys({kRight});
  directionFrames.clear();
  for (int frame = 0; frame < 15; frame++)
    if (half.Poll().direction4Repeat) directionFrames.push_back(frame);
  EXPECT_EQ(directionFrames, (std::vector<int>{0, 8, 10, 12, 14}));
}

TEST(GameInput, PovDiagonalsResolveAgainstTheLastOrthogonal) {
  struct Step {
    int pov, resolved;
  };
  // Angles are in hundredths of a degree, clockwise from up. A diagonal resolves to the neighbour
  // that was not the last straight direction: after left (27000), up-left (31500) gives up (0) and
  // down-left (22500) gives down (18000). Once down itself has been read, down-left gives left. A
  // centred hat keeps the last result.
  const std::vector<Step> runs[] = {
      {{0, 0}, {4500, 9000}, {-1, 9000}},
      {{9000, 9000}, {4500, 0}, {13500, 18000}},
      {{27000, 27000}, {31500, 0}, {22500, 18000}, {18000, 18000}, {22500, 27000}},
  };
  for (const auto& run : runs) {
    Poller p;
    for (const Step& step : run) {
      p.frame.direct.pov[0] = step.pov;
      EXPECT_EQ(p.Poll().povResolved, step.resolved) << step.pov;
    }
  }
  Poller p;
  p.frame.direct.pov[0] = 4500;
  auto& s = p.Poll();
  // A diagonal holds both of its directions, even with no straight direction before it.
  EXPECT_TRUE(s.held[kGameUp] && s.held[kGameRight]);
  s.enabled[kSourceUp] = 0;  // the hat ignores the enables
  p.Poll();
  EXPECT_TRUE(s.held[kGameUp]);
  p.settings.usePadPov = 0;
  p.Poll();
  EXPECT_FALSE(s.held[kGameUp]);
}

TEST(GameInput, MousePositionButtonsAndWheel) {
  Poller p;
  p.frame.screenWidth = 320;
  p.frame.screenHeight = 240;
  p.frame.screenScale = 2;
  p.frame.mouseX = 640;
  p.frame.mouseY = 480;
  p.frame.mouseButtons = 1;
  auto& s = p.Poll();
  // The pointer is divided by the scale: 640 / 2 is 320, just on the edge of the screen.
  EXPECT_EQ(s.mouseX, 320);
  EXPECT_EQ(s.mouseY, 240);
  EXPECT_TRUE(s.mousePressed[kGameMouseLeft]);  // the corner is inside
  // 700 / 2 is 350, beyond the screen, so the position is held at 320.
  p.frame.mouseX = 700;
  p.Poll();
  EXPECT_TRUE(s.mouseHeld[kGameMouseLeft]);  // a drag goes on outside
  EXPECT_EQ(s.mouseX, 320);
  p.frame.mouseButtons = 0;
  // The release is polled by itself, so the right button that follows is a new click outside and
  // not part of the drag.
  p.Poll();
  p.frame.mouseButtons = 2;
  p.Poll();
  EXPECT_FALSE(s.mouseHeld[kGameMouseRight]);  // a click outside is ignored

  Poller w;
  w.frame.wheel = 3;
  EXPECT_EQ(w.Poll().wheel, 0);  // the first polls after activation
  EXPECT_EQ(w.Poll().wheel, 0);
  EXPECT_EQ(w.Poll().wheel, 3);
  w.frame.windowActive = 0;
  // One inactive poll is enough to start the wait for the wheel again.
  w.Poll();
  w.frame.windowActive = 1;
  EXPECT_EQ(w.Poll().wheel, 0);
  // This is only the second poll since activation, so the frame's own wheel would still read 0;
  // the forced value gets through.
  w.state.forcedWheelFlag = 1;
  w.state.forcedWheel = -2;
  EXPECT_EQ(w.Poll().wheel, -2);
  EXPECT_EQ(w.state.forcedWheel, -1000);  // forced inputs last one frame
}

TEST(GameInput, BasicKeysTriggersAndReplayByte) {
  Poller p;
  p.frame.xinputRead = 1;
  p.frame.xinput.leftTrigger = 10;
  p.frame.joypadBits = 0x20;
  p.Keys({kUp});
  auto& s = p.Poll();
  // 0x20 comes from the frame's pad bits, and 0x4000 is added for the pulled left trigger.
  EXPECT_EQ(s.joypadBits, 0x4020u);
  EXPECT_TRUE(s.key[kGameCancel]);
  EXPECT_TRUE(s.key[kGameExtra]);
  EXPECT_FALSE(s.key[kGameConfirm]);
  EXPECT_EQ(s.triggerLeft, 10);
  // 1 is up; 32 and 128 together stand for cancel and the extra key. Playback below reads the same
  // byte, with 2 for down and 16 for confirm.
  EXPECT_EQ(p.last.replayByte, 1 | 32 | 128);

  s.forced[kSourceConfirm] = 1;
  // Cancel's pad button is still held, but a disabled source no longer reaches the key.
  s.enabled[kSourceCancel] = 0;
  p.Poll();
  EXPECT_TRUE(s.key[kGameConfirm]);
  EXPECT_TRUE(s.keyPressed[kGameConfirm]);
  EXPECT_FALSE(s.key[kGameCancel]);
  // The forced confirm was used up by the poll before, so it is gone without being cleared here.
  p.Poll();
  EXPECT_FALSE(s.key[kGameConfirm]);

  // Inactive: only forced keys, triggers read -1, no pad.
  p.frame.windowActive = 0;
  s.forcedKeys[0x1C] = 1;
  p.Poll();
  EXPECT_TRUE(s.keys[0x1C]);
  // Up is still set in the frame: rawKeys goes on showing it, keys does not.
  EXPECT_FALSE(s.keys[kUp]);
  EXPECT_TRUE(s.rawKeys[kUp]);
  EXPECT_EQ(s.forcedEnter, 1);
  EXPECT_EQ(s.triggerLeft, -1);
  EXPECT_EQ(s.joypadBits, 0u);

  // Replay playback: directions and keys from the log.
  Poller r;
  r.frame.replayPlaying = 1;
  r.frame.replayInput = 2 | 16;
  auto& rs = r.Poll();
  EXPECT_TRUE(rs.held[kGameDown]);
  EXPECT_TRUE(rs.key[kGameConfirm]);
  EXPECT_FALSE(r.last.replayRecorded);
  r.frame.replayEnded = 1;
  r.frame.replayInput = 0;
  r.Poll();
  EXPECT_TRUE(rs.held[kGameDown]);  // an ended replay leaves the record alone
}

TEST(GameInput, KeyConfigurationAndNames) {
  Game_InputSettings settings;
  // A keyboard code is 100 plus the scan code, so Z (44) is 144. Here 145 belonged to cancel, so
  // the two actions change places and cancel gets 144.
  AssignKeyConfig(145, 0, true, settings);
  EXPECT_EQ(settings.confirmKey, 145);
  EXPECT_EQ(settings.cancelKey, 144);
  // Pad code 300 + n stands for bit n + 3: 302 is 0x20 and 307 is 0x400. 318 gives 0x400 as well,
  // which is why it reads back as 307.
  AssignKeyConfig(318, 2, false, settings);
  EXPECT_EQ(static_cast<uint32_t>(settings.subPadMask), 0x400u);
  EXPECT_EQ(PadBitToKeyCode(2, false, settings), 307);
  AssignKeyConfig(302, 2, false, settings);  // held by cancel: swapped
  EXPECT_EQ(static_cast<uint32_t>(settings.subPadMask), 0x20u);
  EXPECT_EQ(static_cast<uint32_t>(settings.cancelPadMask), 0x400u);
  // Out of range for the device: refused, nothing changes.
  EXPECT_FALSE(AssignKeyConfig(99, 0, true, settings));
  // 356 is 100 plus 256, one past the last scan code; for the pad, 300 and 321 lie just outside
  // the codes 301 to 320.
  EXPECT_FALSE(AssignKeyConfig(356, 0, true, settings));
  EXPECT_FALSE(AssignKeyConfig(321, 0, false, settings));
  EXPECT_FALSE(AssignKeyConfig(300, 0, false, settings));
  EXPECT_EQ(settings.confirmKey, 145);
  EXPECT_EQ(static_cast<uint32_t>(settings.confirmPadMask), 0x10u);
  // 320 is accepted but leaves no button to read back, so the code is 0.
  AssignKeyConfig(320, 0, false, settings);
  EXPECT_EQ(PadBitToKeyCode(0, false, settings), 0);

  EXPECT_EQ(GetKeyName(44), "Z");
  EXPECT_EQ(GetKeyName(200), "↑");
  EXPECT_EQ(GetKeyName(0), "???");
  EXPECT_EQ(GetKeyName(86), "???");
  // The digit keys lie one behind their scan codes: 2 is "1" and 10 is "9".
  EXPECT_EQ(GetKeyName(2), "1");
  EXPECT_EQ(GetKeyName(10), "9");
  EXPECT_EQ(GetKeyName(43), "\\");
  // Japanese names are the message table's, arrows and punctuation alike.
  struct Named {
    int scanCode;
    const char *japanese, *english;
  };
  const Named kNamed[] = {{42, "左Shift", "Left Shift"}, {54, "右Shift", "Right Shift"}, {29, "左Ctrl", "Left Ctrl"},
                          {157, "右Ctrl", "Right Ctrl"}, {56, "左Alt", "Left Alt"},     {184, "右Alt", "Right Alt"},
                          {200, "↑", "↑"},               {203, "←", "←"},               {205, "→", "→"},
                          {208, "↓", "↓"},               {39, ";", ";"},                {146, ":", ":"},
                          {51, ",", ","},                {44, "Z", "Z"}};
  for (const Named& n : kNamed) {
    // The language is switched between two calls for the same key, so a name kept from the first
    // call would show.
    UiLanguage = 0;
    EXPECT_EQ(GetKeyName(n.scanCode), n.japanese) << n.scanCode;
    UiLanguage = 1;
    EXPECT_EQ(GetKeyName(n.scanCode), n.english) << n.scanCode;
  }
  UiLanguage = 0;
  EXPECT_EQ(GetPadButtonName(0, true, MapState.input), "Z");
  UiLanguage = 0;
  // Action 1 has pad bit 0x20, which is code 302, hence button 2.
  EXPECT_EQ(GetPadButtonName(1, false, MapState.input), "ボタン2");
  UiLanguage = 1;
  EXPECT_EQ(GetPadButtonName(1, false, MapState.input), "Button 2");
  EXPECT_EQ(GetPadButtonName(3, false, MapState.input), "");
}

TEST(GameInput, PressedCodesForTheKeyInputCommand) {
  GameInput = Game_InputState{};
  int last = 0;
  // These keys give no code even while held. Each is released again before the next, so a failure
  // points to one key.
  for (int skipped : {28, 42, 54, 14, 57, 58, 112, 147, 200}) {
    GameInput.keys[skipped] = 1;
    EXPECT_EQ(GetPressedKeyCode(false, false, &last, 0), 0) << skipped;
    GameInput.keys[skipped] = 0;
  }
  GameInput.keys[kZ] = 1;
  EXPECT_EQ(GetPressedKeyCode(false, false, &last, 0), 144);
  EXPECT_EQ(GetPressedKeyCode(true, false, &last, 0), 144);
  EXPECT_EQ(last, kZ);
  // A nonzero last argument asks for that one code: 128 is scan code 28, which is not held, while
  // 144 is.
  EXPECT_EQ(GetPressedKeyCode(false, false, &last, 128), 0);
  EXPECT_EQ(GetPressedKeyCode(false, false, &last, 144), 144);

  GameInput.joypadBits = 0x20 | 0x100;
  int lastPad = 0;
  // Bits 0x20 and 0x100 are codes 302 and 305; the lower one is reported.
  EXPECT_EQ(GetPressedPadCode(true, false, &lastPad, 0), 302);
  EXPECT_EQ(GetPressedPadCode(true, false, &lastPad, 0), 0);  // the same button again
  EXPECT_EQ(GetPressedPadCode(true, false, &lastPad, 305), 305);
  // Asking for a button that is not held gives 0 and also clears the remembered button.
  EXPECT_EQ(GetPressedPadCode(true, false, &lastPad, 301), 0);
  EXPECT_EQ(lastPad, 0);
  EXPECT_EQ(GetPressedPadCode(true, false, &lastPad, 317), 0);
  GameInput = Game_InputState{};
}


// The poll bounds the pointer by the game's screen, whatever the zoom: a
// 320 x 240 game in a 640 x 480 window reads 0-320 x 0-240.
TEST(GameInput, ThePollBoundsThePointerByTheGameScreen) {
  BaseFunc_SetCharCodeFormat(65001);
  Window_SetWindowModeFlag(1);
  ASSERT_EQ(Library_Initialize(), 0);
  struct Case {
    int windowWidth, windowHeight, zoom, x, y, gameX, gameY;
  };
  // At zoom 2 a pointer at 700 becomes 350 and is bounded to 640 / 2 = 320. At zoom 1 the bound is
  // the window's own 640, -5 becomes 0, and 599 fits a height of 600 unchanged.
  const Case cases[] = {
      {640, 480, 2, 700, 1000, 320, 240}, {640, 480, 2, 640, 480, 320, 240}, {640, 480, 2, 300, 200, 150, 100},
      {640, 480, 1, 700, 1000, 640, 480}, {800, 600, 1, -5, 599, 0, 599},
  };
  // RunSettings is shared by the whole process, so it is put back after the cases.
  const Game_RunSettings saved = RunSettings;
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.zoom) + ": " + std::to_string(c.x) + ", " + std::to_string(c.y));
    RunSettings.WindowWidth = c.windowWidth;
    RunSettings.WindowHeight = c.windowHeight;
    RunSettings.Zoom = c.zoom;
    // A fresh state for each case, so no position or button is left from the one before.
    GameInput = Game_InputState{};
    GameInput.forcedMouseX = c.x;
    GameInput.forcedMouseY = c.y;
    PollInput(GameInput, MapState.input);
    EXPECT_EQ(GameInput.mouseX, c.gameX);
    EXPECT_EQ(GameInput.mouseY, c.gameY);
  }
  RunSettings = saved;
  GameInput = Game_InputState{};
  Library_Terminate();
}

TEST(GameInput, RealKeysThroughThePoll) {
  BaseFunc_SetCharCodeFormat(65001);
  Window_SetWindowModeFlag(1);
  Input_SetUseDirectInput(1);
  ASSERT_EQ(Library_Initialize(), 0);
  // Gives the new window about 200 ms of message handling before keys are sent to it.
  for (int i = 0; i < 200; i++) {
    Library_PumpMessages();
    Sleep(1);
  }
  auto frame = [] {
    Library_PumpMessages();
    Sleep(17);
    PollInput(GameInput, MapState.input);
  };
  // Frames until the poll sees the keys: the desktop passes them on late on a
  // loaded machine.
  auto framesUntil = [&frame](auto seen) {
    const DWORD start = GetTickCount();
    // Polls at least once and gives up after 20 seconds. The unsigned subtraction stays right even
    // when the tick count wraps to 0.
    do frame();
    while (!seen() && GetTickCount() - start < 20000);
    return seen();
  };
  frame();
  XDo(L"keydown Up Down");
  EXPECT_TRUE(framesUntil([] { return GameInput.held[kGameUp] && GameInput.held[kGameDown]; }));
  // The later of the two wins, Down when both came in one poll.
  EXPECT_TRUE(GameInput.winner[kGameDown]);
  XDo(L"keyup Down");
  EXPECT_TRUE(framesUntil([] { return !GameInput.held[kGameDown]; }));
  // Up was never released, so it wins again without a new press.
  EXPECT_TRUE(GameInput.held[kGameUp]);
  EXPECT_TRUE(GameInput.winner[kGameUp]);
  XDo(L"keyup Up keydown z");
  EXPECT_TRUE(framesUntil([] { return GameInput.key[kGameConfirm] != 0; }));
  // A press lasts one poll. This holds because framesUntil stops at the first poll that sees the
  // key.
  EXPECT_TRUE(GameInput.keyPressed[kGameConfirm]);
  // Keys sent to the desktop stay down until they are released, even after the test.
  XDo(L"keyup z");
  EXPECT_TRUE(framesUntil([] { return !GameInput.key[kGameConfirm]; }));
  Library_Terminate();
}

}  // namespace
