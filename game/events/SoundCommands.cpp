/*
 * Plays or stops a sound by number, or first passes a named file to RunSoundCommand and plays the
 * slot that comes back.
 */
#include "events/SoundCommands.h"

#include "events/EventCommands.h"
#include "sound/FileSounds.h"
#include "sound/SoundManager.h"

namespace {

// A field the command does not carry reads as 0.
int32_t Arg(const Game_EventCommand& command, size_t index) {
  return index < command.ints.size() ? command.ints[index] : 0;
}

// A volume or tempo of 0, stored or absent, means 100.
int32_t PercentOr100(int32_t value) { return value == 0 ? 100 : value; }

}  // namespace

Game_CommandResult RunSoundEventCommand(Game_Interpreter& interpreter, const Game_EventCommand& command) {
  const int32_t kind = Arg(command, 1);
  if (kind < 0 || kind > 2) return Game_CommandResult::Continue;
  const int32_t number = GetEventIntVariable(interpreter, Arg(command, 2));
  const int32_t fade = Arg(command, 3);
  const int32_t position = Arg(command, 4);
  const int32_t tag = Arg(command, 8);
  const std::string name = command.strings.empty() ? std::string() : command.strings[0];
  if (name.empty()) {
    SoundManager.PlayGameSound(kind, number, fade, position, tag);
    return Game_CommandResult::Continue;
  }
  // Kind 2, the sound effects, takes no loop point.
  const int32_t loop = kind == 2 ? 0 : Arg(command, 7);
  const int slot = RunSoundCommand(kind, fade, loop, PercentOr100(Arg(command, 5)), PercentOr100(Arg(command, 6)),
                                   position, name);
  // A result of -10 ends the command without playing; other results are used as the sound number.
  if (slot != -10) SoundManager.PlayGameSound(kind, slot, fade, position, tag);
  return Game_CommandResult::Continue;
}
