#pragma once
// The IME front end: composition and candidates through Imm32.
#include <windows.h>

// The window procedure's handler of the IME messages.
LRESULT IME_HandleMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
