#include "Input/IME.h"

#include "Core/Memory.h"

IMEState IME;

int IME_SetEnabled(bool enabled) {
  IME.forcedOn = enabled;
  return IME_Refresh(false);
}

int IME_Refresh(bool force) {
  const int wanted = IME.forcedOn || IME.wanted;
  if (wanted == IME.enabled && !force) return 0;
  IME.enabled = wanted;
  if (!wanted) IME_FreeCandidates();
  return IME_ApplyPlatform(wanted);
}

int IME_RequestActivationRestore() {
  if (IME.enabled && IME.openStatus) IME.restoreStep = 1;
  return 0;
}

int IME_IsComposing() { return IME.composing; }
// The text services compose while they show a candidate list; their keys and
// characters then belong to the list, not to the text.
int IME_IsTextServicesComposing() { return IME_OpenTextServicesCandidateLists() > 0 ? 1 : 0; }
int IME_GetUseSetting() { return IME.enabled; }

int IME_FreeCandidates() {
  if (IME.candidates) Memory_Free(IME.candidates);
  IME.candidates = nullptr;
  IME.candidateBytes = 0;
  return 0;
}
