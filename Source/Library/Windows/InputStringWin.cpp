// The IME front end: composition and candidates through Imm32.
#include "Windows/WinAPI.h"
#include "Windows/WindowInternal.h"

LRESULT IME_HandleMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  return WinAPI_DefWindowProc(window, message, wParam, lParam);
}
