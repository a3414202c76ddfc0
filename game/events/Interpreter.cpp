#include "events/Interpreter.h"

#include "base/GameSettings.h"
#include "data/DataErrors.h"
#include "events/Download.h"
#include "events/EventCommands.h"
#include "events/InputCommands.h"
#include "events/Variables.h"
#include "map/Map.h"
#include "map/ScreenState.h"

Game_Interpreter CommonEventInterpreter;

namespace {

void NoteLocation(const Game_Interpreter& interpreter) {
  Game_RunningEventLocation = {interpreter.mapEventId, interpreter.commonEventId, interpreter.line};
}

bool ConditionHolds(const Game_EventCondition& condition) {
  if (condition.variableId == 0) return true;
  return CompareValues(condition.op, GetIntegerVariable(VariableStore, condition.variableId), condition.value);
}

// A finished child hands its return value to its caller.
void ReturnToCaller(Game_Interpreter& caller, Game_Interpreter& child) {
  if (child.returnTarget == 0 || child.returnSelf < 0) return;
  int32_t value = GetIntegerVariable(VariableStore, Game_CommonSelfBase + child.commonEventId * 100 + child.returnSelf);
  SetEventIntVariable(caller, child.returnTarget, value);
}

void StopByGuard(Game_Interpreter& interpreter) {
  // A game that is ending stops its events through the guard: no loop to report.
  if (!ScreenState.stepGuardReported && ScreenState.sceneIndex != Game_SceneQuit) {
    ScreenState.stepGuardReported = 1;
    ShowDataError(FormatMessageText(L"1フレームあたりの処理が500万回を越えました！ 無限ループに入った疑いがあります"));
  }
  // Its message or choices go with it.
  ClearInterpreterState(interpreter);
}

}  // namespace

Game_Interpreter::~Game_Interpreter() {
  CancelTextInput(*this);
  ForgetDownloadWaiter(&waitFlag);
  ScreenState.ForgetInterpreter(this);
}

void ClearInterpreterState(Game_Interpreter& interpreter) {
  // A message or choice it waited on would later answer into a stale run.
  if (interpreter.waitFlag) ScreenState.ForgetInterpreter(&interpreter);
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
  interpreter.commands = &commands;
  interpreter.mapEventId = mapEventId;
  interpreter.commonEventId = commonEventId;
}

std::unique_ptr<Game_Interpreter> CreateCommonEventChild(Game_Interpreter& caller, int32_t commonEvent,
                                                         const wchar_t* depthError) {
  if (commonEvent < 0 || static_cast<size_t>(commonEvent) >= CommonEvents.size()) {
    ShowDataError(FormatMessageText(L"存在しないコモンEv%dを呼び出そうとしました", commonEvent));
    return nullptr;
  }
  const Game_CommonEvent& event = CommonEvents[commonEvent];
  if (caller.depth + 1 > Game_MaxCallDepth) {
    if (depthError) return ShowDataError(FormatMessageText(depthError)), nullptr;
    ShowDataError(FormatMessageText(L"【エラー】コモンイベント呼び出しが500階層を超えたため、以下のイベントは呼び出されませんでした。") +
                  "\n" + FormatMessageText(L"コモンイベント %d [%s]", commonEvent, event.name.c_str()));
    return nullptr;
  }
  auto child = std::make_unique<Game_Interpreter>();
  StartInterpreter(*child, event.commands, caller.mapEventId, commonEvent);
  child->mapId = caller.mapId;
  child->parent = &caller;
  child->depth = caller.depth + 1;
  child->parallel = caller.parallel;
  child->returnSelf = event.returnSelf;
  return child;
}

void RebindCommonEventCommands(Game_Interpreter& interpreter) {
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
    if (event.startKind != Game_CommonEvent::AutoStart || !ConditionHolds(event.condition)) continue;
    if (std::unique_ptr<Game_Interpreter> child = CreateCommonEventChild(interpreter, event.number))
      interpreter.children.push_back(std::move(child));
  }
  // The parallel ones run from the map's own list, each frame.
  Map.StartParallelCommonEvents();
}

void RunInterpreter(Game_Interpreter& interpreter) {
  if (interpreter.IsFinished()) return;
  NoteLocation(interpreter);
  for (;;) {
    if (!interpreter.children.empty()) {
      Game_Interpreter& child = *interpreter.children.front();
      RunInterpreter(child);
      if (!child.IsFinished()) return;
      ReturnToCaller(interpreter, child);
      interpreter.children.pop_front();
      continue;
    }
    if (interpreter.waitFlag || IsWaitingOnTextInput(interpreter)) return;
    if (interpreter.waitFrames > 0) {
      interpreter.waitFrames -= RunSettings.FrameFactor;
      if (interpreter.waitFrames > 0) return;
    }
    if (!interpreter.commands || interpreter.line >= static_cast<int32_t>(interpreter.commands->size())) {
      interpreter.commands = nullptr;
      return;
    }
    if (ScreenState.eventSteps >= Game_StepGuardLimit) {
      StopByGuard(interpreter);
      return;
    }
    ++ScreenState.eventSteps;
    ScreenState.runningInterpreter = &interpreter;
    NoteLocation(interpreter);
    if (ExecuteEventCommand(interpreter) == Game_CommandResult::Yield) return;
  }
}
