#pragma once
// The DirectDraw 7 object the software present uses for vertical-blank
// waits only: created and calibrated at the software start, it lets the
// present sleep until shortly before the blank it expects.

// Whether the object takes the library's window as its cooperative window.
// A Direct3D 9 device presents into that window itself: under Wine both then
// hook it, and every present exposes the window again (an endless WM_PAINT).
enum class DirectDrawWindow { Main, None };

// Begins making the object on a thread, for the next set-up to take
// (nothing new while one made ahead waits).
void DirectDraw7_StartMakingAhead();
// 0, or -1 with a log line when the object cannot be made.
int DirectDraw7_SetupForVSync(DirectDrawWindow window);
// Measures the blank period: ten intervals in a row, each within 1 ms of the
// one before, within 60 tries; otherwise it stays unmeasured.
void DirectDraw7_CalibrateVSync();
// Returns at once without an object.
void DirectDraw7_WaitVBlank();
int DirectDraw7_Release();
// Releases an object made ahead that no set-up took; one taken stays.
void DirectDraw7_DiscardMadeAhead();
void* DirectDraw7_GetObject();

// The wait's clock and driver calls, replaceable by tests.
struct DirectDrawClock {
  unsigned long long (*now)();
  void (*sleep)(unsigned milliSeconds);
  void (*waitForBlank)(void* object);
};
// Null restores the system's.
void DirectDraw7_SetClockForTest(const DirectDrawClock* clock, void* object);
// All bits set while unmeasured.
unsigned long long DirectDraw7_GetPeriod();
