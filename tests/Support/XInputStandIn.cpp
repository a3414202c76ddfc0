// A stand-in "xinput1_4.dll" for tests: pad states come from the test
// (StandIn_SetPad) and every vibration sent is recorded (StandIn_GetVibration).
#include <windows.h>
#include <xinput.h>

namespace {

struct Pad {
  bool connected;
  XINPUT_STATE state;
  XINPUT_VIBRATION vibration;
  int vibrationSends;
};
Pad g_pads[4];

}  // namespace

extern "C" {

DWORD WINAPI XInputGetState(DWORD user, XINPUT_STATE* state) {
  if (user >= 4 || !g_pads[user].connected) return ERROR_DEVICE_NOT_CONNECTED;
  g_pads[user].state.dwPacketNumber++;
  *state = g_pads[user].state;
  return ERROR_SUCCESS;
}

DWORD WINAPI XInputSetState(DWORD user, XINPUT_VIBRATION* vibration) {
  if (user >= 4 || !g_pads[user].connected) return ERROR_DEVICE_NOT_CONNECTED;
  g_pads[user].vibration = *vibration;
  g_pads[user].vibrationSends++;
  return ERROR_SUCCESS;
}

void WINAPI StandIn_SetPad(DWORD user, BOOL connected, const XINPUT_GAMEPAD* gamepad) {
  if (user >= 4) return;
  g_pads[user].connected = connected != FALSE;
  if (gamepad) g_pads[user].state.Gamepad = *gamepad;
}

// The number of sends; the last speeds in *vibration.
int WINAPI StandIn_GetVibration(DWORD user, XINPUT_VIBRATION* vibration) {
  if (user >= 4) return -1;
  if (vibration) *vibration = g_pads[user].vibration;
  return g_pads[user].vibrationSends;
}

}  // extern "C"
