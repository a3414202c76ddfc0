#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

struct Game_Interpreter;

// The scene the frame loop runs; events may write other values, which end the game.
enum Game_SceneIndex : int32_t { Game_SceneQuit = -1, Game_SceneTitle = 0, Game_SceneMap = 1 };

// Who waits on the message window.
enum Game_MessageWaiter : int32_t {
  Game_MessageWaiterNone = 0,
  // messageInterpreter waits until the message closes.
  Game_MessageWaiterInterpreter = 1,
  // The message closed.
  Game_MessageWaiterClosed = -1,
};

// The screen state the event commands, windows and frame loop share.
struct Game_ScreenState {
  // A Game_SceneIndex.
  int32_t sceneIndex = Game_SceneTitle;
  // A fresh state starts with its first frame: the title loop replaces the
  // state after the scene loop asked for it.
  uint8_t firstFrame = 1;
  // The interpreter that most recently started a command, or null.
  Game_Interpreter* runningInterpreter = nullptr;
  // Event commands run this frame, over all interpreters.
  int32_t eventSteps = 0;
  // The step guard has reported this frame.
  uint8_t stepGuardReported = 0;
  // 1 after an F12 reset, 2 after the return-to-title command.
  int32_t titleReturnReason = 0;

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

  // F9 offers the cursor lock while the switch is on; the state is 0 or 1.
  int32_t cursorLockSwitch = 0;
  int32_t cursorLockState = 0;
  // Two screen-size graphs: the picture a transition fades from, and the
  // frame drawn for the screen filter (-1 none).
  std::array<int32_t, 2> workScreens{-1, -1};
  // The transition's rule image: its System database entry (-1 none) and graph.
  int32_t transitionImageNumber = -1;
  int32_t transitionImageGraph = -1;
  // A transition under way: frames left and in all.
  int32_t transitionFramesLeft = 0;
  int32_t transitionFrames = 0;

  // Transfer target (map, half cells) and its pending flag.
  int32_t targetMap = -1;
  int32_t targetX = 0;
  int32_t targetY = 0;
  uint8_t pendingMove = 0;

  // Message and choice windows.
  std::string pendingMessage;
  // A Game_MessageWaiter.
  int32_t messageWaiterKind = Game_MessageWaiterNone;
  Game_Interpreter* messageInterpreter = nullptr;
  uint8_t windowActive = 0;
  uint8_t choiceFollows = 0;
  uint8_t choiceDone = 0;
  uint8_t messageShowing = 0;
  uint8_t messageFullyShown = 0;
  uint8_t messageCloseRequest = 0;
  std::vector<std::string> pendingChoices;
  int32_t choiceCount = 0;
  int32_t choiceCancelIndex = -1;
  int32_t choiceFlags = 0;
  Game_Interpreter* choiceInterpreter = nullptr;
  int32_t choiceResultSlot = 0;
  uint8_t choiceForceEnd = 0;
  // The choice cursor (0-9 while choices are shown), -1 when none.
  int32_t choiceResult = -1;
  // The last choices shown, for the clipboard key.
  std::array<std::string, 10> choiceTexts;

  // Sound: per sound type the first temporary record and the next one a
  // file-named sound takes; the current BGM's and BGS's record volume (0 read
  // as 100), the last sound command's volume; the MIDI player paused at volume 0.
  std::array<int32_t, 3> temporarySlotBase{{-11, -11, -11}};
  std::array<int32_t, 3> nextTemporarySlot{};
  int32_t bgmRecordVolume = 100;
  int32_t bgsRecordVolume = 100;
  int32_t lastSoundCommandVolume = 100;
  uint8_t midiPausedForSilence = 0;

  // Drops every reference to an interpreter that is going away, with the
  // message or choices it owns.
  void ForgetInterpreter(const Game_Interpreter* interpreter);
  // A new frame: the step counter starts again.
  void StartFrame();

  // Deletes and makes again the two work graphs of the game screen's size.
  void CreateWorkScreens();
  // Takes the rule image of a System database entry (-1 none, -2 the one set).
  void LoadTransitionImage(int32_t number);
  // 0 or 1 (others clamped) sets the lock, -1 keeps it; a locked cursor is
  // held inside the window while it runs in a window and the switch is on.
  void SetCursorLock(int32_t state);
  // Keeps the picture last drawn and fades from it to the new frames over
  // frames (through the rule image when one is set); 0 ends a transition.
  void StartTransition(int32_t frames);
  // The transition's picture over the frame, one step of it a drawn frame.
  void DrawTransition();
};

extern Game_ScreenState ScreenState;

// The game screen's size: the window's divided by the zoom.
void Game_ScreenSize(int& width, int& height);
