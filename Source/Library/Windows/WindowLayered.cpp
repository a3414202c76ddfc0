/*
 * Shows a picture as a window with per-pixel transparency. Each call builds a 32-bit bitmap the
 * size of the whole window, converts the picture into it at the client area's offset, multiplies
 * the colours by alpha and hands the result to the system. Nothing is kept between calls, so every
 * GDI object made here is also released here. The result is 0 on success and -1 on failure.
 */
#include "Windows/WindowLayered.h"

#include <algorithm>
#include <cstdint>

#include "Image/BaseImage.h"
#include "Windows/WinAPI.h"
#include "Windows/Window.h"

bool Window_IsLayered() { return WindowState.layeredWindow && WindowState.layeredPerPixelAlpha; }

int Window_UpdateLayeredFromBackBuffer(const BASEIMAGE* image) {
  HWND window = WindowState.windowHandle;
  if (!window || !image || !image->Pixels) return -1;
  WinAPIFunctions& t = WinAPI_Table();
  const LONG exStyle = WinAPI_GetWindowLong(window, GWL_EXSTYLE);
  // UpdateLayeredWindow fails on a window without this style, so it is added when absent.
  if (!(exStyle & WS_EX_LAYERED)) WinAPI_SetWindowLong(window, GWL_EXSTYLE, exStyle | WS_EX_LAYERED);

  RECT frame{};
  POINT client{0, 0};
  if (!t.GetWindowRectFunc(window, &frame) || !t.ClientToScreenFunc(window, &client)) return -1;
  const int width = frame.right - frame.left, height = frame.bottom - frame.top;
  if (width <= 0 || height <= 0) return -1;
  const int x = client.x - frame.left, y = client.y - frame.top;

  BITMAPINFO info{};
  info.bmiHeader.biSize = sizeof info.bmiHeader;
  info.bmiHeader.biWidth = width;
  // A negative height makes the rows run from top to bottom, which the row addressing below relies
  // on.
  info.bmiHeader.biHeight = -height;
  info.bmiHeader.biPlanes = 1;
  info.bmiHeader.biBitCount = 32;
  info.bmiHeader.biCompression = BI_RGB;
  HDC screen = t.GetDCFunc(nullptr);
  if (!screen) return -1;
  void* bits = nullptr;
  // A fresh section is zero: transparent wherever the picture does not reach.
  HBITMAP bitmap = t.CreateDIBSectionFunc(screen, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
  HDC memory = bitmap ? t.CreateCompatibleDCFunc(screen) : nullptr;
  int result = -1;
  if (memory) {
    const int pitch = width * 4;
    // Cuts the picture to what fits right of and below the client origin. In a 656x519 window with
    // offset (8,31), a 640x480 picture fits whole, as 648x488 is free.
    const GraphicsRect part{0, 0, std::min(image->Width, width - x), std::min(image->Height, height - y)};
    if (x >= 0 && y >= 0 && part.right > 0 && part.bottom > 0) {
      ColorFormat argb;
      ColorFormat_SetARGB8(&argb);
      BaseImage_ConvertBlt(bits, pitch, &argb, image->Pixels, image->Pitch, &image->Format, nullptr, 0, nullptr, x, y,
                           &part, 0, 0, 0, 0, 0);
      // UpdateLayeredWindow takes colours already multiplied by their alpha.
      for (int row = 0; row < part.bottom; ++row) {
        uint8_t* p = static_cast<uint8_t*>(bits) + static_cast<size_t>(y + row) * pitch + x * 4;
        for (int i = 0; i < part.right; ++i, p += 4) {
          const unsigned a = p[3];
          if (a == 255) continue;
          // Adding 127 rounds to the nearest value: colour 200 at alpha 128 gives 25727 / 255 =
          // 100. Alpha 0 gives 0.
          for (int c = 0; c < 3; ++c) p[c] = static_cast<uint8_t>((p[c] * a + 127) / 255);
        }
      }
    }
    HGDIOBJ old = t.SelectObjectFunc(memory, bitmap);
    POINT origin{frame.left, frame.top}, source{0, 0};
    SIZE size{width, height};
    BLENDFUNCTION blend{AC_SRC_OVER, 0, 255, AC_SRC_ALPHA};
    if (t.UpdateLayeredWindowFunc(window, screen, &origin, &size, memory, &source, 0, &blend, ULW_ALPHA)) result = 0;
    // The bitmap must be out of the device context before it is deleted.
    t.SelectObjectFunc(memory, old);
    t.DeleteDCFunc(memory);
  }
  if (bitmap) t.DeleteObjectFunc(bitmap);
  t.ReleaseDCFunc(nullptr, screen);
  return result;
}
