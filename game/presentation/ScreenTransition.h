#pragma once

#include <array>
#include <cstdint>

// The screen transition: the picture it fades from, its rule image and its
// frames, with the second work screen the screen filter draws into.
struct Game_ScreenTransition {
  // Two screen-size graphs: the picture a transition fades from, and the
  // frame drawn for the screen filter (-1 none).
  std::array<int32_t, 2> workScreens{-1, -1};
  // The rule image: its System database entry (-1 none) and graph.
  int32_t imageNumber = -1;
  int32_t imageGraph = -1;
  // A transition under way: frames left and in all.
  int32_t framesLeft = 0;
  int32_t frames = 0;

  // Deletes and makes again the two work graphs of the game screen's size.
  void CreateWorkScreens();
  // Takes the rule image of a System database entry (-1 none, -2 the one set).
  void LoadRuleImage(int32_t number);
  // Keeps the picture last drawn and fades from it to the new frames over
  // count frames (through the rule image when one is set); 0 ends a transition.
  void Start(int32_t count);
  // The transition's picture over the frame, one step of it a drawn frame.
  void Draw();
};

extern Game_ScreenTransition ScreenTransition;
