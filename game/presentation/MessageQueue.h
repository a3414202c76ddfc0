#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

struct Game_Interpreter;

// Who waits on the message window.
enum Game_MessageWaiter : int32_t {
  Game_MessageWaiterNone = 0,
  // messageInterpreter waits until the message closes.
  Game_MessageWaiterInterpreter = 1,
  // The message closed.
  Game_MessageWaiterClosed = -1,
};

// The message and choices the event commands hand to the windows, and the
// windows' answers.
struct Game_MessageQueue {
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

  // Drops the message or choices an interpreter that is going away owns.
  void ForgetInterpreter(const Game_Interpreter* interpreter);
};

extern Game_MessageQueue MessageQueue;

// How a closing window lets its waiting interpreter go on. The interpreters
// live above the windows and register these.
struct Game_WaiterRelease {
  // The message closed.
  void (*messageClosed)(Game_Interpreter& waiter);
  // A choice was made: value goes into the waiter's branch slot; a slot out
  // of range keeps it waiting.
  void (*choiceMade)(Game_Interpreter& waiter, int32_t slot, int32_t value);
};

extern Game_WaiterRelease WaiterRelease;
