#include "presentation/GraphicsRestore.h"

#include "presentation/GraphicCache.h"
#include "presentation/MessageWindow.h"

void RestorePresentationGraphics(int mode) {
  MessageWindow.Reset();
  ReLoadGraphic(mode);
}
