// libFuzzer driver of the player's code-page conversions around the
// system's (a native stand-in of it): the first byte chooses a locale name
// (one of the data's, or the input's own), the rest is the text, read as
// data text with and without control sequences, as UTF-8 and as wide text.
// Each result is checked against the input it came from.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "base/GameText.h"

namespace {

const char* const kLocales[] = {"jpn_jpn.932", "KOR_KOR.949", "cht_hkg.950", "chs_chn.936", "ENU_USA.1252", "65001"};

void Check(bool holds) {
  if (!holds) abort();
}

// The control sequences of a text in the internal form, as the conversion
// with codes copies them.
bool IsInternalForm(const std::string& text) {
  for (size_t pos = 0; pos < text.size(); ++pos)
    if (text[pos] == 1 && static_cast<unsigned char>(pos + 1 < text.size() ? text[pos + 1] : 0) >= 16) return false;
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  const size_t choice = data[0];
  std::string locale, text(reinterpret_cast<const char*>(data + 1), size - 1);
  if (choice < std::size(kLocales)) {
    locale = kLocales[choice];
  } else {
    // A name of the input's own: up to its first NUL.
    const size_t end = text.find('\0');
    locale = text.substr(0, end);
    text = end == std::string::npos ? std::string() : text.substr(end + 1);
  }
  text = text.substr(0, text.find('\0'));
  const char* name = locale.c_str();

  int length = -1;
  const std::string utf8 = DataTextToUtf8(text.c_str(), name, &length);
  Check(length == static_cast<int>(utf8.size()) && utf8.find('\0') == std::string::npos && IsValidUtf8(utf8.c_str()));
  Check(!text.empty() || utf8.empty());

  // Control sequences pass unchanged; without any the result is the plain one.
  const std::string coded = DataTextWithCodesToUtf8(text.c_str(), name);
  if (text.find('\1') == std::string::npos) Check(coded == utf8);
  if (IsInternalForm(text)) {
    size_t seen = 0;
    for (size_t pos = 0; pos < text.size(); ++pos) seen += text[pos] == 1;
    size_t kept = 0;
    for (char c : coded) kept += c == 1;
    Check(kept >= seen);
  }

  // Back to the data's page and again, and the wide forms of each.
  const char* back = Utf8ToDataText(utf8.c_str(), name);
  Check(back != nullptr);
  const std::string again = DataTextToUtf8(back, name);
  Check(IsValidUtf8(again.c_str()));
  const wchar_t* wide = Utf8ToWide(text.c_str());
  Check(wide != nullptr);
  const std::wstring kept(wide);
  const char* narrow = WideToUtf8(kept.c_str());
  Check(narrow != nullptr && IsValidUtf8(narrow));
  // What came back from the wide form goes there and back unchanged.
  const std::string settled(narrow);
  Check(settled == WideToUtf8(Utf8ToWide(settled.c_str())));
  Check(WideToDataText(kept.c_str(), name) != nullptr);

  // A result stays as it was for nine more calls of the same function.
  const wchar_t* first = Utf8ToWide(text.c_str());
  for (int i = 0; i < 9; ++i) Utf8ToWide("x");
  Check(kept == first);
  return 0;
}
