#pragma once

#include <memory>

#include "data/Snapshot.h"
#include "presentation/Picture.h"

// The picture block of the live game's saves.
extern const Game_PictureBlockCodec PictureSaveCodec;

// A copy of the live picture list for a save.
std::shared_ptr<Game_PictureList> CaptureLivePictures();
// A loaded save's pictures become the live ones, their images loaded.
void ApplyPicturesToLiveGame(const Game_PictureList* saved);
