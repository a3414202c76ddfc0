#pragma once

#include <cstdint>

#include "presentation/Picture.h"
#include "presentation/PictureShow.h"

// New targets reached over args.frames from the look the picture has now.
// args.mode is the blend (15 keeps it).
void MovePicture(Game_Picture& picture, const Game_PictureArgs& args);
// By four corners (x, y and args.corners); strings and sized pictures move to corner 1.
void MovePictureFourCorners(Game_Picture& picture, const Game_PictureArgs& args);
// Fades the picture out over `frames` (at once for 0 or less).
void ErasePicture(Game_Picture& picture, int32_t frames, int32_t delay, int32_t colour);
void ErasePictureNow(Game_Picture& picture);
// The per-frame step of one picture: its queue, typing, effects, the move counter.
void RunPictureStep(Game_Picture& picture);
// Steps every picture once, removes erased ones with empty queues, purges.
void UpdatePictures();

// Settles the running move at its current look: r frames left of the total
// (below 1 every start takes its target). Shared by shows and moves.
void SettlePictureMove(Game_Picture& picture, int32_t r, bool keepOpacityStart);
// Position, corners, zoom and angle take their targets; opacity and colours
// go on.
void FinishPictureShape(Game_Picture& picture);
// The three channel offsets of a colour word, unless it keeps the colour.
void SetPictureColourTargets(Game_Picture& picture, int32_t colour);
// The corners stand still on the box the picture was last drawn in.
void SetPictureCornersToDrawnBox(Game_Picture& picture);
// New corner targets: the given corners, or the quad moved to (x, y) by its centre.
void SetPictureCornerTargets(Game_Picture& picture, const Game_PictureArgs& args, bool asGivenCorners, double x,
                             double y);
