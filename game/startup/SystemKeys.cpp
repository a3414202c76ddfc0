#include "startup/SystemKeys.h"

#include <windows.h>

#include <cmath>

#include "Graphics/GraphicsScreen.h"
#include "Graphics/GraphicsShape.h"
#include "Image/BaseImage.h"
#include "Windows/Window.h"
#include "data/BasicData.h"
#include "map/MapState.h"
#include "map/ScreenState.h"
#include "startup/FramePacing.h"
#include "startup/GameFiles.h"
#include "startup/GameInput.h"
#include "startup/GameSettings.h"
#include "startup/GameText.h"
#include "startup/StartupConstants.h"

namespace {

// The basic data's switches of the system keys.
enum SystemKeySwitch { kSwitchF4 = 22, kSwitchF5 = 23, kSwitchF11 = 25, kSwitchF12 = 26 };

bool Switch(SystemKeySwitch key) { return BasicData.byteSettings[key] != 0; }
bool Pressed(GameFunctionKey key) { return GameInput.functionPressed[key] != 0; }

bool Maximised() { return IsZoomed(Window_GetMainWindowHandle()) != 0; }
void SendSystemCommand(WPARAM command) { SendMessageW(Window_GetMainWindowHandle(), WM_SYSCOMMAND, command, 0); }

// The library ignores a scale it already has: the small step first makes the
// second call take effect.
void SetScale(double scale) {
  Window_SetDisplayScale(scale + 0.001, -1.0);
  Window_SetDisplayScale(scale, -1.0);
}

void KeepTopOnScreen() {
  int x = 0, y = 0;
  Window_GetPosition(&x, &y);
  if (y < 0) Window_SetPosition(x, 0);
}

void ChangeWindowSize() {
  double scaleX = 1.0;
  Window_GetDisplayScale(&scaleX, nullptr);
  const int s = static_cast<int>(scaleX + 0.01);
  const Game_RunSettings& r = RunSettings;
  if (r.WindowModeFlag == 1) {
    const bool fits = GetSystemMetrics(SM_CXFULLSCREEN) >= r.WindowWidth * (s + 1.01) &&
                      GetSystemMetrics(SM_CYFULLSCREEN) >= r.WindowHeight * (s + 1.01);
    const bool maximised = Maximised();
    if (maximised || fits) {
      SendSystemCommand(SC_RESTORE);
      Window_SetStyleMode(kNormalWindowStyle);
      SetScale(maximised ? 1.0 : s + 1.0);
      Window_SetIconResourceId(kGameIconResource);
      KeepTopOnScreen();
    } else {
      Window_SetStyleMode(kFramelessWindowStyle);
      SendSystemCommand(SC_MAXIMIZE);
    }
    Window_SetMouseVisible(MapState.mouseCursorShown);
  } else {
    Window_SetDisplayScale(1.0, -1.0);
    KeepTopOnScreen();
  }
}

void ToggleFullWindow() {
  Game_RunSettings& r = RunSettings;
  const bool fromFullScreen = r.WindowModeFlag <= 0;
  if (fromFullScreen) {
    ChangeWindowMode(1);
    Window_SetMouseVisible(MapState.mouseCursorShown);
  }
  if (fromFullScreen || Maximised()) {
    if (!fromFullScreen) SendSystemCommand(SC_RESTORE);
    Window_SetStyleMode(kNormalWindowStyle);
    SetScale(1.0);
    Window_SetIconResourceId(kGameIconResource);
  } else {
    Window_SetStyleMode(kFramelessWindowStyle);
    SendSystemCommand(SC_MAXIMIZE);
  }
  r.WindowModeFlag = 1;
}

void ResetToTitle() {
  ScreenState.titleReturnReason = 1;
  DrawFilledRectangleShape(0, 0, RunSettings.WindowWidth, RunSettings.WindowHeight, GetScreenColorCode(0, 0, 0));
  FlipScreen();
  ScreenState.sceneIndex = 0;
  ScreenState.firstFrame = 1;
}

}  // namespace

void CopySelectedTextToClipboard() {
  const Game_RunSettings& r = RunSettings;
  if (r.SelectedText_to_ClipBoard_F2 < 1 || r.ClipBoard_Use < 1) return;
  const int cursor = ScreenState.choiceResult;
  if (cursor < 0 || cursor > 9) return;
  SetClipboardText(StripTextCodes(ScreenState.choiceTexts[cursor]).c_str());
}

int HandleSystemKeys() {
  Game_RunSettings& r = RunSettings;
  if (r.SelectedText_to_ClipBoard_F2 == 1 && Pressed(kGameF2)) CopySelectedTextToClipboard();
  if (Pressed(kGameF4) && Switch(kSwitchF4)) ChangeWindowSize();
  if (Pressed(kGameF5) && Switch(kSwitchF5)) {
    SetFrameSkipMode((FrameSkip.Mode + 1) % 3);
    r.FrameSkip = FrameSkip.Mode;
  }
  const bool f11 = r.TestPlayFlag ? GameInput.shift && GameInput.f11Pressed : GameInput.f11Pressed && Switch(kSwitchF11);
  if (f11) ToggleFullWindow();
  if (GameInput.f12Pressed && r.F12_Reset != 0 && Switch(kSwitchF12)) ResetToTitle();
  return -1;
}
