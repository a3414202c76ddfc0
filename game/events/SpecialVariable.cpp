/*
 * Reads one value from a picture, a character, a sound or a text's width and stores it in the
 * command's target variable. The source field picks the reader, and a reader that fails leaves the
 * target as it was.
 */
#include "events/SpecialVariable.h"

#include "data/DataErrors.h"
#include "events/CommandArgs.h"
#include "events/CommandLayout.h"
#include "map/Map.h"
#include "startup/GameText.h"

namespace {

int32_t NoPicture(int32_t, int32_t kind) { return kind == 9 ? 0 : -1; }

bool NoSound(int, int, int32_t*) { return false; }

// The character an event command names: -1 the running map event, -2 the
// player, -3 to -7 the followers, else a map event by id.
const Game_Character* FindCharacter(const Game_Interpreter& interpreter, int32_t id) {
  if (id == -2) return &Player;
  // Id -3 is follower 0, so -5 gives index 2.
  if (id <= -3 && id >= -2 - Game_Player::FollowerCount) return &Player.followers[-3 - id];
  int32_t wanted = id == -1 ? interpreter.mapEventId : id;
  // The test for wanted >= 0 keeps an interpreter without a map event, whose id is -1, from
  // matching anything.
  for (const Game_Event& event : Map.events)
    if (event.id == wanted && wanted >= 0) return &event;
  if (id == -1) ShowDataError(FormatMessageText(L"「このイベント」のID番号のイベントが見つかりません。"));
  return nullptr;
}

bool ReadCharacter(const Game_Interpreter& interpreter, int32_t id, int32_t what, int32_t* value) {
  const Game_Character* character = FindCharacter(interpreter, id);
  if (!character) return false;
  switch (what) {
    // Positions count half cells: x 7 reads as cell 3.
    case 0: *value = character->x / 2; return true;
    case 1: *value = character->y / 2; return true;
    case 2: *value = character->direction; return true;
    default: return false;
  }
}

}  // namespace

// A constant initial value is in place before dynamic initializers run, so a reader installed by
// one of those is not overwritten.
Game_PictureInfoFunction Game_PictureInfoReader = NoPicture;
Game_SoundInfoFunction Game_SoundInfoReader = NoSound;

Game_CommandResult RunSpecialVariable(Game_Interpreter& interpreter, const Game_EventCommand& command) {
  // Resolved on demand, because the text width source takes field 3 as a string variable id
  // instead.
  auto a = [&] { return CommandOperand(interpreter, command, 3); };
  const int32_t b = CommandInt(command, 4);
  int32_t value = 0;
  bool known = true;
  switch (CommandInt(command, 2)) {
    case Game_SourcePicture: value = Game_PictureInfoReader(a(), b); break;
    case Game_SourceCharacter: known = ReadCharacter(interpreter, a(), b, &value); break;
    case Game_SourceSound: known = Game_SoundInfoReader(a(), b, &value); break;
    case Game_SourceTextWidth: value = CountTextWidth(GetStringVariable(VariableStore, CommandInt(command, 3)).c_str()); break;
    default: known = false; break;
  }
  if (known) SetEventIntVariable(interpreter, CommandInt(command, 1), value);
  return Game_CommandResult::Continue;
}
