#include "Input/Input.h"

#include <cstddef>
#include <cstring>

#include "Core/Log.h"

InputStateRecord InputState;

namespace {

constexpr int kDefaultDeadZone = 22937;  // 0.35 of 65536
constexpr int kScanCapsLock = 58, kScanKana = 112, kScanKanji = 148, kScanF10 = 68;

// Virtual key : scan code, in the order the later entries win (both Enter
// keys follow Return).
constexpr uint8_t kVirtualKeyToScan[][2] = {
    {0x41, 0x1E}, {0x42, 0x30}, {0x43, 0x2E}, {0x44, 0x20}, {0x45, 0x12}, {0x46, 0x21}, {0x47, 0x22},
    {0x48, 0x23}, {0x49, 0x17}, {0x4A, 0x24}, {0x4B, 0x25}, {0x4C, 0x26}, {0x4D, 0x32}, {0x4E, 0x31},
    {0x4F, 0x18}, {0x50, 0x19}, {0x51, 0x10}, {0x52, 0x13}, {0x53, 0x1F}, {0x54, 0x14}, {0x55, 0x16},
    {0x56, 0x2F}, {0x57, 0x11}, {0x58, 0x2D}, {0x59, 0x15}, {0x5A, 0x2C}, {0x30, 0x0B}, {0x31, 0x02},
    {0x32, 0x03}, {0x33, 0x04}, {0x34, 0x05}, {0x35, 0x06}, {0x36, 0x07}, {0x37, 0x08}, {0x38, 0x09},
    {0x39, 0x0A}, {0x25, 0xCB}, {0x26, 0xC8}, {0x27, 0xCD}, {0x28, 0xD0}, {0xBB, 0x27}, {0xBA, 0x92},
    {0xDB, 0x1A}, {0xDD, 0x1B}, {0xC0, 0x91}, {0xE2, 0x2B}, {0xBC, 0x33}, {0xDE, 0x90}, {0xDF, 0x29},
    {0xBD, 0x0C}, {0xDC, 0x7D}, {0xBE, 0x34}, {0xBF, 0x35}, {0x2E, 0xD3}, {0x1B, 0x01}, {0x20, 0x39},
    {0x08, 0x0E}, {0x09, 0x0F}, {0x0D, 0x1C}, {0x90, 0x45}, {0x60, 0x52}, {0x61, 0x4F}, {0x62, 0x50},
    {0x63, 0x51}, {0x64, 0x4B}, {0x65, 0x4C}, {0x66, 0x4D}, {0x67, 0x47}, {0x68, 0x48}, {0x69, 0x49},
    {0x6A, 0x37}, {0x6B, 0x4E}, {0x6D, 0x4A}, {0x6E, 0x53}, {0x6F, 0xB5}, {0x0D, 0x9C}, {0xA0, 0x2A},
    {0xA1, 0x36}, {0xA2, 0x1D}, {0xA3, 0x9D}, {0x21, 0xC9}, {0x22, 0xD1}, {0x23, 0xCF}, {0x24, 0xC7},
    {0x2D, 0xD2}, {0xA4, 0x38}, {0xA5, 0xB8}, {0x91, 0x46}, {0x5D, 0xDD}, {0x14, 0x3A}, {0x2C, 0xB7},
    {0x13, 0xC5}, {0x5B, 0xDB}, {0x5C, 0xDC}, {0xF4, 0x94}, {0x1C, 0x79}, {0x1D, 0x7B}, {0xF2, 0x70},
    {0x70, 0x3B}, {0x71, 0x3C}, {0x72, 0x3D}, {0x73, 0x3E}, {0x74, 0x3F}, {0x75, 0x40}, {0x76, 0x41},
    {0x77, 0x42}, {0x78, 0x43}, {0x79, 0x44}, {0x7A, 0x57}, {0x7B, 0x58},
};
static_assert(sizeof kVirtualKeyToScan / sizeof kVirtualKeyToScan[0] == 110, "110 key pairs");

// Pad 1's keys per bit: down, left, right, up, then buttons 1-10.
constexpr int kDefaultKeyToPad[][2] = {
    {0x50, 0xD0}, {0x4B, 0xCB}, {0x4D, 0xCD}, {0x48, 0xC8}, {0x2C, -1}, {0x2D, -1}, {0x2E, -1},
    {0x1E, -1},   {0x1F, -1},   {0x20, -1},   {0x10, -1},   {0x11, -1}, {0x01, -1}, {0x39, -1},
};

constexpr uint32_t kDown = 1, kLeft = 2, kRight = 4, kUp = 8;

bool ValidPadIndex(int index) { return index >= 0 && index < InputState.padCount; }

void UpdatePad(int index) {
  if (InputState.joypadSource) {
    InputState.joypadSource(index, &InputState.pads[index]);
  } else {
    Input_UpdateJoypadState(index);
  }
}

// The first query of each read initialises input and reports nothing; a
// failed start also reads as nothing (never as everything held).
bool Prepare() {
  Input_WaitForActiveWindowPlatform();
  if (InputState.initialised) return true;
  if (Input_IsClosePostedPlatform()) return false;
  if (Input_Initialize() != 0 && !InputState.initFailureLogged) {
    InputState.initFailureLogged = 1;
    Log_AddUTF16(L"入力関連の初期化に失敗しました\n");
  }
  return false;
}

void ReadKeyboard(bool pumpFirst) {
  if (InputState.keyboardUpdating) return;
  InputState.keyboardUpdating = 1;
  Input_UpdateKeyboardState(pumpFirst);
  InputState.keyboardUpdating = 0;
}

bool KeyHeld(int scanCode) { return scanCode > 0 && scanCode < 256 && (InputState.keys[scanCode] & 0x80); }

void ClearDirectState(JoypadDirectState* state) {
  std::memset(state, 0, sizeof *state);
  for (int32_t& pov : state->pov) pov = -1;
}

}  // namespace

// ---- Record upkeep ------------------------------------------------------------

void Input_ResetState() {
  InputStateRecord& s = InputState;
  constexpr size_t kept = offsetof(InputStateRecord, initialised);
  std::memset(reinterpret_cast<char*>(&s) + kept, 0, sizeof s - kept);
}

void Input_SetDefaultKeyToPad() {
  for (auto& pad : InputState.keyToPad)
    for (auto& bit : pad)
      for (int32_t& code : bit) code = -1;
  int bit = 0;
  for (const auto& keys : kDefaultKeyToPad) {
    InputState.keyToPad[0][bit][0] = keys[0];
    InputState.keyToPad[0][bit][1] = keys[1];
    bit++;
  }
  InputState.keyToPadSet = 1;
}

JoypadRecord* Input_AddJoypadRecord() {
  if (InputState.padCount >= kInputMaxPads) return nullptr;
  JoypadRecord& pad = InputState.pads[InputState.padCount];
  std::memset(&pad, 0, sizeof pad);
  pad.deadZone = InputState.defaultDeadZone;
  pad.deadZoneDouble = InputState.defaultDeadZoneDouble;
  pad.xinputIndex = -1;
  ClearDirectState(&pad.direct);
  for (JoypadMotor& motor : pad.motors) {
    motor.power = 10000;
    motor.sentPower = -1;
  }
  return &pad;
}

void Input_MapVirtualKeys(const uint8_t virtualKeys[256], uint8_t keys[256]) {
  std::memset(keys, 0, 256);
  for (const auto& pair : kVirtualKeyToScan) keys[pair[1]] = virtualKeys[pair[0]];
}

// ---- Conversions ----------------------------------------------------------------

int32_t Input_ConvertXInputAxis(int value, int deadZone) {
  if (value <= -32768) return -1000;
  if (value >= 32767) return 1000;
  const int h = static_cast<int16_t>(static_cast<int64_t>(deadZone) * 32767 / 65536);
  if (value < -h) return (value + h) * 1000 / (32767 - h);
  if (value > h) return (value - h) * 1000 / (32767 - h);
  return 0;
}

int32_t Input_ConvertXInputTriggers(int left, int right, int deadZone) {
  const int w = static_cast<int>(static_cast<int64_t>(deadZone) * 255 / 65536);
  int32_t z = 0;
  if (left > w) z += (left - w) * 1000 / (255 - w);
  if (right > w) z += (w - right) * 1000 / (255 - w);
  return z;
}

int32_t Input_ConvertXInputPov(uint16_t buttons) {
  const bool up = buttons & 1, down = buttons & 2, left = buttons & 4, right = buttons & 8;
  if (up && !left && !right) return 0;
  if (up && right) return 4500;
  if (right && !up && !down) return 9000;
  if (down && right) return 13500;
  if (down && !left && !right) return 18000;
  if (down && left) return 22500;
  if (left && !up && !down) return 27000;
  if (up && left) return 31500;
  return -1;
}

void Input_ConvertXInputReport(const JoypadXInputReport& report, int deadZone, JoypadDirectState* direct,
                               JoypadXInputState* state) {
  for (int i = 0; i < 16; i++) state->buttons[i] = (report.buttons >> i) & 1;
  state->leftTrigger = report.leftTrigger;
  state->rightTrigger = report.rightTrigger;
  state->thumbLX = report.thumbLX;
  state->thumbLY = report.thumbLY;
  state->thumbRX = report.thumbRX;
  state->thumbRY = report.thumbRY;
  direct->x = Input_ConvertXInputAxis(report.thumbLX, deadZone);
  direct->rx = Input_ConvertXInputAxis(report.thumbRX, deadZone);
  direct->y = -Input_ConvertXInputAxis(report.thumbLY, deadZone);
  direct->ry = -Input_ConvertXInputAxis(report.thumbRY, deadZone);
  // A, B, X, Y, shoulders, back, start, thumbs.
  constexpr uint16_t kButtonBits[10] = {0x1000, 0x2000, 0x4000, 0x8000, 0x100, 0x200, 0x20, 0x10, 0x40, 0x80};
  for (int i = 0; i < 10; i++) direct->buttons[i] = (report.buttons & kButtonBits[i]) ? 0x80 : 0;
  direct->pov[0] = Input_ConvertXInputPov(report.buttons);
  direct->pov[1] = direct->pov[2] = direct->pov[3] = -1;
  direct->z = Input_ConvertXInputTriggers(report.leftTrigger, report.rightTrigger, deadZone);
}

int32_t Input_ConvertWinMMAxis(uint32_t raw, int deadZone) {
  if (raw == 0) return -1000;
  if (raw == 32767) return 0;
  if (raw == 65535) return 1000;
  const int64_t r = raw;
  const int64_t h = (deadZone & 0x1FFFF) / 2;
  const int64_t g = 32768 - h;
  if (r < g) return static_cast<int32_t>(-((g - r) * 1000 / g));
  if (r > 32768 + h) return static_cast<int32_t>(((r - h) * 1000 - 32768000) / g);
  return 0;
}

uint32_t Input_DirectStateBits(const JoypadDirectState& state) {
  uint32_t bits = 0;
  if (state.x < 0) bits |= kLeft;
  if (state.x > 0) bits |= kRight;
  if (state.y < 0) bits |= kUp;
  if (state.y > 0) bits |= kDown;
  switch (state.pov[0]) {
    case 0: bits |= kUp; break;
    case 4500: bits |= kUp | kRight; break;
    case 9000: bits |= kRight; break;
    case 13500: bits |= kDown | kRight; break;
    case 18000: bits |= kDown; break;
    case 22500: bits |= kDown | kLeft; break;
    case 27000: bits |= kLeft; break;
    case 31500: bits |= kUp | kLeft; break;
    default: break;
  }
  for (int j = 0; j < 24; j++)
    if (state.buttons[j] & 0x80) bits |= 0x10u << j;
  return bits;
}

void Input_StepMotor(JoypadMotor* motor, uint32_t now) {
  if (motor->playing && motor->duration >= 0) {
    const int32_t step = static_cast<int32_t>(now - motor->lastStepTime);
    if (step > 0) motor->elapsed += step;
    if (motor->elapsed >= motor->duration) {
      motor->playing = 0;
      motor->power = 10000;
    }
  }
  motor->lastStepTime = now;
}

// ---- Life cycle ------------------------------------------------------------------

int Input_Initialize() {
  if (InputState.initialised) return 0;
  if (!InputState.defaultDeadZoneSet) {
    InputState.defaultDeadZoneSet = 1;
    InputState.defaultDeadZone = kDefaultDeadZone;
    InputState.defaultDeadZoneDouble = 0.35;
  }
  if (Input_InitializePlatform() != 0) {
    InputState.initialised = 0;
    return -1;
  }
  for (JoypadRecord& pad : InputState.pads)
    for (int32_t& pov : pad.direct.pov) pov = -1;
  InputState.initialised = 1;
  return 0;
}

int Input_Terminate() {
  Input_TerminatePlatform();
  InputState.initialised = 0;
  return 0;
}

int Input_SetupJoypads() {
  if (!InputState.initialised) return -1;
  if (Input_SetupJoypadsPlatform() != 0) return -1;
  Log_AddUTF16(L"ジョイパッドの初期化は正常に終了しました\n");
  return 0;
}

int Input_ReleaseJoypads() { return Input_ReleaseJoypadsPlatform(); }

int Input_UpdateKeyboardGuarded() {
  if (InputState.initialised) ReadKeyboard(false);
  return 0;
}

// ---- Keyboard -------------------------------------------------------------------

int Input_CheckHitKey(int scanCode) {
  if (!Prepare()) return 0;
  ReadKeyboard(true);
  return KeyHeld(scanCode) ? 1 : 0;
}

int Input_GetKeyStateAll(uint8_t keys[256]) {
  if (!Prepare()) {
    std::memset(keys, 0, 256);
    return 0;
  }
  ReadKeyboard(true);
  for (int k = 0; k < 256; k++) keys[k] = (InputState.keys[k] & 0x80) ? 1 : 0;
  return 0;
}

int Input_CheckHitKeyAll(int flags) {
  if (!Input_HasWindowPlatform()) return 0;
  if (!Prepare()) return 0;
  if (flags & 1) {
    ReadKeyboard(true);
    for (int k = 0; k < 256; k++) {
      if (k == kScanCapsLock || k == kScanKana || k == kScanKanji) continue;
      if (InputState.keys[k] & 0x80) return k;
    }
    if (InputState.f10Held) return kScanF10;
  }
  if (flags & 2) {
    for (int pad = 1; pad <= InputState.padCount; pad++)
      if (Input_GetJoypadState(pad) != 0) return -1;
  }
  if ((flags & 4) && Input_IsMouseOverActiveClientPlatform() && Input_GetMouseButtons() != 0) return -1;
  return 0;
}

int Input_SetJoypadSource(InputJoypadSource source) {
  InputState.joypadSource = source;
  return 0;
}

int Input_SetF10Held(bool held) {
  InputState.f10Held = held;
  return 0;
}

int Input_SetSecondPrivateFlag(bool set) {
  InputState.secondPrivateFlag = set;
  return 0;
}

// ---- Joypads --------------------------------------------------------------------

uint32_t Input_GetJoypadState(int pad) {
  if (!Prepare()) return 0;
  const bool merge = (pad & 0x1000) != 0;
  const int index = (pad & ~0x1000) - 1;
  uint32_t bits = 0;
  if (ValidPadIndex(index)) {
    UpdatePad(index);
    bits = Input_DirectStateBits(InputState.pads[index].direct);
  }
  // Pad 0 merges through row 0 like pad 1; rows beyond the table merge nothing.
  const int row = index < 0 ? 0 : index;
  if (merge && index >= -1 && row < kInputMaxPads) {
    ReadKeyboard(true);
    for (int bit = 0; bit < kInputKeyToPadBits; bit++)
      for (int32_t code : InputState.keyToPad[row][bit])
        if (KeyHeld(code)) {
          bits |= 1u << bit;
          break;
        }
  }
  return bits;
}

int Input_GetJoypadDirectState(int pad, JoypadDirectState* out) {
  const bool ready = Prepare();
  if (!ready || !ValidPadIndex(pad - 1)) {
    ClearDirectState(out);
    return -1;
  }
  UpdatePad(pad - 1);
  *out = InputState.pads[pad - 1].direct;
  return 0;
}

int Input_GetJoypadXInputState(int pad, JoypadXInputState* out) {
  const bool ready = Prepare();
  if (!ready || !ValidPadIndex(pad - 1) || InputState.pads[pad - 1].xinputIndex < 0) {
    std::memset(out, 0, sizeof *out);
    return -1;
  }
  UpdatePad(pad - 1);
  *out = InputState.pads[pad - 1].xinput;
  return 0;
}

int Input_IsJoypadXInput(int pad) {
  if (!Prepare() || !ValidPadIndex(pad - 1)) return -1;
  return InputState.pads[pad - 1].xinputIndex >= 0 ? 1 : 0;
}

int Input_SetJoypadDeadZone(int pad, double zone) {
  if (!Prepare() || !ValidPadIndex(pad - 1)) return 0;
  if (zone < 0) zone = 0;
  if (zone > 1) zone = 1;
  JoypadRecord& record = InputState.pads[pad - 1];
  const int fraction = static_cast<int>(zone * 65536);
  record.deadZoneDouble = zone;
  if (fraction != record.deadZone) {
    record.deadZone = fraction;
    record.deadZoneChanged = 1;
    Input_ApplyJoypadDeadZone(pad - 1);
  }
  return 0;
}

int Input_StopJoypadVibration(int pad, int motor) {
  if (!Prepare() || !ValidPadIndex(pad - 1) || motor > 1) return 0;
  for (int m = 0; m < 2; m++) {
    if (motor >= 0 && m != motor) continue;
    JoypadMotor& state = InputState.pads[pad - 1].motors[m];
    if (!state.playing) continue;
    state.playing = 0;
    state.power = 10000;
  }
  return Input_RefreshJoypadVibration();
}

int Input_UpdateJoypadVibration() {
  if (!InputState.initialised) return 0;
  const uint32_t now = Input_GetTickPlatform();
  for (int i = 0; i < InputState.padCount; i++)
    for (JoypadMotor& motor : InputState.pads[i].motors) Input_StepMotor(&motor, now);
  return Input_UpdateJoypadVibrationPlatform();
}

int Input_RefreshJoypadVibration() {
  if (!InputState.initialised) return 0;
  return Input_UpdateJoypadVibrationPlatform();
}

// ---- Mouse and touch -------------------------------------------------------------

int Input_GetMouseButtons() { return Input_GetMouseButtonsPlatform(); }

int Input_GetMouseWheel(bool clear) {
  int32_t* sum = Input_GetMouseWheelPlatform();
  const int notches = *sum / 120;
  if (clear) *sum %= 120;
  return notches;
}

int Input_SetMousePoint(int x, int y) { return Input_SetMousePointPlatform(x, y); }

int Input_AddTouchFrame(const InputTouchFrame* frame) {
  InputState.touches = *frame;
  if (InputState.touches.pointCount > 16) InputState.touches.pointCount = 16;
  if (InputState.touches.pointCount < 0) InputState.touches.pointCount = 0;
  return 0;
}

int Input_GetTouchCount() { return InputState.touches.pointCount; }

int Input_GetTouchPoint(int index, int* x, int* y, int* id, int* device) {
  if (index < 0 || index >= InputState.touches.pointCount) return -1;
  const InputTouchPoint& point = InputState.touches.points[index];
  if (x) *x = point.x;
  if (y) *y = point.y;
  if (id) *id = point.id;
  if (device) *device = point.device;
  return 0;
}
