#pragma once
// Keys, clicks and the wheel sent to the Wine desktop through the host's
// xdotool (XTEST), for tests that drive the real window.
#include <gtest/gtest.h>

#include <windows.h>

#include <string>

namespace test_support {

// Runs xdotool with the arguments and waits for it.
inline void XDo(const std::wstring& arguments) {
  std::wstring line = L"C:\\windows\\system32\\start.exe /wait /unix /usr/bin/xdotool " + arguments;
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  PROCESS_INFORMATION process{};
  ASSERT_TRUE(CreateProcessW(nullptr, line.data(), nullptr, nullptr, FALSE, CREATE_NO_WINDOW, nullptr, nullptr,
                             &startup, &process));
  WaitForSingleObject(process.hProcess, 10000);
  CloseHandle(process.hProcess);
  CloseHandle(process.hThread);
}

}  // namespace test_support
