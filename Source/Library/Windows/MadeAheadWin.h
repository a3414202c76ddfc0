#pragma once
// A device object whose making takes Wine a long while (wined3d sets up its
// OpenGL adapter), begun on a thread while the window, input and sound start
// and taken where the start needs it.

#include <windows.h>

#include "Windows/WinAPI.h"

template <typename Made>
class Win_MadeAhead {
 public:
  using Make = Made (*)();
  // Released when made and never taken.
  using Discard = void (*)(Made&);

  Win_MadeAhead(Make make, Discard discard) : make_(make), discard_(discard) {}

  // Nothing new while one is being made or waits to be taken.
  void Start() {
    WinAPI_Prepare();
    if (thread_) return;
    WinAPIFunctions& t = WinAPI_FunctionTable;
    if (t.CoInitializeExFunc && t.CreateThreadFunc) thread_ = t.CreateThreadFunc(nullptr, 0, Run, this, 0, nullptr);
  }

  // What the thread made, once it has ended; an empty record without one.
  Made Take() {
    if (!thread_) return Made{};
    WinAPIFunctions& t = WinAPI_FunctionTable;
    t.WaitForSingleObjectFunc(thread_, INFINITE);
    t.CloseHandleFunc(thread_);
    thread_ = nullptr;
    Made made = made_;
    made_ = Made{};
    return made;
  }

  void DiscardLeft() {
    if (!thread_) return;
    Made left = Take();
    discard_(left);
  }

 private:
  static DWORD WINAPI Run(void* self) {
    auto* ahead = static_cast<Win_MadeAhead*>(self);
    WinAPIFunctions& t = WinAPI_FunctionTable;
    const bool com = SUCCEEDED(t.CoInitializeExFunc(nullptr, COINIT_MULTITHREADED));
    ahead->made_ = ahead->make_();
    if (com) t.CoUninitializeFunc();
    return 0;
  }

  Make make_;
  Discard discard_;
  HANDLE thread_ = nullptr;
  Made made_{};
};
