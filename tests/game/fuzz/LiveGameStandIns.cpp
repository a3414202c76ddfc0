// The running game behind the save-file layer, for its native fuzzing
// build: a save is read into the cache only, so nothing of the live map,
// screen or pictures is captured or changed.
#include <cstdlib>

#include "map/Map.h"
#include "map/ScreenState.h"
#include "presentation/PictureSave.h"

Game_ScreenState ScreenState;

Game_SavedPlacement CapturePlacement() { return Game_SavedPlacement{}; }
void RestorePlacement(const Game_SavedPlacement&) { abort(); }
std::shared_ptr<Game_PictureList> CaptureLivePictures() { return nullptr; }
void ApplyPicturesToLiveGame(const Game_PictureList*) { abort(); }
