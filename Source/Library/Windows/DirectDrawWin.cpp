/*
 * Paces the caller to the display's vertical blank through a DirectDraw 7 object. Set-up takes the
 * object made ahead or makes one itself, calibration then measures the blank period, and a wait
 * sleeps until about 3 ms before the next expected blank before it blocks in the driver. The
 * object, the clock, the period and the time of the last blank sit in one shared state.
 * Calibration measures nothing without an object, so it belongs after set-up; until it succeeds,
 * waits use a fixed 4 ms limit.
 */
#include "Windows/DirectDrawWin.h"

#include <ddraw.h>

#include "Core/Log.h"
#include "Windows/DeviceWrappers.h"
#include "Windows/MadeAheadWin.h"
#include "Windows/SystemWin.h"
#include "Windows/WinAPI.h"
#include "Windows/Window.h"

namespace {

constexpr unsigned long long kUnmeasured = ~0ull;

unsigned long long SystemNow() { return Time_GetNowPerformanceCount(); }
void SystemSleep(unsigned milliSeconds) { WinAPI_FunctionTable.SleepFunc(milliSeconds); }
void SystemWaitForBlank(void* object) {
  static_cast<IDirectDraw7*>(object)->WaitForVerticalBlank(DDWAITVB_BLOCKBEGIN, nullptr);
}
constexpr DirectDrawClock kSystemClock = {SystemNow, SystemSleep, SystemWaitForBlank};

struct DirectDrawState {
  IDirectDraw7* object = nullptr;
  void* testObject = nullptr;
  DirectDrawClock clock = kSystemClock;
  unsigned long long period = kUnmeasured;
  unsigned long long lastWait = 0;
};
DirectDrawState g_directDraw;

void* WaitObject() { return g_directDraw.testObject ? g_directDraw.testObject : g_directDraw.object; }

// The time is read after the driver returns, so lastWait marks the blank and not the moment the
// wait began.
void WaitForBlank() {
  g_directDraw.clock.waitForBlank(WaitObject());
  g_directDraw.lastWait = g_directDraw.clock.now();
}

unsigned long long Ticks(int milliSeconds) {
  return static_cast<unsigned long long>(Time_MilliSecondsToPerformanceCount(milliSeconds));
}

// The object made and initialised, with the results of both steps.
struct MadeObject {
  IDirectDraw7* object = nullptr;
  bool created = false;
  HRESULT initialised = E_FAIL;
};

MadeObject MakeObject() {
  MadeObject made;
  void* object = nullptr;
  if (!WinAPI_FunctionTable.CoCreateInstanceFunc) return made;
  made.created =
      SUCCEEDED(WinAPI_FunctionTable.CoCreateInstanceFunc(CLSID_DirectDraw7, nullptr, 0x17, IID_IDirectDraw7, &object)) &&
      object;
  if (!made.created) return made;
  made.object = static_cast<IDirectDraw7*>(object);
  // An object from CoCreateInstance must be initialised before use. A failure keeps the object and
  // its result, so set-up can log the two steps apart.
  made.initialised = made.object->Initialize(nullptr);
  return made;
}

// The software start begins making the object while the window, input and
// sound start; the set-up takes it and logs as if it had made it then.
Win_MadeAhead<MadeObject> g_ahead(MakeObject, [](MadeObject& left) {
  if (left.object) left.object->Release();
});

void ReleaseObject() {
  ReleaseCom(g_directDraw.object);
}

}  // namespace

void DirectDraw7_StartMakingAhead() { g_ahead.Start(); }

int DirectDraw7_SetupForVSync(DirectDrawWindow window) {
  WinAPI_Prepare();
  MadeObject made = g_ahead.Take();
  ReleaseObject();
  Log_AddUTF16(L"DirectDraw オブジェクトの取得を行います....  ");
  // When no object was handed over, creation is tried here on the calling thread before set-up
  // gives up.
  if (!made.created) made = MakeObject();
  if (!made.created) {
    Log_AddErrorUTF16(0x1020001, L"オブジェクトの取得に失敗しました\n");
    return -1;
  }
  g_directDraw.object = made.object;
  Log_AddUTF16(L"成功\n");
  Log_AddUTF16(L"引き続き初期化処理... ");
  if (FAILED(made.initialised)) {
    Log_AddErrorUTF16(0x1020002, L"DirectDrawオブジェクトの初期化に失敗しました\n");
    // Drops the object just stored, so the waits do not find one that failed to initialise.
    DirectDraw7_Release();
    return -1;
  }
  Log_AddUTF16(L"初期化に成功しました\n");
  // The blank wait needs no window: the normal level may name none.
  g_directDraw.object->SetCooperativeLevel(window == DirectDrawWindow::Main ? Window_GetMainWindowHandle() : nullptr,
                                           DDSCL_NORMAL);
  return 0;
}

void DirectDraw7_CalibrateVSync() {
  g_directDraw.period = kUnmeasured;
  if (WaitObject()) {
    const unsigned long long oneMilliSecond = Ticks(1);
    unsigned long long previous = 0, sum = 0;
    int good = 0;
    // Puts t0 on a blank; otherwise the first interval would start at an arbitrary moment.
    g_directDraw.clock.waitForBlank(WaitObject());
    unsigned long long t0 = g_directDraw.clock.now();
    for (int tries = 0; tries < 60 && good < 10; ++tries) {
      g_directDraw.clock.waitForBlank(WaitObject());
      const unsigned long long t = g_directDraw.clock.now();
      const unsigned long long interval = t - t0;
      // The values are unsigned, so the smaller is taken from the larger; a negative result would
      // wrap to a huge one. The first interval is compared with 0 and normally serves just as the
      // reference for the second.
      const unsigned long long difference = interval > previous ? interval - previous : previous - interval;
      if (difference < oneMilliSecond) {
        sum += interval;
        ++good;
      } else {
        // One stray interval, such as a missed blank that doubles it, discards the run, so the
        // average covers ten consecutive steady intervals.
        sum = 0;
        good = 0;
      }
      previous = interval;
      t0 = t;
      if (good == 10) g_directDraw.period = sum / static_cast<unsigned long long>(good);
      g_directDraw.clock.sleep(5);
    }
  }
  DirectDraw7_WaitVBlank();
}

void DirectDraw7_WaitVBlank() {
  if (!WaitObject()) return;
  WinAPI_Prepare();
  // A period of 4 ms or less could not have come from the calibration (each
  // interval holds a 5 ms sleep): it is treated as unmeasured.
  const unsigned long long period = g_directDraw.period;
  // At 60 Hz the period is about 16.7 ms, so sleeping ends about 13.7 ms after the last blank and
  // the driver's wait covers the rest.
  const unsigned long long limit = period != kUnmeasured && period > Ticks(4) ? period - Ticks(3) : Ticks(4);
  // The caller's own work has already used up the sleeping time, so it blocks at once.
  if (g_directDraw.clock.now() - g_directDraw.lastWait >= limit) {
    WaitForBlank();
    g_directDraw.clock.sleep(0);
    return;
  }
  g_directDraw.clock.sleep(0);
  while (g_directDraw.clock.now() - g_directDraw.lastWait < limit) g_directDraw.clock.sleep(1);
  WaitForBlank();
}

int DirectDraw7_Release() {
  DirectDraw7_DiscardMadeAhead();
  ReleaseObject();
  return 0;
}

void DirectDraw7_DiscardMadeAhead() { g_ahead.DiscardLeft(); }

void* DirectDraw7_GetObject() { return g_directDraw.object; }

void DirectDraw7_SetClockForTest(const DirectDrawClock* clock, void* object) {
  g_directDraw.clock = clock ? *clock : kSystemClock;
  g_directDraw.testObject = clock ? object : nullptr;
}

unsigned long long DirectDraw7_GetPeriod() { return g_directDraw.period; }
