// Conversion of a few megabytes of mixed text to UTF-16, against the platform converter.
#include <cstdio>
#include <string>
#include <vector>

#include "Bench.h"
#include "Text/Char.h"

namespace {

// Japanese prose mixed with ASCII, as game data and file names are.
std::string MakeUtf8Text(size_t bytes) {
  const char* fragments[] = {"Data/Map", "\xE3\x81\x82\xE3\x81\x84\xE3\x81\x86", " 1234 ",
                          "\xE5\xA3\xB0\xE3\x81\xAE\xE9\xAD\x94\xE6\xB3\x95", ".mps\r\n",
                          "\xE3\x83\x86\xE3\x82\xB9\xE3\x83\x88"};
  std::string text;
  // 7i leaves the same remainder as i when divided by 6, so i / 3 is what shifts the cycle: the
  // picks run 0, 1, 2, 4, 5, 0, 2. Whole fragments are added, so no character is cut and the text
  // may pass the asked size by a few bytes.
  for (size_t i = 0; text.size() < bytes; ++i) text += fragments[(i * 7 + i / 3) % 6];
  return text;
}

void Compare(const char* name, CharCodeFormat format, const std::string& text) {
  // One unit per input byte plus the terminator is enough, since neither UTF-8 nor 932 gives more
  // UTF-16 units than it has bytes.
  std::vector<wchar_t> out(text.size() + 1);
  const size_t room = out.size() * sizeof(wchar_t);
  int mine = 0, platform = 0;
  double ours = Bench_BestSeconds(7, [&] {
    mine = CharCode_ConvertString(text.c_str(), -1, format, out.data(), room, CharCode_Utf16LE);
  });
  double theirs = Bench_BestSeconds(7, [&] {
    platform = MultiByteToWideChar(format, 0, text.c_str(), -1, out.data(), static_cast<int>(out.size()));
  });
  // ConvertString's result is taken in bytes and the platform's in UTF-16 units, hence the
  // doubling; only lengths are compared, not the text.
  std::printf("%-16s %6.2f MB  ConvertString %7.2f ms  MultiByteToWideChar %7.2f ms  ratio %.2f%s\n", name,
              text.size() / 1e6, ours * 1e3, theirs * 1e3, ours / theirs,
              mine == platform * 2 ? "" : "  (results differ)");
}

}  // namespace

int main() {
  const std::string utf8 = MakeUtf8Text(4 << 20);
  Compare("UTF-8 -> UTF-16", CharCode_Utf8, utf8);

  std::vector<char> sjis(utf8.size() + 1);
  int size = CharCode_ConvertString(utf8.c_str(), -1, CharCode_Utf8, sjis.data(), sjis.size(), CharCode_ShiftJis);
  // The returned size counts the terminator, which std::string adds for itself.
  Compare("932 -> UTF-16", CharCode_ShiftJis, std::string(sjis.data(), size - 1));
  return 0;
}
