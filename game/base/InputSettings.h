#pragma once

#include <cstdint>

// The key configuration and input switches the input poll reads. The live
// ones are the map state's, so that saves keep them.
struct Game_InputSettings {
  // Game key codes and pad button masks of confirm, cancel and sub.
  int32_t confirmKey = 144;
  int32_t cancelKey = 145;
  int32_t subKey = 146;
  int32_t confirmPadMask = 0x10;
  int32_t cancelPadMask = 0x20;
  int32_t subPadMask = 0x40;
  // Key repeat in frames.
  int32_t keyRepeatStart = 16;
  int32_t keyRepeatInterval = 5;
  int32_t usePadPov = 1;
  int32_t usePadStick = 1;
  uint8_t mouseCursorShown = 1;
};
