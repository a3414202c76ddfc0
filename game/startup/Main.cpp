// Entry of Zuzi.exe.
#include <windows.h>

#include "startup/RunGame.h"

int WINAPI WinMain(HINSTANCE, HINSTANCE, LPSTR, int) {
  RunGame();
  ShutDownGame();
  return 0;
}
