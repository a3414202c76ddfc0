#pragma once
// Keys, clicks and the wheel sent to the Wine desktop through the host's
// xdotool (XTEST), for tests that drive the real window.
#include <gtest/gtest.h>

#include <windows.h>

#include <string>

#include "Support/ChildProcess.h"

namespace test_support {

// Runs xdotool with the arguments and waits for it.
inline void XDo(const std::wstring& arguments) {
  ChildProcess tool(L"C:\\windows\\system32\\start.exe /wait /unix /usr/bin/xdotool " + arguments, L"",
                    CREATE_NO_WINDOW);
  ASSERT_TRUE(tool.Started());
  // Starting a host program through Wine is slow on a loaded machine.
  tool.Wait(60000);
}

}  // namespace test_support
