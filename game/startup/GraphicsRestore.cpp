#include "startup/GraphicsRestore.h"

#include "base/GameFiles.h"
#include "base/GameSettings.h"
#include "presentation/ChoiceWindow.h"
#include "presentation/GraphicCache.h"
#include "presentation/IconList.h"
#include "presentation/MessageWindow.h"
#include "presentation/PictureImages.h"
#include "presentation/ScreenTransition.h"
#include "startup/SceneLoop.h"

namespace {

void RestoreGameGraphics(Game_GraphicsRestoreMode mode) {
  // Every cached image path is relative to the executable's folder.
  SetWorkingFolder(RunSettings.ExecutableFolder);
  // The windows' images, the graphics cache, the icons and the pictures' images.
  ChoiceWindow.LoadImages();
  MessageWindow.Reset();
  ReLoadGraphic(mode);
  LoadIconList();
  ReloadPictureImages(mode);
  ScreenTransition.CreateWorkScreens();
  ScreenTransition.LoadRuleImage(-2);
  // The next frame sets the tile renderer up again with the tile-set images.
  FrameControl.tileRendererSetUpRequest = 1;
}

}  // namespace

void OnGraphicsRestored() { RestoreGameGraphics(Game_RestoreSameHandles); }

void RestoreGraphicsAfterModeChange() { RestoreGameGraphics(Game_RestoreNewHandles); }
