// The player's message box, shown on a thread of its own as the start-up
// shows it, found through the window list and read from the display.
#include <gtest/gtest.h>

#include <windows.h>

#include <string>
#include <vector>

#include "Support/MessageBoxPicture.h"
#include "Support/MessageBoxThread.h"
#include "base/GameMessageBox.h"
#include "messages/MessageTable.h"

namespace {

using test_support::TextOf;
using test_support::WaitFor;

// A box shown by ShowGameMessageBox on its own thread, until a button ends it.
struct ShownBox : test_support::BoxOnThread {
  ShownBox(std::wstring text, UINT type)
      : BoxOnThread([text, type] { return ShowGameMessageBox(nullptr, text.c_str(), L"Box caption", type); }) {}
};

RECT ScreenRect(HWND window) {
  RECT r{};
  GetWindowRect(window, &r);
  return r;
}

}  // namespace

// The path's underscore is in the picture of the box, under the baseline
// where the same text with a space there has none, and the box shows its
// text as GDI draws it in the box's face.
TEST(GameMessageBox, DrawsTheUnderscoreOfAPath) {
  const std::wstring path = L"Z:\\tmp\\quov_trunc\\Data.quov";
  const size_t at = path.find(L'_');
  for (const wchar_t mark : {L'_', L' '}) {
    std::wstring text = path;
    text[at] = mark;
    ShownBox shown(text, MB_OK);
    ASSERT_NE(shown.Box(), nullptr);
    HWND control = shown.Item(0xFFFF);
    ASSERT_NE(control, nullptr);
    EXPECT_EQ(TextOf(control), text);
    const HFONT font = reinterpret_cast<HFONT>(SendMessageW(control, WM_GETFONT, 0, 0));
    const std::vector<uint32_t> drawn = test_support::DrawLikeTextControl(control, font);
    EXPECT_TRUE(WaitFor([&] { return test_support::CaptureClient(control) == drawn; }, 30)) << int(mark);
    RECT client{};
    GetClientRect(control, &client);
    const int ink = test_support::InkUnderBaseline(drawn, client.right, font, text, at);
    if (mark == L'_') {
      EXPECT_GT(ink, 2);
    } else {
      EXPECT_EQ(ink, 0);
    }
  }
}

// Enter takes the default OK; Esc and the close button give Cancel, or OK in
// a box without Cancel; a button gives its own id.
TEST(GameMessageBox, KeysAndButtonsGiveTheResultsOfAMessageBox) {
  enum class Act { Enter, Escape, Close, ClickCancel };
  const struct {
    UINT type;
    Act act;
    int result;
  } cases[] = {
      {MB_OK, Act::Enter, IDOK},           {MB_OK, Act::Escape, IDOK},          {MB_OK, Act::Close, IDOK},
      {MB_OKCANCEL, Act::Enter, IDOK},     {MB_OKCANCEL, Act::Escape, IDCANCEL}, {MB_OKCANCEL, Act::Close, IDCANCEL},
      {MB_OKCANCEL, Act::ClickCancel, IDCANCEL},
  };
  UiLanguage = 1;
  for (const auto& c : cases) {
    const std::string what = std::to_string(c.type) + "/" + std::to_string(static_cast<int>(c.act));
    ShownBox shown(L"A box", c.type);
    ASSERT_NE(shown.Box(), nullptr) << what;
    EXPECT_EQ(TextOf(shown.Box()), L"Box caption") << what;
    EXPECT_EQ(TextOf(shown.Item(IDOK)), L"OK") << what;
    EXPECT_NE(GetWindowLongW(shown.Item(IDOK), GWL_STYLE) & BS_DEFPUSHBUTTON, 0) << what;
    EXPECT_EQ(shown.Item(IDCANCEL) != nullptr, c.type == MB_OKCANCEL) << what;
    if (c.type == MB_OKCANCEL) {
      EXPECT_EQ(TextOf(shown.Item(IDCANCEL)), L"Cancel") << what;
    }
    // The keys go to the focused button, where the box's own loop reads them.
    EXPECT_TRUE(WaitFor([&] { return shown.Focus() == shown.Item(IDOK); }, 30)) << what;
    switch (c.act) {
      case Act::Enter:
      case Act::Escape: {
        const WPARAM key = c.act == Act::Enter ? VK_RETURN : VK_ESCAPE;
        PostMessageW(shown.Focus(), WM_KEYDOWN, key, 1);
        PostMessageW(shown.Focus(), WM_KEYUP, key, 0xC0000001);
        break;
      }
      case Act::Close:
        PostMessageW(shown.Box(), WM_SYSCOMMAND, SC_CLOSE, 0);
        break;
      case Act::ClickCancel:
        PostMessageW(shown.Item(IDCANCEL), BM_CLICK, 0, 0);
        break;
    }
    EXPECT_EQ(shown.Result(), c.result) << what;
  }
  // A Japanese game's box says "キャンセル".
  UiLanguage = 0;
  ShownBox japanese(L"箱", MB_OKCANCEL);
  ASSERT_NE(japanese.Box(), nullptr);
  EXPECT_EQ(TextOf(japanese.Item(IDCANCEL)), L"キャンセル");
  UiLanguage = 1;
}

// The box is as big as its text: a long path breaks inside the word rather
// than run off a box wider than the screen; the lines stand above the OK
// button, all inside the box, which stands in the middle of the work area.
TEST(GameMessageBox, IsSizedToItsTextAndCentred) {
  RECT work{};
  SystemParametersInfoW(SPI_GETWORKAREA, 0, &work, 0);
  const std::wstring longPath = L"Z:\\" + std::wstring(400, L'x') + L"\\Data.quov";
  for (const std::wstring& text : {std::wstring(L"Short."), L"First line\r\nA path: " + longPath + L"\r\n\r\nLast line"}) {
    ShownBox shown(text, MB_OK);
    ASSERT_NE(shown.Box(), nullptr);
    HWND control = shown.Item(0xFFFF);
    const RECT box = ScreenRect(shown.Box()), words = ScreenRect(control), ok = ScreenRect(shown.Item(IDOK));
    RECT client{};
    GetClientRect(shown.Box(), &client);
    POINT origin{0, 0};
    ClientToScreen(shown.Box(), &origin);
    for (const RECT& r : {words, ok}) {
      EXPECT_GE(r.left, origin.x);
      EXPECT_GE(r.top, origin.y);
      EXPECT_LE(r.right, origin.x + client.right);
      EXPECT_LE(r.bottom, origin.y + client.bottom);
    }
    EXPECT_LE(words.bottom, ok.top);
    EXPECT_LE(box.right - box.left, work.right - work.left);
    EXPECT_NEAR((box.left + box.right) / 2, (work.left + work.right) / 2, 1);
    EXPECT_NEAR((box.top + box.bottom) / 2, (work.top + work.bottom) / 2, 1);
    // The text measured at the control's width needs no more than its height,
    // and the short text is not broken at all.
    HDC dc = GetDC(control);
    HGDIOBJ old = SelectObject(dc, reinterpret_cast<HFONT>(SendMessageW(control, WM_GETFONT, 0, 0)));
    RECT needed = {0, 0, words.right - words.left, 0};
    DrawTextW(dc, text.c_str(), -1, &needed, DT_CALCRECT | DT_LEFT | DT_WORDBREAK | DT_EXPANDTABS | DT_NOPREFIX |
                                                 DT_EDITCONTROL);
    TEXTMETRICW metrics{};
    GetTextMetricsW(dc, &metrics);
    SelectObject(dc, old);
    ReleaseDC(control, dc);
    EXPECT_LE(needed.bottom, words.bottom - words.top);
    if (text == L"Short.") {
      EXPECT_EQ(words.bottom - words.top, metrics.tmHeight);
    } else {
      EXPECT_GT(words.bottom - words.top, 5 * metrics.tmHeight);  // the path took more than one line
    }
  }
}
