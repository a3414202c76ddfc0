#pragma once
// The game's input record, filled once per frame from the library's devices,
// with the game's key codes (keyboard scan code + 100, pad button n = 300 + n),
// the key configuration and the key names.
#include <cstdint>
#include <string>

#include "Input/Input.h"
#include "base/InputSettings.h"

// Indexes of the per-direction, per-button and per-source arrays.
enum GameDirection { kGameUp, kGameDown, kGameLeft, kGameRight };
enum GameMouseButton { kGameMouseLeft, kGameMouseRight, kGameMouseMiddle };
enum GameBasicKey { kGameConfirm, kGameCancel, kGameSub, kGameExtra };
// Forced inputs and enables: the three basic keys, then the four directions.
enum GameInputSource { kSourceConfirm, kSourceCancel, kSourceSub, kSourceUp, kSourceDown, kSourceLeft, kSourceRight };
// Function keys with a held and pressed pair, in this order.
enum GameFunctionKey { kGameF2, kGameF3, kGameF4, kGameF5, kGameF6, kGameF7, kGameF9, kGameF8 };

struct Game_InputState {
  uint8_t mouseHeld[3] = {};
  uint8_t held[4] = {};
  uint8_t ctrl = 0, shift = 0, ctrlPressed = 0, shiftPressed = 0, alt = 0;
  uint8_t pressed[4] = {};
  // Last pressed wins: vertical pair (up, down) and horizontal pair (left, right).
  uint8_t winner[4] = {};
  uint8_t winner4[4] = {};
  uint8_t mouseNow[3] = {};
  uint8_t mousePressed[3] = {};
  int32_t mouseX = 0, mouseY = 0;
  int32_t direction8 = 0;
  int32_t direction4 = 0;
  int32_t direction4Pressed = 0;
  int32_t direction4Repeat = 0;
  int32_t direction8Changed = 0;
  int32_t direction8Repeat = 0;
  int32_t wheel = 0;
  int32_t mouseDX = 0, mouseDY = 0;
  int32_t vertical = 0, verticalPressed = 0, verticalRepeat = 0;
  int32_t horizontal = 0, horizontalPressed = 0, horizontalRepeat = 0;
  uint8_t live[4] = {};
  uint8_t livePressed[4] = {};
  uint8_t key[4] = {};  // confirm, cancel, sub, extra as the game acts on them
  uint8_t keyPressed[4] = {};
  uint8_t functionHeld[8] = {}, functionPressed[8] = {};
  uint8_t f10 = 0, f10Pressed = 0, f10Released = 0, f11 = 0, f11Pressed = 0, f12 = 0, f12Pressed = 0;
  uint8_t printHeld = 0, printPressed = 0;
  int32_t previousMouseX = 0, previousMouseY = 0;
  int32_t rawMouseX = 0, rawMouseY = 0;
  uint8_t keys[256] = {};
  uint8_t rawKeys[256] = {};
  uint8_t previousKeys[256] = {};
  uint8_t confirmRepeat = 0, cancelRepeat = 0;
  int32_t confirmFrames = 0, cancelFrames = 0;
  uint8_t enter = 0, enterPressed = 0;
  uint32_t joypadBits = 0;
  uint8_t forced[7] = {};
  uint8_t forcedKeys[256] = {};
  uint8_t forcedMouse[3] = {};  // by GameMouseButton
  uint8_t forcedWheelFlag = 0;
  int32_t forcedMouseX = -1000, forcedMouseY = -1000, forcedWheel = -1000;
  uint8_t simulation = 0;
  uint8_t keyEnable[256];
  uint8_t enabled[7] = {1, 1, 1, 1, 1, 1, 1};
  uint8_t enabled2[7] = {1, 1, 1, 1, 1, 1, 1};  // read by the player control
  uint8_t mouseEnabled = 1, joypadEnabled = 1;
  uint8_t escape = 0, escapePressed = 0;
  uint8_t povTrusted = 1;
  uint8_t windowsKey = 0, windowsKeyPressed = 0;
  JoypadDirectState padDirect = {};
  JoypadXInputState padXInput = {};
  uint8_t forcedEnter = 0;
  int32_t povRaw = -1, povLastOrthogonal = -1, povResolved = -1;
  int32_t stickX = 0, stickY = 0, stickRx = 0, stickRy = 0, triggerLeft = 0, triggerRight = -1, stickZ = 0;
  uint8_t deadZonePending = 1;

  Game_InputState() {
    for (uint8_t& e : keyEnable) e = 1;
  }
};
extern Game_InputState GameInput;


// What the devices and the run report for one poll.
struct Game_InputFrame {
  int32_t windowActive = 0;
  uint32_t joypadBits = 0;  // pad 1
  JoypadDirectState direct = {};
  JoypadXInputState xinput = {};
  int32_t xinputRead = 0;  // pad 1 is an XInput pad
  uint8_t keys[256] = {};  // 1 held
  int32_t mouseX = 0, mouseY = 0;
  int32_t mouseButtons = 0;
  int32_t wheel = 0;
  int32_t cursorVisible = 1;
  // The game's screen: W, H and the scale s.
  int32_t screenWidth = 640, screenHeight = 480, screenScale = 1;
  int32_t frameFactor = 1;
  int32_t replayPlaying = 0, replayEnded = 0;
  uint8_t replayInput = 0;  // the replay log's byte for this frame
};

// What the poll asks of the outside.
struct Game_InputEffects {
  int32_t cursor = -1;  // 1 show, 0 hide, -1 leave
  int32_t replayRecorded = 0;
  uint8_t replayByte = 0;  // appended to the replay log when recorded
};

// Kept between polls outside the record.
struct Game_InputHistory {
  uint8_t held[4];
  uint8_t ctrl, shift, print, enter, escape, windowsKey;
  uint8_t live[4];
  uint8_t key[4];
  uint8_t functionHeld[8];
  uint8_t f10, f11, f12;
  int32_t direction8;
  int32_t directionCounter;
  int32_t activeBefore[2];  // the previous poll's window-active flag, then the one before
};

// One poll from the devices into the record.
void PollInput(Game_InputState& state, const Game_InputSettings& settings);
// The poll without device calls: the record from this frame's reads.
Game_InputEffects StepInput(Game_InputState& state, Game_InputHistory& history, const Game_InputFrame& frame,
                            const Game_InputSettings& settings);
// The title loop's reset of the record.
void ResetInputState(Game_InputState& state);

int GetPressedKeyCode(bool remember, bool newOnly, int* lastKey, int code);
int GetPressedPadCode(bool remember, bool newOnly, int* lastCode, int code);
// Slots 0 confirm, 1 cancel, 2 sub.
bool AssignKeyConfig(int code, int slot, bool keyboard, Game_InputSettings& settings);
int PadBitToKeyCode(int slot, bool keyboard, const Game_InputSettings& settings);
std::string GetPadButtonName(int slot, bool keyboard, const Game_InputSettings& settings);
std::string GetKeyName(int scanCode);
