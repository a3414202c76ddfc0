/*
 * Gives the game's variables one access path by integer id. Decode turns an id into a kind with
 * its indexes, and the getters and setters switch on that kind to reach the store, a database or
 * live game state. Integer and text access stay apart: common self variables are split by index,
 * database items by their value kind. Writes to the live store also feed the debug watch, and its
 * system variables act on sound, volume and downloads. The store's map selector carries over
 * between calls and is used up by the next map self access.
 */
#include "events/Variables.h"

#include "base/EventLocation.h"
#include "base/GameSettings.h"
#include "base/SceneControl.h"
#include "data/DataErrors.h"
#include "data/Database.h"
#include "data/DebugText.h"
#include "data/MapState.h"
#include "events/Download.h"
#include "events/EventCommands.h"
#include "events/Interpreter.h"
#include "events/VariableSources.h"
#include "presentation/MessageQueue.h"
#include "presentation/TextCodes.h"
#include "sound/SoundManager.h"

namespace {

// The text codes read the live variables.
const bool kTextCodeVariablesRegistered =
    (TextCodeVariables = {[](int32_t id, int32_t eventId, int32_t mapId) {
                            return GetIntegerVariable(VariableStore, id, eventId, mapId);
                          },
                          [](int32_t id) { return GetStringVariable(VariableStore, id); },
                          [](int32_t id, int32_t value) { SetIntegerVariable(VariableStore, id, value); }},
     true);

// A string read without a usable slot returns this, which keeps it apart from a variable that is
// really empty.
constexpr const char* kNoText = "<<ERROR>>";

enum class Kind { None, MapSelf, OldCommonSelf, Normal, String, System, SystemString, CommonSelf, Database };

// Which fields count depends on the kind: set and index for normal variables, owner and index for
// self variables, database, type, data and item for databases. The rest stay 0.
struct Decoded {
  Kind kind = Kind::None;
  int set = 0;
  int index = 0;
  int owner = 0;
  Game_Database* database = nullptr;
  int type = 0;
  int data = 0;
  int item = 0;
};

Decoded Decode(int32_t id) {
  Decoded d;
  // The database range has no upper limit, so it is tested first. An id that fits no range leaves
  // the kind at None.
  if (id >= Game_UserDatabaseBase * 1000000) {
    int block = id / 1000000;
    // Tested from the highest base down, so that a block goes to the nearest base at or below it.
    int base = block >= Game_SystemDatabaseBase     ? Game_SystemDatabaseBase
               : block >= Game_VariableDatabaseBase ? Game_VariableDatabaseBase
                                                    : Game_UserDatabaseBase;
    d.kind = Kind::Database;
    d.database = base == Game_SystemDatabaseBase     ? &SystemDatabase
                 : base == Game_VariableDatabaseBase ? &VariableDatabase
                                                     : &UserDatabase;
    d.type = block - base;
    // The last two digits are the item and the four before them the data: a remainder of 12345
    // gives data 123, item 45.
    d.data = id % 1000000 / 100;
    d.item = id % 100;
  } else if (id >= Game_MapSelfBase && id < Game_MapSelfEnd) {
    d.kind = Kind::MapSelf;
    // Ten variables per event: offset 57 from the base is event 5, variable 7. The index comes
    // from the id itself, so the base must stay a multiple of 10.
    d.owner = (id - Game_MapSelfBase) / 10;
    d.index = id % 10;
  } else if (id >= Game_OldCommonSelfFirst && id <= Game_OldCommonSelfLast) {
    d.kind = Kind::OldCommonSelf;
  } else if (id >= Game_NormalBase && id < Game_NormalEnd) {
    d.kind = Kind::Normal;
    // Set 0 holds the normal variables, higher sets the spare ones.
    d.set = (id - Game_NormalBase) / Game_SetSpan;
    d.index = (id - Game_NormalBase) % Game_SetSpan;
  } else if (id >= Game_StringBase && id < Game_StringEnd) {
    d.kind = Kind::String;
    d.index = id - Game_StringBase;
  } else if (id >= Game_SystemBase && id < Game_SystemStringBase) {
    d.kind = Kind::System;
    d.index = id - Game_SystemBase;
  } else if (id >= Game_SystemStringBase && id < Game_SystemStringEnd) {
    d.kind = Kind::SystemString;
    d.index = id - Game_SystemStringBase;
  } else if (id >= Game_CommonSelfBase && id < Game_CommonSelfEnd) {
    d.kind = Kind::CommonSelf;
    // A hundred variables per common event: offset 1207 is common event 12, variable 7, which is a
    // text. The base must stay a multiple of 100.
    d.owner = (id - Game_CommonSelfBase) / 100;
    d.index = id % 100;
  }
  return d;
}

// Variables 5 to 9 are texts and sit at texts[index - 5], so 5 is entry 0 and 9 is entry 4.
bool IsCommonSelfText(int index) { return index >= 5 && index <= 9; }

// Test play: every write of a watched variable of the live store goes to the
// debug window's text.
void WatchVariableWrite(const Game_VariableStore& store, int32_t id, const std::string& value) {
  if (&store == &VariableStore && RunSettings.TestPlayFlag && Game_WatchedVariables.count(id))
    AppendDebugLineIfOpen(FormatMessageText(L"# ValWatch=>  %d = %s", id, value.c_str()));
}

void ReportBadId(int32_t id) {
  ShowDataError(FormatMessageText(L"「変数」呼び出し時の呼び出しIDが不適切です => ID %d", id));
}

// The normal or spare slot, or null after reporting that the set is too small.
int32_t* NormalSlot(Game_VariableStore& store, const Decoded& d, int32_t id, bool report) {
  std::vector<int32_t>& set = store.normalSets[d.set];
  if (static_cast<size_t>(d.index) < set.size()) return &set[d.index];
  if (!report) return nullptr;
  // The message names the smallest size that would do: index 120 asks for 121.
  std::string text = d.set == 0
                         ? FormatMessageText(L"エラー：以下の変数の保存領域が確保されていません、通常変数のサイズを%d個に増やしてください", d.index + 1)
                         : FormatMessageText(L"エラー：以下の変数の保存領域が確保されていません、予備変数%dのサイズを%d個に増やしてください",
                                             d.set, d.index + 1);
  ShowDataError(text, FormatMessageText(L"格納先 %d", id));
  return nullptr;
}

// The selector overrides the caller's map for one access and is then cleared, so call this exactly
// once per access. With selector 7 and map 3 the first call gives 7, the next 3.
int32_t SelectedMap(Game_VariableStore& store, int32_t mapId) {
  int32_t map = store.mapSelector >= 0 ? store.mapSelector : mapId;
  store.mapSelector = -1;
  return map;
}

template <typename Value>
Value* Slot(std::vector<Value>& values, int index) {
  // The cast turns a negative index into a huge one, so one comparison covers both ends. The
  // pointer holds until the vector changes size.
  return static_cast<size_t>(index) < values.size() ? &values[index] : nullptr;
}

int32_t SystemValue(Game_VariableStore& store, int number) {
  // These numbers are read from live state, not from the stored slots.
  switch (number) {
    case 9: return SceneControl.titleReturnReason;
    case 10: return MessageQueue.messageShowing;
    case 11: return MessageQueue.choiceResult;
    case 12: return MapState.drawRate;
    case 13: return MapState.playSeconds;
    default: break;
  }
  int32_t* slot = Slot(store.systemVariables, number);
  // For 28 to 31 this is also the fallback when the sound reader writes nothing. Number 29 asks
  // for kind 0, what 1, and number 30 for kind 1, what 0.
  int32_t value = slot ? *slot : 0;
  // BGM position and length, then the BGS's.
  if (number >= 28 && number <= 31) Game_SoundInfoReader((number - 28) / 2, (number - 28) % 2, &value);
  return value;
}

const wchar_t* StringIntoDatabaseKey(const Game_Database& database) {
  static const wchar_t* const keys[] = {L"ユーザDBの「変数」を格納すべき場所に「文字列」を代入しようとしました",
                                        L"可変DBの「変数」を格納すべき場所に「文字列」を代入しようとしました",
                                        L"システムDBの「変数」を格納すべき場所に「文字列」を代入しようとしました"};
  // The messages follow the database kinds in order: 0 user, 1 variable, 2 system.
  return keys[database.kind];
}

bool IsTextItem(const Decoded& d) {
  // An unknown type or item counts as not text, so integer access goes on to the database's own
  // functions.
  const Game_DatabaseType* type = d.database->FindType(d.type);
  return type && static_cast<size_t>(d.item) < type->items.size() && type->items[d.item].valueKind == 1;
}

}  // namespace

int32_t GetIntegerVariable(Game_VariableStore& store, int32_t id, int32_t eventId, int32_t mapId) {
  Decoded d = Decode(id);
  switch (d.kind) {
    case Kind::MapSelf: {
      // Reading uses find, so an event that never stored anything gives 0 without gaining an
      // entry. The setter creates the entry.
      auto found = store.mapSelfVariables.find({SelectedMap(store, mapId), d.owner});
      return found == store.mapSelfVariables.end() ? 0 : found->second[d.index];
    }
    case Kind::OldCommonSelf:
      ShowDataError(FormatMessageText(L"読込先IDが1500000～1600000[旧ｺﾓﾝｲﾍﾞﾝﾄｾﾙﾌ変数]です、読み込めません"));
      return 0;
    case Kind::Normal: {
      int32_t* slot = NormalSlot(store, d, id, true);
      return slot ? *slot : 0;
    }
    case Kind::System:
      return SystemValue(store, d.index);
    case Kind::CommonSelf: {
      // Reading a text variable as an integer gives 0 without an error, while writing one is
      // reported.
      if (IsCommonSelfText(d.index)) return 0;
      auto found = store.commonSelfVariables.find(d.owner);
      return found == store.commonSelfVariables.end() ? 0 : found->second.ints[d.index];
    }
    case Kind::Database:
      return d.database->ReadInt(d.type, d.data, d.item);
    default:
      ReportBadId(id);
      return 0;
  }
}

void SetIntegerVariable(Game_VariableStore& store, int32_t id, int32_t value, int32_t mapId) {
  // Logged before the id is decoded, so a write refused further down appears in the watch too.
  WatchVariableWrite(store, id, std::to_string(value));
  Decoded d = Decode(id);
  switch (d.kind) {
    case Kind::MapSelf:
      store.mapSelfVariables[{SelectedMap(store, mapId), d.owner}][d.index] = value;
      return;
    case Kind::OldCommonSelf:
      ShowDataError(FormatMessageText(L"格納先IDが1500000～1600000[旧ｺﾓﾝｲﾍﾞﾝﾄｾﾙﾌ変数指定]です､格納できません"));
      return;
    case Kind::Normal:
      if (int32_t* slot = NormalSlot(store, d, id, true)) *slot = value;
      return;
    case Kind::System:
      if (int32_t* slot = Slot(store.systemVariables, d.index)) {
        // -1 re-applies the settings without storing.
        if (!(value == -1 && d.index >= 1 && d.index <= 4)) *slot = value;
        // Only the live store reaches the sound and map state; filling another store has no such
        // effect. The value is passed as given, so -1 arrives here even when it was not stored.
        if (&store == &VariableStore) ApplySystemVariable(d.index, value);
      } else {
        ReportBadId(id);
      }
      return;
    case Kind::CommonSelf:
      if (IsCommonSelfText(d.index))
        ShowDataError(FormatMessageText(L"整数をコモンセルフの文字列域に代入しようとしました"));
      else
        store.commonSelfVariables[d.owner].ints[d.index] = value;
      return;
    case Kind::Database:
      if (IsTextItem(d))
        ShowDataError(FormatMessageText(L"格納先 %d 代入値 %d  変数処理:エラー、代入できません", id, value));
      else
        d.database->WriteInt(d.type, d.data, d.item, value);
      return;
    default:
      ReportBadId(id);
  }
}

std::string GetStringVariable(Game_VariableStore& store, int32_t id) {
  Decoded d = Decode(id);
  switch (d.kind) {
    case Kind::String:
      if (std::string* slot = Slot(store.stringVariables, d.index)) return *slot;
      break;
    case Kind::SystemString:
      // The running events' trace and the last error shown are read live.
      if (d.index == 55) return BuildEventTraceText(EventFrame.runningInterpreter, false);
      if (d.index == 56) return LastErrorText;
      if (std::string* slot = Slot(store.systemStrings, d.index)) return *slot;
      break;
    case Kind::CommonSelf:
      if (IsCommonSelfText(d.index)) {
        // A common event without stored variables gives an empty text, not the error text.
        auto found = store.commonSelfVariables.find(d.owner);
        return found == store.commonSelfVariables.end() ? std::string() : found->second.texts[d.index - 5];
      }
      break;
    case Kind::Database:
      if (IsTextItem(d)) return d.database->ReadString(d.type, d.data, d.item);
      break;
    default:
      break;
  }
  // Integer kinds and indexes beyond their container end here, with no message shown.
  return kNoText;
}

bool SetStringVariable(Game_VariableStore& store, int32_t id, const std::string& text) {
  WatchVariableWrite(store, id, text);
  Decoded d = Decode(id);
  // The container kinds only find the slot and share the store at the end; a database item is
  // written and returned on its own.
  std::string* slot = nullptr;
  switch (d.kind) {
    case Kind::String:
      slot = Slot(store.stringVariables, d.index);
      break;
    case Kind::SystemString:
      slot = Slot(store.systemStrings, d.index);
      break;
    case Kind::CommonSelf:
      if (!IsCommonSelfText(d.index)) {
        ShowDataError(FormatMessageText(L"文字列をコモンセルフの整数域に代入しようとしました"));
        return false;
      }
      slot = &store.commonSelfVariables[d.owner].texts[d.index - 5];
      break;
    case Kind::Database:
      if (!IsTextItem(d)) {
        ShowDataError(FormatMessageText(StringIntoDatabaseKey(*d.database)));
        return false;
      }
      d.database->WriteString(d.type, d.data, d.item, text);
      return true;
    default:
      break;
  }
  // Null for integer kinds, for unknown ids and for an index beyond its container alike.
  if (!slot) {
    ShowDataError(FormatMessageText(L"格納先 %d 代入値「%s」  文字列操作：「文字列」を格納すべき場所に「変数」を代入しようとしました", id,
                                    text.c_str()));
    return false;
  }
  *slot = text;
  return true;
}

bool SetStringVariable(int32_t id, const std::string& text) { return SetStringVariable(VariableStore, id, text); }

// Null means there is no plain integer to point at, as for map self, system and text variables;
// those need the getters and setters. A write through the pointer skips the watch log. Asking for
// a common self variable creates its owner's entry when there is none.
int32_t* GetVariablePointer(int32_t id) {
  Decoded d = Decode(id);
  switch (d.kind) {
    case Kind::Normal:
      return NormalSlot(VariableStore, d, id, false);
    case Kind::CommonSelf:
      return IsCommonSelfText(d.index) ? nullptr : &VariableStore.commonSelfVariables[d.owner].ints[d.index];
    case Kind::Database:
      return IsTextItem(d) ? nullptr : d.database->FindInt(d.type, d.data, d.item);
    default:
      return nullptr;
  }
}

bool IsIntegerVariableId(int32_t id) {
  Decoded d = Decode(id);
  switch (d.kind) {
    case Kind::String:
    case Kind::SystemString:
      return false;
    case Kind::CommonSelf:
      return !IsCommonSelfText(d.index);
    case Kind::Database:
      return !IsTextItem(d);
    default:
      // Unknown ids also answer true, so this does not prove that an id is valid.
      return true;
  }
}

void ApplySystemVariable(int number, int32_t value) {
  // The window takes its value up when it exists; the sound manager applies
  // the BGM and BGS values (-1 for the master volumes applies them again).
  if (value == -1 && (number == 1 || number == 4)) return;
  // Only the sound effect volume uses this clamped value; the sound manager gets the raw one,
  // since -1 has a meaning there.
  int32_t stored = value < 0 ? 0 : value;
  switch (number) {
    case 2: SoundManager.ApplyMasterVolume(0, value); break;
    case 3: SoundManager.ApplyMasterVolume(1, value); break;
    case 4: MapState.masterSeVolume = stored; break;
    case 5: SoundManager.ApplyRecordVolume(0, value); break;
    case 6: SoundManager.ApplyTempo(0, value); break;
    case 7: SoundManager.ApplyRecordVolume(1, value); break;
    case 8: SoundManager.ApplyTempo(1, value); break;
    // Writing -1 cancels the download; other values do nothing here.
    case 20:
      if (value == -1) AbortDownload();
      break;
    default: break;
  }
}
