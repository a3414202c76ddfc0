/*
 * Builds a modal dialog from a template in memory and returns the id of the chosen button.
 * ShowGameMessageBox fills a Box on its own stack, writes the text and button items into a
 * DialogTemplate with zero sizes, and picks the font before it opens the dialog. BoxProcedure then
 * gets the Box's address, hands the font to the controls and lets Arrange measure the text and
 * place everything. The Box and the font must stay alive until the modal call returns.
 */
#include "base/GameMessageBox.h"

#include <algorithm>
#include <cwchar>
#include <vector>

#include "messages/MessageTable.h"

namespace {

constexpr WORD kTextId = 0xFFFF;
constexpr WORD kButtonClass = 0x0080, kStaticClass = 0x0082;  // the system's class atoms
constexpr int kMostGrowth = 4;  // pixels the message font may grow by
// The static control's layout, measured and drawn alike: long paths break
// inside the word rather than run off the box.
constexpr DWORD kTextStyle = SS_LEFT | SS_NOPREFIX | SS_EDITCONTROL;
// DT_NOPREFIX, like SS_NOPREFIX above, keeps an ampersand in a path as a plain character.
constexpr UINT kTextFormat = DT_LEFT | DT_WORDBREAK | DT_EXPANDTABS | DT_NOPREFIX | DT_EDITCONTROL;
// Sizes in dialog units of the box's face.
constexpr int kMargin = 7, kButtonWidth = 50, kButtonHeight = 14, kButtonGap = 4;

struct Button {
  WORD id;
  const wchar_t* japanese;
  const wchar_t* english;
};
// In the order they stand; a box without Cancel has the first alone.
constexpr Button kButtons[] = {{IDOK, L"OK", L"OK"}, {IDCANCEL, L"キャンセル", L"Cancel"}};

struct Box {
  LPCWSTR text;
  HWND owner;
  HFONT font;
  bool hasCancel;
  int Buttons() const { return hasCancel ? 2 : 1; }
};

struct DeviceContext {
  HDC dc = CreateCompatibleDC(nullptr);
  ~DeviceContext() { DeleteDC(dc); }
};

// Draws a black underscore on a white bitmap one text cell high and looks for a changed pixel, so
// ink falling below the cell does not count. Returns false as well when the bitmap can't be made.
bool DrawsUnderscore(HFONT font) {
  DeviceContext memory;
  HGDIOBJ oldFont = SelectObject(memory.dc, font);
  TEXTMETRICW metrics{};
  SIZE size{};
  GetTextMetricsW(memory.dc, &metrics);
  GetTextExtentPoint32W(memory.dc, L"_", 1, &size);
  const int width = size.cx + metrics.tmOverhang + 2, height = metrics.tmHeight;
  BITMAPINFO info{};
  // The negative height puts the top row first, and 32 bits a pixel leaves no padding between
  // rows, so width * height DWORDs cover the whole bitmap.
  info.bmiHeader = {sizeof info.bmiHeader, width, -height, 1, 32, BI_RGB, 0, 0, 0, 0, 0};
  void* bits = nullptr;
  HBITMAP bitmap = CreateDIBSection(memory.dc, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
  bool ink = false;
  if (bitmap && width > 0 && height > 0) {
    HGDIOBJ oldBitmap = SelectObject(memory.dc, bitmap);
    std::fill_n(static_cast<DWORD*>(bits), width * height, 0xFFFFFFu);
    SetTextColor(memory.dc, 0);
    SetBkMode(memory.dc, TRANSPARENT);
    TextOutW(memory.dc, 0, 0, L"_", 1);
    // GDI may batch its drawing; without the flush the pixels could be read before the text
    // reaches them.
    GdiFlush();
    const DWORD* pixels = static_cast<const DWORD*>(bits);
    // The top byte is no colour, so the mask leaves it out of the comparison.
    ink = std::any_of(pixels, pixels + width * height, [](DWORD p) { return (p & 0xFFFFFFu) != 0xFFFFFFu; });
    SelectObject(memory.dc, oldBitmap);
  }
  if (bitmap) DeleteObject(bitmap);
  SelectObject(memory.dc, oldFont);
  return ink;
}

// A dialog template in memory: the header, then each item on a DWORD boundary.
class DialogTemplate {
 public:
  // The style must not include DS_SETFONT: no font data follows the caption here, and the controls
  // get their font in WM_INITDIALOG.
  DialogTemplate(DWORD style, LPCWSTR caption, WORD items) {
    PutLong(style);
    PutLong(0);
    words_.push_back(items);
    words_.insert(words_.end(), {0, 0, 0, 0});  // placed once the text is measured
    words_.insert(words_.end(), {0, 0});        // no menu, the dialog class
    PutText(caption);
  }
  void AddItem(DWORD style, WORD id, WORD classAtom, LPCWSTR title) {
    // An odd count of 16-bit words ends off a DWORD boundary: the 11 header words and a
    // three-letter caption with its terminator make 15, so one zero is added.
    if (words_.size() % 2) words_.push_back(0);
    PutLong(style | WS_CHILD | WS_VISIBLE);
    PutLong(0);
    // The 0xFFFF says that a class atom follows instead of a class name.
    words_.insert(words_.end(), {0, 0, 0, 0, id, 0xFFFF, classAtom});
    PutText(title);
    words_.push_back(0);  // no creation data
  }
  // The pointer holds only until the next AddItem, which may move the vector's storage.
  LPCDLGTEMPLATEW Get() const { return reinterpret_cast<LPCDLGTEMPLATEW>(words_.data()); }

 private:
  void PutLong(DWORD value) { words_.insert(words_.end(), {LOWORD(value), HIWORD(value)}); }
  void PutText(LPCWSTR text) { words_.insert(words_.end(), text, text + wcslen(text) + 1); }
  std::vector<WORD> words_;
};

// Lays the box out in pixels of its face, as MessageBox does: the text as
// wide as it needs up to three quarters of the work area, the buttons centred
// under it, the box centred on the owner's monitor.
void Arrange(HWND dialog, const Box& box) {
  HMONITOR monitor = MonitorFromWindow(box.owner, MONITOR_DEFAULTTOPRIMARY);
  MONITORINFO screen{};
  screen.cbSize = sizeof screen;
  GetMonitorInfoW(monitor, &screen);
  const RECT work = screen.rcWork;

  HDC dc = GetDC(dialog);
  HGDIOBJ oldFont = SelectObject(dc, box.font);
  TEXTMETRICW metrics{};
  GetTextMetricsW(dc, &metrics);
  SIZE alphabet{};
  GetTextExtentPoint32W(dc, L"ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz", 52, &alphabet);
  // The average letter width, rounded: 52 letters 338 pixels wide give 338 / 26 = 13, then (13 +
  // 1) / 2 = 7.
  const int unitX = (alphabet.cx / 26 + 1) / 2, unitY = metrics.tmHeight;
  auto x = [&](int units) { return MulDiv(units, unitX, 4); };
  auto y = [&](int units) { return MulDiv(units, unitY, 8); };
  RECT text = {0, 0, std::max(1L, (work.right - work.left) * 3 / 4 - 2 * x(kMargin)), 0};
  // Draws nothing: it shrinks text.right to the widest line and sets text.bottom to the full
  // height, which size the box below.
  DrawTextW(dc, box.text, -1, &text, kTextFormat | DT_CALCRECT);
  SelectObject(dc, oldFont);
  ReleaseDC(dialog, dc);

  const int buttons = box.Buttons();
  const int buttonsWidth = buttons * x(kButtonWidth) + (buttons - 1) * x(kButtonGap);
  const int clientWidth = std::max<int>(text.right, buttonsWidth) + 2 * x(kMargin);
  const int buttonTop = y(kMargin) + text.bottom + y(kMargin);
  RECT frame = {0, 0, clientWidth, buttonTop + y(kButtonHeight) + y(kMargin)};
  // Grows the client rectangle by the border and caption; left and top turn negative, hence the
  // subtractions for width and height.
  AdjustWindowRectEx(&frame, GetWindowLongW(dialog, GWL_STYLE), FALSE, GetWindowLongW(dialog, GWL_EXSTYLE));

  MoveWindow(GetDlgItem(dialog, kTextId), x(kMargin), y(kMargin), text.right, text.bottom, FALSE);
  int left = (clientWidth - buttonsWidth) / 2;
  for (int i = 0; i < buttons; ++i) {
    MoveWindow(GetDlgItem(dialog, kButtons[i].id), left, buttonTop, x(kButtonWidth), y(kButtonHeight), FALSE);
    left += x(kButtonWidth) + x(kButtonGap);
  }
  const int width = frame.right - frame.left, height = frame.bottom - frame.top;
  // A box larger than the work area starts at its top left corner, which keeps the caption on
  // screen.
  SetWindowPos(dialog, nullptr, work.left + std::max(0L, (work.right - work.left - width) / 2),
               work.top + std::max(0L, (work.bottom - work.top - height) / 2), width, height,
               SWP_NOZORDER | SWP_NOACTIVATE);
}

INT_PTR CALLBACK BoxProcedure(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_INITDIALOG: {
      const Box& box = *reinterpret_cast<const Box*>(lParam);
      // Kept for WM_COMMAND, which does not carry the Box.
      SetWindowLongPtrW(dialog, DWLP_USER, lParam);
      for (HWND child = GetWindow(dialog, GW_CHILD); child; child = GetWindow(child, GW_HWNDNEXT))
        SendMessageW(child, WM_SETFONT, reinterpret_cast<WPARAM>(box.font), FALSE);
      Arrange(dialog, box);
      return TRUE;  // the focus to the first button
    }
    case WM_COMMAND: {
      const WORD id = LOWORD(wParam);
      if (id != IDOK && id != IDCANCEL) return FALSE;
      const Box& box = *reinterpret_cast<const Box*>(GetWindowLongPtrW(dialog, DWLP_USER));
      // Esc and the close button arrive as IDCANCEL even when no such button exists; the caller
      // then gets IDOK.
      EndDialog(dialog, id == IDCANCEL && !box.hasCancel ? IDOK : id);
      return TRUE;
    }
    default:
      return FALSE;
  }
}

}  // namespace

HFONT CreateGameMessageBoxFont() {
  NONCLIENTMETRICSW system{};
  system.cbSize = sizeof system;
  SystemParametersInfoW(SPI_GETNONCLIENTMETRICS, sizeof system, &system, 0);
  LOGFONTW face = system.lfMessageFont;
  const LONG height = face.lfHeight;
  for (int growth = 0; growth <= kMostGrowth; ++growth) {
    // A negative lfHeight is a character height and a positive one a cell height, so the growth
    // follows the sign: -11 becomes -12, then -13, up to -15.
    face.lfHeight = height < 0 ? height - growth : height + growth;
    HFONT font = CreateFontIndirectW(&face);
    if (!font || DrawsUnderscore(font)) return font;
    DeleteObject(font);
  }
  // No size left ink, so the system's face is used at its own height.
  return CreateFontIndirectW(&system.lfMessageFont);
}

int WINAPI ShowGameMessageBox(HWND owner, LPCWSTR text, LPCWSTR caption, UINT type) {
  // Any type other than MB_OKCANCEL gives a box with OK alone. The font is filled in below.
  Box box = {text ? text : L"", owner, nullptr, (type & MB_TYPEMASK) == MB_OKCANCEL};
  // The item count must match the AddItem calls that follow: the text and one or two buttons.
  DialogTemplate dialog(WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME | DS_NOIDLEMSG | DS_SETFOREGROUND,
                        caption ? caption : L"", static_cast<WORD>(1 + box.Buttons()));
  dialog.AddItem(kTextStyle, kTextId, kStaticClass, box.text);
  for (int i = 0; i < box.Buttons(); ++i) {
    const Button& button = kButtons[i];
    dialog.AddItem(WS_TABSTOP | (i == 0 ? BS_DEFPUSHBUTTON | WS_GROUP : BS_PUSHBUTTON), button.id, kButtonClass,
                   UiLanguage == 0 ? button.japanese : button.english);
  }
  box.font = CreateGameMessageBoxFont();
  const INT_PTR chosen =
      DialogBoxIndirectParamW(GetModuleHandleW(nullptr), dialog.Get(), owner, BoxProcedure, reinterpret_cast<LPARAM>(&box));
  // WM_SETFONT does not pass ownership, so the font is deleted here, once the controls using it
  // are gone.
  DeleteObject(box.font);
  // A failed dialog call gives -1 or 0; both become 0.
  return chosen > 0 ? static_cast<int>(chosen) : 0;
}
