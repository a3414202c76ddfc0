/*
 * Gives a cell bytes of its own, and carries a view over to a copied block at the same offset.
 */
#include "data/TextCell.h"

#include <cstring>
#include <functional>
#include <stdexcept>

bool Game_TextCell::Views(const std::vector<char>& block) const {
  // std::less orders pointers into unrelated arrays too, which the plain < does not promise.
  const std::less<const char*> before;
  return !Owned() && bytes && !before(bytes, block.data()) && before(bytes, block.data() + block.size());
}

Game_TextCell Game_TextCell::Rebased(const Game_TextCell& other, const std::vector<char>& from,
                                     const std::vector<char>& to) {
  if (other.Views(from)) return View(to.data() + (other.bytes - from.data()), other.size());
  return other;
}

void Game_TextCell::Own(std::string_view text) {
  if (text.size() > kSizeMask) throw std::length_error("Game_TextCell");
  char* own = text.empty() ? nullptr : new char[text.size()];
  if (own) std::memcpy(own, text.data(), text.size());
  // Released only after the copy, as the text may lie in these bytes.
  Release();
  bytes = own;
  length = static_cast<uint32_t>(text.size()) | (own ? kOwnedBit : 0);
}
