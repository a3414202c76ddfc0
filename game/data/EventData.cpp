/*
 * Stores and loads common events with their start conditions, command lists and move routes. The
 * stored form has no field tags, so each reader must take fields in the exact order and width its
 * writer emits them, and the two sides have to change together. Readers report bad values through
 * the shared reader, whose overflow flag is checked afterwards. Lists are built locally and moved
 * to the caller only on success, so a failed read leaves the caller's list as it was.
 */
#include "data/EventData.h"

#include "data/BasicData.h"
#include "data/DataErrors.h"
#include "data/DataFiles.h"

std::vector<Game_CommonEvent> CommonEvents(1);
std::map<std::string, int32_t> CommonEventNames;

namespace {

// What a command takes with empty lists and no route: indent, int count, string count and route
// flag, one byte each.
constexpr size_t kCommandBytes = 4;
// Op and argument count, one byte each, before any arguments.
constexpr size_t kMoveCommandBytes = 2;
constexpr size_t kCommonEventBytes = 32;
constexpr uint8_t kHighestOperator = 5;

}  // namespace

// Written out because the route is a unique_ptr and needs its own deep copy. The pointers are
// copied as addresses, so both commands refer to the same integers. A field added to the struct
// must be added here too.
Game_EventCommand::Game_EventCommand(const Game_EventCommand& other)
    : ints(other.ints),
      indent(other.indent),
      strings(other.strings),
      route(other.route ? std::make_unique<Game_MoveRoute>(*other.route) : nullptr),
      jumps(other.jumps),
      pointers(other.pointers) {}

// The full copy is made before the move, so a copy that throws leaves this command unchanged.
Game_EventCommand& Game_EventCommand::operator=(const Game_EventCommand& other) {
  if (this != &other) *this = Game_EventCommand(other);
  return *this;
}

void BuildCommonEventNameIndex() {
  CommonEventNames.clear();
  // The stored value is the position in the list, not the event's number field. emplace keeps the
  // first entry, so a name used at 3 and 7 finds 3.
  for (size_t i = 0; i < CommonEvents.size(); ++i)
    if (!CommonEvents[i].name.empty()) CommonEventNames.emplace(CommonEvents[i].name, static_cast<int32_t>(i));
}

// The jumps and pointers are not stored; a list read back has them empty until they are filled
// again.
void WriteCommandList(Game_ByteWriter& out, const std::vector<Game_EventCommand>& commands) {
  out.WriteCount(commands.size());
  for (const Game_EventCommand& command : commands) {
    out.WriteU8(command.indent);
    out.WriteU8(static_cast<uint8_t>(command.ints.size()));
    for (int32_t value : command.ints) out.WriteI32(value);
    out.WriteU8(static_cast<uint8_t>(command.strings.size()));
    for (const std::string& text : command.strings) out.WriteText(text);
    out.WriteU8(command.route ? 1 : 0);
    // Without a route the record ends at the flag byte.
    if (!command.route) continue;
    out.WriteU8(command.route->flags);
    out.WriteCount(command.route->commands.size());
    for (const Game_MoveCommand& move : command.route->commands) {
      out.WriteU8(move.op);
      out.WriteU8(static_cast<uint8_t>(move.args.size()));
      for (int32_t value : move.args) out.WriteI32(value);
    }
  }
}

bool ReadCommandList(Game_SaveReader& reader, std::vector<Game_EventCommand>& commands) {
  std::vector<Game_EventCommand> read(reader.ReadCount(kCommandBytes));
  for (Game_EventCommand& command : read) {
    command.indent = reader.ReadU8();
    // Every command carries at least its code; an indent beyond the branch
    // slots would index past them.
    if (command.indent > Game_MaxCommandIndent) reader.Fail();
    command.ints.resize(reader.CheckCount(reader.ReadU8(), 4));
    if (command.ints.empty()) reader.Fail();
    for (int32_t& value : command.ints) value = reader.ReadI32();
    command.strings.resize(reader.CheckCount(reader.ReadU8(), 4));
    for (std::string& text : command.strings) text = reader.ReadText();
    // Any nonzero byte announces a route, though the writer emits only 1.
    if (reader.ReadU8()) {
      command.route = std::make_unique<Game_MoveRoute>();
      command.route->flags = reader.ReadU8();
      command.route->commands.resize(reader.ReadCount(kMoveCommandBytes));
      for (Game_MoveCommand& move : command.route->commands) {
        move.op = reader.ReadU8();
        move.args.resize(reader.CheckCount(reader.ReadU8(), 4));
        for (int32_t& value : move.args) value = reader.ReadI32();
      }
    }
    // Checked after each command, so a bad one ends the loop before the following ones are read.
    if (reader.overflow) return false;
  }
  commands = std::move(read);
  return !reader.overflow;
}

void WriteCondition(Game_ByteWriter& out, const Game_EventCondition& condition) {
  out.WriteI32(condition.variableId);
  out.WriteU8(condition.op);
  out.WriteI32(condition.value);
}

Game_EventCondition ReadCondition(Game_SaveReader& reader) {
  Game_EventCondition condition;
  condition.variableId = reader.ReadI32();
  condition.op = reader.ReadU8();
  condition.value = reader.ReadI32();
  // The condition is returned even when its operator is above 5, so the caller has to check the
  // reader before using it.
  if (condition.op > kHighestOperator) reader.Fail();
  return condition;
}

void WriteCommonEventPayload(Game_ByteWriter& out, const std::vector<Game_CommonEvent>& events) {
  out.WriteCount(events.size());
  for (const Game_CommonEvent& event : events) {
    out.WriteI32(event.number);
    out.WriteText(event.name);
    out.WriteU8(event.startKind);
    WriteCondition(out, event.condition);
    out.WriteU8(event.intArgumentCount);
    out.WriteU8(event.stringArgumentCount);
    out.WriteI32(event.returnSelf);
    WriteCommandList(out, event.commands);
  }
}

bool ReadCommonEventPayload(Game_SaveReader& reader, std::vector<Game_CommonEvent>& events) {
  std::vector<Game_CommonEvent> read(reader.ReadCount(kCommonEventBytes));
  for (Game_CommonEvent& event : read) {
    event.number = reader.ReadI32();
    event.name = reader.ReadText();
    event.startKind = reader.ReadU8();
    event.condition = ReadCondition(reader);
    event.intArgumentCount = reader.ReadU8();
    event.stringArgumentCount = reader.ReadU8();
    event.returnSelf = reader.ReadI32();
    // Accepts -1, 0 to 4 and 10 to 99: 12 passes, while 7 makes the read fail.
    bool validReturn = event.returnSelf == -1 || (event.returnSelf >= 0 && event.returnSelf <= 4) ||
                       (event.returnSelf >= 10 && event.returnSelf <= 99);
    if (event.startKind > Game_CommonEvent::Parallel || event.intArgumentCount > 4 || event.stringArgumentCount > 4 ||
        !validReturn)
      reader.Fail();
    if (!ReadCommandList(reader, event.commands)) return false;
  }
  // The payload must be used up exactly; bytes left after the last event count as a failure, just
  // like running short.
  if (reader.overflow || reader.Left() != 0) return false;
  events = std::move(read);
  return true;
}

// A version mismatch shows its own message and returns before the payload is parsed. A file that
// could not be read goes straight to the general failure message, while a payload that does not
// parse is first passed to the damaged-file handler.
bool LoadCommonEventFile(const std::string& path, std::vector<Game_CommonEvent>& events) {
  Game_DataFile file;
  Game_FileReadResult result = ReadGameDataFile(path, Game_DataKind::CommonEvents, file);
  // The version is compared as a signed 16-bit number, so a stored 0xFFFF counts as -1.
  if (result == Game_FileReadResult::Ok && static_cast<int16_t>(file.version) != Game_DataVersion) {
    ShowDataError(FormatMessageText(L"ゲーム基本設定とコモンイベントの編集時バージョンの整合性がとれませんでした。\r\n"
                                    L"コモンイベントファイルが読み込めません、起動を中止します。"));
    return false;
  }
  if (result == Game_FileReadResult::Ok) {
    Game_SaveReader reader = file.PayloadReader();
    if (ReadCommonEventPayload(reader, events)) return true;
    HandleDamagedDataFile(path, file.inArchive);
  }
  ShowDataMessageBox(FormatMessageText(L"コモンイベントファイルの読み込みに失敗しました。\r\n"
                                       L"データのバージョンが違う可能性があります、最新ツールでロードしてください。"),
                     FormatMessageText(L"読み込み失敗"));
  return false;
}
