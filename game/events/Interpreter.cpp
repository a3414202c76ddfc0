/*
 * Runs event command lists as a tree of interpreters, in which a called common event is a child
 * that must finish before its caller goes on. RunInterpreter works down to the front child, then
 * executes commands until one yields, a wait begins, the list ends or the frame's step limit is
 * reached. EventFrame holds the step count and the running interpreter for all of them. Command
 * lists are borrowed, so RebindCommonEventCommands has to follow any replacement of CommonEvents.
 * Message, choice and download waits refer back to an interpreter, which is why clearing or
 * destroying one withdraws those references first.
 */
#include "events/Interpreter.h"

#include "base/GameSettings.h"
#include "base/GameText.h"
#include "base/SceneControl.h"
#include "data/DataErrors.h"
#include "data/SaveFiles.h"
#include "events/Download.h"
#include "events/EventCommands.h"
#include "events/InputCommands.h"
#include "events/Variables.h"
#include "map/Map.h"
#include "presentation/MessageQueue.h"

Game_Interpreter CommonEventInterpreter;
Game_EventFrame EventFrame;

namespace {

// Drops every reference to an interpreter that is going away, with the
// message or choices it owns.
void ForgetInterpreter(const Game_Interpreter* interpreter) {
  if (EventFrame.runningInterpreter == interpreter) EventFrame.runningInterpreter = nullptr;
  MessageQueue.ForgetInterpreter(interpreter);
}

// Map event 3 inside common event 12, waiting on a call with its line at 8, gives "Ev3 Common12
// line7". An id of -1 leaves its part out.
std::string TraceEntry(const Game_Interpreter& interpreter) {
  const bool onMapEvent = interpreter.mapEventId != -1;
  const bool inCommonEvent = interpreter.commonEventId != -1;
  // A caller stands one line past the call it waits on.
  const int line = interpreter.children.empty() ? interpreter.line : interpreter.line - 1;
  std::string entry;
  if (onMapEvent) entry += std::string("Ev") + IntToText(interpreter.mapEventId) + " ";
  if (inCommonEvent) entry += std::string("Common") + IntToText(interpreter.commonEventId);
  return entry + " line" + IntToText(line);
}

bool FindRunningInterpreter(Game_EventLocation& at, std::string& callers) {
  const Game_Interpreter* running = EventFrame.runningInterpreter;
  if (!running) return false;
  at = {running->mapEventId, running->commonEventId, running->line};
  // Begins at the parent, since the running interpreter itself is already in the location.
  // Removing the line breaks puts the chain on one line; without a parent, callers is left
  // untouched.
  if (running->parent) callers = ReplaceAll(BuildEventTraceText(running->parent, true), "\r\n", "");
  return true;
}

void ReleaseMessageWaiter(Game_Interpreter& waiter) { waiter.waitFlag = 0; }

void ReleaseChoiceWaiter(Game_Interpreter& waiter, int32_t slot, int32_t value) {
  // Checked before anything changes, so an answer for a slot out of range neither stores a value
  // nor ends the wait.
  if (slot < 0 || slot >= Game_BranchSlotCount) return;
  waiter.slots[slot] = value;
  waiter.waitFlag = 0;
}

void ForgetRunningInterpreter() { EventFrame.runningInterpreter = nullptr; }

// The areas below learn of the interpreters through these.
const bool kInterpretersRegistered =
    (FindRunningEvent = FindRunningInterpreter, WaiterRelease = {ReleaseMessageWaiter, ReleaseChoiceWaiter},
     LiveGameParts.forgetRunningEvents = ForgetRunningInterpreter, true);

void NoteLocation(const Game_Interpreter& interpreter) {
  // Copies plain numbers, not a pointer, so the location can still be read after the interpreter
  // is gone.
  Game_RunningEventLocation = {interpreter.mapEventId, interpreter.commonEventId, interpreter.line};
}

bool ConditionHolds(const Game_EventCondition& condition) {
  // Variable id 0 stands for an event without a condition.
  if (condition.variableId == 0) return true;
  return CompareValues(condition.op, GetIntegerVariable(VariableStore, condition.variableId), condition.value);
}

// A finished child hands its return value to its caller.
void ReturnToCaller(Game_Interpreter& caller, Game_Interpreter& child) {
  // Nothing is copied when the caller named no target or the event has no return variable.
  if (child.returnTarget == 0 || child.returnSelf < 0) return;
  // Each common event has a block of 100 self variables: event 12 with returnSelf 5 reads
  // Game_CommonSelfBase + 1205. The address depends on the event number alone, so all runs of one
  // event share the block.
  int32_t value = GetIntegerVariable(VariableStore, Game_CommonSelfBase + child.commonEventId * 100 + child.returnSelf);
  SetEventIntVariable(caller, child.returnTarget, value);
}

void StopByGuard(Game_Interpreter& interpreter) {
  // A game that is ending stops its events through the guard: no loop to report.
  if (!EventFrame.stepGuardReported && SceneControl.sceneIndex != Game_SceneQuit) {
    EventFrame.stepGuardReported = 1;
    ShowDataError(FormatMessageText(L"1フレームあたりの処理が500万回を越えました！ 無限ループに入った疑いがあります"));
  }
  // Its message or choices go with it.
  ClearInterpreterState(interpreter);
}

}  // namespace

// The download code holds the address of waitFlag, and EventFrame and the message queue hold the
// interpreter's own; each would dangle if it were not withdrawn here. The children are destroyed
// after this body and do the same for themselves.
Game_Interpreter::~Game_Interpreter() {
  CancelTextInput(*this);
  ForgetDownloadWaiter(&waitFlag);
  ForgetInterpreter(this);
}

// Outside references go first because they depend on the old fields: with waitFlag already 0, the
// message or choices would not be withdrawn. Clearing the children destroys the whole subtree. The
// map id, parent and depth are not reset.
void ClearInterpreterState(Game_Interpreter& interpreter) {
  // A message or choice it waited on would later answer into a stale run.
  if (interpreter.waitFlag) ForgetInterpreter(&interpreter);
  ForgetDownloadWaiter(&interpreter.waitFlag);
  CancelTextInput(interpreter);
  interpreter.line = 0;
  interpreter.mapEventId = -1;
  interpreter.commonEventId = -1;
  interpreter.secondId = -1;
  interpreter.waitFlag = 0;
  interpreter.waitFrames = 0;
  interpreter.commands = nullptr;
  interpreter.children.clear();
  interpreter.slots.fill(0);
}

void StartInterpreter(Game_Interpreter& interpreter, const std::vector<Game_EventCommand>& commands,
                      int32_t mapEventId, int32_t commonEventId) {
  ClearInterpreterState(interpreter);
  // Only the address is kept, so the list must outlive the run or be rebound.
  interpreter.commands = &commands;
  interpreter.mapEventId = mapEventId;
  interpreter.commonEventId = commonEventId;
}

// Returns null, after reporting it, for an unknown event or a chain that is too deep, so callers
// must test the result. The child is not yet in the caller's list; whoever asked for it adds it
// there.
std::unique_ptr<Game_Interpreter> CreateCommonEventChild(Game_Interpreter& caller, int32_t commonEvent,
                                                         const wchar_t* depthError) {
  if (commonEvent < 0 || static_cast<size_t>(commonEvent) >= CommonEvents.size()) {
    ShowDataError(FormatMessageText(L"存在しないコモンEv%dを呼び出そうとしました", commonEvent));
    return nullptr;
  }
  const Game_CommonEvent& event = CommonEvents[commonEvent];
  // A caller one level below the limit can still make a call; one at the limit cannot.
  if (caller.depth + 1 > Game_MaxCallDepth) {
    // A caller's own message replaces the standard one, which names the event that was not called.
    if (depthError) return ShowDataError(FormatMessageText(depthError)), nullptr;
    ShowDataError(FormatMessageText(L"【エラー】コモンイベント呼び出しが500階層を超えたため、以下のイベントは呼び出されませんでした。"),
                  FormatMessageText(L"コモンイベント %d [%s]", commonEvent, event.name.c_str()));
    return nullptr;
  }
  auto child = std::make_unique<Game_Interpreter>();
  // The child takes over the map event id, so it still belongs to the map event that made the
  // call.
  StartInterpreter(*child, event.commands, caller.mapEventId, commonEvent);
  child->mapId = caller.mapId;
  // A plain back pointer: the caller must not move or be destroyed while the child is alive.
  child->parent = &caller;
  child->depth = caller.depth + 1;
  child->parallel = caller.parallel;
  child->returnSelf = event.returnSelf;
  return child;
}

void RebindCommonEventCommands(Game_Interpreter& interpreter) {
  // Children come before the early return below, because an interpreter running a map event's own
  // list needs no rebinding but may have called common events that do.
  for (std::unique_ptr<Game_Interpreter>& child : interpreter.children) RebindCommonEventCommands(*child);
  if (!interpreter.commands || interpreter.commonEventId < 0) return;
  if (static_cast<size_t>(interpreter.commonEventId) < CommonEvents.size())
    interpreter.commands = &CommonEvents[interpreter.commonEventId].commands;
  else
    interpreter.commands = nullptr;
}

void ResetInterpreter(Game_Interpreter& interpreter, bool isCommonEventInterpreter) {
  ClearInterpreterState(interpreter);
  if (!isCommonEventInterpreter) return;
  Game_TextInputActive = 0;
  Game_TextInputMode = -1;
  for (const Game_CommonEvent& event : CommonEvents) {
    // The condition is tested once, here. The children then run one after another in list order,
    // and a later one still runs even if an earlier one has changed its variable.
    if (event.startKind != Game_CommonEvent::AutoStart || !ConditionHolds(event.condition)) continue;
    if (std::unique_ptr<Game_Interpreter> child = CreateCommonEventChild(interpreter, event.number))
      interpreter.children.push_back(std::move(child));
  }
  // The parallel ones run from the map's own list, each frame.
  Map.StartParallelCommonEvents();
}

void RunInterpreter(Game_Interpreter& interpreter) {
  // A finished interpreter returns before NoteLocation, so it does not overwrite the location of
  // one that really ran.
  if (interpreter.IsFinished()) return;
  NoteLocation(interpreter);
  for (;;) {
    if (!interpreter.children.empty()) {
      Game_Interpreter& child = *interpreter.children.front();
      RunInterpreter(child);
      // A child that is waiting holds up its caller and, through the recursion, everything above
      // it.
      if (!child.IsFinished()) return;
      // Must come before the pop, which destroys the child along with its return fields.
      ReturnToCaller(interpreter, child);
      interpreter.children.pop_front();
      continue;
    }
    if (interpreter.waitFlag || IsWaitingOnTextInput(interpreter)) return;
    if (interpreter.waitFrames > 0) {
      // With a FrameFactor of 1, a wait of 3 goes to 2 and 1, returning each time; the third pass
      // reaches 0 and carries on with the next command at once.
      interpreter.waitFrames -= RunSettings.FrameFactor;
      if (interpreter.waitFrames > 0) return;
    }
    // Tested after the children, so a call on the last line still runs to its end and returns its
    // value before the list is dropped.
    if (!interpreter.commands || interpreter.line >= static_cast<int32_t>(interpreter.commands->size())) {
      interpreter.commands = nullptr;
      return;
    }
    // The count covers all interpreters since the last Start, so a loop spread over callers and
    // children is caught too.
    if (EventFrame.eventSteps >= Game_StepGuardLimit) {
      StopByGuard(interpreter);
      return;
    }
    ++EventFrame.eventSteps;
    // Set again for each command, because a child that has just run left its own address here, or
    // null once it was destroyed.
    EventFrame.runningInterpreter = &interpreter;
    NoteLocation(interpreter);
    if (ExecuteEventCommand(interpreter) == Game_CommandResult::Yield) return;
  }
}

// Has to run before a frame's interpreters do; otherwise the steps of earlier frames would add up
// to the limit.
void Game_EventFrame::Start() {
  eventSteps = 0;
  stepGuardReported = 0;
}

// Upward lists the given interpreter first and its callers after it. Downward starts from the
// outermost caller and follows the front children to the deepest, so it can reach past the
// interpreter that was passed in. Null gives an empty text.
std::string BuildEventTraceText(const Game_Interpreter* interpreter, bool upward) {
  if (!interpreter) return std::string();
  std::string text;
  if (upward) {
    for (const Game_Interpreter* at = interpreter; at; at = at->parent) {
      if (at != interpreter) text += " <- \r\n";
      text += TraceEntry(*at);
    }
    return text;
  }
  const Game_Interpreter* at = interpreter;
  while (at->parent) at = at->parent;
  for (;; at = at->children.front().get()) {
    text += TraceEntry(*at);
    if (at->children.empty()) break;
    text += " -> \r\n";
  }
  return text;
}
