#include "Graphics/Graphics.h"

#include "Graphics/GraphicsHandle.h"
#include "Graphics/GraphicsShape.h"
#include "Graphics/Mask.h"
#include "Software/MemImg.h"

#include "Graphics/GraphicsDrawState.h"

namespace {

void ReloadAllGraphs() {}

struct GraphicsState {
  int hardwareRenderingAllowed = 1;
  int screenWidth = 0;  // 0: not set
  int screenHeight = 0;
  int colorBits = 0;
  int refreshRate = -1;
  int fullScreenResolutionMode = 0;
  int fullScreenScaling = 0;
  void (*restoreCallback)() = nullptr;
  int startingOrFlipping = 0;
  int gdiCompatible = 0;
  int initialised = 0;
  int shuttingDown = 0;
};
GraphicsState g_graphics;

}  // namespace

int SetHardwareRenderingAllowed(int flag) {
  g_graphics.hardwareRenderingAllowed = flag != 0;
  return 0;
}
int GetHardwareRenderingAllowed() { return g_graphics.hardwareRenderingAllowed; }

int SetMainScreenMode(int width, int height, int colorBits, int refreshRate) {
  g_graphics.screenWidth = width;
  g_graphics.screenHeight = height;
  g_graphics.colorBits = colorBits;
  g_graphics.refreshRate = refreshRate;
  return 0;
}

int GetMainScreenSizeSetting(int* width, int* height) {
  bool set = g_graphics.screenWidth > 0 && g_graphics.screenHeight > 0;
  if (width) *width = set ? g_graphics.screenWidth : 640;
  if (height) *height = set ? g_graphics.screenHeight : 480;
  return 0;
}

int GetScreenColorBitDepth() { return g_graphics.colorBits ? g_graphics.colorBits : 16; }
int GetMainScreenRefreshRate() { return g_graphics.refreshRate; }
int SetFullScreenScalingSetting(int mode, int value) {
  g_graphics.fullScreenResolutionMode = mode;
  g_graphics.fullScreenScaling = value;
  return 0;
}
int GetFullScreenResolutionModeSetting() { return g_graphics.fullScreenResolutionMode; }

// No display enumeration exists yet.
int Graphics_Display_CollectInfo_Platform() { return -1; }
int EnsureDisplayInfo() { return Graphics_Display_CollectInfo_Platform(); }
int Graphics_Display_GetSelectedIndex() { return 0; }
int Graphics_Display_GetChosen(tagRECT*, int*, int*) { return -1; }
int Graphics_Screen_SelectFullScreenMode(int* width, int* height) {
  GetMainScreenSizeSetting(width, height);
  return -1;
}
int GetDisplayModeCount(int) { return -1; }
int GetDisplayModeEntry(DisplayModeEntry* mode, int, int) {
  *mode = DisplayModeEntry{640, 480, 32, 60};
  return -1;
}

// The software screens are not built yet: the screen counts as set up so
// that the draw state can select it.
int Graphics_Initialize() {
  if (g_graphics.initialised) return 0;
  // The back ends use the software renderer's product tables too.
  MemImgInitTables();
  if (Graphics_Image_RegisterHandleKinds() < 0 || Mask_Initialize() < 0) {
    Graphics_Shutdown();
    return -1;
  }
  g_graphics.initialised = 1;
  Graphics_DrawState.graphicsInitialised = 1;
  Graphics_DrawState.screenSetUp = 1;
  return Graphics_DrawSetting_Initialize();
}

int Graphics_Shutdown() {
  // Kinds registered by a start that failed half-way are ended too.
  if (g_graphics.initialised) {
    g_graphics.shuttingDown = 1;
    DeleteAllGraphs();
  }
  Mask_Terminate();
  Graphics_Image_TerminateHandleKinds();
  Graphics_FreeWorkBuffers();
  g_graphics.shuttingDown = 0;
  g_graphics.initialised = 0;
  Graphics_DrawState.screenSetUp = 0;
  Graphics_DrawState.graphicsInitialised = 0;
  return 0;
}

int Graphics_IsShuttingDown() { return g_graphics.shuttingDown; }

int SetGraphRestoreCallback(void (*callback)()) {
  g_graphics.restoreCallback = callback ? callback : ReloadAllGraphs;
  return 0;
}
int IsGraphRestoreCallbackSet() { return g_graphics.restoreCallback ? 1 : 0; }
int Graphics_IsStartingOrFlipping() { return g_graphics.startingOrFlipping; }

int Graphics_Screen_Repaint() { return -1; }
int Graphics_Screen_Present() { return -1; }

// No back end runs: the software screen has no device to lose or change.
int Graphics_ChangeScreenMode(int, int, int, int, int, int) { return -1; }
int Graphics_IsChangingScreenMode() { return 0; }
int Graphics_GetRecordedClientSize(int*, int*) { return -1; }
int Graphics_RestoreAfterDeviceLoss() { return -1; }
int WindowToScreenPos(int, int, int*, int*) { return -1; }
void* DirectDraw7_GetObject() { return nullptr; }

int SetGDICompatibleSetting(int flag) {
  g_graphics.gdiCompatible = flag != 0;
  return 0;
}
int GetGDICompatibleSetting() { return g_graphics.gdiCompatible; }
