#include "presentation/TextCodes.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "data/DataErrors.h"
#include "messages/MessageTable.h"
#include "startup/GameSettings.h"

namespace {

constexpr char kEscape = 1;
constexpr int kDigitOffset = 14;

// A code without argument: the source replaced and its internal code.
struct PlainCode {
  const char* source;
  uint8_t code;
};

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
  bool closing;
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

// First letters after "\" that name a code (value codes included).
constexpr char kCodeLetters[] = "\\vsbcufmwEN-riAp><.!^";

struct Found {
  size_t position;
  const PlainCode* plain;
  const NumberCode* number;
  bool lone;
};

bool StartsAt(const std::string& text, size_t at, const char* name) {
  return text.compare(at, std::strlen(name), name) == 0;
}

int CharBytes(uint8_t lead) { return lead < 0xC0 ? 1 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4; }

std::vector<Found> Scan(const std::string& text) {
  std::vector<Found> found;
  for (size_t at = 0; at < text.size();) {
    const char byte = text[at];
    if (byte == kEscape) {
      // A damaged length byte never takes the scan past the end.
      at += at + 1 < text.size() ? static_cast<uint8_t>(text[at + 1]) + 1 : 1;
      continue;
    }
    if (byte == '\r') {
      found.push_back({at++, nullptr, nullptr, false});
      continue;
    }
    if (byte != '\\' && byte != '<') {
      at += CharBytes(static_cast<uint8_t>(byte));
      continue;
    }
    auto plain = std::find_if(std::begin(kPlainCodes), std::end(kPlainCodes),
                              [&](const PlainCode& c) { return StartsAt(text, at, c.source); });
    auto number = std::find_if(std::begin(kNumberCodes), std::end(kNumberCodes),
                               [&](const NumberCode& c) { return StartsAt(text, at, c.source); });
    if (plain != std::end(kPlainCodes)) {
      found.push_back({at, plain, nullptr, false});
      at += std::strlen(plain->source);
    } else if (number != std::end(kNumberCodes)) {
      found.push_back({at, nullptr, number, false});
      at += std::strlen(number->source);
    } else if (byte == '\\' && (at + 1 >= text.size() || !std::strchr(kCodeLetters, text[at + 1]))) {
      found.push_back({at++, nullptr, nullptr, true});
    } else {
      ++at;
    }
  }
  return found;
}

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

// The stored value of a number code, after its range errors.
int StoredValue(const NumberCode& c, long n) {
  if (c.code == 2 && n > 9999)
    ShowDataError(FormatMessageText(L"エラー：\\cの[]内は9999以下までしか受け付けません") + "\n" +
                  FormatMessageText(L"指定色 > %d", static_cast<int>(n)));
  if (c.code == 17 && (n < 0 || n > 3))
    ShowDataError(FormatMessageText(L"エラー：\\fontの[ ]内の値が0～3の範囲を超えています"));
  if (c.code == 7 && RunSettings.TestPlayFlag && (n < -100 || n > 100))
    ShowDataError(FormatMessageText(L"エラー：\\-の数値が-100～100の範囲を超えています") + "\n" + std::to_string(n));
  if (c.code == 12) return n > 60000 ? 60000 : n <= 0 ? 65535 : static_cast<int>(n);
  const int high = c.code == 4 ? RunSettings.WindowWidth : c.high;
  const long shifted = std::clamp<long>(n, -1000000, 1000000) + c.offset;
  return static_cast<int>(std::clamp<long>(shifted, c.low, high));
}

std::string Encode(const NumberCode& c, int value) {
  std::string payload = c.payload == kOneByte     ? std::string(1, static_cast<char>(value))
                        : c.payload == kTwoDigits ? Digits(value, 2)
                                                  : Digits(value, 3);
  if (c.closing) payload += kEscape;
  return Sequence(c.code, payload);
}

}  // namespace

std::string ConvertDisplayCodes(std::string text) {
  const std::vector<Found> found = Scan(text);
  for (auto code = found.rbegin(); code != found.rend(); ++code) {
    const size_t at = code->position;
    if (code->lone) {
      text.replace(at, 1, Sequence(1, ""));
    } else if (code->plain) {
      text.replace(at, std::strlen(code->plain->source), Sequence(code->plain->code, ""));
    } else if (code->number) {
      const NumberCode& c = *code->number;
      const size_t open = at + std::strlen(c.source);
      const long n = std::strtol(text.c_str() + open, nullptr, 10);
      size_t end = text.find(']', at);
      if (end == std::string::npos) {
        ShowDataError(FormatMessageText(c.missingKey));
        end = at + 1;
      }
      text.replace(at, end + 1 - at, Encode(c, StoredValue(c, n)));
    } else {
      text.erase(at, 1);
    }
  }
  return text;
}
