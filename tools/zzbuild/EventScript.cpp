/*
 * Turns indented script lines into flat lists of event commands, for the pages of one event or for
 * a file of common events. Both entry points walk the header lines, take the deeper-indented lines
 * below each as its body and hand them to a new Compiler. There Block and Command call each other
 * for nested bodies, and Branches does the same for the cases of a choice. Nesting survives in the
 * output only as each command's indent and the closing branch-end and loop-end commands. Operands
 * are packed into single integers, with variable references lying above the range of literals.
 */
#include "EventScript.h"

#include <map>

#include "events/CommandLayout.h"

namespace {

// Encodes a word as one integer: v[5] becomes 2000005, s[5] becomes 3000005, and a plain 5 stays
// 5. The line is copied so that Int can parse the bare index while the line's other fields stay
// with it.
int32_t Operand(const SourceLine& line, const std::string& text) {
  struct Prefix {
    const char* name;
    int32_t base;
  } prefixes[] = {{"sys[", 9000000}, {"v[", 2000000}, {"s[", 3000000}};
  for (const Prefix& prefix : prefixes) {
    const std::string start = prefix.name;
    // An empty text fails the prefix comparison first, so back() is never called on it.
    if (text.compare(0, start.size(), start) == 0 && text.back() == ']') {
      SourceLine copy = line;
      copy.words = {text.substr(start.size(), text.size() - start.size() - 1)};
      return prefix.base + copy.Int(0);
    }
  }
  SourceLine copy = line;
  copy.words = {text};
  const int32_t value = copy.Int(0);
  // This limit keeps literals apart from encoded references; the if command relies on it to tell
  // the two kinds apart.
  if (value >= 1000000 || value <= -1000000) line.Fail("a literal must lie within +-999,999");
  return value;
}

// The position in the list is the number written to the command, so reordering a caller's names
// changes the output. There is no return after Fail, so Fail must not come back.
int IndexOf(const SourceLine& line, const std::string& word, std::initializer_list<const char*> names) {
  int i = 0;
  for (const char* name : names) {
    if (word == name) return i;
    ++i;
  }
  line.Fail("unknown operator " + word);
}

int Comparison(const SourceLine& line, const std::string& word) {
  return IndexOf(line, word, {">", ">=", "==", "<=", "<", "!="});
}

// "LEFT CMP RIGHT" of a page or start condition.
Game_EventCondition ReadCondition(const SourceLine& line, const std::string& text) {
  SourceLine copy = line;
  copy.words.clear();
  // Splits at spaces, and runs of spaces yield no empty words. "v[3] >= 10" gives three words and
  // then variableId 2000003, op 1 and value 10.
  for (size_t at = 0; at < text.size();) {
    size_t end = text.find(' ', at);
    if (end == std::string::npos) end = text.size();
    if (end > at) copy.words.push_back(text.substr(at, end - at));
    at = end + 1;
  }
  if (copy.words.size() != 3) line.Fail("a condition is LEFT CMP RIGHT");
  Game_EventCondition condition;
  condition.variableId = Operand(line, copy.words[0]);
  condition.op = static_cast<uint8_t>(Comparison(line, copy.words[1]));
  condition.value = Operand(line, copy.words[2]);
  return condition;
}

class Compiler {
 public:
  std::vector<Game_EventCommand> commands;

  // Compiles lines [begin, end) whose indentation is `column`, at nesting depth.
  void Block(const std::vector<SourceLine>& lines, size_t begin, size_t end, int depth) {
    if (depth > Game_MaxCommandIndent) lines[begin].Fail("nested too deep");
    for (size_t i = begin; i < end;) {
      const SourceLine& line = lines[i];
      size_t bodyEnd = i + 1;
      while (bodyEnd < end && lines[bodyEnd].indent > line.indent) ++bodyEnd;
      // Command returns the index to go on from, which may lie past bodyEnd: a choice also takes
      // the case lines after it, and an if its else.
      i = Command(lines, i, bodyEnd, end, depth);
    }
  }

 private:
  void Add(int depth, std::vector<int32_t> ints, std::vector<std::string> strings = {}) {
    Game_EventCommand command;
    command.ints = std::move(ints);
    command.indent = static_cast<uint8_t>(depth);
    command.strings = std::move(strings);
    commands.push_back(std::move(command));
  }

  // Case or else blocks that follow a choice or an if at the same column.
  size_t Branches(const std::vector<SourceLine>& lines, size_t i, size_t end, int depth, const char* keyword) {
    // The caller passes the index just after the choice, so i - 1 is the choice itself and its
    // column is the one the case lines must share.
    const int column = lines[i - 1].indent;
    while (i < end && lines[i].indent == column && (lines[i].words[0] == keyword || lines[i].words[0] == "else")) {
      const SourceLine& line = lines[i];
      size_t bodyEnd = i + 1;
      while (bodyEnd < end && lines[bodyEnd].indent > column) ++bodyEnd;
      if (line.words[0] == "else") Add(depth, {Game_CommandElse});
      else Add(depth, {Game_CommandCase, line.Int(1)});
      // The branch line keeps the choice's depth and its body goes one deeper. A choice at depth 0
      // with one case holding a message gives Choices 0, Case 0, Message 1, BranchEnd 0.
      Block(lines, i + 1, bodyEnd, depth + 1);
      i = bodyEnd;
    }
    // Written even when no case follows, so the choice is closed in every list.
    Add(depth, {Game_CommandBranchEnd});
    return i;
  }

  // Compiles one command and its body; returns the next line to compile.
  size_t Command(const std::vector<SourceLine>& lines, size_t i, size_t bodyEnd, size_t end, int depth) {
    const SourceLine& line = lines[i];
    const std::string& name = line.words[0];
    if (name == "message") {
      Add(depth, {Game_CommandMessage}, {line.Word(1)});
    } else if (name == "choice") {
      std::vector<std::string> texts;
      // Words starting with "cancel=" are the option, not a text to show, and must not count
      // towards the limit of ten.
      for (size_t w = 1; w < line.words.size(); ++w)
        if (line.words[w].compare(0, 7, "cancel=") != 0) texts.push_back(line.words[w]);
      if (texts.empty() || texts.size() > 10) line.Fail("a choice has 1-10 texts");
      const int cancel = std::stoi(Option(line, "cancel", "-1"));
      Add(depth, {Game_CommandChoices, static_cast<int32_t>(texts.size()), cancel, 0}, texts);
      return Branches(lines, i + 1, end, depth, "case");
    } else if (name == "var") {
      // The short form "var v[1] = 7" leaves second and calculation at 0, which is index 0, "+",
      // with an operand of 0.
      const int assignment = IndexOf(line, line.Word(2), {"=", "+=", "-=", "*=", "/=", "%="});
      int32_t second = 0;
      int calculation = 0;
      if (line.words.size() > 4) {
        calculation = IndexOf(line, line.Word(4), {"+", "-", "*", "/", "%"});
        second = Operand(line, line.Word(5));
      }
      // The last integer packs both operators. "var v[1] += v[2] * 3" has assignment 1 and
      // calculation 2, so it is 256 + 8192 = 8448, after 2000001, 2000002 and 3.
      Add(depth, {Game_CommandVariable, Operand(line, line.Word(1)), Operand(line, line.Word(3)), second,
                  (assignment << 8) | (calculation << 12)});
    } else if (name == "if") {
      const int32_t right = Operand(line, line.Word(3));
      int32_t flags = Comparison(line, line.Word(2));
      // Literals stay below 1000000 and v[0] already encodes as 2000000, so the size of the value
      // shows whether the right side is a literal.
      if (right < 1000000) flags |= Game_ConditionLiteralRight;
      Add(depth, {Game_CommandCondition, 1, Operand(line, line.Word(1)), right, flags});
      // The body of an if is written as case 0 of a branch, the same shape a choice uses, with
      // Else and BranchEnd after it.
      Add(depth, {Game_CommandCase, 0});
      Block(lines, i + 1, bodyEnd, depth + 1);
      size_t next = bodyEnd;
      // The else has to be taken here, at the same column and directly after the body; left to
      // Block, it would fail as an unknown command.
      if (next < end && lines[next].indent == line.indent && lines[next].words[0] == "else") {
        size_t elseEnd = next + 1;
        while (elseEnd < end && lines[elseEnd].indent > line.indent) ++elseEnd;
        Add(depth, {Game_CommandElse});
        Block(lines, next + 1, elseEnd, depth + 1);
        next = elseEnd;
      }
      Add(depth, {Game_CommandBranchEnd});
      return next;
    } else if (name == "loop") {
      // "loop 5" writes a counted loop with 5 as its last integer, and a bare "loop" writes the
      // plain one. Both are closed by the same LoopEnd.
      if (line.words.size() > 1) Add(depth, {Game_CommandCountedLoop, 0, Operand(line, line.Word(1))});
      else Add(depth, {Game_CommandLoop});
      Block(lines, i + 1, bodyEnd, depth + 1);
      Add(depth, {Game_CommandLoopEnd});
      return bodyEnd;
    } else if (name == "break") {
      Add(depth, {Game_CommandBreak});
    } else if (name == "wait") {
      Add(depth, {Game_CommandWait, Operand(line, line.Word(1))});
    } else if (name == "transfer") {
      Add(depth, {Game_CommandTransfer, Operand(line, line.Word(1)), Operand(line, line.Word(2)),
                  Operand(line, line.Word(3))});
    } else if (name == "bgm" || name == "bgs" || name == "se") {
      // The name doubles as the word looked up: bgm is 0, bgs 1 and se 2. The test above admits
      // only these three, so the lookup can't fail.
      const int32_t kind = IndexOf(line, name, {"bgm", "bgs", "se"});
      const int32_t fade = std::stoi(Option(line, "fade", "0"));
      Add(depth, {Game_CommandSound, kind, Operand(line, line.Word(1)), fade, 0, 0, 0, 0, 0}, {""});
    } else if (name == "save" || name == "load" || name == "replay") {
      // "save 1 -> v[20]" has the arrow as word 2, so the slot is word 1 and the result variable
      // word 3, giving mode 0, 1 and 2000020.
      if (line.Word(2) != "->") line.Fail("save, load and replay write their result: SLOT -> v[n]");
      const int32_t mode = IndexOf(line, name, {"save", "load", "replay"});
      Add(depth, {Game_CommandSaveLoad, mode, Operand(line, line.Word(1)), Operand(line, line.Word(3))});
    } else if (name == "call") {
      Add(depth, {Game_CommandCall, Operand(line, line.Word(1)), 0, 0, 0, 0, 0, 0, 0}, {"", "", "", ""});
    } else if (name == "debug") {
      Add(depth, {Game_CommandDebugText}, {line.Word(1)});
    } else if (name == "str") {
      const int mode = IndexOf(line, line.Word(2), {"=", "+="});
      Add(depth, {Game_CommandString, Operand(line, line.Word(1)), mode}, {line.Word(3)});
    } else if (name == "erase") {
      // Without an operand the command carries -1 in place of an event number.
      Add(depth, {Game_CommandEraseEvent, line.words.size() > 1 ? Operand(line, line.Word(1)) : -1});
    } else if (name == "key") {
      // "key v[n] [code=K] [wait]": the key pressed (any, or only K) into v[n].
      bool wait = false;
      // "wait" may stand before or after code=, so each word past the variable is looked at.
      for (size_t w = 2; w < line.words.size(); ++w) wait = wait || line.words[w] == "wait";
      Add(depth, {Game_CommandKeyInput, Operand(line, line.Word(1)), 0, wait ? 6 : 0,
                  Operand(line, Option(line, "code", "0"))});
    } else if (name == "picture") {
      // "picture show|move N FILE X Y", "picture text N TEXT X Y", "picture window N FILE X Y W H" (a
      // frame cut 3 x 3 from FILE, W x H pixels) [frames= anchor= opacity= angle= zoom=]; "picture erase N"
      // [frames=].
      enum { kShow, kMove, kErase, kText, kWindow };
      // The names must stay in the order of the enum above, because the index found is compared
      // with its values.
      const int sub = IndexOf(line, line.Word(1), {"show", "move", "erase", "text", "window"});
      const int32_t frames = std::stoi(Option(line, "frames", "0"));
      if (sub == kErase) {
        Add(depth, {Game_CommandPicture, kErase, Operand(line, line.Word(2)), frames, 0});
      } else {
        const int32_t anchor = std::stoi(Option(line, "anchor", "0"));
        const int32_t source = sub == kText ? 0x20 : sub == kWindow ? 0x30 : 0;
        // Only move keeps its own kind; text and window go out as show, told apart by the source
        // bits. A window with anchor=1 gives 0x30 | 0x1000 = 0x1030.
        const int32_t flags = (sub == kMove ? kMove : kShow) | source | anchor << 12;
        // Only a window has W and H as words 6 and 7. For the other kinds an option such as zoom=
        // may stand there, so those words aren't read and 1 is written for both.
        const bool sized = sub == kWindow;
        Add(depth, {Game_CommandPicture, flags, Operand(line, line.Word(2)), frames,
                    sized ? Operand(line, line.Word(6)) : 1, sized ? Operand(line, line.Word(7)) : 1, 1,
                    std::stoi(Option(line, "opacity", "255")), Operand(line, line.Word(4)), Operand(line, line.Word(5)),
                    std::stoi(Option(line, "zoom", "100")), std::stoi(Option(line, "angle", "0")), 0, 0x646464, 0, 0},
            {line.Word(3)});
      }
    } else if (name == "effect") {
      // "effect KIND FIRST LAST V1 V2 V3 FRAMES" on pictures FIRST..LAST.
      std::vector<int32_t> ints = {Game_CommandScreenEffect};
      // All seven words go through Operand, so each may be a variable reference as well as a
      // literal.
      for (size_t word = 1; word <= 7; ++word) ints.push_back(Operand(line, line.Word(word)));
      Add(depth, std::move(ints));
    } else if (name == "special") {
      Add(depth, {Game_CommandSpecial, IndexOf(line, line.Word(1), {"end_game", "return_to_title", "restart"})});
    } else {
      line.Fail("unknown command " + name);
    }
    // Commands that take a body or branches have returned by now. For the rest, a deeper-indented
    // line below is an error, reported at that line.
    if (bodyEnd != i + 1) lines[i + 1].Fail("this command has no body");
    return bodyEnd;
  }
};

// Each body gets its own Compiler, so its list starts empty and its depth at 0, however far the
// source lines are indented.
std::vector<Game_EventCommand> CompileBody(const std::vector<SourceLine>& lines, size_t begin, size_t end) {
  Compiler compiler;
  compiler.Block(lines, begin, end, 0);
  // The list is a member of a local object, so without the move it would be copied.
  return std::move(compiler.commands);
}

// The result is at least header + 1, so the loops over headers always advance, and a header with
// no body gives an empty range and no commands.
size_t BodyEnd(const std::vector<SourceLine>& lines, size_t header) {
  size_t end = header + 1;
  while (end < lines.size() && lines[end].indent > lines[header].indent) ++end;
  return end;
}

}  // namespace

std::vector<Game_EventPage> CompileEventPages(const std::vector<SourceLine>& lines) {
  static const std::map<std::string, uint8_t> kTriggers = {{"confirm", Game_EventPage::Confirm},
                                                           {"auto", Game_EventPage::AutoStart},
                                                           {"parallel", Game_EventPage::Parallel},
                                                           {"touch", Game_EventPage::Touch}};
  static const std::map<std::string, uint8_t> kPriorities = {
      {"below", Game_EventPage::Below}, {"same", Game_EventPage::Same}, {"above", Game_EventPage::Above}};
  std::vector<Game_EventPage> pages;
  for (size_t i = 0; i < lines.size();) {
    const SourceLine& line = lines[i];
    if (line.words[0] != "page") line.Fail("expected page");
    Game_EventPage page;
    // An option left out falls back to a name that is in the map, so only a misspelt value reaches
    // the failure below.
    auto trigger = kTriggers.find(Option(line, "trigger", "confirm"));
    auto priority = kPriorities.find(Option(line, "priority", "same"));
    if (trigger == kTriggers.end() || priority == kPriorities.end()) line.Fail("bad trigger or priority");
    page.trigger = trigger->second;
    page.priority = priority->second;
    page.graphic = Option(line, "graphic", "");
    page.direction = static_cast<uint8_t>(std::stoi(Option(line, "dir", "2")));
    page.through = static_cast<uint8_t>(std::stoi(Option(line, "through", "0")));
    const std::string condition = Option(line, "if", "");
    // A page gets at most one condition here; without "if" its list is left as it was built.
    if (!condition.empty()) page.conditions.push_back(ReadCondition(line, condition));
    const size_t end = BodyEnd(lines, i);
    page.commands = CompileBody(lines, i + 1, end);
    pages.push_back(std::move(page));
    i = end;
  }
  return pages;
}

std::vector<Game_CommonEvent> CompileCommonEvents(const std::string& path) {
  static const std::map<std::string, uint8_t> kStarts = {{"call", Game_CommonEvent::CallOnly},
                                                         {"auto", Game_CommonEvent::AutoStart},
                                                         {"parallel", Game_CommonEvent::Parallel}};
  const std::vector<SourceLine> lines = ReadSourceLines(path);
  std::vector<Game_CommonEvent> events(1);  // number 0 is the default common event
  for (size_t i = 0; i < lines.size();) {
    const SourceLine& line = lines[i];
    if (line.words[0] != "common") line.Fail("expected common");
    Game_CommonEvent event;
    event.number = line.Int(1);
    // The unused slot 0 makes size() the next number due: 1 for the first event, then 2. Gaps and
    // duplicates fail, so an event's index in the result equals its number.
    if (event.number != static_cast<int32_t>(events.size())) line.Fail("common events are numbered in order from 1");
    event.name = line.Word(2);
    auto start = kStarts.find(Option(line, "start", "call"));
    if (start == kStarts.end()) line.Fail("bad start");
    event.startKind = start->second;
    const std::string condition = Option(line, "if", "");
    if (!condition.empty()) event.condition = ReadCondition(line, condition);
    const size_t end = BodyEnd(lines, i);
    event.commands = CompileBody(lines, i + 1, end);
    events.push_back(std::move(event));
    i = end;
  }
  return events;
}
