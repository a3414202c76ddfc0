/*
 * Turns the picture command and the screen-effect command into calls on the picture list and the
 * screen masks. The picture command unpacks one flag word, resolves its operands against the
 * running interpreter, then erases, moves or shows a range of pictures. Erasing and moving touch
 * just the pictures already in the list, while showing hands the whole range on. What ran without
 * a delay is then offered to the debug window's picture watch. Both commands return Continue on
 * each path, so neither holds the event.
 */
#include "events/PictureCommands.h"

#include <algorithm>
#include <tuple>

#include "base/GameText.h"
#include "data/BasicData.h"
#include "events/CommandArgs.h"
#include "events/CommandLayout.h"
#include "events/EventCommands.h"
#include "events/VariableSources.h"
#include "events/VariableStore.h"
#include "events/Variables.h"
#include "map/Map.h"
#include "presentation/PictureEffects.h"
#include "presentation/PictureMove.h"
#include "presentation/PictureQuery.h"
#include "presentation/PictureShow.h"
#include "presentation/ScreenMask.h"
#include "startup/DebugText.h"

namespace {

using Result = Game_CommandResult;

// The special variable command (124) reads picture properties through this.
const bool kPictureReaderInstalled = (Game_PictureInfoReader = GetPictureInfoByNumber, true);

int32_t Arg(const Game_EventCommand& command, size_t index) { return CommandInt(command, index); }
int32_t V(Game_Interpreter& interpreter, const Game_EventCommand& command, size_t index) {
  return CommandOperand(interpreter, command, index);
}

// A command with 13 fields or fewer carries no colour and gets the neutral one. With the variables
// bit set, three operands are held to 0..200, so each fits its byte: 100, 250 and -5 become 100,
// 200 and 0, packed as 6604800.
int32_t ColourWord(Game_Interpreter& in, const Game_EventCommand& command) {
  if (command.ints.size() <= 13) return Game_PictureNeutralColour;
  const int32_t word = Arg(command, 13);
  if (!(word & Game_PictureColourFromVariables)) return word;
  const auto channel = [&](size_t field) { return std::max(0, std::min(200, V(in, command, field))); };
  return channel(16) << 16 | channel(17) << 8 | channel(18);
}

// The mode says which axes take field 10 and which stay at 100. Field 19 is resolved for mode 3
// alone, mode 4 leaves the picture's zoom as it is, and an unlisted mode falls back to 100 on both
// axes.
void Zooms(Game_Interpreter& in, const Game_EventCommand& command, int mode, Game_PictureArgs& a) {
  const int32_t zoom = V(in, command, 10);
  switch (mode) {
    case 0: a.zoomX = a.zoomY = zoom; break;
    case 1: a.zoomX = 100, a.zoomY = zoom; break;
    case 2: a.zoomX = zoom, a.zoomY = 100; break;
    case 3: a.zoomX = zoom, a.zoomY = V(in, command, 19); break;
    case 4: a.zoomX = a.zoomY = Game_PictureKeepValue; break;
    default: a.zoomX = a.zoomY = 100; break;
  }
}

// Watch lines of the commands that ran now (delayed ones keep theirs for later).
void WriteWatchLines(int32_t first, int32_t last, int action) {
  if (!Game_DebugWindowOpen || Game_WatchedPictures.empty()) return;
  for (int32_t number : Game_WatchedPictures) {
    if (number < first || number > last) continue;
    // A watched number may have no picture at the moment; it is skipped without a line.
    const Game_Picture* picture = PictureList.Find(number);
    if (!picture) continue;
    const std::string line = LogPictureWatch(*picture, action);
    if (line.empty()) continue;
    AppendDebugLine(line);
  }
}

// The existing pictures of first..last.
template <typename Action>
void ForEachExisting(int32_t first, int32_t last, Action action) {
  // The loop stops at the first number above last, so it relies on the list being sorted by
  // picture number. The action gets a reference into the vector and must not add or remove
  // pictures while it uses it.
  std::vector<Game_Picture>& pictures = PictureList.pictures;
  for (size_t i = static_cast<size_t>(PictureList.FindIndex(first)); i < pictures.size() && pictures[i].pictureNumber <= last;
       ++i)
    action(pictures[i]);
}

}  // namespace

// The flag word holds four-bit fields from the lowest bit: operation, source, mode, anchor,
// relative, zoom mode. 0x401020, for example, is operation 0 (show) with source 2 (a string), mode
// 0, anchor 1 and zoom mode 4 (keep).
Result ExecutePictureCommand(Game_Interpreter& in, const Game_EventCommand& command) {
  const int32_t flags = Arg(command, 1);
  const int sub = flags & 0xF, source = (flags >> 4) & 0xF;
  const bool range = (flags & Game_PictureRangeFlag) != 0;
  int32_t first = V(in, command, 2), last = first;
  // Erase has its own field layout: the delay is in field 4 and the range end in field 6, where
  // show and move use 14 and 15.
  if (sub == 2) {
    if (range) std::tie(first, last) = std::minmax(first, V(in, command, 6));
    const int32_t frames = V(in, command, 3), delay = V(in, command, 4);
    ForEachExisting(first, last, [&](Game_Picture& p) { ErasePicture(p, frames, delay, Game_PictureKeepColour); });
    if (delay <= 0) WriteWatchLines(first, last, 2);
    return Result::Continue;
  }
  if (range) std::tie(first, last) = std::minmax(first, V(in, command, 15));
  // Show and move share this argument record. The corner operands are resolved even when the
  // corner flag is clear.
  Game_PictureArgs a;
  a.divisionsX = V(in, command, 4);
  a.divisionsY = V(in, command, 5);
  a.x = V(in, command, 8);
  a.y = V(in, command, 9);
  for (size_t i = 0; i < 6; ++i) a.corners[i] = V(in, command, 20 + i);
  a.pattern = V(in, command, 6);
  a.opacity = V(in, command, 7);
  a.frames = V(in, command, 3);
  a.angle = V(in, command, 11);
  a.anchor = (flags >> 12) & 0xF;
  a.relative = ((flags >> 16) & 0xF) == 1;
  a.delay = V(in, command, 14);
  a.colour = ColourWord(in, command);
  Zooms(in, command, (flags >> 20) & 0xF, a);
  const bool corners = (flags & Game_PictureCornersFlag) != 0;
  if (sub == 1) {
    a.mode = (flags >> 8) & 0xF;
    // This must follow Zooms, whose values it replaces: a four-corner move leaves zoom and angle
    // alone.
    if (corners) a.zoomX = a.zoomY = a.angle = Game_PictureKeepValue;
    ForEachExisting(first, last, [&](Game_Picture& p) {
      if (corners)
        MovePictureFourCorners(p, a);
      else
        MovePicture(p, a);
      // Each moved picture remembers the map, event and line that moved it.
      p.movedOnMap = Map.currentMapId;
      p.movedByMapEvent = Game_RunningEventLocation.mapEventId;
      p.movedByCommonEvent = Game_RunningEventLocation.commonEventId;
      p.movedAtLine = Game_RunningEventLocation.line;
    });
    if (a.delay <= 0) WriteWatchLines(first, last, 1);
    return Result::Continue;
  }
  if (sub != 0) return Result::Continue;
  // The low mode takes 0x200 for tiled or 0x100 for map, and tiled wins when both flags are set:
  // mode 2 with the tiled flag gives 0x202.
  a.mode = ((flags >> 8) & 0xF) + ((flags & Game_PictureTiledFlag) ? 0x200 : (flags & Game_PictureMapFlag) ? 0x100 : 0);
  const bool byVariable = source == 1 || source == 4;
  // A file named by a variable is named in its plain form; a string picture's
  // text takes the message text codes.
  std::string name = byVariable ? GetStringVariable(VariableStore, Arg(command, 12)) : CommandText(command, 0);
  if (source == 1) name = RestoreCommandText(name);
  if (source == 2) name = ConvertCommandText(in, name, Game_TextCodes::All);
  // The corner flag counts for sources 0 and 1 only. Sources 3 and 4 share the plain range call
  // with its last argument true, and an unlisted source leaves before any watch line is written.
  switch (source) {
    case 0:
    case 1:
      if (corners) {
        a.zoomX = a.zoomY = a.angle = Game_PictureKeepValue;
        ShowPictureRangeFourCorners(first, last, name, a);
      } else {
        ShowPictureRange(first, last, name, a, false);
      }
      break;
    case 2: ShowStringPictureRange(first, last, name, a); break;
    case 3:
    case 4: ShowPictureRange(first, last, name, a, true); break;
    default: return Result::Continue;
  }
  if (a.delay <= 0) WriteWatchLines(first, last, 0);
  return Result::Continue;
}

Result ExecutePictureEffectCommand(Game_Interpreter& in, const Game_EventCommand& command) {
  Game_PictureEffect effect;
  effect.kind = V(in, command, 1);
  effect.e1 = V(in, command, 4);
  effect.e2 = V(in, command, 5);
  effect.e3 = V(in, command, 6);
  effect.frames = V(in, command, 7);
  if (effect.kind == Game_ScreenEffectDrawMask) {
    // Text codes are expanded first, and the result is then restored to the plain form used for
    // file names.
    const std::string name = RestoreCommandText(ConvertCommandText(in, CommandText(command, 0), Game_TextCodes::All));
    LoadScreenMask(effect.e1, effect.e2, effect.e3, effect.frames, name);
  } else if (effect.kind == Game_ScreenEffectClearMasks) {
    ClearScreenMasks();
  } else {
    // Fields 2 and 3 are resolved on this path only; the mask effects do not read them.
    RunPictureEffectCommand(V(in, command, 2), V(in, command, 3), effect);
  }
  return Result::Continue;
}
