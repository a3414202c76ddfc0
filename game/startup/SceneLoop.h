#pragma once

#include <cstdint>

#include "map/MapScreen.h"
#include "startup/FramePacing.h"

// The title loop and the scene loop: the title loop throws the game state
// away and builds it again from the data, the scene loop runs the scene of the
// scene index frame by frame. Returns when the game is to end.
void RunTitleAndSceneLoops();
// One pass of the title loop: every game object made fresh from the data,
// the scene index 1 and the start position set.
void RunTitleLoopPass();

// How the caption follows the frames: 0 as it is, -10 the game's caption
// again at the next draw, 1 the frame-rate caption of test play, -1 never.
extern int32_t CaptionMode;

// Advances the game by one frame and draws it when the pacing allows.
void UpdateAndDrawFrame();

// The last frame's draw time in microseconds, for the test-play caption (the
// update times replace the frame stamps).
extern int64_t Game_DrawMicroSeconds;

// The map scene: its pacing and its tiles and sprites.
extern Game_FramePacing MapScenePacing;
extern Game_MapScreen MapScreen;
