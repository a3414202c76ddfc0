#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

// Names to numbers, built in one go: the names are copied into one block and
// hashed into one table, so a lookup needs no allocation and the index none
// per name. The first of equal names keeps its number; renaming a record
// changes nothing here until the index is built again.
class Game_NameIndex {
 public:
  void Clear();
  // Room for this many names of this many bytes in all, so adding them
  // allocates nothing more.
  void Reserve(size_t names, size_t bytes);
  void Add(std::string_view name, int number);
  // -1 when the name is missing.
  int Find(std::string_view name) const;
  // A present name's number; throws std::out_of_range like a map's at.
  int at(std::string_view name) const;

 private:
  struct Slot {
    uint32_t hash;
    uint32_t offset;
    uint32_t length;
    // -1: empty.
    int32_t number;
  };

  // The slot holding the name, or the empty one where it would go.
  size_t Probe(std::string_view name, uint32_t hash) const;
  void Rehash(size_t slotCount);

  std::string names_;
  std::vector<Slot> slots_;
  size_t used_ = 0;
};
