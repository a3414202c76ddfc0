#pragma once
// A message box's text control as the display shows it, beside the same text
// drawn by GDI in a given face, and the ink a character leaves under the
// baseline of the first line.
#include <windows.h>

#include <cstdint>
#include <string>
#include <vector>

#include "Support/DisplayCapture.h"

namespace test_support {

inline uint32_t SystemColour(int index) {
  const COLORREF c = GetSysColor(index);
  return static_cast<uint32_t>(GetRValue(c)) << 16 | GetGValue(c) << 8 | GetBValue(c);
}

// The control's whole client area as shown, 0x00RRGGBB.
inline std::vector<uint32_t> CaptureClient(HWND control) {
  RECT client{};
  GetClientRect(control, &client);
  return CaptureDisplay(control, 0, 0, client.right, client.bottom);
}

// `text` drawn in `font` as a left-aligned static text control draws it
// (words broken, no prefix), in the system's dialog colours, at the control's
// client size.
inline std::vector<uint32_t> DrawLikeTextControl(HWND control, HFONT font, const std::wstring& text) {
  RECT client{};
  GetClientRect(control, &client);
  HDC dc = CreateCompatibleDC(nullptr);
  BITMAPINFO info{};
  info.bmiHeader = {sizeof info.bmiHeader, client.right, -client.bottom, 1, 32, BI_RGB, 0, 0, 0, 0, 0};
  void* bits = nullptr;
  HBITMAP bitmap = CreateDIBSection(dc, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
  HGDIOBJ oldBitmap = SelectObject(dc, bitmap);
  HGDIOBJ oldFont = SelectObject(dc, font);
  HBRUSH face = CreateSolidBrush(GetSysColor(COLOR_3DFACE));
  FillRect(dc, &client, face);
  DeleteObject(face);
  SetTextColor(dc, GetSysColor(COLOR_WINDOWTEXT));
  SetBkMode(dc, TRANSPARENT);
  DrawTextW(dc, text.c_str(), -1, &client, DT_LEFT | DT_WORDBREAK | DT_EXPANDTABS | DT_NOPREFIX | DT_EDITCONTROL);
  GdiFlush();
  const uint32_t* p = static_cast<const uint32_t*>(bits);
  std::vector<uint32_t> pixels(p, p + static_cast<size_t>(client.right) * client.bottom);
  for (uint32_t& pixel : pixels) pixel &= 0xFFFFFFu;
  SelectObject(dc, oldFont);
  SelectObject(dc, oldBitmap);
  DeleteObject(bitmap);
  DeleteDC(dc);
  return pixels;
}

// The same with the control's own text.
inline std::vector<uint32_t> DrawLikeTextControl(HWND control, HFONT font) {
  std::wstring text(static_cast<size_t>(GetWindowTextLengthW(control)) + 1, L'\0');
  text.resize(static_cast<size_t>(GetWindowTextW(control, text.data(), static_cast<int>(text.size()))));
  return DrawLikeTextControl(control, font, text);
}

// Pixels other than the dialog's colour in the columns of text[at] on the
// first line (drawn from x = 0 in `font`), from the baseline down to the
// bottom of the cell.
inline int InkUnderBaseline(const std::vector<uint32_t>& pixels, int width, HFONT font, const std::wstring& text,
                            size_t at) {
  HDC dc = CreateCompatibleDC(nullptr);
  HGDIOBJ old = SelectObject(dc, font);
  TEXTMETRICW metrics{};
  GetTextMetricsW(dc, &metrics);
  SIZE before{}, through{};
  GetTextExtentPoint32W(dc, text.c_str(), static_cast<int>(at), &before);
  GetTextExtentPoint32W(dc, text.c_str(), static_cast<int>(at + 1), &through);
  SelectObject(dc, old);
  DeleteDC(dc);
  const uint32_t background = SystemColour(COLOR_3DFACE);
  int ink = 0;
  for (int y = metrics.tmAscent; y < metrics.tmHeight; ++y)
    for (int x = before.cx; x < through.cx && x < width; ++x)
      ink += static_cast<size_t>(y) * width + x < pixels.size() && pixels[static_cast<size_t>(y) * width + x] != background;
  return ink;
}

}  // namespace test_support
