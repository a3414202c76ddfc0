// Formatted printing and reading for text in any character-code format.
// Both work on decoded 32-bit codes, so one set of rules serves every format.
#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <utility>

#include "Text/Char.h"
#include "Core/Memory.h"
#include "Core/ScratchBuffer.h"

namespace {

// A text decoded into codes ending with 0; Data() is null when there was no room.
class CodeArray {
 public:
  CodeArray(CharCodeFormat f, const void* text) : area_(static_cast<size_t>(CharCode_DecodeToCodes(f, text, nullptr)) + 64, __FILE__, __LINE__) {
    if (area_.data()) CharCode_DecodeToCodes(f, text, Data());
  }
  uint32_t* Data() const { return reinterpret_cast<uint32_t*>(area_.data()); }

 private:
  ScratchBuffer<char, 4096> area_;
};

// va_list travels by reference through the helpers.
struct ArgumentList {
  explicit ArgumentList(va_list source) { va_copy(list, source); }
  ~ArgumentList() { va_end(list); }
  ArgumentList(const ArgumentList&) = delete;
  ArgumentList& operator=(const ArgumentList&) = delete;
  va_list list;
};

uint32_t ReadUnit(const char* p, int unit) {
  uint32_t value = 0;
  switch (unit) {
    case 1: return static_cast<uint8_t>(*p);
    case 2: {
      uint16_t u16;
      std::memcpy(&u16, p, 2);
      return u16;
    }
    default: std::memcpy(&value, p, 4); return value;
  }
}

int UnitsBefore(const char* text, int unit, int most) {
  int n = 0;
  while (n < most && ReadUnit(text + static_cast<size_t>(n) * unit, unit) != 0) ++n;
  return n;
}

bool IsDigit(uint32_t c) { return c >= '0' && c <= '9'; }

// Adds a decimal digit to a count, saturating rather than wrapping.
int AddDigit(int value, uint32_t digit) {
  int d = static_cast<int>(digit - '0');
  return value > (INT_MAX - d) / 10 ? INT_MAX : value * 10 + d;
}

// ---------------------------------------------------------------------------
// Printing

// The output buffer; everything written must leave room for the terminator.
class Output {
 public:
  Output(CharCodeFormat f, int unit, void* buffer, int limit)
      : f_(f), unit_(unit), buffer_(static_cast<char*>(buffer)), room_(static_cast<int64_t>(limit) * unit) {}

  CharCodeFormat Format() const { return f_; }
  int Unit() const { return unit_; }
  bool Stopped() const { return stopped_; }

  void Put(uint32_t code) {
    if (stopped_) return;
    int64_t left = room_ - used_ - unit_;
    int n = CharCode_PutChar(code, f_, buffer_ + used_, static_cast<size_t>(std::min<int64_t>(left, 16)));
    if (n == 0)
      stopped_ = true;
    else
      used_ += n;
  }

  void Repeat(uint32_t code, int count) {
    for (int i = 0; i < count && !stopped_; ++i) Put(code);
  }

  void PutAscii(const char* text, int length) {
    for (int i = 0; i < length && !stopped_; ++i) Put(static_cast<uint8_t>(text[i]));
  }

  // Copies units of f whole character by whole character, so a cut never splits one.
  void PutUnits(const char* text, int units) {
    const char* end = text + static_cast<size_t>(units) * unit_;
    while (text < end && !stopped_) {
      int n = CharCode_GetCharBytes(text, f_);
      if (n <= 0) n = unit_;
      n = static_cast<int>(std::min<ptrdiff_t>(n, end - text));
      if (used_ + n + unit_ > room_) {
        stopped_ = true;
        return;
      }
      std::memcpy(buffer_ + used_, text, n);
      used_ += n;
      text += n;
    }
  }

  // Once only the terminator fits, nothing more is written.
  void CheckRoom() {
    if (room_ - used_ <= unit_) stopped_ = true;
  }

  int Finish() {
    std::memset(buffer_ + used_, 0, unit_);
    return static_cast<int>(used_ / unit_);
  }

 private:
  CharCodeFormat f_;
  int unit_;
  char* buffer_;
  int64_t room_;
  int64_t used_ = 0;
  bool stopped_ = false;
};

enum class IntSize { Default, Short, Long64 };

struct PrintDirective {
  bool left = false, plus = false, space = false, alt = false, zero = false;
  int width = -1;
  int precision = -1;
  IntSize size = IntSize::Default;
  uint32_t conversion = 0;
};

struct FormatCall {
  int wideCall;
  CharCodeFormat narrowFormat, wideFormat;
};

// c and s take the call's own format, C and S the other one.
CharCodeFormat ArgumentFormat(const FormatCall& call, bool own) {
  return (own == (call.wideCall == 0)) ? call.narrowFormat : call.wideFormat;
}

// Reads a directive starting after its '%'. Returns the index after the
// conversion character, or, with conversion left 0, the index of the first
// character that does not belong to one (read again as text).
size_t ParseDirective(const uint32_t* codes, size_t i, ArgumentList& args, PrintDirective& directive) {
  enum Stage { Flags, Width, WidthStar, Point, Precision, PrecisionStar, Size } stage = Flags;
  for (;; ++i) {
    uint32_t c = codes[i];
    if (c == 0) return i;
    if (stage == Flags && c < 128 && std::strchr(" #+-0", static_cast<int>(c))) {
      directive.space |= c == ' ';
      directive.alt |= c == '#';
      directive.plus |= c == '+';
      directive.left |= c == '-';
      directive.zero |= c == '0';
    } else if (IsDigit(c) && stage <= Width) {
      directive.width = AddDigit(stage == Flags ? 0 : directive.width, c);
      stage = Width;
    } else if (IsDigit(c) && (stage == Point || stage == Precision)) {
      directive.precision = AddDigit(directive.precision, c);
      stage = Precision;
    } else if (c == '*' && stage == Flags) {
      int width = va_arg(args.list, int);
      directive.width = width < 0 ? -1 : width;
      stage = WidthStar;
    } else if (c == '*' && stage == Point) {
      int precision = va_arg(args.list, int);
      directive.precision = precision < 0 ? -1 : precision;
      stage = PrecisionStar;
    } else if (c == '.' && stage <= WidthStar) {
      directive.precision = 0;
      stage = Point;
    } else if (stage < Size && (c == 'h' || c == 'l' || c == 'w' || c == 'I')) {
      if (c == 'h') directive.size = IntSize::Short;
      if (c == 'l' && codes[i + 1] == 'l') {
        directive.size = IntSize::Long64;
        ++i;
      }
      if (c == 'I' && codes[i + 1] == '6' && codes[i + 2] == '4') {
        directive.size = IntSize::Long64;
        i += 2;
      } else if (c == 'I' && codes[i + 1] == '3' && codes[i + 2] == '2') {
        i += 2;
      }
      stage = Size;
    } else if (c < 128 && std::strchr("cCdiouxXeEfgGaApsSnZ", static_cast<int>(c))) {
      directive.conversion = c;
      return i + 1;
    } else {
      return i;
    }
  }
}

// Writes padding, sign, prefix, precision zeros and the body in one of the
// three layouts; writeBody puts the bodyUnits units of the body.
template <typename WriteBody>
void Layout(Output& out, const PrintDirective& directive, bool zeroPad, char sign, const char* prefix, int zeros,
            int bodyUnits, WriteBody writeBody) {
  int prefixLength = static_cast<int>(std::strlen(prefix));
  int64_t padding = static_cast<int64_t>(directive.width) - zeros - (sign ? 1 : 0) - prefixLength - bodyUnits;
  int pad = static_cast<int>(std::max<int64_t>(padding, 0));
  auto head = [&] {
    if (sign) out.Put(static_cast<uint8_t>(sign));
    out.PutAscii(prefix, prefixLength);
  };
  if (directive.left) {
    head();
    out.Repeat('0', zeros);
    writeBody();
    out.Repeat(' ', pad);
  } else if (zeroPad) {
    head();
    out.Repeat('0', pad + zeros);
    writeBody();
  } else {
    out.Repeat(' ', pad);
    head();
    out.Repeat('0', zeros);
    writeBody();
  }
}

void FormatInteger(Output& out, PrintDirective directive, ArgumentList& args) {
  uint32_t c = directive.conversion;
  uint64_t magnitude = 0;
  char sign = 0;
  if (c == 'd' || c == 'i') {
    int64_t value = directive.size == IntSize::Long64 ? va_arg(args.list, int64_t) : va_arg(args.list, int);
    if (directive.size == IntSize::Short) value = static_cast<int16_t>(value);
    magnitude = value < 0 ? 0 - static_cast<uint64_t>(value) : static_cast<uint64_t>(value);
    sign = value < 0 ? '-' : directive.plus ? '+' : directive.space ? ' ' : 0;
  } else if (c == 'p') {
    magnitude = va_arg(args.list, unsigned);
    directive.precision = 8;
  } else {
    magnitude = directive.size == IntSize::Long64 ? va_arg(args.list, uint64_t) : va_arg(args.list, unsigned);
    if (directive.size == IntSize::Short) magnitude = static_cast<uint16_t>(magnitude);
  }
  unsigned radix = c == 'o' ? 8 : (c == 'x' || c == 'X' || c == 'p') ? 16 : 10;
  const char* digitSet = (c == 'X' || c == 'p') ? "0123456789ABCDEF" : "0123456789abcdef";
  const char* prefix = "";
  if (directive.alt) prefix = c == 'o' ? "0" : c == 'x' ? "0x" : (c == 'X' || c == 'p') ? "0X" : "";

  char digits[24];
  int count = 0;
  if (magnitude == 0 && directive.precision == 0) digits[sizeof digits - ++count] = '0';
  for (; magnitude != 0; magnitude /= radix) digits[sizeof digits - ++count] = digitSet[magnitude % radix];
  int precision = directive.precision < 0 ? 1 : directive.precision;
  int zeros = std::max(precision - count, 0);
  bool zeroPad = directive.zero && !directive.left && directive.precision < 0;
  Layout(out, directive, zeroPad, sign, prefix, zeros, count, [&] { out.PutAscii(digits + sizeof digits - count, count); });
}

// ---- Floating point: decimal arithmetic in double precision, rounding up
// only when the rest after the last digit is above one half.

int Digit(double x) { return static_cast<int>(std::fmod(x, 10.0)); }

// Integer part, point and fraction digits of a non-negative finite value.
int FixedBody(double x, int precision, bool alt, char* text) {
  for (int pass = 0;; ++pass) {
    double fraction = std::fmod(x, 1.0);
    double integer = x - fraction;
    char reversed[330];
    int count = 0;
    do {
      int d = Digit(integer);
      reversed[count++] = static_cast<char>('0' + d);
      integer = (integer - d) / 10;
    } while (integer >= 1);
    int n = 0;
    while (count > 0) text[n++] = reversed[--count];
    if (precision > 0 || alt) text[n++] = '.';
    double scale = 1;
    for (int k = 0; k < precision; ++k) {
      scale /= 10;
      fraction *= 10;
      int d = Digit(fraction);
      fraction -= d;
      text[n++] = static_cast<char>('0' + d);
    }
    if (pass == 1 || Digit(fraction * 10) <= 5) return n;
    x += scale;
  }
}

struct Scientific {
  double value;  // the magnitude after rounding
  int exponent;
};

// text[0] gets the first digit, text[1] '.', text[2...] the next `count` digits.
Scientific ScientificDigits(double x, int count, char* text) {
  for (int pass = 0;; ++pass) {
    double m = x, scale = 1;
    int exponent = 0;
    if (x >= 1) {
      for (; m >= 10; ++exponent) m /= 10, scale *= 10;
    } else if (x != 0) {
      for (; m < 1; --exponent) m *= 10, scale /= 10;
    }
    text[0] = static_cast<char>('0' + Digit(m));
    text[1] = '.';
    double fraction = std::fmod(m, 1.0);
    for (int k = 0; k < count; ++k) {
      scale /= 10;
      fraction *= 10;
      int d = Digit(fraction);
      fraction -= d;
      text[2 + k] = static_cast<char>('0' + d);
    }
    // Rounding the largest values up would overflow; they keep their digits.
    if (pass == 1 || Digit(fraction * 10) <= 5 || std::isinf(x + scale)) return {x, exponent};
    x += scale;
  }
}

int AppendExponent(char* text, int n, char letter, int exponent, int minDigits) {
  text[n++] = letter;
  text[n++] = exponent < 0 ? '-' : '+';
  int magnitude = std::abs(exponent);
  char digits[8];
  int count = 0;
  do {
    digits[count++] = static_cast<char>('0' + magnitude % 10);
    magnitude /= 10;
  } while (magnitude != 0 || count < minDigits);
  while (count > 0) text[n++] = digits[--count];
  return n;
}

int ExponentBody(double x, int precision, bool alt, bool upper, char* text) {
  Scientific s = ScientificDigits(x, precision, text);
  int n = (precision > 0 || alt) ? 2 + precision : 1;
  return AppendExponent(text, n, upper ? 'E' : 'e', s.exponent, 3);
}

int GeneralBody(double x, int precision, bool alt, bool upper, char* text) {
  int p = precision < 0 ? 6 : precision == 0 ? 1 : precision;
  Scientific s = ScientificDigits(x, p - 1, text);
  int last = -1;
  for (int k = 0; k < p - 1; ++k)
    if (text[2 + k] != '0') last = k;
  int e = s.exponent;
  if (e < -4 || e >= p) {
    int digits = alt ? p - 1 : last + 1;
    int n = (digits > 0 || alt) ? 2 + digits : 1;
    return AppendExponent(text, n, upper ? 'E' : 'e', e, 3);
  }
  int fixed = alt ? p - 1 - e : std::max(last - e + 1, 0);
  if (!alt && e < 0) fixed = std::min(fixed, p - 1 - e);
  return FixedBody(s.value, fixed, alt, text);
}

int HexBody(double x, int precision, bool alt, bool upper, char* text) {
  double m = x;
  int exponent = 0;
  if (x >= 1) {
    for (; m >= 2; ++exponent) m /= 2;
  } else if (x != 0) {
    for (; m < 1; --exponent) m *= 2;
  }
  const char* digitSet = upper ? "0123456789ABCDEF" : "0123456789abcdef";
  int n = 0;
  for (int pass = 0;; ++pass) {
    n = 0;
    text[n++] = '0';
    text[n++] = 'x';
    text[n++] = static_cast<char>('0' + static_cast<int>(m));
    if (precision > 0 || alt) text[n++] = '.';
    double fraction = std::fmod(m, 1.0), scale = 1;
    for (int k = 0; k < precision; ++k) {
      scale /= 16;
      fraction *= 16;
      int d = static_cast<int>(std::fmod(fraction, 16.0));
      fraction -= d;
      text[n++] = digitSet[d];
    }
    if (pass == 1 || static_cast<int>(std::fmod(fraction * 16, 16.0)) <= 8) break;
    m += scale;
  }
  return AppendExponent(text, n, upper ? 'P' : 'p', exponent, 1);
}

// "1.#INF" and "1.#QNAN" cut to q characters after the point.
int NonFiniteBody(bool nan, int q, bool alt, char* text) {
  static const char* const kRows[2][6] = {{"1", "1.$", "1.#J", "1.#IO", "1.#INF", "1.#INF"},
                                          {"1", "1.$", "1.#R", "1.#QO", "1.#QNB", "1.#QNAN"}};
  const char* row = (q == 0 && alt) ? "1." : kRows[nan ? 1 : 0][q < 5 ? q : 5];
  int n = static_cast<int>(std::strlen(row));
  std::memcpy(text, row, n);
  return n;
}

int NonFiniteFixed(bool nan, int q, bool alt, char* text) {
  int n = NonFiniteBody(nan, q, alt, text);
  for (int after = n - 2; q > 0 && after < q; ++after) text[n++] = '0';
  return n;
}

int FloatBody(double value, int precision, uint32_t c, bool alt, char* text) {
  bool upper = c == 'E' || c == 'G' || c == 'A';
  double x = std::fabs(value);
  int q = precision < 0 ? 6 : precision;
  if (std::isfinite(value)) {
    switch (c) {
      case 'f': return FixedBody(x, q, alt, text);
      case 'e': case 'E': return ExponentBody(x, q, alt, upper, text);
      case 'g': case 'G': return GeneralBody(x, precision, alt, upper, text);
      default: return HexBody(x, q, alt, upper, text);
    }
  }
  bool nan = std::isnan(value);
  switch (c) {
    case 'f': return NonFiniteFixed(nan, q, alt, text);
    case 'e': case 'E': {
      int n = NonFiniteFixed(nan, q, alt, text);
      text[n++] = upper ? 'E' : 'e';
      std::memcpy(text + n, "+000", 4);
      return n + 4;
    }
    case 'g': case 'G': return NonFiniteBody(nan, q == 0 ? 0 : q - 1, alt, text);
    default: {
      text[0] = '0';
      text[1] = 'x';
      int n = 2 + NonFiniteFixed(nan, q, alt, text + 2);
      text[n++] = upper ? 'P' : 'p';
      text[n++] = '+';
      text[n++] = '0';
      return n;
    }
  }
}

// Room for up to 309 integer digits, the point or an exponent besides the precision's digits.
constexpr int kFloatSlack = 320;
constexpr int kLargestStackPrecision = 1024;

void FormatFloat(Output& out, const PrintDirective& directive, ArgumentList& args) {
  double value = va_arg(args.list, double);
  int precision = directive.precision;
  ScratchBuffer<char, kLargestStackPrecision + kFloatSlack> area(static_cast<size_t>(std::max(precision, 6)) + kFloatSlack,
                                                                __FILE__, __LINE__);
  char* text = area.data();
  if (!text) {
    // Without heap room the digits are cut to what the stack part holds.
    precision = kLargestStackPrecision;
    text = area.stack();
  }
  int n = FloatBody(value, precision, directive.conversion, directive.alt, text);
  char sign = value < 0 ? '-' : directive.plus ? '+' : directive.space ? ' ' : 0;
  Layout(out, directive, directive.zero && !directive.left, sign, "", 0, n, [&] { out.PutAscii(text, n); });
}

void FormatCharacter(Output& out, const PrintDirective& directive, const FormatCall& call, ArgumentList& args) {
  CharCodeFormat from = ArgumentFormat(call, directive.conversion == 'c');
  uint32_t code = va_arg(args.list, unsigned);
  int fromUnit = CharCode_GetUnitSize(from);
  if (fromUnit == 1) code &= 0xFF;
  if (fromUnit == 2) code &= 0xFFFF;
  uint32_t converted = from == out.Format() ? code : CharCode_ConvertChar(code, from, out.Format());
  // A character without a counterpart is left out rather than cutting the text with a zero unit.
  int bytes = (code != 0 && converted == 0) ? 0 : CharCode_PutChar(converted, out.Format(), nullptr, 16);
  Layout(out, directive, directive.zero && !directive.left, 0, "", 0, bytes / out.Unit(), [&] {
    if (bytes > 0) out.Put(converted);
  });
}

void FormatString(Output& out, const PrintDirective& directive, const FormatCall& call, ArgumentList& args) {
  CharCodeFormat from = ArgumentFormat(call, directive.conversion == 's');
  const void* argument = va_arg(args.list, const void*);
  if (!argument) return;
  const char* text = static_cast<const char*>(argument);
  int bytes = from == out.Format() ? 0 : CharCode_ConvertString(argument, -1, from, nullptr, 0, out.Format());
  ScratchBuffer<char, 512> area(static_cast<size_t>(std::max(bytes, 0)), __FILE__, __LINE__);
  if (from != out.Format()) {
    if (bytes <= 0 || !area.data()) return;
    CharCode_ConvertString(argument, -1, from, area.data(), static_cast<size_t>(bytes), out.Format());
    text = area.data();
  }
  int units = UnitsBefore(text, out.Unit(), directive.precision < 0 ? INT_MAX : directive.precision);
  Layout(out, directive, directive.zero && !directive.left, 0, "", 0, units, [&] { out.PutUnits(text, units); });
}

void Convert(Output& out, const PrintDirective& directive, const FormatCall& call, ArgumentList& args) {
  switch (directive.conversion) {
    case 'c': case 'C': FormatCharacter(out, directive, call, args); break;
    case 's': case 'S': FormatString(out, directive, call, args); break;
    case 'e': case 'E': case 'f': case 'g': case 'G': case 'a': case 'A': FormatFloat(out, directive, args); break;
    case 'n': case 'Z': break;
    default: FormatInteger(out, directive, args); break;
  }
}

// ---------------------------------------------------------------------------
// Reading

bool IsSpace(uint32_t c) { return c == 9 || c == 10 || c == 13 || c == 32; }

int DigitValue(uint32_t c, unsigned radix) {
  int v = IsDigit(c) ? static_cast<int>(c - '0')
          : (c >= 'a' && c <= 'f') ? static_cast<int>(c - 'a' + 10)
          : (c >= 'A' && c <= 'F') ? static_cast<int>(c - 'A' + 10)
                                   : -1;
  return v < static_cast<int>(radix) ? v : -1;
}

constexpr int kMostDigits = 255;
constexpr int kMostExponent = 1000;  // far past where any mantissa becomes 0 or infinity

struct ScanDirective {
  bool suppress = false;
  int width = -1;
  IntSize size = IntSize::Default;
  bool isDouble = false;
  uint32_t conversion = 0;
};

// The input characters one conversion may take: no more than its width.
class Field {
 public:
  Field(const uint32_t* codes, size_t& position, int width)
      : codes_(codes), position_(position), left_(width < 0 ? INT_MAX : width) {}
  uint32_t Peek() const { return left_ > 0 ? codes_[position_] : 0; }
  void Take() {
    ++position_;
    --left_;
  }
  bool TakeIf(uint32_t a, uint32_t b) {
    uint32_t c = Peek();
    if (c == 0 || (c != a && c != b)) return false;
    Take();
    return true;
  }

 private:
  const uint32_t* codes_;
  size_t& position_;
  int left_;
};

class Reader {
 public:
  Reader(CharCodeFormat f, const FormatCall& call, const uint32_t* input, const uint32_t* format, ArgumentList& args)
      : f_(f), call_(call), input_(input), format_(format), args_(args) {}

  int Run() {
    int count = 0;
    while (format_[fi_] != 0) {
      uint32_t c = format_[fi_];
      if (IsSpace(c)) {
        while (IsSpace(format_[fi_])) ++fi_;
        while (IsSpace(input_[pos_])) ++pos_;
        if (input_[pos_] == 0) break;
      } else if (c != '%' || format_[fi_ + 1] == '%') {
        MatchText();
      } else {
        ScanDirective directive;
        if (!ParseDirective(directive) || !Convert(directive)) break;
        if (!directive.suppress) ++count;
      }
    }
    return count;
  }

 private:
  // A run of text ('%%' stands for one '%') is compared with the input, each
  // character read taken, up to the first one that differs or the input's
  // end; either way the reading goes on after the run.
  void MatchText() {
    size_t end = fi_;
    while (format_[end] != 0 && !IsSpace(format_[end]) && (format_[end] != '%' || format_[end + 1] == '%'))
      end += format_[end] == '%' ? 2 : 1;
    while (fi_ < end && input_[pos_] != 0) {
      const uint32_t in = input_[pos_++];
      if (in != format_[fi_]) break;
      fi_ += format_[fi_] == '%' ? 2 : 1;
    }
    fi_ = end;
  }

  bool ParseDirective(ScanDirective& directive) {
    ++fi_;
    if (format_[fi_] == '*') {
      directive.suppress = true;
      ++fi_;
    }
    if (IsDigit(format_[fi_])) {
      directive.width = 0;
      while (IsDigit(format_[fi_])) directive.width = AddDigit(directive.width, format_[fi_++]);
      if (directive.width == 0) return false;
    }
    uint32_t c = format_[fi_];
    if (c == 'h' || c == 'H') {
      directive.size = IntSize::Short;
      ++fi_;
    } else if (c == 'I' && format_[fi_ + 1] == '6' && format_[fi_ + 2] == '4') {
      directive.size = IntSize::Long64;
      fi_ += 3;
    } else if (c == 'l' || c == 'L') {
      directive.isDouble = true;
      ++fi_;
    }
    directive.conversion = format_[fi_];
    if (directive.conversion == 0) return false;
    ++fi_;
    return true;
  }

  bool Convert(const ScanDirective& directive) {
    uint32_t c = directive.conversion;
    if (c != 'c' && c != 'C') {
      while (IsSpace(input_[pos_])) ++pos_;
      if (input_[pos_] == 0) return false;
    }
    if (c < 128 && std::strchr("dDuUxXoOiI", static_cast<int>(c))) return ReadInteger(directive);
    if (c < 128 && std::strchr("eEfFgG", static_cast<int>(c))) return ReadFloat(directive);
    if (c < 128 && std::strchr("cCsS", static_cast<int>(c))) return ReadText(directive);
    if (c == '[') return ReadSet(directive);
    return false;
  }

  template <typename T>
  void Store(const ScanDirective& directive, T value) {
    if (!directive.suppress) *static_cast<T*>(va_arg(args_.list, void*)) = value;
  }

  bool ReadInteger(const ScanDirective& directive) {
    Field field(input_, pos_, directive.width);
    bool negative = field.TakeIf('-', '-');
    uint32_t c = directive.conversion | 0x20;
    unsigned radix = c == 'x' ? 16 : c == 'o' ? 8 : 10;
    int digits = 0;
    if (c == 'i' && field.Peek() == '0') {
      field.Take();
      digits = 1;
      // Only a lower-case 'x' makes hexadecimal; "0X" reads the 0 in octal.
      radix = field.TakeIf('x', 'x') ? 16 : 8;
    }
    int most = directive.width < 0 ? kMostDigits : INT_MAX;
    uint64_t value = 0;
    for (int v; digits < most && (v = DigitValue(field.Peek(), radix)) >= 0; ++digits) {
      value = value * radix + static_cast<unsigned>(v);
      field.Take();
    }
    if (digits == 0) return false;
    if (negative) value = 0 - value;
    if (directive.size == IntSize::Long64)
      Store(directive, static_cast<int64_t>(value));
    else if (directive.size == IntSize::Short)
      Store(directive, static_cast<int16_t>(value));
    else
      Store(directive, static_cast<int32_t>(value));
    return true;
  }

  bool ReadFloat(const ScanDirective& directive) {
    Field field(input_, pos_, directive.width);
    bool negative = field.TakeIf('-', '-');
    int whole[kMostDigits];
    int wholeDigits = 0;
    for (; wholeDigits < kMostDigits && IsDigit(field.Peek()); field.Take())
      whole[wholeDigits++] = static_cast<int>(field.Peek() - '0');
    double fraction = 0, place = 1;
    int fractionDigits = 0;
    if (field.TakeIf('.', '.')) {
      for (; fractionDigits < kMostDigits && IsDigit(field.Peek()); field.Take(), ++fractionDigits) {
        place /= 10;
        fraction += static_cast<int>(field.Peek() - '0') * place;
      }
    }
    if (wholeDigits == 0 && fractionDigits == 0) return false;
    int exponent = 0;
    if (field.TakeIf('e', 'E')) {
      bool negativeExponent = field.TakeIf('-', '-');
      if (!negativeExponent) field.TakeIf('+', '+');
      for (int n = 0; n < kMostDigits && IsDigit(field.Peek()); field.Take(), ++n)
        exponent = std::min(exponent * 10 + static_cast<int>(field.Peek() - '0'), kMostExponent);
      if (negativeExponent) exponent = -exponent;
    }
    double integer = 0, power = 1;
    for (int k = wholeDigits - 1; k >= 0; --k, power *= 10) integer += whole[k] * power;
    double value = integer + fraction;
    for (; exponent > 0; --exponent) value *= 10;
    for (; exponent < 0; ++exponent) value /= 10;
    if (negative) value = -value;
    if (directive.isDouble)
      Store(directive, value);
    else
      Store(directive, static_cast<float>(value));
    return true;
  }

  // c, C, s and S: the width counts the units written, so it bounds the caller's buffer.
  bool ReadText(const ScanDirective& directive) {
    bool isString = (directive.conversion | 0x20) == 's';
    if (isString && directive.width < 0) return false;
    CharCodeFormat to = ArgumentFormat(call_, directive.conversion == 'c' || directive.conversion == 's');
    int unit = CharCode_GetUnitSize(to);
    if (unit < 0) return false;
    char* out = directive.suppress ? nullptr : static_cast<char*>(va_arg(args_.list, void*));
    size_t room = static_cast<size_t>(directive.width < 0 ? 1 : directive.width) * unit;
    size_t used = 0;
    for (uint32_t c; (c = input_[pos_]) != 0 && !(isString && IsSpace(c));) {
      uint32_t code = to == f_ ? c : CharCode_ConvertChar(c, f_, to);
      int bytes = code == 0 ? 0 : CharCode_PutChar(code, to, nullptr, 16);
      if (used + bytes > room) break;
      if (out && bytes > 0) CharCode_PutChar(code, to, out + used, static_cast<size_t>(bytes));
      used += bytes;
      ++pos_;
    }
    if (out && isString) std::memset(out + used, 0, unit);
    // c and C count even when the input has ended and nothing was copied.
    return true;
  }

  bool InSet(uint32_t c, size_t begin, size_t end) const {
    for (size_t k = begin; k < end; ++k) {
      if (k + 2 < end && format_[k + 1] == '-') {
        uint32_t low = format_[k] & 0xFF, high = format_[k + 2] & 0xFF;
        if (low > high) std::swap(low, high);
        if (c >= low && c <= high) return true;
        k += 2;
      } else if (format_[k] == c) {
        return true;
      }
    }
    return false;
  }

  // [set]: copied in the input's own format, the width counting the units written.
  bool ReadSet(const ScanDirective& directive) {
    bool invert = format_[fi_] == '^';
    size_t begin = fi_ + (invert ? 1 : 0), end = begin;
    while (format_[end] != 0 && format_[end] != ']') ++end;
    if (format_[end] == 0 || directive.size != IntSize::Default || directive.isDouble || directive.width < 0) return false;
    fi_ = end + 1;
    int unit = CharCode_GetUnitSize(f_);
    char* out = directive.suppress ? nullptr : static_cast<char*>(va_arg(args_.list, void*));
    size_t room = static_cast<size_t>(directive.width) * unit, used = 0;
    for (uint32_t c; (c = input_[pos_]) != 0 && InSet(c, begin, end) != invert;) {
      int bytes = CharCode_PutChar(c, f_, nullptr, 16);
      if (used + bytes > room) break;
      if (out) CharCode_PutChar(c, f_, out + used, static_cast<size_t>(bytes));
      used += bytes;
      ++pos_;
    }
    // An empty match stores an empty string and the reading goes on.
    if (out) std::memset(out + used, 0, unit);
    return true;
  }

  CharCodeFormat f_;
  const FormatCall& call_;
  const uint32_t* input_;
  const uint32_t* format_;
  ArgumentList& args_;
  size_t pos_ = 0;
  size_t fi_ = 0;
};

}  // namespace

int CharCode_FormatStringV(CharCodeFormat f, int wideCall, CharCodeFormat narrowFormat, CharCodeFormat wideFormat,
                           void* buffer, int limit, const void* formatText, va_list arguments) {
  int unit = CharCode_GetUnitSize(f);
  if (unit < 0 || !buffer || limit < 1) return 0;
  Output out(f, unit, buffer, limit);
  if (!formatText) return out.Finish();
  CodeArray decoded(f, formatText);
  const uint32_t* codes = decoded.Data();
  if (!codes) return -1;
  ArgumentList args(arguments);
  const FormatCall call{wideCall, narrowFormat, wideFormat};
  out.CheckRoom();
  size_t i = 0;
  while (!out.Stopped() && codes[i] != 0) {
    if (codes[i] != '%' || codes[i + 1] == '%') {
      out.Put(codes[i]);
      i += codes[i] == '%' ? 2 : 1;
    } else {
      PrintDirective directive;
      i = ParseDirective(codes, i + 1, args, directive);
      if (directive.conversion == 0) continue;
      Convert(out, directive, call, args);
    }
    out.CheckRoom();
  }
  return out.Finish();
}

int CharCode_FormatString(CharCodeFormat f, int wideCall, CharCodeFormat narrowFormat, CharCodeFormat wideFormat,
                          void* buffer, int limit, const void* formatText, ...) {
  va_list arguments;
  va_start(arguments, formatText);
  int result = CharCode_FormatStringV(f, wideCall, narrowFormat, wideFormat, buffer, limit, formatText, arguments);
  va_end(arguments);
  return result;
}

int CharCode_FormatStringUnboundedV(CharCodeFormat f, int wideCall, CharCodeFormat narrowFormat,
                                    CharCodeFormat wideFormat, void* buffer, const void* formatText,
                                    va_list arguments) {
  return CharCode_FormatStringV(f, wideCall, narrowFormat, wideFormat, buffer, INT_MAX, formatText, arguments);
}

int CharCode_FormatStringUnbounded(CharCodeFormat f, int wideCall, CharCodeFormat narrowFormat,
                                   CharCodeFormat wideFormat, void* buffer, const void* formatText, ...) {
  va_list arguments;
  va_start(arguments, formatText);
  int result = CharCode_FormatStringUnboundedV(f, wideCall, narrowFormat, wideFormat, buffer, formatText, arguments);
  va_end(arguments);
  return result;
}

int CharCode_ScanStringV(CharCodeFormat f, int wideCall, CharCodeFormat narrowFormat, CharCodeFormat wideFormat,
                         const void* input, const void* formatText, va_list arguments) {
  if (CharCode_GetUnitSize(f) < 0 || !input || !formatText) return 0;
  CodeArray decodedInput(f, input), decodedFormat(f, formatText);
  if (!decodedInput.Data() || !decodedFormat.Data()) return 0;
  ArgumentList args(arguments);
  const FormatCall call{wideCall, narrowFormat, wideFormat};
  return Reader(f, call, decodedInput.Data(), decodedFormat.Data(), args).Run();
}

int CharCode_ScanString(CharCodeFormat f, int wideCall, CharCodeFormat narrowFormat, CharCodeFormat wideFormat,
                        const void* input, const void* formatText, ...) {
  va_list arguments;
  va_start(arguments, formatText);
  int result = CharCode_ScanStringV(f, wideCall, narrowFormat, wideFormat, input, formatText, arguments);
  va_end(arguments);
  return result;
}
