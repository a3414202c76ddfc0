#pragma once

#include <array>

#include "presentation/Picture.h"

// Where a picture stands this frame, with what its effects add (game pixels).
struct Game_PicturePlacement {
  enum Kind { AxisAligned, Turning, FourCorner, Sized, String } kind = AxisAligned;
  // Axis-aligned and sized pictures: the rectangle.
  int x1 = 0, y1 = 0, x2 = 0, y2 = 0;
  // Turning pictures: the box centre.
  double cx = 0, cy = 0;
  // Four corners: top-left, top-right, bottom-left, bottom-right.
  std::array<double, 4> cornerX{}, cornerY{};
  // Colour offsets, position offset, point zoom percentage and point.
  int offR = 0, offG = 0, offB = 0;
  double shiftX = 0, shiftY = 0;
  int pointScale = 100, pointX = 0, pointY = 0;
  // The zooms, angles and opacities of the move's target and start, this
  // frame's effects added.
  Game_Tween<double> zoomX{100, 100}, zoomY{100, 100};
  Game_Tween<int32_t> angle{0, 0}, opacity{0, 0};
  // The drawn box before point zoom and map scroll.
  double boxLeft = 0, boxRight = 0, boxTop = 0, boxBottom = 0;
  // String pictures: the text's scale (the point zoom included).
  double textScaleX = 1, textScaleY = 1;
  // The move's frames left and in all.
  int framesLeft = 0, framesTotal = 1;
};

// The placement of this frame; writes only the wrap offsets and a string's text origin.
Game_PicturePlacement PlacePicture(Game_Picture& picture);
// Draws one picture (draw false: only the drawn geometry is brought up to date).
void DrawPicture(Game_Picture& picture, bool draw);
// Layer -2 (n <= -100,000), -1 (to -1), 0 (to 99,999) or 1 (100,000 and above).
void DrawPictureLayer(int layer);
// The interpolated value of a pair this frame.
double PictureInterp(double target, double start, int framesLeft, int framesTotal);
