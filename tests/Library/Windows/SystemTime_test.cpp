#include <gtest/gtest.h>

#include <windows.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

#include "Support/ChildProcess.h"
#include "Support/TestSupport.h"
#include "Core/BaseFunc.h"
#include "Windows/FileWin.h"
#include "Windows/LibraryWin.h"
#include "Windows/SystemWin.h"
#include "Windows/Window.h"

namespace {

const test_support::Watchdog g_watchdog;

int64_t Counter() {
  LARGE_INTEGER counter;
  QueryPerformanceCounter(&counter);
  return counter.QuadPart;
}

double CounterMilliSeconds(int64_t ticks) {
  LARGE_INTEGER frequency;
  QueryPerformanceFrequency(&frequency);
  return ticks * 1000.0 / frequency.QuadPart;
}

// floor(a × b / d) without a 128-bit type: a = q d + r, so a b / d = q b + r b / d.
uint64_t Scaled(uint64_t a, uint64_t b, uint64_t d) { return a / d * b + a % d * b / d; }
// Whether floor(a × b / d) fits 64 bits, with a little room to spare.
bool Fits(uint64_t a, uint64_t b, uint64_t d) { return a / d < ~0ull / b - 1; }

// Runs a case with the clock set to a chosen frequency, then puts it back.
class ClockAt {
 public:
  ClockAt(uint64_t frequency, int useCounter)
      : frequency_(WindowState.clock.counterFrequency), useCounter_(WindowState.clock.useCounter) {
    WindowState.clock.counterFrequency = frequency;
    WindowState.clock.useCounter = useCounter;
  }
  ~ClockAt() {
    WindowState.clock.counterFrequency = frequency_;
    WindowState.clock.useCounter = useCounter_;
  }

 private:
  uint64_t frequency_;
  int32_t useCounter_;
};

TEST(Time, MilliSecondsHaveBit31Clear) {
  for (int i = 0; i < 1000; ++i) EXPECT_EQ(Time_GetNowMilliSeconds() & 0x80000000, 0);
}

TEST(Time, CounterIsUsedOnceInitialised) {
  Time_InitializeCounter();
  LARGE_INTEGER frequency;
  QueryPerformanceFrequency(&frequency);
  EXPECT_EQ(Time_GetTickFrequency(), static_cast<uint64_t>(frequency.QuadPart));
  uint64_t before = Counter();
  uint64_t now = Time_GetNowPerformanceCount();
  EXPECT_GE(now, before);
  EXPECT_LE(now, static_cast<uint64_t>(Counter()));
}

TEST(Time, MicroSecondsNeverGoBackAndFollowTheCounter) {
  Time_InitializeCounter();
  uint64_t previous = Time_GetNowMicroSeconds();
  for (int i = 0; i < 200000; ++i) {
    uint64_t now = Time_GetNowMicroSeconds();
    ASSERT_GE(now, previous) << i;
    previous = now;
  }
  // Across a sleep the microseconds move as far as the counter read around
  // them does, however long the busy machine kept the thread away.
  const int64_t outerStart = Counter();
  uint64_t start = Time_GetNowMicroSeconds();
  const int64_t innerStart = Counter();
  Sleep(50);
  const int64_t innerEnd = Counter();
  uint64_t elapsed = Time_GetNowMicroSeconds() - start;
  const int64_t outerEnd = Counter();
  EXPECT_GE(elapsed, 49000u);
  EXPECT_GE(elapsed + 1, static_cast<uint64_t>(CounterMilliSeconds(innerEnd - innerStart) * 1000));
  EXPECT_LE(elapsed, static_cast<uint64_t>(CounterMilliSeconds(outerEnd - outerStart) * 1000) + 1);
}

struct Conversion {
  uint64_t frequency;
  int kind;  // 0 ms to ticks, 1 ticks to µs, 2 ticks to ns
  uint64_t value;
};

TEST(Time, ConversionsAreExact) {
  const uint64_t frequencies[] = {10000000, 3579545, 1000};
  const uint64_t values[] = {0,
                             1,
                             1000,
                             999999,
                             (1ull << 32) - 1,
                             (1ull << 32) + 7,
                             (1ull << 33),
                             (1ull << 40) - 1,
                             (1ull << 40),
                             (1ull << 41) + 12345,
                             (1ull << 45),
                             (1ull << 52) + 3};
  for (uint64_t frequency : frequencies) {
    ClockAt clock(frequency, 1);
    for (uint64_t value : values) {
      SCOPED_TRACE(testing::Message() << "frequency " << frequency << " value " << value);
      const auto signedValue = static_cast<int64_t>(value);
      if (Fits(value, frequency, 1000)) {
        EXPECT_EQ(static_cast<uint64_t>(Time_MilliSecondsToPerformanceCount(signedValue)),
                  Scaled(value, frequency, 1000));
      }
      if (Fits(value, 1000000, frequency)) {
        EXPECT_EQ(static_cast<uint64_t>(Time_PerformanceCountToMicroSeconds(signedValue)),
                  Scaled(value, 1000000, frequency));
      }
      if (Fits(value, 1000000000, frequency)) {
        EXPECT_EQ(static_cast<uint64_t>(Time_PerformanceCountToNanoSeconds(signedValue)),
                  Scaled(value, 1000000000, frequency));
      }
    }
  }
  ClockAt wine(10000000, 1);
  EXPECT_EQ(Time_MilliSecondsToPerformanceCount(1000), 10000000);
  EXPECT_EQ(Time_PerformanceCountToMicroSeconds(1ll << 41), 219902325555);
  EXPECT_EQ(Time_PerformanceCountToNanoSeconds(1ll << 33), 858993459200);
}

TEST(Time, WithoutTheCounterOneTickIsOneMilliSecond) {
  ClockAt clock(10000000, 0);
  EXPECT_EQ(Time_GetTickFrequency(), 1000u);
  EXPECT_EQ(Time_MilliSecondsToPerformanceCount(16), 16);
  EXPECT_EQ(Time_PerformanceCountToMicroSeconds(16), 16000);
  int64_t count = static_cast<int64_t>(Time_GetNowPerformanceCount());
  int64_t milliSeconds = Time_GetNowMilliSeconds();
  EXPECT_LE(std::llabs(count - milliSeconds), 2);
}

TEST(Time, FileTimeBecomesTheLocalDate) {
  // A local date turned into a system file time must come back unchanged.
  const SYSTEMTIME dates[] = {{2020, 1, 0, 2, 3, 4, 5, 0}, {1999, 12, 0, 31, 23, 59, 58, 0}, {2024, 7, 0, 15, 12, 0, 0, 0}};
  for (const SYSTEMTIME& local : dates) {
    FILETIME localFile, utc;
    ASSERT_TRUE(SystemTimeToFileTime(&local, &localFile));
    ASSERT_TRUE(LocalFileTimeToFileTime(&localFile, &utc));
    DateRecord date{};
    FileTime_ToLocalDate(static_cast<uint64_t>(utc.dwHighDateTime) << 32 | utc.dwLowDateTime, &date);
    EXPECT_EQ(date.year, local.wYear);
    EXPECT_EQ(date.month, local.wMonth);
    EXPECT_EQ(date.day, local.wDay);
    EXPECT_EQ(date.hour, local.wHour);
    EXPECT_EQ(date.minute, local.wMinute);
    EXPECT_EQ(date.second, local.wSecond);
  }
}

class Wait : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    BaseFunc_SetCharCodeFormat(65001);
    ASSERT_EQ(Library_Initialize(), 0);
  }
  static void TearDownTestSuite() { Library_Terminate(); }
};

// Never short, and the spin at its end can end it within half a millisecond
// of the time. A busy machine may hold any single wait back, so the
// closeness is asked of the best waits, not of every one.
TEST_F(Wait, SixteenMilliSecondsAreNeverShortAndBarelyLong) {
  // The library's wait, one with a spun millisecond, and the frame pacing's
  // without a spin, which may end the fine sleep's 0.2 ms early.
  for (int spin : {4, 1, 0}) {
    std::vector<double> waits;
    for (int i = 0; i < 60; ++i) {
      int64_t start = Counter();
      EXPECT_EQ(spin == 4 ? System_WaitMilliSeconds(16) : System_WaitMilliSecondsSpinning(16, spin), 0);
      waits.push_back(CounterMilliSeconds(Counter() - start));
    }
    std::sort(waits.begin(), waits.end());
    EXPECT_GE(waits.front(), spin == 0 ? 15.8 : 16.0) << spin;
    EXPECT_LT(waits.front(), 16.5) << "fastest, spin " << spin;
  }
}

TEST_F(Wait, SleepsToTheMicroSecondAreNeverShort) {
  std::vector<double> late;
  for (int i = 0; i < 60; ++i) {
    const uint64_t end = Time_GetNowMicroSeconds() + 1650;
    EXPECT_EQ(System_SleepUntilMicroSeconds(end), 0);
    const uint64_t now = Time_GetNowMicroSeconds();
    EXPECT_GE(now, end);
    late.push_back(static_cast<double>(now - end));
  }
  std::sort(late.begin(), late.end());
  EXPECT_LT(late.front(), 100.0) << "microseconds";
}

// A window of the test's own: the first message tells the poster that the
// wait has begun pumping, the second is noted when it is handled.
HANDLE g_waitPumping = nullptr;
int64_t g_handledAt = 0;
LRESULT CALLBACK NoteArrival(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_APP) SetEvent(g_waitPumping);
  if (message == WM_APP + 1) g_handledAt = Counter();
  return DefWindowProcW(window, message, wParam, lParam);
}

// A message posted while the wait sleeps wakes it (the sleep waits on the
// queue, not on a clock) and the wait still lasts its time. How fast it
// wakes is the bench's; here it is only far sooner than a sleep to the end.
TEST_F(Wait, AMessageDuringALongWaitIsHandledAtOnce) {
  WNDCLASSW windowClass{};
  windowClass.lpfnWndProc = NoteArrival;
  windowClass.hInstance = GetModuleHandleW(nullptr);
  windowClass.lpszClassName = L"WaitArrival";
  ASSERT_NE(RegisterClassW(&windowClass), 0);
  HWND window = CreateWindowW(L"WaitArrival", L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, windowClass.hInstance, nullptr);
  ASSERT_NE(window, nullptr);
  g_waitPumping = CreateEventW(nullptr, FALSE, FALSE, nullptr);
  ASSERT_NE(g_waitPumping, nullptr);
  constexpr int kWait = 2000;
  for (int round = 0; round < 2; ++round) {
    g_handledAt = 0;
    int64_t postedAt = 0;
    ASSERT_TRUE(PostMessageW(window, WM_APP, 0, 0));
    std::thread poster([&] {
      WaitForSingleObject(g_waitPumping, INFINITE);
      // Past the first pump, into the sleep between pumps.
      Sleep(100);
      postedAt = Counter();
      PostMessageW(window, WM_APP + 1, 0, 0);
    });
    const int64_t start = Counter();
    EXPECT_EQ(System_WaitMilliSeconds(kWait), 0);
    const int64_t end = Counter();
    poster.join();
    ASSERT_NE(g_handledAt, 0) << round;
    EXPECT_GE(CounterMilliSeconds(end - start), kWait) << round;
    // A wait that slept to its end would handle it 1.9 s late.
    EXPECT_LT(CounterMilliSeconds(g_handledAt - postedAt), kWait / 4) << round;
  }
  CloseHandle(g_waitPumping);
  DestroyWindow(window);
  UnregisterClassW(L"WaitArrival", windowClass.hInstance);
}

TEST_F(Wait, ShortWaitsOnlySpin) {
  // A pump would take the thread message away.
  for (int milliSeconds : {0, 3, 4}) {
    double fastest = 1e9;
    for (int round = 0; round < 20; ++round) {
      ASSERT_TRUE(PostThreadMessageW(GetCurrentThreadId(), WM_APP, 0, 0));
      int64_t start = Counter();
      EXPECT_EQ(System_WaitMilliSeconds(milliSeconds), 0);
      double waited = CounterMilliSeconds(Counter() - start);
      EXPECT_GE(waited, milliSeconds);
      fastest = std::min(fastest, waited);
      MSG message;
      EXPECT_TRUE(PeekMessageW(&message, reinterpret_cast<HWND>(-1), WM_APP, WM_APP, PM_REMOVE)) << milliSeconds;
    }
    EXPECT_LT(fastest, milliSeconds + 1.0) << milliSeconds;
  }
  ASSERT_TRUE(PostThreadMessageW(GetCurrentThreadId(), WM_APP, 0, 0));
  System_WaitMilliSeconds(10);
  MSG message;
  EXPECT_FALSE(PeekMessageW(&message, reinterpret_cast<HWND>(-1), WM_APP, WM_APP, PM_REMOVE)) << "no pump";
}

TEST_F(Wait, AClosedWindowEndsTheWaitAtOnce) {
  PostMessageW(Window_GetMainWindowHandle(), WM_CLOSE, 0, 0);
  int64_t start = Counter();
  EXPECT_EQ(System_WaitMilliSeconds(1000), 0);
  EXPECT_LT(CounterMilliSeconds(Counter() - start), 500.0);
  EXPECT_EQ(Library_PumpMessages(), -1);
}

// The clipboard keeps text only for an owner window: the library's.
class Clipboard : public Wait {};

TEST_F(Clipboard, RoundTripIsBoundedByTheBuffer) {
  ASSERT_EQ(Clipboard_SetText(L"abc"), 0);
  EXPECT_GE(Clipboard_GetText(nullptr, 0), 9);
  wchar_t buffer[8];
  std::fill(std::begin(buffer), std::end(buffer), L'#');
  EXPECT_EQ(Clipboard_GetText(buffer, sizeof buffer), 0);
  EXPECT_STREQ(buffer, L"abc");

  // Two units of room: one character and the terminator, nothing beyond.
  std::fill(std::begin(buffer), std::end(buffer), L'#');
  EXPECT_EQ(Clipboard_GetText(buffer, 2 * sizeof(wchar_t)), 0);
  EXPECT_STREQ(buffer, L"a");
  EXPECT_EQ(buffer[2], L'#');

  ASSERT_TRUE(OpenClipboard(nullptr));
  EmptyClipboard();
  CloseClipboard();
  EXPECT_EQ(Clipboard_GetText(buffer, sizeof buffer), -1);
  EXPECT_EQ(Clipboard_GetText(nullptr, 0), -1);
}

TEST_F(Clipboard, BusyClipboardRefusesQuietly) {
  ASSERT_EQ(Clipboard_SetText(L"before"), 0);
  HANDLE opened = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  HANDLE release = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  BOOL held = FALSE;
  std::thread holder([&] {
    held = OpenClipboard(nullptr);
    SetEvent(opened);
    if (!held) return;
    WaitForSingleObject(release, 60000);
    CloseClipboard();
  });
  WaitForSingleObject(opened, 60000);
  EXPECT_TRUE(held);
  EXPECT_EQ(Clipboard_SetText(L"lost"), 0);
  wchar_t buffer[16];
  EXPECT_EQ(Clipboard_GetText(buffer, sizeof buffer), -1);
  SetEvent(release);
  holder.join();
  CloseHandle(opened);
  CloseHandle(release);
  EXPECT_EQ(Clipboard_GetText(buffer, sizeof buffer), 0);
  EXPECT_STREQ(buffer, L"before");
}

// The fatal error runs in a child process: this executable with a filter.
TEST(DISABLED_FatalChild, Run) {
  BaseFunc_SetCharCodeFormat(65001);
  ASSERT_EQ(Library_Initialize(), 0);
  System_FatalErrorFormat(L"boom %d", 7);
  FAIL() << "the fatal error returned";
}

std::string ReadFileBytes(const std::string& path) {
  std::ifstream file(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
}

TEST(FatalError, LogsEndsTheLibraryAndExitsMinusOne) {
  CreateDirectoryW(L"fatal", nullptr);
  DeleteFileW(L"fatal\\Log.txt");
  test_support::ChildProcess child(test_support::SelfCommand(L"DISABLED_FatalChild.Run"), L"fatal");
  ASSERT_TRUE(child.Wait(60000));
  EXPECT_EQ(child.Finish(0), static_cast<DWORD>(-1));

  std::string log = ReadFileBytes("fatal/Log.txt");
  size_t boom = log.find(":boom 7\r\n");
  ASSERT_NE(boom, std::string::npos) << log;
  size_t end = log.find("ウィンドウ関連の終了処理", boom);
  EXPECT_NE(end, std::string::npos) << "the library did not end";
  EXPECT_NE(log.find("Alloc memory dump", end == std::string::npos ? boom : end), std::string::npos);
}

}  // namespace
