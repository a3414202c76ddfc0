// Typing into key-input handles through the real window (xdotool), the real
// clipboard, and a scripted IME behind the Imm32 entry points.
#include <gtest/gtest.h>

#include <windows.h>

#include <cstring>
#include <string>

#include "Support/TestSupport.h"
#include "Support/XDoTool.h"
#include "Core/BaseFunc.h"
#include "Input/Input.h"
#include "Input/InputString.h"
#include "Windows/LibraryWin.h"
#include "Windows/SystemWin.h"
#include "Windows/WinAPI.h"
#include "Windows/Window.h"

namespace {

using test_support::PumpUntil;
using test_support::XDo;
const test_support::Watchdog g_watchdog;

void Pump(int milliseconds) {
  for (int i = 0; i < milliseconds; i++) {
    Library_PumpMessages();
    Sleep(1);
  }
}

std::string Text(int handle) {
  char buffer[256];
  EXPECT_EQ(KeyInput_GetText(buffer, sizeof buffer, handle), 0);
  return buffer;
}

// Pumps until the handle holds `expected`; its text then.
std::string TextWhenHeld(int handle, const std::string& expected) {
  PumpUntil([&] { return Text(handle) == expected; });
  return Text(handle);
}

// A key pressed and let go, each half seen by the window before the next is
// sent, so that a modifier held around it is still down when it counts.
void Press(const wchar_t* key, int scanCode) {
  XDo(std::wstring(L"keydown ") + key);
  EXPECT_TRUE(PumpUntil([scanCode] { return Input_CheckHitKey(scanCode) == 1; })) << key;
  XDo(std::wstring(L"keyup ") + key);
  EXPECT_TRUE(PumpUntil([scanCode] { return Input_CheckHitKey(scanCode) == 0; })) << key;
  Pump(10);
}

void SendUnicode(const std::wstring& text) {
  for (wchar_t unit : text) {
    INPUT events[2] = {};
    for (INPUT& e : events) {
      e.type = INPUT_KEYBOARD;
      e.ki.wScan = unit;
      e.ki.dwFlags = KEYEVENTF_UNICODE;
    }
    events[1].ki.dwFlags |= KEYEVENTF_KEYUP;
    SendInput(2, events, sizeof(INPUT));
  }
}

class InputStringWin : public testing::Test {
 protected:
  static void SetUpTestSuite() {
    BaseFunc_SetCharCodeFormat(65001);
    Window_SetWindowModeFlag(1);
    Input_SetUseDirectInput(1);
    ASSERT_EQ(Library_Initialize(), 0);
    Pump(200);
  }
  static void TearDownTestSuite() { Library_Terminate(); }
  void TearDown() override { KeyInput_DeleteAll(); }
};

TEST_F(InputStringWin, StartLogLines) {
  const std::string log = test_support::ReadLog();
  const size_t start = log.find("文字コードバッファの初期化を行います... ");
  ASSERT_NE(start, std::string::npos);
  EXPECT_NE(log.find("完了しました", start), std::string::npos);
}

TEST_F(InputStringWin, TypedTextCopyAndPaste) {
  const int h = KeyInput_Create(20, false, false, false, false, false);
  ASSERT_EQ(KeyInput_Activate(h), 0);
  XDo(L"type abc");
  EXPECT_EQ(TextWhenHeld(h, "abc"), "abc");
  // Without an X input method Wine gets no text for keysyms outside its
  // keyboard map, so the kana go through the system's Unicode key events.
  SendUnicode(L"あい");
  EXPECT_EQ(TextWhenHeld(h, "abcあい"), "abcあい");
  // The clipboard is emptied first, so that only the copy can fill it.
  ASSERT_TRUE(OpenClipboard(nullptr));
  EmptyClipboard();
  CloseClipboard();
  XDo(L"keydown Shift_L");
  EXPECT_TRUE(PumpUntil([] { return Input_CheckHitKey(0x2A) == 1; }));
  Press(L"Home", 0xC7);
  XDo(L"keyup Shift_L");
  EXPECT_TRUE(PumpUntil([] { return Input_CheckHitKey(0x2A) == 0; }));
  XDo(L"key ctrl+c");
  wchar_t clip[64] = {};
  PumpUntil([&] { return Clipboard_GetText(clip, sizeof clip) == 0; });
  ASSERT_EQ(Clipboard_GetText(clip, sizeof clip), 0);
  EXPECT_EQ(std::wstring(clip), L"abcあい");
  Press(L"End", 0xCF);
  XDo(L"key ctrl+v");
  EXPECT_EQ(TextWhenHeld(h, "abcあいabcあい"), "abcあいabcあい");
  XDo(L"key BackSpace Left Left Delete");
  EXPECT_EQ(TextWhenHeld(h, "abcあいabあ"), "abcあいabあ");
  XDo(L"key Return");
  EXPECT_TRUE(PumpUntil([h] { return KeyInput_CheckEnd(h) == 1; }));
}

// ---- The scripted IME ----

const wchar_t kReading[] = L"にほん";
const wchar_t kResult[] = L"日本";
const uint32_t kClauses[] = {0, 2, 3};
const uint8_t kAttributes[] = {1, 1, 0};
HIMC const kContext = reinterpret_cast<HIMC>(0x1234);
bool g_resultReady;

HIMC WINAPI FakeGetContext(HWND) { return kContext; }
BOOL WINAPI FakeReleaseContext(HWND, HIMC) { return TRUE; }

LONG Copy(void* out, DWORD room, const void* data, LONG bytes) {
  if (!out || room == 0) return bytes;
  const LONG copied = bytes < static_cast<LONG>(room) ? bytes : static_cast<LONG>(room);
  std::memcpy(out, data, copied);
  return copied;
}

LONG WINAPI FakeGetCompositionString(HIMC, DWORD index, LPVOID out, DWORD room) {
  switch (index) {
    case GCS_COMPSTR: return g_resultReady ? 0 : Copy(out, room, kReading, 6);
    case GCS_RESULTSTR: return g_resultReady ? Copy(out, room, kResult, 4) : 0;
    case GCS_CURSORPOS: return 2;
    case GCS_COMPCLAUSE: return Copy(out, room, kClauses, sizeof kClauses);
    case GCS_COMPATTR: return Copy(out, room, kAttributes, sizeof kAttributes);
    default: return 0;
  }
}

// A candidate list of two strings in the system's layout.
DWORD WINAPI FakeGetCandidateList(HIMC, DWORD, LPCANDIDATELIST out, DWORD room) {
  struct Block {
    CANDIDATELIST head;
    DWORD second;
    wchar_t strings[6];
  } block{};
  block.head = {sizeof block, IME_CAND_READ, 2, 1, 0, 2, {offsetof(Block, strings)}};
  block.second = offsetof(Block, strings) + 3 * sizeof(wchar_t);
  std::memcpy(block.strings, L"日本\0二本", sizeof block.strings);
  if (!out) return sizeof block;
  if (room < sizeof block) return 0;
  std::memcpy(out, &block, sizeof block);
  return sizeof block;
}

TEST_F(InputStringWin, CompositionAndCandidatesFromTheIme) {
  WinAPIFunctions saved = WinAPI_FunctionTable;
  WinAPIFunctions& t = WinAPI_FunctionTable;
  t.ImmGetContextFunc = FakeGetContext;
  t.ImmReleaseContextFunc = FakeReleaseContext;
  t.ImmGetCompositionStringWFunc = FakeGetCompositionString;
  t.ImmGetCandidateListWFunc = FakeGetCandidateList;
  const HWND window = Window_GetMainWindowHandle();

  const int h = KeyInput_Create(20, false, false, false, false, false);
  KeyInput_Activate(h);
  g_resultReady = false;
  SendMessageW(window, WM_IME_STARTCOMPOSITION, 0, 0);
  EXPECT_EQ(IME_IsComposing(), 1);
  SendMessageW(window, WM_IME_COMPOSITION, 0, GCS_COMPSTR | GCS_CURSORPOS | GCS_COMPCLAUSE | GCS_COMPATTR);
  EXPECT_EQ(std::wstring(IME.composition), kReading);
  EXPECT_EQ(IME.compositionCursor, 2);
  EXPECT_EQ(IME.clauseCount, 3);
  EXPECT_EQ(IME.attributeCount, 3);
  EXPECT_EQ(IME.attributes[0], 1);

  // Wine's text services take the sink: candidate lists would come from them.
  ASSERT_EQ(IME_HasTextServicesSink(), 1);
  SendMessageW(window, WM_IME_NOTIFY, IMN_OPENCANDIDATE, 1);
  EXPECT_EQ(IME.candidates, nullptr);
  IME_TerminatePlatform();
  SendMessageW(window, WM_IME_NOTIFY, IMN_OPENCANDIDATE, 1);
  ASSERT_NE(IME.candidates, nullptr);
  const auto* list = static_cast<const CANDIDATELIST*>(IME.candidates);
  EXPECT_EQ(list->dwCount, 2u);
  EXPECT_EQ(std::wstring(reinterpret_cast<const wchar_t*>(static_cast<const char*>(IME.candidates) + list->dwOffset[1])),
            L"二本");
  SendMessageW(window, WM_IME_NOTIFY, IMN_CLOSECANDIDATE, 1);
  EXPECT_EQ(IME.candidates, nullptr);

  g_resultReady = true;
  SendMessageW(window, WM_IME_COMPOSITION, 0, GCS_RESULTSTR);
  SendMessageW(window, WM_IME_ENDCOMPOSITION, 0, 0);
  EXPECT_EQ(IME_IsComposing(), 0);
  EXPECT_EQ(IME.composition[0], 0);
  Pump(20);
  EXPECT_EQ(Text(h), "日本");

  // A single-byte handle refuses what the IME sends.
  const int single = KeyInput_Create(20, false, true, false, false, false);
  KeyInput_Activate(single);
  SendMessageW(window, WM_IME_COMPOSITION, 0, GCS_RESULTSTR);
  InputChar_Stock(L'a');
  Pump(20);
  EXPECT_EQ(Text(single), "a");
  WinAPI_FunctionTable = saved;
  IME_InitializePlatform();
  EXPECT_EQ(IME_HasTextServicesSink(), 1);
}

}  // namespace
