#pragma once
// The picture block's bytes: the records a save holds of the picture list,
// apart from the running game's images.
#include "base/ByteStreams.h"
#include "presentation/Picture.h"

// The record count and the records; false (and an empty list written) when
// there are more records than the count holds.
bool WritePictureList(Game_ByteWriter& out, const Game_PictureList& list);
// One record at the data writer's position (or only counted in its first pass).
void WritePictureToSave(Game_ByteWriter& out, const Game_Picture& picture);
// One record into a new record; false when a read ran past the buffer.
bool ReadPictureFromSave(Game_SaveReader& reader, Game_Picture& picture);
// The whole block into an empty list; `erase` takes each record a save does
// not restore (a capture, or a picture without a file), and erased records
// are dropped. False when the block is damaged or a read ran past the buffer.
bool ReadPictureListFromSave(Game_SaveReader& reader, Game_PictureList& list, void (*erase)(Game_Picture&));
