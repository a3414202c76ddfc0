#pragma once

#include <vector>

#include "startup/FrozenScreen.h"

// The test-play overlay drawn while F8 is held: the counts of pictures,
// images, graphs and sounds, the running parallel common events and the
// running event chain, the loaded pictures, sounds and sprites, and every
// picture's number.

// The overlay's texts for a screen of the given width.
std::vector<Game_ScreenText> DebugOverlayTexts(int width);
// Darkens the frame and draws the texts over it.
void DrawDebugOverlay();
