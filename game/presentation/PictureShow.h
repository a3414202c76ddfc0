#pragma once

#include <array>
#include <cstdint>
#include <string>

#include "presentation/Picture.h"

// The values of one show or move as the picture command gives them. Keep
// values (Game_PictureKeepValue, blend 15, colour bit 24) leave a target.
struct Game_PictureArgs {
  int32_t divisionsX = 1, divisionsY = 1;
  int32_t x = 0, y = 0;
  // Corners 2-4 of a four-corner show or move (corner 1 is x, y).
  std::array<int32_t, 6> corners{};
  int32_t pattern = 1;
  int32_t opacity = 255;
  // Shows: blend in bits 0-3, 0x100 linked to the map, 0x200 tiled frame. Moves: the blend.
  int32_t mode = 0;
  int32_t frames = 0;
  int32_t zoomX = 100, zoomY = 100;
  int32_t angle = 0;
  int32_t anchor = 0;
  int32_t colour = Game_PictureNeutralColour;
  int32_t delay = 0;
  bool relative = false;
};

// Kinds of delayed commands, as queued.
enum Game_PictureCommandKind : int32_t {
  Game_PictureShowImage = 0,
  Game_PictureShowString = 1,
  Game_PictureMove = 2,
  Game_PictureErase = 3,
  Game_PictureShowSized = 4,
  Game_PictureShowCorners = 5,
  Game_PictureMoveCorners = 6,
};

// Shows one record by its anchor: kind 0 an image, 4 a shape or window frame.
void ShowPicture(Game_Picture& picture, const Game_PictureArgs& args, int kind, const std::string& name);
void ShowPictureFourCorners(Game_Picture& picture, const Game_PictureArgs& args, const std::string& name);
void ShowStringPicture(Game_Picture& picture, const Game_PictureArgs& args, const std::string& text);

// Every number of first..last, inserting the missing ones, then one index rebuild.
void ShowPictureRange(int32_t first, int32_t last, const std::string& name, const Game_PictureArgs& args, bool sized);
void ShowPictureRangeFourCorners(int32_t first, int32_t last, const std::string& name, const Game_PictureArgs& args);
void ShowStringPictureRange(int32_t first, int32_t last, const std::string& text, const Game_PictureArgs& args);

// Appends a delayed command: ints (delay, kind, the kind's arguments), the
// name or text and the watch line.
void QueuePictureCommand(Game_Picture& picture, int kind, const Game_PictureArgs& args, const std::string& text,
                         int watchAction);
// Runs a queued entry with delay 0.
void RunQueuedPictureCommand(Game_Picture& picture, const std::vector<int32_t>& ints, const std::string& text);

// The colour offset of a level 0-200 (100 unchanged).
int32_t PictureColourOffset(int32_t level);
// Anchor offsets of a part of w x h (integer halves).
void PictureAnchorOffset(int anchor, int w, int h, int& dx, int& dy);
// The map scroll in pixels (quarter pixels / 4).
int32_t PictureMapScrollX();
int32_t PictureMapScrollY();
// Text 1, text 2 and the location, as one error of the running event.
void ShowPictureError(const std::string& text, const std::string& detail);
