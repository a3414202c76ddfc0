#include <gtest/gtest.h>

#include <windows.h>

#include <string>

#include "Support/TestSupport.h"
#include "Core/BaseFunc.h"
#include "Input/Input.h"
#include "Windows/LibraryWin.h"
#include "Windows/Window.h"

namespace {

const test_support::Watchdog g_watchdog;

// Runs a host program (xdotool) and waits for it.
int RunHost(const std::wstring& commandLine) {
  std::wstring line = L"C:\\windows\\system32\\start.exe /wait /unix " + commandLine;
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  PROCESS_INFORMATION process{};
  if (!CreateProcessW(nullptr, line.data(), nullptr, nullptr, FALSE, CREATE_NO_WINDOW, nullptr, nullptr, &startup,
                      &process))
    return -1;
  WaitForSingleObject(process.hProcess, 10000);
  DWORD code = 0;
  GetExitCodeProcess(process.hProcess, &code);
  CloseHandle(process.hProcess);
  CloseHandle(process.hThread);
  return static_cast<int>(code);
}

void Pump(int milliseconds) {
  for (int i = 0; i < milliseconds; i++) {
    Library_PumpMessages();
    Sleep(1);
  }
}

TEST(InputWin, Probe) {
  BaseFunc_SetCharCodeFormat(65001);
  Window_SetWindowModeFlag(1);
  ASSERT_EQ(Library_Initialize(), 0);
  Pump(300);
  printf("active %d\n", Window_GetActiveFlag());
  printf("rc %d\n", RunHost(L"/usr/bin/xdotool keydown z"));
  Pump(100);
  printf("z %d\n", Input_CheckHitKey(0x2C));
  printf("pad %x\n", Input_GetJoypadState(0x1001));
  RunHost(L"/usr/bin/xdotool keyup z");
  Pump(100);
  printf("z %d\n", Input_CheckHitKey(0x2C));
  Library_Terminate();
  printf("%s\n", test_support::ReadLog().c_str());
}

}  // namespace
