#pragma once

#include <memory>

#include "base/ByteStreams.h"
#include "data/Snapshot.h"
#include "presentation/Picture.h"

// The picture block of the live game's saves.
extern const Game_PictureBlockCodec PictureSaveCodec;

// One record at the data writer's position (or only counted in its first pass).
void WritePictureToSave(Game_ByteWriter& out, const Game_Picture& picture);
// One record into a new record; false when a read ran past the buffer.
// reloadImages: read into the running game, so images are loaded.
bool ReadPictureFromSave(Game_SaveReader& reader, Game_Picture& picture, bool reloadImages);
// The whole block into an empty list; erased records are dropped.
bool ReadPictureListFromSave(Game_SaveReader& reader, Game_PictureList& list, bool reloadImages);

// A copy of the live picture list for a save.
std::shared_ptr<Game_PictureList> CaptureLivePictures();
// A loaded save's pictures become the live ones, their images loaded.
void ApplyPicturesToLiveGame(const Game_PictureList* saved);
