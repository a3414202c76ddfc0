#include "Input/InputString.h"

namespace {

constexpr int kRingUnits = 1024;

struct InputStringState {
  wchar_t ring[kRingUnits];
  int readIndex;
  int writeIndex;
};
InputStringState g_inputString;

bool IsHighSurrogate(wchar_t unit) { return unit >= 0xD800 && unit < 0xDC00; }

}  // namespace

// No key input and no IME exist yet.
int InputChar_Initialize() { return 0; }
int InputChar_Terminate() { return 0; }
int KeyInput_ProcessFrame() { return 0; }
int KeyInput_DeleteAll() { return 0; }
int IME_IsComposing() { return 0; }
int IME_IsTextServicesComposing() { return 0; }
int IME_GetUseSetting() { return 0; }

int InputChar_Stock(wchar_t unit) {
  InputStringState& s = g_inputString;
  const int next = (s.writeIndex + 1) % kRingUnits;
  if (next == s.readIndex) return -1;
  s.ring[s.writeIndex] = unit;
  s.writeIndex = next;
  return 0;
}

int InputChar_GetOne(wchar_t* out, bool consume) {
  InputStringState& s = g_inputString;
  const int stored = (s.writeIndex - s.readIndex + kRingUnits) % kRingUnits;
  if (stored == 0) return 0;
  const wchar_t first = s.ring[s.readIndex];
  const int units = IsHighSurrogate(first) ? 2 : 1;
  if (units > stored) return 0;
  out[0] = first;
  if (units == 2) out[1] = s.ring[(s.readIndex + 1) % kRingUnits];
  out[units] = 0;
  if (consume) s.readIndex = (s.readIndex + units) % kRingUnits;
  return units;
}
