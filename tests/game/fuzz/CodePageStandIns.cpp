// The system's code-page conversions behind the player's text helpers, for
// their native fuzzing builds: the code pages the data names (932, 936,
// 949, 950, 1252) and UTF-8, through the C library's converters, with what
// Windows gives for bytes a page does not define: U+FFFD in UTF-8, the
// byte's own value in 1252, U+30FB in 932, '?' elsewhere, and '?' (U+FFFD
// in UTF-8) for a character a page cannot hold. The size asked with no
// buffer, and 0 for a buffer too short or an unknown page, as Windows.
#include <iconv.h>
#include <windows.h>
#include <wincrypt.h>

#include <cerrno>
#include <cstring>
#include <cwchar>
#include <map>
#include <string>

namespace {

const char* PageName(UINT codePage) {
  switch (codePage) {
    case 0:  // the system's page: a Western one here
    case 1252: return "CP1252";
    case 932: return "CP932";
    case 936: return "CP936";
    case 949: return "CP949";
    case 950: return "CP950";
    case CP_UTF8: return "UTF-8";
    default: return nullptr;
  }
}

// One converter a direction and page, kept for the run.
struct Converters : std::map<std::pair<UINT, bool>, iconv_t> {
  ~Converters() {
    for (const auto& entry : *this)
      if (entry.second != reinterpret_cast<iconv_t>(-1)) iconv_close(entry.second);
  }
};

iconv_t Converter(UINT codePage, bool toWide) {
  static Converters converters;
  const auto key = std::make_pair(codePage, toWide);
  auto found = converters.find(key);
  if (found == converters.end()) {
    const char* page = PageName(codePage);
    const iconv_t made = page ? (toWide ? iconv_open("UTF-32LE", page) : iconv_open(page, "UTF-32LE"))
                              : reinterpret_cast<iconv_t>(-1);
    found = converters.emplace(key, made).first;
  }
  return found->second;
}

// Converts all of `in`; at a sequence the page refuses, `unknown` appends
// its stand-in and says how many input bytes it takes.
template <typename Unknown>
std::string ConvertAll(iconv_t cd, const char* in, size_t size, Unknown unknown) {
  std::string out;
  char buffer[4096];
  iconv(cd, nullptr, nullptr, nullptr, nullptr);
  auto* from = const_cast<char*>(in);
  size_t left = size;
  while (left > 0) {
    char* to = buffer;
    size_t room = sizeof buffer;
    const size_t done = iconv(cd, &from, &left, &to, &room);
    out.append(buffer, static_cast<size_t>(to - buffer));
    if (done != static_cast<size_t>(-1) || errno == E2BIG) continue;
    const size_t skipped = std::min(left, unknown(out, static_cast<unsigned char>(*from)));
    from += skipped;
    left -= skipped;
    iconv(cd, nullptr, nullptr, nullptr, nullptr);
  }
  return out;
}

void AppendUnit(std::string& out, uint32_t unit) { out.append(reinterpret_cast<const char*>(&unit), 4); }

}  // namespace

int MultiByteToWideChar(UINT codePage, DWORD, const char* text, int bytes, wchar_t* wide, int units) {
  const iconv_t cd = Converter(codePage, true);
  if (cd == reinterpret_cast<iconv_t>(-1) || text == nullptr) return 0;
  const size_t size = bytes < 0 ? std::strlen(text) + 1 : static_cast<size_t>(bytes);
  const std::string converted = ConvertAll(cd, text, size, [codePage](std::string& out, unsigned char byte) {
    AppendUnit(out, codePage == CP_UTF8 ? 0xFFFD : codePage == 1252 ? byte : codePage == 932 ? 0x30FB : '?');
    return size_t{1};
  });
  static_assert(sizeof(wchar_t) == 4, "the native wide characters are UTF-32");
  const int count = static_cast<int>(converted.size() / 4);
  if (wide == nullptr || units == 0) return count;
  if (units < count) return 0;
  std::memcpy(wide, converted.data(), converted.size());
  return count;
}

int WideCharToMultiByte(UINT codePage, DWORD, const wchar_t* wide, int units, char* text, int bytes, const char*, int*) {
  const iconv_t cd = Converter(codePage, false);
  if (cd == reinterpret_cast<iconv_t>(-1) || wide == nullptr) return 0;
  const size_t count = units < 0 ? std::wcslen(wide) + 1 : static_cast<size_t>(units);
  const std::string converted =
      ConvertAll(cd, reinterpret_cast<const char*>(wide), count * 4, [codePage](std::string& out, unsigned char) {
        out += codePage == CP_UTF8 ? "\xEF\xBF\xBD" : "?";
        return size_t{4};
      });
  const int size = static_cast<int>(converted.size());
  if (text == nullptr || bytes == 0) return size;
  if (bytes < size) return 0;
  std::memcpy(text, converted.data(), converted.size());
  return size;
}

// No Base64 is asked of the native builds: the call fails, as it may.
int CryptBinaryToStringA(const BYTE*, DWORD, DWORD, char*, DWORD*) { return 0; }
