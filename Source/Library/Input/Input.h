#pragma once
// Input devices: the keyboard by scan code, the mouse, touch and up to 16
// joypads, read through the platform back end (Windows/InputWin.cpp) and
// turned into device-independent states. Main thread only.
#include <cstdint>

constexpr int kInputMaxPads = 16;
constexpr int kInputKeyToPadBits = 32;
constexpr int kInputKeyToPadCodes = 4;

// 80 bytes: axes in -1000..1000, POV in hundredths of a degree clockwise
// from up (-1 centred), button bytes with bit 7 held.
struct JoypadDirectState {
  int32_t x, y, z, rx, ry, rz;
  int32_t slider[2];
  int32_t pov[4];
  uint8_t buttons[32];
};
static_assert(sizeof(JoypadDirectState) == 80, "direct state layout");

// 26 bytes. Button bytes 0/1 in the pad's bit order: up, down, left, right,
// start, back, left thumb, right thumb, left shoulder, right shoulder, two
// unused, A, B, X, Y.
#pragma pack(push, 2)
struct JoypadXInputState {
  uint8_t buttons[16];
  uint8_t leftTrigger, rightTrigger;
  int16_t thumbLX, thumbLY, thumbRX, thumbRY;
};
#pragma pack(pop)
static_assert(sizeof(JoypadXInputState) == 26, "XInput state layout");

// An XInput pad's report as the system gives it.
struct JoypadXInputReport {
  uint16_t buttons;
  uint8_t leftTrigger, rightTrigger;
  int16_t thumbLX, thumbLY, thumbRX, thumbRY;
};

struct JoypadMotor {
  int32_t playing;
  int32_t power;     // 0-10000
  int32_t duration;  // milliseconds, -1 endless
  int32_t elapsed;
  uint32_t lastStepTime;
  int32_t sentPower;  // the last value sent, -1 none yet
};

struct JoypadRecord {
  uint32_t lastReadTime;
  int32_t everRead;
  JoypadMotor motors[2];
  uint32_t lastVibrationSendTime;
  int32_t deadZoneChanged;
  int32_t deadZone;  // fraction of 65536
  double deadZoneDouble;
  int32_t buttonCount;
  JoypadDirectState direct;
  JoypadXInputState xinput;
  int32_t xinputIndex;  // 0-3, -1 not an XInput pad
  int32_t hasZ, hasR, hasU, hasV, hasPov;  // WinMM capabilities
  wchar_t instanceName[260];
  wchar_t productName[260];
  uint8_t instanceGuid[16];
  uint8_t productGuid[16];
};

struct InputTouchPoint {
  int32_t device;
  int32_t id;
  int32_t x;
  int32_t y;
};
struct InputTouchFrame {
  uint64_t time;  // microseconds
  int32_t pointCount;
  InputTouchPoint points[16];
};

// Tests: reads pad index into its record instead of the devices.
using InputJoypadSource = int (*)(int index, JoypadRecord* pad);

struct InputStateRecord {
  // Kept when the platform start clears the record.
  InputJoypadSource joypadSource;  // null: the devices
  int32_t joypadExclusiveOff;
  int32_t keyToPadSet;
  int32_t keyToPad[kInputMaxPads][kInputKeyToPadBits][kInputKeyToPadCodes];
  int32_t defaultDeadZoneSet;
  int32_t defaultDeadZone;
  double defaultDeadZoneDouble;

  // Cleared from here on.
  int32_t initialised;
  int32_t initFailureLogged;
  uint32_t lastKeyboardReadTime;
  uint8_t keys[256];
  int32_t mouseButtonsValid;
  uint8_t mouseButtons[5];  // left, right, middle, extra 1, extra 2
  int32_t mouseWheel;       // the DirectInput mouse's sum
  int32_t padCount;
  JoypadRecord pads[kInputMaxPads];
  int32_t f10Held;
  int32_t secondPrivateFlag;
  InputTouchFrame touches;
  int32_t keyboardUpdating;
};
extern InputStateRecord InputState;

// ---- Public reads ------------------------------------------------------------
// 0 success and -1 failure unless noted. Pads are numbered 1-16; adding
// 0x1000 merges the keyboard through the key-to-pad table.

int Input_Initialize();
int Input_Terminate();
int Input_CheckHitKey(int scanCode);
// Flags 1 keyboard, 2 joypads, 4 mouse: the first scan code held, -1 for a
// joypad or mouse press, 0 for nothing (and without a window).
int Input_CheckHitKeyAll(int flags);
int Input_GetKeyStateAll(uint8_t keys[256]);
// Bits 1 down, 2 left, 4 right, 8 up, then button j as 0x10 << j.
uint32_t Input_GetJoypadState(int pad);
int Input_GetJoypadDirectState(int pad, JoypadDirectState* out);
int Input_GetJoypadXInputState(int pad, JoypadXInputState* out);
int Input_IsJoypadXInput(int pad);
int Input_SetJoypadDeadZone(int pad, double zone);
int Input_StopJoypadVibration(int pad, int motor);
int Input_UpdateJoypadVibration();
int Input_RefreshJoypadVibration();
int Input_SetupJoypads();
int Input_ReleaseJoypads();
int Input_GetMouseButtons();
int Input_GetMousePoint(int* x, int* y);
int Input_GetMouseWheel(bool clear);
int Input_SetMousePoint(int x, int y);
int Input_GetTouchCount();
int Input_GetTouchPoint(int index, int* x, int* y, int* id, int* device);
int Input_AddTouchFrame(const InputTouchFrame* frame);
// Flags the window procedure sets from private messages.
int Input_SetF10Held(bool held);
int Input_SetSecondPrivateFlag(bool set);
// The pump's keyboard read, skipped while one is already running.
int Input_UpdateKeyboardGuarded();

// ---- Shared with the back end ---------------------------------------------

// Clears the record except the kept fields.
void Input_ResetState();
// Fills the key-to-pad table with the pad-1 defaults.
void Input_SetDefaultKeyToPad();
// A fresh record for the next pad: default dead zone, POVs centred, motors
// stopped. Null when 16 are registered.
JoypadRecord* Input_AddJoypadRecord();
// The system keyboard state by virtual key into key bytes by scan code.
void Input_MapVirtualKeys(const uint8_t virtualKeys[256], uint8_t keys[256]);
// Stick and trigger conversions; deadZone is a fraction of 65536.
int32_t Input_ConvertXInputAxis(int value, int deadZone);
int32_t Input_ConvertXInputTriggers(int left, int right, int deadZone);
int32_t Input_ConvertXInputPov(uint16_t buttons);
void Input_ConvertXInputReport(const JoypadXInputReport& report, int deadZone, JoypadDirectState* direct,
                               JoypadXInputState* state);
int32_t Input_ConvertWinMMAxis(uint32_t raw, int deadZone);
// Bit set of a direct state: axes and the first POV, buttons 0-23.
uint32_t Input_DirectStateBits(const JoypadDirectState& state);
// One vibration step of a motor at time now (milliseconds).
void Input_StepMotor(JoypadMotor* motor, uint32_t now);

int Input_SetJoypadSource(InputJoypadSource source);

// ---- The platform back end ------------------------------------------------

int Input_InitializePlatform();
int Input_TerminatePlatform();
int Input_SetupJoypadsPlatform();
int Input_ReleaseJoypadsPlatform();
int Input_UpdateJoypadState(int index);
int Input_UpdateKeyboardState(bool pumpFirst);
int Input_GetMouseButtonsPlatform();
// The wheel sum in use (after reading the mouse).
int32_t* Input_GetMouseWheelPlatform();
int Input_ApplyJoypadDeadZone(int index);
int Input_UpdateJoypadVibrationPlatform();
int Input_ReacquireDevices();
int Input_SetUseDirectInput(int use);
int Input_SetMousePointPlatform(int x, int y);
// The window facts the reads depend on.
int Input_WaitForActiveWindowPlatform();
int Input_IsClosePostedPlatform();
int Input_HasWindowPlatform();
int Input_IsMouseOverActiveClientPlatform();
uint32_t Input_GetTickPlatform();
