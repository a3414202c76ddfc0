#pragma once

#include <cstdint>

#include "presentation/Picture.h"

// One property of a picture: 0 x, 1 y, 2 width, 3 height, 4 pattern,
// 5 opacity, 6 angle, 7 zoom (x, or y when x is 100), 8 the mouse over it,
// 9 shown, 10 text finished, 11 zoom x, 12 zoom y, 13-20 the corners' x and y,
// 21-22 movie times. -1 for other kinds.
int32_t GetPictureInfo(Game_Picture& picture, int kind);
// The same by number: a missing picture answers -1, and 0 for kind 9.
int32_t GetPictureInfoByNumber(int32_t number, int32_t kind);
// The point-inside test at (x, y) in game pixels against the drawn geometry.
bool IsPointOnPicture(Game_Picture& picture, int x, int y);
