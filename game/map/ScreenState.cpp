#include "map/ScreenState.h"

Game_ScreenState ScreenState;

void Game_ScreenState::ForgetInterpreter(const Game_Interpreter* interpreter) {
  if (runningInterpreter == interpreter) runningInterpreter = nullptr;
  if (messageInterpreter == interpreter) {
    messageInterpreter = nullptr;
    pendingMessage.clear();
    messageWaiterKind = 0;
    messageShowing = 0;
  }
  if (choiceInterpreter == interpreter) {
    choiceInterpreter = nullptr;
    pendingChoices.clear();
    choiceCount = 0;
    choiceResult = -1;
  }
}

void Game_ScreenState::StartFrame() {
  eventSteps = 0;
  stepGuardReported = 0;
}
