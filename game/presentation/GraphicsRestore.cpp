/*
 * Runs the loaders one after another; the mode matters to the cached graphics alone.
 */
#include "presentation/GraphicsRestore.h"

#include "presentation/ChoiceWindow.h"
#include "presentation/GraphicCache.h"
#include "presentation/IconList.h"
#include "presentation/MessageWindow.h"

void RestorePresentationGraphics(Game_GraphicsRestoreMode mode) {
  ChoiceWindow.LoadImages();
  MessageWindow.Reset();
  ReLoadGraphic(mode);
  LoadIconList();
}
