#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

// A record's text: after a load a view into its table's text block, so the
// table's texts take one allocation and not a string each; any write gives it
// bytes of its own. A copy owns its bytes, so it never outlives a block it views.
class Game_TextCell {
  // Texts other than a cell: strings, views, literals.
  template <typename Text>
  using IfText = std::enable_if_t<std::is_convertible_v<const Text&, std::string_view> &&
                                  !std::is_same_v<Text, Game_TextCell>>;

 public:
  Game_TextCell() = default;
  template <typename Text, typename = IfText<Text>>
  Game_TextCell(const Text& text) {
    Own(text);
  }
  Game_TextCell(const Game_TextCell& other) { Own(other); }
  // A view moves as a view: only the block's own cells view it.
  Game_TextCell(Game_TextCell&& other) noexcept : bytes(other.bytes), length(other.length) { other.Forget(); }
  ~Game_TextCell() { Release(); }

  Game_TextCell& operator=(const Game_TextCell& other) {
    if (this != &other) Own(other);
    return *this;
  }
  Game_TextCell& operator=(Game_TextCell&& other) noexcept {
    if (this != &other) {
      Release();
      bytes = other.bytes;
      length = other.length;
      other.Forget();
    }
    return *this;
  }
  template <typename Text, typename = IfText<Text>>
  Game_TextCell& operator=(const Text& text) {
    Own(text);
    return *this;
  }

  // Bytes that outlive the cell.
  static Game_TextCell View(const char* text, size_t size) {
    Game_TextCell cell;
    cell.bytes = size ? text : nullptr;
    cell.length = static_cast<uint32_t>(size);
    return cell;
  }
  // The same bytes in a copy of the block the other cell views, or a copy of
  // its own when it views none of `from`.
  static Game_TextCell Rebased(const Game_TextCell& other, const std::vector<char>& from, const std::vector<char>& to);

  const char* data() const { return bytes; }
  size_t size() const { return length & kSizeMask; }
  bool empty() const { return size() == 0; }
  std::string_view view() const { return {bytes, size()}; }
  operator std::string_view() const { return view(); }
  std::string str() const { return std::string(view()); }
  void clear() { Release(); }
  bool Owned() const { return (length & kOwnedBit) != 0; }
  // True when the cell views bytes of the block.
  bool Views(const std::vector<char>& block) const;

  friend bool operator==(const Game_TextCell& a, const Game_TextCell& b) { return a.view() == b.view(); }
  template <typename Text, typename = IfText<Text>>
  friend bool operator==(const Game_TextCell& a, const Text& b) {
    return a.view() == std::string_view(b);
  }

 private:
  static constexpr uint32_t kOwnedBit = 0x80000000u;
  static constexpr uint32_t kSizeMask = ~kOwnedBit;

  // Copies the text into bytes of the cell's own (the text may be the cell's).
  void Own(std::string_view text);
  void Release() {
    if (Owned()) delete[] bytes;
    Forget();
  }
  void Forget() {
    bytes = nullptr;
    length = 0;
  }

  const char* bytes = nullptr;
  // The size; the top bit says the bytes are the cell's own.
  uint32_t length = 0;
};
