/*
 * Puts finished frames on the screen and looks after the software renderer's screen images. A
 * present closes a bracket left open by the mask, draws the log on top, hands the frame to the
 * selected screen and then updates the timing and draw call counters in Graphics_Present. The
 * layered window path reads the back screen by briefly changing the current draw target. The soft
 * screens are made and released as a set, and the draw state's software pointers are kept in step
 * with them.
 */
#include "Graphics/GraphicsScreen.h"

#include <cstring>

#include "Core/Log.h"
#include "Core/LogScreen.h"
#include "Graphics/Camera.h"
#include "Graphics/GraphicsCapture.h"
#include "Graphics/Graphics.h"
#include "Graphics/GraphicsDispatch.h"
#include "Graphics/GraphicsDrawState.h"
#include "Graphics/Mask.h"
#include "Windows/GraphicsScreenWin.h"
#include "Windows/GraphicsStartupWin.h"
#include "Windows/LibraryWin.h"
#include "Windows/SystemWin.h"
#include "Windows/WindowLayered.h"

GraphicsSoftScreens Graphics_SoftScreens;
GraphicsPresentState Graphics_Present;

namespace {

// A 16-bit screen gets RGB565; every other depth gets XRGB8888.
int ScreenPixelFormat() { return GetScreenColorBitDepth() == 16 ? MemImgFormatRGB565 : MemImgFormatXRGB8888; }

// The log goes over the whole screen, unblended and at full brightness,
// whatever the game left set; its settings come back afterwards.
void DrawLogScreen() {
  // Saves the draw area, blend mode and brightness first, since the setters below overwrite them
  // in the shared draw state.
  GraphicsDrawState& ds = Graphics_DrawState;
  const GraphicsRect area = ds.drawArea;
  const int blendMode = ds.blendMode, blendParam = ds.blendParam;
  const uint32_t brightness = ds.brightness;
  int width = 0, height = 0;
  GetMainScreenSizeSetting(&width, &height);
  SetDrawAreaRect(0, 0, width, height);
  SetBlendModeAndParam(GraphicsBlend_None, 0);
  SetBrightnessRGB(255, 255, 255);
  // While this is set, a present requested by the log's own drawing returns at once instead of
  // starting another log drawing inside this one.
  Graphics_Present.logDrawing = 1;
  LogScreen_Draw();
  Graphics_Present.logDrawing = 0;
  SetDrawAreaRect(area.left, area.top, area.right, area.bottom);
  SetBlendModeAndParam(blendMode, blendParam);
  // Brightness is kept packed as red, green, blue from bit 16 down: 0xFF8040 is given back as 255,
  // 128, 64.
  SetBrightnessRGB(static_cast<int>(brightness >> 16 & 0xFF), static_cast<int>(brightness >> 8 & 0xFF),
                   static_cast<int>(brightness & 0xFF));
}

}  // namespace

// The flipping flag is raised for the whole present and lowered on both ways out below it. The log
// has to be drawn before PresentFrame, or it would miss the frame being shown.
int Graphics_Screen_Present() {
  GraphicsPresentState& p = Graphics_Present;
  // A present asked for while the log is drawn is the outer present's: its
  // flag stays as it is.
  if (p.logDrawing) return 0;
  p.flipping = 1;
  if (!Library_IsInitialized() || System_GetEndRequest()) {
    p.flipping = 0;
    return -1;
  }
  // A bracket the mask keeps open is closed before the frame is shown.
  Mask_CloseDeferredBracket();
  if (LogScreen_IsActive()) DrawLogScreen();
  const int result = Graphics_SelectedScreen().PresentFrame();
  // The old time is moved along before the new one is stored, so the two values span the last
  // frame. The draw call count is handed over and restarted in the same way, even when
  // PresentFrame reports a failure.
  p.previousPresentTime = p.lastPresentTime;
  p.lastPresentTime = Time_GetNowPerformanceCount();
  p.lastFrameDrawCalls = p.drawCalls;
  p.drawCalls = 0;
  p.flipping = 0;
  return result;
}

int FlipScreen() { return Graphics_Screen_Present(); }

// Lends the back screen to the layered window update. Both the target handles and the camera's
// target size are swapped, then put back whether or not the lock succeeded.
int Graphics_Screen_PresentLayered() {
  GraphicsDrawState& ds = Graphics_DrawState;
  GraphicsCameraTarget& target = Graphics_CameraTarget;
  const int screen = ds.renderTargets[0], surface = ds.renderTargetSurfaces[0], level = ds.renderTargetMipLevels[0];
  const int targetWidth = target.width, targetHeight = target.height;
  int width = 0, height = 0;
  GetMainScreenSizeSetting(&width, &height);
  // The back screen is read whatever the game draws into now.
  ds.renderTargets[0] = -2;
  ds.renderTargetSurfaces[0] = 0;
  ds.renderTargetMipLevels[0] = 0;
  target.width = width;
  target.height = height;
  const GraphicsRect whole{0, 0, width, height};
  BASEIMAGE view;
  // The view is filled in only when the lock returns 0, so it is used, and the unlock made, in
  // that case alone.
  const int locked = Graphics_Screen_LockForRead(&whole, &view, -1, -1, -1, 1, 0);
  if (locked == 0) {
    Window_UpdateLayeredFromBackBuffer(&view);
    Graphics_Screen_UnlockForRead();
  }
  ds.renderTargets[0] = screen;
  ds.renderTargetSurfaces[0] = surface;
  ds.renderTargetMipLevels[0] = level;
  target.width = targetWidth;
  target.height = targetHeight;
  return locked == 0 ? 0 : -1;
}

int Graphics_Screen_Repaint() {
  // This preparation applies to a running hardware back end; a software screen goes straight to
  // the present.
  if (Graphics_IsHardwareRunning()) Graphics_Hardware_PrepareFrontScreenPresent_Platform(nullptr);
  return Graphics_Screen_Present();
}

// Makes the four images at the main screen's size and in one shared format. The first failure
// returns -1 and keeps what was already made; the release function checks each image, so it can
// also clear a partly made set.
int Graphics_Screen_CreateSoftScreens() {
  GraphicsSoftScreens& s = Graphics_SoftScreens;
  int width = 0, height = 0;
  GetMainScreenSizeSetting(&width, &height);
  const int format = ScreenPixelFormat();
  if (MemImgCreateSimple(&s.virtualScreen, width, height, format) < 0) {
    Log_AddUTF16(L"仮画面用の MEMIMG の作成に失敗しました\n");
    return -1;
  }
  if (MemImgCreateSimple(&s.auxiliaryScreen, width, height, format) < 0) {
    Log_AddUTF16(L"補助用の MEMIMG の作成に失敗しました\n");
    return -1;
  }
  for (int i = 0; i < 2; ++i) {
    std::memset(&s.spareScreens[i], 0, sizeof s.spareScreens[i]);
    if (MemImgCreate(&s.spareScreens[i], width, height, 0, format, 0, i) < 0) return -1;
  }
  int red = 0, green = 0, blue = 0;
  Graphics_GetBackgroundColor(&red, &green, &blue);
  MemImgClear(&s.virtualScreen, nullptr,
              MakeColorCodeForFormat(s.virtualScreen.Base->ColorFormatDesc, red, green, blue, 0));
  // Software drawing starts out on the virtual screen, which has just been cleared to the
  // background colour.
  Graphics_DrawState.softwareBackScreen = &s.virtualScreen;
  Graphics_DrawState.softwareRenderTarget = &s.virtualScreen;
  return 0;
}

int Graphics_Screen_ReleaseSoftScreens() {
  GraphicsSoftScreens& s = Graphics_SoftScreens;
  for (MEMIMG* image : {&s.virtualScreen, &s.auxiliaryScreen, &s.spareScreens[0], &s.spareScreens[1]})
    if (MemImgIsValid(image)) MemImgRelease(image);
  std::memset(&s, 0, sizeof s);
  // A window made later may get the same handle and size, not the picture.
  Graphics_Software_ForgetShownFrame();
  // The pointers are cleared only if they still refer to the virtual screen, so a different render
  // target chosen meanwhile is left alone.
  if (Graphics_DrawState.softwareBackScreen == &s.virtualScreen) Graphics_DrawState.softwareBackScreen = nullptr;
  if (Graphics_DrawState.softwareRenderTarget == &s.virtualScreen) Graphics_DrawState.softwareRenderTarget = nullptr;
  return 0;
}

// Gives the format for kinds 0 to 4 and null for any other. The table is built on the first call
// and lives until the program ends, so callers may keep the pointer but must not free it.
const ColorFormat* Graphics_GetDisplayColorFormat(int kind) {
  struct Masks {
    int bits;
    uint32_t red, green, blue;
  };
  // Kind 0 has six green bits, kinds 1 and 2 have five for each colour, and kinds 3 and 4 differ
  // only in red and blue being swapped.
  static constexpr Masks kMasks[5] = {{16, 0xF800, 0x07E0, 0x001F},
                                      {16, 0xF800, 0x07C0, 0x003E},
                                      {16, 0x7C00, 0x03E0, 0x001F},
                                      {32, 0x000000FF, 0x0000FF00, 0x00FF0000},
                                      {32, 0x00FF0000, 0x0000FF00, 0x000000FF}};
  static const struct Table {
    ColorFormat formats[5];
    Table() {
      for (int i = 0; i < 5; ++i)
        ColorFormat_Setup(&formats[i], kMasks[i].bits, kMasks[i].red, kMasks[i].green, kMasks[i].blue, 0, 0, 0, 0);
    }
  } table;
  return kind >= 0 && kind < 5 ? &table.formats[kind] : nullptr;
}

int Graphics_RestoreAfterDeviceLoss() {
  // A failed restore is reported, so that drawing does not go on into a dead device.
  return Graphics_RestoreOrChangeGraphicsSystem_Platform(0, -1, -1, -1, -1);
}
