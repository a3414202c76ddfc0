#pragma once
// The IME's state for the key inputs: whether it is on, the composition and
// candidates the platform front end (Windows/InputStringWin.cpp) reports,
// and the platform hooks.
#include <cstdint>

// Forces the IME on whatever the active input wants.
int IME_SetEnabled(bool enabled);
// Applies the wanted IME state to the window.
int IME_Refresh(bool force);
int IME_IsComposing();
int IME_IsTextServicesComposing();
int IME_GetUseSetting();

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
