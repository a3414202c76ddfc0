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
#include "Windows/InputStringWin.h"
#include "Windows/Window.h"

namespace {

using test_support::PumpUntil;
using test_support::XDo;
const test_support::Watchdog g_watchdog;

// Each round handles the waiting messages and then sleeps about 1 ms, so the argument is a number
// of rounds and the real time can be longer. Zero pumps nothing.
void Pump(int milliseconds) {
  for (int i = 0; i < milliseconds; i++) {
    Library_PumpMessages();
    Sleep(1);
  }
}

// The result is UTF-8, the format set in SetUpTestSuite, so it compares directly with the narrow
// literals. The longest text expected here, "abcあいabcあい", takes 18 of the 256 bytes.
std::string Text(int handle) {
  char buffer[256];
  EXPECT_EQ(KeyInput_GetText(buffer, sizeof buffer, handle), 0);
  return buffer;
}

// Pumps until the handle holds `expected`; its text then.
std::string TextWhenHeld(int handle, const std::string& expected) {
  // The wait's outcome is dropped on purpose: the text is read once more, so a wait that gives up
  // still hands the caller the actual text for its failure message.
  PumpUntil([&] { return Text(handle) == expected; });
  return Text(handle);
}

// A key pressed and let go, each half seen by the window before the next is
// sent, so that a modifier held around it is still down when it counts.
void Press(const wchar_t* key, int scanCode) {
  // `key` is the name xdotool knows and `scanCode` the library's code for the same key; the two
  // must agree, or the wait for the press fails.
  XDo(std::wstring(L"keydown ") + key);
  EXPECT_TRUE(PumpUntil([scanCode] { return Input_CheckHitKey(scanCode) == 1; })) << key;
  XDo(std::wstring(L"keyup ") + key);
  EXPECT_TRUE(PumpUntil([scanCode] { return Input_CheckHitKey(scanCode) == 0; })) << key;
  Pump(10);
}

// Sends one down and up pair per UTF-16 unit. The unit travels in wScan with the virtual key left
// at zero, as KEYEVENTF_UNICODE wants, so "あい" makes four events in two SendInput calls.
void SendUnicode(const std::wstring& text) {
  for (wchar_t unit : text) {
    INPUT events[2] = {};
    for (INPUT& e : events) {
      e.type = INPUT_KEYBOARD;
      e.ki.wScan = unit;
      e.ki.dwFlags = KEYEVENTF_UNICODE;
    }
    // Both events already carry KEYEVENTF_UNICODE; only the second becomes the release.
    events[1].ki.dwFlags |= KEYEVENTF_KEYUP;
    SendInput(2, events, sizeof(INPUT));
  }
}

// The library and its window are started once and shared by all the tests, while the key-input
// handles are deleted after each. A test that replaces system entry points must therefore put them
// back itself, or the next test runs on its fakes.
class InputStringWin : public testing::Test {
 protected:
  static void SetUpTestSuite() {
    // Code page 65001 is UTF-8. This and the two settings below are made before
    // Library_Initialize, so the start already sees them.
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
  // The second search begins where the first line was found, so the completion counts only if it
  // was logged after the announcement.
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
  // Shift stays down around Home, so the move to the start selects the whole text. Each wait makes
  // sure that the window has seen the modifier change before the next key is sent.
  XDo(L"keydown Shift_L");
  EXPECT_TRUE(PumpUntil([] { return Input_CheckHitKey(0x2A) == 1; }));
  Press(L"Home", 0xC7);
  XDo(L"keyup Shift_L");
  EXPECT_TRUE(PumpUntil([] { return Input_CheckHitKey(0x2A) == 0; }));
  XDo(L"key ctrl+c");
  wchar_t clip[64] = {};
  // Copying happens while messages are pumped, so the clipboard is polled until it holds text. The
  // size passed is in bytes, 128 for the 64 units.
  PumpUntil([&] { return Clipboard_GetText(clip, sizeof clip) == 0; });
  ASSERT_EQ(Clipboard_GetText(clip, sizeof clip), 0);
  EXPECT_EQ(std::wstring(clip), L"abcあい");
  // End drops the selection and moves behind the text; otherwise the paste would replace the
  // selected text instead of doubling it.
  Press(L"End", 0xCF);
  XDo(L"key ctrl+v");
  EXPECT_EQ(TextWhenHeld(h, "abcあいabcあい"), "abcあいabcあい");
  // BackSpace takes the last い, the two Lefts pass あ and c, and Delete takes the c now behind the
  // cursor: "abcあいabcあい" becomes "abcあいabあ".
  XDo(L"key BackSpace Left Left Delete");
  EXPECT_EQ(TextWhenHeld(h, "abcあいabあ"), "abcあいabあ");
  XDo(L"key Return");
  EXPECT_TRUE(PumpUntil([h] { return KeyInput_CheckEnd(h) == 1; }));
}

// ---- The scripted IME ----

const wchar_t kReading[] = L"にほん";
const wchar_t kResult[] = L"日本";
// Clause boundaries in characters: the first clause covers 0 to 2, the second 2 to 3, and the last
// entry is the reading's length.
const uint32_t kClauses[] = {0, 2, 3};
// One byte for each of the reading's three characters.
const uint8_t kAttributes[] = {1, 1, 0};
// An arbitrary non-null value. The fakes ignore the context they are given, so it is never
// dereferenced.
HIMC const kContext = reinterpret_cast<HIMC>(0x1234);
// Chooses the phase the fake IME is in: false offers the reading and no result, true the result
// and no reading. Set it before sending the message that makes the library ask.
bool g_resultReady;

HIMC WINAPI FakeGetContext(HWND) { return kContext; }
BOOL WINAPI FakeReleaseContext(HWND, HIMC) { return TRUE; }

// Follows the Imm32 convention: without a buffer it returns the size needed in bytes, otherwise it
// copies what fits and returns the bytes copied. The 6-byte reading with room for 4 gives "にほ" and
// returns 4.
LONG Copy(void* out, DWORD room, const void* data, LONG bytes) {
  if (!out || room == 0) return bytes;
  const LONG copied = bytes < static_cast<LONG>(room) ? bytes : static_cast<LONG>(room);
  std::memcpy(out, data, copied);
  return copied;
}

// String lengths are in bytes without a terminator: 6 for the three units of the reading, 4 for
// the two of the result. The cursor position is the return value itself and leaves the buffer
// untouched.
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
  // CANDIDATELIST ends in a one-element offset array, so `second` directly behind it serves as
  // dwOffset[1]. The six units hold two strings of two characters, each with its terminator.
  struct Block {
    CANDIDATELIST head;
    DWORD second;
    wchar_t strings[6];
  } block{};
  block.head = {sizeof block, IME_CAND_READ, 2, 1, 0, 2, {offsetof(Block, strings)}};
  // Offsets count bytes from the start of the block. The first string takes three units with its
  // terminator, so the second begins 6 bytes after it.
  block.second = offsetof(Block, strings) + 3 * sizeof(wchar_t);
  std::memcpy(block.strings, L"日本\0二本", sizeof block.strings);
  if (!out) return sizeof block;
  if (room < sizeof block) return 0;
  std::memcpy(out, &block, sizeof block);
  return sizeof block;
}

TEST_F(InputStringWin, CompositionAndCandidatesFromTheIme) {
  // A full copy of the table, so that one assignment at the end restores every entry replaced
  // here.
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
  // SendMessageW returns only after the window procedure has handled the message, so the IME state
  // can be checked at once without pumping.
  SendMessageW(window, WM_IME_STARTCOMPOSITION, 0, 0);
  EXPECT_EQ(IME_IsComposing(), 1);
  SendMessageW(window, WM_IME_COMPOSITION, 0, GCS_COMPSTR | GCS_CURSORPOS | GCS_COMPCLAUSE | GCS_COMPATTR);
  EXPECT_EQ(std::wstring(IME.composition), kReading);
  EXPECT_EQ(IME.compositionCursor, 2);
  // Counts the boundaries, not the clauses: three offsets describe two clauses.
  EXPECT_EQ(IME.clauseCount, 3);
  EXPECT_EQ(IME.attributeCount, 3);
  EXPECT_EQ(IME.attributes[0], 1);

  // Wine's text services take the sink: candidate lists would come from them.
  ASSERT_EQ(IME_HasTextServicesSink(), 1);
  SendMessageW(window, WM_IME_NOTIFY, IMN_OPENCANDIDATE, 1);
  EXPECT_EQ(IME.candidates, nullptr);
  // With the sink gone, the same notification now fetches the list from FakeGetCandidateList.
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
  // The result is still ready, so the message below offers "日本" again. The plain a stocked after
  // it shows that the handle does take characters, and that only the IME's were refused.
  KeyInput_Activate(single);
  SendMessageW(window, WM_IME_COMPOSITION, 0, GCS_RESULTSTR);
  InputChar_Stock(L'a');
  Pump(20);
  EXPECT_EQ(Text(single), "a");
  // The real entry points must be back before the platform part starts again, so that the
  // following test finds the real text services connected.
  WinAPI_FunctionTable = saved;
  IME_InitializePlatform();
  EXPECT_EQ(IME_HasTextServicesSink(), 1);
}

// Text services as a test holds them: one thread manager that is its own
// source and element manager, and one candidate list (element 7) of two
// strings, opened and closed at will.
struct FakeCandidates final : CandidateListElement {
  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID id, void** out) override {
    *out = IsEqualIID(id, kCandidateListElement) || IsEqualIID(id, IID_IUnknown) ? this : nullptr;
    return *out ? S_OK : E_NOINTERFACE;
  }
  // The count is fixed because the object is a member of the global g_textServices and is never
  // freed by a release. QueryInterface therefore adds no reference either.
  ULONG STDMETHODCALLTYPE AddRef() override { return 1; }
  ULONG STDMETHODCALLTYPE Release() override { return 1; }
  HRESULT STDMETHODCALLTYPE GetDescription(BSTR*) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE GetGUID(GUID*) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE Show(BOOL) override { return S_OK; }
  HRESULT STDMETHODCALLTYPE IsShown(BOOL*) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE GetUpdatedFlags(DWORD*) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE GetDocumentMgr(ITfDocumentMgr**) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE GetCount(UINT* count) override { return *count = 2, S_OK; }
  HRESULT STDMETHODCALLTYPE GetSelection(UINT* index) override { return *index = 1, S_OK; }
  // Allocates a new BSTR on every call, which by COM's rules the caller frees.
  HRESULT STDMETHODCALLTYPE GetString(UINT index, BSTR* text) override {
    *text = SysAllocString(index == 0 ? L"日本" : L"二本");
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE GetPageIndex(UINT*, UINT, UINT*) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE SetPageIndex(UINT*, UINT) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE GetCurrentPage(UINT*) override { return E_NOTIMPL; }
};

struct FakeTextServices final : ITfThreadMgrEx, ITfSource, ITfUIElementMgr {
  // Filled by AdviseSink and emptied by UnadviseSink. The test calls the library through it and
  // reads null as disconnected.
  ITfUIElementSink* sink = nullptr;
  FakeCandidates candidates;
  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID id, void** out) override {
    // Each interface is a separate base with its own vtable, so the cast must name the one asked
    // for; a plain `this` would not convert to the right address.
    if (IsEqualIID(id, kSource)) *out = static_cast<ITfSource*>(this);
    else if (IsEqualIID(id, kUIElementManager)) *out = static_cast<ITfUIElementMgr*>(this);
    else if (IsEqualIID(id, kThreadManagerEx) || IsEqualIID(id, IID_IUnknown)) *out = static_cast<ITfThreadMgrEx*>(this);
    else *out = nullptr;
    return *out ? S_OK : E_NOINTERFACE;
  }
  ULONG STDMETHODCALLTYPE AddRef() override { return 1; }
  ULONG STDMETHODCALLTYPE Release() override { return 1; }
  HRESULT STDMETHODCALLTYPE Activate(TfClientId*) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE Deactivate() override { return S_OK; }
  HRESULT STDMETHODCALLTYPE CreateDocumentMgr(ITfDocumentMgr**) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE EnumDocumentMgrs(IEnumTfDocumentMgrs**) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE GetFocus(ITfDocumentMgr**) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE SetFocus(ITfDocumentMgr*) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE AssociateFocus(HWND, ITfDocumentMgr*, ITfDocumentMgr**) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE IsThreadFocus(BOOL*) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE GetFunctionProvider(REFCLSID, ITfFunctionProvider**) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE EnumFunctionProviders(IEnumTfFunctionProviders**) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE GetGlobalCompartment(ITfCompartmentMgr**) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE ActivateEx(TfClientId* client, DWORD) override { return *client = 5, S_OK; }
  HRESULT STDMETHODCALLTYPE GetActiveFlags(DWORD*) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE AdviseSink(REFIID, IUnknown* given, DWORD* cookie) override {
    *cookie = 1;
    // QueryInterface takes a reference on the library's sink, which UnadviseSink gives back.
    return given->QueryInterface(IID_ITfUIElementSink, reinterpret_cast<void**>(&sink));
  }
  HRESULT STDMETHODCALLTYPE UnadviseSink(DWORD) override {
    if (sink) sink->Release();
    sink = nullptr;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE BeginUIElement(ITfUIElement*, BOOL*, DWORD*) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE UpdateUIElement(DWORD) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE EndUIElement(DWORD) override { return E_NOTIMPL; }
  // Element 7 is the only one known. Another number fails with E_INVALIDARG, the code the test
  // gets back when it ends element 8.
  HRESULT STDMETHODCALLTYPE GetUIElement(DWORD id, ITfUIElement** element) override {
    *element = id == 7 ? &candidates : nullptr;
    return *element ? S_OK : E_INVALIDARG;
  }
  HRESULT STDMETHODCALLTYPE EnumUIElements(IEnumTfUIElements**) override { return E_NOTIMPL; }
};
FakeTextServices g_textServices;

// Ignores the class and interface asked for, so it suits only code that creates the thread manager
// through the table while this is installed.
HRESULT WINAPI FakeCreateInstance(REFCLSID, LPUNKNOWN, DWORD, REFIID, LPVOID* out) {
  *out = static_cast<ITfThreadMgrEx*>(&g_textServices);
  return S_OK;
}

// While the text services show a candidate list, the keys and characters
// are the list's: none reaches the text; before and after it, they do.
TEST_F(InputStringWin, TextServicesCandidateListHoldsKeysAndCharacters) {
  // The checks hold from Windows 10; Wine's prefix says Windows 7.
  const int osCode = WindowState.system.osCode;
  WindowState.system.osCode = 268;
  WinAPIFunctions saved = WinAPI_FunctionTable;
  // The real services are disconnected first, through the real table; only then is the creation
  // call replaced and the platform part started again on the fake.
  IME_TerminatePlatform();
  WinAPI_FunctionTable.CoCreateInstanceFunc = FakeCreateInstance;
  IME_InitializePlatform();
  ASSERT_NE(g_textServices.sink, nullptr);
  const HWND window = Window_GetMainWindowHandle();
  const int h = KeyInput_Create(20, false, false, false, false, false);
  KeyInput_Activate(h);
  // Sends a character and then a Left key, so that one call tests both kinds of input. Each
  // accepted character ends with the cursor in front of it.
  const auto type = [&](wchar_t character) {
    SendMessageW(window, WM_CHAR, character, 0);
    SendMessageW(window, WM_KEYDOWN, VK_LEFT, 0);
    // Past the 40 ms in which a repeated character counts as doubled.
    Pump(60);
  };
  type(L'a');
  EXPECT_EQ(IME_IsTextServicesComposing(), 0);
  EXPECT_EQ(Text(h), "a");

  // Starts as TRUE so that the FALSE checked below must come from the sink, telling the text
  // services not to draw the list themselves.
  BOOL show = TRUE;
  EXPECT_EQ(g_textServices.sink->BeginUIElement(7, &show), S_OK);
  EXPECT_FALSE(show);
  EXPECT_EQ(IME_IsTextServicesComposing(), 1);
  ASSERT_NE(IME.candidates, nullptr);
  EXPECT_EQ(static_cast<const CANDIDATELIST*>(IME.candidates)->dwCount, 2u);
  type(L'b');
  EXPECT_EQ(Text(h), "a");
  // An element the text services do not know changes nothing.
  EXPECT_EQ(g_textServices.sink->EndUIElement(8), E_INVALIDARG);
  EXPECT_EQ(IME_IsTextServicesComposing(), 1);

  EXPECT_EQ(g_textServices.sink->EndUIElement(7), S_OK);
  EXPECT_EQ(IME_IsTextServicesComposing(), 0);
  EXPECT_EQ(IME.candidates, nullptr);
  type(L'c');
  // The Left after a put the cursor at the start, so c lands in front of it. The b typed during
  // the list is not delivered late.
  EXPECT_EQ(Text(h), "ca");
  // Disconnects while the fake is still in place, which is what clears its sink. The table and the
  // system code are restored afterwards, before the real services start again.
  IME_TerminatePlatform();
  EXPECT_EQ(g_textServices.sink, nullptr);
  WinAPI_FunctionTable = saved;
  WindowState.system.osCode = osCode;
  IME_InitializePlatform();
}

}  // namespace
