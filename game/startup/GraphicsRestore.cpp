#include "startup/GraphicsRestore.h"

#include "base/GameFiles.h"
#include "base/GameSettings.h"
#include "map/ScreenState.h"
#include "presentation/GraphicsRestore.h"
#include "presentation/PictureImages.h"

namespace {

// Mode 0 re-creates into the same handles, mode 1 loads into new ones.
void RestoreGameGraphics(int mode) {
  // Every cached image path is relative to the executable's folder.
  SetWorkingFolder(RunSettings.ExecutableFolder);
  // The windows' images, the graphics cache and the icons.
  RestorePresentationGraphics(mode);
  ReloadPictureImages(mode);
  ScreenState.CreateWorkScreens();
  ScreenState.LoadTransitionImage(-2);
  // The next frame sets the tile renderer up again with the tile-set images.
  ScreenState.tileRendererSetUpRequest = 1;
}

}  // namespace

void OnGraphicsRestored() { RestoreGameGraphics(0); }

void RestoreGraphicsAfterModeChange() { RestoreGameGraphics(1); }
