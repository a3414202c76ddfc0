/*
 * Holds the shared message queue and drops what a vanishing interpreter still owns in it.
 */
#include "presentation/MessageQueue.h"

Game_MessageQueue MessageQueue;
// Without interpreters nobody waits.
Game_WaiterRelease WaiterRelease = {[](Game_Interpreter&) {}, [](Game_Interpreter&, int32_t, int32_t) {}};

// Both owners are checked, as one interpreter can hold both, and neither pointer may outlive it.
void Game_MessageQueue::ForgetInterpreter(const Game_Interpreter* interpreter) {
  if (messageInterpreter == interpreter) {
    messageInterpreter = nullptr;
    pendingMessage.clear();
    messageWaiterKind = Game_MessageWaiterNone;
    messageShowing = 0;
  }
  if (choiceInterpreter == interpreter) {
    choiceInterpreter = nullptr;
    pendingChoices.clear();
    choiceCount = 0;
    choiceResult = -1;
  }
}
