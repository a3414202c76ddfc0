/*
 * Converts source text in place: Scan lists the codes it finds, and ParseTextCodes replaces them
 * from the last to the first, value codes by their text and display codes by byte sequences. Going
 * backwards keeps the earlier positions valid and settles a code nested in another's brackets
 * before the outer one is read. A sequence is byte 1, a length byte, the code and its payload; the
 * length lets Scan step over finished sequences. Database names and texts may bring codes of their
 * own, so they cause one further pass.
 */
#include "presentation/TextCodes.h"

#include <algorithm>
#include <climits>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "base/GameSettings.h"
#include "data/DataErrors.h"
#include "data/Database.h"
#include "data/VariableStore.h"
#include "messages/MessageTable.h"

namespace {

constexpr char kEscape = 1;
// Added to each base-64 digit, which keeps the digits clear of byte 1, line feed and carriage
// return: digit 0 is stored as 14.
constexpr int kDigitOffset = 14;

// A code without argument: the source replaced and its internal code.
struct PlainCode {
  const char* source;
  uint8_t code;
};

// The entry for the doubled backslash must stay first, because Scan refers to it by index.
// kRestores in StoredTextCodes.cpp maps the same codes back to source, so the two tables change
// together. Entries ending in "[" replace only the head; the argument and its "]" stay in the
// text.
const PlainCode kPlainCodes[] = {
    {"\\\\", 1},  {"\\E", 5},    {"\\N", 6},    {"\\<", 11},   {"\\.", 14},   {"\\!", 15},    {"\\^", 16},
    {"<L>", 19},  {"<C>", 20},   {"<R>", 21},   {"\\A+", 26},  {"\\A-", 27},  {"\\>", 32},    {"\\sh+", 40},
    {"\\sh-", 41}, {"\\r[", 9},  {"\\img[", 23}, {"\\imgS[", 34},
};

// How a number code stores its value.
enum Payload { kOneByte, kTwoDigits, kThreeDigits };

struct NumberCode {
  const char* source;
  uint8_t code;
  Payload payload;
  // Adds a final byte 1 to the payload; the length byte counts it.
  bool closing;
  // The offset is added first, then low and high bound the sum: "\mx[-30]" is stored as 4970.
  int offset, low, high;
  const wchar_t* missingKey;
};

const NumberCode kNumberCodes[] = {
    {"\\c[", 2, kThreeDigits, true, 0, 0, 9999, L"エラー：\\cの「]」が見つかりません"},
    {"\\font[", 17, kOneByte, true, 14, 14, 17, L"エラー：\\fontの「]」が見つかりません"},
    {"\\f[", 3, kTwoDigits, true, 0, 2, 999, L"エラー：\\fの「]」が見つかりません"},
    {"\\m[", 4, kTwoDigits, true, 0, 1, 0, L"エラー：\\mの「]」が見つかりません"},
    {"\\-[", 7, kOneByte, false, 120, 20, 220, L"エラー：\\-の「]」が見つかりません"},
    {"\\sp[", 12, kThreeDigits, true, 0, 1, 60000, L"エラー：\\spの「]」が見つかりません"},
    {"\\space[", 18, kTwoDigits, false, 1000, 0, 2000, L"エラー：\\spaceの「]」が見つかりません"},
    {"\\i[", 22, kThreeDigits, false, 0, 0, 9999, L"エラー：\\iの「]」が見つかりません"},
    {"\\iS[", 31, kThreeDigits, false, 0, 0, 9999, L"エラー：\\iの「]」が見つかりません"},
    {"\\isize[", 37, kThreeDigits, false, 0, 0, 999, L"エラー：\\isize[の「]」が見つかりません"},
    {"\\cE[", 33, kThreeDigits, false, 1, 0, 10000, L"エラー：\\cE[の「]」が見つかりません"},
    {"\\cS[", 36, kThreeDigits, false, 1, 0, 10000, L"エラー：\\cS[の「]」が見つかりません"},
    {"\\wE[", 35, kTwoDigits, true, 0, 1, 5, L"エラー：\\wE[の「]」が見つかりません"},
    {"\\mx[", 24, kTwoDigits, true, 5000, 0, 10000, L"エラー：\\mxの「]」が見つかりません"},
    {"\\my[", 25, kTwoDigits, true, 5000, 0, 10000, L"エラー：\\myの「]」が見つかりません"},
    {"\\ax[", 29, kTwoDigits, true, 5000, 0, 10000, L"エラー：\\axの「]」が見つかりません"},
    {"\\ay[", 30, kTwoDigits, true, 5000, 0, 10000, L"エラー：\\ayの「]」が見つかりません"},
    {"\\bx[", 38, kTwoDigits, true, 5000, 0, 10000, L"エラー：\\bx[の「]」が見つかりません"},
    {"\\f+[", 39, kTwoDigits, true, 5000, 0, 10000, L"エラー：\\f+[の「]」が見つかりません"},
};

// Codes that stand for a value: replaced by text.
enum ValueKind { kNormal, kSpare, kString, kSelf, kCommonSelf, kSystem, kSystemString, kDatabase, kPicture };

struct ValueCode {
  const char* source;
  ValueKind kind;
  // Start of the id range the argument is added to. For database codes it is added to the type
  // number and also picks the database.
  int base;
  const wchar_t* missingKey;
};

// "\v1[" ... "\v9[" are matched apart (a digit after "v").
const ValueCode kValueCodes[] = {
    {"\\v[", kNormal, Game_NormalBase, L"エラー：\\v[の「]」が見つかりません"},
    {"\\s[", kString, Game_StringBase, L"エラー：\\sの「]」が見つかりません"},
    {"\\self[", kSelf, Game_MapSelfBase, L"エラー：\\selfの「]」が見つかりません"},
    {"\\cself[", kCommonSelf, Game_CommonSelfBase, L"エラー：\\cselfの「]」が見つかりません"},
    {"\\sys[", kSystem, Game_SystemBase, L"エラー：\\sysの「]」が見つかりません"},
    {"\\sysS[", kSystemString, Game_SystemStringBase, L"エラー：\\sysSの「]」が見つかりません"},
    {"\\udb[", kDatabase, Game_UserDatabaseBase, L"エラー：\\?dbの「]」が見つかりません"},
    {"\\cdb[", kDatabase, Game_VariableDatabaseBase, L"エラー：\\?dbの「]」が見つかりません"},
    {"\\sdb[", kDatabase, Game_SystemDatabaseBase, L"エラー：\\?dbの「]」が見つかりません"},
    {"\\pic[", kPicture, 0, L"エラー：\\pic[の「]」が見つかりません"},
};
const ValueCode kSpareCode = {"\\v?[", kSpare, Game_NormalBase, L"エラー：\\v?の「]」が見つかりません"};

// First letters after "\" that name a code.
constexpr char kCodeLetters[] = "\\vsbcufmwEN-riaAp><.!^";

enum FoundKind { kCarriageReturn, kLoneBackslash, kPlain, kNumber, kValue };

struct Found {
  size_t position;
  FoundKind kind;
  // Points to a table entry of the type that kind implies (PlainCode, NumberCode or ValueCode) and
  // is null for a carriage return or a lone backslash. The converters cast it by kind, so the two
  // must agree.
  const void* code;
  // The head's length (up to and with "[").
  size_t headLength;
};

bool StartsAt(const std::string& text, size_t at, const char* name) {
  return text.compare(at, std::strlen(name), name) == 0;
}

// Length of a UTF-8 character from its lead byte. A stray continuation byte counts as 1, so the
// scan still moves on.
int CharBytes(uint8_t lead) { return lead < 0xC0 ? 1 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4; }

// The value code at a backslash, or null; "\v[" and "\pic[" need a byte after
// "[", and "\v[[" is none.
const ValueCode* MatchValueCode(const std::string& text, size_t at, size_t& headLength) {
  if (at + 3 < text.size() && text[at + 1] == 'v' && text[at + 2] >= '1' && text[at + 2] <= '9' && text[at + 3] == '[') {
    headLength = 4;
    return &kSpareCode;
  }
  for (const ValueCode& c : kValueCodes) {
    const size_t length = std::strlen(c.source);
    if (!StartsAt(text, at, c.source)) continue;
    const bool needsMore = c.kind == kNormal || c.kind == kPicture;
    if (needsMore && at + length >= text.size()) return nullptr;
    if (c.kind == kNormal && text[at + length] == '[') return nullptr;
    headLength = length;
    return &c;
  }
  return nullptr;
}

// Only the heads of codes are stepped over, not their arguments, so both codes of "\c[\v[3]]" are
// recorded, the outer one first. With variablesOnly the other codes are still recognised and
// passed over, but not recorded.
std::vector<Found> Scan(const std::string& text, bool variablesOnly) {
  std::vector<Found> found;
  auto record = [&](size_t at, FoundKind kind, const void* code, size_t length) {
    if (!variablesOnly || kind == kValue) found.push_back({at, kind, code, length});
  };
  for (size_t at = 0; at < text.size();) {
    const char byte = text[at];
    if (byte == kEscape) {
      // A damaged length byte never takes the scan past the end.
      at += at + 1 < text.size() ? static_cast<uint8_t>(text[at + 1]) + 1 : 1;
      continue;
    }
    if (byte == '\r') {
      record(at++, kCarriageReturn, nullptr, 1);
      continue;
    }
    if (byte == '<') {
      auto tag = std::find_if(std::begin(kPlainCodes), std::end(kPlainCodes), [&](const PlainCode& c) {
        return c.source[0] == '<' && StartsAt(text, at, c.source);
      });
      if (tag != std::end(kPlainCodes)) {
        record(at, kPlain, tag, 3);
        at += 3;
      } else {
        ++at;
      }
      continue;
    }
    if (byte != '\\') {
      at += CharBytes(static_cast<uint8_t>(byte));
      continue;
    }
    // Taken as a pair, so the second backslash of "\\v[1]" does not start a variable code, even
    // when variablesOnly leaves the pair unrecorded.
    if (at + 1 < text.size() && text[at + 1] == '\\') {
      record(at, kPlain, &kPlainCodes[0], 2);
      at += 2;
      continue;
    }
    size_t length = 0;
    if (const ValueCode* value = MatchValueCode(text, at, length)) {
      if (value->kind != kPicture || !variablesOnly) record(at, kValue, value, length);
      at += length;
      continue;
    }
    auto plain = std::find_if(std::begin(kPlainCodes), std::end(kPlainCodes),
                              [&](const PlainCode& c) { return c.source[0] == '\\' && StartsAt(text, at, c.source); });
    auto number = std::find_if(std::begin(kNumberCodes), std::end(kNumberCodes),
                               [&](const NumberCode& c) { return StartsAt(text, at, c.source); });
    if (plain != std::end(kPlainCodes)) {
      record(at, kPlain, plain, std::strlen(plain->source));
      at += std::strlen(plain->source);
    } else if (number != std::end(kNumberCodes)) {
      record(at, kNumber, number, std::strlen(number->source));
      at += std::strlen(number->source);
    } else if (at + 1 >= text.size() || !std::strchr(kCodeLetters, text[at + 1])) {
      record(at++, kLoneBackslash, nullptr, 1);
    } else {
      // A code letter follows but no code matches, as in "\foo": the backslash stays as ordinary
      // text. In "\D" no code starts with the letter, so the branch above turns the backslash into
      // a sequence.
      ++at;
    }
  }
  return found;
}

// The length byte counts itself and the code besides the payload, so a whole sequence takes length
// + 1 bytes: "\E" becomes 1, 2, 5. As it is a single byte, a payload can hold at most 253 bytes.
std::string Sequence(uint8_t code, const std::string& payload) {
  std::string sequence{kEscape, static_cast<char>(payload.size() + 2), static_cast<char>(code)};
  return sequence + payload;
}

// Base-64 digits + 14, most significant first; the first may pass 77.
std::string Digits(int value, int count) {
  auto digit = [](int v) { return static_cast<char>(v + kDigitOffset); };
  if (count == 2) return {digit(value / 64), digit(value % 64)};
  return {digit(value / 4096), digit(value / 64 % 64), digit(value % 64)};
}

// A decimal argument: blanks and a sign, then digits; nothing readable is 0.
long ReadNumber(const std::string& text, size_t at) {
  if (at >= text.size()) return 0;
  return std::clamp<long>(std::strtol(text.c_str() + at, nullptr, 10), INT32_MIN, INT32_MAX);
}

// The stored value of a number code, after its range errors.
int StoredValue(const NumberCode& c, long n) {
  // These checks only report; the value is still brought into range below. A colour under 0 gets
  // no message, and "\-" is reported in test play only.
  if (c.code == 2 && n > 9999)
    ShowDataError(FormatMessageText(L"エラー：\\cの[]内は9999以下までしか受け付けません"),
                  FormatMessageText(L"指定色 > %d", static_cast<int>(n)));
  if (c.code == 17 && (n < 0 || n > 3))
    ShowDataError(FormatMessageText(L"エラー：\\fontの[ ]内の値が0～3の範囲を超えています"));
  if (c.code == 7 && RunSettings.TestPlayFlag && (n < -100 || n > 100))
    ShowDataError(FormatMessageText(L"エラー：\\-の数値が-100～100の範囲を超えています"), std::to_string(n));
  // 0 and below become 65535, a value outside the 1 to 60000 that a positive argument can give.
  if (c.code == 12) return n > 60000 ? 60000 : n <= 0 ? 65535 : static_cast<int>(n);
  // The limit of "\m[" is the window width, known only at run time, so the 0 in its table entry is
  // not applied.
  const int high = c.code == 4 ? RunSettings.WindowWidth : c.high;
  // The argument is bounded before the offset is added, so the sum cannot overflow. "\-[-150]"
  // gives -30 here and is stored as 20.
  const long shifted = std::clamp<long>(n, -1000000, 1000000) + c.offset;
  return static_cast<int>(std::clamp<long>(shifted, c.low, high));
}

// "\c[2]" becomes the bytes 1, 6, 2, 14, 14, 16, 1. RestoreTextCodes drops its listed codes only
// at length 5, that is three digits, or two digits and the closing byte, so a new payload or
// closing for one of those entries also changes what it removes.
std::string Encode(const NumberCode& c, int value) {
  std::string payload = c.payload == kOneByte     ? std::string(1, static_cast<char>(value))
                        : c.payload == kTwoDigits ? Digits(value, 2)
                                                  : Digits(value, 3);
  if (c.closing) payload += kEscape;
  return Sequence(c.code, payload);
}

struct Parse {
  int eventId, commonEventId, mapId;
  // Raised to 2 when an inserted database name or text may hold codes. It goes no higher, so a
  // name that contains its own code cannot loop.
  int passLimit = 1;
};

Game_Database& DatabaseOfBase(int base) {
  return base == Game_UserDatabaseBase ? UserDatabase : base == Game_VariableDatabaseBase ? VariableDatabase : SystemDatabase;
}

// A variable id from a base and offsets, or -1 (reported as a bad id) when
// it leaves the id range.
int32_t VariableId(int64_t id) { return id < 0 || id > INT32_MAX ? -1 : static_cast<int32_t>(id); }

std::string IntegerText(int64_t id, const Parse& p) {
  return std::to_string(TextCodeVariables.getInteger(VariableId(id), p.eventId, p.mapId));
}

// A database code "[t]", "[t:d]" or "[t:d:i]" at `at`; false when it has no "]".
bool ConvertDatabaseCode(std::string& text, size_t at, const ValueCode& c, size_t headLength, Parse& p) {
  const size_t open = at + headLength;
  // Separators count only inside the brackets.
  const size_t end = text.find(']', open);
  // The code then stays in the text unchanged, while the other value codes are replaced even
  // without a "]".
  if (end == std::string::npos) return false;
  const size_t first = text.find(':', open);
  const size_t second = first < end ? text.find(':', first + 1) : std::string::npos;
  const long type = ReadNumber(text, open);
  std::string value;
  if (first >= end) {
    value = GetDatabaseTypeName(DatabaseOfBase(c.base), static_cast<int>(type));
  } else if (second >= end) {
    value = GetDatabaseDataName(DatabaseOfBase(c.base), static_cast<int>(type),
                                static_cast<int>(ReadNumber(text, first + 1)), 0);
    p.passLimit = 2;
  } else {
    const int64_t id = (static_cast<int64_t>(c.base) + type) * 1000000 + static_cast<int64_t>(ReadNumber(text, first + 1)) * 100 +
                       ReadNumber(text, second + 1);
    value = TextCodeVariables.getString(VariableId(id));
    // This answer is taken to mean that the item has no text, so its number is read instead. A
    // number holds no codes and needs no second pass.
    if (value == "<<ERROR>>")
      value = IntegerText(id, p);
    else
      p.passLimit = 2;
  }
  text.replace(at, end + 1 - at, value);
  return true;
}

void ConvertValueCode(std::string& text, const Found& f, Parse& p) {
  const ValueCode& c = *static_cast<const ValueCode*>(f.code);
  const size_t at = f.position;
  if (c.kind == kDatabase) {
    if (!ConvertDatabaseCode(text, at, c, f.headLength, p)) ShowDataError(FormatMessageText(c.missingKey));
    return;
  }
  const long n = ReadNumber(text, at + f.headLength);
  size_t end = text.find(']', at);
  if (end == std::string::npos) {
    ShowDataError(FormatMessageText(c.missingKey));
    // Without a "]" only the backslash and the letter after it are replaced: "\v[3" becomes the
    // value followed by "[3".
    end = at + 1;
  }
  std::string value;
  switch (c.kind) {
    case kNormal: value = IntegerText(static_cast<int64_t>(c.base) + n, p); break;
    // "\v2[5]" reads base + 2 * Game_SetSpan + 5. The digit comes from the text, since "\v1[" to
    // "\v9[" share one entry.
    case kSpare: value = IntegerText(static_cast<int64_t>(c.base) + (text[at + 2] - '0') * Game_SetSpan + n, p); break;
    case kString: value = TextCodeVariables.getString(VariableId(static_cast<int64_t>(c.base) + n)); break;
    case kSelf:
      // Set for this one read and put back to -1 right after it, so later reads do not inherit the
      // map. For event 4, "\self[2]" reads base + 42.
      VariableStore.mapSelector = p.mapId;
      value = IntegerText(static_cast<int64_t>(c.base) + static_cast<int64_t>(p.eventId) * 10 + n, p);
      VariableStore.mapSelector = -1;
      break;
    case kCommonSelf: {
      const int64_t id = static_cast<int64_t>(c.base) + static_cast<int64_t>(p.commonEventId) * 100 + n;
      // Arguments 5 to 9 name strings, the others integers: in common event 3, "\cself[7]" reads
      // the string at base + 307.
      value = n >= 5 && n <= 9 ? TextCodeVariables.getString(VariableId(id)) : IntegerText(id, p);
      break;
    }
    case kSystem: value = IntegerText(static_cast<int64_t>(c.base) + n, p); break;
    case kSystemString: value = TextCodeVariables.getString(VariableId(static_cast<int64_t>(c.base) + n)); break;
    case kPicture:
      value = Game_PictureFileNameLookup ? Game_PictureFileNameLookup(static_cast<int>(n)) : "<<NotFound>>";
      break;
    case kDatabase: break;
  }
  text.replace(at, end + 1 - at, value);
}

void ConvertDisplayCode(std::string& text, const Found& f) {
  const size_t at = f.position;
  switch (f.kind) {
    case kCarriageReturn: text.erase(at, 1); return;
    // Gives the same sequence as a doubled backslash, so a second pass cannot take it for the
    // start of a code.
    case kLoneBackslash: text.replace(at, 1, Sequence(1, "")); return;
    case kPlain: text.replace(at, f.headLength, Sequence(static_cast<const PlainCode*>(f.code)->code, "")); return;
    case kNumber: {
      const NumberCode& c = *static_cast<const NumberCode*>(f.code);
      const long n = ReadNumber(text, at + f.headLength);
      size_t end = text.find(']', at);
      if (end == std::string::npos) {
        ShowDataError(FormatMessageText(c.missingKey));
        end = at + 1;
      }
      text.replace(at, end + 1 - at, Encode(c, StoredValue(c, n)));
      return;
    }
    case kValue: return;
  }
}

}  // namespace

std::string (*Game_PictureFileNameLookup)(int number) = nullptr;
// Callable defaults, so the converters need no null check. The picture lookup above starts as null
// and is checked before its call.
Game_TextCodeVariables TextCodeVariables = {[](int32_t, int32_t, int32_t) { return 0; },
                                            [](int32_t) { return std::string(); }, [](int32_t, int32_t) {}};

std::string ParseTextCodes(std::string text, int eventId, int commonEventId, int mapId, bool variablesOnly,
                           bool messageMode, const std::string* prefix, const std::string* suffix, bool atLine) {
  if (atLine && !text.empty() && text[0] == '@') {
    const size_t lineFeed = text.find('\n');
    if (lineFeed == std::string::npos) {
      // An "@" line with no line feed is the whole text: nothing is left of it, and the variable
      // is not written.
      text.clear();
    } else {
      int value = 0;
      // More than nine characters after the "@" could pass the int range, so they are reported and
      // the variable gets 0. With "@12" and a line feed, lineFeed is 3 and 12 is stored.
      if (lineFeed - 1 > 9)
        ShowDataError(FormatMessageText(L"＠後に数字だけでなく、文字が入っている可能性があります"));
      else
        value = static_cast<int>(ReadNumber(text.substr(0, lineFeed), 1));
      TextCodeVariables.setInteger(Game_SystemBase, value);
      text.erase(0, lineFeed + 1);
    }
  }
  // Done after the "@" line is removed, so that the test sees the first byte of the text itself,
  // and before the scan, so that codes in prefix and suffix are converted too.
  if (messageMode) text = (prefix ? *prefix : std::string()) + text + (suffix ? *suffix : std::string());
  Parse p{eventId, commonEventId, mapId};
  for (int pass = 0; pass < p.passLimit; ++pass) {
    // Each pass needs a new scan, because the replacements have moved the positions. Sequences
    // made by the first pass are stepped over whole.
    const std::vector<Found> found = Scan(text, variablesOnly);
    for (auto f = found.rbegin(); f != found.rend(); ++f) {
      if (f->kind == kValue)
        ConvertValueCode(text, *f, p);
      else
        ConvertDisplayCode(text, *f);
    }
  }
  return text;
}
