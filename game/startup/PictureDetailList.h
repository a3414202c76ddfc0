#pragma once

#include <cstdint>
#include <vector>

#include "presentation/Picture.h"
#include "startup/FrozenScreen.h"

// The test-play picture detail list (F7): every picture's place, size, image
// or text, opacity, angle, zoom, running change and the events that showed
// and moved it, with a thumbnail of its screen box, page after page.

struct Game_PictureListPage {
  std::vector<Game_ScreenText> texts;
  // The pictures drawn, each with the y of its first line.
  std::vector<std::pair<const Game_Picture*, int32_t>> entries;
  // Entries a page (P), the pictures listed (N) and the page shown.
  int32_t perPage = 1, count = 0, page = 0;
  // Position after the last picture drawn, and the y of the footer.
  int32_t end = 0, footerY = 0;
};

// The page of `pictures` (in list order) nearest to `page` for a window of
// width x height, the zoom and the tile size.
Game_PictureListPage LayoutPictureList(const std::vector<const Game_Picture*>& pictures, int32_t page, int32_t width,
                                       int32_t height, int32_t zoom, int32_t tileSize);

// Shows the list until the author leaves it; nothing outside test play. With
// Shift held or the middle button down at the start it lists only the
// pictures under the mouse.
void ShowPictureDetailList();
// The page shown when the list opens again.
extern int32_t Game_PictureListPageKept;
