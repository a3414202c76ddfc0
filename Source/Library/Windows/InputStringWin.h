#pragma once
// The IME front end: the window's input context, composition and candidate
// lists through Imm32. The system draws none of its IME windows.
#include <windows.h>

// The window procedure's handler of the IME messages.
LRESULT IME_HandleMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
