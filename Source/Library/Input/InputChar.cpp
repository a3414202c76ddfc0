/*
 * A fixed ring of UTF-16 units stands between the code that stocks characters and the reader,
 * which takes one whole character at a time. Starting empties it and resets the key inputs and the
 * IME state. Clearing also drains what the message pump adds meanwhile.
 */
#include "Input/InputChar.h"

#include "Core/Log.h"
#include "Input/IME.h"
#include "Input/KeyInputState.h"
#include "Windows/LibraryWin.h"

namespace {

// One slot stays free so that equal indexes mean empty, not full: 1025 slots hold 1024 units.
constexpr int kRingUnits = 1025;

// The characters the window procedure stocks, read by the active key input.
struct CharRing {
  wchar_t ring[kRingUnits];
  int32_t readIndex;
  int32_t writeIndex;
};
CharRing g_ring;

}  // namespace

int InputChar_Initialize() {
  Log_AddUTF16(L"文字コードバッファの初期化を行います... ");
  g_ring.readIndex = g_ring.writeIndex = 0;
  KeyInput_ResetState();
  // The two switches outlive the reset, and the forced refresh applies the result even if nothing
  // changed.
  const IMEState kept = IME;
  IME = IMEState{};
  IME.forcedOn = kept.forcedOn;
  IME.enabled = kept.enabled;
  IME_Refresh(true);
  IME_InitializePlatform();
  Log_AddUTF16(L"完了しました\n");
  return 0;
}

int InputChar_Terminate() {
  IME_TerminatePlatform();
  IME_FreeCandidates();
  return 0;
}

int InputChar_Stock(wchar_t unit) {
  CharRing& s = g_ring;
  const int next = (s.writeIndex + 1) % kRingUnits;
  if (next == s.readIndex) return -1;
  s.ring[s.writeIndex] = unit;
  s.writeIndex = next;
  return 0;
}

int InputChar_GetOne(wchar_t* out, bool consume) {
  CharRing& s = g_ring;
  const int stored = (s.writeIndex - s.readIndex + kRingUnits) % kRingUnits;
  if (stored == 0) return 0;
  const wchar_t first = s.ring[s.readIndex];
  const int units = KeyInput_IsHighSurrogate(first) ? 2 : 1;
  if (units > stored) return 0;
  out[0] = first;
  if (units == 2) out[1] = s.ring[(s.readIndex + 1) % kRingUnits];
  out[units] = 0;
  if (consume) s.readIndex = (s.readIndex + units) % kRingUnits;
  return units;
}

int InputChar_Clear() {
  CharRing& s = g_ring;
  // Characters still queued as messages are dropped with the stored ones.
  wchar_t unit[3];
  while (InputChar_GetOne(unit, true) > 0)
    if (Library_IsInitialized()) Library_PumpMessagesCore();
  // A high surrogate still waiting for its other half ends the loop and is dropped here.
  s.readIndex = s.writeIndex = 0;
  if (IME.enabled && IME.openStatus) {
    IME.composition[0] = 0;
    IME_CancelCompositionPlatform();
  }
  return 0;
}
