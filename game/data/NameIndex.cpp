/*
 * Looks names up through an open hash table whose slots point into one shared text block. Add and
 * Find both go through Probe, which steps from slot to slot until it meets the name or an empty
 * one. The table stays a power of two and at most half full; the masks and the end of that search
 * depend on it.
 */
#include "data/NameIndex.h"

#include <stdexcept>

namespace {

// FNV-1a: short names, few bytes each.
uint32_t HashName(std::string_view name) {
  uint32_t hash = 2166136261u;
  for (unsigned char c : name) hash = (hash ^ c) * 16777619u;
  return hash;
}

// A power of two at least twice the names, so probes stay short.
size_t SlotsFor(size_t names) {
  // Five names need 10 slots, so they get 16.
  size_t slots = 8;
  while (slots < names * 2) slots *= 2;
  return slots;
}

}  // namespace

void Game_NameIndex::Clear() {
  names_.clear();
  slots_.clear();
  used_ = 0;
}

void Game_NameIndex::Reserve(size_t names, size_t bytes) {
  names_.reserve(bytes);
  if (SlotsFor(names) > slots_.size()) Rehash(SlotsFor(names));
}

void Game_NameIndex::Rehash(size_t slotCount) {
  std::vector<Slot> old = std::move(slots_);
  slots_.assign(slotCount, Slot{0, 0, 0, -1});
  const size_t mask = slotCount - 1;
  for (const Slot& slot : old) {
    if (slot.number < 0) continue;
    // The stored hash places the slot again without reading its name.
    size_t at = slot.hash & mask;
    while (slots_[at].number >= 0) at = (at + 1) & mask;
    slots_[at] = slot;
  }
}

size_t Game_NameIndex::Probe(std::string_view name, uint32_t hash) const {
  const size_t mask = slots_.size() - 1;
  for (size_t at = hash & mask;; at = (at + 1) & mask) {
    const Slot& slot = slots_[at];
    if (slot.number < 0 ||
        (slot.hash == hash && std::string_view(names_.data() + slot.offset, slot.length) == name))
      return at;
  }
}

void Game_NameIndex::Add(std::string_view name, int number) {
  // Grown before probing: Probe needs a table, and a later rehash would invalidate the slot
  // reference.
  if (SlotsFor(used_ + 1) > slots_.size()) Rehash(SlotsFor(used_ + 1));
  const uint32_t hash = HashName(name);
  Slot& slot = slots_[Probe(name, hash)];
  if (slot.number >= 0) return;
  // An offset stays right when names_ reallocates. The number must not be negative, or the slot
  // still counts as empty.
  slot = Slot{hash, static_cast<uint32_t>(names_.size()), static_cast<uint32_t>(name.size()), number};
  names_.append(name);
  ++used_;
}

int Game_NameIndex::Find(std::string_view name) const {
  if (slots_.empty()) return -1;
  return slots_[Probe(name, HashName(name))].number;
}

int Game_NameIndex::at(std::string_view name) const {
  const int number = Find(name);
  if (number < 0) throw std::out_of_range("no such name");
  return number;
}
