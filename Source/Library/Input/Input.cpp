#include "Input/Input.h"

namespace {

struct InputState {
  int initialised;
  bool f10Held;
  bool secondPrivateFlag;
};
InputState g_input;

}  // namespace

int Input_Initialize() {
  g_input.initialised = 1;
  return 0;
}

int Input_Terminate() {
  g_input.initialised = 0;
  return 0;
}

// Without devices nothing is read.
int Input_UpdateKeyboardGuarded() { return -1; }
int Input_UpdateJoypadVibration() { return -1; }
int Input_CheckHitKeyAll(int) { return -1; }
int Input_SetupJoypads() { return -1; }
int Input_ReacquireDevices() { return -1; }
int Input_RefreshJoypadVibration() { return -1; }

int Input_SetF10Held(bool held) {
  g_input.f10Held = held;
  return 0;
}

int Input_SetSecondPrivateFlag(bool set) {
  g_input.secondPrivateFlag = set;
  return 0;
}
