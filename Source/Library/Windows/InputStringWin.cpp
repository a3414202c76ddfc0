#include "Windows/InputStringWin.h"

#include "Windows/WinAPI.h"

#include <cstring>

#include "Core/Log.h"
#include "Core/Memory.h"
#include "Input/InputString.h"
#include "Windows/LibraryWin.h"
#include "Windows/SystemWin.h"
#include "Windows/WindowInternal.h"

namespace {

struct InputStringWinState {
  HIMC detachedContext;  // kept while the IME is off
  int32_t inOpenStatus;
};
InputStringWinState g_inputStringWin;

WinAPIFunctions& Api() {
  WinAPI_Prepare();
  return WinAPI_FunctionTable;
}

// Characters (a surrogate pair counting once) in the first units of text.
int CountCharacters(const wchar_t* text, int units) {
  int count = 0;
  for (int i = 0; i < units; i++)
    if (!(text[i] >= 0xDC00 && text[i] < 0xE000)) count++;
  return count;
}

void ReadComposition(HIMC context) {
  WinAPIFunctions& t = Api();
  // One unit short of the buffer, so the terminator always fits.
  const LONG bytes = t.ImmGetCompositionStringWFunc(context, GCS_COMPSTR, IME.composition,
                                                    kImeCompositionUnits * sizeof(wchar_t));
  const int units = bytes > 0 ? static_cast<int>(bytes / sizeof(wchar_t)) : 0;
  IME.composition[units < kImeCompositionUnits ? units : kImeCompositionUnits] = 0;
}

void ReadCandidates(HIMC context) {
  WinAPIFunctions& t = Api();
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

void HandleComposition(HIMC context, LPARAM flags) {
  WinAPIFunctions& t = Api();
  if (flags & GCS_COMPSTR) ReadComposition(context);
  if (flags & GCS_RESULTSTR) {
    wchar_t result[kImeCompositionUnits + 1];
    const LONG bytes =
        t.ImmGetCompositionStringWFunc(context, GCS_RESULTSTR, result, kImeCompositionUnits * sizeof(wchar_t));
    const int units = bytes > 0 ? static_cast<int>(bytes / sizeof(wchar_t)) : 0;
    for (int i = 0; i < units && i < kImeCompositionUnits; i++) InputChar_Stock(result[i]);
    ReadComposition(context);
    IME_FreeCandidates();
  }
  if (flags & GCS_CURSORPOS) {
    const LONG units = t.ImmGetCompositionStringWFunc(context, GCS_CURSORPOS, nullptr, 0);
    const int cursor = CountCharacters(IME.composition, units < 0 ? 0 : units > kImeCompositionUnits ? kImeCompositionUnits : units);
    if (cursor != IME.compositionCursor) IME_FreeCandidates();
    IME.compositionCursor = cursor;
  }
  if (flags & GCS_COMPCLAUSE) {
    const LONG bytes = t.ImmGetCompositionStringWFunc(context, GCS_COMPCLAUSE, IME.clauses, sizeof IME.clauses);
    IME.clauseCount = bytes > 0 ? static_cast<int32_t>(bytes / sizeof(uint32_t)) : 0;
  }
  if (flags & GCS_COMPATTR) {
    const LONG bytes = t.ImmGetCompositionStringWFunc(context, GCS_COMPATTR, IME.attributes, sizeof IME.attributes);
    IME.attributeCount = bytes > 0 ? static_cast<int32_t>(bytes) : 0;
  }
}

}  // namespace

int IME_ApplyPlatform(bool enabled) {
  WinAPIFunctions& t = Api();
  const HWND window = WindowState.windowHandle;
  if (!window) return 0;
  if (t.WINNLSEnableIMEFunc) t.WINNLSEnableIMEFunc(window, enabled ? TRUE : FALSE);
  if (!t.ImmAssociateContextFunc) return 0;
  InputStringWinState& s = g_inputStringWin;
  if (!enabled) {
    const HIMC previous = t.ImmAssociateContextFunc(window, nullptr);
    if (previous) s.detachedContext = previous;
  } else if (s.detachedContext) {
    t.ImmAssociateContextFunc(window, s.detachedContext);
    s.detachedContext = nullptr;
  }
  return 0;
}

int IME_CancelCompositionPlatform() {
  WinAPIFunctions& t = Api();
  const HWND window = WindowState.windowHandle;
  if (!window || !t.ImmGetContextFunc) return 0;
  if (HIMC context = t.ImmGetContextFunc(window)) {
    t.ImmNotifyIMEFunc(context, NI_COMPOSITIONSTR, CPS_CANCEL, 0);
    t.ImmReleaseContextFunc(window, context);
  }
  return 0;
}

LRESULT IME_HandleMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  WinAPIFunctions& t = Api();
  if (message == WM_IME_SETCONTEXT) return WinAPI_DefWindowProc(window, message, wParam, 0);
  if (message == WM_IME_REQUEST || !t.ImmGetContextFunc) return WinAPI_DefWindowProc(window, message, wParam, lParam);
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
          if (context) ReadCandidates(context);
          break;
        case IMN_CLOSECANDIDATE: IME_FreeCandidates(); break;
        case IMN_SETOPENSTATUS:
          if (g_inputStringWin.inOpenStatus) break;
          g_inputStringWin.inOpenStatus = 1;
          result = WinAPI_DefWindowProc(window, message, wParam, lParam);
          {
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
