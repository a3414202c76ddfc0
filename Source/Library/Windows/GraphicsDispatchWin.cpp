#include "Windows/GraphicsDispatchWin.h"

#include "Graphics/GraphicsDispatch.h"
#include "Graphics/GraphicsDrawState.h"
#include "Windows/LibraryWin.h"
#include "Windows/WinAPI.h"
#include "Windows/Window.h"

namespace {

constexpr UINT_PTR kFrontScreenTimerId = 0x7fff;
constexpr UINT kFrontScreenTimerPeriod = 32;

void CALLBACK RepaintFrontScreen(HWND window, UINT, UINT_PTR, DWORD);

// Drawing into the front screen shows without FlipScreen; once another
// screen is drawn to, the timer is not armed again.
void CALLBACK RepaintFrontScreen(HWND window, UINT, UINT_PTR, DWORD) {
  WinAPI_FunctionTable.KillTimerFunc(window, kFrontScreenTimerId);
  if (Graphics_DrawState.renderTargets[0] != -4 || Graphics_DrawState.renderTargetSurfaces[0] != 0) return;
  // A layered window shows only what the present hands it.
  if (WindowState.layeredWindow || WindowState.layeredPerPixelAlpha) return;
  if (Window_GetActiveFlag()) Graphics_Screen_Repaint();
  Graphics_StartFrontScreenTimer();
}

}  // namespace

void Graphics_StartFrontScreenTimer() {
  WinAPI_FunctionTable.SetTimerFunc(Window_GetMainWindowHandle(), kFrontScreenTimerId, kFrontScreenTimerPeriod,
                                    RepaintFrontScreen);
}

int Graphics_Hardware_SetDrawScreenPost_Platform(int screen) {
  WinAPI_Prepare();
  if (GraphicsBackend* backend = Graphics_SelectedBackend()) return backend->SetDrawScreenPost(screen);
  if (screen == -4) Graphics_StartFrontScreenTimer();
  return 0;
}

int Graphics_WaitWhileInactiveOutsidePump() {
  // Inside the library's own message handling the wait would pump recursively.
  if (WindowState.inPump || WindowState.inActivation) return 0;
  return Window_WaitWhileInactive();
}
