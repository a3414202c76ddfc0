#include "base/GameRandom.h"

#include <windows.h>

namespace {

constexpr uint64_t kMultiplier = 16807;
constexpr uint64_t kModulus = 0x7fffffff;
constexpr uint32_t kLargestResult = 2000000000;

uint32_t Advance(uint32_t state) {
  do {
    state = static_cast<uint32_t>(state * kMultiplier % kModulus);
  } while (state > kLargestResult);
  return state;
}

}  // namespace

uint32_t NextRandom(int mode, uint32_t value) {
  static uint32_t state = GetTickCount();
  if (mode == 0) {
    state = Advance(state);
  } else if (mode == 2) {
    state = value;
  }
  // A state of 0 (or any multiple of the modulus) would stay 0 for ever.
  if (state == 0) state = GetTickCount();
  return state;
}
