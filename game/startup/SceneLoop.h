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

// What the frame loop does around the scene, as the scene's parts ask.
struct Game_FrameControl {
  // The next frame's map update clears the screen and flips once.
  uint8_t clearScreenRequest = 0;
  // Set by events: the running common events end this frame.
  uint8_t commonEventsStopped = 0;
  // Frames are updated but not drawn.
  uint8_t drawingSuspended = 0;
  // The frame shows only the transition over the cleared screen.
  uint8_t transitionOnly = 0;
  // Drawn instead of the map while the map is hidden (-1 none).
  int32_t storedScreenGraph = -1;
  // The map scene's tile renderer is set up again before the next update.
  uint8_t tileRendererSetUpRequest = 0;
  // Every event sprite loads its image again after the next draw decision.
  uint8_t eventGraphicsReload = 0;
  // The wait countdown and the value it reaches after the next frame.
  double waitCountdown = 0.0;
  double lookAheadCountdown = 0.0;
};
extern Game_FrameControl FrameControl;

// The title's fresh frame state: the scene, the map move, the events' frame,
// the message queue, the transition, the sound slots, the frame control and
// the cursor lock.
void ResetFrameState();

// Advances the game by one frame and draws it when the pacing allows.
void UpdateAndDrawFrame();

// The last frame's draw time in microseconds, for the test-play caption (the
// update times replace the frame stamps).
extern int64_t Game_DrawMicroSeconds;

// The map scene: its pacing and its tiles and sprites.
extern Game_FramePacing MapScenePacing;
extern Game_MapScreen MapScreen;
