#include "base/GameText.h"

#include <windows.h>
#include <wincrypt.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstring>

namespace {

constexpr int kRingSize = 10;
constexpr DWORD kBase64NoLineBreaks = CRYPT_STRING_BASE64 | CRYPT_STRING_NOCR | CRYPT_STRING_NOCRLF;

template <typename Text>
struct Game_ResultRing {
  std::array<Text, kRingSize> slots;
  int index = 0;

  // Copies into the slot's own storage, so a result that fits keeps its address.
  const typename Text::value_type* Store(const Text& text) {
    index = (index + 1) % kRingSize;
    slots[index].assign(text.data(), text.size());
    return slots[index].c_str();
  }
};

std::wstring ConvertToWide(unsigned codePage, const char* text) {
  if (text == nullptr) return {};
  int size = MultiByteToWideChar(codePage, 0, text, -1, nullptr, 0);
  if (size <= 0) return {};
  std::wstring out(static_cast<size_t>(size), L'\0');
  if (MultiByteToWideChar(codePage, 0, text, -1, out.data(), size) <= 0) return {};
  out.resize(static_cast<size_t>(size) - 1);
  return out;
}

std::string ConvertFromWide(unsigned codePage, const wchar_t* text) {
  if (text == nullptr) return {};
  int size = WideCharToMultiByte(codePage, 0, text, -1, nullptr, 0, nullptr, nullptr);
  if (size <= 0) return {};
  std::string out(static_cast<size_t>(size), '\0');
  if (WideCharToMultiByte(codePage, 0, text, -1, out.data(), size, nullptr, nullptr) <= 0) return {};
  out.resize(static_cast<size_t>(size) - 1);
  return out;
}

bool IsContinuationByte(unsigned char byte) { return byte >= 0x80 && byte <= 0xBF; }

// Sequence length by lead byte; 0 for bytes that start no character.
int Utf8LeadLength(unsigned char byte) {
  if (byte < 0x20) return 0;
  if (byte < 0x7F) return 1;
  if (byte < 0xC2) return 0;
  if (byte < 0xE0) return 2;
  if (byte < 0xF0) return 3;
  if (byte < 0xF5) return 4;
  return 0;
}

// U+FF66-U+FFDF: half-width katakana and the half-width forms after them.
bool IsHalfWidthForm(const unsigned char* bytes, int count) {
  if (count != 3 || bytes[0] != 0xEF) return false;
  if (bytes[1] == 0xBD) return bytes[2] >= 0xA6 && bytes[2] <= 0xBF;
  if (bytes[1] == 0xBE) return bytes[2] >= 0x80 && bytes[2] <= 0xBF;
  if (bytes[1] == 0xBF) return bytes[2] >= 0x80 && bytes[2] <= 0x9F;
  return false;
}

}  // namespace

int CodePageFromLocaleName(const char* localeName) {
  if (localeName == nullptr) return 0;
  const char* dot = std::strchr(localeName, '.');
  const char* digits = dot != nullptr ? dot + 1 : localeName;
  int codePage = 0;
  for (; *digits >= '0' && *digits <= '9'; ++digits) codePage = codePage * 10 + (*digits - '0');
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
  std::string result = ring.Store(ConvertFromWide(CP_UTF8, wide.c_str()));
  if (lengthOut != nullptr) *lengthOut = static_cast<int>(result.size());
  return result;
}

std::string DataTextWithCodesToUtf8(const char* text, const char* localeName) {
  thread_local Game_ResultRing<std::string> ring;
  if (text == nullptr || std::strchr(text, 1) == nullptr) return DataTextToUtf8(text, localeName);
  const size_t length = std::strlen(text);
  std::string output;
  std::string pending;
  size_t pos = 0;
  while (pos < length) {
    if (text[pos] != 1) {
      pending += text[pos++];
      continue;
    }
    output += DataTextToUtf8(pending.c_str(), localeName);
    pending.clear();
    const auto sequenceLength = static_cast<unsigned char>(text[pos + 1]);
    // A length this large means the text is not really in the internal form.
    if (sequenceLength >= 16) return DataTextToUtf8(text, localeName);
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

std::string ReplaceAll(const std::string& text, const std::string& search, const std::string& replacement) {
  if (search.empty()) return text;
  std::string result = text;
  size_t pos = 0;
  while ((pos = result.find(search, pos)) != std::string::npos) {
    result.replace(pos, search.size(), replacement);
    pos += replacement.size();
  }
  return result;
}

std::string EncodeBase64(const void* bytes, std::size_t length) {
  auto data = static_cast<const BYTE*>(bytes);
  DWORD size = 0;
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
  for (unsigned char byte : text) {
    const bool plain = (byte >= 'A' && byte <= 'Z') || (byte >= 'a' && byte <= 'z') || (byte >= '0' && byte <= '9') ||
                       std::strchr("&*-.=_", byte) != nullptr;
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

bool IsValidUtf8(const char* text) {
  if (text == nullptr) return false;
  auto bytes = reinterpret_cast<const unsigned char*>(text);
  while (*bytes != 0) {
    const unsigned char lead = *bytes;
    int trail;
    if (lead < 0x80) trail = 0;
    else if ((lead & 0xE0) == 0xC0) trail = 1;
    else if ((lead & 0xF0) == 0xE0) trail = 2;
    else if ((lead & 0xF8) == 0xF0) trail = 3;
    else return false;
    ++bytes;
    // The terminator is no continuation byte, so nothing past it is read.
    for (int i = 0; i < trail; ++i, ++bytes)
      if (!IsContinuationByte(*bytes)) return false;
  }
  return true;
}

int CountTextWidth(const char* text) {
  if (text == nullptr) return 0;
  auto bytes = reinterpret_cast<const unsigned char*>(text);
  int width = 0;
  while (*bytes != 0) {
    const int length = Utf8LeadLength(*bytes);
    if (length == 0) {
      ++bytes;
      continue;
    }
    int count = 1;
    while (count < length && bytes[count] != 0) ++count;
    width += (length == 1 || IsHalfWidthForm(bytes, count)) ? 1 : 2;
    bytes += count;
  }
  return width;
}

int FindInCodedText(const std::string& text, const std::string& needle, int start) {
  if (needle.empty()) return -1;
  size_t pos = start > 0 ? static_cast<size_t>(start) : 0;
  if (needle.size() > 3) {
    const size_t found = text.find(needle, pos);
    return found == std::string::npos ? -1 : static_cast<int>(found);
  }
  while (pos + needle.size() <= text.size()) {
    if (text[pos] == 1 && needle[0] != 1) {
      const size_t sequenceLength = pos + 1 < text.size() ? static_cast<unsigned char>(text[pos + 1]) : 0;
      pos += sequenceLength + 1;
      continue;
    }
    if (text.compare(pos, needle.size(), needle) == 0) return static_cast<int>(pos);
    ++pos;
  }
  return -1;
}

std::string StripTextCodes(const std::string& text) {
  std::string out;
  size_t pos = 0;
  const size_t length = text.size();
  auto skipPast = [&](char mark) {
    const size_t found = text.find(mark, pos);
    pos = found == std::string::npos ? length : found + 1;
  };
  while (pos < length) {
    if (text[pos] != 1) {
      out += text[pos++];
      continue;
    }
    const size_t sequenceLength = pos + 1 < length ? static_cast<unsigned char>(text[pos + 1]) : 0;
    const int code = pos + 2 < length ? static_cast<unsigned char>(text[pos + 2]) : -1;
    if (code == 1) {
      out += '\\';
      pos += 3;
      continue;
    }
    pos += sequenceLength + 1;
    if (code == 9) {
      const size_t comma = text.find(',', pos);
      const size_t visibleEnd = comma == std::string::npos ? length : comma;
      if (pos < visibleEnd) out.append(text, pos, visibleEnd - pos);
      pos = visibleEnd;
      if (comma != std::string::npos) skipPast(']');
    } else if (code == 23 || code == 34) {
      skipPast(']');
    }
  }
  return out;
}
