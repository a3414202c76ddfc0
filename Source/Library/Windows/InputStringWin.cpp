/*
 * Connects the window's IME to the library's input strings through two routes into the shared IME
 * record. Window messages reach IME_HandleMessage, which reads composition, clauses, cursor and
 * result through Imm32 and stocks the result as typed characters. Where the text services can be
 * started, UIElementSink hears of candidate lists and Capture copies them; otherwise
 * ReadCandidates asks Imm32, and both leave the same block layout in IME.candidates.
 * IME_InitializePlatform sets up the sink and IME_TerminatePlatform takes it down again. The
 * remaining entries that talk to the IME use the context of WindowState.windowHandle and do
 * nothing without a window.
 */
#include "Windows/InputStringWin.h"

#include "Windows/WinAPI.h"

#include <msctf.h>

#include <cstring>
#include <cwchar>

#include "Core/Log.h"
#include "Core/Memory.h"
#include "Input/InputString.h"
#include "Windows/DeviceWrappers.h"
#include "Windows/LibraryWin.h"
#include "Windows/SystemWin.h"
#include "Windows/WindowInternal.h"

namespace {

struct InputStringWinState {
  HIMC detachedContext;  // kept while the IME is off
  int32_t inOpenStatus;
};
InputStringWinState g_inputStringWin;

// Characters (a surrogate pair counting once) in the first units of text.
int CountCharacters(const wchar_t* text, int units) {
  // Low surrogates (0xDC00 to 0xDFFF) are passed over, so the high half stands for the pair:
  // 0xD83D 0xDE00 0x3042 counts 2.
  int count = 0;
  for (int i = 0; i < units; i++)
    if (!(text[i] >= 0xDC00 && text[i] < 0xE000)) count++;
  return count;
}

// Imm32 gives the length in bytes without a terminator, and a negative code on error, which
// becomes an empty string here. 6 bytes give 3 units, and the 0 goes to index 3.
void ReadComposition(HIMC context) {
  WinAPIFunctions& t = WinAPI_Table();
  // One unit short of the buffer, so the terminator always fits.
  const LONG bytes = t.ImmGetCompositionStringWFunc(context, GCS_COMPSTR, IME.composition,
                                                    kImeCompositionUnits * sizeof(wchar_t));
  const int units = bytes > 0 ? static_cast<int>(bytes / sizeof(wchar_t)) : 0;
  IME.composition[units < kImeCompositionUnits ? units : kImeCompositionUnits] = 0;
}

// Asks Imm32 twice, first for the size and then for the data. The old list is dropped before
// either call, so a failure leaves no candidates rather than stale ones.
void ReadCandidates(HIMC context) {
  WinAPIFunctions& t = WinAPI_Table();
  IME_FreeCandidates();
  const DWORD size = t.ImmGetCandidateListWFunc(context, 0, nullptr, 0);
  if (size == 0) return;
  void* block = Memory_AllocZero(size, __FILE__, __LINE__);
  if (!block) {
    Log_FormatUTF16(L"漢字変換候補を保存するメモリの確保に失敗しました( 確保しようとしたサイズ %d バイト )",
                    static_cast<int>(size));
    return;
  }
  if (t.ImmGetCandidateListWFunc(context, 0, static_cast<CANDIDATELIST*>(block), size) == 0) {
    Log_FormatUTF16(L"漢字変換候補の取得に失敗しました  BufSize:%d\n", static_cast<int>(size));
    Memory_Free(block);
    return;
  }
  IME.candidates = block;
  IME.candidateBytes = static_cast<int32_t>(size);
}

// One message can carry several flags, and the order here matters: the composition is refreshed
// before the cursor is counted, because CountCharacters walks IME.composition.
void HandleComposition(HIMC context, LPARAM flags) {
  WinAPIFunctions& t = WinAPI_Table();
  if (flags & GCS_COMPSTR) ReadComposition(context);
  if (flags & GCS_RESULTSTR) {
    wchar_t result[kImeCompositionUnits + 1];
    const LONG bytes =
        t.ImmGetCompositionStringWFunc(context, GCS_RESULTSTR, result, kImeCompositionUnits * sizeof(wchar_t));
    const int units = bytes > 0 ? static_cast<int>(bytes / sizeof(wchar_t)) : 0;
    for (int i = 0; i < units && i < kImeCompositionUnits; i++) InputChar_Stock(result[i]);
    // Taking the result changes what is left of the composition, so it is read again even when
    // GCS_COMPSTR was not set.
    ReadComposition(context);
    IME_FreeCandidates();
  }
  if (flags & GCS_CURSORPOS) {
    // For the cursor the return value itself is the position, in UTF-16 units. It is clamped to
    // the buffer and turned into characters, so position 3 after a surrogate pair and one kana
    // becomes 2.
    const LONG units = t.ImmGetCompositionStringWFunc(context, GCS_CURSORPOS, nullptr, 0);
    const int cursor = CountCharacters(IME.composition, units < 0 ? 0 : units > kImeCompositionUnits ? kImeCompositionUnits : units);
    if (cursor != IME.compositionCursor) IME_FreeCandidates();
    IME.compositionCursor = cursor;
  }
  if (flags & GCS_COMPCLAUSE) {
    const LONG bytes = t.ImmGetCompositionStringWFunc(context, GCS_COMPCLAUSE, IME.clauses, sizeof IME.clauses);
    // Clause data is a row of 32-bit offsets that ends with the string's length, so two clauses
    // come as 12 bytes and clauseCount is 3.
    IME.clauseCount = bytes > 0 ? static_cast<int32_t>(bytes / sizeof(uint32_t)) : 0;
  }
  if (flags & GCS_COMPATTR) {
    const LONG bytes = t.ImmGetCompositionStringWFunc(context, GCS_COMPATTR, IME.attributes, sizeof IME.attributes);
    IME.attributeCount = bytes > 0 ? static_cast<int32_t>(bytes) : 0;
  }
}

// Reconversion: the IME asks for the text to convert again, then confirms it;
// the offered range is removed so that the converted result replaces it.
LRESULT HandleRequest(HWND window, WPARAM kind, LPARAM lParam) {
  if (kind == IMR_CONFIRMRECONVERTSTRING) {
    KeyInput_DeleteReconverted();
    return TRUE;
  }
  if (kind != IMR_RECONVERTSTRING) return WinAPI_DefWindowProc(window, WM_IME_REQUEST, kind, lParam);
  // The IME asks first with a null lParam for the size, then with a block to fill. Five units need
  // 32 + 6 * 2 = 44 bytes. A negative length means there is no text to offer, and 0 refuses the
  // request.
  const int units = KeyInput_GetReconvertText(nullptr, 0);
  if (units < 0) return 0;
  const LRESULT size = sizeof(RECONVERTSTRING) + (units + 1) * sizeof(wchar_t);
  auto* request = reinterpret_cast<RECONVERTSTRING*>(lParam);
  if (!request) return size;
  if (request->dwSize < static_cast<DWORD>(size)) return 0;
  auto* text = reinterpret_cast<wchar_t*>(request + 1);
  const int copied = KeyInput_GetReconvertText(text, units);
  text[copied] = 0;
  request->dwVersion = 0;
  request->dwStrLen = static_cast<DWORD>(copied);
  // dwStrOffset counts bytes from the start of the block, the two later offsets count from the
  // start of the string, and the lengths are in units. With both later offsets at 0 the whole text
  // is the part to convert.
  request->dwStrOffset = sizeof(RECONVERTSTRING);
  request->dwCompStrLen = static_cast<DWORD>(copied);
  request->dwCompStrOffset = 0;
  request->dwTargetStrLen = static_cast<DWORD>(copied);
  request->dwTargetStrOffset = 0;
  return size;
}

}  // namespace

int IME_ApplyPlatform(bool enabled) {
  WinAPIFunctions& t = WinAPI_Table();
  const HWND window = WindowState.windowHandle;
  if (!window) return 0;
  if (t.WINNLSEnableIMEFunc) t.WINNLSEnableIMEFunc(window, enabled ? TRUE : FALSE);
  if (!t.ImmAssociateContextFunc) return 0;
  InputStringWinState& s = g_inputStringWin;
  if (!enabled) {
    const HIMC previous = t.ImmAssociateContextFunc(window, nullptr);
    // Switching off twice gets null the second time. That must not overwrite the saved context, or
    // switching on could not give it back to the window.
    if (previous) s.detachedContext = previous;
  } else if (s.detachedContext) {
    t.ImmAssociateContextFunc(window, s.detachedContext);
    s.detachedContext = nullptr;
  }
  return 0;
}

int IME_CancelCompositionPlatform() {
  WinAPIFunctions& t = WinAPI_Table();
  const HWND window = WindowState.windowHandle;
  if (!window || !t.ImmGetContextFunc) return 0;
  if (HIMC context = t.ImmGetContextFunc(window)) {
    t.ImmNotifyIMEFunc(context, NI_COMPOSITIONSTR, CPS_CANCEL, 0);
    t.ImmReleaseContextFunc(window, context);
  }
  return 0;
}

// Composition messages are answered here and not sent on to DefWindowProc, which would let the
// system draw its own composition window and send the result a second time as characters.
LRESULT IME_HandleMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  WinAPIFunctions& t = WinAPI_Table();
  // The bits in lParam say which IME windows to show, and 0 hides them. This message and the
  // request need no context, so they leave before one is taken.
  if (message == WM_IME_SETCONTEXT) return WinAPI_DefWindowProc(window, message, wParam, 0);
  if (message == WM_IME_REQUEST) return HandleRequest(window, wParam, lParam);
  if (!t.ImmGetContextFunc) return WinAPI_DefWindowProc(window, message, wParam, lParam);
  // From here on the cases break and do not return, so that the context is released at the end of
  // the function.
  const HIMC context = t.ImmGetContextFunc(window);
  LRESULT result = 0;
  switch (message) {
    case WM_IME_STARTCOMPOSITION:
      IME.compositionCursor = 0;
      IME.composing = 1;
      break;
    case WM_IME_ENDCOMPOSITION:
      IME.composition[0] = 0;
      IME.composing = 0;
      break;
    case WM_IME_COMPOSITION:
      if (context) HandleComposition(context, lParam);
      break;
    case WM_IME_NOTIFY:
      switch (wParam) {
        case IMN_CHANGECANDIDATE:
        case IMN_OPENCANDIDATE:
        case IMN_SETCANDIDATEPOS:
          // With the sink in place Capture fills the list, so Imm32 is asked only without it.
          if (context && !IME_HasTextServicesSink()) ReadCandidates(context);
          break;
        case IMN_CLOSECANDIDATE: IME_FreeCandidates(); break;
        case IMN_SETOPENSTATUS:
          // Dispatching messages below can lead back into this case; the flag makes the inner
          // notice return 0 instead of starting another pump.
          if (g_inputStringWin.inOpenStatus) break;
          g_inputStringWin.inOpenStatus = 1;
          result = WinAPI_DefWindowProc(window, message, wParam, lParam);
          {
            // Lets queued messages through for about 2 milliseconds at most, or until the queue is
            // empty, before the open status is read.
            const uint64_t end = Time_GetNowMicroSeconds() + 2000;
            MSG pending;
            while (Time_GetNowMicroSeconds() < end && WinAPI_PeekMessage(&pending, nullptr, 0, 0, PM_REMOVE))
              WinAPI_DispatchMessage(&pending);
          }
          if (context) IME.openStatus = t.ImmGetOpenStatusFunc(context) ? 1 : 0;
          g_inputStringWin.inOpenStatus = 0;
          break;
        default: result = WinAPI_DefWindowProc(window, message, wParam, lParam); break;
      }
      break;
    default: result = WinAPI_DefWindowProc(window, message, wParam, lParam); break;
  }
  if (context) t.ImmReleaseContextFunc(window, context);
  return result;
}

// ---- Text services ---------------------------------------------------------------

namespace {

constexpr GUID kThreadManagerClass = {0x529A9E6B, 0x6587, 0x4F23, {0xAB, 0x9E, 0x9C, 0x7D, 0x68, 0x3E, 0x3C, 0x50}};
constexpr GUID kUIElementSink = {0xEA1EA136, 0x19DF, 0x11D7, {0xA6, 0xD2, 0x00, 0x06, 0x5B, 0x84, 0x43, 0x5C}};
constexpr DWORD kUIElementsOnly = 0x2;  // activate with UI elements only

ITfUIElement* FindElement(DWORD id);

// Copies a candidate list element into the system's candidate-list layout.
void Capture(CandidateListElement* list) {
  // The block is six 32-bit words, one offset per candidate, then the strings with their
  // terminators. Two candidates of 2 and 3 units start at 24 + 8 = 32 and 32 + 6 = 38, and the
  // block takes 46 bytes.
  WinAPIFunctions& t = WinAPI_Table();
  IME_FreeCandidates();
  UINT count = 0, selection = 0;
  if (FAILED(list->GetSelection(&selection))) selection = 0;
  if (FAILED(list->GetCount(&count))) count = 0;
  // The drawn window shows a page of five; 64 candidates are kept.
  BSTR strings[64] = {};
  const UINT kept = count < 64 ? count : 64;
  size_t bytes = 24 + 4 * static_cast<size_t>(kept);
  for (UINT i = 0; i < kept; i++) {
    // A candidate that cannot be read stays in the list as an empty string, so the indices after
    // it still match the element's.
    if (FAILED(list->GetString(i, &strings[i]))) strings[i] = nullptr;
    bytes += (strings[i] ? std::wcslen(strings[i]) + 1 : 1) * sizeof(wchar_t);
  }
  auto* block = static_cast<uint8_t*>(Memory_AllocZero(bytes, __FILE__, __LINE__));
  if (!block) {
    Log_FormatUTF16(L"漢字変換候補を保存するメモリの確保に失敗しました( 確保しようとしたサイズ %d バイト )",
                    static_cast<int>(bytes));
  } else {
    auto* head = reinterpret_cast<uint32_t*>(block);
    head[0] = static_cast<uint32_t>(bytes);
    head[1] = IME_CAND_READ;
    head[2] = kept;
    head[3] = selection;
    head[4] = 0;
    head[5] = kept;
    size_t at = 24 + 4 * static_cast<size_t>(kept);
    for (UINT i = 0; i < kept; i++) {
      // Offsets count from the start of the block. The terminators come from the zeroed memory and
      // are not written.
      head[6 + i] = static_cast<uint32_t>(at);
      const size_t units = strings[i] ? std::wcslen(strings[i]) : 0;
      if (units) std::memcpy(block + at, strings[i], units * sizeof(wchar_t));
      at += (units + 1) * sizeof(wchar_t);
    }
    IME.candidates = block;
    IME.candidateBytes = static_cast<int32_t>(bytes);
  }
  for (UINT i = 0; i < kept; i++)
    if (strings[i]) t.SysFreeStringFunc(strings[i]);
}

// Returns null for elements that are not candidate lists. A returned list carries its own
// reference, which the caller releases besides the element's.
CandidateListElement* AsCandidateList(ITfUIElement* element) {
  CandidateListElement* list = nullptr;
  if (element && FAILED(element->QueryInterface(kCandidateListElement, reinterpret_cast<void**>(&list)))) list = nullptr;
  return list;
}

// Receives the begin, update and end notices of the text services. The count starts at 1 for the
// pointer kept in g_textServices, and the object deletes itself when the last holder lets go.
class UIElementSink final : public ITfUIElementSink {
 public:
  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID id, void** out) override {
    if (!out) return E_INVALIDARG;
    if (IsEqualIID(id, IID_IUnknown) || IsEqualIID(id, kUIElementSink)) {
      *out = static_cast<ITfUIElementSink*>(this);
      AddRef();
      return S_OK;
    }
    *out = nullptr;
    return E_NOINTERFACE;
  }
  ULONG STDMETHODCALLTYPE AddRef() override { return static_cast<ULONG>(++references_); }
  ULONG STDMETHODCALLTYPE Release() override {
    // Copied before the delete, because references_ no longer exists after it.
    const LONG left = --references_;
    if (left == 0) delete this;
    return static_cast<ULONG>(left);
  }
  HRESULT STDMETHODCALLTYPE BeginUIElement(DWORD id, BOOL* show) override;
  HRESULT STDMETHODCALLTYPE UpdateUIElement(DWORD id) override;
  HRESULT STDMETHODCALLTYPE EndUIElement(DWORD id) override;

 private:
  LONG references_ = 1;
};

struct TextServices {
  ITfThreadMgrEx* manager;
  UIElementSink* sink;
  TfClientId client;
  DWORD cookie;
  int32_t openCandidateLists;
};
TextServices g_textServices;

// The notices carry only an id, so the element is looked up each time. The caller owns the
// reference it gets; null means no manager or no such element.
ITfUIElement* FindElement(DWORD id) {
  ITfUIElementMgr* elements = nullptr;
  ITfUIElement* element = nullptr;
  if (g_textServices.manager &&
      SUCCEEDED(g_textServices.manager->QueryInterface(kUIElementManager, reinterpret_cast<void**>(&elements)))) {
    if (FAILED(elements->GetUIElement(id, &element))) element = nullptr;
    elements->Release();
  }
  return element;
}

HRESULT UIElementSink::BeginUIElement(DWORD id, BOOL* show) {
  ITfUIElement* element = FindElement(id);
  if (!element) return E_INVALIDARG;
  if (show) *show = FALSE;  // the library draws the candidates itself
  if (CandidateListElement* list = AsCandidateList(element)) {
    // More than one list can be open, so they are counted, and EndUIElement frees the candidates
    // when the last one closes.
    g_textServices.openCandidateLists++;
    Capture(list);
    list->Release();
  }
  element->Release();
  return S_OK;
}

HRESULT UIElementSink::UpdateUIElement(DWORD id) {
  ITfUIElement* element = FindElement(id);
  if (!element) return E_INVALIDARG;
  if (CandidateListElement* list = AsCandidateList(element)) {
    Capture(list);
    list->Release();
  }
  element->Release();
  return S_OK;
}

HRESULT UIElementSink::EndUIElement(DWORD id) {
  ITfUIElement* element = FindElement(id);
  if (!element) return E_INVALIDARG;
  if (CandidateListElement* list = AsCandidateList(element)) {
    if (g_textServices.openCandidateLists > 0 && --g_textServices.openCandidateLists == 0) IME_FreeCandidates();
    list->Release();
  }
  element->Release();
  return S_OK;
}

}  // namespace

// Returns 0 whether or not the text services start, since the Imm32 route works without them. A
// call while a manager is held does nothing.
int IME_InitializePlatform() {
  WinAPIFunctions& t = WinAPI_Table();
  TextServices& s = g_textServices;
  if (s.manager || WindowState.system.osCode < 265) return 0;
  if (FAILED(t.CoCreateInstanceFunc(kThreadManagerClass, nullptr, CLSCTX_INPROC_SERVER, kThreadManagerEx,
                                    reinterpret_cast<void**>(&s.manager)))) {
    s.manager = nullptr;
    return 0;
  }
  ITfSource* source = nullptr;
  bool ok = SUCCEEDED(s.manager->ActivateEx(&s.client, kUIElementsOnly));
  if (ok) {
    s.sink = new UIElementSink;
    ok = SUCCEEDED(s.manager->QueryInterface(kSource, reinterpret_cast<void**>(&source))) &&
         SUCCEEDED(source->AdviseSink(kUIElementSink, s.sink, &s.cookie));
    if (source) source->Release();
    if (!ok) {
      ReleaseCom(s.sink);
      s.manager->Deactivate();
    }
  }
  if (!ok) {
    s.manager->Release();
    s = TextServices{};
  }
  return 0;
}

// The sink is unadvised before the manager is deactivated, and the last Release drops the
// reference made by new. Clearing the record sends candidate reading back to Imm32.
int IME_TerminatePlatform() {
  TextServices& s = g_textServices;
  if (!s.manager) return 0;
  ITfSource* source = nullptr;
  if (SUCCEEDED(s.manager->QueryInterface(kSource, reinterpret_cast<void**>(&source)))) {
    source->UnadviseSink(s.cookie);
    source->Release();
  }
  s.manager->Deactivate();
  s.manager->Release();
  if (s.sink) s.sink->Release();
  s = TextServices{};
  return 0;
}

int IME_HasTextServicesSink() { return g_textServices.sink != nullptr; }
int IME_OpenTextServicesCandidateLists() { return g_textServices.openCandidateLists; }

// The text is saved before CPS_CANCEL, because the messages that follow a cancel empty
// IME.composition. The IME is then closed and opened, and the saved text is put back as the
// composition.
int IME_RestoreCompositionPlatform() {
  WinAPIFunctions& t = WinAPI_Table();
  const HWND window = WindowState.windowHandle;
  if (!window || !t.ImmGetContextFunc) return 0;
  const HIMC context = t.ImmGetContextFunc(window);
  if (!context) return 0;
  std::memcpy(IME.savedComposition, IME.composition, sizeof IME.savedComposition);
  t.ImmNotifyIMEFunc(context, NI_COMPOSITIONSTR, CPS_CANCEL, 0);
  t.ImmSetOpenStatusFunc(context, FALSE);
  t.ImmSetOpenStatusFunc(context, TRUE);
  const int units = WinAPI_lstrlenW(IME.savedComposition);
  if (units > 0)
    t.ImmSetCompositionStringWFunc(context, SCS_SETSTR, IME.savedComposition, units * sizeof(wchar_t), nullptr, 0);
  t.ImmReleaseContextFunc(window, context);
  return 0;
}

// Tells the IME how many candidates a page shows and where it starts. 0 comes back also when there
// is no context to tell.
int IME_SetCandidatePagePlatform(int start, int size) {
  WinAPIFunctions& t = WinAPI_Table();
  const HWND window = WindowState.windowHandle;
  if (!window || !t.ImmGetContextFunc) return 0;
  if (HIMC context = t.ImmGetContextFunc(window)) {
    t.ImmNotifyIMEFunc(context, NI_SETCANDIDATE_PAGESIZE, 0, static_cast<DWORD>(size));
    t.ImmNotifyIMEFunc(context, NI_SETCANDIDATE_PAGESTART, 0, static_cast<DWORD>(start));
    t.ImmReleaseContextFunc(window, context);
  }
  return 0;
}
