#pragma once
// A call that shows a modal box, run on a thread of its own, and the box it
// shows, found through the thread's windows.
#include <windows.h>

#include <atomic>
#include <functional>
#include <string>
#include <thread>

#include "Support/ZuziProcess.h"

namespace test_support {

inline BOOL CALLBACK FindVisibleDialog(HWND window, LPARAM found) {
  wchar_t name[16] = {};
  GetClassNameW(window, name, 16);
  if (std::wstring(name) != L"#32770" || !IsWindowVisible(window)) return TRUE;
  *reinterpret_cast<HWND*>(found) = window;
  return FALSE;
}

class BoxOnThread {
 public:
  // Runs `show` and waits up to a minute for its box.
  explicit BoxOnThread(std::function<int()> show) {
    thread_ = std::thread([this, show = std::move(show)] {
      threadId_ = GetCurrentThreadId();
      result_ = show();
    });
    WaitFor(
        [&] {
          HWND found = nullptr;
          if (threadId_) EnumThreadWindows(threadId_, FindVisibleDialog, reinterpret_cast<LPARAM>(&found));
          box_ = found;
          return box_ != nullptr;
        },
        60);
  }
  ~BoxOnThread() {
    if (thread_.joinable()) {
      if (box_) PostMessageW(box_, WM_COMMAND, IDOK, 0);
      thread_.join();
    }
  }
  HWND Box() const { return box_; }
  HWND Item(int id) const { return GetDlgItem(box_, id); }
  HWND Focus() const {
    GUITHREADINFO info{};
    info.cbSize = sizeof info;
    GetGUIThreadInfo(threadId_, &info);
    return info.hwndFocus;
  }
  // What the call returned once the box went.
  int Result() {
    thread_.join();
    return result_;
  }

 private:
  std::thread thread_;
  std::atomic<DWORD> threadId_{0};
  int result_ = -1;
  HWND box_ = nullptr;
};

}  // namespace test_support
