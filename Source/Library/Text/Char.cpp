// Character-code formats: reading and writing single characters, mapping
// codes between formats and converting strings.
#include "Text/Char.h"

#include <array>
#include <atomic>
#include <climits>
#include <cstring>
#include <mutex>
#include <type_traits>
#include <utility>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "Core/BaseFunc.h"
#include "Windows/CharWin.h"

namespace {

// The layout families that the templates below branch on. Several formats share one, and None
// stands for a format that can be neither read nor written.
enum class Encoding { None, ShiftJis, DoubleByte, SingleByte, Utf16, Utf32, Utf8 };

constexpr Encoding EncodingOf(CharCodeFormat format) {
  switch (format) {
    case CharCode_ShiftJis: return Encoding::ShiftJis;
    case CharCode_Gbk:
    case CharCode_Uhc:
    case CharCode_Big5: return Encoding::DoubleByte;
    case CharCode_Windows1252:
    case CharCode_Iso8859_15:
    case CharCode_Ascii: return Encoding::SingleByte;
    case CharCode_Utf16LE:
    case CharCode_Utf16BE: return Encoding::Utf16;
    case CharCode_Utf32LE:
    case CharCode_Utf32BE: return Encoding::Utf32;
    case CharCode_Utf8: return Encoding::Utf8;
    default: return Encoding::None;
  }
}

// Bytes per unit, which is also the size of the terminator. The -1 of an unknown format must be
// caught before it is used as a size, as CharCode_ConvertString does.
constexpr int UnitSizeOf(CharCodeFormat format) {
  switch (EncodingOf(format)) {
    case Encoding::None: return -1;
    case Encoding::Utf16: return 2;
    case Encoding::Utf32: return 4;
    default: return 1;
  }
}

constexpr bool IsBigEndian(CharCodeFormat format) {
  return format == CharCode_Utf16BE || format == CharCode_Utf32BE;
}

constexpr bool IsUnicode(CharCodeFormat format) {
  Encoding e = EncodingOf(format);
  return e == Encoding::Utf16 || e == Encoding::Utf32 || e == Encoding::Utf8;
}

constexpr bool IsShiftJisLead(uint32_t byte) { return (byte >= 0x81 && byte <= 0x9F) || (byte >= 0xE0 && byte <= 0xFC); }

// Formats with code-page tables, in table order.
constexpr CharCodeFormat kTableFormats[] = {CharCode_ShiftJis, CharCode_Gbk,         CharCode_Uhc,
                                            CharCode_Big5,     CharCode_Windows1252, CharCode_Iso8859_15};
constexpr int kTableCount = sizeof(kTableFormats) / sizeof(kTableFormats[0]);

// The position found is also the index into g_charCode.tables. Shift-JIS has to stay first,
// because the direct converters take tables[0] for it without asking.
constexpr int TableIndexOf(CharCodeFormat format) {
  for (int i = 0; i < kTableCount; ++i)
    if (kTableFormats[i] == format) return i;
  return -1;
}

// Zero in either array means no mapping, which is why the converters leave out characters that map
// to 0. The arrays are filled once, under the once flag, and read without a lock after built is
// set.
struct CodeTable {
  uint16_t forward[65536]{};  // character code -> UTF-16 unit
  uint16_t reverse[65536]{};  // UTF-16 unit -> character code
  std::once_flag once;
  std::atomic<bool> built{false};
};

// Process-wide state. A zero format means that none has been chosen yet, and the getters at the
// end then ask for the default.
struct CharCodeState {
  CodeTable tables[kTableCount];
  CharCodeFormat narrowFormat = 0;
  CharCodeFormat wideFormat = 0;
  int charSet = 0;
};
CharCodeState g_charCode;

// The eight places where ISO 8859-15 differs from code page 1252.
constexpr std::pair<uint8_t, uint16_t> kIso8859_15Changes[] = {
    {0xA4, 0x20AC}, {0xA6, 0x0160}, {0xA8, 0x0161}, {0xB4, 0x017D},
    {0xB8, 0x017E}, {0xBC, 0x0152}, {0xBD, 0x0153}, {0xBE, 0x0178},
};

// Fills both directions by asking the platform about one candidate code after another. ISO 8859-15
// starts from code page 1252 and then has its differing places overwritten.
void BuildTable(CodeTable& table, CharCodeFormat format) {
  const unsigned int codePage = format == CharCode_Iso8859_15 ? CharCode_Windows1252 : format;
  // Increasing order: of several codes with one UTF-16 unit the highest ends up in reverse.
  auto tryCode = [&](uint32_t code) {
    char bytes[3] = {};
    if (code < 256) {
      bytes[0] = static_cast<char>(code);
    } else {
      // Lead byte first: code 0x82A0 is offered to the platform as the bytes 82 A0.
      bytes[0] = static_cast<char>(code >> 8);
      bytes[1] = static_cast<char>(code);
    }
    uint16_t unit;
    int units = CharWin_ConvertCodePageText(codePage, bytes, &unit);
    // Two bytes the platform reads as one byte or two characters (GBK 80 00,
    // 80 80) are no character; taken, they would win the euro's reverse entry.
    if (units == 0 || (code >= 256 && (bytes[1] == 0 || units != 2))) return;
    table.forward[code] = unit;
    table.reverse[unit] = static_cast<uint16_t>(code);
  };
  for (uint32_t code = 0; code < 256; ++code) tryCode(code);
  if (format == CharCode_ShiftJis) {
    // Two-byte codes are tried just for valid lead bytes; the rest of the range stays zero and so
    // unmapped.
    for (uint32_t code = 0x100; code < 0x10000; ++code)
      if (IsShiftJisLead(code >> 8)) tryCode(code);
  } else if (EncodingOf(format) == Encoding::DoubleByte) {
    for (uint32_t code = 0x8000; code < 0x10000; ++code) tryCode(code);
  } else if (format == CharCode_Iso8859_15) {
    // The 1252 characters of these bytes keep their reverse entries.
    for (auto [byte, unit] : kIso8859_15Changes) {
      table.forward[byte] = unit;
      table.reverse[unit] = byte;
    }
  }
  // The release store pairs with the acquire load in TableOf, so a thread that sees true also sees
  // the finished arrays.
  table.built.store(true, std::memory_order_release);
}

// The table of a table format, built at first use; null for other formats.
const CodeTable* TableOf(CharCodeFormat format) {
  int index = TableIndexOf(format);
  if (index < 0) return nullptr;
  CodeTable& table = g_charCode.tables[index];
  // Once built is set, call_once is skipped. Threads that arrive during the build wait in
  // call_once, so the table returned is complete.
  if (!table.built.load(std::memory_order_acquire)) std::call_once(table.once, BuildTable, std::ref(table), format);
  return &table;
}

uint32_t Load16(const uint8_t* p, bool big) { return big ? (p[0] << 8 | p[1]) : (p[0] | p[1] << 8); }

// The copy allows an unaligned p and takes the host's byte order, assumed here and in the stores
// below to be little-endian; big-endian text is swapped.
uint32_t Load32(const uint8_t* p, bool big) {
  uint32_t v;
  std::memcpy(&v, p, 4);
  return big ? __builtin_bswap32(v) : v;
}

void Store16(uint8_t* p, uint32_t v, bool big) {
  const uint16_t unit = static_cast<uint16_t>(big ? (v >> 8 & 0xFF) | (v & 0xFF) << 8 : v);
  std::memcpy(p, &unit, 2);
}

void Store32(uint8_t* p, uint32_t v, bool big) {
  if (big) v = __builtin_bswap32(v);
  std::memcpy(p, &v, 4);
}

// The result for a sequence that cannot be read. Testing the code alone makes a bad sequence and a
// terminator both end a text; the zero byte count tells the two apart.
constexpr CharCode_Decoded kNoChar{0, 0, 0};

bool IsContinuation(uint8_t byte) { return (byte & 0xC0) == 0x80; }

// A sequence of two or more bytes. A zero byte is no continuation byte, so
// this stops at a terminator. Overlong forms are refused: they would let e.g.
// C0 AE pass for '.' through path checks; so are values above U+10FFFF,
// which also rules out all 5- and 6-byte forms. The three-byte forms of
// surrogates are read: the encoder writes them for lone surrogates, which
// file names may hold.
inline CharCode_Decoded DecodeUtf8(const uint8_t* p, int available) {
  const uint32_t first = p[0];
  // 80 to BF are continuation bytes, and C0 and C1 could begin nothing but overlong forms, so none
  // of them starts a character.
  if (first < 0xC2) return kNoChar;
  if (first < 0xE0) {
    if (available < 2 || !IsContinuation(p[1])) return kNoChar;
    return {(first & 0x1F) << 6 | (p[1] & 0x3F), 2, 2};
  }
  if (first < 0xF0) {
    if (available < 3 || !IsContinuation(p[1]) || !IsContinuation(p[2])) return kNoChar;
    // E3 81 82 gives 3000 + 40 + 2 in hexadecimal, which is 3042.
    uint32_t value = (first & 0x0F) << 12 | (p[1] & 0x3F) << 6 | (p[2] & 0x3F);
    if (value < 0x800) return kNoChar;
    return {value, 3, 3};
  }
  if (first < 0xF5) {
    if (available < 4 || !IsContinuation(p[1]) || !IsContinuation(p[2]) || !IsContinuation(p[3])) return kNoChar;
    uint32_t value = (first & 0x07) << 18 | (p[1] & 0x3F) << 12 | (p[2] & 0x3F) << 6 | (p[3] & 0x3F);
    // F0 8F BF BF would be FFFF, which three bytes can hold, and F4 90 80 80 would be 110000; both
    // are refused here.
    if (value < 0x10000 || value > 0x10FFFF) return kNoChar;
    return {value, 4, 4};
  }
  return kNoChar;
}

// Reads one character at p in format F. available counts units, not bytes, and must be at least 1,
// since the first unit is read without a check. The result carries both the bytes to step over and
// the units to charge against a limit.
template <CharCodeFormat F>
CharCode_Decoded DecodeAs(const uint8_t* p, int available) {
  constexpr Encoding e = EncodingOf(F);
  constexpr bool big = IsBigEndian(F);
  if constexpr (e == Encoding::ShiftJis || e == Encoding::DoubleByte) {
    uint32_t first = p[0];
    bool lead = e == Encoding::ShiftJis ? IsShiftJisLead(first) : first >= 0x80;
    if (!lead) return {first, 1, 1};
    // A zero second byte is the terminator. Taking it as a trail byte would carry the caller past
    // the end of the text.
    if (available < 2 || p[1] == 0) return kNoChar;
    return {first << 8 | p[1], 2, 2};
  } else if constexpr (e == Encoding::SingleByte) {
    return {p[0], 1, 1};
  } else if constexpr (e == Encoding::Utf16) {
    // A high surrogate pairs only with a low one; otherwise it stands alone
    // like a lone low surrogate, so every unit sequence converts and back.
    uint32_t first = Load16(p, big);
    if (first < 0xD800 || first > 0xDBFF) return {first, 2, 1};
    // A high surrogate in the last counted unit ends the text, since the unit after it may not be
    // read.
    if (available < 2) return kNoChar;
    uint32_t second = Load16(p + 2, big);
    if (second < 0xDC00 || second > 0xDFFF) return {first, 2, 1};
    // D83D DE00 gives 10000 + F400 + 200 in hexadecimal, which is 1F600.
    return {0x10000 + ((first & 0x3FF) << 10) + (second & 0x3FF), 4, 2};
  } else if constexpr (e == Encoding::Utf32) {
    return {Load32(p, big), 4, 1};
  } else if constexpr (e == Encoding::Utf8) {
    if (p[0] < 0x80) return {p[0], 1, 1};
    return DecodeUtf8(p, available);
  } else {
    return kNoChar;
  }
}

// Byte length of code in format F; 0 when F cannot hold it.
template <CharCodeFormat F>
int EncodedSize(uint32_t code) {
  constexpr Encoding e = EncodingOf(F);
  if constexpr (e == Encoding::ShiftJis || e == Encoding::DoubleByte) {
    return code < 256 ? 1 : 2;
  } else if constexpr (e == Encoding::SingleByte) {
    // The answer for any code, of which EncodeAs then keeps the low byte, so the code must have
    // been mapped into the format beforehand.
    return 1;
  } else if constexpr (e == Encoding::Utf16) {
    return code < 0x10000 ? 2 : code <= 0x10FFFF ? 4 : 0;
  } else if constexpr (e == Encoding::Utf32) {
    return 4;
  } else if constexpr (e == Encoding::Utf8) {
    // Six bytes is the longest result of any format, so the 8-byte buffers passed to EncodeChar
    // can hold it.
    return code < 0x80 ? 1 : code < 0x800 ? 2 : code < 0x10000 ? 3 : code < 0x200000 ? 4 : code < 0x4000000 ? 5
           : code < 0x80000000 ? 6 : 0;
  } else {
    return 0;
  }
}

// Writes code in format F; returns the bytes written, 0 when F cannot hold it.
template <CharCodeFormat F>
int EncodeAs(uint32_t code, uint8_t* p) {
  constexpr Encoding e = EncodingOf(F);
  constexpr bool big = IsBigEndian(F);
  const int size = EncodedSize<F>(code);
  if constexpr (e == Encoding::ShiftJis || e == Encoding::DoubleByte) {
    if (size == 1) {
      p[0] = static_cast<uint8_t>(code);
    } else {
      p[0] = static_cast<uint8_t>(code >> 8);
      p[1] = static_cast<uint8_t>(code);
    }
  } else if constexpr (e == Encoding::SingleByte) {
    p[0] = static_cast<uint8_t>(code);
  } else if constexpr (e == Encoding::Utf16) {
    if (size == 2) {
      Store16(p, code, big);
    } else if (size == 4) {
      // After the shift, subtracting 64 removes the 10000 hex offset: 1F600 >> 10 is 7D, less 40
      // is 3D, which gives D83D, and the low ten bits give DE00.
      Store16(p, 0xD800 | (((code >> 10) - 64) & 0x3FF), big);
      Store16(p + 2, 0xDC00 | (code & 0x3FF), big);
    }
  } else if constexpr (e == Encoding::Utf32) {
    Store32(p, code, big);
  } else if constexpr (e == Encoding::Utf8) {
    // Marks of the lead byte, indexed by sequence length; places 0 and 1 are fillers.
    static constexpr uint8_t kFirstMark[] = {0, 0, 0xC0, 0xE0, 0xF0, 0xF8, 0xFC};
    if (size == 1) {
      p[0] = static_cast<uint8_t>(code);
    } else if (size > 1) {
      // Takes six bits at a time from the last byte back, so what is left of code belongs in the
      // lead byte: 3042 hex writes 82, then 81, then E0 | 3.
      for (int i = size - 1; i > 0; --i, code >>= 6) p[i] = static_cast<uint8_t>(0x80 | (code & 0x3F));
      p[0] = static_cast<uint8_t>(kFirstMark[size] | code);
    }
  }
  return size;
}

// Calls fn with the format as a compile-time constant (0 for unsupported ones).
template <typename Fn>
decltype(auto) WithFormat(CharCodeFormat format, Fn&& fn) {
  // Turning the run-time format into a template argument lets DecodeAs and EncodeAs settle their
  // branches at compile time. A new format needs a case here as well as in EncodingOf.
  switch (format) {
    case CharCode_ShiftJis: return fn(std::integral_constant<CharCodeFormat, CharCode_ShiftJis>{});
    case CharCode_Gbk: return fn(std::integral_constant<CharCodeFormat, CharCode_Gbk>{});
    case CharCode_Uhc: return fn(std::integral_constant<CharCodeFormat, CharCode_Uhc>{});
    case CharCode_Big5: return fn(std::integral_constant<CharCodeFormat, CharCode_Big5>{});
    case CharCode_Windows1252: return fn(std::integral_constant<CharCodeFormat, CharCode_Windows1252>{});
    case CharCode_Iso8859_15: return fn(std::integral_constant<CharCodeFormat, CharCode_Iso8859_15>{});
    case CharCode_Ascii: return fn(std::integral_constant<CharCodeFormat, CharCode_Ascii>{});
    case CharCode_Utf16LE: return fn(std::integral_constant<CharCodeFormat, CharCode_Utf16LE>{});
    case CharCode_Utf16BE: return fn(std::integral_constant<CharCodeFormat, CharCode_Utf16BE>{});
    case CharCode_Utf32LE: return fn(std::integral_constant<CharCodeFormat, CharCode_Utf32LE>{});
    case CharCode_Utf32BE: return fn(std::integral_constant<CharCodeFormat, CharCode_Utf32BE>{});
    case CharCode_Utf8: return fn(std::integral_constant<CharCodeFormat, CharCode_Utf8>{});
    default: return fn(std::integral_constant<CharCodeFormat, 0>{});
  }
}

// Writes code in format into out (at least 8 bytes); 0 when it cannot be written.
int EncodeChar(uint32_t code, CharCodeFormat format, uint8_t* out) {
  return WithFormat(format, [&](auto f) { return EncodeAs<decltype(f)::value>(code, out); });
}

// Direct conversion of one character: the mapped code, 0 when it is left out.
template <CharCodeFormat From, CharCodeFormat To>
uint32_t MapDirect(uint32_t code, const CodeTable& shiftJis) {
  // Shift-JIS is looked up as a UTF-16 unit first, so the ASCII test applies to the unit and not
  // to the original code.
  if constexpr (From == CharCode_ShiftJis) {
    uint32_t unit = shiftJis.forward[code];
    if constexpr (To == CharCode_Ascii) return unit < 256 ? unit : 0;
    return unit;
  } else if constexpr (To == CharCode_ShiftJis) {
    // reverse has 65536 entries, so larger codes are dropped before the lookup.
    return code > 0xFFFF ? 0 : shiftJis.reverse[code];
  } else if constexpr (To == CharCode_Ascii) {
    return code < 256 ? code : 0;
  } else {
    return code;  // too large codes are refused by the encoder
  }
}

// Bytes before the first zero byte, at most limit. Reads whole aligned
// 16-byte blocks, which never reach into another page.
#if defined(__SSE2__)
__attribute__((no_sanitize_address))
#endif
size_t TerminatedBytes(const uint8_t* text, size_t limit) {
  size_t n = 0;
#if defined(__SSE2__)
  // Single steps up to the first 16-byte boundary, since the load below requires an aligned
  // address.
  for (; n < limit && (reinterpret_cast<uintptr_t>(text + n) & 15); ++n)
    if (text[n] == 0) return n;
  const __m128i zero = _mm_setzero_si128();
  for (; n < limit; n += 16) {
    // Bit k of the mask is set when byte k of the block is zero, so the lowest set bit marks the
    // first terminator.
    const int zeros = _mm_movemask_epi8(_mm_cmpeq_epi8(_mm_load_si128(reinterpret_cast<const __m128i*>(text + n)), zero));
    if (zeros) {
      n += static_cast<size_t>(__builtin_ctz(static_cast<unsigned>(zeros)));
      break;
    }
  }
  // The last block may reach past limit, and a zero found out there does not count.
  return n < limit ? n : limit;
#else
  while (n < limit && text[n] != 0) ++n;
  return n;
#endif
}

// UTF-8 to UTF-16 with the rules of the direct conversion, in one pass over
// the known length: runs of ASCII sixteen bytes at a time, the longer forms
// decoded in place. A sequence that is invalid or runs past the length (cut
// by the terminator or by the source limit) ends the text. Without room for
// every character (two bytes per source byte at most), each one is checked,
// and one that does not fit is left out.
template <bool Big, bool Write, bool Roomy>
size_t Utf8ToUtf16Units(const uint8_t* source, size_t n, uint8_t* destination, size_t room) {
  // Counts output bytes without the terminator. Roomy promises two bytes of room per source byte
  // plus the terminator, or that nothing is written; with Write false the function just measures.
  size_t written = 0;
  size_t i = 0;
  while (i < n) {
    uint32_t b0 = source[i];
#if defined(__SSE2__)
    // written is at most 2 * i, so a store of 32 bytes ends no later than 2 * (i + 16), which
    // Roomy covers while 16 source bytes remain.
    if (Roomy && b0 < 0x80 && i + 16 <= n) {
      const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(source + i));
      const unsigned high = static_cast<unsigned>(_mm_movemask_epi8(bytes));
      // Written whole, counted up to the first byte that is not ASCII; the
      // room for all source bytes holds the rest.
      if (Write) {
        const __m128i zero = _mm_setzero_si128();
        _mm_storeu_si128(reinterpret_cast<__m128i*>(destination + written),
                         Big ? _mm_unpacklo_epi8(zero, bytes) : _mm_unpacklo_epi8(bytes, zero));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(destination + written + 16),
                         Big ? _mm_unpackhi_epi8(zero, bytes) : _mm_unpackhi_epi8(bytes, zero));
      }
      // With three ASCII bytes before a longer form, bit 3 is the lowest one set: six output bytes
      // count, and i moves by 3 to the lead byte.
      const size_t ascii = high ? static_cast<size_t>(__builtin_ctz(high)) : 16;
      written += 2 * ascii;
      i += ascii;
      if (ascii == 16 || i >= n) continue;
      b0 = source[i];
    }
#endif
    if (Roomy && b0 >= 0xE0 && b0 < 0xF0) {
      // The common three-byte form first, without a room check.
      if (n - i < 3) break;
      const uint32_t tail = source[i + 1] | source[i + 2] << 8;
      // One comparison checks that both following bytes have 10 as their top bits.
      if ((tail & 0xC0C0) != 0x8080) break;
      const uint32_t code = (b0 & 0x0F) << 12 | (tail & 0x3F) << 6 | (tail >> 8 & 0x3F);
      if (code < 0x800) break;
      if (Write) Store16(destination + written, code, Big);
      written += 2;
      i += 3;
      continue;
    }
    uint32_t code;
    if (b0 < 0x80) {
      code = b0;
      i += 1;
    } else if (b0 < 0xC2) {
      break;
    } else if (b0 < 0xE0) {
      if (n - i < 2 || !IsContinuation(source[i + 1])) break;
      code = (b0 & 0x1F) << 6 | (source[i + 1] & 0x3F);
      i += 2;
    } else if (b0 < 0xF0) {
      if (n - i < 3 || !IsContinuation(source[i + 1]) || !IsContinuation(source[i + 2])) break;
      code = (b0 & 0x0F) << 12 | (source[i + 1] & 0x3F) << 6 | (source[i + 2] & 0x3F);
      if (code < 0x800) break;
      i += 3;
    } else {
      // DecodeUtf8 refuses leads from F5 up, so whatever it accepts here is four bytes long.
      CharCode_Decoded c = DecodeUtf8(source + i, static_cast<int>(n - i));
      if (c.code == 0) break;
      code = c.code;
      i += 4;
    }
    const size_t size = code < 0x10000 ? 2 : 4;
    // The 2 is the terminator. With room 6 and 2 bytes written, a surrogate pair needs 2 + 4 + 2 =
    // 8 and is skipped, while a later single unit still makes exactly 6.
    if (!Roomy && written + size + 2 > room) {
      if (size == 2) break;  // then nothing later fits either
      continue;
    }
    if (Write) {
      if (size == 2) {
        Store16(destination + written, code, Big);
      } else {
        Store16(destination + written, 0xD800 | (((code >> 10) - 64) & 0x3FF), Big);
        Store16(destination + written + 2, 0xDC00 | (code & 0x3FF), Big);
      }
    }
    written += size;
  }
  return written;
}

template <bool Big>
int ConvertUtf8ToUtf16(const uint8_t* source, int limit, uint8_t* destination, size_t room) {
  const size_t n = TerminatedBytes(source, static_cast<size_t>(limit));
  size_t written;
  // Without a destination the full need is counted. With one, 2 * n + 2 bytes are enough for any
  // input, as one to three source bytes give two bytes and four give four, so the check per
  // character can be dropped.
  if (!destination)
    written = Utf8ToUtf16Units<Big, false, true>(source, n, nullptr, 0);
  else if (room >= 2 * n + 2)
    written = Utf8ToUtf16Units<Big, true, true>(source, n, destination, room);
  else
    written = Utf8ToUtf16Units<Big, true, false>(source, n, destination, room);
  if (destination) std::memset(destination + written, 0, 2);
  return static_cast<int>(written + 2);
}

// Shift-JIS to UTF-16 over the known length when every character fits (two
// bytes per source byte at most): the table lookup alone per character. A
// lead byte without its second byte ends the text; unmapped codes are left
// out. -1 when the room is short and characters need their own checks.
template <bool Big>
int ConvertShiftJisToUtf16(const uint8_t* source, int limit, uint8_t* destination, size_t room) {
  const size_t n = TerminatedBytes(source, static_cast<size_t>(limit));
  if (destination && room < 2 * n + 2) return -1;
  // Read directly and not through TableOf, so the table must already be built;
  // CharCode_ConvertString sees to that before it calls a converter.
  const CodeTable& shiftJis = g_charCode.tables[0];
  size_t written = 0;
  for (size_t i = 0; i < n;) {
    uint32_t code = source[i];
    if (IsShiftJisLead(code)) {
      // n stops before the terminator, so a lead byte right in front of it ends the text here too.
      if (n - i < 2) break;
      code = code << 8 | source[i + 1];
      i += 2;
    } else {
      i += 1;
    }
    const uint32_t unit = shiftJis.forward[code];
    if (unit == 0) continue;
    if (destination) Store16(destination + written, unit, Big);
    written += 2;
  }
  if (destination) std::memset(destination + written, 0, 2);
  return static_cast<int>(written + 2);
}

// Converts a whole text between two formats fixed at compile time. Unmapped characters and those
// without room are passed over; a terminator or an unreadable sequence ends the text. The result
// counts the terminator, and without a destination it is the size needed.
template <CharCodeFormat From, CharCodeFormat To>
int ConvertDirect(const uint8_t* source, int limit, uint8_t* destination, size_t room) {
  if constexpr (From == CharCode_Utf8 && EncodingOf(To) == Encoding::Utf16)
    return ConvertUtf8ToUtf16<IsBigEndian(To)>(source, limit, destination, room);
  if constexpr (From == CharCode_ShiftJis && EncodingOf(To) == Encoding::Utf16) {
    const int fast = ConvertShiftJisToUtf16<IsBigEndian(To)>(source, limit, destination, room);
    // A negative result means the room is short, and the general loop below then checks each
    // character.
    if (fast >= 0) return fast;
  }
  constexpr size_t terminator = UnitSizeOf(To);
  const CodeTable& shiftJis = g_charCode.tables[0];
  size_t written = 0;
  for (int consumed = 0; consumed < limit;) {
    if constexpr (From == CharCode_Utf8 && EncodingOf(To) == Encoding::Utf32) {
      // Runs of ASCII need no decoding or mapping; each takes one unit.
      size_t fits = destination && room >= written + terminator ? (room - written - terminator) / terminator : 0;
      // Each ASCII character takes four bytes. Once fits is used up the run is still consumed but
      // nothing more is written, since no UTF-32 unit is shorter.
      for (; consumed < limit && source[0] != 0 && source[0] < 0x80; ++source, ++consumed) {
        if (!destination) {
          written += terminator;
        } else if (fits) {
          EncodeAs<To>(source[0], destination + written);
          written += terminator;
          --fits;
        }
      }
      // The run may have used up the limit, and decoding now would read a unit beyond it.
      if (consumed >= limit) break;
    }
    CharCode_Decoded c = DecodeAs<From>(source, limit - consumed);
    if (c.code == 0) break;
    source += c.bytes;
    consumed += c.units;
    uint32_t code = MapDirect<From, To>(c.code, shiftJis);
    // No counterpart in the target format: the character is left out and the text goes on.
    if (code == 0) continue;
    int size = EncodedSize<To>(code);
    if (size == 0) continue;
    if (destination) {
      // A character that does not fit is skipped; a shorter one may still fit.
      if (written + size + terminator > room) continue;
      EncodeAs<To>(code, destination + written);
    }
    written += size;
  }
  if (destination) std::memset(destination + written, 0, terminator);
  return static_cast<int>(written + terminator);
}

// Formats converted directly, sources first; the last one is a destination only.
constexpr CharCodeFormat kDirectFormats[] = {CharCode_ShiftJis, CharCode_Utf16LE, CharCode_Utf16BE, CharCode_Utf32LE,
                                             CharCode_Utf32BE,  CharCode_Utf8,    CharCode_Ascii};
// A further source format has to go before ASCII, because the table has no row for the last entry.
constexpr int kDirectCount = sizeof(kDirectFormats) / sizeof(kDirectFormats[0]);

using DirectConverter = int (*)(const uint8_t*, int, uint8_t*, size_t);

template <size_t From, size_t... To>
constexpr std::array<DirectConverter, kDirectCount> DirectRow(std::index_sequence<To...>) {
  return {&ConvertDirect<kDirectFormats[From], kDirectFormats[To]>...};
}

template <size_t... From>
constexpr std::array<std::array<DirectConverter, kDirectCount>, kDirectCount - 1> DirectTable(
    std::index_sequence<From...>) {
  return {DirectRow<From>(std::make_index_sequence<kDirectCount>{})...};
}

// One row per source and one column per destination, 6 by 7 function pointers built at compile
// time. The entries for equal formats exist but are not reached, because CharCode_ConvertString
// copies such texts itself.
constexpr auto kDirectConverters = DirectTable(std::make_index_sequence<kDirectCount - 1>{});

int DirectIndexOf(CharCodeFormat format) {
  for (int i = 0; i < kDirectCount; ++i)
    if (kDirectFormats[i] == format) return i;
  return -1;
}

DirectConverter DirectConverterOf(CharCodeFormat from, CharCodeFormat to) {
  int f = DirectIndexOf(from), t = DirectIndexOf(to);
  // ASCII as a source has no row and is left to ConvertGeneric, as are pairs with a format outside
  // the list.
  if (f < 0 || f == kDirectCount - 1 || t < 0) return nullptr;
  return kDirectConverters[f][t];
}

// Copies unit by unit without decoding, so a short buffer may cut a character of several units in
// two.
template <typename Unit>
int CopySameFormat(const uint8_t* source, int limit, uint8_t* destination, size_t destinationBytes) {
  constexpr size_t u = sizeof(Unit);
  // One unit is kept back for the terminator: 10 bytes of UTF-16 take 4 units.
  // CharCode_ConvertString has checked that at least one unit fits, without which the subtraction
  // would wrap.
  const size_t maxUnits = destination ? destinationBytes / u - 1 : SIZE_MAX;
  size_t count = 0;
  for (Unit unit; count < maxUnits && static_cast<long long>(count) < limit; ++count) {
    std::memcpy(&unit, source + count * u, u);
    if (unit == 0) break;
    if (destination) std::memcpy(destination + count * u, &unit, u);
  }
  if (destination) std::memset(destination + count * u, 0, u);
  return static_cast<int>((count + 1) * u);
}

// Serves pairs without a direct converter, such as GBK to UTF-8. Unmapped characters are left out,
// but unlike ConvertDirect it stops at the first one that does not fit, so nothing shorter is
// tried after it.
int ConvertGeneric(const uint8_t* source, int limit, CharCodeFormat from, uint8_t* destination, size_t room,
                   CharCodeFormat to) {
  const size_t terminator = UnitSizeOf(to);
  size_t written = 0;
  for (int consumed = 0; consumed < limit;) {
    CharCode_Decoded c = CharCode_DecodeChar(source, from, limit - consumed);
    if (c.code == 0) break;
    source += c.bytes;
    consumed += c.units;
    uint32_t code = CharCode_ConvertChar(c.code, from, to);
    if (code == 0) continue;
    // Encoded aside first, because the size has to be known before the room is checked.
    uint8_t bytes[8];
    int size = EncodeChar(code, to, bytes);
    if (size == 0) break;
    if (destination) {
      if (written + size + terminator > room) break;
      std::memcpy(destination + written, bytes, size);
    }
    written += size;
    // With no more than the terminator's room left, no further character can fit. The check above
    // keeps written + terminator within room, so the subtraction cannot wrap.
    if (destination && room - written <= terminator) break;
  }
  if (destination) std::memset(destination + written, 0, terminator);
  return static_cast<int>(written + terminator);
}

}  // namespace

CharCode_Decoded CharCode_DecodeChar(const void* text, CharCodeFormat format, int availableUnits) {
  const auto* p = static_cast<const uint8_t*>(text);
  return WithFormat(format, [&](auto f) { return DecodeAs<decltype(f)::value>(p, availableUnits); });
}

int CharCode_GetUnitSize(CharCodeFormat format) { return UnitSizeOf(format); }

// Judges by the first unit alone and validates nothing: a high surrogate counts as 4 bytes
// whatever follows it, and a UTF-8 continuation byte gives -1.
int CharCode_GetCharBytes(const void* text, CharCodeFormat format) {
  const auto* p = static_cast<const uint8_t*>(text);
  switch (EncodingOf(format)) {
    case Encoding::ShiftJis: return IsShiftJisLead(p[0]) ? 2 : 1;
    case Encoding::DoubleByte: return p[0] >= 0x80 ? 2 : 1;
    case Encoding::SingleByte: return 1;
    case Encoding::Utf16: {
      uint32_t first = Load16(p, IsBigEndian(format));
      return first >= 0xD800 && first <= 0xDBFF ? 4 : 2;
    }
    case Encoding::Utf32: return 4;
    case Encoding::Utf8: {
      // Indexed by the top four bits: 0 to 7 are ASCII, 8 to B continuation bytes, C and D
      // two-byte leads, E three-byte leads. Bytes from F0 up need the finer tests below.
      static constexpr int8_t kLengthByHighNibble[] = {1, 1, 1, 1, 1, 1, 1, 1, -1, -1, -1, -1, 2, 2, 3, 4};
      if (p[0] < 0xF0) return kLengthByHighNibble[p[0] >> 4];
      return p[0] < 0xF8 ? 4 : p[0] < 0xFC ? 5 : p[0] < 0xFE ? 6 : -1;
    }
    case Encoding::None: break;
  }
  return -1;
}

// Reads without a limit, so the text has to be terminated. A terminator returns 0 with its own
// size in bytesOut, an unreadable sequence returns 0 with 0 bytes.
uint32_t CharCode_GetChar(const void* text, CharCodeFormat format, int* bytesOut) {
  CharCode_Decoded c = CharCode_DecodeChar(text, format, INT_MAX);
  if (bytesOut) *bytesOut = c.bytes;
  return c.code;
}

// Adds to unitCounter and does not reset it, so a caller can carry one count through a whole text.
uint32_t CharCode_GetCharCounted(const void* text, CharCodeFormat format, int* bytesOut, int* unitCounter) {
  CharCode_Decoded c = CharCode_DecodeChar(text, format, INT_MAX);
  if (bytesOut) *bytesOut = c.bytes;
  if (unitCounter) *unitCounter += c.units;
  return c.code;
}

// Nothing is written unless the whole character fits. A null buffer asks for the size alone,
// though room still applies.
int CharCode_PutChar(uint32_t code, CharCodeFormat format, void* buffer, size_t room) {
  uint8_t bytes[8];
  int size = EncodeChar(code, format, bytes);
  if (size == 0 || static_cast<size_t>(size) > room) return 0;
  if (buffer) std::memcpy(buffer, bytes, size);
  return size;
}

// The buffer must take up to 6 bytes, the longest UTF-8 form; a code the format cannot hold writes
// nothing.
int CharCode_PutCharUnchecked(uint32_t code, CharCodeFormat format, void* buffer) {
  uint8_t bytes[8];
  int size = EncodeChar(code, format, bytes);
  if (buffer) std::memcpy(buffer, bytes, size);
  return size;
}

// Maps by way of UTF-16 units: between two table formats, forward of one and then reverse of the
// other. 0 means there is no counterpart.
uint32_t CharCode_ConvertChar(uint32_t code, CharCodeFormat fromFormat, CharCodeFormat toFormat) {
  if (fromFormat == toFormat) return code;
  const CodeTable* from = TableOf(fromFormat);
  const CodeTable* to = TableOf(toFormat);
  if (from) {
    // Codes under 256 pass as they are, without a table lookup.
    if (toFormat == CharCode_Ascii) return code < 256 ? code : 0;
    if (code > 0xFFFF) return 0;  // no table code is this large
    uint32_t unit = from->forward[code];
    if (IsUnicode(toFormat)) return unit;
    return to ? to->reverse[unit] : 0;
  }
  if (IsUnicode(fromFormat)) {
    // The tables cover single UTF-16 units, so characters above FFFF have no entry.
    if (to) return code > 0xFFFF ? 0 : to->reverse[code];
    if (IsUnicode(toFormat)) return code;
    if (toFormat == CharCode_Ascii) return code < 256 ? code : 0;
    return 0;
  }
  // ASCII codes keep their value whatever the target; an unsupported source format gives 0.
  return fromFormat == CharCode_Ascii ? code : 0;
}

int CharCode_ConvertString(const void* source, int sourceUnits, CharCodeFormat sourceFormat, void* destination,
                           size_t destinationBytes, CharCodeFormat destinationFormat) {
  const auto* in = static_cast<const uint8_t*>(source);
  auto* out = static_cast<uint8_t*>(destination);
  // A negative count leaves the terminator as the sole end of the text.
  const int limit = sourceUnits < 0 ? INT_MAX : sourceUnits;
  const int terminator = UnitSizeOf(destinationFormat);
  if (sourceFormat == destinationFormat && terminator < 0) return -1;
  // The converters write their terminator without a check, so room for it is settled here. A null
  // destination skips the test, as it just measures.
  if (terminator < 0 || (out && destinationBytes < static_cast<size_t>(terminator))) return 0;
  // Called for their effect: the tables must exist before a direct converter reads tables[0].
  TableOf(sourceFormat);
  TableOf(destinationFormat);
  if (sourceFormat == destinationFormat) {
    switch (terminator) {
      case 1: return CopySameFormat<uint8_t>(in, limit, out, destinationBytes);
      case 2: return CopySameFormat<uint16_t>(in, limit, out, destinationBytes);
      default: return CopySameFormat<uint32_t>(in, limit, out, destinationBytes);
    }
  }
  if (DirectConverter direct = DirectConverterOf(sourceFormat, destinationFormat))
    return direct(in, limit, out, destinationBytes);
  return ConvertGeneric(in, limit, sourceFormat, out, destinationBytes, destinationFormat);
}

bool CharCode_ConvertWhole(const void* source, CharCodeFormat sourceFormat, void* destination, size_t destinationBytes,
                           CharCodeFormat destinationFormat) {
  // The first pass only measures, so a result that would be cut is refused before anything is
  // written.
  const int needed = CharCode_ConvertString(source, -1, sourceFormat, nullptr, 0, destinationFormat);
  if (needed <= 0 || static_cast<size_t>(needed) > destinationBytes) return false;
  CharCode_ConvertString(source, -1, sourceFormat, destination, destinationBytes, destinationFormat);
  return true;
}

int CharCode_SetDefaultFormat() {
  // A format that has already been set is left alone.
  if (BaseFunc_IsCharCodeFormatSet() != 0) return 0;
  g_charCode.wideFormat = CharCode_Utf16LE;
  CharCodeFormat narrow;
  // The system's code page decides, and one without a case falls back to Shift-JIS.
  switch (CharWin_GetOemCodePage()) {
    case CharCode_Gbk: narrow = CharCode_Gbk; break;
    case CharCode_Uhc: narrow = CharCode_Uhc; break;
    case CharCode_Big5: narrow = CharCode_Big5; break;
    case CharCode_Windows1252: narrow = CharCode_Windows1252; break;
    case CharCode_Iso8859_15: narrow = CharCode_Iso8859_15; break;
    default: narrow = CharCode_ShiftJis; break;
  }
  // The choice is handed on here; this function does not store it in narrowFormat itself.
  BaseFunc_SetCharCodeFormat(narrow);
  return 0;
}

void CharCode_SetNarrowFormat(CharCodeFormat format) {
  static constexpr std::pair<CharCodeFormat, int> kCharSets[] = {
      {CharCode_ShiftJis, 1},   {CharCode_Uhc, 2},        {CharCode_Big5, 3}, {CharCode_Gbk, 4},
      {CharCode_Windows1252, 5}, {CharCode_Iso8859_15, 6}, {CharCode_Utf8, 7},
  };
  g_charCode.narrowFormat = format;
  // A format missing from the list, such as ASCII, keeps the character set in force, or takes 1 if
  // there was none.
  int charSet = g_charCode.charSet ? g_charCode.charSet : 1;
  for (auto [f, set] : kCharSets)
    if (f == format) charSet = set;
  g_charCode.charSet = charSet;
  if (g_charCode.wideFormat == 0) g_charCode.wideFormat = CharCode_Utf16LE;
}

CharCodeFormat CharCode_GetNarrowFormat() {
  if (g_charCode.narrowFormat == 0) CharCode_SetDefaultFormat();
  return g_charCode.narrowFormat;
}

CharCodeFormat CharCode_GetWideFormat() {
  if (g_charCode.wideFormat == 0) CharCode_SetDefaultFormat();
  return g_charCode.wideFormat;
}

// Stays 0 until CharCode_SetNarrowFormat has run.
int CharCode_GetCharSet() { return g_charCode.charSet; }
