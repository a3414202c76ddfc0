// The input and IME entries the window procedure calls with system types.
#include "Windows/WinAPI.h"
#include "Windows/WindowInternal.h"

namespace {

struct InputWinState {
  InputTouchFrame touches;
};
InputWinState g_inputWin;

}  // namespace

int Input_AddTouchFrame(const InputTouchFrame* frame) {
  g_inputWin.touches = *frame;
  return 0;
}

// The window part computes the position.
int Input_GetMousePoint(int* x, int* y) { return Window_GetMousePoint(x, y); }

// Without an IME part every message gets the system's default handling.
LRESULT IME_HandleMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  return WinAPI_DefWindowProc(window, message, wParam, lParam);
}
