/*
 * Keeps the screen settings and starts, ends and changes the graphics system around them. Before
 * the library is initialised the setters record values in g_graphics; Graphics_Initialize then
 * registers the handle kinds, starts a back end and prepares draw state, fonts and masks, and a
 * failure is undone through Graphics_Shutdown. Graphics_ChangeScreenMode saves the draw state and
 * default font, carries the running back end over or rebuilds it with fallbacks, and restores what
 * it saved. The display functions choose a full-screen mode from the table of monitors, and the
 * position functions convert between window and screen by the scaling rectangle.
 */
#include "Graphics/Graphics.h"

#include <algorithm>
#include <cwchar>
#include <iterator>

#include "Core/Log.h"
#include "Core/ASyncLoad.h"
#include "Font/Font.h"
#include "Graphics/Camera.h"
#include "Graphics/GraphicsDispatch.h"
#include "Graphics/GraphicsDrawState.h"
#include "Graphics/GraphicsHandle.h"
#include "Graphics/GraphicsLight.h"
#include "Graphics/GraphicsLoad.h"
#include "Graphics/GraphicsScreen.h"
#include "Graphics/GraphicsShader.h"
#include "Graphics/GraphicsShape.h"
#include "Graphics/GraphicsTiledFill.h"
#include "Graphics/Mask.h"
#include "Graphics/SoftImage.h"
#include "Graphics/Math3D.h"
#include "Model/Live2D.h"
#include "Model/Model.h"
#include "Software/MemImg.h"
#include "Windows/GraphicsBackendsWin.h"
#include "Windows/GraphicsStartupWin.h"
#include "Windows/LibraryWin.h"
#include "Windows/SystemWin.h"
#include "Windows/Window.h"

namespace {

// One instance, g_graphics, is shared by the functions below. Zero in screenWidth, screenHeight or
// colorBits means not chosen yet and is replaced by 640 x 480 and 16 at the start.
struct GraphicsState {
  // Back-end settings, read by the start.
  int noHardware = 0;
  // Direct3D 11 first; SetAllowDirect3D11(0) leaves it out.
  int direct3D11Disabled = 0;
  // Screen mode.
  int screenWidth = 0;  // 0: not set
  int screenHeight = 0;
  // Graphics_SetMainScreenSizeVars keeps both above 0, which the position conversions rely on when
  // they divide by them or scale with them.
  int mainWidth = 640, mainHeight = 480;
  int colorBits = 0;
  int refreshRate = 0;
  int fullScreenResolutionMode = 0;
  // The mode in use, which can differ from the requested one above:
  // Graphics_Screen_SelectFullScreenMode falls back to 1 or 3 when no fitting mode exists.
  int activeResolutionMode = 0;
  int fullScreenScaling = 0, fullScreenScalingValue = 0;
  int emulation320x240 = 0;
  DisplayModeEntry fullScreenMode = {-1, -1, -1, -1};
  // -1: no choice made, the primary display is used.
  int userDisplayIndex = -1;
  int previousWidth = 0, previousHeight = 0;
  GraphicsRect displayMonitorRect = {0, 0, 0, 0};
  int recordedClientWidth = 0, recordedClientHeight = 0;  // the window's client as the change began
  int changingMode = 0;
  int keepGraphicsOnModeChange = 0;
  // What the running back end calls its device and itself.
  wchar_t deviceName[128] = {};
  wchar_t apiName[32] = {};
  void (*restoreCallback)() = nullptr;
  int startingOrFlipping = 0;
  int gdiCompatible = 0;
  int initialised = 0;
  int shuttingDown = 0;
};
GraphicsState g_graphics;

// A depth other than 32, so 8 and 24 too, gives RGB565.
void SetDefaultPixelFormat(int bits) { MemImgSetDefaultPixelFormat(bits == 32 ? MemImgFormatXRGB8888 : MemImgFormatRGB565); }

// The six cleared frames the start presents, so the window shows the
// background at once.
void PresentClearedFrames() {
  for (int i = 0; i < 6; ++i) {
    if (MEMIMG* screen = Graphics_DrawState.softwareBackScreen) {
      int red = 0, green = 0, blue = 0;
      Graphics_GetBackgroundColor(&red, &green, &blue);
      MemImgClear(screen, nullptr, MakeColorCodeForFormat(screen->Base->ColorFormatDesc, red, green, blue, 0));
    } else {
      Graphics_Hardware_ClearDrawScreen_Platform(nullptr);
    }
    Graphics_Present.flipping = 1;
    Graphics_SelectedScreen().PresentFrame();
    Graphics_Present.previousPresentTime = Graphics_Present.lastPresentTime;
    Graphics_Present.flipping = 0;
    Graphics_Present.lastPresentTime = Time_GetNowPerformanceCount();
  }
}

// Everything a start made so far, ended: also the kinds of a start that
// failed half-way, so that a retry registers them afresh.
void EndGraphics() {
  // initialised is raised after the back end has started, so an earlier failure skips the handle
  // deletions and runs just the terminations below.
  if (g_graphics.initialised) {
    g_graphics.shuttingDown = 1;
    // The mask's surfaces and the models' buffers go before the graphs
    // they draw into and from.
    Mask_Terminate();
    MV1_DeleteAllModelHandles();
    MV1_DeleteAllModelBaseHandles();
    Live2D_DeleteAllModelHandles();
    DeleteAllGraphs();
    // Their device objects go while the back end still runs.
    for (int kind : {HandleType_VertexBuffer, HandleType_IndexBuffer, HandleType_ShaderConstantBuffer,
                     HandleType_Shader})
      Handle_DeleteAllOfType(kind, nullptr);
  }
  Graphics_Light_Terminate();
  Graphics_Screen_ReleaseSoftScreens();
  Graphics_Hardware_Terminate_Platform();
  Graphics_FreeVertexListBuffer();
  Graphics_Image_TerminateHandleKinds();
  Graphics_FreeWorkBuffers();
  g_graphics.shuttingDown = 0;
  g_graphics.initialised = 0;
  g_graphics.deviceName[0] = g_graphics.apiName[0] = L'\0';
  g_graphics.displayMonitorRect = GraphicsRect{0, 0, 0, 0};
  Graphics_DrawState.screenSetUp = 0;
  Graphics_DrawState.graphicsInitialised = 0;
}

void RestoreAllGraphs() { Graphics_Image_RestoreAllGraphs(); }

template <size_t N>
void StoreName(wchar_t (&buffer)[N], const wchar_t* name) {
  // wcsncpy writes no terminator when the name fills N - 1 units, so the last unit is set by hand;
  // a null name is stored as an empty one.
  std::wcsncpy(buffer, name ? name : L"", N - 1);
  buffer[N - 1] = L'\0';
}

// The running hardware back end carried through the new mode with its
// device and handles; false when it could not be (it is then down, and the
// caller rebuilds the graphics system).
bool ChangeModeKeepingGraphics(int width, int height, int colorBits, int refreshRate) {
  GraphicsState& g = g_graphics;
  if (!g.keepGraphicsOnModeChange || !g.initialised || !Graphics_IsHardwareRunning()) return false;
  // The new values are stored before the platform call. If that fails, the caller's rebuild
  // attempts store their own set, so nothing is put back here.
  Graphics_SetMainScreenSizeVars(width, height);
  g.activeResolutionMode = g.fullScreenResolutionMode;
  g.refreshRate = refreshRate;
  g.colorBits = colorBits;
  SetDefaultPixelFormat(colorBits);
  if (Graphics_RestoreOrChangeGraphicsSystem_Platform(1, width, height, colorBits, refreshRate) != 0) {
    Log_AddUTF16(L"グラフィックスを保ったままの画面モード変更に失敗しました\n");
    return false;
  }
  // The draw screen again, at its new size, with its draw area and camera.
  SetActiveDrawScreen(GetActiveDrawScreen());
  return true;
}

// What a rebuild of the graphics resets and the game expects to find again:
// the draw state, the brightness beside it and the default font.
struct ModeChangeKeep {
  DrawStateSnapshot drawState;
  int wholeDrawArea;
  uint32_t brightness;
  int font;
  wchar_t fontName[Font_NameUnits];
  int fontSize, fontThickness, fontType, fontCharSet, fontEdgeSize, fontItalic, fontSpacing;
};

void KeepForModeChange(ModeChangeKeep& keep) {
  Graphics_DrawSetting_SaveSnapshot(&keep.drawState);
  const GraphicsRect& area = keep.drawState.drawArea;
  // Noted separately because the new screen may have another size: an area of 0, 0, 640, 480 on a
  // 640 x 480 screen has to become the whole new area, while a smaller one returns as it was.
  keep.wholeDrawArea = area.left == 0 && area.top == 0 && area.right == Graphics_CameraTarget.width &&
                       area.bottom == Graphics_CameraTarget.height;
  keep.brightness = Graphics_DrawState.brightness;
  const int font = Font_State.defaultHandle;
  // The short circuit keeps the font calls back until the graphics are up and the handle is valid;
  // the other font fields are filled when keep.font is 1 and must not be read otherwise.
  keep.font = g_graphics.initialised && Font_CheckHandle(font) &&
              Font_GetState(keep.fontName, &keep.fontSize, &keep.fontThickness, font, &keep.fontType,
                            &keep.fontCharSet, &keep.fontEdgeSize, &keep.fontItalic) == 0;
  if (keep.font) keep.fontSpacing = Font_GetSpace(font);
}

void RestoreFontAfterModeChange(const ModeChangeKeep& keep) {
  if (!keep.font) return;
  Font_SetDefaultState(keep.fontName, keep.fontSize, keep.fontThickness, keep.fontType, keep.fontCharSet,
                       keep.fontEdgeSize, keep.fontItalic);
  Font_SetDefaultSpace(keep.fontSpacing);
}

// Render target 0 is the draw screen again and the other slots are empty;
// then the draw state as it was. A draw area that covered the whole draw
// screen covers the whole of its new size.
void RestoreDrawStateAfterModeChange(const ModeChangeKeep& keep) {
  GraphicsDrawState& ds = Graphics_DrawState;
  SetShaderRenderTarget(0, ds.renderTargets[0], ds.renderTargetSurfaces[0], ds.renderTargetMipLevels[0]);
  Graphics_EmptyRenderTargetSlots(0);
  Graphics_DrawSetting_RestoreSnapshot(&keep.drawState);
  if (keep.wholeDrawArea) SetDrawAreaRect(0, 0, Graphics_CameraTarget.width, Graphics_CameraTarget.height);
  // The brightness is packed as 0xRRGGBB: 0x80FF40 gives 128, 255 and 64.
  SetBrightnessRGB(keep.brightness >> 16 & 0xFF, keep.brightness >> 8 & 0xFF, keep.brightness & 0xFF);
}

}  // namespace

int SetHardwareRenderingAllowed(int flag) {
  // The choice is read when the back end starts, so it is refused once the library is initialised.
  if (Library_IsInitialized()) return -1;
  g_graphics.noHardware = flag ? 0 : 1;
  return 0;
}
int GetHardwareRenderingAllowed() { return g_graphics.noHardware ? 0 : 1; }
// Forbidding hardware means software drawing: Direct3D 9 is not chosen in its place.
int SetAllowHardwareRendering(int flag) { return SetHardwareRenderingAllowed(flag); }

int SetAllowDirect3D11(int flag) {
  if (Library_IsInitialized()) return -1;
  g_graphics.direct3D11Disabled = flag ? 0 : 1;
  return 0;
}
int Graphics_GetDirect3D11Disabled() { return g_graphics.direct3D11Disabled; }

int SelectGraphicsDeviceType(int type) {
  if (Library_IsInitialized() || type < 0 || type > 3) return -1;
  // Type 0 asks for no hardware: the software renderer.
  g_graphics.noHardware = type == 0 ? 1 : 0;
  // Undoes an earlier SetAllowDirect3D11(0). Type 3 ends with both restrictions lifted and leaves
  // the choice to the start.
  g_graphics.direct3D11Disabled = 0;
  // Types 1 and 2: Direct3D 9 with the plain or the extended objects.
  if (type == 1 || type == 2) return Graphics_Hardware_SelectDirect3D9_Platform(type == 2) == 0 ? 0 : -1;
  return 0;
}

int Graphics_SetMainScreenSizeVars(int width, int height) {
  g_graphics.screenWidth = width;
  g_graphics.screenHeight = height;
  g_graphics.mainWidth = width > 0 ? width : 640;
  g_graphics.mainHeight = height > 0 ? height : 480;
  return Math_SetAspectBaseSize(g_graphics.mainWidth, g_graphics.mainHeight);
}

// Before initialisation the values are just recorded. Afterwards the mode is changed at once: 0
// means the request took hold, -1 a refusal or another mode, -2 the fall-back to 640 x 480.
int SetMainScreenMode(int width, int height, int colorBits, int refreshRate) {
  if (colorBits == 0) colorBits = 16;
  if (g_graphics.emulation320x240) {
    width = 320;
    height = 240;
  }
  if (width <= 0 || height <= 0) return -1;
  // Before the start a 24-bit request is kept, so that the start refuses it
  // with its own message.
  const bool initialised = Library_IsInitialized() != 0;
  if (colorBits != 8 && colorBits != 16 && colorBits != 32 && (initialised || colorBits != 24)) return -1;
  if (!initialised) {
    Graphics_SetMainScreenSizeVars(width, height);
    g_graphics.refreshRate = refreshRate;
    g_graphics.colorBits = colorBits;
    SetDefaultPixelFormat(colorBits);
    return 0;
  }
  const int oldWidth = g_graphics.screenWidth, oldHeight = g_graphics.screenHeight;
  const int oldBits = g_graphics.colorBits, oldRefresh = g_graphics.refreshRate;
  // The result is not used, because the call also returns 0 after falling back to another mode;
  // the state it leaves shows what happened.
  Graphics_ChangeScreenMode(width, height, colorBits, 0, refreshRate, 0);
  const bool sizeMatches = g_graphics.screenWidth == width && g_graphics.screenHeight == height;
  // In full screen with a resolution mode other than 0, size alone decides; depth and refresh rate
  // are not compared.
  const bool fullScreenMode = Window_GetWindowModeFlag() == 0 && g_graphics.activeResolutionMode != 0;
  if (sizeMatches && (fullScreenMode || (g_graphics.colorBits == colorBits && g_graphics.refreshRate == refreshRate)))
    return 0;
  // With 800 x 600 running and 1280 x 720 refused, a return to 800 x 600 is unchanged and gives
  // -1, while 640 x 480 at 16 bits and refresh 0 gives -2.
  const bool unchanged = g_graphics.screenWidth == oldWidth && g_graphics.screenHeight == oldHeight &&
                         g_graphics.colorBits == oldBits && g_graphics.refreshRate == oldRefresh;
  if (unchanged || g_graphics.screenWidth != 640 || g_graphics.screenHeight != 480) return -1;
  return fullScreenMode || (g_graphics.colorBits == 16 && g_graphics.refreshRate == 0) ? -2 : -1;
}

int GetMainScreenSizeSetting(int* width, int* height) {
  if (width) *width = g_graphics.mainWidth;
  if (height) *height = g_graphics.mainHeight;
  return 0;
}

int GetScreenSizeAndDepth(int* width, int* height, int* colorBits) {
  if (width) *width = g_graphics.screenWidth;
  if (height) *height = g_graphics.screenHeight;
  if (colorBits) *colorBits = g_graphics.colorBits;
  return 0;
}

int Graphics_SetScreenColorBitDepth(int colorBits) {
  g_graphics.colorBits = colorBits;
  SetDefaultPixelFormat(colorBits);
  return 0;
}
int GetScreenColorBitDepth() { return g_graphics.colorBits ? g_graphics.colorBits : 16; }
int GetMainScreenRefreshRate() { return g_graphics.refreshRate; }
int SetFullScreenScalingSetting(int mode, int value) {
  g_graphics.fullScreenScaling = mode;
  g_graphics.fullScreenScalingValue = value;
  return 0;
}
int Graphics_GetFullScreenScalingMode() { return g_graphics.fullScreenScaling; }
int SetFullScreenResolutionSetting(int mode) {
  const bool changed = mode != g_graphics.fullScreenResolutionMode;
  g_graphics.fullScreenResolutionMode = mode;
  g_graphics.activeResolutionMode = mode;
  // forceAlways is 1 in the change because size, depth and rate stay the same, and it would
  // otherwise return early. Before initialisation or in a window the setting is just recorded.
  if (changed && Library_IsInitialized() && Window_GetWindowModeFlag() == 0) {
    Window_ApplyStyle(1);
    Graphics_ChangeScreenMode(-1, -1, -1, 0, -1, 1);
  }
  return 0;
}
int GetFullScreenResolutionModeSetting() { return g_graphics.activeResolutionMode; }
int SetScreen320x240Emulation(int flag) {
  if (Library_IsInitialized()) return -1;
  g_graphics.emulation320x240 = flag;
  if (flag) {
    SetMainScreenMode(320, 240, GetScreenColorBitDepth(), g_graphics.refreshRate);
    SetFullScreenScalingSetting(1, 0);
  }
  return 0;
}
int GetScreen320x240Emulation() { return g_graphics.emulation320x240; }
int UsesFullScreenResolutionMode() {
  return Window_GetWindowModeFlag() == 0 && g_graphics.activeResolutionMode != 0 ? 1 : 0;
}

int EnsureDisplayInfo() {
  // The table is collected on first use; later calls find it and just report its count.
  if (!Graphics_Display_GetTable(nullptr) && Graphics_Display_CollectInfo_Platform() < 0) return -1;
  int count = 0;
  Graphics_Display_GetTable(&count);
  return count;
}

int Graphics_Display_GetSelectedIndex() {
  int count = 0, primary = 0;
  if (!Graphics_Display_GetTable(&count, &primary)) return 0;
  // A chosen index beyond the present table falls back to the primary display.
  return g_graphics.userDisplayIndex >= 0 && g_graphics.userDisplayIndex < count ? g_graphics.userDisplayIndex
                                                                                  : primary;
}

int Graphics_Display_GetChosen(tagRECT* rect, int* dpiX, int* dpiY) {
  if (EnsureDisplayInfo() <= 0) return -1;
  const DisplayInfo& d = Graphics_Display_GetTable(nullptr)[Graphics_Display_GetSelectedIndex()];
  if (rect) *reinterpret_cast<GraphicsRect*>(rect) = d.rect;
  if (dpiX) *dpiX = d.dpiX;
  if (dpiY) *dpiY = d.dpiY;
  return 0;
}

int SelectDisplayIndex(int index) {
  const int count = EnsureDisplayInfo();
  if (count <= 0) return -1;
  if (index < 0) {
    int x = 0, y = 0;
    if (Graphics_Display_GetCursorPos(&x, &y) < 0) return -1;
    const DisplayInfo* table = Graphics_Display_GetTable(nullptr);
    index = -1;
    for (int i = 0; i < count && index < 0; ++i) {
      const GraphicsRect& r = table[i].rect;
      // Right and bottom are exclusive, so neighbours do not overlap: x = 1920 misses a display
      // from 0 to 1920 and matches one from 1920 to 3840.
      if (x >= r.left && x < r.right && y >= r.top && y < r.bottom) index = i;
    }
    if (index < 0) return -1;
  }
  if (index >= count) return -1;
  g_graphics.userDisplayIndex = index;
  return 0;
}

int GetDisplayModeCount(int displayIndex) {
  const int count = EnsureDisplayInfo();
  if (count <= 0 || displayIndex < 0 || displayIndex >= count) return -1;
  return Graphics_Display_GetTable(nullptr)[displayIndex].modeCount;
}

// The entry is filled with -1 first, so a bad index leaves no old values in it.
// GetDisplayModeCount checks the display index before the table is read.
int GetDisplayModeEntry(DisplayModeEntry* mode, int modeIndex, int displayIndex) {
  *mode = DisplayModeEntry{-1, -1, -1, -1};
  const int modes = GetDisplayModeCount(displayIndex);
  if (modes < 0 || modeIndex < 0 || modeIndex >= modes) return -1;
  *mode = Graphics_Display_GetTable(nullptr)[displayIndex].modes[modeIndex];
  return 0;
}

// Picks the display mode for full screen from the resolution mode: 0 the desktop's, 1 the
// desktop's if the screen fits in it, 2 an exact multiple of the screen, 3 the largest. A mode
// that cannot be met moves on, from 2 to 1 and from 1 to 3, and activeResolutionMode records where
// it ended.
int Graphics_Screen_SelectFullScreenMode(int* width, int* height) {
  GraphicsState& g = g_graphics;
  if (g.screenWidth == 0 || g.screenHeight == 0) Graphics_SetMainScreenSizeVars(640, 480);
  const bool haveInfo = EnsureDisplayInfo() > 0;
  if (g.colorBits == 0) {
    g.colorBits = 16;
    SetDefaultPixelFormat(16);
  }
  g.activeResolutionMode = g.fullScreenResolutionMode;
  const DisplayInfo* d = haveInfo ? &Graphics_Display_GetTable(nullptr)[Graphics_Display_GetSelectedIndex()] : nullptr;
  const int sw = g.mainWidth, sh = g.mainHeight;
  const auto desktop = [&] {
    if (d) g.fullScreenMode = {d->width, d->height, d->colorBits, d->refreshRate};
    else Graphics_Display_GetDesktopMode(&g.fullScreenMode);
  };
  // Largest by area; the wanted colour depth decides between equal areas. 1280 x 720 at that depth
  // loses to 1920 x 1080 at another. With no mode in the list the entries stay -1.
  const auto largest = [&] {
    DisplayModeEntry best = {-1, -1, -1, -1}, bestBits = {-1, -1, -1, -1};
    const auto area = [](const DisplayModeEntry& m) { return static_cast<int64_t>(m.width) * m.height; };
    for (int i = 0; d && i < d->modeCount; ++i) {
      const DisplayModeEntry& m = d->modes[i];
      if (best.width < 0 || area(m) > area(best)) best = m;
      if (m.colorBits == g.colorBits && (bestBits.width < 0 || area(m) > area(bestBits))) bestBits = m;
    }
    g.fullScreenMode = bestBits.width >= 0 && area(bestBits) >= area(best) ? bestBits : best;
  };
  int mode = g.activeResolutionMode;
  if (mode == 2) {
    // The smallest exact multiple of the screen, best class first.
    const DisplayModeEntry* found[3] = {};
    // Class 0 takes any depth, class 1 the wanted depth, class 2 also the wanted refresh rate,
    // where 0 accepts any rate. Each keeps its smallest factor, the first found on a tie.
    int factor[3] = {0, 0, 0};
    for (int i = 0; d && i < d->modeCount; ++i) {
      const DisplayModeEntry& m = d->modes[i];
      // For 640 x 480, 1280 x 960 passes with factor 2; 1920 x 1080 fails, as 1080 is no multiple
      // of 480.
      if (m.width % sw != 0 || m.height % sh != 0 || m.width / sw != m.height / sh || m.width / sw < 1) continue;
      const int k = m.width / sw;
      const bool bits = m.colorBits == g.colorBits;
      const bool exact = bits && (g.refreshRate == 0 || m.refreshRate == g.refreshRate);
      const bool classes[3] = {true, bits, exact};
      for (int c = 0; c < 3; ++c)
        if (classes[c] && (!found[c] || k < factor[c])) found[c] = &m, factor[c] = k;
      // No later entry can beat an exact match at factor 1.
      if (exact && k == 1) break;
    }
    if (found[2]) {
      g.fullScreenMode = *found[2];
      // Scaling is needed, so the active mode becomes 3. The local mode stays 2, which keeps
      // largest() below from replacing the entry just chosen.
      if (factor[2] != 1) g.activeResolutionMode = 3;
    } else if (found[1] || found[0]) {
      g.fullScreenMode = found[1] ? *found[1] : *found[0];
      g.activeResolutionMode = 3;
    } else {
      // Both variables move to 1, so the test below runs in this same call.
      g.activeResolutionMode = mode = 1;
    }
  }
  if (mode == 1) {
    if (d && d->width >= sw && d->height >= sh) desktop();
    else g.activeResolutionMode = mode = 3;
  }
  if (mode == 0) desktop();
  if (mode == 3) largest();
  if (width) *width = g.fullScreenMode.width;
  if (height) *height = g.fullScreenMode.height;
  return 0;
}

const DisplayModeEntry* Graphics_Screen_GetFullScreenMode() { return &g_graphics.fullScreenMode; }

// Fits the screen into the target by height first, and by width when that comes out too wide,
// centring the rest. 640 x 480 in 1920 x 1080 becomes 1440 x 1080 from x 240 to 1680; 1280 x 720
// in 1280 x 1024 keeps its size and starts at y 152.
int Graphics_Screen_ComputeScalingRect(int screenWidth, int screenHeight, int targetWidth, int targetHeight,
                                       GraphicsRect* rect) {
  if (screenWidth <= 0 || screenHeight <= 0) return -1;
  int w = screenWidth * targetHeight / screenHeight, h = targetHeight;
  if (w >= targetWidth) {
    w = targetWidth;
    h = screenHeight * targetWidth / screenWidth;
  }
  const int left = (targetWidth - w) / 2, top = (targetHeight - h) / 2;
  *rect = {left, top, left + w, top + h};
  return 0;
}

int Graphics_Screen_GetScalingRect(GraphicsRect* rect) {
  const int mode = g_graphics.activeResolutionMode;
  // Mode 2 shows the screen without this rectangle, so *rect is left untouched although the result
  // is 0; callers have to test for mode 2 first.
  if (mode != 0 && mode != 1 && mode != 3) return 0;
  int width = 0, height = 0;
  if (mode == 3) {
    width = g_graphics.fullScreenMode.width;
    height = g_graphics.fullScreenMode.height;
  } else if (EnsureDisplayInfo() > 0) {
    const DisplayInfo& d = Graphics_Display_GetTable(nullptr)[Graphics_Display_GetSelectedIndex()];
    width = d.width;
    height = d.height;
  } else {
    DisplayModeEntry desktop;
    Graphics_Display_GetDesktopMode(&desktop);
    width = desktop.width;
    height = desktop.height;
  }
  return Graphics_Screen_ComputeScalingRect(g_graphics.mainWidth, g_graphics.mainHeight, width, height, rect);
}

int Graphics_SetDisplayMonitorRect(const GraphicsRect* rect) {
  g_graphics.displayMonitorRect = rect ? *rect : GraphicsRect{0, 0, 0, 0};
  return 0;
}

int WindowToScreenPos(int windowX, int windowY, int* screenX, int* screenY) {
  const int mode = g_graphics.activeResolutionMode;
  // Positions are made relative to the monitor before the mode is looked at, so mode 2 gets the
  // offset removed too.
  windowX -= g_graphics.displayMonitorRect.left;
  windowY -= g_graphics.displayMonitorRect.top;
  if (mode == 2) {
    if (screenX) *screenX = windowX;
    if (screenY) *screenY = windowY;
    return 0;
  }
  if (mode != 0 && mode != 1 && mode != 3) return 0;
  GraphicsRect r;
  // A degenerate rectangle (no display mode at all) has no scale to undo.
  if (Graphics_Screen_GetScalingRect(&r) < 0 || r.right <= r.left || r.bottom <= r.top) {
    if (screenX) *screenX = windowX;
    if (screenY) *screenY = windowY;
    return 0;
  }
  // The multiplication comes before the division, as integers would otherwise lose the fraction:
  // with the rectangle from 240 to 1680 and a 640-wide screen, 960 gives 720 * 640 / 1440 = 320.
  if (screenX) *screenX = (windowX - r.left) * g_graphics.mainWidth / (r.right - r.left);
  if (screenY) *screenY = (windowY - r.top) * g_graphics.mainHeight / (r.bottom - r.top);
  return 0;
}

// Applies the scaling in the other direction: 320 on a 640-wide screen in a rectangle from 240 to
// 1680 gives 1440 * 320 / 640 + 240 = 960. Positions pass through unchanged in mode 2 or when no
// rectangle can be computed.
int ScreenToWindowPos(int screenX, int screenY, int* windowX, int* windowY) {
  const int mode = g_graphics.activeResolutionMode;
  GraphicsRect r;
  if (mode == 2 || ((mode == 0 || mode == 1 || mode == 3) && Graphics_Screen_GetScalingRect(&r) < 0)) {
    if (windowX) *windowX = screenX;
    if (windowY) *windowY = screenY;
    return 0;
  }
  if (mode != 0 && mode != 1 && mode != 3) return 0;
  if (windowX) *windowX = (r.right - r.left) * screenX / g_graphics.mainWidth + r.left;
  if (windowY) *windowY = (r.bottom - r.top) * screenY / g_graphics.mainHeight + r.top;
  return 0;
}

int Graphics_Initialize() {
  GraphicsState& g = g_graphics;
  if (g.initialised) return 0;
  g.startingOrFlipping = 1;
  if (g.screenWidth == 0 || g.screenHeight == 0) Graphics_SetMainScreenSizeVars(640, 480);
  if (g.colorBits == 0) {
    g.colorBits = 16;
    SetDefaultPixelFormat(16);
  }
  BaseImage_SetScreenColorSource(0, g.colorBits);
  bool ok = Graphics_Image_RegisterHandleKinds() >= 0 && Graphics_Hardware_Start_Platform() >= 0;
  if (ok) {
    BaseImage_SetScreenColorSource(Graphics_IsHardwareRunning(), g.colorBits);
    // Raised before the remaining steps, so that a failure in one of them makes Graphics_Shutdown
    // delete the handles made up to then.
    g.initialised = 1;
    Graphics_DrawState.graphicsInitialised = 1;
    Graphics_DrawState.screenSetUp = 1;
    if (!Graphics_IsHardwareRunning()) ok = Graphics_Screen_CreateSoftScreens() >= 0;
    else Graphics_Hardware_ApplyInitialDeviceState_Platform();
  }
  if (ok) {
    Graphics_DrawSetting_Initialize();
    MemImgInitTables();
    Font_RegisterHandleKind();
    ok = Mask_Initialize() >= 0 && (Graphics_Hardware_AfterStart_Platform() >= 0 || !Graphics_IsHardwareRunning());
  }
  if (ok) PresentClearedFrames();
  g.startingOrFlipping = 0;
  // Graphics_Shutdown leaves initialised at 0, so another start can follow with other values.
  if (!ok) {
    Graphics_Shutdown();
    return -1;
  }
  return 0;
}

int Graphics_Shutdown() {
  // The fonts' glyphs live in graphs.
  Font_Terminate();
  // Kinds registered by a start that failed half-way are ended too.
  EndGraphics();
  return 0;
}

int Graphics_ChangeScreenMode(int width, int height, int colorBits, int force, int refreshRate, int forceAlways) {
  GraphicsState& g = g_graphics;
  g.changingMode = 1;
  Graphics_FlushPending();
  // -1 keeps the present value, as SetFullScreenResolutionSetting asks for with all four.
  if (width == -1) width = g.mainWidth;
  if (height == -1) height = g.mainHeight;
  if (colorBits == -1) colorBits = GetScreenColorBitDepth();
  if (refreshRate == -1) refreshRate = g.refreshRate;
  if (width == g.mainWidth && height == g.mainHeight && colorBits == GetScreenColorBitDepth() &&
      refreshRate == g.refreshRate && !force && !forceAlways) {
    g.changingMode = 0;
    return 0;
  }
  Log_AddUTF16(L"画面モード変更処理を開始します\n");
  Log_Indent();
  ModeChangeKeep keep;
  // Has to run before the graphics go down, as draw state and font are read from the live system.
  KeepForModeChange(keep);
  const int oldWidth = g.mainWidth, oldHeight = g.mainHeight, oldBits = GetScreenColorBitDepth();
  const int oldRefresh = g.refreshRate;
  g.previousWidth = oldWidth;
  g.previousHeight = oldHeight;
  double scaleX = 1, scaleY = 1;
  Window_GetDisplayScale(&scaleX, &scaleY);
  g.recordedClientWidth = static_cast<int>(oldWidth * scaleX);
  g.recordedClientHeight = static_cast<int>(oldHeight * scaleY);
  if (!Library_IsInitialized() && !Library_IsInitializing()) {
    Log_Unindent();
    g.changingMode = 0;
    return 0;
  }
  const bool kept = ChangeModeKeepingGraphics(width, height, colorBits, refreshRate);
  if (!kept && g.initialised) {
    // Soft images keep copies of a screen that is about to go.
    DeleteAllSoftImages();
    Graphics_Shutdown();
  }
  // Stores a full set of values and starts with them. A failed Graphics_Initialize cleans up after
  // itself, so attempts can follow one another.
  const auto apply = [&g](int w, int h, int bits, int refresh) {
    Graphics_SetMainScreenSizeVars(w, h);
    g.activeResolutionMode = g.fullScreenResolutionMode;
    g.refreshRate = refresh;
    g.colorBits = bits;
    SetDefaultPixelFormat(bits);
    return Graphics_Initialize() == 0;
  };
  // A 320 x 240 screen the system refuses is emulated on a 640 x 480 one.
  const auto emulated = [&] {
    if (width != 320 || height != 240) return false;
    Graphics_SetMainScreenSizeVars(640, 480);
    SetScreen320x240Emulation(1);
    return Graphics_Initialize() == 0;
  };
  // The first attempt that starts ends the chain: the kept system, the requested mode, a 640 x 480
  // start for 320 x 240, the old mode, then 640 x 480 with 16 and with 32 bits. A fallback also
  // counts as started, so the function returns 0 and SetMainScreenMode compares the values itself.
  const bool started = kept || apply(width, height, colorBits, refreshRate) || emulated() ||
                       apply(oldWidth, oldHeight, oldBits, oldRefresh) || apply(640, 480, 16, 0) ||
                       apply(640, 480, 32, 0);
  if (!started) {
    Log_AddUTF16(L"予期せぬ画面モード変更不能現象が起きました2\n");
    Log_Unindent();
    g.changingMode = 0;
    return -1;
  }
  if (Window_GetWindowModeFlag() != 0 || g.activeResolutionMode == 0) Window_ApplyStyle(1);
  Log_Unindent();
  Log_AddUTF16(L"画面モード変更処理は正常に終了しました\n");
  Library_PumpMessagesCore();
  // The font's glyphs live in graphs: it is set again once the graphics are back.
  RestoreFontAfterModeChange(keep);
  RestoreDrawStateAfterModeChange(keep);
  Window_ApplyDragFileAccept();
  // Lowered at the very end, because Graphics_GetRecordedClientSize answers while this is set.
  g.changingMode = 0;
  return 0;
}

int Graphics_IsChangingScreenMode() { return g_graphics.changingMode; }
int SetKeepGraphicsOnModeChange(int flag) {
  g_graphics.keepGraphicsOnModeChange = flag ? 1 : 0;
  return 0;
}
int Graphics_GetKeepGraphicsOnModeChange() { return g_graphics.keepGraphicsOnModeChange; }

int Graphics_SetDeviceName(const wchar_t* name) {
  StoreName(g_graphics.deviceName, name);
  return 0;
}
int Graphics_SetAPIName(const wchar_t* name) {
  StoreName(g_graphics.apiName, name);
  return 0;
}
const wchar_t* Graphics_GetDeviceName() { return g_graphics.deviceName; }
const wchar_t* Graphics_GetAPIName() { return g_graphics.apiName; }
int Graphics_GetRecordedClientSize(int* width, int* height) {
  // The recorded size belongs to a change in progress; outside one the outputs are left as they
  // are.
  if (!g_graphics.changingMode) return -1;
  if (width) *width = g_graphics.recordedClientWidth;
  if (height) *height = g_graphics.recordedClientHeight;
  return 0;
}

int Graphics_IsShuttingDown() { return g_graphics.shuttingDown; }

int SetGraphRestoreCallback(void (*callback)()) {
  // Null installs the default restore, not an empty slot, so IsGraphRestoreCallbackSet returns 1
  // after such a call as well.
  g_graphics.restoreCallback = callback ? callback : RestoreAllGraphs;
  return 0;
}
int IsGraphRestoreCallbackSet() { return g_graphics.restoreCallback ? 1 : 0; }
int Graphics_RunGraphRestore() {
  const int async = ASyncLoad_GetUseFlag();
  // Asynchronous loading is off while the graphs and fonts are recreated, so that what the
  // callback loads is not deferred, and gets its old setting back afterwards.
  ASyncLoad_SetUseFlag(0);
  (g_graphics.restoreCallback ? g_graphics.restoreCallback : RestoreAllGraphs)();
  Font_RecreateAll();
  ASyncLoad_SetUseFlag(async);
  return 0;
}
int Graphics_IsStartingOrFlipping() { return g_graphics.startingOrFlipping || Graphics_Present.flipping; }

int SetGDICompatibleSetting(int flag) {
  g_graphics.gdiCompatible = flag != 0;
  // A live Direct3D 9 device follows at once: its dialog-box mode is what
  // lets GDI draw over it.
  if (Graphics_GetBackendSelector() == 1 && Graphics_IsHardwareRunning()) {
    // The mode is switched off first and then on if asked for, so a flag of 0 ends with it off.
    Graphics_Hardware_SetDialogBoxMode_Platform(0);
    if (flag) Graphics_Hardware_SetDialogBoxMode_Platform(1);
  }
  return 0;
}
int GetGDICompatibleSetting() { return g_graphics.gdiCompatible; }
