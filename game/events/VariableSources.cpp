/*
 * Copies a value from outside the variable store into a variable: a picture property, a
 * character's place or direction, a sound position, the event on a cell or the width of a text.
 * The command's source field picks the reader, and the target is written only when that reader
 * knows an answer.
 */
#include "events/VariableSources.h"

#include "base/GameSettings.h"
#include "base/GameText.h"
#include "data/DataErrors.h"
#include "events/CommandArgs.h"
#include "events/CommandLayout.h"
#include "map/Map.h"

namespace {

int32_t NoPicture(int32_t, int32_t kind) { return kind == 9 ? 0 : -1; }

// It leaves the value alone, so system variables 28 to 31 then read their stored numbers.
bool NoSound(int, int, int32_t*) { return false; }

// -1 names the running map event, which a common event started by the map
// state does not have.
const Game_Character* FindNamedCharacter(const Game_Interpreter& interpreter, int32_t id) {
  const Game_Character* character = FindCharacter(id == -1 ? interpreter.mapEventId : id);
  // Only a missing "this event" is reported; another unknown id fails quietly.
  if (!character && id == -1) ShowDataError(FormatMessageText(L"「このイベント」のID番号のイベントが見つかりません。"));
  return character;
}

bool ReadCharacter(const Game_Interpreter& interpreter, int32_t id, int32_t what, int32_t* value) {
  const Game_Character* character = FindNamedCharacter(interpreter, id);
  if (!character) return false;
  switch (what) {
    // Positions are in half cells, so 6 and 7 both give cell 3.
    case 0: *value = character->x / 2; return true;
    case 1: *value = character->y / 2; return true;
    case 2: *value = character->direction; return true;
    default: return false;
  }
}

// The first shown map event standing on cell (x, y), -1 none. A cell off
// the map is reported once, in test play when the position check is on.
int32_t EventIdAt(int32_t x, int32_t y) {
  // Static, so the report comes once per program run and not once per map.
  static bool reported = false;
  if (x < 0 || y < 0 || x >= Map.GetWidth() || y >= Map.GetHeight()) {
    if (RunSettings.TestPlayFlag && (Game_TestPlayOptions & 1) && !reported) {
      reported = true;
      ShowDataError(FormatMessageText(L"【変数操作+】ﾃｽﾄﾌﾟﾚｲ専用ｴﾗｰ：指定した「位置」は画面外です (動作は可、このｴﾗｰは1度だけ表示されます)"),
                    FormatMessageText(L"指定した位置 X %d Y %d  （マップ限界 X %d  Y %d）", x, y, Map.GetWidth() - 1,
                                              Map.GetHeight() - 1));
    }
    return -1;
  }
  // Erased events and those without an active page do not count. When several share the cell, the
  // first in map order wins.
  for (const Game_Event& event : Map.events)
    if (!event.erased && event.Page() && event.x / 2 == x && event.y / 2 == y) return event.id;
  return -1;
}

}  // namespace

int32_t Game_TestPlayOptions = 0;

// Both readers have constant initial values, set before dynamic initializers run, so a reader
// installed at that stage stays.
Game_PictureInfoFunction Game_PictureInfoReader = NoPicture;
Game_SoundInfoFunction Game_SoundInfoReader = NoSound;

Game_CommandResult RunVariableSourceCommand(Game_Interpreter& interpreter, const Game_EventCommand& command) {
  auto a = [&] { return CommandOperand(interpreter, command, 3); };
  const int32_t b = CommandInt(command, 4);
  int32_t value = 0;
  bool known = true;
  switch (CommandInt(command, 2)) {
    case Game_SourcePicture: value = Game_PictureInfoReader(a(), b); break;
    case Game_SourceCharacter: known = ReadCharacter(interpreter, a(), b, &value); break;
    case Game_SourceSound: known = Game_SoundInfoReader(a(), b, &value); break;
    // Field 4 is resolved as an operand here, being the y cell; the other sources use it as
    // stored. An empty cell still writes -1 to the target.
    case Game_SourceEventAt: value = EventIdAt(a(), CommandOperand(interpreter, command, 4)); break;
    case Game_SourceTextWidth: value = CountTextWidth(GetStringVariable(VariableStore, CommandInt(command, 3)).c_str()); break;
    default: known = false; break;
  }
  if (known) SetEventIntVariable(interpreter, CommandInt(command, 1), value);
  return Game_CommandResult::Continue;
}
