// Entry of Zuzi.exe.
#include <windows.h>

#include <string>

#include "base/GameText.h"
#include "startup/RunGame.h"

namespace {

// The command line after the program's name, as UTF-8: folder names given
// with "-f" keep every character.
std::string ArgumentsAfterProgramName() {
  const wchar_t* p = GetCommandLineW();
  if (*p == L'"') {
    for (++p; *p && *p != L'"'; ++p) {
    }
    if (*p) ++p;
  } else {
    while (*p && *p != L' ' && *p != L'\t') ++p;
  }
  return WideToUtf8(p);
}

}  // namespace

int WINAPI WinMain(HINSTANCE instance, HINSTANCE, LPSTR, int) {
  ShutDownGame(RunGame(instance, ArgumentsAfterProgramName().c_str()) == -1 ? kStartupFailedExitCode : 0);
}
