#pragma once

// The title loop and the scene loop: the title loop throws the game state
// away and builds it again from the data, the scene loop runs the scene of the
// scene index frame by frame. Returns when the game is to end.
void RunTitleAndSceneLoops();

// Advances the game by one frame and draws it when the pacing allows.
void UpdateAndDrawFrame();
