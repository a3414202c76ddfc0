#include "presentation/StoredTextCodes.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <iterator>

namespace {

constexpr char kEscape = 1;

struct Restore {
  uint8_t code;
  const char* source;
};
const Restore kRestores[] = {
    {1, "\\"},    {5, "\\E"},   {6, "\\N"},   {9, "\\r["},  {11, "\\<"},     {14, "\\."},
    {15, "\\!"},  {16, "\\^"},  {19, "<L>"},  {20, "<C>"},  {21, "<R>"},     {23, "\\img["},
    {26, "\\A+"}, {27, "\\A-"}, {32, "\\>"},  {34, "\\imgS["}, {40, "\\sh+"}, {41, "\\sh-"},
};

// Six-byte codes that carry a position, size or icon: dropped.
constexpr uint8_t kDroppedCodes[] = {3, 4, 22, 24, 25, 29, 30, 31, 33, 35, 36, 37, 38, 39};

}  // namespace

std::string RestoreTextCodes(std::string text) {
  std::string out;
  out.reserve(text.size());
  // One walk: every replacement holds no byte 1, so nothing is found twice.
  for (size_t i = 0; i < text.size();) {
    if (text[i] != kEscape || i + 2 >= text.size()) {
      out += text[i++];
      continue;
    }
    const uint8_t length = static_cast<uint8_t>(text[i + 1]), code = static_cast<uint8_t>(text[i + 2]);
    if (length == 2) {
      auto entry = std::find_if(std::begin(kRestores), std::end(kRestores), [&](const Restore& r) { return r.code == code; });
      // An unknown plain code can only come from damaged data: dropped.
      if (entry != std::end(kRestores)) out += entry->source;
      i += 3;
    } else if (length == 5 && std::find(std::begin(kDroppedCodes), std::end(kDroppedCodes), code) != std::end(kDroppedCodes)) {
      i += std::min<size_t>(6, text.size() - i);
    } else {
      // Kept whole, so a closing byte 1 is never taken for a head.
      const size_t whole = std::min<size_t>(length + 1u, text.size() - i);
      out.append(text, i, whole);
      i += whole;
    }
  }
  return out;
}
