/*
 * Turns one poll of keyboard, pad and mouse, or one replay byte, into held, just-pressed and
 * repeating input. PollInput gathers devices and settings into a frame, StepInput works out the
 * new state from it, and PollInput then carries out the returned effects on the cursor and the
 * replay log. Presses are found by comparing with a history, so each helper must compare before it
 * stores the new value. Forced input is merged in while a frame is processed and cleared at its
 * end. The functions at the end translate between scan codes, pad bits, configuration codes and
 * names.
 */
#include "base/GameInput.h"

#include <algorithm>
#include <cstring>
#include <initializer_list>

#include "Windows/Window.h"
#include "base/GameSettings.h"
#include "base/ReplayLog.h"
#include "messages/MessageTable.h"

Game_InputState GameInput;

namespace {

// Holds the values of the previous poll. ResetInputState does not touch it, so a confirm key held
// across a reset is not reported as pressed again.
Game_InputHistory g_history;

// Scan codes.
enum : int {
  kEsc = 0x01, kBackspace = 0x0E, kEnter = 0x1C, kLeftCtrl = 0x1D, kLeftShift = 0x2A, kRightShift = 0x36,
  kLeftAlt = 0x38, kSpace = 0x39, kCapsLock = 0x3A, kF10 = 0x44, kScrollLock = 0x46, kNum8 = 0x48, kNum4 = 0x4B,
  kNum6 = 0x4D, kNum2 = 0x50, kNum0 = 0x52, kF11 = 0x57, kF12 = 0x58, kKana = 0x70, kKanji = 0x94,
  kNumEnter = 0x9C, kRightCtrl = 0x9D, kPrintScreen = 0xB7, kRightAlt = 0xB8, kPause = 0xC5, kUp = 0xC8,
  kLeft = 0xCB, kRight = 0xCD, kDown = 0xD0, kInsert = 0xD2, kLeftWindows = 0xDB, kRightWindows = 0xDC,
};

// F2, F3, F4, F5, F6, F7, F9, F8.
constexpr int kFunctionKeys[8] = {0x3C, 0x3D, 0x3E, 0x3F, 0x40, 0x41, 0x43, 0x42};
// The direction tables share the index order up, down, left, right with held, winner and
// kFallback; changing one order means changing all of them. The direction values are the digits at
// those places on a numeric keypad.
constexpr int kArrowKeys[4] = {kUp, kDown, kLeft, kRight};
constexpr int kNumPadKeys[4] = {kNum8, kNum2, kNum4, kNum6};
constexpr int kDirectionValues[4] = {8, 2, 4, 6};
// Four-way fallbacks when a winner is released.
constexpr int kFallback[4][3] = {{kGameDown, kGameLeft, kGameRight},
                                 {kGameUp, kGameLeft, kGameRight},
                                 {kGameRight, kGameUp, kGameDown},
                                 {kGameLeft, kGameUp, kGameDown}};

// The configuration of a basic-key slot (0 confirm, 1 cancel, 2 sub), for a
// changeable or a read-only state.
template <class State>
auto& KeyCodeOf(State& state, int slot) {
  // A slot other than 0 or 1 lands on the sub key, so slots from outside must be range-checked
  // first. Returning a reference lets AssignKeyConfig write through it.
  return slot == 0 ? state.confirmKey : slot == 1 ? state.cancelKey : state.subKey;
}
template <class State>
auto& PadMaskOf(State& state, int slot) {
  return slot == 0 ? state.confirmPadMask : slot == 1 ? state.cancelPadMask : state.subPadMask;
}

bool Any(const uint8_t* keys, std::initializer_list<int> codes) {
  for (int code : codes)
    if (keys[code]) return true;
  return false;
}

bool InRange(int value, int low, int high) { return value >= low && value <= high; }

// Pressed = held now and not at the previous poll.
uint8_t Edge(uint8_t now, uint8_t before) { return now && !before; }

// With first 20 and interval 5 this is true at counts 20, 25, 30 and so on. The interval must be
// at least 1, or the remainder divides by zero; ComputeDirections clamps it.
bool RepeatTick(int count, int first, int interval) {
  return count == first || (count > first && (count - first) % interval == 0);
}

// Reduces the hat's angle, in hundredths of a degree, to one of four directions. A diagonal takes
// the axis that was not used last: 4500 becomes 9000 (right) after 0 (up), but 0 after 9000. A
// negative angle leaves the earlier result as it was.
void ResolvePov(Game_InputState& s) {
  const int raw = s.povRaw;
  if (raw < 0) return;
  if (raw % 9000 == 0) {
    s.povLastOrthogonal = raw;
    s.povResolved = raw;
  } else if (raw % 9000 == 4500) {
    const bool upper = raw == 4500 || raw == 31500;
    const int vertical = upper ? 0 : 18000;
    const int horizontal = (raw == 4500 || raw == 13500) ? 9000 : 27000;
    s.povResolved = s.povLastOrthogonal == vertical ? horizontal : vertical;
  }
}

void ReadDirections(Game_InputState& s, const Game_InputFrame& f, const Game_InputSettings& settings) {
  const bool active = f.windowActive;
  const bool stick = settings.usePadStick;
  const bool pov = s.povTrusted && settings.usePadPov;
  const int p = s.povRaw;
  const bool stickHeld[4] = {s.stickY <= -50, s.stickY >= 50, s.stickX <= -50, s.stickX >= 50};
  // The ranges share their borders, so a diagonal holds two directions: 4500 is both up and right.
  // Up needs two ranges because it wraps around zero, and -1 (centred) falls into none.
  const bool povHeld[4] = {InRange(p, 0, 4500) || InRange(p, 31500, 36000), InRange(p, 13500, 22500),
                           InRange(p, 22500, 31500), InRange(p, 4500, 13500)};
  for (int d = 0; d < 4; d++) {
    const bool device = active && s.enabled[kSourceUp + d] &&
                        ((stick && stickHeld[d]) || s.keys[kArrowKeys[d]] || s.keys[kNumPadKeys[d]]);
    // Forced directions count even when the source is disabled or the window inactive. The hat
    // needs no window test here, because StepInput sets povRaw to -1 while the window is inactive.
    s.held[d] = s.forced[kSourceUp + d] || device || (pov && povHeld[d]);
  }
}

void ReadMouse(Game_InputState& s, const Game_InputFrame& f, const Game_InputSettings& settings,
               const Game_InputHistory& h, Game_InputEffects& effects) {
  const bool active = f.windowActive;
  const bool usable = active && s.mouseEnabled;
  std::memset(s.mouseNow, 0, sizeof s.mouseNow);
  std::memset(s.mousePressed, 0, sizeof s.mousePressed);
  // Starting from the stored position keeps the pointer where it was while the mouse is disabled
  // or the window inactive.
  int x = s.rawMouseX, y = s.rawMouseY;
  if (usable) {
    x = f.mouseX;
    y = f.mouseY;
  }
  // -1000 marks an axis without a forced position; ClearForced puts it back after each step.
  if (s.forcedMouseX != -1000) x = s.forcedMouseX;
  if (s.forcedMouseY != -1000) y = s.forcedMouseY;
  const int scale = f.screenScale < 1 ? 1 : f.screenScale;
  const int width = f.screenWidth * scale, height = f.screenHeight * scale;
  const bool inside = x >= 0 && x <= width && y >= 0 && y <= height;

  constexpr int kLibraryBits[3] = {1, 2, 4};
  for (int b = 0; b < 3; b++) {
    const bool bit = (f.mouseButtons & kLibraryBits[b]) != 0;
    bool now = s.forcedMouse[b];
    // A press started inside may be dragged outside; one started outside is ignored.
    if (!now && usable) now = inside ? bit : (s.mouseHeld[b] && bit);
    s.mouseNow[b] = now;
    // mouseHeld still has the previous poll's value here and in the drag test above, so it may be
    // overwritten only afterwards.
    s.mousePressed[b] = Edge(now, s.mouseHeld[b]);
    s.mouseHeld[b] = now;
  }

  if (s.forcedWheelFlag) {
    s.wheel = s.forcedWheel;
  } else if (usable) {
    // The wheel counts only if the window was also active at the two polls before this one, so
    // turns around a switch to the window are dropped.
    s.wheel = (h.activeBefore[0] && h.activeBefore[1]) ? f.wheel : 0;
  }
  // Stored before clamping and scaling, so these stay in window pixels and may lie outside the
  // screen.
  s.rawMouseX = x;
  s.rawMouseY = y;

  // A cursor set to be hidden is shown again while the window is inactive or the pointer is above
  // the picture. It is hidden once y reaches 0; at y = -1 nothing changes, which keeps it from
  // flickering at the border.
  if (!settings.mouseCursorShown) {
    if (!active) {
      effects.cursor = 1;
    } else if (y < -1 && !f.cursorVisible) {
      effects.cursor = 1;
    } else if (y >= 0 && f.cursorVisible) {
      effects.cursor = 0;
    }
  }

  // Clamping comes before the division because width and height are in window pixels: at zoom 2
  // with a 320-wide screen, x = 700 becomes 640 and then 320.
  x = x < 0 ? 0 : x > width ? width : x;
  y = y < 0 ? 0 : y > height ? height : y;
  if (scale >= 2) {
    x /= scale;
    y /= scale;
  }
  s.mouseX = x;
  s.mouseY = y;
  s.mouseDX = x - s.previousMouseX;
  s.mouseDY = y - s.previousMouseY;
  s.previousMouseX = x;
  s.previousMouseY = y;
}

void ReadModifiers(Game_InputState& s, const Game_InputFrame& f, Game_InputHistory& h) {
  const uint8_t* k = s.keys;
  if (f.windowActive) {
    s.ctrl = Any(k, {kLeftCtrl, kRightCtrl});
    s.shift = Any(k, {kLeftShift, kRightShift});
    s.printHeld = Any(k, {kPrintScreen, kScrollLock, kPause});
    s.alt = Any(k, {kLeftAlt, kRightAlt});
  } else {
    s.ctrl = s.shift = s.printHeld = s.alt = 0;
  }
  s.ctrlPressed = Edge(s.ctrl, h.ctrl);
  s.shiftPressed = Edge(s.shift, h.shift);
  s.printPressed = Edge(s.printHeld, h.print);
  // No window test is needed: the keys are already zero while inactive, apart from forced ones. A
  // forced Enter therefore counts even then, unlike forced Ctrl, Shift or Alt.
  s.enter = k[kEnter] != 0;
  s.enterPressed = Edge(s.enter, h.enter);
  // Taken from rawKeys, so the Windows keys are seen even while the window is inactive or the key
  // is disabled.
  s.windowsKey = Any(s.rawKeys, {kLeftWindows, kRightWindows});
  s.windowsKeyPressed = Edge(s.windowsKey, h.windowsKey);
  h.ctrl = s.ctrl;
  h.shift = s.shift;
  h.print = s.printHeld;
  h.enter = s.enter;
  h.windowsKey = s.windowsKey;
}

bool ConfiguredKey(const Game_InputState& s, const Game_InputSettings& settings, int slot) {
  // Settings store the scan code plus 100, so 128 stands for scan code 28 (Enter). The range test
  // keeps values such as 0 from indexing outside the key array.
  const int code = KeyCodeOf(settings, slot) - 100;
  return code >= 0 && code < 256 && s.keys[code];
}

void ReadLiveKeys(Game_InputState& s, const Game_InputFrame& f, const Game_InputSettings& settings, bool replay) {
  const uint8_t* k = s.keys;
  const uint32_t bits = s.joypadBits;
  auto device = [&](int slot, std::initializer_list<int> fixed) {
    return (bits & static_cast<uint32_t>(PadMaskOf(settings, slot))) || ConfiguredKey(s, settings, slot) || Any(k, fixed);
  };
  // During a replay the live keys follow the devices without regard to forced or enabled sources;
  // the played keys come from the replay byte instead.
  if (replay) {
    s.live[kGameConfirm] = device(0, {kEnter, kSpace});
    s.live[kGameCancel] = device(1, {kNum0, kInsert, kKanji, kEsc, kBackspace});
    s.live[kGameSub] = device(2, {kLeftShift, kRightShift});
    s.live[kGameExtra] = 0;
    return;
  }
  s.live[kGameConfirm] = s.forced[kSourceConfirm] || (s.enabled[kSourceConfirm] && device(0, {kEnter, kSpace, kNumEnter}));
  s.live[kGameCancel] =
      s.forced[kSourceCancel] || (s.enabled[kSourceCancel] && device(1, {kNum0, kInsert, kEsc, kBackspace}));
  s.live[kGameSub] = s.forced[kSourceSub] || (s.enabled[kSourceSub] && device(2, {kLeftShift, kRightShift}));
  // This bit is also set by StepInput when the left XInput trigger is pulled.
  s.live[kGameExtra] = f.windowActive && (bits & 0x4000);
}

void ResolveWinners(Game_InputState& s, const uint8_t became[4]) {
  // Vertical and horizontal pairs: the one pressed last wins.
  for (int first = 0; first < 4; first += 2) {
    const int second = first + 1;
    for (int d : {first, second}) {
      const int other = d == first ? second : first;
      // Holding left and then pressing right makes right the winner; releasing right while left is
      // still down gives it back to left. When both are pressed in the same poll, the second of
      // the pair (down or right) wins, because it is handled last.
      if (became[d]) {
        s.winner[d] = 1;
        s.winner[other] = 0;
      }
      if (!s.held[d]) {
        s.winner[d] = 0;
        if (s.held[other]) s.winner[other] = 1;
      }
    }
  }
  for (int d = 0; d < 4; d++) {
    // winner4 allows one direction out of all four, again the newest press. When the winner is
    // released, the opposite direction is tried before the two at right angles: with up and left
    // held and up winning, releasing up tests down, then left, and picks left.
    if (became[d]) {
      std::memset(s.winner4, 0, sizeof s.winner4);
      s.winner4[d] = 1;
    } else if (!s.held[d]) {
      s.winner4[d] = 0;
      if (!s.winner4[0] && !s.winner4[1] && !s.winner4[2] && !s.winner4[3]) {
        for (int candidate : kFallback[d])
          if (s.held[candidate]) {
            s.winner4[candidate] = 1;
            break;
          }
      }
    }
  }
}

void ComputeDirections(Game_InputState& s, Game_InputHistory& h, const Game_InputFrame& f,
                       const Game_InputSettings& settings) {
  uint8_t became[4];
  // h.held still has the previous poll's directions; it is replaced only at the end of this
  // function.
  for (int d = 0; d < 4; d++) became[d] = Edge(s.held[d], h.held[d]);
  ResolveWinners(s, became);

  const bool up = s.winner[kGameUp], down = s.winner[kGameDown];
  const bool left = s.winner[kGameLeft], right = s.winner[kGameRight];
  // On the keypad the neighbours of 8 and 2 differ by one, so up with left gives 8 - 1 = 7 and
  // down with right gives 2 + 1 = 3.
  const int sideways = left ? -1 : right ? 1 : 0;
  if (up) {
    s.direction8 = 8 + sideways;
  } else if (down) {
    s.direction8 = 2 + sideways;
  } else {
    s.direction8 = left ? 4 : right ? 6 : 0;
  }
  s.vertical = up ? 8 : down ? 2 : 0;
  s.horizontal = left ? 4 : right ? 6 : 0;
  s.direction4 = 0;
  for (int d = 0; d < 4; d++)
    if (s.winner4[d]) s.direction4 = kDirectionValues[d];

  s.direction4Pressed = 0;
  for (int d = 0; d < 4; d++) {
    s.pressed[d] = became[d];
    if (became[d]) s.direction4Pressed = kDirectionValues[d];
  }
  s.verticalPressed = (up && became[kGameUp]) || (down && became[kGameDown]) ? s.vertical : 0;
  s.horizontalPressed = (left && became[kGameLeft]) || (right && became[kGameRight]) ? s.horizontal : 0;

  const int k = f.frameFactor < 1 ? 1 : f.frameFactor;
  // The delays are divided by the frame factor, so a start of 30 at factor 2 becomes 15 polls. The
  // lower limit of 1 keeps count 0 from matching and the interval from being zero.
  const int first = settings.keyRepeatStart / k < 1 ? 1 : settings.keyRepeatStart / k;
  const int interval = settings.keyRepeatInterval / k < 1 ? 1 : settings.keyRepeatInterval / k;
  // The frame counts are 1 on the poll of the press, so these do not fire on the press itself
  // unless the start delay is 1.
  s.confirmRepeat = RepeatTick(s.confirmFrames, first, interval);
  s.cancelRepeat = RepeatTick(s.cancelFrames, first, interval);
  const bool changed = s.direction8 != h.direction8;
  // Any change of the eight-way direction restarts the delay, also a turn from 8 to 9 with up
  // still held.
  h.directionCounter = (changed || s.direction8 == 0) ? 0 : h.directionCounter + 1;
  s.direction8Changed = changed ? s.direction8 : 0;
  h.direction8 = s.direction8;
  // The direction repeats fire on the press or change itself, and then again on each tick of the
  // counter.
  s.direction4Repeat = s.direction4Pressed;
  s.direction8Repeat = s.direction8Changed;
  s.verticalRepeat = s.verticalPressed;
  s.horizontalRepeat = s.horizontalPressed;
  if (RepeatTick(h.directionCounter, first, interval)) {
    s.direction4Repeat = s.direction4;
    s.direction8Repeat = s.direction8;
    s.verticalRepeat = s.vertical;
    s.horizontalRepeat = s.horizontal;
  }
  std::memcpy(h.held, s.held, sizeof h.held);
}

void ReadFunctionKeys(Game_InputState& s, const Game_InputFrame& f, Game_InputHistory& h) {
  const bool active = f.windowActive;
  for (int i = 0; i < 8; i++) {
    s.functionHeld[i] = active && s.keys[kFunctionKeys[i]];
    s.functionPressed[i] = Edge(s.functionHeld[i], h.functionHeld[i]);
    h.functionHeld[i] = s.functionHeld[i];
  }
  s.f10 = active && s.keys[kF10];
  s.f10Pressed = Edge(s.f10, h.f10);
  // Losing the window while F10 is down also counts as a release, because f10 is zero when
  // inactive.
  s.f10Released = h.f10 && !s.f10;
  s.f11 = active && s.keys[kF11];
  s.f11Pressed = Edge(s.f11, h.f11);
  s.f12 = active && s.keys[kF12];
  s.f12Pressed = Edge(s.f12, h.f12);
  h.f10 = s.f10;
  h.f11 = s.f11;
  h.f12 = s.f12;
}

// Forced input lasts for one step: whoever simulates a held key has to set it again before each
// poll.
void ClearForced(Game_InputState& s) {
  std::memset(s.forced, 0, sizeof s.forced);
  std::memset(s.forcedKeys, 0, sizeof s.forcedKeys);
  std::memset(s.forcedMouse, 0, sizeof s.forcedMouse);
  s.forcedWheelFlag = 0;
  s.forcedMouseX = s.forcedMouseY = s.forcedWheel = -1000;
  s.simulation = 0;
}

}  // namespace

Game_InputEffects StepInput(Game_InputState& s, Game_InputHistory& h, const Game_InputFrame& f,
                            const Game_InputSettings& settings) {
  Game_InputEffects effects;
  // Once the replay has ended, state and history stay exactly as the last step left them, forced
  // input included.
  if (f.replayPlaying && f.replayEnded) return effects;
  std::memset(s.held, 0, sizeof s.held);
  s.ctrl = s.shift = s.escape = 0;
  const bool active = f.windowActive;
  const bool pad = active && s.joypadEnabled;

  s.joypadBits = 0;
  if (pad) {
    s.joypadBits = f.joypadBits;
    s.padDirect = f.direct;
    s.padXInput = f.xinput;
    if (f.xinputRead) {
      // The analogue triggers become button bits from a value of 10 upwards, so a light touch does
      // not count.
      if (f.xinput.leftTrigger >= 10) s.joypadBits |= 0x4000;
      if (f.xinput.rightTrigger >= 10) s.joypadBits |= 0x8000;
    }
    // An untrusted hat is ignored until it has reported its centre once, so a pad whose hat never
    // reads as centred cannot hold a direction.
    if (f.direct.pov[0] == -1) s.povTrusted = 1;
  } else {
    s.padDirect = JoypadDirectState{};
    s.padDirect.pov[0] = -1;
  }

  // Must come before keys is overwritten: GetPressedKeyCode compares the two to find new presses.
  std::memcpy(s.previousKeys, s.keys, sizeof s.keys);
  std::memset(s.keys, 0, sizeof s.keys);
  std::memcpy(s.rawKeys, f.keys, sizeof s.rawKeys);
  if (active) std::memcpy(s.keys, f.keys, sizeof s.keys);

  if (pad) {
    s.stickX = f.direct.x;
    s.stickY = f.direct.y;
    s.stickRx = f.direct.rx;
    s.stickRy = f.direct.ry;
    s.stickZ = f.direct.z;
    s.triggerLeft = f.xinputRead ? f.xinput.leftTrigger : -1;
    s.triggerRight = f.xinputRead ? f.xinput.rightTrigger : -1;
    s.povRaw = f.direct.pov[0];
    ResolvePov(s);
  } else {
    s.stickX = s.stickY = s.stickRx = s.stickRy = s.stickZ = 0;
    s.triggerLeft = s.triggerRight = -1;
    s.povRaw = s.povLastOrthogonal = s.povResolved = -1;
    s.padDirect.pov[0] = -1;
  }

  // Forcing is applied after the enable filter, so a forced key works even when disabled. The
  // expression also reduces each entry to 0 or 1, which the tests for 1 in GetPressedKeyCode rely
  // on.
  for (int k = 0; k < 256; k++) s.keys[k] = (s.keys[k] && s.keyEnable[k]) || s.forcedKeys[k];
  s.forcedEnter = s.forcedKeys[kEnter];
  s.direction8 = s.direction4 = 0;

  if (!f.replayPlaying) {
    ReadDirections(s, f, settings);
    ReadMouse(s, f, settings, h, effects);
    ReadModifiers(s, f, h);
    ReadLiveKeys(s, f, settings, false);
    s.escape = s.keys[kEsc] != 0;
    s.escapePressed = Edge(s.escape, h.escape);
    h.escape = s.escape;
    effects.replayRecorded = 1;
    // Directions fill bits 0 to 3 and the four keys bits 4 to 7, so up with confirm gives 1 + 16 =
    // 17. The replay branch below unpacks the same layout; changing one side alone would misread
    // recorded replays.
    effects.replayByte = static_cast<uint8_t>(s.held[kGameUp] | s.held[kGameDown] << 1 | s.held[kGameLeft] << 2 |
                                              s.held[kGameRight] << 3 | s.live[kGameConfirm] << 4 |
                                              s.live[kGameCancel] << 5 | s.live[kGameSub] << 6 |
                                              s.live[kGameExtra] << 7);
    std::memcpy(s.key, s.live, sizeof s.key);
  } else {
    ReadLiveKeys(s, f, settings, true);
    for (int i = 0; i < 4; i++) {
      s.held[i] = (f.replayInput >> i) & 1;
      s.key[i] = (f.replayInput >> (4 + i)) & 1;
    }
  }
  for (int i = 0; i < 4; i++) {
    s.livePressed[i] = Edge(s.live[i], h.live[i]);
    s.keyPressed[i] = Edge(s.key[i], h.key[i]);
  }
  std::memcpy(h.live, s.live, sizeof h.live);
  std::memcpy(h.key, s.key, sizeof h.key);
  // Counted before ComputeDirections, which derives the confirm and cancel repeats from these
  // values.
  s.confirmFrames = s.key[kGameConfirm] ? s.confirmFrames + 1 : 0;
  s.cancelFrames = s.key[kGameCancel] ? s.cancelFrames + 1 : 0;

  ComputeDirections(s, h, f, settings);
  ReadFunctionKeys(s, f, h);
  ClearForced(s);
  // Shifted only after ReadMouse has used both entries, so there they describe the two earlier
  // polls.
  h.activeBefore[1] = h.activeBefore[0];
  h.activeBefore[0] = active;
  return effects;
}

void PollInput(Game_InputState& s, const Game_InputSettings& settings) {
  Game_InputFrame f;
  f.windowActive = Window_GetActiveFlag();
  // The dead zone is set at the first poll that finds the request pending, then not again until it
  // is requested anew.
  if (s.deadZonePending) {
    Input_SetJoypadDeadZone(1, 0.15);
    s.deadZonePending = 0;
  }
  if (f.windowActive && s.joypadEnabled) {
    f.joypadBits = Input_GetJoypadState(1);
    Input_GetJoypadDirectState(1, &f.direct);
    f.xinputRead = Input_GetJoypadXInputState(1, &f.xinput) == 0;
  }
  Input_GetKeyStateAll(f.keys);
  if (f.windowActive && s.mouseEnabled) {
    Input_GetMousePoint(&f.mouseX, &f.mouseY);
    f.mouseButtons = Input_GetMouseButtons();
    if (!s.forcedWheelFlag) f.wheel = Input_GetMouseWheel(true);
  }
  f.cursorVisible = Window_GetMouseVisibleFlag();
  // The game's screen; the pointer reads in the window's pixels, the zoom times as many.
  f.screenScale = std::max(1, RunSettings.Zoom);
  // A window width of 640 at zoom 2 gives a game screen of 320; the minimum of 1 above keeps the
  // divisor from being zero.
  f.screenWidth = RunSettings.WindowWidth / f.screenScale;
  f.screenHeight = RunSettings.WindowHeight / f.screenScale;
  f.frameFactor = RunSettings.FrameFactor;
  // The replay's own notice is answered from the devices.
  f.replayPlaying = Game_ReplayMode && !ReplayNoticeShown();
  f.replayEnded = Game_ReplayFinished;
  // A replay byte is taken only on a poll that will play it, so the replay's notice uses up none.
  if (f.replayPlaying && !f.replayEnded) f.replayInput = ReadReplayInput();
  const Game_InputEffects effects = StepInput(s, g_history, f, settings);
  if (effects.cursor >= 0) Window_SetMouseVisible(effects.cursor);
  // StepInput also reports a byte while the replay's notice is answered from the devices; the mode
  // test keeps those polls out of the log.
  if (effects.replayRecorded && !Game_ReplayMode) ReplayLog.Record(effects.replayByte);
}

// Returns to neutral input with every source, key and device enabled and nothing forced. A
// direction still held wins again at the next poll, through the release rule in ResolveWinners, if
// its opposite is up.
void ResetInputState(Game_InputState& s) {
  s.mouseDX = s.mouseDY = s.wheel = s.previousMouseX = s.previousMouseY = 0;
  s.confirmRepeat = s.cancelRepeat = 0;
  s.confirmFrames = s.cancelFrames = 0;
  std::memset(s.keys, 0, sizeof s.keys);
  std::memset(s.previousKeys, 0, sizeof s.previousKeys);
  s.joypadBits = 0;
  ClearForced(s);
  std::memset(s.keyEnable, 1, sizeof s.keyEnable);
  std::memset(s.enabled, 1, sizeof s.enabled);
  std::memset(s.enabled2, 1, sizeof s.enabled2);
  s.mouseEnabled = s.joypadEnabled = 1;
  s.escape = s.escapePressed = 0;
  s.povTrusted = 1;
  s.povRaw = s.povLastOrthogonal = s.povResolved = -1;
  s.stickX = s.stickY = s.stickRx = s.stickRy = s.stickZ = s.triggerLeft = 0;
  s.printHeld = s.printPressed = 0;
  std::memset(s.winner, 0, sizeof s.winner);
}

// ---- Key codes for the key-input command --------------------------------------------

int GetPressedKeyCode(bool remember, bool newOnly, int* lastKey, int code) {
  const Game_InputState& s = GameInput;
  if (remember) *lastKey = 0;
  // A given code asks about that one key, whether new or held: 128 tests scan code 28 and returns
  // 128 or 0. This also works for the keys the search below passes over.
  if (code >= 100 && code <= 355) return s.keys[code - 100] == 1 ? code : 0;
  // The search starts above Esc (1) and returns the lowest scan code that qualifies.
  for (int i = 2; i <= 146; i++) {
    if (i == kEnter || i == kLeftShift || i == kRightShift || i == kBackspace || i == kSpace || i == kCapsLock ||
        i == kKana)
      continue;
    if (s.keys[i] != 1) continue;
    // With neither flag a held key is reported on every call; otherwise it must have been up at
    // the previous poll.
    if (!remember && !newOnly) return i + 100;
    if (i != *lastKey && s.previousKeys[i] == 0) {
      *lastKey = remember ? i : 0;
      return i + 100;
    }
  }
  *lastKey = 0;
  return 0;
}

int GetPressedPadCode(bool remember, bool newOnly, int* lastCode, int code) {
  const uint32_t bits = GameInput.joypadBits;
  if (!remember && !newOnly) *lastCode = 0;
  // With remember set, a button that stays down is reported once and then gives 0, until a call
  // finds no button and clears lastCode.
  auto report = [&](int found) {
    if (*lastCode == found) return 0;
    *lastCode = remember ? found : 0;
    return found;
  };
  if (code >= 301 && code <= 315) {
    if (bits & (0x10u << (code - 301))) return report(code);
    *lastCode = 0;
    return 0;
  }
  // These codes have no button to test here and answer 0, while other codes outside 301 to 315
  // fall through to the search for any button.
  if (code == 300 || (code >= 316 && code <= 320)) {
    *lastCode = 0;
    return 0;
  }
  for (int n = 1; n <= 15; n++)
    if (bits & (0x10u << (n - 1))) return report(300 + n);
  *lastCode = 0;
  return 0;
}

// ---- Key configuration -----------------------------------------------------------------

bool AssignKeyConfig(int code, int slot, bool keyboard, Game_InputSettings& settings) {
  // Only a code outside the device's range gives false; an unknown slot changes nothing and still
  // gives true.
  if (keyboard ? code < 100 || code > 355 : code < 301 || code > 320) return false;
  if (slot < 0 || slot > 2) return true;
  int32_t value;
  if (keyboard) {
    value = code;
  } else {
    // Codes up to 317 map to consecutive bits from 0x10, so 303 gives 0x40. The last three are
    // fixed: 318 shares the bit of 307, and 319 that of 310.
    value = code <= 317 ? static_cast<int32_t>(0x10u << (code - 301)) : code == 318 ? 0x400 : code == 319 ? 0x2000
                                                                                                     : 0x400000;
  }
  auto slotValue = [&](int i) -> int32_t& { return keyboard ? KeyCodeOf(settings, i) : PadMaskOf(settings, i); };
  // The slot that held the value takes the target slot's old value.
  for (int i = 0; i < 3; i++) {
    // With confirm 128 and cancel 101, assigning 101 to confirm gives cancel 128. The target is
    // written after the loop because its old value is needed here.
    if (slotValue(i) != value || i == slot) continue;
    slotValue(i) = slotValue(slot);
  }
  slotValue(slot) = value;
  return true;
}

int PadBitToKeyCode(int slot, bool keyboard, const Game_InputSettings& settings) {
  if (slot < 0 || slot > 2) return 0;
  if (keyboard) return KeyCodeOf(settings, slot);
  // The whole mask must equal one button's bit, so a mask with several bits, or one beyond the
  // fifteenth button, gives 0.
  for (int n = 1; n <= 15; n++)
    if (static_cast<uint32_t>(PadMaskOf(settings, slot)) == (0x10u << (n - 1))) return 300 + n;
  return 0;
}

std::string GetPadButtonName(int slot, bool keyboard, const Game_InputSettings& settings) {
  const int code = PadBitToKeyCode(slot, keyboard, settings);
  if (keyboard) return GetKeyName(code - 100);
  if (code == 0) return "";
  // Code 303 looks up the message for "ボタン3".
  return GetMessageText(L"ボタン" + std::to_wstring(code - 300));
}

std::string GetKeyName(int scanCode) {
  struct Name {
    int code;
    const char* text;
  };
  static const Name kNames[] = {
      {1, "ESC"}, {11, "0"}, {12, "-"}, {14, "BS"}, {15, "TAB"}, {16, "Q"}, {17, "W"}, {18, "E"}, {19, "R"},
      {20, "T"}, {21, "Y"}, {22, "U"}, {23, "I"}, {24, "O"}, {25, "P"}, {26, "["}, {27, "]"}, {28, "Enter"},
      {30, "A"}, {31, "S"}, {32, "D"}, {33, "F"}, {34, "G"}, {35, "H"}, {36, "J"}, {37, "K"}, {38, "L"},
      {43, "\\"}, {44, "Z"}, {45, "X"}, {46, "C"}, {47, "V"}, {48, "B"}, {49, "N"}, {50, "M"}, {52, "."},
      {53, "/"}, {55, "Num *"}, {57, "SPACE"}, {58, "Caps"}, {59, "F1"}, {60, "F2"}, {61, "F3"}, {62, "F4"},
      {63, "F5"}, {64, "F6"}, {65, "F7"}, {66, "F8"}, {67, "F9"}, {68, "F10"}, {69, "NumLock"}, {70, "Scroll"},
      {71, "Num 7"}, {72, "Num 8"}, {73, "Num 9"}, {74, "Num -"}, {75, "Num 4"}, {76, "Num 5"}, {77, "Num 6"},
      {78, "Num +"}, {79, "Num 1"}, {80, "Num 2"}, {81, "Num 3"}, {82, "Num 0"}, {83, "Num ."}, {87, "F11"},
      {88, "F12"}, {125, "\\"}, {144, "^"}, {145, "@"}, {156, "Num Enter"}, {181, "Num /"}, {197, "Pause"},
      {199, "HOME"}, {201, "PageUp"}, {207, "END"}, {209, "PageDown"}, {211, "DEL"},
  };
  // The names with Japanese, arrows or the punctuation that differs by
  // keyboard are looked up in the message table, in the UI language.
  struct LookedUpName {
    int code;
    const wchar_t* key;
  };
  static const LookedUpName kLookedUp[] = {
      {29, L"左Ctrl"}, {39, L";"}, {42, L"左Shift"}, {51, L","}, {54, L"右Shift"}, {56, L"左Alt"}, {146, L":"},
      {157, L"右Ctrl"}, {184, L"右Alt"}, {200, L"↑"}, {203, L"←"}, {205, L"→"}, {208, L"↓"},
  };
  // Scan codes 2 to 10 are the digits 1 to 9: 2 + 47 = 49 is '1' and 10 + 47 = 57 is '9'. Zero
  // follows at 11 and has its own table entry.
  if (scanCode >= 2 && scanCode <= 10) return std::string(1, static_cast<char>(scanCode + 47));
  for (const Name& name : kNames)
    if (name.code == scanCode) return name.text;
  for (const LookedUpName& name : kLookedUp)
    if (name.code == scanCode) return GetMessageText(name.key);
  return "???";
}
