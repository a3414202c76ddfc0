/*
 * Converts text between UTF-8, UTF-16 and the code page named by a locale, and writes integers,
 * Base64 and URL text. Conversions between two byte encodings go through UTF-16: ConvertToWide
 * first, then ConvertFromWide. Null input and a failed conversion both end as empty text, so a
 * caller cannot tell them apart. The pointer results live in thread-local rings, while the
 * functions returning std::string give the caller its own copy.
 */
#include "base/GameText.h"

#include <windows.h>
#include <wincrypt.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstring>

namespace {

constexpr int kRingSize = 10;
constexpr int kMostCodePage = 65535;
constexpr DWORD kBase64NoLineBreaks = CRYPT_STRING_BASE64 | CRYPT_STRING_NOCR | CRYPT_STRING_NOCRLF;

template <typename Text>
struct Game_ResultRing {
  std::array<Text, kRingSize> slots;
  int index = 0;

  // Copies into the slot's own storage, so a result that fits keeps its address.
  const typename Text::value_type* Store(const Text& text) {
    // The index moves before the write, so the first result goes to slot 1 and the tenth to slot
    // 0; the slot overwritten is the oldest one.
    index = (index + 1) % kRingSize;
    slots[index].assign(text.data(), text.size());
    return slots[index].c_str();
  }
};

std::wstring ConvertToWide(unsigned codePage, const char* text) {
  if (text == nullptr) return {};
  // Length -1 makes the system count the terminator too: "abc" gives 4 and empty text 1, so 0 can
  // only mean failure. The resize at the end takes the terminator off again.
  int size = MultiByteToWideChar(codePage, 0, text, -1, nullptr, 0);
  if (size <= 0) return {};
  std::wstring out(static_cast<size_t>(size), L'\0');
  if (MultiByteToWideChar(codePage, 0, text, -1, out.data(), size) <= 0) return {};
  out.resize(static_cast<size_t>(size) - 1);
  return out;
}

std::string ConvertFromWide(unsigned codePage, const wchar_t* text) {
  if (text == nullptr) return {};
  // The last two arguments have to stay null, because the system call refuses a default character
  // or its used flag for UTF-8.
  int size = WideCharToMultiByte(codePage, 0, text, -1, nullptr, 0, nullptr, nullptr);
  if (size <= 0) return {};
  std::string out(static_cast<size_t>(size), '\0');
  if (WideCharToMultiByte(codePage, 0, text, -1, out.data(), size, nullptr, nullptr) <= 0) return {};
  out.resize(static_cast<size_t>(size) - 1);
  return out;
}

}  // namespace

int CodePageFromLocaleName(const char* localeName) {
  if (localeName == nullptr) return 0;
  const char* dot = std::strchr(localeName, '.');
  // "jpn_jpn.932" and "932" both give 932. A name without digits at this place, such as "C", gives
  // 0, which the Windows conversion calls take as the system's own ANSI code page.
  const char* digits = dot != nullptr ? dot + 1 : localeName;
  int codePage = 0;
  // The range test inside the loop also keeps the int from overflowing on a long row of digits.
  for (; *digits >= '0' && *digits <= '9'; ++digits) {
    codePage = codePage * 10 + (*digits - '0');
    // Code pages are 16 bits: a longer number names none.
    if (codePage > kMostCodePage) return 0;
  }
  return codePage;
}

const wchar_t* Utf8ToWide(const char* text) {
  thread_local Game_ResultRing<std::wstring> ring;
  return ring.Store(ConvertToWide(CP_UTF8, text));
}

const char* WideToUtf8(const wchar_t* text) {
  thread_local Game_ResultRing<std::string> ring;
  return ring.Store(ConvertFromWide(CP_UTF8, text));
}

const char* WideToDataText(const wchar_t* text, const char* localeName) {
  thread_local Game_ResultRing<std::string> ring;
  // Only one mark is dropped, in either byte order. A text that is nothing but the mark is
  // converted as it stands.
  if (text != nullptr && (text[0] == 0xFEFF || text[0] == 0xFFFE) && text[1] != L'\0') ++text;
  return ring.Store(ConvertFromWide(CodePageFromLocaleName(localeName), text));
}

const char* Utf8ToDataText(const char* text, const char* localeName) {
  thread_local Game_ResultRing<std::string> ring;
  std::wstring wide = ConvertToWide(CP_UTF8, text);
  return ring.Store(ConvertFromWide(CodePageFromLocaleName(localeName), wide.c_str()));
}

std::string DataTextToUtf8(const char* text, const char* localeName, int* lengthOut) {
  thread_local Game_ResultRing<std::string> ring;
  if (text == nullptr || *text == '\0') {
    if (lengthOut != nullptr) *lengthOut = 0;
    return {};
  }
  std::wstring wide = ConvertToWide(CodePageFromLocaleName(localeName), text);
  // The result is copied out of the slot, so later calls on the ring do not touch what the caller
  // holds.
  std::string result = ring.Store(ConvertFromWide(CP_UTF8, wide.c_str()));
  // Counts UTF-8 bytes, not characters and not the bytes of the source text.
  if (lengthOut != nullptr) *lengthOut = static_cast<int>(result.size());
  return result;
}

std::string DataTextWithCodesToUtf8(const char* text, const char* localeName) {
  thread_local Game_ResultRing<std::string> ring;
  // Without a byte 1 there is no control sequence, so the whole text can be converted in one go.
  if (text == nullptr || std::strchr(text, 1) == nullptr) return DataTextToUtf8(text, localeName);
  const size_t length = std::strlen(text);
  std::string output;
  std::string pending;
  size_t pos = 0;
  while (pos < length) {
    if (text[pos] != 1) {
      // Plain bytes are gathered up to the next sequence, because a character of the code page may
      // take two bytes and must reach the conversion whole.
      pending += text[pos++];
      continue;
    }
    output += DataTextToUtf8(pending.c_str(), localeName);
    pending.clear();
    // When byte 1 is the last byte, this reads the terminator as length 0; then only the byte 1 is
    // copied and the loop still moves on.
    const auto sequenceLength = static_cast<unsigned char>(text[pos + 1]);
    // A length this large means the text is not really in the internal form.
    if (sequenceLength >= 16) return DataTextToUtf8(text, localeName);
    // The length byte counts itself and the payload but not the leading byte 1. At pos 5 with
    // length 3, bytes 5 to 8 are copied and the scan goes on at 9. The minimum keeps a sequence
    // cut off by the text's end within the text.
    const size_t end = std::min(length, pos + sequenceLength + 1);
    output.append(text + pos, end - pos);
    pos = end;
  }
  output += DataTextToUtf8(pending.c_str(), localeName);
  return ring.Store(output);
}

const char* IntToText(std::int32_t value) {
  thread_local std::array<std::array<char, 256>, kRingSize> ring;
  thread_local int index = 0;
  index = (index + 1) % kRingSize;
  std::snprintf(ring[index].data(), ring[index].size(), "%ld", static_cast<long>(value));
  return ring[index].data();
}

std::string EncodeBase64(const void* bytes, std::size_t length) {
  auto data = static_cast<const BYTE*>(bytes);
  DWORD size = 0;
  // The call without a buffer only asks for the size, which includes the terminator; the text is
  // cut at that terminator after the second call.
  if (!CryptBinaryToStringA(data, static_cast<DWORD>(length), kBase64NoLineBreaks, nullptr, &size) || size == 0)
    return {};
  std::string out(size, '\0');
  if (!CryptBinaryToStringA(data, static_cast<DWORD>(length), kBase64NoLineBreaks, out.data(), &size)) return {};
  out.resize(std::strlen(out.c_str()));
  // Some crypt32 versions (Wine's) ignore the no-line-break flags.
  out.erase(std::remove_if(out.begin(), out.end(), [](char c) { return c == '\r' || c == '\n'; }), out.end());
  return out;
}

std::string EncodeUrl(const std::string& text) {
  static const char kHexDigits[] = "0123456789ABCDEF";
  std::string out;
  // The bytes are taken as unsigned so that those from 0x80 up give a table index of 0 to 15. For
  // example 0xE3 becomes "%E3", "a b" becomes "a+b" and "/" becomes "%2F".
  for (unsigned char byte : text) {
    const bool plain = (byte >= 'A' && byte <= 'Z') || (byte >= 'a' && byte <= 'z') || (byte >= '0' && byte <= '9') ||
                       std::strchr("&*-.=_", byte) != nullptr;
    // strchr also finds the terminator of its list, so a zero byte counts as plain above; this
    // test sends it on to become "%00".
    if (plain && byte != 0) {
      out += static_cast<char>(byte);
    } else if (byte == ' ') {
      out += '+';
    } else {
      out += '%';
      out += kHexDigits[byte >> 4];
      out += kHexDigits[byte & 15];
    }
  }
  return out;
}
