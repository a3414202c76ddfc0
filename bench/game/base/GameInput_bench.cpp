// One frame's input: the poll step alone and the poll with its device reads
// (no pads here), against the 16.6 ms frame and the system's own key-state read.
#include <cstdio>

#include "Bench.h"
#include "Core/BaseFunc.h"
#include "Graphics/GraphicsDrawState.h"
#include "Windows/LibraryWin.h"
#include "Windows/Window.h"
#include "base/GameInput.h"
#include "data/MapState.h"

int main() {
  constexpr int kFrames = 2000;
  constexpr double kFrame = 0.0166;
  BaseFunc_SetCharCodeFormat(65001);
  Window_SetWindowModeFlag(1);
  Input_SetUseDirectInput(1);
  if (Library_Initialize() != 0) return 1;
  SetActiveDrawScreen(-2);
  for (int i = 0; i < 100; i++) Library_PumpMessages();

  Game_InputState state;
  Game_InputHistory history{};
  Game_InputFrame frame;
  frame.windowActive = 1;
  frame.keys[0xCD] = 1;
  const double step = Bench_BestSeconds(5, [&] {
    for (int i = 0; i < kFrames; i++) StepInput(state, history, frame, MapState.input);
  }) / kFrames;
  // Each poll in a new millisecond, as frame by frame: no read is shared.
  double poll = 0;
  for (int i = 0; i < 200; i++) {
    Library_PumpMessages();
    Sleep(2);
    poll += Bench_BestSeconds(1, [] { PollInput(GameInput, MapState.input); });
  }
  poll /= 200;
  uint8_t bytes[256];
  int x, y;
  JoypadDirectState direct;
  struct Part {
    const char* name;
    void (*read)(uint8_t*, int*, int*, JoypadDirectState*);
  };
  const Part parts[] = {
      {"keys", [](uint8_t* k, int*, int*, JoypadDirectState*) { Input_GetKeyStateAll(k); }},
      {"pad", [](uint8_t*, int*, int*, JoypadDirectState* d) { Input_GetJoypadState(1); Input_GetJoypadDirectState(1, d); }},
      {"point", [](uint8_t*, int* px, int* py, JoypadDirectState*) { Input_GetMousePoint(px, py); }},
      {"buttons", [](uint8_t*, int*, int*, JoypadDirectState*) { Input_GetMouseButtons(); }},
      {"wheel", [](uint8_t*, int*, int*, JoypadDirectState*) { Input_GetMouseWheel(true); }},
  };
  for (const Part& part : parts) {
    double t = 0;
    for (int i = 0; i < 100; i++) {
      Sleep(2);
      t += Bench_BestSeconds(1, [&] { part.read(bytes, &x, &y, &direct); });
    }
    t /= 100;
    std::printf("  %s %.2f us\n", part.name, t * 1e6);
  }
  BYTE keys[256];
  const double system = Bench_BestSeconds(5, [&] {
    for (int i = 0; i < kFrames; i++) GetKeyboardState(keys);
  }) / kFrames;
  POINT at;
  const double cursor = Bench_BestSeconds(5, [&] {
    for (int i = 0; i < kFrames; i++) GetCursorPos(&at);
  }) / kFrames;
  // The bare calls as the poll is timed: once each in a new millisecond,
  // after the same pump and sleep, not warm in a row.
  double bare = 0;
  for (int i = 0; i < 200; i++) {
    Library_PumpMessages();
    Sleep(2);
    bare += Bench_BestSeconds(1, [&] {
      GetKeyboardState(keys);
      GetCursorPos(&at);
    });
  }
  bare /= 200;
  Library_Terminate();
  std::printf("GameInput: step %.2f us, poll with device reads %.2f us (%.5f of a 16.6 ms frame); "
              "GetKeyboardState %.2f us + GetCursorPos %.2f us in a row: poll / both = %.1f; "
              "both once a frame like the poll %.2f us: poll / both = %.1f\n",
              step * 1e6, poll * 1e6, poll / kFrame, system * 1e6, cursor * 1e6, poll / (system + cursor), bare * 1e6,
              poll / bare);
  return 0;
}
