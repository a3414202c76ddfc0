#include "startup/RunGame.h"

#include "Main/BaseFunc.h"

int RunGame() {
  // The game passes all narrow text to the library as UTF-8.
  BaseFunc_SetCharCodeFormat(65001);
  return 0;
}

void ShutDownGame() {}
