/*
 * Goes through a text once, finds the old code after each escape byte in a table and puts the
 * sequence length between the two. The table is needed because the old heads carried no length.
 */
#include "base/TextCodeUpgrade.h"

#include <algorithm>
#include <iterator>

namespace {

constexpr char kEscape = 1;

// Old code → new length and code.
struct Upgrade {
  uint8_t oldCode, length, code;
};
const Upgrade kUpgrades[] = {
    {1, 2, 1},   {2, 6, 2},   {17, 4, 17}, {3, 5, 3},   {4, 5, 4},   {5, 2, 5},   {6, 2, 6},
    {7, 3, 7},   {9, 2, 9},   {32, 2, 32}, {11, 2, 11}, {12, 6, 12}, {14, 2, 14}, {15, 2, 15},
    {16, 2, 16}, {18, 4, 18}, {19, 2, 19}, {20, 2, 20}, {21, 2, 21}, {22, 5, 22}, {23, 2, 23},
    {24, 5, 24}, {25, 5, 25}, {26, 2, 26}, {27, 2, 27}, {29, 5, 29}, {30, 5, 30}, {31, 2, 1},
};

}  // namespace

std::string UpgradeStoredTextCodes(std::string text) {
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] != kEscape || i + 1 >= text.size()) continue;
    const uint8_t old = static_cast<uint8_t>(text[i + 1]);
    auto entry = std::find_if(std::begin(kUpgrades), std::end(kUpgrades), [&](const Upgrade& u) { return u.oldCode == old; });
    // A code not in the table keeps its two-byte head.
    if (entry == std::end(kUpgrades)) continue;
    // The bytes 1, 3 become 1, 5, 3, and the three payload bytes after them stay. Adding the
    // length 5 and the loop's own step lands on the byte after the payload.
    text.replace(i, 2, {kEscape, static_cast<char>(entry->length), static_cast<char>(entry->code)});
    // Past the payload, so its bytes are never taken for heads.
    i += entry->length;
  }
  return text;
}
