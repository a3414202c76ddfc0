#pragma once
// Input devices: keyboard, mouse and joypads. No device back end exists yet.

int Input_Initialize();
int Input_Terminate();
// Per pump call.
int Input_UpdateKeyboardGuarded();
int Input_UpdateJoypadVibration();
int Input_SetupJoypads();
int Input_ReacquireDevices();
int Input_RefreshJoypadVibration();
// Flags the window procedure sets from private messages.
int Input_SetF10Held(bool held);
int Input_SetSecondPrivateFlag(bool set);
// Flags 1 keyboard, 2 joypads, 4 mouse: the state of what is held, 0 for none.
int Input_CheckHitKeyAll(int flags);
