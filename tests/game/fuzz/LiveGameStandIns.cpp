// The running game behind the save-file layer, for its native fuzzing
// build: a save is read into the cache only, so of the live game only the
// scene control a load writes is there; the map and events register no
// parts, and the pictures' records come without the library's fonts and
// screen colours their text state starts from.
#include "Font/Font.h"
#include "Image/BaseImage.h"
#include "base/SceneControl.h"

Game_SceneControl SceneControl;

int Font_SetDefaultType(int) { return 0; }
int Font_SetDefaultThickness(int) { return 0; }
uint32_t GetScreenColorCode(int r, int g, int b) {
  return static_cast<uint32_t>((r & 255) << 16 | (g & 255) << 8 | (b & 255));
}
