// libFuzzer driver of the byte-level text functions: an event text file's
// decoding (UTF-8 check, byte-order mark, line ends), the width count, the
// search and the visible text of internal-form text. The first byte gives
// the needle's length, taken from the start of the text.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "base/TextBytes.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  const std::string text(reinterpret_cast<const char*>(data) + 1, size - 1);
  std::string file = text;
  if (DecodeUtf8TextFile(file)) {
    if (!IsValidUtf8(file.c_str()) || file.size() > text.size()) abort();
  }
  // Each character counts 2 at most.
  if (CountTextWidth(text.c_str()) > 2 * static_cast<int>(text.size())) abort();
  const std::string needle = text.substr(0, data[0] % 8);
  const int found = FindInCodedText(text, needle, data[0] / 8);
  if (found >= 0 && text.compare(static_cast<size_t>(found), needle.size(), needle) != 0) abort();
  if (StripTextCodes(text).size() > text.size()) abort();
  return 0;
}
