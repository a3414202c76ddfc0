#include "Windows/GraphicsScreenWin.h"

#include <emmintrin.h>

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

// What the window shows of the last 1:1 copy: where it went and its rows.
// Only the rows that differ from them are copied again; a still frame copies
// nothing. A paint of the window, or any other way of presenting, starts
// afresh with the whole frame. The whole frame also goes for the first
// presents after a start afresh and then once in so many, so that whatever
// covered the window unseen (a window being shown, say) does not stay.
constexpr int kWholeFramePresents = 60;
struct ShownPlacement {
  HWND window;
  RECT client;
  int x, y, width, height;
  ScreenDibHeader dib;
};
struct ShownFrame {
  bool valid = false;
  int presents = 0;  // since the start afresh
  ShownPlacement placement{};
  std::vector<uint8_t> rows;
};
ShownFrame g_shown;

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

// The system's memcmp goes a byte at a time; a still frame compares every
// row each present.
bool RowsEqual(const uint8_t* a, const uint8_t* b, size_t size) {
  size_t at = 0;
  for (; at + 64 <= size; at += 64) {
    __m128i differ = _mm_setzero_si128();
    for (size_t i = 0; i < 64; i += 16)
      differ = _mm_or_si128(differ, _mm_xor_si128(_mm_loadu_si128(reinterpret_cast<const __m128i*>(a + at + i)),
                                                   _mm_loadu_si128(reinterpret_cast<const __m128i*>(b + at + i))));
    if (_mm_movemask_epi8(_mm_cmpeq_epi8(differ, _mm_setzero_si128())) != 0xFFFF) return false;
  }
  return std::memcmp(a + at, b + at, size - at) == 0;
}

// The rows [first, last) that differ from what the window shows; all of
// them when it shows something else.
struct RowBand {
  int first, last;
};
RowBand ChangedRows(const ShownPlacement& placement, const uint8_t* bits) {
  const size_t pitch = static_cast<size_t>(placement.dib.header.biWidth) * (placement.dib.header.biBitCount / 8);
  RowBand band = {0, placement.height};
  if (!g_shown.valid || std::memcmp(&g_shown.placement, &placement, sizeof placement) != 0) {
    g_shown.valid = false;
    g_shown.presents = 0;
    g_shown.placement = placement;
    g_shown.rows.resize(pitch * static_cast<size_t>(placement.height));
    return band;
  }
  if (++g_shown.presents <= kWholeFramePresents || g_shown.presents % kWholeFramePresents == 0) return band;
  const uint8_t* shown = g_shown.rows.data();
  while (band.first < band.last && RowsEqual(bits + band.first * pitch, shown + band.first * pitch, pitch)) ++band.first;
  while (band.first < band.last && RowsEqual(bits + (band.last - 1) * pitch, shown + (band.last - 1) * pitch, pitch))
    --band.last;
  return band;
}

void CopyRows(HDC dc, const ShownPlacement& placement, const uint8_t* bits, RowBand band) {
  const size_t pitch = static_cast<size_t>(placement.dib.header.biWidth) * (placement.dib.header.biBitCount / 8);
  const int rows = band.last - band.first;
  ScreenDibHeader header = placement.dib;
  header.header.biHeight = -rows;
  const uint8_t* from = bits + band.first * pitch;
  g_shown.valid = WinAPI_FunctionTable.SetDIBitsToDeviceFunc(
                      dc, placement.x, placement.y + band.first, static_cast<DWORD>(placement.width),
                      static_cast<DWORD>(rows), 0, 0, 0, static_cast<UINT>(rows), from,
                      reinterpret_cast<BITMAPINFO*>(&header), DIB_RGB_COLORS) != 0;
  if (g_shown.valid) std::memcpy(g_shown.rows.data() + band.first * pitch, from, rows * pitch);
}

}  // namespace

int Graphics_Software_ForgetShownFrame() {
  g_shown.valid = false;
  return 0;
}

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
    g_shown.valid = false;
    return Graphics_Screen_PresentLayered();
  }

  ScreenDibHeader dib;
  DescribeScreen(s.virtualScreen, &dib);
  const BITMAPINFO* info = reinterpret_cast<const BITMAPINFO*>(&dib);
  const void* bits = s.virtualScreen.Base->PixelBuffer;
  const uint8_t* pixels = static_cast<const uint8_t*>(bits);
  const int imageWidth = s.virtualScreen.Width, imageHeight = s.virtualScreen.Height;
  const bool windowed = !fullScreen;
  const bool emulation = (windowed || resolutionMode == 0) && GetScreen320x240Emulation();
  const bool oneToOne = !emulation && (windowed ? imageWidth == width && imageHeight == height : resolutionMode == 2);
  const bool blank = !emulation && !windowed && Graphics_Present.blankFrames > 0;
  // Any other copy, or the black paint, leaves the window showing something else.
  if (!oneToOne || blank) g_shown.valid = false;
  // A maximised window that fits the picture shows it centred, with the rest
  // of its client in the background colour.
  const bool centred = windowed && !emulation && !WindowState.toolBarShown && Window_IsPictureFittedToMaximised();
  const POINT at = centred ? POINT{(client.right - client.left - width) / 2, (client.bottom - client.top - height) / 2}
                           : POINT{0, windowed ? top : 0};
  const ShownPlacement placement{window, client, at.x, at.y, imageWidth, imageHeight, dib};
  RowBand band{};
  if (oneToOne) {
    band = ChangedRows(placement, pixels);
    // The window already shows this frame.
    if (band.first == band.last) return 0;
  }
  HDC dc = window ? t.GetDCFunc(window) : nullptr;
  if (!dc) return 0;
  if (emulation) {
    t.StretchDIBitsFunc(dc, 0, 0, 640, 480, 0, 0, 320, 240, bits, info, DIB_RGB_COLORS, SRCCOPY);
  } else if (windowed) {
    if (oneToOne) {
      CopyRows(dc, placement, pixels, band);
    } else {
      // Centred in the client, or right below a tool bar; the source is the
      // screen, never the padded row.
      const int x = ((client.right - client.left) - width) / 2;
      const int y = WindowState.toolBarShown ? top : ((client.bottom - height) - client.top) / 2;
      PresentStretched(dc, x, y, width, height, bits, info, imageWidth, imageHeight);
    }
    if (centred) {
      const RECT shown = {at.x, at.y, at.x + width, at.y + height};
      Window_PaintAroundPicture(&shown);
    }
  } else {
    if (blank) {
      --Graphics_Present.blankFrames;
      Window_HandleSize(SIZE_RESTORED);
      const DisplayModeEntry* mode = Graphics_Screen_GetFullScreenMode();
      RECT all = {0, 0, mode->width, mode->height};
      t.FillRectFunc(dc, &all, static_cast<HBRUSH>(t.GetStockObjectFunc(BLACK_BRUSH)));
    }
    if (oneToOne) {
      CopyRows(dc, placement, pixels, band);
    } else if (resolutionMode == 0 || resolutionMode == 1 || resolutionMode == 3) {
      GraphicsRect target = {0, 0, width, height};
      Graphics_Screen_GetScalingRect(&target);
      PresentStretched(dc, target.left, target.top, target.right - target.left, target.bottom - target.top, bits, info,
                       imageWidth, imageHeight);
    }
  }
  t.ReleaseDCFunc(window, dc);
  return 0;
}
