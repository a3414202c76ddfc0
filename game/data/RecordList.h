#pragma once

#include <algorithm>
#include <cstddef>
#include <functional>
#include <initializer_list>
#include <vector>

// A record's cells: a slot in its table's block while they fit there, a list of
// their own once they grow past it, so a loaded table costs one allocation and
// not two per record. Writes that fit stay in the slot, so a bound cell stays
// where it is; a copy owns its cells.
template <typename Cell>
class Game_RecordList {
 public:
  Game_RecordList() = default;
  // A slot of a block that outlives the list.
  Game_RecordList(Cell* slot, size_t size) : cells(size ? slot : nullptr), count(size), slotSize(size) {}
  // The same slot in a copy of the block the other list's slot is in.
  Game_RecordList(const Game_RecordList& other, const std::vector<Cell>& from, std::vector<Cell>& to) {
    const std::less<const Cell*> before;
    if (other.InSlot() && !before(other.cells, from.data()) && before(other.cells, from.data() + from.size())) {
      cells = to.data() + (other.cells - from.data());
      count = other.count;
      slotSize = other.slotSize;
    } else {
      own.assign(other.begin(), other.end());
      Adopt();
    }
  }
  Game_RecordList(const Game_RecordList& other) : own(other.begin(), other.end()) { Adopt(); }
  Game_RecordList(Game_RecordList&& other) noexcept { Take(other); }
  Game_RecordList(std::initializer_list<Cell> list) : own(list) { Adopt(); }

  Game_RecordList& operator=(const Game_RecordList& other) {
    if (this != &other) Assign(other.begin(), other.end());
    return *this;
  }
  Game_RecordList& operator=(Game_RecordList&& other) noexcept {
    if (this != &other) Take(other);
    return *this;
  }
  Game_RecordList& operator=(const std::vector<Cell>& list) {
    Assign(list.data(), list.data() + list.size());
    return *this;
  }
  Game_RecordList& operator=(std::initializer_list<Cell> list) {
    Assign(list.begin(), list.end());
    return *this;
  }

  size_t size() const { return count; }
  bool empty() const { return count == 0; }
  Cell& operator[](size_t index) { return cells[index]; }
  const Cell& operator[](size_t index) const { return cells[index]; }
  Cell* begin() { return cells; }
  Cell* end() { return cells + count; }
  const Cell* begin() const { return cells; }
  const Cell* end() const { return cells + count; }
  bool InSlot() const { return slotSize != 0; }

  void assign(size_t size, const Cell& value) {
    resize(0);
    resize(size, value);
  }
  void resize(size_t size, const Cell& value = Cell()) {
    if (InSlot() && size <= slotSize) {
      std::fill(cells + std::min(count, size), cells + size, value);
      count = size;
      return;
    }
    Spill();
    own.resize(size, value);
    Adopt();
  }
  void push_back(const Cell& value) {
    if (InSlot() && count < slotSize) {
      cells[count++] = value;
      return;
    }
    Spill();
    own.push_back(value);
    Adopt();
  }
  void clear() { resize(0); }
  // The other's cells, made by `make` where they fit into the slot; a list
  // of its own takes plain copies.
  template <typename Make>
  void AssignInSlot(const Game_RecordList& other, Make make) {
    if (InSlot() && other.size() <= slotSize) {
      std::transform(other.begin(), other.end(), cells, make);
      count = other.size();
      return;
    }
    Assign(other.begin(), other.end());
  }

 private:
  void Assign(const Cell* first, const Cell* last) {
    const size_t size = static_cast<size_t>(last - first);
    if (InSlot() && size <= slotSize) {
      std::copy(first, last, cells);
      count = size;
      return;
    }
    own.assign(first, last);
    Adopt();
  }
  // Moves the cells out of the slot into a list of their own.
  void Spill() {
    if (InSlot()) own.assign(begin(), end());
  }
  void Adopt() {
    cells = own.data();
    count = own.size();
    slotSize = 0;
  }
  void Take(Game_RecordList& other) {
    own = std::move(other.own);
    cells = other.cells;
    count = other.count;
    slotSize = other.slotSize;
    other.own.clear();
    other.Adopt();
  }

  Cell* cells = nullptr;
  size_t count = 0;
  // Non-zero while the cells are in a slot of this many.
  size_t slotSize = 0;
  std::vector<Cell> own;
};
