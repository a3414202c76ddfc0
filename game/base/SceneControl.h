#pragma once

#include <cstdint>

// The scene the frame loop runs; events may write other values, which end the game.
enum Game_SceneIndex : int32_t { Game_SceneQuit = -1, Game_SceneTitle = 0, Game_SceneMap = 1 };

// Why the game last went back to the title, as events read it.
enum Game_TitleReturnReason : int32_t {
  Game_TitleReturnNone = 0,
  Game_TitleReturnReset = 1,
  Game_TitleReturnCommand = 2,
};

// Which scene runs: events, the map, a load and the system keys change it,
// the frame loop follows it. Low in the layers because all of them write it.
struct Game_SceneControl {
  // A Game_SceneIndex.
  int32_t sceneIndex = Game_SceneTitle;
  // A fresh state starts with its first frame: the title loop replaces the
  // state after the scene loop asked for it.
  uint8_t firstFrame = 1;
  // A Game_TitleReturnReason.
  int32_t titleReturnReason = Game_TitleReturnNone;
  // Set with the quit when an error leaves the game nowhere to go (a map
  // that does not load): the end then says so and is a failure.
  uint8_t cannotGoOn = 0;
};

extern Game_SceneControl SceneControl;
