/*
 * Carries out one event command per call: ExecuteEventCommand moves the interpreter's line on,
 * then picks a handler by command code. Handlers steer the flow by rewriting that line, and keep
 * loop counts and choice answers in the interpreter's slots, indexed by indent. Many commands
 * exist in two forms: a raw one, whose jump targets are searched for on the spot, and a prepared
 * one, which carries lines in jumps and operand addresses in pointers. Both forms share
 * CalculateValues, AssignValue and CompareValues, so they agree on overflow and division by zero.
 * Handlers return Yield where the interpreter has to pause, as for a message, a wait or a map
 * transfer.
 */
#include "events/EventCommands.h"

#include <windows.h>

#include <cctype>
#include <cstdlib>
#include <set>

#include "base/GameSettings.h"
#include "base/GameText.h"
#include "base/SceneControl.h"
#include "data/DataErrors.h"
#include "data/Database.h"
#include "data/DebugText.h"
#include "data/SaveFiles.h"
#include "events/CommandArgs.h"
#include "events/CommandLayout.h"
#include "events/CommandScan.h"
#include "events/CommonEventPreprocessor.h"
#include "events/DatabaseCsv.h"
#include "events/Download.h"
#include "events/InputCommands.h"
#include "events/MapCommands.h"
#include "events/PictureCommands.h"
#include "events/SoundCommands.h"
#include "events/StringCommands.h"
#include "events/VariableSources.h"
#include "events/Variables.h"
#include "map/Map.h"
#include "presentation/MessageQueue.h"
#include "presentation/StoredTextCodes.h"
#include "presentation/TextCodes.h"

// Raised by RunSpecial together with the quit scene, and not lowered again in this code.
bool Game_RestartRequested = false;

namespace {

using Result = Game_CommandResult;

// Numbers below Game_VariableIdFirst, negative ones included, stand for themselves; from there on
// they are variable ids and the variable's content is used.
int32_t Operand(Game_Interpreter& interpreter, int32_t value) {
  return value < Game_VariableIdFirst ? value : GetEventIntVariable(interpreter, value);
}

const Game_CommandList& Commands(const Game_Interpreter& interpreter) { return *interpreter.commands; }

// The command that is running: the line has already moved past it.
int CurrentLine(const Game_Interpreter& interpreter) { return interpreter.line - 1; }

// A negative line means the search found nothing. The line then stays as it is, so the run goes on
// with the command after the current one.
void JumpTo(Game_Interpreter& interpreter, int line) {
  if (line >= 0) interpreter.line = line;
}

// --- Variables and conditions ---

Result RunVariableOperation(Game_Interpreter& interpreter, const Game_EventCommand& command) {
  // Argument 1 is the target, 2 and 3 are the operands. Argument 4 packs the assignment in bits
  // 8-11 and the calculation in bits 12-15.
  int32_t target = CommandInt(command, 1);
  int32_t flags = CommandInt(command, 4);
  // With flags 0x2100 the calculation is 2 (multiply) and the assignment 1 (add). Operands 3 and 4
  // give 12, and a target holding 10 ends up as 22.
  int32_t value = CalculateValues((flags >> 12) & 15, Operand(interpreter, CommandInt(command, 2)),
                                  Operand(interpreter, CommandInt(command, 3)));
  // Only ids in the variable range are tested here; a target below it falls through to
  // SetEventIntVariable, which reports it and stores nothing.
  if (target >= Game_VariableIdFirst && !IsIntegerVariableId(target)) {
    ShowDataError(FormatMessageText(L"エラー：[変数操作] 格納先の内容が文字列なのに数値を格納しようとしました"),
                  FormatMessageText(L"格納したい場合は、「右辺の左」にだけ、数値を格納して下さい"));
    return Result::Continue;
  }
  int assignment = (flags >> 8) & 15;
  // A plain assignment skips this step, so the target's old content is not even read.
  if (assignment != 0) value = AssignValue(assignment, GetEventIntVariable(interpreter, target), value);
  SetEventIntVariable(interpreter, target, value);
  return Result::Continue;
}

// Runs the variable operation without argument decoding: pointers holds the addresses of the
// target, the left and the right operand. They are read again at each run, so they must stay valid
// as long as the command does.
Result RunPreparedVariable(const Game_EventCommand& command) {
  // The code's offset is assignment * 10 + calculation. Offset 21 means "subtract from the target"
  // of "left minus right": a target of 10 with operands 7 and 2 becomes 10 - 5 = 5.
  int kind = command.Code() - Game_PreparedVariable;
  int32_t* const* p = command.pointers.data();
  *p[0] = AssignValue(kind / 10, *p[0], CalculateValues(kind % 10, *p[1], *p[2]));
  return Result::Continue;
}

// Tests the conditions in order and stops at the first true one, so later operands are not read.
// When none holds, chosen stays -1 and EnterConditionCase goes to the else line or the end.
Result RunCondition(Game_Interpreter& interpreter, const Game_EventCommand& command) {
  // In prepared form jumps[0] is 1, jumps[1] the number of conditions, 2-5 the comparisons, 6-9
  // the case lines and 10 the line used when nothing matches. The operands sit in pointers as left
  // and right pairs.
  bool prepared = command.jumps.size() == 12 && command.jumps[0] == 1;
  int count = prepared ? command.jumps[1] : CommandInt(command, 1) & 15;
  int chosen = -1;
  for (int c = 0; c < count && chosen < 0; ++c) {
    int32_t left, right, op;
    if (prepared) {
      left = *command.pointers[2 * c];
      right = *command.pointers[2 * c + 1];
      op = command.jumps[2 + c];
    } else {
      // Raw conditions are triples starting at argument 2. The second one (c = 1) has its left
      // side in argument 5, its right side in 6 and its flags in 7.
      int32_t flags = CommandInt(command, 4 + 3 * c);
      int32_t rightId = CommandInt(command, 3 + 3 * c);
      left = GetEventIntVariable(interpreter, CommandInt(command, 2 + 3 * c));
      // The literal flag lets a condition compare with a number so large that it would otherwise
      // be read as a variable id.
      right = (flags & Game_ConditionLiteralRight) || rightId < Game_VariableIdFirst
                  ? rightId
                  : GetEventIntVariable(interpreter, rightId);
      op = flags & 15;
    }
    if (CompareValues(op, left, right)) chosen = c;
  }
  EnterConditionCase(interpreter, command, chosen);
  return Result::Continue;
}

// A case or else line reached from the body before it: the branch is done.
Result RunCaseLine(Game_Interpreter& interpreter, const Game_EventCommand& command) {
  // The line found without prepared jumps may be another case line; that one is run in turn and
  // hops on again.
  if (command.jumps.size() >= 2)
    JumpTo(interpreter, command.jumps[1]);
  else
    JumpTo(interpreter, FindNextSameIndent(Commands(interpreter), CurrentLine(interpreter)));
  return Result::Continue;
}

// --- Loops and jumps ---

int LoopEndOf(Game_Interpreter& interpreter, const Game_EventCommand& command) {
  // Gives the line of the loop end itself, not the one after it; callers add 1 to leave the loop
  // and must test for a negative result first.
  return command.jumps.empty() ? FindLoopEnd(Commands(interpreter), CurrentLine(interpreter)) : command.jumps[0];
}

// A count of zero or less skips the body altogether, since the test at the loop's end would come
// only after a first pass.
Result RunCountedLoop(Game_Interpreter& interpreter, const Game_EventCommand& command) {
  int32_t count = Operand(interpreter, CommandInt(command, 2));
  if (count <= 0) {
    int end = LoopEndOf(interpreter, command);
    JumpTo(interpreter, end < 0 ? -1 : end + 1);
  } else {
    // The slot holds the passes still to run, the current one included. Nested loops sit at
    // different indents and so do not disturb each other's counts.
    interpreter.slots[command.indent] = count;
  }
  return Result::Continue;
}

// Closes both kinds of loop, jumping back to the first line of the body or falling through to the
// line behind the loop.
Result RunLoopEnd(Game_Interpreter& interpreter, const Game_EventCommand& command) {
  int start = command.jumps.empty() ? FindLoopStart(Commands(interpreter), CurrentLine(interpreter)) : command.jumps[0];
  if (start < 0) return Result::Continue;
  // The prepared codes tell the two kinds apart by themselves. The raw loop end has one code for
  // both, so the line that opened the loop decides.
  bool counted = command.Code() == Game_PreparedCountedLoopEnd ||
                 (command.Code() == Game_CommandLoopEnd && Commands(interpreter)[start].Code() != Game_CommandLoop);
  // The slot is looked up by the opening line's indent, because that is where the loop's start
  // stored the count.
  int32_t& slot = interpreter.slots[Commands(interpreter)[start].indent];
  // A count of 3 falls to 2 and 1 with a jump back each time, then to 0, which leaves after three
  // passes. For an endless loop the first test already decides and the slot is not touched.
  if (!counted || --slot > 0) JumpTo(interpreter, start + 1);
  return Result::Continue;
}

// Lands behind the loop's end line, so RunLoopEnd does not run. A count left in the slot does no
// harm to a later loop, which sets its own when it starts.
Result RunBreak(Game_Interpreter& interpreter, const Game_EventCommand& command) {
  int end = command.jumps.empty() ? FindEnclosingLoopEnd(Commands(interpreter), CurrentLine(interpreter))
                                  : command.jumps[0];
  JumpTo(interpreter, end < 0 ? -1 : end + 1);
  return Result::Continue;
}

// Jumps onto the loop's end line rather than past it, so that RunLoopEnd still counts the finished
// pass and decides whether another follows.
Result RunContinue(Game_Interpreter& interpreter, const Game_EventCommand& command) {
  JumpTo(interpreter, command.jumps.size() == 2 ? command.jumps[1]
                                                : FindEnclosingLoopEnd(Commands(interpreter), CurrentLine(interpreter)));
  return Result::Continue;
}

// A jump may land inside loops whose start was not run, so the slots for the target's surroundings
// are filled in before the line changes.
Result RunLabelJump(Game_Interpreter& interpreter, const Game_EventCommand& command) {
  std::vector<int32_t> analysed;
  const std::vector<int32_t>* list = &command.jumps;
  if (list->empty()) {
    analysed = AnalyzeLabelJump(Commands(interpreter), CurrentLine(interpreter));
    list = &analysed;
  }
  // An analysis with fewer than three entries gives no target, and the run simply continues below
  // the jump command.
  if (list->size() < 3) return Result::Continue;
  // Entry 1 is the target line; from entry 3 on come pairs of indent and slot value. A list ending
  // in 0, 5 puts 5 into slot 0. A lone last entry without a partner is ignored.
  for (size_t i = 3; i + 1 < list->size(); i += 2) {
    int32_t indent = (*list)[i];
    // Indents outside the slot array are passed over, which keeps the write inside its bounds.
    if (indent >= 0 && indent < Game_BranchSlotCount) interpreter.slots[indent] = (*list)[i + 1];
  }
  JumpTo(interpreter, (*list)[1]);
  return Result::Continue;
}

// --- Calls, saves and the game ---

Result RunCall(Game_Interpreter& interpreter, const Game_EventCommand& command, const wchar_t* depthError = nullptr) {
  // The event number may itself come from a variable. Without a child the call is dropped and the
  // caller goes on; the number is used as an index only after the child exists.
  int32_t number = Operand(interpreter, CommandInt(command, 1));
  std::unique_ptr<Game_Interpreter> child = CreateCommonEventChild(interpreter, number, depthError);
  if (!child) return Result::Continue;
  Game_CommonSelfVariables& self = VariableStore.commonSelfVariables[number];
  // Both counts are held to 0-4. The integers take arguments 4 to 7, so a fifth would read
  // argument 8, which is the return target.
  int ints = std::min<int32_t>(std::max<int32_t>(CommandInt(command, 2), 0), 4);
  int texts = std::min<int32_t>(std::max<int32_t>(CommandInt(command, 3), 0), 4);
  // Arguments are worked out in the caller's context, with its map and event ids, and stored in
  // the called event's self variables before the child is handed over.
  for (int i = 0; i < ints; ++i) self.ints[i] = Operand(interpreter, CommandInt(command, 4 + i));
  for (int i = 0; i < texts; ++i) self.texts[i] = ConvertCommandText(interpreter, CommandText(command, i), Game_TextCodes::All);
  child->returnTarget = CommandInt(command, 8);
  // The caller takes ownership of the child here, so everything it needs must be set before this
  // line; afterwards the local pointer is empty.
  interpreter.children.push_back(std::move(child));
  return Result::Continue;
}

// Compares the ending without regard to case: "A.COMMON" matches. Shorter names are refused first,
// as the subtraction below would wrap around for them.
bool EndsWithCommonFile(const std::string& name) {
  static const std::string suffix = ".common";
  if (name.size() < suffix.size()) return false;
  // Only the name is lowered, so the suffix has to stay in lower case. The cast keeps bytes above
  // 127 from reaching tolower as negative numbers, which it does not accept.
  for (size_t i = 0; i < suffix.size(); ++i)
    if (std::tolower(static_cast<unsigned char>(name[name.size() - suffix.size() + i])) != suffix[i]) return false;
  return true;
}

// A ".common" file is no longer read; any other insertion runs the common
// event like a call.
Result RunCommonInsertion(Game_Interpreter& interpreter, const Game_EventCommand& command) {
  // The file name is converted with variable codes only and for the map being shown, not for the
  // interpreter's own map.
  if (!EndsWithCommonFile(
          ConvertCommandText(interpreter, CommandText(command, 0), Game_TextCodes::VariablesOnly, Map.currentMapId)))
    return RunCall(interpreter, command, L"コモン挿入：500階層以上呼び出そうとしています！処理を見直してください。");
  // A parallel event gets its message in a normal game too; the other message appears in test play
  // only. Either way the command does nothing more.
  if (interpreter.parallel)
    ShowDataError(FormatMessageText(L"【エラー】並列イベント中では.commonファイルの読み込みはできません。"));
  else if (RunSettings.TestPlayFlag)
    ShowDataError(FormatMessageText(L"【テストプレイ専用メッセージ】.commonファイル読み込み機能は2.00でサポート対象外になりました。"));
  return Result::Continue;
}

// Outside test play the command is skipped without a word, so games that still contain it keep
// running.
Result RunSpeech() {
  if (RunSettings.TestPlayFlag)
    ShowDataError(FormatMessageText(L"【合成音声】＜エラー＞ QUOV RPGエディターVer2.00より、合成音声機能は使用できなくなりました。"),
                  FormatMessageText(L"この処理は実行されません。"));
  return Result::Continue;
}

// A load may replace the map that holds this command and its interpreter;
// the map keeps the old ones until its next update, but the command's
// arguments are read before all the same.
Result RunSaveLoad(Game_Interpreter& interpreter, const Game_EventCommand& command) {
  // Mode 0 saves and any other mode loads; mode 2 differs only in the last argument given to
  // ReadSaveFile.
  const int32_t mode = CommandInt(command, 1);
  const int32_t slot = Operand(interpreter, CommandInt(command, 2));
  const int32_t resultVariable = CommandInt(command, 3);
  int32_t done = 0;
  if (mode == 0) {
    FlushCachedSaves();
    done = SaveGame(slot);
  } else if (interpreter.parallel) {
    ShowDataError(FormatMessageText(L"【エラー】クラッシュの危険があるため、並列実行イベント内でのロードはできません！"));
  } else {
    done = ReadSaveFile(slot, true, mode == 2);
    // The common events are prepared against the variable store again after a successful load; a
    // failed one leaves them as they were.
    if (done) PrepareCommonEvents(VariableStore);
  }
  // A result variable of 0 means none is wanted. Writing comes after the load, so the result lands
  // in the loaded variables. A load refused in a parallel event reports 0.
  if (resultVariable != 0) SetEventIntVariable(interpreter, resultVariable, done);
  // Loading yields even when it failed or was refused, while a save lets the event run straight
  // on.
  return mode == 0 ? Result::Continue : Result::Yield;
}

// Each known number chooses the next scene and yields; an unknown one has no effect.
Result RunSpecial(const Game_EventCommand& command) {
  switch (CommandInt(command, 1)) {
    case 0:
      SceneControl.sceneIndex = Game_SceneQuit;
      return Result::Yield;
    case 1:
      SceneControl.titleReturnReason = Game_TitleReturnCommand;
      SceneControl.sceneIndex = Game_SceneTitle;
      return Result::Yield;
    case 2:
      // The new process starts once this one has shut down, so that it does
      // not find this one's window.
      WriteGameIni(0, FrameSkip.Mode);
      Game_CloseDebugWindow();
      Game_RestartRequested = true;
      SceneControl.sceneIndex = Game_SceneQuit;
      return Result::Yield;
    default:
      return Result::Continue;
  }
}

// --- Database ---

// Looks names given as texts up in place; false after reporting a missing one.
bool ResolveDatabaseNames(Game_Interpreter& interpreter, const Game_Database& database, const Game_EventCommand& command,
                          int32_t ints[4]) {
  // ints holds type, data, item and flags in that order. Only entries whose name flag is set are
  // replaced; the flags themselves are left alone.
  int32_t flags = ints[3];
  if ((flags & Game_DatabaseNameFlags) == 0 || command.strings.size() < 2) return true;
  // String 1 names the type, 2 the data and 3 the item. The text is converted at lookup time, so a
  // name may contain variable codes.
  auto name = [&](size_t index) { return ConvertCommandText(interpreter, CommandText(command, index), Game_TextCodes::All); };
  // The type has to be settled first, because data and item names are searched within it.
  if (flags & 0x10000) {
    const int found = database.typeNames.Find(name(1));
    if (found < 0) {
      ShowDataError(FormatMessageText(L"【DB操作】 以下のタイプ名は存在しません"), name(1));
      return false;
    }
    ints[0] = found;
  }
  // An unknown type number is no error here: the name lookups below are skipped and the given
  // numbers stay.
  const Game_DatabaseType* type = database.FindType(ints[0]);
  if ((flags & 0x20000) && type) {
    const int found = type->dataNames.Find(name(2));
    if (found < 0) {
      ShowDataError(FormatMessageText(L"【DB操作】 タイプ%d  には以下のデータ名は存在しません", ints[0]), name(2));
      return false;
    }
    ints[1] = found;
  }
  if ((flags & 0x40000) && type) {
    const int found = type->itemNames.Find(name(3));
    if (found < 0) {
      ShowDataError(FormatMessageText(L"【DB操作】 タイプ%d データ%d には以下の項目名は存在しません", ints[0], ints[1]),
                    name(3));
      return false;
    }
    ints[2] = found;
  }
  return true;
}

// Copies between a variable and a database cell. Flags: bits 4-7 give the direction, 8-11 the
// database, 12-15 the assignment; with a nonzero value in bits 0-3 the command does nothing.
Result RunDatabaseOperation(Game_Interpreter& interpreter, const Game_EventCommand& command) {
  int32_t flags = CommandInt(command, 4);
  int kind = (flags >> 8) & 15;
  // The limit on kind also keeps the index into the database table in range.
  if ((flags & 15) != 0 || kind > Game_SystemDatabase) return Result::Continue;
  Game_Database& database = *UserDatabase.databases[kind];
  // Names are resolved in this copy, so the command keeps its original arguments and looks the
  // names up afresh on its next run.
  int32_t names[4] = {CommandInt(command, 1), CommandInt(command, 2), CommandInt(command, 3), flags};
  if (!ResolveDatabaseNames(interpreter, database, command, names)) return Result::Continue;
  int32_t type = names[0];
  // A number found by name is final. Only one written in the command may be a variable id, and of
  // the three numbers only the data number is treated that way.
  int32_t data = (flags & 0x20000) ? names[1] : Operand(interpreter, names[1]);
  int32_t item = names[2];
  if (type < 0) return ShowDataError(FormatMessageText(L"DB操作：タイプ番号がマイナスです！")), Result::Continue;
  if (data < 0)
    return ShowDataError(FormatMessageText(L"DB操作：データ番号がマイナスです！ => データ %d", data)), Result::Continue;
  if (item < 0) return ShowDataError(FormatMessageText(L"DB操作：内容番号がマイナスです！")), Result::Continue;
  int direction = (flags >> 4) & 15;
  int assignment = (flags >> 12) & 15;
  int32_t value = CommandInt(command, 5);
  const Game_DatabaseType* found = database.FindType(type);
  // An unknown type or an item beyond its list counts as an integer item and takes the integer
  // path below.
  bool textItem = found && static_cast<size_t>(item) < found->items.size() && found->items[item].valueKind == 1;
  // Direction 0 writes to the database, any other reads from it. With flags 0x1010 the cell's
  // number is added to the variable. Texts ignore the assignment and are replaced.
  if (direction == 0) {
    if (textItem)
      database.WriteString(type, data, item, GetStringVariable(VariableStore, value));
    else
      database.WriteInt(type, data, item, AssignValue(assignment, database.ReadInt(type, data, item), Operand(interpreter, value)));
  } else if (textItem) {
    SetStringVariable(value, database.ReadString(type, data, item));
  } else {
    int32_t cell = database.ReadInt(type, data, item);
    SetEventIntVariable(interpreter, value, AssignValue(assignment, GetEventIntVariable(interpreter, value), cell));
  }
  return Result::Continue;
}

// Short form for integer cells: pointers[1] is the data number, pointers[2] the variable, and
// jumps holds the item, direction and assignment in entries 1 to 3.
Result RunPreparedDatabase(Game_Interpreter& interpreter, const Game_EventCommand& command) {
  // This pointer slot carries the address of the type record instead of an integer, hence the
  // cast.
  const Game_DatabaseType* type = reinterpret_cast<const Game_DatabaseType*>(command.pointers[3]);
  int32_t data = *command.pointers[1];
  // The data number is known only now and may lie outside the type's rows. The full command then
  // takes over from the same arguments, with its own range messages.
  if (data < 0 || static_cast<size_t>(data) >= type->data.size()) return RunDatabaseOperation(interpreter, command);
  int32_t& cell = const_cast<Game_DatabaseType*>(type)->data[data].values[command.jumps[1]];
  int32_t& value = *command.pointers[2];
  int assignment = command.jumps[3];
  if (command.jumps[2] == 0)
    cell = AssignValue(assignment, cell, value);
  else
    value = AssignValue(assignment, value, cell);
  return Result::Continue;
}

// --- Messages, choices and the debug text ---

// Opens the choices of the 102 at line for its interpreter.
void OpenChoices(Game_Interpreter& interpreter, const Game_EventCommand& command) {
  // At most ten choices are taken. If the command has fewer texts than its count says, choiceCount
  // still keeps the count.
  int count = std::min<int32_t>(std::max<int32_t>(CommandInt(command, 1), 0), 10);
  MessageQueue.pendingChoices.clear();
  for (size_t i = 0; i < std::min<size_t>(count, command.strings.size()); ++i)
    MessageQueue.pendingChoices.push_back(ConvertCommandText(interpreter, command.strings[i], Game_TextCodes::All));
  // Entries past the new choices are emptied, so that texts of an earlier, longer list do not
  // remain.
  for (size_t i = 0; i < MessageQueue.choiceTexts.size(); ++i)
    MessageQueue.choiceTexts[i] =
        i < MessageQueue.pendingChoices.size() ? MessageQueue.pendingChoices[i] : std::string();
  MessageQueue.choiceCount = count;
  MessageQueue.choiceCancelIndex = CommandInt(command, 2);
  MessageQueue.choiceFlags = CommandInt(command, 3);
  // The interpreter and the indent slot together say who asked and where the answer belongs.
  MessageQueue.choiceInterpreter = &interpreter;
  MessageQueue.choiceResultSlot = command.indent;
  MessageQueue.choiceResult = 0;
  // RunChoices takes 1 or more in this slot as an answer, so it must be 0 while the choices are
  // open.
  interpreter.slots[command.indent] = 0;
  interpreter.waitFlag = 1;
}

Result RunMessage(Game_Interpreter& interpreter, const Game_EventCommand& command) {
  // Only one message or list of choices can be pending. Stepping the line back makes this same
  // command run again later.
  if (!MessageQueue.pendingMessage.empty() || !MessageQueue.pendingChoices.empty()) {
    --interpreter.line;
    return Result::Yield;
  }
  const std::string prefix = GetStringVariable(VariableStore, Game_SystemStringBase + 26);
  const std::string suffix = GetStringVariable(VariableStore, Game_SystemStringBase + 27);
  const std::string text = ParseTextCodes(CommandText(command, 0), interpreter.mapEventId, interpreter.commonEventId,
                                          interpreter.mapId, false, true, &prefix, &suffix, true);
  // An empty pendingMessage means that none is waiting, so an empty text is sent as one space to
  // still count as a message.
  MessageQueue.pendingMessage = text.empty() ? " " : text;
  MessageQueue.messageWaiterKind = Game_MessageWaiterInterpreter;
  MessageQueue.messageInterpreter = &interpreter;
  MessageQueue.messageCloseRequest = 0;
  interpreter.waitFlag = 1;
  const Game_CommandList& commands = Commands(interpreter);
  // The line already points behind the message. Choices found there open along with it, but their
  // command is not skipped: it runs next and waits for the answer.
  if (interpreter.line < static_cast<int32_t>(commands.size()) && commands[interpreter.line].Code() == Game_CommandChoices) {
    MessageQueue.choiceFollows = 1;
    OpenChoices(interpreter, commands[interpreter.line]);
  }
  return Result::Yield;
}

// Runs repeatedly until answered: it opens the choices if nobody has yet, steps back and yields,
// and once the slot is filled it jumps into the chosen case.
Result RunChoices(Game_Interpreter& interpreter, const Game_EventCommand& command) {
  int32_t& slot = interpreter.slots[command.indent];
  if (slot >= 1) {
    // The window stored the chosen index + 2.
    int32_t chosen = slot - 2;
    // Clearing the slot ends this answer, so the same choices can be asked again, for instance in
    // a loop. A stored 3 means choice 1, and a stored 1 gives -1.
    slot = 0;
    std::vector<int> cases;
    int end = -1;
    if (!FindCaseLines(Commands(interpreter), CurrentLine(interpreter), cases, end)) return Result::Continue;
    // Cases are matched by their own number, not by their position in the list. Without a match
    // the run moves to the end of the branch.
    for (int line : cases)
      if (Commands(interpreter)[line].Code() == Game_CommandCase && CommandInt(Commands(interpreter)[line], 1) == chosen) {
        JumpTo(interpreter, line + 1);
        return Result::Continue;
      }
    JumpTo(interpreter, end);
    return Result::Continue;
  }
  // Another interpreter's choices are still waiting; this one must not overwrite them and tries
  // again later.
  if (!MessageQueue.pendingChoices.empty() && MessageQueue.choiceInterpreter != &interpreter) {
    --interpreter.line;
    return Result::Yield;
  }
  if (MessageQueue.choiceInterpreter != &interpreter) OpenChoices(interpreter, command);
  --interpreter.line;
  return Result::Yield;
}

bool StartsWith(const std::string& text, const char* prefix) { return text.rfind(prefix, 0) == 0; }

// "PictureWatch:1,2" / "ValWatch:2000000" (or "...:OFF=1,2") changes a watch set.
void UpdateWatchSet(std::set<int32_t>& watched, const std::string& list, const wchar_t* startLine,
                    const wchar_t* stopLine) {
  // The "OFF=" mark holds for the whole list: "OFF=1,2" removes both 1 and 2.
  bool off = StartsWith(list, "OFF=");
  const char* p = list.c_str() + (off ? 4 : 0);
  while (*p) {
    char* next = nullptr;
    long value = std::strtol(p, &next, 10);
    // No number starts here, so one character, such as a comma, is skipped. Without that step the
    // loop would never end.
    if (next == p) {
      ++p;
      continue;
    }
    if (off)
      watched.erase(static_cast<int32_t>(value));
    else
      watched.insert(static_cast<int32_t>(value));
    AppendDebugLineIfOpen(FormatMessageText(off ? stopLine : startLine, static_cast<int>(value)));
    p = next;
  }
}

Result RunDebugText(Game_Interpreter& interpreter, const Game_EventCommand& command) {
  const std::string text = ConvertCommandText(interpreter, CommandText(command, 0), Game_TextCodes::All);
  // The message box also works in a normal game; the watch lists and debug lines below need test
  // play.
  if (StartsWith(text, "MessageBox:")) {
    ShowDataMessageBox(text.substr(11), "Message");
  } else if (!RunSettings.TestPlayFlag) {
  } else if (StartsWith(text, "PictureWatch:")) {
    UpdateWatchSet(Game_WatchedPictures, text.substr(13), L"# 開始 ﾋﾟｸﾁｬ番号監視 %d", L"# 終了 ﾋﾟｸﾁｬ番号監視 %d");
  } else if (StartsWith(text, "ValWatch:")) {
    UpdateWatchSet(Game_WatchedVariables, text.substr(9), L"# 開始 変数監視=> %d", L"# 停止 変数監視=> %d");
  } else {
    // The location names the map event and common event only if their ids are not negative; its
    // line counts from 1.
    const Game_EventLocation& at = Game_RunningEventLocation;
    AppendDebugLineIfOpen(StripTextCodes(text) + " -->[" +
                          (at.mapEventId >= 0 ? "MapEv" + std::to_string(at.mapEventId) + "/" : "") +
                          (at.commonEventId >= 0 ? FormatMessageText(L"ｺﾓﾝ%d/", at.commonEventId) : "") +
                          FormatMessageText(L"%d行]", at.line));
  }
  return Result::Continue;
}

}  // namespace

// Moves into the body of the chosen case. A chosen of -1, or one without a case line of its own,
// leads to the else body, and without an else to the branch's end.
void EnterConditionCase(Game_Interpreter& interpreter, const Game_EventCommand& command, int chosen) {
  if (command.jumps.size() == 12 && command.jumps[0] == 1) {
    JumpTo(interpreter, (chosen >= 0 ? command.jumps[6 + chosen] : command.jumps[10]) + 1);
    return;
  }
  std::vector<int> cases;
  int end = -1;
  if (!FindCaseLines(Commands(interpreter), CurrentLine(interpreter), cases, end)) return;
  const Game_CommandList& commands = Commands(interpreter);
  // The collected lines can include the else line, so the index alone is not enough: the line must
  // really be a case.
  if (chosen >= 0 && chosen < static_cast<int>(cases.size()) && commands[cases[chosen]].Code() == Game_CommandCase) {
    JumpTo(interpreter, cases[chosen] + 1);
    return;
  }
  for (int line : cases)
    if (commands[line].Code() != Game_CommandCase) {
      JumpTo(interpreter, line + 1);
      return;
    }
  JumpTo(interpreter, end);
}

// A mapId of -1 stands for the interpreter's own map.
std::string ConvertCommandText(const Game_Interpreter& interpreter, const std::string& text, Game_TextCodes codes,
                               int32_t mapId) {
  return ParseTextCodes(text, interpreter.mapEventId, interpreter.commonEventId, mapId == -1 ? interpreter.mapId : mapId,
                        codes == Game_TextCodes::VariablesOnly);
}

std::string RestoreCommandText(const std::string& text) { return RestoreTextCodes(text); }

// An unknown comparison number is false, so such a condition is not chosen.
bool CompareValues(int op, int32_t left, int32_t right) {
  switch (op) {
    case 0: return left > right;
    case 1: return left >= right;
    case 2: return left == right;
    case 3: return left <= right;
    case 4: return left < right;
    case 5: return left != right;
    default: return false;
  }
}

// Works in 64 bits, where no result here can overflow, then wraps to 32: 2147483647 + 1 gives
// -2147483648. Division and remainder by zero give 0, and division drops the fraction, so -7 / 2
// is -3. An unknown kind returns the left value.
int32_t CalculateValues(int kind, int32_t left, int32_t right) {
  int64_t a = left, b = right, r;
  switch (kind) {
    case 0: r = a + b; break;
    case 1: r = a - b; break;
    case 2: r = a * b; break;
    case 3: r = b == 0 ? 0 : a / b; break;
    case 4: r = b == 0 ? 0 : a % b; break;
    default: r = a; break;
  }
  return static_cast<int32_t>(static_cast<uint32_t>(r));
}

// Kinds 1 to 5 combine the current value with the new one as calculations 0 to 4; any other kind
// replaces it. Kind 4 with 17 and 5 divides and gives 3.
int32_t AssignValue(int kind, int32_t current, int32_t value) {
  static const int calculation[] = {-1, 0, 1, 2, 3, 4};
  if (kind <= 0 || kind > 5) return value;
  return CalculateValues(calculation[kind], current, value);
}

// Ids below the variable range come back unchanged, which lets callers pass literals as well.
int32_t GetEventIntVariable(Game_Interpreter& interpreter, int32_t id) {
  if (id < Game_VariableIdFirst) return id;
  return GetIntegerVariable(VariableStore, id, interpreter.mapEventId, interpreter.mapId);
}

// Unlike reading, writing needs a real variable id; a smaller number is reported and nothing is
// stored.
void SetEventIntVariable(Game_Interpreter& interpreter, int32_t id, int32_t value) {
  if (id < Game_VariableIdFirst) {
    ShowDataError(FormatMessageText(L"変数操作エラーD：999999以下の場所に格納しようとしました > %d", id));
    return;
  }
  SetIntegerVariable(VariableStore, id, value, interpreter.mapId);
}

// The caller must make sure that the line lies within the command list, as it is used as an index
// at once.
Game_CommandResult ExecuteEventCommand(Game_Interpreter& interpreter) {
  const Game_EventCommand& command = Commands(interpreter)[interpreter.line];
  // Advancing before the handler runs lets a jump simply overwrite the line and a retry step back
  // by one.
  ++interpreter.line;
  Game_RunningEventLocation.line = interpreter.line;
  const int32_t code = command.Code();
  // These 50 codes are a range, so they are tested ahead of the switch. Without exactly three
  // pointers the command is not run this way.
  if (code >= Game_PreparedVariable && code < Game_PreparedVariable + 50 && command.pointers.size() == 3)
    return RunPreparedVariable(command);
  switch (code) {
    case Game_CommandEnd:
    case Game_CommandComment:
    case Game_CommandTestOnly:
    case Game_CommandLabel:
    case Game_CommandBranchEnd:
      return Result::Continue;
    case Game_CommandLoop:
      interpreter.slots[command.indent] = Game_EndlessLoopCount;
      return Result::Continue;
    case Game_PreparedNoOpRun:
      // Skips a run of lines that do nothing: jumps[0] is its last line, so 12 continues at 13.
      JumpTo(interpreter, command.jumps.empty() ? -1 : command.jumps[0] + 1);
      return Result::Continue;
    case Game_CommandMessage: return RunMessage(interpreter, command);
    case Game_CommandChoices: return RunChoices(interpreter, command);
    case Game_CommandEndChoices: MessageQueue.choiceForceEnd = 1; return Result::Continue;
    case Game_CommandCloseMessage: MessageQueue.messageCloseRequest = 1; return Result::Continue;
    case Game_CommandDebugText: return RunDebugText(interpreter, command);
    case Game_CommandCondition:
    case Game_PreparedCondition + 0:
    case Game_PreparedCondition + 1:
    case Game_PreparedCondition + 2:
    case Game_PreparedCondition + 3:
    case Game_PreparedCondition + 4:
    case Game_PreparedCondition + 5:
      return RunCondition(interpreter, command);
    case Game_CommandVariable: return RunVariableOperation(interpreter, command);
    case Game_CommandVariableSource: return RunVariableSourceCommand(interpreter, command);
    case Game_CommandKeyInput: return RunKeyInput(interpreter, command);
    case Game_CommandInputControl: return RunInputControl(interpreter, command);
    case Game_CommandInputSimulation: return RunInputSimulation(interpreter, command);
    case Game_CommandKeyConfig: return RunKeyConfig(interpreter, command);
    case Game_CommandStringInput: return RunStringInput(interpreter, command);
    case Game_CommandEraseEvent: return RunEraseEvent(interpreter, command);
    case Game_CommandMoveRoute: return RunMoveRoute(interpreter, command);
    case Game_CommandSpeech: return RunSpeech();
    case Game_CommandCommonInsertion: return RunCommonInsertion(interpreter, command);
    case Game_CommandDatabaseCsv: return RunDatabaseCsv(interpreter, command);
    case Game_CommandInternet: return RunInternetCommand(interpreter, command);
    case Game_CommandString: return RunStringOperation(interpreter, command);
    case Game_CommandStringCondition: return RunStringCondition(interpreter, command);
    case Game_CommandTransfer:
      // The destination is complete before pending is set. The coordinates are doubled after
      // variables are resolved, so an x of 7 is stored as 14.
      MapTransfer.mapId = Operand(interpreter, CommandInt(command, 1));
      MapTransfer.x = Operand(interpreter, CommandInt(command, 2)) * 2;
      MapTransfer.y = Operand(interpreter, CommandInt(command, 3)) * 2;
      MapTransfer.pending = 1;
      MapTransfer.requestedBy = {interpreter.mapEventId, interpreter.commonEventId, interpreter.line};
      return Result::Yield;
    case Game_CommandBreak:
    case Game_PreparedBreak:
      return RunBreak(interpreter, command);
    case Game_CommandContinue:
    case Game_PreparedContinue:
      return RunContinue(interpreter, command);
    case Game_CommandCountedLoop:
    case Game_PreparedCountedLoop:
      return RunCountedLoop(interpreter, command);
    case Game_CommandLoopEnd:
    case Game_PreparedLoopEnd:
    case Game_PreparedCountedLoopEnd:
      return RunLoopEnd(interpreter, command);
    case Game_CommandSound: return RunSoundEventCommand(interpreter, command);
    case Game_CommandWait:
      interpreter.waitFrames = Operand(interpreter, CommandInt(command, 1));
      // A wait of zero or less costs no pause; the next command follows directly.
      return interpreter.waitFrames > 0 ? Result::Yield : Result::Continue;
    case Game_CommandCall: return RunCall(interpreter, command);
    case Game_CommandJump: return RunLabelJump(interpreter, command);
    case Game_CommandSaveLoad: return RunSaveLoad(interpreter, command);
    case Game_CommandDatabase: return RunDatabaseOperation(interpreter, command);
    case Game_CommandPicture: return ExecutePictureCommand(interpreter, command);
    case Game_CommandScreenEffect: return ExecutePictureEffectCommand(interpreter, command);
    case Game_CommandCase:
    case Game_CommandElse:
    case Game_PreparedElse:
      return RunCaseLine(interpreter, command);
    case Game_CommandSpecial: return RunSpecial(command);
    default:
      // Prepared database codes are a range too, and need all four pointers. Otherwise they end as
      // unknown commands, which are skipped and noted only in test play.
      if (code >= Game_PreparedDatabase && code < Game_PreparedDatabase + 16 && command.pointers.size() == 4)
        return RunPreparedDatabase(interpreter, command);
      if (RunSettings.TestPlayFlag) AppendDebugLineIfOpen("Unknown event command " + std::to_string(code));
      return Result::Continue;
  }
}
