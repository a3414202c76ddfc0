#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "presentation/Picture.h"

// One effect on one picture: kind, three values, frames (frames of 2 or more
// are given at 60 per second and divided by the frame step).
struct Game_PictureEffect {
  int32_t kind = 0, e1 = 0, e2 = 0, e3 = 0, frames = 0;
};

void SetPictureEffect(Game_Picture& picture, const Game_PictureEffect& effect);
// Kinds 15/16 copy picture e1 onto first..last (16 erases it first), 1001/1002
// switch mask use on/off, any other kind is an effect on every picture of the range.
void RunPictureEffectCommand(int32_t first, int32_t last, const Game_PictureEffect& effect);
void CopyPictureRange(int32_t first, int32_t last, int32_t source, bool eraseSource);

// Current value of an effect group: T - (T - S) * left / max(1, total).
int32_t PictureEffectCurrent(int32_t target, int32_t start, int32_t left, int32_t total);
// A packed effect colour from three signed values: levels clamp(v / 2 + 100, 0, 200).
int32_t PackEffectColour(int32_t r, int32_t g, int32_t b);

// The image-filter call a filter entry {kind 0-5, p1..p4} makes: the
// library filter kind (an ImageFilterKind) and its values; kind -1 for none.
struct Game_PictureFilterCall {
  int32_t kind = -1;
  std::vector<int32_t> values;
};
Game_PictureFilterCall PictureFilterCall(const std::vector<int32_t>& entry);
// Applies one entry to the picture's private filter image, making it first.
void ApplyPictureFilter(Game_Picture& picture, const std::vector<int32_t>& entry);
void MakePictureFilterImage(Game_Picture& picture);
// Back to the shared image; the filter list is emptied.
void FreePictureFilterImage(Game_Picture& picture);
// After the image was reloaded: a new filter image with every filter again.
void ReapplyPictureFilters(Game_Picture& picture);
