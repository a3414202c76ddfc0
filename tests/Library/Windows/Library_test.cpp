#include <gtest/gtest.h>

#include <windows.h>

#include <atomic>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

#include "Support/TestSupport.h"
#include "Core/BaseFunc.h"
#include "Graphics/Graphics.h"
#include "Graphics/GraphicsDispatch.h"
#include "Windows/DirectDrawWin.h"
#include "Windows/LibraryWin.h"
#include "Windows/SystemWin.h"
#include "Windows/Window.h"

namespace {

using test_support::PumpUntil;

const test_support::Watchdog g_watchdog;

struct LogLine {
  int indent;
  std::string text;
};

// Log.txt as (indent, text) lines, without the time prefix.
std::vector<LogLine> ReadLogLines() {
  std::ifstream file("Log.txt", std::ios::binary);
  std::string all{std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
  if (all.rfind("\xEF\xBB\xBF", 0) == 0) all.erase(0, 3);
  std::vector<LogLine> lines;
  size_t at = 0;
  while (at < all.size()) {
    size_t end = all.find("\r\n", at);
    if (end == std::string::npos) end = all.size();
    std::string line = all.substr(at, end - at);
    at = end + 2;
    size_t colon = line.find(':');
    if (colon != std::string::npos && colon > 0 && line.find_first_not_of("0123456789") == colon)
      line.erase(0, colon + 1);
    int indent = 0;
    while (indent < static_cast<int>(line.size()) && line[indent] == '\t') ++indent;
    lines.push_back({indent, line.substr(indent)});
  }
  return lines;
}

int FindLine(const std::vector<LogLine>& lines, const std::string& text, int from = 0) {
  for (int i = from; i < static_cast<int>(lines.size()); ++i)
    if (lines[i].text.find(text) != std::string::npos) return i;
  return -1;
}

BOOL CALLBACK CountLibraryWindow(HWND window, LPARAM counter) {
  wchar_t name[64];
  if (GetClassNameW(window, name, 64) && std::wstring(name) == L"D123987X") ++*reinterpret_cast<int*>(counter);
  return TRUE;
}

int CountLibraryWindows() {
  int count = 0;
  EnumWindows(CountLibraryWindow, reinterpret_cast<LPARAM>(&count));
  return count;
}

class Library : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { BaseFunc_SetCharCodeFormat(65001); }
  void TearDown() override { Library_Terminate(); }
};

TEST_F(Library, TerminateBeforeInitializeDoesNothing) {
  EXPECT_EQ(Library_Terminate(), 0);
  EXPECT_EQ(CountLibraryWindows(), 0);
}

TEST_F(Library, StartsPumpsClosesAndEndsInOrder) {
  wchar_t before[MAX_PATH];
  GetCurrentDirectoryW(MAX_PATH, before);

  ASSERT_EQ(Library_Initialize(), 0);
  HWND window = FindWindowW(L"D123987X", nullptr);
  ASSERT_NE(window, nullptr);
  EXPECT_EQ(window, Window_GetMainWindowHandle());
  wchar_t title[64] = {};
  GetWindowTextW(window, title, 64);
  EXPECT_STREQ(title, L"ZaZuz");
  EXPECT_TRUE(IsWindowVisible(window));
  EXPECT_TRUE(PumpUntil([] { return Window_GetActiveFlag() != 0; }));
  EXPECT_EQ(Library_PumpMessages(), 0);

  // A second start while started starts nothing.
  EXPECT_EQ(Library_Initialize(), 0);
  EXPECT_EQ(CountLibraryWindows(), 1);

  // The directory changes while the library runs; its end restores it.
  CreateDirectoryW(L"elsewhere", nullptr);
  SetCurrentDirectoryW(L"elsewhere");

  PostMessageW(window, WM_CLOSE, 0, 0);
  int result = 0;
  test_support::PollUntil([&] { return result != 0; }, [&] { result = Library_PumpMessages(); });
  EXPECT_EQ(result, -1);
  EXPECT_EQ(Library_PumpMessages(), -1);
  EXPECT_EQ(System_GetEndRequest(), 1);
  EXPECT_FALSE(IsWindow(window));

  EXPECT_EQ(Library_Terminate(), 0);
  EXPECT_EQ(CountLibraryWindows(), 0);
  wchar_t after[MAX_PATH];
  GetCurrentDirectoryW(MAX_PATH, after);
  EXPECT_STREQ(after, before);

  std::vector<LogLine> lines = ReadLogLines();
  int start = FindLine(lines, "ZAredavの初期化処理開始");
  int end = FindLine(lines, "ZAredavの初期化処理終了");
  int windowEnd = FindLine(lines, "ウィンドウ関連の終了処理");
  int dump = FindLine(lines, "Alloc memory dump");
  ASSERT_EQ(start, 0);
  ASSERT_GT(end, start + 1);
  EXPECT_EQ(lines[start].indent, 0);
  EXPECT_EQ(lines[end].indent, 0);
  for (int i = start + 1; i < end; ++i) EXPECT_GE(lines[i].indent, 1) << lines[i].text;
  EXPECT_GT(windowEnd, end);
  EXPECT_GT(dump, windowEnd);
  EXPECT_EQ(FindLine(lines, "ZAredavの初期化処理失敗"), -1);
}

// The software start's v-blank object and the Direct3D 11 start's factory
// are made on a thread while the window, input and sound start, or from
// before the start when the program asks (the second round); their lines
// stay where the start makes them, and the start uses what was made. A
// v-blank object made ahead for a software start that the setting then
// turns into a Direct3D 11 one is let go of.
TEST_F(Library, TheStartLogsItsObjectMadeAheadInPlace) {
  const struct {
    int hardware;
    int selector;
    const char* made;
    const char* next;
    int hardwareAhead;
  } cases[] = {
      {0, 0, "DirectDraw オブジェクトの取得を行います....  成功", "引き続き初期化処理... 初期化に成功しました", 0},
      {1, 2, "IDXGIFactory2 を作成します.... 成功", "API CreateDXGIFactory6 のアドレスを取得します.... ", 1},
      {1, 2, "IDXGIFactory2 を作成します.... 成功", "API CreateDXGIFactory6 のアドレスを取得します.... ", 0},
  };
  for (const auto& c : cases) {
    ASSERT_EQ(SetHardwareRenderingAllowed(c.hardware), 0);
    for (int round = 0; round < 2; ++round) {
      if (round == 1) {
        SetHardwareRenderingAllowed(c.hardwareAhead);
        Library_StartMakingAhead();
        SetHardwareRenderingAllowed(c.hardware);
      }
      ASSERT_EQ(Library_Initialize(), 0) << c.made << round;
      EXPECT_EQ(GraphicsBackendSelector, c.selector) << c.made << round;
      EXPECT_EQ(DirectDraw7_GetObject() != nullptr, c.hardware == 0) << c.made << round;
      EXPECT_EQ(Library_Terminate(), 0);
      EXPECT_EQ(DirectDraw7_GetObject(), nullptr) << c.made << round;
      std::vector<LogLine> lines = ReadLogLines();
      const int input = FindLine(lines, "DirectInput 関連の初期化は正常に終了しました");
      const int object = FindLine(lines, c.made);
      const int fonts = FindLine(lines, "フォントの初期化を行います");
      ASSERT_GE(input, 0) << c.made << round;
      EXPECT_GT(object, input) << c.made << round;
      ASSERT_LT(object + 1, static_cast<int>(lines.size())) << c.made << round;
      EXPECT_EQ(lines[object + 1].text.rfind(c.next, 0), 0u) << c.made << round;
      EXPECT_GT(fonts, object + 1) << c.made << round;
    }
  }
  SetHardwareRenderingAllowed(1);
}

TEST_F(Library, StartsAgainAfterItsEnd) {
  for (int round = 0; round < 2; ++round) {
    ASSERT_EQ(Library_Initialize(), 0) << round;
    EXPECT_EQ(CountLibraryWindows(), 1);
    EXPECT_EQ(Library_PumpMessages(), 0);
    EXPECT_EQ(Library_Terminate(), 0);
    EXPECT_EQ(CountLibraryWindows(), 0);
  }
}

TEST_F(Library, RefusesA24BitColourSettingAndEndsWhatItStarted) {
  SetMainScreenMode(640, 480, 24, -1);
  EXPECT_EQ(Library_Initialize(), -1);
  SetMainScreenMode(640, 480, 32, -1);
  EXPECT_EQ(CountLibraryWindows(), 0);
  std::vector<LogLine> lines = ReadLogLines();
  int refusal = FindLine(lines, "ZAredavは２４ビットカラーモードに対応していません");
  int failure = FindLine(lines, "ZAredavの初期化処理失敗");
  ASSERT_GE(refusal, 0);
  EXPECT_EQ(failure, refusal + 1);
  EXPECT_EQ(lines[failure].indent, 0);
  // The end ran: the log closes with the memory dump.
  EXPECT_GT(FindLine(lines, "Alloc memory dump"), failure);
  EXPECT_EQ(Library_Terminate(), 0);

  ASSERT_EQ(Library_Initialize(), 0);
}

TEST_F(Library, ASecondInstanceIsRefusedAndItsStartEnded) {
  // A window of the library's class stands for a running first instance.
  WNDCLASSEXW windowClass = {};
  windowClass.cbSize = sizeof windowClass;
  windowClass.lpfnWndProc = DefWindowProcW;
  windowClass.hInstance = GetModuleHandleW(nullptr);
  windowClass.lpszClassName = L"D123987X";
  ASSERT_NE(RegisterClassExW(&windowClass), 0);
  HWND first = CreateWindowExW(0, L"D123987X", L"first", WS_OVERLAPPED, 0, 0, 100, 100, nullptr, nullptr,
                               GetModuleHandleW(nullptr), nullptr);
  ASSERT_NE(first, nullptr);

  EXPECT_EQ(Library_Initialize(), -1);
  EXPECT_EQ(CountLibraryWindows(), 1);
  std::vector<LogLine> lines = ReadLogLines();
  int refused = FindLine(lines, "二重起動されています、ソフトを終了します");
  int failure = FindLine(lines, "ZAredavの初期化処理失敗");
  ASSERT_GE(refused, 0);
  EXPECT_GT(failure, refused);
  EXPECT_GT(FindLine(lines, "Alloc memory dump"), failure);

  DestroyWindow(first);
  UnregisterClassW(L"D123987X", GetModuleHandleW(nullptr));
}

// Holds the API lock on the main thread, then lets four threads queue in a
// known order: they must get the lock in that order.
TEST_F(Library, ApiLockIsRecursiveAndFirstComeFirstServed) {
  Library_ApiLock();
  Library_ApiLock();
  std::vector<int> order;
  std::vector<std::thread> threads;
  for (int i = 0; i < 4; ++i) {
    threads.emplace_back([i, &order] {
      Library_ApiLock();
      order.push_back(i);
      Library_ApiLock();  // recursive inside the other thread too
      Sleep(5);
      Library_ApiUnlock();
      Library_ApiUnlock();
    });
    // Let it arrive in the queue before the next one starts.
    test_support::PollUntil([i] { return WindowState.apiLock.queueLength >= i + 1; }, [] {});
    ASSERT_EQ(WindowState.apiLock.queueLength, i + 1);
  }
  Library_ApiUnlock();
  Sleep(50);
  EXPECT_TRUE(order.empty()) << "a single release of two took nothing";
  Library_ApiUnlock();
  for (std::thread& thread : threads) thread.join();
  EXPECT_EQ(order, (std::vector<int>{0, 1, 2, 3}));
  EXPECT_EQ(WindowState.apiLock.locked, 0);
  EXPECT_EQ(WindowState.apiLock.queueLength, 0);
}

// Another thread inside the lock keeps the public entries of the main thread
// waiting until it leaves.
TEST_F(Library, PublicEntriesOfTwoThreadsAreSerialised) {
  ASSERT_EQ(Library_Initialize(), 0);
  std::atomic<int> inside{0};
  std::atomic<bool> left{false};
  std::thread other([&] {
    Library_ApiLock();
    inside = 1;
    Sleep(200);
    left = true;
    Library_ApiUnlock();
  });
  while (!inside) Sleep(1);
  EXPECT_EQ(Library_PumpMessages(), 0);
  EXPECT_TRUE(left.load()) << "the pump ran while another thread held the lock";
  other.join();

  // A pump called from a thread that is not the window's returns after one pass.
  std::atomic<int> pumped{1};
  std::thread pumper([&] { pumped = Library_PumpMessages(); });
  pumper.join();
  EXPECT_EQ(pumped.load(), 0);
  EXPECT_EQ(Library_Terminate(), 0);
}

TEST_F(Library, AsynchronousLoadSwitch) {
  EXPECT_EQ(ASyncLoad_GetUseFlag(), 0);
  ASyncLoad_SetUseFlag(5);
  EXPECT_EQ(ASyncLoad_GetUseFlag(), 1);
  ASyncLoad_SetUseFlag(0);
  EXPECT_EQ(ASyncLoad_GetUseFlag(), 0);
}

TEST_F(Library, WaitWhileInactiveReturnsAtOnceForAnActiveWindow) {
  ASSERT_EQ(Library_Initialize(), 0);
  ASSERT_TRUE(PumpUntil([] { return Window_GetActiveFlag() != 0; }));
  EXPECT_EQ(Window_MustWaitWhileInactive(), 0);
  EXPECT_EQ(Window_WaitWhileInactive(), 0);
}

// While the window is minimised and always-run is off, one pump call keeps
// the frame loop waiting until the window is restored.
TEST_F(Library, MinimisedWindowHoldsThePumpUntilRestored) {
  ASSERT_EQ(Library_Initialize(), 0);
  HWND window = Window_GetMainWindowHandle();
  ASSERT_TRUE(PumpUntil([] { return Window_GetActiveFlag() != 0; }));
  ShowWindow(window, SW_MINIMIZE);
  ASSERT_TRUE(PumpUntil([] { return Window_MustWaitWhileInactive() != 0; }));

  // The restore is marked before it is made: a pump that returns unmarked
  // returned while the window was still minimised.
  std::atomic<bool> restoring{false};
  std::thread restorer([window, &restoring] {
    Sleep(300);
    restoring = true;
    ShowWindow(window, SW_RESTORE);
    SetForegroundWindow(window);
  });
  EXPECT_EQ(Library_PumpMessages(), 0);
  EXPECT_TRUE(restoring.load()) << "the pump returned while the window was minimised";
  restorer.join();
  EXPECT_EQ(Window_MustWaitWhileInactive(), 0);

  // With always-run on, a minimised window does not hold the pump. Should
  // it be held, a late restore frees it, and says so.
  Window_SetAlwaysRunFlag(1);
  ShowWindow(window, SW_MINIMIZE);
  HANDLE pumped = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  std::atomic<bool> freed{false};
  std::thread rescuer([window, pumped, &freed] {
    if (WaitForSingleObject(pumped, 30000) == WAIT_OBJECT_0) return;
    freed = true;
    ShowWindow(window, SW_RESTORE);
    SetForegroundWindow(window);
  });
  for (int i = 0; i < 20; ++i) EXPECT_EQ(Library_PumpMessages(), 0);
  SetEvent(pumped);
  rescuer.join();
  CloseHandle(pumped);
  EXPECT_FALSE(freed.load()) << "a pump waited for the minimised window";
  EXPECT_EQ(Window_MustWaitWhileInactive(), 0);
  EXPECT_EQ(Window_WaitWhileInactive(), 0);
  Window_SetAlwaysRunFlag(0);
  ShowWindow(window, SW_RESTORE);
}

}  // namespace
