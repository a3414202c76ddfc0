// Entry of Zuzi.exe.
#include <windows.h>

#include "Main/BaseFunc.h"

int WINAPI WinMain(HINSTANCE, HINSTANCE, LPSTR, int) {
  // The game passes all narrow text to the library as UTF-8.
  BaseFunc_SetCharCodeFormat(65001);
  return 0;
}
