/*
 * Runs the string condition and the string operation on string variables and the command's own
 * texts. The condition tests its cases in order and enters the first that holds. The operation
 * builds one result and stores it at the end; a branch with nothing to store returns early and
 * leaves the target as it was.
 */
#include "events/StringCommands.h"

#include "base/GameSettings.h"
#include "base/GameText.h"
#include "data/DataErrors.h"
#include "events/CommandArgs.h"
#include "events/CommandLayout.h"
#include "events/EventFiles.h"

namespace {


bool CompareTexts(int op, const std::string& left, const std::string& right) {
  switch (op) {
    case Game_StringEqual: return left == right;
    case Game_StringDiffer: return left != right;
    case Game_StringContains: return FindInCodedText(left, right, 0) >= 0;
    // A left text shorter than the right one compares as different, and an empty right text
    // matches any left one.
    case Game_StringBegins: return left.compare(0, right.size(), right) == 0;
    default: return false;
  }
}

bool ListFolderInto(const std::string& name, std::string& names) {
  // A leading slash is refused in normal play too, but the message appears in test play only.
  if (!name.empty() && (name[0] == '/' || name[0] == '\\')) {
    if (RunSettings.TestPlayFlag)
      ShowDataError(FormatMessageText(L"[文字列操作] ﾃｽﾄ専用ｴﾗｰ:フォルダのファイルリスト取得では"),
                    FormatMessageText(L"先頭に「/」を入れても機能しません。"));
    return false;
  }
  if (!AllowEventPath(name, Game_FileRefusalTitle)) return false;
  if (ListEventFolder(name, names)) return true;
  ShowDataError(FormatMessageText(L"【文字列操作】指定されたフォルダが存在しません。"));
  return false;
}

}  // namespace

Game_CommandResult RunStringCondition(Game_Interpreter& interpreter, const Game_EventCommand& command) {
  int count = CommandInt(command, 1) & 15;
  int chosen = -1;
  for (int c = 0; c < count && chosen < 0; ++c) {
    // Each case takes three fields from field 2 on: left id, right id, flags. Case 1 therefore
    // reads fields 5, 6 and 7. A literal right side is looked up by case number in the texts.
    int32_t flags = CommandInt(command, 4 + 3 * c);
    std::string left = GetStringVariable(VariableStore, CommandInt(command, 2 + 3 * c));
    std::string right = (flags & Game_ConditionLiteralRight)
                            ? ConvertCommandText(interpreter, CommandText(command, c), Game_TextCodes::All)
                            : GetStringVariable(VariableStore, CommandInt(command, 3 + 3 * c));
    if (CompareTexts(flags & 15, left, right)) chosen = c;
  }
  // When no case held, chosen is still -1 and is passed on as such.
  EnterConditionCase(interpreter, command, chosen);
  return Game_CommandResult::Continue;
}

Game_CommandResult RunStringOperation(Game_Interpreter& interpreter, const Game_EventCommand& command) {
  const int32_t target = CommandInt(command, 1);
  auto text = [&](size_t index) { return ConvertCommandText(interpreter, CommandText(command, index), Game_TextCodes::All); };
  auto current = [&] { return GetStringVariable(VariableStore, target); };
  std::string result;
  switch (CommandInt(command, 2)) {
    case Game_StringSet: result = text(0); break;
    case Game_StringAppend: result = current() + text(0); break;
    case Game_StringCopy: result = GetStringVariable(VariableStore, CommandInt(command, 3)); break;
    case Game_StringReadFile:
      // A failed read must not reach the store below, or it would replace the target's text.
      if (!ReadEventTextFile(RestoreCommandText(text(0)), result, Game_FileRefusalTitle)) return Game_CommandResult::Continue;
      break;
    case Game_StringWriteFile:
      // Here the target is the source: its text goes to the file and the variable is not written.
      WriteEventTextFile(RestoreCommandText(text(0)), RestoreCommandText(current()), Game_FileRefusalTitle);
      return Game_CommandResult::Continue;
    case Game_StringListFolder:
      if (!ListFolderInto(RestoreCommandText(text(0)), result)) return Game_CommandResult::Continue;
      break;
    case Game_StringReplace: result = ReplaceAll(current(), text(0), text(1)); break;
    case Game_StringBase64: {
      // The copy keeps the bytes alive while the encoder reads them by pointer and length.
      std::string bytes = current();
      result = EncodeBase64(bytes.data(), bytes.size());
      break;
    }
    case Game_StringUrl: result = EncodeUrl(current()); break;
    case Game_StringStripCodes: result = StripTextCodes(current()); break;
    default: return Game_CommandResult::Continue;
  }
  SetStringVariable(target, result);
  return Game_CommandResult::Continue;
}
