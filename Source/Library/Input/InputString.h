#pragma once
// Key-input handles: lines of text typed by the player, edited with the
// cursor keys and clipboard shortcuts, fed from the input character ring
// that the window procedure fills. Main thread only.
#include <cstdint>

// ---- Key-input handles ---------------------------------------------------------

// A handle value (type 9 in the handle layout), or -1.
int KeyInput_Create(int maxLength, bool cancelAllowed, bool singleByteOnly, bool digitsOnly, bool doubleByteOnly,
                    bool newLinesAllowed);
int KeyInput_Delete(int handle);
int KeyInput_DeleteAll();
int KeyInput_Activate(int handle);
// 2 cancelled, 1 confirmed, 0 still typing, -1 invalid.
int KeyInput_CheckEnd(int handle);
// Narrow text in the library's current character code.
int KeyInput_SetText(const char* text, int handle);
// At most bufferBytes bytes, cut on a character boundary, always terminated.
int KeyInput_GetText(char* buffer, int bufferBytes, int handle);
// Colours as 64-bit values; all bits set keeps a slot (four slots take their
// default instead).
int KeyInput_SetColors(const uint64_t colors[17]);
// Draws the text, the cursor of the active handle and, while composing, the
// IME's composition and candidate window inside the draw area; -1 for an
// invalid or ended handle.
int KeyInput_DrawText(int x, int y, int handle, bool drawCandidates);
int KeyInput_DrawTextEx(int x, int y, bool scaled, double scaleX, double scaleY, int handle, bool drawCandidates);
// The per-frame editing step of the active key input.
int KeyInput_ProcessFrame();

// ---- The input character ring -----------------------------------------------------

int InputChar_Initialize();
int InputChar_Terminate();
// 0, or -1 when the ring is full.
int InputChar_Stock(wchar_t unit);
// Units of the next character (0 empty, 1, or 2 for a surrogate pair; a pair
// whose second half has not arrived reads as empty); without consume it stays.
int InputChar_GetOne(wchar_t* out, bool consume);
int InputChar_Clear();

// ---- IME state ------------------------------------------------------------------

// Forces the IME on whatever the active input wants.
int IME_SetEnabled(bool enabled);
// Applies the wanted IME state to the window.
int IME_Refresh(bool force);
int IME_IsComposing();
int IME_IsTextServicesComposing();
int IME_GetUseSetting();

// ---- Shared with the IME front end (Windows/InputStringWin.cpp) ------------------

constexpr int kImeCompositionUnits = 512;
struct IMEState {
  wchar_t composition[kImeCompositionUnits + 1];
  int32_t compositionCursor;  // in characters
  uint32_t clauses[1024];
  int32_t clauseCount;
  uint8_t attributes[1024];
  int32_t attributeCount;
  int32_t composing;
  void* candidates;  // the system's candidate-list layout
  int32_t candidateBytes;
  int32_t forcedOn;
  int32_t wanted;
  int32_t enabled;
  int32_t openStatus;
  int32_t restoreStep;  // set when the window becomes active while composing
  wchar_t savedComposition[kImeCompositionUnits + 1];
};
extern IMEState IME;
int IME_FreeCandidates();
// The window became active: an open IME gets its composition restored.
int IME_RequestActivationRestore();
// Reconversion of the active handle: the selection, or the whole text when
// nothing is selected, into out (null: the units needed); -1 without one.
int KeyInput_GetReconvertText(wchar_t* out, int units);
// Removes what was offered, so that the reconverted text replaces it.
int KeyInput_DeleteReconverted();
// The platform side: the text services start and end, and the restore.
int IME_InitializePlatform();
int IME_TerminatePlatform();
int IME_RestoreCompositionPlatform();
// Tells the IME which candidate page the library shows.
int IME_SetCandidatePagePlatform(int start, int size);
// 1 when the text services report candidate lists (the classic notifications
// are then not read for them).
int IME_HasTextServicesSink();
// Candidate lists the text services hold open now.
int IME_OpenTextServicesCandidateLists();
// Applies the enabled state to the window (the platform side).
int IME_ApplyPlatform(bool enabled);
// Cancels the composition in progress (the platform side).
int IME_CancelCompositionPlatform();
