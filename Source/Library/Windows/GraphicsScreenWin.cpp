#include "Windows/GraphicsScreenWin.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "Graphics/Graphics.h"
#include "Graphics/GraphicsDrawState.h"
#include "Graphics/GraphicsScreen.h"
#include "Graphics/ScreenScale.h"
#include "Windows/DirectDrawWin.h"
#include "Windows/WinAPI.h"
#include "Windows/Window.h"
#include "Windows/WindowLayered.h"

namespace {

// A 40-byte header and the three bit-field masks over the MEMIMG's own rows.
struct ScreenDibHeader {
  BITMAPINFOHEADER header;
  DWORD masks[3];
  DWORD spare;
};

void DescribeScreen(const MEMIMG& screen, ScreenDibHeader* dib) {
  const ColorFormat& f = *screen.Base->ColorFormatDesc;
  *dib = {};
  dib->header.biSize = sizeof(BITMAPINFOHEADER);
  // The row length in pixels: the width raised to the pitch.
  dib->header.biWidth = screen.Base->Pitch / f.BytesPerPixel;
  dib->header.biHeight = -screen.Height;
  dib->header.biPlanes = 1;
  dib->header.biBitCount = static_cast<WORD>(f.BytesPerPixel * 8);
  dib->header.biCompression = BI_BITFIELDS;
  dib->masks[0] = f.RedMask;
  dib->masks[1] = f.GreenMask;
  dib->masks[2] = f.BlueMask;
}

// The enlarged screen of a whole-number window scale.
struct ScreenScaleState {
  std::vector<uint8_t> pixels;
};
ScreenScaleState g_screenScale;

// Stretches the screen into the rectangle. A whole-number enlargement is
// made here and copied 1:1, which gives the system stretch's pixels in a
// fraction of its time; any other size goes to the system.
void PresentStretched(HDC dc, int x, int y, int width, int height, const void* bits, const BITMAPINFO* info,
                      int imageWidth, int imageHeight) {
  WinAPIFunctions& t = WinAPI_FunctionTable;
  const BITMAPINFOHEADER& header = info->bmiHeader;
  const int bytesPerPixel = header.biBitCount / 8;
  const int factor = imageWidth > 0 ? width / imageWidth : 0;
  if (factor < 2 || width != imageWidth * factor || height != imageHeight * factor ||
      (bytesPerPixel != 2 && bytesPerPixel != 4)) {
    t.StretchDIBitsFunc(dc, x, y, width, height, 0, 0, imageWidth, imageHeight, bits, info, DIB_RGB_COLORS, SRCCOPY);
    return;
  }
  const size_t sourcePitch = static_cast<size_t>(header.biWidth) * static_cast<size_t>(bytesPerPixel);
  const size_t pitch = static_cast<size_t>(width) * static_cast<size_t>(bytesPerPixel);
  g_screenScale.pixels.resize(pitch * static_cast<size_t>(height));
  ScreenScale_Enlarge(bits, sourcePitch, imageWidth, imageHeight, bytesPerPixel, factor, g_screenScale.pixels.data(),
                      pitch);
  ScreenDibHeader scaled;
  std::memcpy(&scaled, info, sizeof scaled);
  scaled.header.biWidth = width;
  scaled.header.biHeight = -height;
  t.SetDIBitsToDeviceFunc(dc, x, y, static_cast<DWORD>(width), static_cast<DWORD>(height), 0, 0, 0,
                          static_cast<UINT>(height), g_screenScale.pixels.data(), reinterpret_cast<BITMAPINFO*>(&scaled),
                          DIB_RGB_COLORS);
}

}  // namespace

int Graphics_Software_Present_Platform() {
  WinAPI_Prepare();
  WinAPIFunctions& t = WinAPI_FunctionTable;

  int screenWidth = 0, screenHeight = 0;
  GetMainScreenSizeSetting(&screenWidth, &screenHeight);
  const bool fullScreen = Window_GetWindowModeFlag() == 0;
  const int resolutionMode = GetFullScreenResolutionModeSetting();
  int width = screenWidth, height = screenHeight;
  int top = 0;  // below a tool bar
  HWND window = Window_GetOutputWindowHandle();
  RECT client{};
  if (window) t.GetClientRectFunc(window, &client);
  if (!fullScreen || resolutionMode == 0) {
    double scaleX = 1, scaleY = 1;
    Window_GetDisplayScale(&scaleX, &scaleY);
    width = static_cast<int>(screenWidth * scaleX);
    height = static_cast<int>(screenHeight * scaleY);
    if (WindowState.toolBarShown) {
      // The picture fills the client below the bar: the offset is what the
      // scaled picture leaves of the client's height.
      top = std::max(0, static_cast<int>(client.bottom - client.top) - height);
    }
  }
  GraphicsSoftScreens& s = Graphics_SoftScreens;
  if (!MemImgIsValid(&s.virtualScreen) || !MemImgIsValid(&s.auxiliaryScreen)) return 0;
  if (IsVSyncWaitEnabled()) DirectDraw7_WaitVBlank();
  if (Window_IsLayered()) {
    if (IsVSyncWaitEnabled()) DirectDraw7_WaitVBlank();
    return Graphics_Screen_PresentLayered();
  }

  ScreenDibHeader dib;
  DescribeScreen(s.virtualScreen, &dib);
  const BITMAPINFO* info = reinterpret_cast<const BITMAPINFO*>(&dib);
  const void* bits = s.virtualScreen.Base->PixelBuffer;
  HDC dc = window ? t.GetDCFunc(window) : nullptr;
  if (!dc) return 0;
  const int imageWidth = s.virtualScreen.Width, imageHeight = s.virtualScreen.Height;
  if ((!fullScreen || resolutionMode == 0) && GetScreen320x240Emulation()) {
    t.StretchDIBitsFunc(dc, 0, 0, 640, 480, 0, 0, 320, 240, bits, info, DIB_RGB_COLORS, SRCCOPY);
  } else if (!fullScreen || resolutionMode == 0) {
    if (imageWidth == width && imageHeight == height) {
      t.SetDIBitsToDeviceFunc(dc, 0, top, static_cast<DWORD>(width), static_cast<DWORD>(height), 0, 0, 0,
                              static_cast<UINT>(height), bits, info, DIB_RGB_COLORS);
    } else {
      // Centred in the client, or right below a tool bar; the source is the
      // screen, never the padded row.
      const int x = ((client.right - client.left) - width) / 2;
      const int y = WindowState.toolBarShown ? top : ((client.bottom - height) - client.top) / 2;
      PresentStretched(dc, x, y, width, height, bits, info, imageWidth, imageHeight);
    }
  } else {
    if (Graphics_Present.blankFrames > 0) {
      --Graphics_Present.blankFrames;
      RECT all = {0, 0, t.GetSystemMetricsFunc(SM_CXSCREEN), t.GetSystemMetricsFunc(SM_CYSCREEN)};
      t.FillRectFunc(dc, &all, static_cast<HBRUSH>(t.GetStockObjectFunc(BLACK_BRUSH)));
    }
    if (resolutionMode == 2) {
      t.SetDIBitsToDeviceFunc(dc, 0, 0, static_cast<DWORD>(imageWidth), static_cast<DWORD>(imageHeight), 0, 0, 0,
                              static_cast<UINT>(imageHeight), bits, info, DIB_RGB_COLORS);
    } else {
      GraphicsRect target = {0, 0, width, height};
      Graphics_Screen_GetScalingRect(&target);
      PresentStretched(dc, target.left, target.top, target.right - target.left, target.bottom - target.top, bits, info,
                       imageWidth, imageHeight);
    }
  }
  t.ReleaseDCFunc(window, dc);
  return 0;
}
